/*
 * Holds one process-wide list of component types, unique by name, which scene copying searches to
 * construct each copied component.
 */
#include "engine/scene/registry.h"

#include <algorithm>

#include "engine/core/log.h"

namespace warren {

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry r;
    return r;
}

void ComponentRegistry::add_type(ComponentType t) {
    // Copying a scene object calls create and dereferences component_class unchecked, so a stored
    // entry has both.
    if (!t.create || !t.component_class) {
        Log::error(str("component type ", t.name, " registered without a factory or class record; use add<T>()"));
        return;
    }
    for (auto& existing : types_)
        if (existing.name == t.name) {
            existing = std::move(t);  // registering twice is harmless
            return;
        }
    // Growing the vector can move its elements, so a pointer from find() must not be kept across a
    // new registration.
    types_.push_back(std::move(t));
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    for (const auto& t : types_)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace warren
