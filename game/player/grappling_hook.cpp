#include "game/player/grappling_hook.h"

#include <cmath>

#include "engine/input/input_system.h"
#include "engine/input/touch_button.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/line_renderer.h"
#include "engine/scene/scene.h"
#include "game/player/velk_fps_camera.h"
#include "game/player/velk_key_manager.h"

namespace warren {

namespace {
constexpr float k_rope_width = 0.02f;  // metres
bool numbers_ok(const grappling_hook& g) {
    for (float v : {g.maxDistance, g.pullAcceleration, g.maxPullSpeed, g.releaseDistance, g.maxGrappleTime})
        if (!std::isfinite(v)) return false;
    return g.ropeColor.is_finite();
}
constexpr const char* k_numbers = "maxDistance, pullAcceleration, maxPullSpeed, releaseDistance, maxGrappleTime and "
                                  "ropeColor must be finite numbers: the hook does not fire";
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
    r.field("ropeColor", ropeColor);
    r.state("isGrappling", isGrappling);
    r.state("grapplePoint", grapplePoint);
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

GameObject* grappling_hook::aim_object() const {
    if (GameObject* a = aim.get()) return a;
    if (Velk_FPSCamera* cam = Velk_FPSCamera::cam.get()) return &cam->game_object();
    return nullptr;
}

void grappling_hook::start() {
    GameObject& obj = scene().create_object(game_object().name() + " Rope");
    LineRenderer& line = obj.add_component<LineRenderer>();
    line.use_world_space = true;
    line.start_width = line.end_width = k_rope_width;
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
    grapplePoint = hit.point;
    grappleTime = 0;
}

void grappling_hook::Release() { isGrappling = false; }

void grappling_hook::on_disable() {
    Release();
    if (LineRenderer* line = rope_.get()) line->game_object().set_active(false);
}

void grappling_hook::update() {
    const InputState& in = Input::of(*this);
    const bool fired = in.get_key_down(Velk_KeyManager::Grapple) || (grappleButton && grappleButton->went_down());
    if (!fired) return;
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
    const Vector3 to = grapplePoint - rb->position();
    grappleTime += dt;
    if (to.magnitude() < releaseDistance || grappleTime > maxGrappleTime) {
        Release();
        return;
    }
    const Vector3 wanted = to.normalized() * maxPullSpeed;
    rb->set_velocity(Vector3::move_towards(rb->velocity(), wanted, pullAcceleration * dt));
    rb->add_force(-PhysicsWorld::of(scene()).gravity(), ForceMode::acceleration);
}

void grappling_hook::late_update() {
    LineRenderer* line = rope_.get();
    if (!line) return;
    if (line->game_object().active_self() != isGrappling) line->game_object().set_active(isGrappling);
    if (!isGrappling) return;
    const GameObject* from = ropeOrigin.get() ? ropeOrigin.get() : aim_object();
    const Vector3 start = from ? from->transform().position() : transform().position();
    line->set_position_count(2);
    line->set_position(0, start);
    line->set_position(1, grapplePoint);
}

}  // namespace warren
