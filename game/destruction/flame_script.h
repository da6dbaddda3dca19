#pragma once
// Sits on each fireball, beside its collider and rigid body. When the
// fireball's collider first touches another collider it acts on the other
// object's tag, every matching row in turn:
//   "body"    the bunny's damage zone: Burn_me, then take_dmg(100)
//   "wood"    with a destory_simple: Receive_DMG(dmg, true), then the fireball goes
//   "petrol"  with a petrol_can: explosion_on, then the fireball goes
//   "glass"   with a destory_simple: Destroyy (glass breaks at the first fireball)
//   any tag but "fireball": the fireball turns kinematic and stays where it touched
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
