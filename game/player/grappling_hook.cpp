#include "game/player/grappling_hook.h"

#include <cmath>

#include "engine/input/input_system.h"
#include "engine/input/touch_button.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/line_renderer.h"
#include "engine/scene/scene.h"
#include "game/player/velk_fps_camera.h"
#include "game/player/velk_key_manager.h"

namespace warren {

namespace {
constexpr float k_rope_width = 0.02f;  // metres
constexpr float k_steep = 0.5f;        // largest normal.y of a surface hooked as a wall
constexpr float k_flat = 0.7f;         // smallest normal.y of a top the body can stand on
constexpr float k_ledge_inset = 0.2f;  // metres beyond the body's own half width, in from the edge
constexpr float k_stand_gap = 0.05f;   // metres between the body's bottom and the top it is pulled onto
constexpr float k_arrived = 0.3f;      // metres from where it stands on a top: the hook lets go
bool numbers_ok(const grappling_hook& g) {
    for (float v : {g.maxDistance, g.pullAcceleration, g.maxPullSpeed, g.releaseDistance, g.maxGrappleTime,
                    g.ledgeReach})
        if (!std::isfinite(v)) return false;
    return g.ropeColor.is_finite();
}
constexpr const char* k_numbers = "maxDistance, pullAcceleration, maxPullSpeed, releaseDistance, maxGrappleTime, "
                                  "ledgeReach and ropeColor must be finite numbers: the hook does not fire";
constexpr const char* k_no_aim = "aim is not set and there is no Velk_FPSCamera: the hook does not fire";
}  // namespace

void grappling_hook::reflect(Reflector& r) {
    r.field("aim", aim);
    r.field("ropeOrigin", ropeOrigin);
    r.field("grappleButton", grappleButton);
    r.field("maxDistance", maxDistance);
    r.field("pullAcceleration", pullAcceleration);
    r.field("maxPullSpeed", maxPullSpeed);
    r.field("releaseDistance", releaseDistance);
    r.field("maxGrappleTime", maxGrappleTime);
    r.field("ledgeReach", ledgeReach);
    r.field("ropeColor", ropeColor);
    r.state("isGrappling", isGrappling);
    r.state("grapplePoint", grapplePoint);
    r.state("pullTarget", pullTarget);
    r.state("ontoLedge", ontoLedge);
    r.state("grappleTime", grappleTime);
    r.operation("Fire", this, &grappling_hook::Fire);
    r.operation("Release", this, &grappling_hook::Release);
}

void grappling_hook::configuration_warnings(std::vector<std::string>& out) const {
    auto say = [&](WarnKey fault, std::string what) {
        out.push_back(std::move(what));
        mark_warned(fault);
    };
    if (!get_component<RigidBody>()) say(fault_body, "the object has no RigidBody: the hook pulls nothing");
    if (!aim_object()) say(fault_aim, k_no_aim);
    if (!numbers_ok(*this)) say(fault_numbers, k_numbers);
}

// An explicit aim wins over the look camera. It is resolved anew on each call, so a camera that
// appears later is found, and callers must handle null.
GameObject* grappling_hook::aim_object() const {
    if (GameObject* a = aim.get()) return a;
    if (Velk_FPSCamera* cam = Velk_FPSCamera::cam.get()) return &cam->game_object();
    return nullptr;
}

void grappling_hook::start() {
    GameObject& obj = scene().create_object(game_object().name() + " Rope");
    LineRenderer& line = obj.add_component<LineRenderer>();
    // late_update supplies both ends as world positions, so the rope object's own transform must
    // not move them.
    line.use_world_space = true;
    line.start_width = line.end_width = k_rope_width;
    // The colour is read only here; changing ropeColor after start does not recolour the rope.
    line.start_color = line.end_color = ropeColor;
    obj.set_active(false);
    rope_ = Ref<LineRenderer>(line);
}

void grappling_hook::Fire() {
    if (!numbers_ok(*this)) {
        warn_once(fault_numbers, k_numbers);
        return;
    }
    const GameObject* from = aim_object();
    if (!from) {
        warn_once(fault_aim, k_no_aim);
        return;
    }
    RaycastHit hit;
    const Transform& t = from->transform();
    if (!PhysicsWorld::of(scene()).raycast(t.position(), t.forward(), hit, maxDistance, k_default_raycast_layers,
                                           QueryTriggers::ignore))
        return;
    if (hit.rigidbody && &hit.rigidbody->game_object() == &game_object()) return;
    isGrappling = true;
    grapplePoint = pullTarget = hit.point;
    grappleTime = 0;
    const RigidBody* rb = get_component<RigidBody>();
    ontoLedge = rb && find_ledge(hit, *rb, pullTarget);
}

// A wall hooked just below its top: the place above the top, in from the
// edge by the body's half width, where the body's origin is when it stands
// there, with room for the body above it.
bool grappling_hook::find_ledge(const RaycastHit& hit, const RigidBody& body, Vector3& stand) const {
    if (!(ledgeReach > 0) || std::fabs(hit.normal.y) > k_steep) return false;
    const Vector3 out = Vector3(hit.normal.x, 0, hit.normal.z).normalized();
    if (out.sqr_magnitude() == 0) return false;
    // The body's extent around its origin, from its colliders.
    Vector3 lo = body.position(), hi = body.position();
    for (const Collider* c : body.attached_colliders()) {
        Vector3 a, b;
        c->world_bounds(a, b);
        lo = Vector3::min(lo, a);
        hi = Vector3::max(hi, b);
    }
    const float below = body.position().y - lo.y, above = hi.y - body.position().y;
    const float half_width = 0.5f * std::fmax(hi.x - lo.x, hi.z - lo.z);
    PhysicsWorld& world = PhysicsWorld::of(scene());
    const Vector3 over = hit.point - out * (half_width + k_ledge_inset) + Vector3::up() * ledgeReach;
    RaycastHit top;
    if (!world.raycast(over, Vector3::down(), top, ledgeReach + 0.01f, k_default_raycast_layers, QueryTriggers::ignore))
        return false;
    if (top.normal.y < k_flat || top.point.y < hit.point.y - 0.01f) return false;
    if (top.rigidbody == &body) return false;
    stand = top.point + Vector3::up() * (below + k_stand_gap);
    // Room to stand: nothing over the top within the body's height.
    const Vector3 feet = top.point + Vector3::up() * k_stand_gap;
    if (world.raycast(feet, Vector3::up(), below + above, k_default_raycast_layers, QueryTriggers::ignore)) return false;
    return true;
}

// The velocity is untouched, so the body flies on with the speed the pull gave it.
void grappling_hook::Release() { isGrappling = false; }

void grappling_hook::on_disable() {
    Release();
    // Hides the rope directly instead of leaving it to late_update.
    if (LineRenderer* line = rope_.get()) line->game_object().set_active(false);
}

void grappling_hook::update() {
    const InputState& in = Input::of(*this);
    const bool fired = in.get_key_down(Velk_KeyManager::Grapple) || (grappleButton && grappleButton->went_down());
    if (!fired) return;
    // A press during a hold only lets go; firing again takes a second press.
    if (isGrappling) Release();
    else Fire();
}

void grappling_hook::fixed_update() {
    if (!isGrappling) return;
    RigidBody* rb = get_component<RigidBody>();
    if (!rb) {
        warn_once(fault_body, "the object has no RigidBody: the hook pulls nothing");
        Release();
        return;
    }
    const float dt = time().fixed_delta();
    grappleTime += dt;
    const float to_point = (grapplePoint - rb->position()).magnitude();
    const Vector3 to = pullTarget - rb->position();
    const float left = ontoLedge ? to.magnitude() : to_point - releaseDistance;  // metres still to pull
    if ((ontoLedge ? left < k_arrived : left < 0) || grappleTime > maxGrappleTime) {
        Release();
        return;
    }
    // Onto a top: slowing at half the pull's acceleration toward the end (so
    // the pull, at its full acceleration, can follow), to land, not to fly on.
    float speed = maxPullSpeed;
    if (ontoLedge) speed = std::fmin(speed, std::sqrt(std::fmax(pullAcceleration, 0.0f) * left));
    const Vector3 wanted = to.normalized() * speed;
    rb->set_velocity(Vector3::move_towards(rb->velocity(), wanted, pullAcceleration * dt));
    rb->add_force(-PhysicsWorld::of(scene()).gravity(), ForceMode::acceleration);
}

void grappling_hook::late_update() {
    LineRenderer* line = rope_.get();
    if (!line) return;
    // Compared first, so set_active is called only when the state changes.
    if (line->game_object().active_self() != isGrappling) line->game_object().set_active(isGrappling);
    if (!isGrappling) return;
    const GameObject* from = ropeOrigin.get() ? ropeOrigin.get() : aim_object();
    // Falls back to this object's position, since the aim can disappear while the hook holds.
    const Vector3 start = from ? from->transform().position() : transform().position();
    line->set_position_count(2);
    line->set_position(0, start);
    line->set_position(1, grapplePoint);
}

}  // namespace warren
