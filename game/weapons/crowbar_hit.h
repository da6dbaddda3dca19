#pragma once
// The fire axe's blade. While its object is on (the axe's hit window), the
// first touch of each body does one blow, by the tag of what it touched and
// the blade column of the surface table (surface_table.h):
//   take_dmg        the bunny's damage zone takes dmg (four times on the
//                   head), then blood
//   explosion_on    after the metal effect the can explodes; its body is pushed
//   push            after the metal effect the body is pushed ("metall")
//   current_health  after the wood effect a prop with destory_simple and a
//                   body is pushed and loses dmg health, and breaks below 0
// and the stone and dirt effects for "stone" and "dirt" (not "Untagged").
// A blow that damages a bunny shows the player's hit marker (hit_marker.h).
// Any other tag does nothing. A push is a radial force of dmg from the
// contact point over 10 m for one physics step. The effects are placed at
// the contact point and get the blade's world position as their direction.
//
// The blade's collider may be solid or a trigger; a trigger on a kinematic
// body (moved by the swing's animation) touches static ground, sleeping
// props and the bunnies' kinematic zones alike. For a trigger the contact is
// the point of the other collider nearest the blade.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class Collider;

class crowbar_hit : public Component {
    WARREN_COMPONENT(crowbar_hit)
public:
    int32_t dmg = 0;                               // damage of one blow; also the push, newtons
    Ref<GameObject> recyle_particles_performance;  // the object tagged "rycle", found when first on
    Ref<GameObject> hit_marker;                    // the player's HUD object with its hit_marker; none: no marker

    static constexpr float k_push_radius = 10.0f;  // metres

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void on_collision_enter(const Collision& c) override;
    void on_trigger_enter(Collider& other) override;

    // One blow on `other` at the world point `contact`.
    void blow(Collider& other, const Vector3& contact);
};

}  // namespace warren
