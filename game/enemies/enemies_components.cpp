/*
 * Adds the enemy components to the registry it is given: the target list, the bunny, its damage
 * zones, its spawner and the debug keys.
 */
#include "game/enemies/enemies_components.h"

#include "engine/scene/registry.h"
#include "game/enemies/bunny_debug_keys.h"
#include "game/enemies/bunny_receive_dmg.h"
#include "game/enemies/bunny_spawn.h"
#include "game/enemies/killer_bunny.h"
#include "game/enemies/targets_for_bunny.h"

namespace warren {

void register_enemies_components(ComponentRegistry& registry) {
    registry.add<targets_for_bunny>();
    registry.add<killer_bunny>();
    registry.add<bunny_receive_dmg>();
    registry.add<bunny_spawn>();
    registry.add<bunny_debug_keys>();
}

}  // namespace warren
