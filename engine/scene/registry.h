#pragma once
// The component registry: every component type the game knows, by name.
// Level files name component types; copies of templates make new components
// of the same type. Each layer fills it from one spawn table
// (register_engine_components, register_game_components).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"

namespace warren {

struct ComponentType {
    std::string name;
    std::unique_ptr<Component> (*create)() = nullptr;
    uint8_t hooks = 0;
    // The type's shared record: hooks, unique_per_object, operation table.
    const ComponentClass* component_class = nullptr;
};

class ComponentRegistry {
public:
    static ComponentRegistry& instance();

    template <class T>
    void add() {
        const ComponentClass& k = component_class_of<T>();
        add_type(ComponentType{T::static_type_name, []() -> std::unique_ptr<Component> { return std::make_unique<T>(); },
                               k.hooks, &k});
    }
    void add_type(ComponentType t);
    const ComponentType* find(std::string_view name) const;
    const std::vector<ComponentType>& types() const { return types_; }

private:
    std::vector<ComponentType> types_;
};

}  // namespace warren
