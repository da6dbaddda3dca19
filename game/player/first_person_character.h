#pragma once
// A first-person body that is a rigid body with a capsule collider, walked
// by an on-screen move joystick. Each physics step (fixed_update):
//   1. the joystick's deflection, cut to length 1, sets the body's
//      horizontal velocity (runSpeed along its forward axis, strafeSpeed
//      along its right axis); "Jump" (Space, or jumpButton) on the ground
//      adds jumpPower to the vertical speed;
//   2. the capsule takes the zero-friction surface while moving or
//      airborne, the high-friction one while standing still on the ground;
//   3. a ray down from the body's origin, 0.7 × the capsule height long,
//      finds the ground: the nearest solid hit (triggers never count) makes
//      it grounded, pulls it onto the ground at up to groundStickyEffect m/s
//      and stops its fall. The probe rests after a jump until the body rises
//      slower than half of jumpPower, so a held "Jump" jumps once a landing;
//   4. gravity is topped up to gravityMultiplier × world gravity.
// The body's origin is expected at the capsule's centre.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/component.h"

namespace warren {

class CapsuleCollider;
class Joystick;
class TouchButton;

class FirstPersonCharacter : public Component {
    WARREN_COMPONENT(FirstPersonCharacter)
public:
    struct AdvancedSettings {
        static constexpr const char* type_label = "advanced settings";
        float gravityMultiplier = 1;     // total gravity as a multiple of world gravity
        // Used while moving or airborne: slides along walls and never brakes the step's velocity.
        PhysicMaterial zeroFrictionMaterial{0.0f, 0.0f, PhysicMaterialCombine::minimum, PhysicMaterialCombine::average};
        // Used while standing still on the ground: holds the body on slopes.
        PhysicMaterial highFrictionMaterial{1.0f, 0.0f, PhysicMaterialCombine::maximum, PhysicMaterialCombine::average};
        float groundStickyEffect = 5;    // m/s: how fast the body is pulled onto the ground
        void reflect(Reflector& r);
    };
    // Orders ray hits nearest first.
    struct RayHitComparer {
        bool operator()(const RaycastHit& a, const RaycastHit& b) const { return a.distance < b.distance; }
    };
    // The ground probe's length as a fraction of the capsule height.
    static constexpr float jumpRayLength = 0.7f;

    // ---- set by the level designer ------------------------------------------------
    Ref<Joystick> moveJoystick;
    Ref<TouchButton> jumpButton;   // on a touch screen: held like "Jump"
    float runSpeed = 8;            // m/s along the body's forward axis at full deflection
    float strafeSpeed = 4;         // m/s along its right axis
    float jumpPower = 5;           // m/s added to the vertical speed by a jump
    AdvancedSettings advanced;
    bool lockCursor = true;        // kept for the level's own use; not read

    // ---- state (read by others, written only here) ---------------------------------
    bool grounded = true;
    Vector2 move_input() const { return input; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void fixed_update() override;

private:
    static constexpr WarnKey fault_capsule{"capsule"};
    static constexpr WarnKey fault_body{"body"};
    static constexpr WarnKey fault_joystick{"joystick"};
    static constexpr WarnKey fault_numbers{"numbers"};
    Ref<CapsuleCollider> capsule;
    Vector2 input;
    RayHitComparer rayHitComparer;
    std::vector<RaycastHit> hits_;  // the probe's hits, kept between steps
};

}  // namespace warren
