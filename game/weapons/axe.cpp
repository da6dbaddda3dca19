/*
 * Runs the axe as a per-frame update plus a timed swing sequence. update samples the input, copies
 * the bearer's stance, may start hit, and then sets the animator code and the camera. in_shoot
 * ties the two together: while it is true, update starts no second swing and state_code leaves the
 * animator to hit. The blade's collider is switched on only by hit, for the span between wind-up
 * and the end of the stroke.
 */
#include "game/weapons/axe.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

constexpr const char* k_code = "axe";  // the animator's integer
constexpr int32_t k_idle = 0, k_walking = 1, k_running = 2, k_swinging = 3, k_put_away = -1;

void set_active(const Ref<GameObject>& o, bool active) {
    if (GameObject* g = o.get()) g->set_active(active);
}

}  // namespace

void axe::reflect(Reflector& r) {
    r.field("axe_hit_sound", axe_hit_sound);
    r.field("player", player);
    r.state("running", running);
    r.state("walking", walking);
    r.state("duck_walk", duck_walk);
    r.state("_3rd_view", _3rd_view);
    r.field("_3rd_view_cam", _3rd_view_cam);
    r.state("button_shoot", button_shoot);
    r.state("button_aim", button_aim);
    r.state("cam_toggled", cam_toggled);
    r.state("in_shoot", in_shoot);
    r.field("hit_collider", hit_collider);
    r.field("Shoot_start_point", Shoot_start_point);
    r.field("Clip_on_point", Clip_on_point);
    r.field("Cam", Cam);
    r.field("ani", ani);
    r.field("idle_cam", idle_cam);
    r.field("aim_cam", aim_cam);
    r.field("run_cam", run_cam);

    // The cast makes the object pointer match the class of the member pointer, since Input_Status
    // belongs to held_weapon.
    r.operation("Input_Status", static_cast<held_weapon*>(this), &held_weapon::Input_Status);
    r.operation("cam_equipment", this, &axe::cam_equipment);
    r.operation("turn_off_weapon", this, &axe::turn_off_weapon);
}

void axe::configuration_warnings(std::vector<std::string>& out) const {
    const auto need = [&](bool set, const char* field) {
        if (!set) out.push_back(str("axe.", field, " is not set"));
    };
    need(bool(player), "player");
    need(bool(Cam), "Cam");
    need(bool(ani), "ani");
    need(bool(hit_collider), "hit_collider");
    if (const GameObject* blade = hit_collider.get(); blade && blade == &game_object())
        out.push_back("axe.hit_collider is the axe's own object; switching it on and off would stop the swing");
}

void axe::on_enable() {
    // A swing cut short never reaches the end of hit, where this flag is cleared. Left true, it
    // would block every later swing and keep state_code silent.
    in_shoot = false;
    // A swing abandoned in its hit window (the axe put away) left the blade
    // on; it is live only while a swing runs.
    set_active(hit_collider, false);
}

void axe::update() {
    Input_Status();
    // Without a bearer the stance flags keep their last values.
    if (const weapon_bearer* pc = player_controller()) {
        const weapon_bearer::stance st = pc->bearer_stance();
        running = st.running;
        walking = st.walking;
        duck_walk = st.duck_walk;
        cam_toggled = st.cam_toggled;
    }
    // Running blocks a new swing but not one under way.
    if (button_shoot && !in_shoot && !running) {
        // Set before the sequence starts, so state_code already stands back in this same frame.
        in_shoot = true;
        shooting = start_sequence(hit());
    }
    state_code();
    cam_equipment();
}

void axe::state_code() {
    Animator* a = ani.get();
    if (!a) {
        report_missing("ani is not set");
        return;
    }
    // Later rows override earlier ones; a swing keeps its own code 3, and
    // standing still aiming sets none.
    if (in_shoot) return;
    // When walking and running are both set and no button is down, codes 0, 1 and 2 are written in
    // turn and 2 stays. weapon_speed is written only while walking, so it keeps its last value
    // otherwise.
    if (!button_aim && !button_shoot) a->set_integer(k_code, k_idle);
    if (walking) {
        a->set_integer(k_code, k_walking);
        a->set_float("weapon_speed", duck_walk ? 0.5f : 1.0f);
    }
    if (running) a->set_integer(k_code, k_running);
}

void axe::cam_equipment() {
    if (_3rd_view) {
        ease_cam(third_person_cam());  // eased twice in third-person view: here and in Input_Status
        return;
    }
    // Exactly one of the three conditions holds, so the camera has a single target per pass;
    // running wins over aiming.
    if (!button_aim && !running) ease_cam(idle_cam);
    if (button_aim && !running) ease_cam(aim_cam);
    if (running) ease_cam(run_cam);
}

// Changes the animator code only; the blade and in_shoot are reset by on_enable when the axe comes
// out again.
void axe::turn_off_weapon() {
    if (Animator* a = ani.get()) a->set_integer(k_code, k_put_away);
    else report_missing("ani is not set");
}

Sequence axe::hit() {
    co_await wait_seconds(0);
    if (Animator* a = ani.get()) a->set_integer(k_code, k_swinging);
    swing_sound();
    co_await wait_seconds(k_wind_up);
    // A missing collider is reported but does not end the swing, so the code below still runs and
    // in_shoot can be cleared.
    if (hit_collider) set_active(hit_collider, true);
    else report_missing("hit_collider is not set");
    co_await wait_seconds(k_blade_time);
    // The blade goes off before the next swing is decided, so a chained swing winds up with it
    // off. in_shoot stays true from one chained swing to the next, which keeps update from
    // starting another alongside.
    set_active(hit_collider, false);
    // The button as last sampled: held, the next swing follows at once.
    if (button_shoot) shooting = start_sequence(hit());
    else in_shoot = false;
}

void axe::swing_sound() {
    GameObject* point = Shoot_start_point.get();
    const GameObject* carrier = Clip_on_point.get();
    // Both references are checked before anything is created; with both unset, only
    // Shoot_start_point is named.
    if (!point || !carrier) {
        report_missing(!point ? "Shoot_start_point is not set" : "Clip_on_point is not set");
        return;
    }
    // A new copy for each swing lets the sound of the previous one ring out instead of being cut
    // off.
    GameObject& copy = scene().instantiate(*carrier, point->transform().position(), transform().rotation());
    AudioSource* src = copy.get_component<AudioSource>();
    if (!src) {
        report_missing("Clip_on_point has no AudioSource");
        return;
    }
    src->set_clip(axe_hit_sound);
    src->max_distance = k_sound_distance;
    src->play();
    // As a child of the point, the sound source moves along with it while the clip plays.
    copy.transform().set_parent(&point->transform(), true);
}

}  // namespace warren
