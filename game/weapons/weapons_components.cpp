#include "game/weapons/weapons_components.h"

#include "engine/scene/registry.h"
#include "game/weapons/assault57.h"
#include "game/weapons/axe.h"
#include "game/weapons/crowbar_hit.h"
#include "game/weapons/old_pistol.h"

namespace warren {

void register_weapons_components(ComponentRegistry& registry) {
    registry.add<assault57>();
    registry.add<old_pistol>();
    registry.add<axe>();
    registry.add<crowbar_hit>();
}

}  // namespace warren
