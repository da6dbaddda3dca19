/*
 * Hands the caller's registry one add call per sandbox component type; a new component needs both
 * its header among the includes and its own add line.
 */
#include "game/sandbox/sandbox_components.h"

#include "engine/scene/registry.h"
#include "game/sandbox/ads_initializer.h"
#include "game/sandbox/check_raycast.h"
#include "game/sandbox/grav_gun.h"
#include "game/sandbox/inventory_manager.h"
#include "game/sandbox/gravity_gun.h"
#include "game/sandbox/phys_gun.h"
#include "game/sandbox/slow_motion.h"
#include "game/sandbox/spawner.h"
#include "game/sandbox/tool_selector.h"
#include "game/sandbox/ui_manager.h"

namespace warren {

void register_sandbox_components(ComponentRegistry& registry) {
    registry.add<PhysGun>();
    // GravGun and GravityGun are separate types with similar names, so neither line repeats the
    // other.
    registry.add<GravGun>();
    registry.add<GravityGun>();
    registry.add<ToolSelector>();
    registry.add<CheckRaycast>();
    registry.add<Spawner>();
    registry.add<SlowMotion>();
    registry.add<InventoryManager>();
    registry.add<UI_Manager>();
    registry.add<AdsInitializer>();
}

}  // namespace warren
