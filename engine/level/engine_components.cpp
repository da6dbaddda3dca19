#include "engine/level/engine_components.h"

#include "engine/scene/registry.h"

namespace warren {

void register_engine_components(ComponentRegistry& registry) {
    // Each engine module adds one line here as it lands, calling its own
    // register_<module>_components(registry) (physics, audio, render, ui...).
    // No module offers components yet.
    (void)registry;
}

}  // namespace warren
