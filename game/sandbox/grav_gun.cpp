/*
 * Holds a rigid body at a fixed distance along the main camera's centre ray while a joystick is
 * deflected. update takes the body by raycast, records where it was caught and sums mouse movement
 * while R is down; fixed_update turns that sum into a rotation, clears it and sets the body's
 * velocity. Each release, whether by joystick, disabling or loss of the body, goes through let_go,
 * which puts back what the catch changed.
 */
#include "game/sandbox/grav_gun.h"

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {
constexpr float k_tint = 0.35f;  // share of tintColor added to a held body's emission
}

void GravGun::reflect(Reflector& r) {
    r.field("camJoystick", camJoystick);
    r.field("tintColor", tintColor);
    r.state("rigidbody", rigidbody);
    r.state("hitOffsetLocal", hitOffsetLocal);
    r.state("currentGrabDistance", currentGrabDistance);
    r.state("initialInterpolationSetting", initialInterpolationSetting);
    r.state("rotationInput", rotationInput);
}

void GravGun::configuration_warnings(std::vector<std::string>& out) const {
    if (!camJoystick) {
        out.push_back("camJoystick is not set: the gun never holds anything");
        mark_warned(fault_joystick);
    }
    if (!Camera::main(scene())) {
        out.push_back("there is no main camera (an enabled Camera on an active object tagged \"MainCamera\"): the gun "
                      "holds nothing until there is one");
        mark_warned(fault_camera);
    }
}

Ray GravGun::CenterRay() const {
    if (Camera* cam = Camera::main(scene())) return cam->viewport_point_to_ray({0.5f, 0.5f, 0});
    return Ray{};
}

// Reports a missing camera where CenterRay would quietly hand back its default ray; on false, ray
// is left untouched and the caller must not use it.
bool GravGun::center_ray(Ray& ray) {
    if (!Camera::main(scene())) {
        warn_once(fault_camera, "there is no main camera: the gun holds nothing until there is one");
        return false;
    }
    ray = CenterRay();
    return true;
}

// Works for a body that is already gone too: only the interpolation needs the body, while the
// flag, the gathered turn and the glow are reset either way.
void GravGun::let_go() {
    if (RigidBody* body = rigidbody.get()) body->set_interpolation(initialInterpolationSetting);
    rigidbody.reset();
    holding_ = false;
    rotationInput = {};
    tint_.restore();
}

void GravGun::on_disable() {
    if (holding_) let_go();
}

// ---- each frame ---------------------------------------------------------------------------

void GravGun::update() {
    if (holding_ && !rigidbody) let_go();  // destroyed by something else
    Joystick* stick = camJoystick.get();
    if (!stick) {
        warn_once(fault_joystick, "camJoystick is not set (or was destroyed): the gun never holds anything");
        if (holding_) let_go();
        return;
    }
    // Compared with exactly zero, so the slightest deflection on either axis keeps the hold.
    if (stick->horizontal() == 0 && stick->vertical() == 0) {
        if (holding_) let_go();  // the body keeps the velocity it has
        return;
    }

    if (!rigidbody) {
        Ray ray;
        if (!center_ray(ray)) return;
        RaycastHit hit;
        if (!PhysicsWorld::of(scene()).raycast(ray.origin, ray.direction, hit, maxGrabDistance)) return;
        RigidBody* body = hit.rigidbody;
        // Nothing has been stored yet, so a refused body leaves no state to undo.
        if (!body || body->is_kinematic() || body->is_destroying()) return;  // try again next frame
        rigidbody = Ref<RigidBody>(body);
        holding_ = true;
        initialInterpolationSetting = body->interpolation();
        // Kept in local coordinates so that the point follows the body as it turns. For an
        // unrotated, unscaled body at (0, 0, 5) hit at (0, 1, 4.5) the offset is (0, 1, -0.5).
        hitOffsetLocal = body->transform().inverse_transform_vector(hit.point - body->position());
        currentGrabDistance = Vector3::distance(ray.origin, hit.point);
        body->set_interpolation(RigidbodyInterpolation::interpolate);
        const Vector3 c = tintColor * k_tint;
        tint_.apply(body->game_object(), Color(c.x, c.y, c.z, 0));
        return;
    }

    const InputState& in = Input::of(*this);
    if (in.get_key(Key::r)) {
        // Added up rather than assigned, because several frames may pass between two physics
        // steps.
        rotationInput.x += in.get_axis("Mouse X");
        rotationInput.y += in.get_axis("Mouse Y");
    }
}

// ---- each physics step -----------------------------------------------------------------------

void GravGun::fixed_update() {
    RigidBody* body = rigidbody.get();
    if (!body) return;
    Ray ray;
    if (!center_ray(ray)) return;
    const Vector3 target = ray.origin + ray.direction * currentGrabDistance;

    // The turn moves the body's position and orientation about the target:
    // first "Mouse Y" about the gun's right axis, then "Mouse X" the other
    // way about its up axis.
    if (rotationInput.x != 0 || rotationInput.y != 0) {
        const Quaternion turn = Quaternion::angle_axis(-rotationInput.x, transform().up()) *
                                Quaternion::angle_axis(rotationInput.y, transform().right());
        const Vector3 p = body->position();
        const Quaternion q = body->rotation();
        body->set_rotation((turn * q).normalized());
        // Swings the body round the target: 2 m to one side of it, a half turn about the up axis
        // puts the body 2 m to the other side.
        body->set_position(target + turn * (p - target));
    }
    body->set_angular_velocity(Vector3::zero());
    // Cleared once used, or the next step would apply the same turn again. A step that returns
    // early for want of a camera keeps the sum.
    rotationInput = {};

    // Exactly the velocity that carries the caught point onto the target in
    // one step, whatever the mass.
    const Vector3 w = body->transform().transform_vector(hitOffsetLocal);
    // Read again, since the turn above may have moved the body.
    const Vector3 p = body->position();
    const float h = time().fixed_delta();
    // Zeroed first so that the change below becomes the whole velocity: a gap of 0.1 m with a step
    // of 0.02 s gives 5 m/s.
    body->set_velocity(Vector3::zero());
    body->add_force((target - w - p) / h, ForceMode::velocity_change);
}

}  // namespace warren
