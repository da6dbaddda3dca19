#pragma once
// Sits on each fireball, beside its collider and rigid body. When the
// fireball's collider first touches another collider it makes two tests on
// the other object's tag, each acting when it matches: first the fireball
// column of the surface table (surface_table.h),
//   Burn_me       the bunny's damage zone: Burn_me, then take_dmg(100) ("body")
//   Receive_DMG   with a destory_simple: Receive_DMG(dmg, true), then the
//                 fireball goes ("wood")
//   explosion_on  with a petrol_can: explosion_on, then the fireball goes ("petrol")
//   Destroyy      with a destory_simple: Destroyy (glass breaks at the first
//                 fireball, "glass")
// then any tag but "fireball": the fireball turns kinematic and stays where it touched.
// A fireball that hits a bunny or glass stays until its lifetime ends.
//
// Bunnies are reached through their zone's public operations by name, so
// the destructible world does not depend on the enemies.

#include <cstdint>

#include "engine/scene/component.h"
#include "engine/scene/reflect.h"

namespace warren {

class flame_script : public Component {
    WARREN_COMPONENT(flame_script)
public:
    int32_t dmg = 0;  // dealt to a wooden prop

    void reflect(Reflector& r) override;
    void on_collision_enter(const Collision& c) override;
    void on_trigger_enter(Collider& other) override;

    // What a first touch of `other` does.
    void touched(Collider& other);
};

}  // namespace warren
