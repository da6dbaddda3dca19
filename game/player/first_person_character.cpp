/*
 * Walks the body in one pass per physics step, and the order of that pass matters. The grounded
 * flag left by the previous step decides whether a jump is allowed, then helps choose the
 * friction, and only after that does the probe settle it again. A missing body or capsule, or a
 * setting that is not finite, ends the step before anything moves, while a missing joystick only
 * leaves the input at zero.
 */
#include "game/player/first_person_character.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/game_object.h"

namespace warren {

void FirstPersonCharacter::AdvancedSettings::reflect(Reflector& r) {
    r.field("gravityMultiplier", gravityMultiplier);
    r.field("zeroFrictionMaterial", zeroFrictionMaterial);
    r.field("highFrictionMaterial", highFrictionMaterial);
    r.field("groundStickyEffect", groundStickyEffect);
}

void FirstPersonCharacter::reflect(Reflector& r) {
    r.field("moveJoystick", moveJoystick);
    r.field("jumpButton", jumpButton);
    r.field("runSpeed", runSpeed);
    r.field("strafeSpeed", strafeSpeed);
    r.field("jumpPower", jumpPower);
    r.field("advanced", advanced);
    r.field("lockCursor", lockCursor);
    r.state("grounded", grounded);
    r.state("capsule", capsule);
}

namespace {
// Shared by the configuration check and the physics step, so both refuse the same settings. Only
// NaN and infinities fail; negative speeds pass.
bool numbers_ok(const FirstPersonCharacter& c) {
    return std::isfinite(c.runSpeed) && std::isfinite(c.strafeSpeed) && std::isfinite(c.jumpPower) &&
           std::isfinite(c.advanced.gravityMultiplier) && std::isfinite(c.advanced.groundStickyEffect);
}
}  // namespace

void FirstPersonCharacter::configuration_warnings(std::vector<std::string>& out) const {
    auto say = [&](WarnKey fault, std::string what) {
        out.push_back(std::move(what));
        mark_warned(fault);
    };
    if (!get_component<CapsuleCollider>()) say(fault_capsule, "the object has no CapsuleCollider: the body does not walk");
    if (!get_component<RigidBody>()) say(fault_body, "the object has no RigidBody: the body does not walk");
    if (!moveJoystick) say(fault_joystick, "moveJoystick is not set: the body stands still");
    if (!numbers_ok(*this)) say(fault_numbers, "runSpeed, strafeSpeed, jumpPower and the advanced settings must be finite numbers: the body does not walk");
}

void FirstPersonCharacter::awake() {
    // The capsule is looked up here only, whereas fixed_update looks up the rigid body anew in
    // each step.
    if (CapsuleCollider* c = get_component<CapsuleCollider>()) capsule = Ref<CapsuleCollider>(c);
    grounded = true;
}

void FirstPersonCharacter::fixed_update() {
    RigidBody* rb = get_component<RigidBody>();
    CapsuleCollider* cap = capsule.get();
    if (!rb || !cap) {
        if (!cap) warn_once(fault_capsule, "the object has no CapsuleCollider: the body does not walk");
        if (!rb) warn_once(fault_body, "the object has no RigidBody: the body does not walk");
        return;
    }
    if (!numbers_ok(*this)) {
        warn_once(fault_numbers, "runSpeed, strafeSpeed, jumpPower and the advanced settings must be finite numbers: the body does not walk");
        return;
    }
    const float dt = time().fixed_delta();
    const InputState& in = Input::of(*this);

    // 1. Input.
    input = {};
    if (const Joystick* j = moveJoystick.get()) input = {j->horizontal(), j->vertical()};
    else warn_once(fault_joystick, "moveJoystick is not set: the body stands still");
    // Only longer input is cut, so a partial deflection keeps its slower speed: (1, 1) becomes
    // about (0.71, 0.71), while (0.5, 0) stays as it is.
    if (input.sqr_magnitude() > 1) input = input.normalized();
    const TouchButton* button = jumpButton.get();
    const bool jump = in.get_button("Jump") || (button && button->pressed());

    // 2-4. Velocity from the input, with the jump on the ground.
    const Transform& t = transform();
    const Vector3 desired = t.forward() * (input.y * runSpeed) + t.right() * (input.x * strafeSpeed);
    // The vertical speed is carried over, since set_velocity below replaces the whole vector and
    // would otherwise wipe out a fall or a jump in progress.
    float yv = rb->velocity().y;
    if (grounded && jump) {
        // Cleared before the surface and the probe are handled: the capsule turns frictionless in
        // this same step, and the probe then depends on the rising speed alone.
        grounded = false;
        yv += jumpPower;
    }
    rb->set_velocity(desired + Vector3(0, yv, 0));

    // 5. Surface.
    const PhysicMaterial& surface =
        (desired.magnitude() > 0 || !grounded) ? advanced.zeroFrictionMaterial : advanced.highFrictionMaterial;
    if (!(cap->material() == surface)) cap->set_material(surface);

    // 6-7. Ground probe.
    const float height = cap->height() * t.lossy_scale().y;
    PhysicsWorld& world = PhysicsWorld::of(scene());
    // The ray starts inside the capsule: at height 2 it is 1.4 m long, of which 1 m lies within
    // the body and 0.4 m reaches below its feet.
    world.raycast_all(t.position(), -t.up(), hits_, height * jumpRayLength);
    // The loop below stops at the first hit it accepts, so it finds the nearest ground only if the
    // hits are sorted.
    std::sort(hits_.begin(), hits_.end(), rayHitComparer);
    // With jumpPower 5, a jump from standing rises at 5 m/s, and the probe waits until that drops
    // below 2.5; otherwise the ground still in reach would cancel the jump at once.
    if (grounded || rb->velocity().y < jumpPower * 0.5f) {
        // If no hit is accepted this stays false, which is how walking off an edge makes the body
        // airborne.
        grounded = false;
        for (const RaycastHit& hit : hits_) {
            // The body's own colliders are skipped, or it could stand on itself.
            if (!hit.collider || hit.collider->is_trigger() || hit.rigidbody == rb) continue;
            grounded = true;
            const Vector3 goal = hit.point + Vector3::up() * (height * 0.5f);
            // For height 2 over ground at y = 0 the goal is y = 1; from 1.2, with a 0.02 s step
            // and a sticky effect of 5, the body moves 0.1 to 1.1.
            rb->set_position(Vector3::move_towards(rb->position(), goal, dt * advanced.groundStickyEffect));
            const Vector3 v = rb->velocity();
            rb->set_velocity({v.x, 0, v.z});
            break;
        }
    }

    // 8. Extra gravity.
    const Vector3 extra = world.gravity() * (advanced.gravityMultiplier - 1);
    if (extra.sqr_magnitude() > 0) rb->add_force(extra, ForceMode::acceleration);
}

}  // namespace warren
