#include "game/enemies/enemies_components.h"

#include "engine/scene/registry.h"
#include "game/enemies/targets_for_bunny.h"

namespace warren {

void register_enemies_components(ComponentRegistry& registry) {
    registry.add<targets_for_bunny>();
}

}  // namespace warren
