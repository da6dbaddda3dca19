/*
 * Keeps the process-wide list of component types, filled through add_type and searched by exact
 * name from first to last.
 */
#include "engine/scene/registry.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/names.h"

namespace warren {

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry r;
    return r;
}

void ComponentRegistry::add_type(ComponentType t) {
    if (!t.create || !t.component_class) {
        Log::error(str("component type ", t.name, " registered without a factory or class record; use add<T>()"));
        return;
    }
    for (auto& existing : types_)
        if (existing.name == t.name) {
            // Replacing in place keeps names unique, and pointers that find gave out earlier now
            // see the new contents.
            existing = std::move(t);  // registering twice is harmless
            return;
        }
    types_.push_back(std::move(t));
}

// The result points into types_, so a later add_type that grows the vector leaves it dangling.
const ComponentType* ComponentRegistry::find(std::string_view name) const {
    for (const auto& t : types_)
        if (t.name == name) return &t;
    return nullptr;
}


std::string ComponentRegistry::suggest(std::string_view name) const {
    std::vector<std::string> names;
    for (const auto& t : types_) names.push_back(t.name);
    return closest_name(name, names);
}

}  // namespace warren
