#pragma once
// The touch gravity gun. While its joystick is deflected it catches the
// non-kinematic rigid body under the crosshair (within 30 m) and pins the
// point where it was caught to the view ray at the catch distance: each
// physics step the body gets exactly the velocity that brings that point
// onto its target within the step, whatever its mass. Gravity stays on, so
// the body sags by one step's worth of gravity and is put back in the next.
// On a desktop, holding R turns the held body about the held point with the
// mouse ("Mouse X" about the gun's up axis, "Mouse Y" about its right axis).
// When the joystick comes back to rest the body goes with the velocity it
// has, which throws it when the view is swung. While held, it glows.
//
// Call order: update catches, lets go and gathers the mouse turn;
// fixed_update (each physics step) turns and drives the held body.

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/physics/physics_types.h"
#include "engine/render/ray.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "game/sandbox/held_tint.h"

namespace warren {

class Joystick;
class RigidBody;

// Mouse movement gathered since the last physics step, in degrees.
struct GravGunTurn {
    static constexpr const char* type_label = "mouse turn";
    float x = 0, y = 0;
    void reflect(Reflector& r) {
        r.field("x", x);
        r.field("y", y);
    }
};

class GravGun : public Component {
    WARREN_COMPONENT(GravGun)
public:
    // ---- set by the level designer -----------------------------------------------
    Ref<Joystick> camJoystick;              // deflected (either axis not 0): hold
    Vector3 tintColor{1.0f, 0.55f, 0.15f};  // sRGB glow of the held body

    // Range of the catch ray, metres.
    static constexpr float maxGrabDistance = 30;

    // The ray from the main camera through the centre of the view; a ray from
    // the origin along +z when there is no main camera.
    Ray CenterRay() const;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void update() override;
    void fixed_update() override;
    void on_disable() override;  // a gun put away lets its body go

private:
    bool center_ray(Ray& ray);
    void let_go();
    Ref<RigidBody> rigidbody;                // the held body
    Vector3 hitOffsetLocal;                  // the caught point in the body's local coordinates (scale included), from its position
    float currentGrabDistance = 0;           // metres from the ray's origin to the caught point, fixed at the catch
    RigidbodyInterpolation initialInterpolationSetting = RigidbodyInterpolation::none;  // restored at the release
    GravGunTurn rotationInput;               // degrees gathered since the last physics step

    // Faults said once, at load (marked by configuration_warnings) or at run time.
    static constexpr WarnKey fault_joystick{"joystick"};
    static constexpr WarnKey fault_camera{"camera"};
    bool holding_ = false;
    held_tint tint_;
};

}  // namespace warren
