#pragma once
// The joystick walker: moves the rigid body that Velk_FPSCamera turns and
// follows. Each physics step (fixed_update):
//   1. ground test: airborne while a wall_run or grappling_hook on the same
//      object is active; otherwise grounded when the vertical speed changed
//      by less than 0.1 m/s since the last test and more than one collider
//      (the body's own is one) touches the sphere of groundCheckerDist
//      around groundChecker;
//   2. the speed is cut to maximumPlayerSpeed, even with movement disabled;
//   3. the wanted velocity is the joystick's direction (normalised) times
//      walkSpeed, or runSpeed while Left Shift or runButton is held;
//   4. on the ground "Jump" (Space or jumpButton) pushes up with jumpForce
//      per kg for this one step, at most once per jumpCooldown seconds (the
//      named delayed call UnblockJump ends the wait), and the whole velocity,
//      vertical part included, moves toward the wanted one by
//      clamp01(changeInStageSpeed × step) of the way;
//   5. in the air the input bends the velocity but never makes it faster.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/physics/collider.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class Joystick;
class RigidBody;
class TouchButton;
class wall_run;
class grappling_hook;

class Velk_PlayerMovement : public Component {
    WARREN_COMPONENT(Velk_PlayerMovement)
public:
    // ---- set by the level designer ------------------------------------------------
    bool enableMovement = true;       // false: no steering and no jumps (the speed cap stays)
    Ref<Joystick> moveJoystick;
    Ref<TouchButton> jumpButton;      // on a touch screen: held like "Jump"
    Ref<TouchButton> runButton;       // on a touch screen: held like Left Shift
    float walkSpeed = 8;              // m/s
    float runSpeed = 12;              // m/s
    float changeInStageSpeed = 10;    // per second: how fast the ground velocity reaches the wanted one
    float maximumPlayerSpeed = 150;   // m/s
    Ref<GameObject> groundChecker;    // centre of the ground-contact sphere, near the feet
    float groundCheckerDist = 0.2f;   // metres: its radius
    float jumpForce = 500;            // newtons per kg, for one physics step
    float jumpCooldown = 1;           // seconds

    // ---- state ------------------------------------------------------------------------
    float vInput = 0, hInput = 0;     // this step's joystick values

    bool IsGrounded() const { return isGrounded; }
    bool jump_blocked() const { return jumpBlocked; }
    const Vector3& input_force() const { return inputForce; }

    void EnableMovement() { enableMovement = true; }
    void DisableMovement() { enableMovement = false; }
    void UnblockJump() { jumpBlocked = false; }

    // `v` itself when no longer than maxMag, else `v` at length maxMag.
    static Vector3 ClampMag(const Vector3& v, float maxMag);
    // `v` itself when its squared length is at most sqrMag, else `v` at length √sqrMag.
    static Vector3 ClampSqrMag(const Vector3& v, float sqrMag);

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
    void fixed_update() override;

private:
    bool ground_test(RigidBody& rb);

    static constexpr WarnKey fault_body{"body"};
    static constexpr WarnKey fault_joystick{"joystick"};
    static constexpr WarnKey fault_checker{"checker"};
    static constexpr WarnKey fault_numbers{"numbers"};
    Ref<RigidBody> rb;
    Ref<wall_run> wallRun;
    Ref<grappling_hook> grapplingHook;
    bool jumpBlocked = false;
    bool isGrounded = false;
    Vector3 inputForce;
    float prevY = 0;
    std::vector<Collider*> overlaps_;  // kept between steps
};

}  // namespace warren
