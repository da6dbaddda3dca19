/*
 * Adds the eight weapon component types to the registry that the caller passes in, one call per
 * type; a new weapon component needs its header included here and a call of its own in
 * register_weapons_components().
 */
#include "game/weapons/weapons_components.h"

#include "engine/scene/registry.h"
#include "game/weapons/assault57.h"
#include "game/weapons/axe.h"
#include "game/weapons/crowbar_hit.h"
#include "game/weapons/laser_script.h"
#include "game/weapons/muzzle_flash.h"
#include "game/weapons/old_pistol.h"
#include "game/weapons/scope_zoom.h"
#include "game/weapons/shell_clatter.h"

namespace warren {

void register_weapons_components(ComponentRegistry& registry) {
    registry.add<assault57>();
    registry.add<old_pistol>();
    registry.add<axe>();
    registry.add<crowbar_hit>();
    registry.add<muzzle_flash>();
    registry.add<laser_script>();
    registry.add<scope_zoom>();
    registry.add<shell_clatter>();
}

}  // namespace warren
