#include "game/destruction/petrol_can.h"

#include <algorithm>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/render/camera.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "game/destruction/flame_script.h"
#include "game/destruction/timer_destroy.h"

namespace warren {

namespace {

// The fireball's child that the blast pushes.
RigidBody* sphere_body(const GameObject& ball) {
    // Gives null both when there is no such child and when the child has no body; callers then
    // leave out the push.
    Transform* t = ball.transform().find("Sphere");
    return t ? t->game_object().get_component<RigidBody>() : nullptr;
}

}  // namespace

void petrol_can::reflect(Reflector& r) {
    r.field("fire_ball", fire_ball);
    r.field("force", force).at_least(0).why("the fireballs are not pushed");
    r.field("fireball_count", fireball_count).at_most(k_max_fireballs).why("one explosion throws at most that many");
    r.field("explosion", explosion);
    r.field("Audio_on", Audio_on);
    r.state("f_balls", f_balls);
    r.field("Straight_start", Straight_start);
    r.operation("explosion_on", this, &petrol_can::explosion_on);
}

void petrol_can::configuration_warnings(std::vector<std::string>& out) const {
    if (const GameObject* b = fire_ball.get()) {
        if (!sphere_body(*b))
            out.push_back(str("fire_ball (", b->path(), ") has no child \"Sphere\" with a RigidBody; its fireballs are not thrown"));
        if (!b->get_component<timer_destroy>())
            out.push_back(str("fire_ball (", b->path(), ") has no timer_destroy on its root; its fireballs never go"));
        if (!b->get_component_in_children<flame_script>(true))
            out.push_back(str("fire_ball (", b->path(), ") has no flame_script; its fireballs set nothing alight"));
    } else {
        out.push_back("fire_ball is empty; the can explodes without fireballs");
    }
    if (const GameObject* a = Audio_on.get(); a && !a->get_component<AudioSource>())
        out.push_back(str("Audio_on (", a->path(), ") has no AudioSource; the explosion is silent"));
}

void petrol_can::start() {
    // Room for one explosion's fireballs now, so the explosion's frame does
    // not grow the list.
    f_balls.reserve(static_cast<size_t>(std::clamp(fireball_count, 0, k_max_fireballs)));
    if (Straight_start) start_sequence(Execute_explosion_little_delay());
}

Sequence petrol_can::Execute_explosion_little_delay() {
    co_await wait_seconds(0.05f);
    explosion_on();
}

namespace {
constexpr float k_felt_within = 12;  // m: a blast farther from the view is not felt
}  // namespace

void petrol_can::explosion_on() {
    // An ordinary can that has exploded goes at the end of the frame; a shot
    // or a second fireball in that frame finds nothing left to set off.
    if (game_object().is_destroying()) return;
    Scene& s = scene();
    const Vector3 at = transform().position();
    const Quaternion turn = transform().rotation();
    const GameObject* ball = fire_ball.get();
    // The can makes its fireballs and its sound as copies of its own, so a can
    // that is itself a copy made by a copy makes none (see instantiate_by).
    const int32_t count = std::min(fireball_count, k_max_fireballs);
    for (int32_t i = 0; i < count; ++i) {
        const float dx = random().range(-0.5f, 0.5f);
        const float dy = random().range(0.3f, 0.5f);
        const float dz = random().range(-0.5f, 0.5f);
        if (ball)
            if (GameObject* b = s.instantiate_by(*this, *ball, at + Vector3{dx, dy, dz}, turn)) f_balls.push_back(Ref<GameObject>(*b));
    }
    // Every fireball thrown so far, earlier explosions' included. The timer
    // reads its ticks when the new fireball starts, after this.
    const float upper = force >= 0 ? force : 0.0f;
    for (const Ref<GameObject>& r : f_balls) {
        GameObject* b = r.get();
        if (!b || b->is_destroying()) continue;
        const float f = random().range(0.0f, upper);
        if (timer_destroy* t = b->get_component<timer_destroy>()) t->ticks = 200;
        if (RigidBody* rb = sphere_body(*b)) rb->add_explosion_force(f, at, 3.0f, 0.0f, ForceMode::force);
    }
    if (const GameObject* a = Audio_on.get()) {
        GameObject* carrier = s.instantiate_by(*this, *a, at, turn);
        if (AudioSource* src = carrier ? carrier->get_component<AudioSource>() : nullptr) {
            src->set_clip(explosion);
            src->volume = 30;  // above full scale: the source holds it at 1
            src->play();
        }
    }
    // The player feels a blast near the view: harder the nearer it is.
    if (const Camera* view = Camera::main(s)) {
        const float d = (view->transform().position() - at).magnitude();
        if (d < k_felt_within) s.service<InputSystem>().vibrate(0.04f + 0.16f * (1 - d / k_felt_within));
    }
    if (!Straight_start) s.destroy(game_object());
}

}  // namespace warren
