/*
 * Walks a rigid body by setting its velocity in each physics step. fixed_update() first settles
 * whether the body is grounded, then reads the joystick, caps the speed and, if movement is
 * enabled, steers. On the ground the velocity is blended towards the wanted one and a jump may
 * start; in the air, input bends the path without adding speed. The ground test compares vertical
 * speed with that of an earlier step, so it runs even while movement is disabled.
 */
#include "game/player/velk_player_movement.h"

#include <cmath>

#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "game/player/grappling_hook.h"
#include "game/player/velk_key_manager.h"
#include "game/player/wall_run.h"

namespace warren {

Vector3 Velk_PlayerMovement::ClampMag(const Vector3& v, float maxMag) {
    const float sq = v.sqr_magnitude();
    if (sq <= maxMag * maxMag) return v;
    // Comparing squares above saves the root for vectors that are too long. A length of 10 with
    // maxMag 5 is scaled by 5 / 10 = 0.5.
    return v * (maxMag / std::sqrt(sq));
}

Vector3 Velk_PlayerMovement::ClampSqrMag(const Vector3& v, float sqrMag) {
    const float sq = v.sqr_magnitude();
    if (sq <= sqrMag) return v;
    // The limit is already squared, so the root is taken of the ratio: squared length 100 against
    // 25 gives sqrt(0.25) = 0.5. With a limit of 0 or more, sq is above 0 here and the division is
    // defined.
    return v * std::sqrt(sqrMag / sq);
}

void Velk_PlayerMovement::reflect(Reflector& r) {
    r.field("enableMovement", enableMovement);
    r.field("moveJoystick", moveJoystick);
    r.field("jumpButton", jumpButton);
    r.field("runButton", runButton);
    r.field("walkSpeed", walkSpeed);
    r.field("runSpeed", runSpeed);
    r.field("changeInStageSpeed", changeInStageSpeed);
    r.field("maximumPlayerSpeed", maximumPlayerSpeed);
    r.field("groundChecker", groundChecker);
    r.field("groundCheckerDist", groundCheckerDist);
    r.field("jumpForce", jumpForce);
    r.field("jumpCooldown", jumpCooldown);
    r.state("vInput", vInput);
    r.state("hInput", hInput);
    r.state("jumpBlocked", jumpBlocked);
    r.state("isGrounded", isGrounded);
    r.state("inputForce", inputForce);
    r.state("prevY", prevY);
    r.operation("EnableMovement", this, &Velk_PlayerMovement::EnableMovement);
    r.operation("DisableMovement", this, &Velk_PlayerMovement::DisableMovement);
    r.operation("UnblockJump", this, &Velk_PlayerMovement::UnblockJump);
}

namespace {
// One NaN or infinity among these would spread through the velocity arithmetic into the body, so
// fixed_update() gives up the whole step instead.
bool numbers_ok(const Velk_PlayerMovement& m) {
    for (float v : {m.walkSpeed, m.runSpeed, m.changeInStageSpeed, m.maximumPlayerSpeed, m.groundCheckerDist,
                    m.jumpForce, m.jumpCooldown})
        if (!std::isfinite(v)) return false;
    return true;
}
constexpr const char* k_numbers = "walkSpeed, runSpeed, changeInStageSpeed, maximumPlayerSpeed, groundCheckerDist, "
                                  "jumpForce and jumpCooldown must be finite numbers: the body does not walk";
}  // namespace

void Velk_PlayerMovement::configuration_warnings(std::vector<std::string>& out) const {
    auto say = [&](WarnKey fault, std::string what) {
        out.push_back(std::move(what));
        mark_warned(fault);
    };
    if (!get_component<RigidBody>()) say(fault_body, "the object has no RigidBody: the body does not walk");
    if (!moveJoystick) say(fault_joystick, "moveJoystick is not set: the body stands still");
    if (!groundChecker) say(fault_checker, "groundChecker is not set: the body never counts as grounded");
    if (!numbers_ok(*this)) say(fault_numbers, k_numbers);
}

void Velk_PlayerMovement::awake() {
    if (RigidBody* b = get_component<RigidBody>()) rb = Ref<RigidBody>(b);
    if (wall_run* w = get_component<wall_run>()) wallRun = Ref<wall_run>(w);
    if (grappling_hook* g = get_component<grappling_hook>()) grapplingHook = Ref<grappling_hook>(g);
}

bool Velk_PlayerMovement::ground_test(RigidBody& body) {
    // Wall-running and grappling never count as grounded. prevY is left alone meanwhile, so the
    // first test afterwards compares with the speed from before.
    if ((wallRun && wallRun->IsWallRunning()) || (grapplingHook && grapplingHook->IsGrappling())) return false;
    const float y = body.velocity().y;
    bool grounded = false;
    // A nearly unchanged vertical speed is required before the overlap is looked at. In free fall
    // at 9.81 with a step of 0.02 s, y would change by about 0.196 per step and fail this.
    if (std::fabs(y - prevY) < 0.1f) {
        if (const GameObject* checker = groundChecker.get()) {
            // A single overlap is not enough, which leaves room for a collider of the body itself
            // inside the sphere.
            grounded = PhysicsWorld::of(scene()).overlap_sphere(checker->transform().position(), groundCheckerDist,
                                                                overlaps_) > 1;
        } else {
            warn_once(fault_checker, "groundChecker is not set: the body never counts as grounded");
        }
    }
    prevY = y;
    return grounded;
}

void Velk_PlayerMovement::fixed_update() {
    RigidBody* body = rb.get();
    if (!body && (body = get_component<RigidBody>())) rb = Ref<RigidBody>(body);  // added after the walker
    if (!body) {
        warn_once(fault_body, "the object has no RigidBody: the body does not walk");
        return;
    }
    if (!numbers_ok(*this)) {
        warn_once(fault_numbers, k_numbers);
        return;
    }
    const float dt = time().fixed_delta();
    const InputState& in = Input::of(*this);

    isGrounded = ground_test(*body);

    vInput = hInput = 0;
    if (const Joystick* j = moveJoystick.get()) {
        vInput = j->vertical();
        hInput = j->horizontal();
    } else {
        warn_once(fault_joystick, "moveJoystick is not set: the body stands still");
    }

    // Comes before the enableMovement test, so the speed cap also holds while walking is switched
    // off.
    body->set_velocity(ClampMag(body->velocity(), maximumPlayerSpeed));
    if (!enableMovement) return;

    const bool run = in.get_key(Velk_KeyManager::Run) || (runButton && runButton->pressed());
    const Transform& t = transform();
    // Normalizing drops how far the stick is pushed: a half tilt and a diagonal both give the full
    // walk or run speed. On the ground the result serves as a target velocity, in the air as an
    // acceleration.
    inputForce = (t.forward() * vInput + t.right() * hInput).normalized() * (run ? runSpeed : walkSpeed);

    const Vector3 v = body->velocity();
    if (isGrounded) {
        const bool jump = in.get_button("Jump") || (jumpButton && jumpButton->pressed());
        if (jump && !jumpBlocked) {
            // Multiplying by the mass cancels it out, so heavy and light bodies jump alike. Acting
            // for one step, a jumpForce of 300 at 0.02 s adds about 6 to the upward speed.
            body->add_force(Vector3::up() * (jumpForce * body->mass()), ForceMode::force);
            // The button may still be held in the next grounded step; the block prevents a second
            // push until the cooldown has run. The name passed to invoke is the one registered in
            // reflect().
            jumpBlocked = true;
            invoke("UnblockJump", jumpCooldown);
        }
        // Closes a share of the gap to the target in each step. With changeInStageSpeed 10 and a
        // step of 0.02 s the share is 0.2, so from rest towards 5 the speed goes to 1, then 1.8.
        // The clamp to 1 keeps large values from overshooting.
        body->set_velocity(v + (inputForce - v) * mathf::clamp01(changeInStageSpeed * dt));
    } else {
        // The old squared speed is the limit, so steering turns the motion but cannot speed it up.
        // Moving at 6 with 0.1 added sideways gives a length just over 6, scaled back to 6; a body
        // at rest in the air stays at rest.
        body->set_velocity(ClampSqrMag(v + inputForce * dt, v.sqr_magnitude()));
    }
}

}  // namespace warren
