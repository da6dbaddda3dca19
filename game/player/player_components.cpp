/*
 * Registers the player's component types, touch rigs included, with the registry the caller passes
 * in.
 */
#include "game/player/player_components.h"

#include "engine/scene/registry.h"
#include "game/player/equipment.h"
#include "game/player/polygon_fps_controller.h"
#include "game/player/first_person_character.h"
#include "game/player/grappling_hook.h"
#include "game/player/mouse_rotator.h"
#include "game/player/rig_switch.h"
#include "game/player/velk_fps_camera.h"
#include "game/player/velk_player_movement.h"
#include "game/player/wall_run.h"

namespace warren {

// Keeps no state of its own: the caller owns the registry. Each class is named as a template
// argument, so a new component needs its header above and an add call here.
void register_player_components(ComponentRegistry& registry) {
    registry.add<polygon_fps_controller>();
    registry.add<equipment>();
    // The touch rigs.
    registry.add<Velk_FPSCamera>();
    registry.add<MouseRotator>();
    registry.add<FirstPersonCharacter>();
    registry.add<Velk_PlayerMovement>();
    registry.add<wall_run>();
    registry.add<grappling_hook>();
    registry.add<rig_switch>();
}

}  // namespace warren
