/*
 * Turns an effect named in the surface table into the matching request on the effect pools,
 * passing position and direction through unchanged.
 */
#include "game/hits/surface_table.h"

#include "game/hits/recyle_inst.h"

namespace warren {

void request_effect(recyle_inst& pools, impact_effect effect, const Vector3& position, const Vector3& direction) {
    // There is no default case: an effect added to the enum asks for nothing until it gets a case
    // here.
    switch (effect) {
        case impact_effect::none: return;
        case impact_effect::stone: pools.stone_particle_new(position, direction); return;
        case impact_effect::dirt: pools.dirt_particle_new(position, direction); return;
        case impact_effect::wood: pools.wood_particle_new(position, direction); return;
        case impact_effect::metall: pools.metall_particle_new(position, direction); return;
        case impact_effect::glass: pools.glass_particle_new(position, direction); return;
        case impact_effect::blood: pools.blood_particle_new(position, direction); return;
    }
}

}  // namespace warren
