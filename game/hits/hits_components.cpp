/*
 * Adds this folder's eight component types to the registry the caller passes in and keeps no state
 * of its own, so a further component needs both its header included and an add line here.
 */
#include "game/hits/hits_components.h"

#include "engine/scene/registry.h"
#include "game/hits/blood_floor_particle.h"
#include "game/hits/bullet_holes.h"
#include "game/hits/debug_hit_effects.h"
#include "game/hits/hit_marker.h"
#include "game/hits/light_flash.h"
#include "game/hits/recyle_inst.h"
#include "game/hits/shoot_handle.h"
#include "game/hits/spawn_blood.h"

namespace warren {

void register_hits_components(ComponentRegistry& registry) {
    registry.add<recyle_inst>();
    registry.add<blood_floor_particle>();
    registry.add<spawn_blood>();
    registry.add<light_flash>();
    registry.add<debug_hit_effects>();
    registry.add<shoot_handle>();
    registry.add<hit_marker>();
    registry.add<bullet_holes>();
}

}  // namespace warren
