/*
 * Fills the registry it is given by handing it to one registration function per subsystem in turn;
 * it holds no state of its own, so what gets registered is decided inside those functions.
 */
#include "game/game_components.h"

#include "engine/scene/registry.h"
#include "game/destruction/destruction_components.h"
#include "game/enemies/enemies_components.h"
#include "game/hits/hits_components.h"
#include "game/player/player_components.h"
#include "game/sandbox/sandbox_components.h"
#include "game/weapons/weapons_components.h"

namespace warren {

void register_game_components(ComponentRegistry& registry) {
    // Each subsystem adds one line here as it lands.
    register_player_components(registry);
    register_weapons_components(registry);
    register_enemies_components(registry);
    register_sandbox_components(registry);
    register_hits_components(registry);
    register_destruction_components(registry);
}

}  // namespace warren
