#pragma once
// The keyboard-and-mouse gravity gun. E picks up the rigid body under the
// crosshair of `cam` (within maxGRabDistance) and makes it kinematic; each
// frame the body then glides towards `objectHolder`, closing the fraction
// frame time × lerpSpeed (at most all) of the distance, its rotation
// unchanged. A left click throws it along the camera's forward direction
// with a velocity change of throwForce, whatever its mass; E again drops it.
// While held, it glows.
//
// Only the rigid body on the hit collider's own object is picked up: a
// collider on a child of a body holds nothing.

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "game/sandbox/held_tint.h"

namespace warren {

class Camera;
class RigidBody;

class GravityGun : public Component {
    WARREN_COMPONENT(GravityGun)
public:
    // ---- set by the level designer ---------------------------------------------------
    Ref<Camera> cam;                  // source of the pick ray and of the throw direction
    float maxGRabDistance = 10;       // metres: range of the pick ray
    float throwForce = 20;            // m/s: velocity change of a throw
    float lerpSpeed = 10;             // per second: how fast the held body closes on the holder
    Ref<GameObject> objectHolder;     // the point in front of the camera where a held body is carried
    Vector3 tintColor{0.55f, 1.0f, 0.35f};  // sRGB glow of the held body

    // ---- state -------------------------------------------------------------------------
    Ref<RigidBody> grabbedRB;         // the held body

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void update() override;
    void on_disable() override;  // a gun put away drops its body

private:
    void let_go();
    // Faults said once, at load (marked by configuration_warnings) or at run time.
    static constexpr WarnKey fault_cam{"cam"};
    static constexpr WarnKey fault_holder{"holder"};
    static constexpr WarnKey fault_numbers{"numbers"};
    bool holding_ = false;
    held_tint tint_;
};

}  // namespace warren
