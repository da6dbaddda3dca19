#include "game/player/wall_run.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_system.h"
#include "engine/input/touch_button.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "game/player/grappling_hook.h"
#include "game/player/velk_fps_camera.h"
#include "game/player/velk_key_manager.h"
#include "game/player/velk_player_movement.h"

namespace warren {

namespace {
constexpr float k_regrab = 0.35f;      // seconds after a leap before a wall is taken again
constexpr float k_stick = 1.0f;        // m/s toward the wall while running, so it stays in touch
constexpr float k_vertical_wall = 0.3f;  // largest |normal.y| of a surface that counts as a wall
constexpr float k_forward_push = 0.1f;   // joystick forward value that counts as moving
constexpr float k_leaving = 1.0f;        // m/s away from a wall: the body is leaving it, no run begins
constexpr float k_same_wall = 0.87f;     // smallest cosine between the run's wall and a surface that continues it (30°)
}  // namespace

void wall_run::reflect(Reflector& r) {
    r.field("wallCheckDistance", wallCheckDistance);
    r.field("minHeight", minHeight);
    r.field("maxWallRunTime", maxWallRunTime);
    r.field("wallRunSpeed", wallRunSpeed);
    r.field("wallGravity", wallGravity);
    r.field("wallJumpUp", wallJumpUp);
    r.field("wallJumpSide", wallJumpSide);
    r.field("cameraTilt", cameraTilt);
    r.field("cameraTurnSpeed", cameraTurnSpeed);
    r.field("jumpButton", jumpButton);
    r.state("isWallRunning", isWallRunning);
    r.state("wallRunTime", wallRunTime);
    r.state("wallNormal", wallNormal);
}

namespace {
bool numbers_ok(const wall_run& w) {
    for (float v : {w.wallCheckDistance, w.minHeight, w.maxWallRunTime, w.wallRunSpeed, w.wallGravity, w.wallJumpUp,
                    w.wallJumpSide, w.cameraTilt, w.cameraTurnSpeed})
        if (!std::isfinite(v)) return false;
    return true;
}
constexpr const char* k_numbers = "every distance, time, speed and angle must be a finite number: no wall-running";
}  // namespace

void wall_run::configuration_warnings(std::vector<std::string>& out) const {
    auto say = [&](WarnKey fault, std::string what) {
        out.push_back(std::move(what));
        mark_warned(fault);
    };
    if (!get_component<RigidBody>()) say(fault_body, "the object has no RigidBody: no wall-running");
    if (!get_component<Velk_PlayerMovement>()) say(fault_walker, "the object has no Velk_PlayerMovement to read the move joystick from: no wall-running");
    if (!numbers_ok(*this)) say(fault_numbers, k_numbers);
}

void wall_run::awake() {
    if (Velk_PlayerMovement* m = get_component<Velk_PlayerMovement>()) movement_ = Ref<Velk_PlayerMovement>(m);
    if (grappling_hook* h = get_component<grappling_hook>()) hook_ = Ref<grappling_hook>(h);
}

// No later step would take the lean back, so it is done here.
void wall_run::on_disable() { stop(); }

// May be called when no run is on: rotZ is written only if this component set it, so another roll
// of the view is left alone. wallRunTime and regrab_ are kept on purpose, since both must last
// beyond the end of a run.
void wall_run::stop() {
    isWallRunning = false;
    if (leaning_) {
        if (Velk_FPSCamera* cam = Velk_FPSCamera::cam.get()) cam->rotZ = 0;
        leaning_ = false;
    }
}

void wall_run::fixed_update() {
    RigidBody* rb = get_component<RigidBody>();
    const Velk_PlayerMovement* walker = movement_.get();
    if (!rb || !walker || !numbers_ok(*this)) {
        if (!rb) warn_once(fault_body, "the object has no RigidBody: no wall-running");
        if (!walker) warn_once(fault_walker, "the object has no Velk_PlayerMovement to read the move joystick from: no wall-running");
        if (!numbers_ok(*this)) warn_once(fault_numbers, k_numbers);
        stop();
        return;
    }
    const float dt = time().fixed_delta();
    const InputState& in = Input::of(*this);
    const bool jump_down = in.get_key(Velk_KeyManager::Jump) || (jumpButton && jumpButton->pressed());
    const bool jump_pressed = jump_down && !jump_was_down_;
    jump_was_down_ = jump_down;
    if (regrab_ > 0) regrab_ -= dt;

    PhysicsWorld& world = PhysicsWorld::of(scene());
    const Transform& t = transform();
    const Vector3 origin = t.position();
    if (world.raycast(origin, Vector3::down(), minHeight, k_default_raycast_layers, QueryTriggers::ignore)) {
        wallRunTime = 0;  // landed: the walls are fresh again
        stop();
        return;
    }
    if (const grappling_hook* hook = hook_.get(); hook && hook->IsGrappling()) {
        stop();  // the rope has the body
        return;
    }

    // The nearer of the walls to the right and to the left.
    RaycastHit hit, best;
    bool found = false;
    for (const Vector3& side : {t.right(), -t.right()}) {
        if (!world.raycast(origin, side, hit, wallCheckDistance, k_default_raycast_layers, QueryTriggers::ignore)) continue;
        if (hit.rigidbody == rb || std::fabs(hit.normal.y) > k_vertical_wall) continue;
        // Running, only the wall being run along holds the body: past its end
        // the side ray finds the end face (or the next wall round a corner).
        if (isWallRunning && Vector3::dot(Vector3(hit.normal.x, 0, hit.normal.z).normalized(), wallNormal) < k_same_wall)
            continue;
        if (!found || hit.distance < best.distance) best = hit;
        found = true;
    }
    const bool moving = walker->vInput > k_forward_push;
    if (!found || !moving || regrab_ > 0 || wallRunTime >= maxWallRunTime) {
        stop();
        return;
    }

    const Vector3 normal = Vector3(best.normal.x, 0, best.normal.z).normalized();
    const Vector3 v = rb->velocity();
    // A run begins only on a wall the body is not leaving: flying past a
    // wall's end, its end face is behind the body, not beside it.
    if (!isWallRunning && Vector3::dot(Vector3(v.x, 0, v.z), normal) > k_leaving) {
        stop();
        return;
    }
    Vector3 along = t.forward() - normal * Vector3::dot(t.forward(), normal);
    along.y = 0;
    along = along.normalized();
    if (along.sqr_magnitude() == 0) {  // facing straight at the wall
        stop();
        return;
    }
    if (jump_pressed) {
        rb->set_velocity(along * std::fmax(Vector3::dot(v, along), 0.0f) + normal * wallJumpSide + Vector3::up() * wallJumpUp);
        regrab_ = k_regrab;
        stop();
        return;
    }
    const bool starting = !isWallRunning;
    isWallRunning = true;
    wallNormal = normal;
    wallRunTime += dt;
    const float speed = std::fmax(wallRunSpeed, Vector3::dot(v, along));
    const float vy = starting ? std::fmax(v.y, 0.0f) : v.y;  // a run begins without the fall it had
    rb->set_velocity(along * speed - normal * k_stick + Vector3::up() * vy);
    // The body feels wallGravity of the world's pull.
    rb->add_force(-world.gravity() * (1 - wallGravity), ForceMode::acceleration);

    if (Velk_FPSCamera* cam = Velk_FPSCamera::cam.get()) {
        // Lean away from the wall: a wall on the right rolls the view left.
        const bool wall_on_right = Vector3::dot(normal, t.right()) < 0;
        cam->rotZ = wall_on_right ? cameraTilt : -cameraTilt;
        leaning_ = true;
    }
    face_along(along, dt);
}

// Turns the heading toward the run's direction, by at most cameraTurnSpeed
// degrees a second: through the look camera when it turns this body (so the
// view and the body keep one heading), else the body alone.
void wall_run::face_along(const Vector3& along, float dt) {
    const Vector3 f = transform().forward();
    const float heading = std::atan2(f.x, f.z) * k_rad2deg;
    const float wanted = std::atan2(along.x, along.z) * k_rad2deg;
    const float most = std::fabs(cameraTurnSpeed) * dt;
    const float turn = std::clamp(mathf::delta_angle(heading, wanted), -most, most);
    if (turn == 0) return;
    Velk_FPSCamera* cam = Velk_FPSCamera::cam.get();
    if (cam && cam->player.get() == &game_object())
        cam->turn(turn);
    else
        transform().rotate(Vector3::up(), turn, Space::self);
}

}  // namespace warren
