#include "game/weapons/firearm.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"

namespace warren {

namespace {

bool holds(when w, bool v) { return w == when::any || (w == when::yes) == v; }

}  // namespace

void firearm::reflect(Reflector& r) {
    reflect_lead(r);
    r.state("shoot_handle", shoot_handle);
    r.state("Power_bolt", Power_bolt);
    r.field("player", player);
    r.state("running", running);
    r.state("walking", walking);
    r.state("walking_side", walking_side);
    r.state("duck_walk", duck_walk);
    r.state("reload", reload);
    r.state("_3rd_view", _3rd_view);
    r.field("_3rd_view_cam", _3rd_view_cam);
    r.state("button_shoot", button_shoot);
    r.state("button_aim", button_aim);
    r.state("cam_toggled", cam_toggled);
    r.field("Shoot_start_point", Shoot_start_point);
    r.field("muzzle", muzzle);
    r.state("in_shoot", in_shoot);
    r.field("full_auto", full_auto);
    r.field("firerate", firerate);
    r.state("finished_shoot", finished_shoot);
    r.field("silence_shoot_sound", silence_shoot_sound);
    r.field("shoot_sound", shoot_sound);
    r.field("Joule", Joule);
    r.field("vertical_force", vertical_force);
    r.field("horizontal_force", horizontal_force);
    r.field("spread_height", spread_height);
    r.state("current_spread", current_spread);
    r.field("magazine_max", magazine_max);
    r.field("magazine_current", magazine_current);
    r.field("stored_bullets", stored_bullets);
    r.field("reload_unempty", reload_unempty);
    r.field("reload_empty", reload_empty);
    r.state("in_reload", in_reload);
    r.state("reload_time", reload_time);
    r.state("finished_reload_in_reload", finished_reload_in_reload);
    r.field("Clip_on_point", Clip_on_point);
    r.field("Cam", Cam);
    r.field("ani", ani);
    r.field("idle_cam", idle_cam);
    r.field("aim_cam", aim_cam);
    r.field("run_cam", run_cam);
    reflect_attachments(r);
    r.field("bullet_shell", bullet_shell);
    r.field("Bullet_shell_output", Bullet_shell_output);
    r.field("Bullet_shell_output_position", Bullet_shell_output_position);

    r.operation("init_weapon", this, &firearm::init_weapon);
    r.operation("Input_Status", static_cast<held_weapon*>(this), &held_weapon::Input_Status);
    r.operation("cam_equipment", this, &firearm::cam_equipment);
    r.operation("change_equipment", this, &firearm::change_equipment);
    r.operation("turn_off_weapon", this, &firearm::turn_off_weapon);
}

void firearm::configuration_warnings(std::vector<std::string>& out) const {
    const auto need = [&](bool set, const char* field) {
        if (!set) out.push_back(str(type_name(), ".", field, " is not set"));
    };
    need(bool(player), "player");
    need(bool(Cam), "Cam");
    need(bool(ani), "ani");
    need(bool(Shoot_start_point), "Shoot_start_point");
    if (magazine_current > magazine_max)
        out.push_back(str(type_name(), ": magazine_current ", magazine_current, " is above magazine_max ", magazine_max));
}

void firearm::start() { init_weapon(); }

void firearm::on_enable() {
    in_reload = false;
    in_shoot = false;
}

void firearm::init_weapon() {
    if (weapon_bearer* pc = player_controller()) shoot_handle = pc->shot_queue();
    change_equipment();
    if (rules().init_sets_code) {
        if (Animator* a = ani.get()) a->set_integer(rules().code_parameter, 0);
        else report_missing("ani is not set");
    }
}

std::string firearm::ammo_text() const {
    return std::to_string(magazine_current) + " / " + std::to_string(stored_bullets);
}

void firearm::update() {
    const firearm_rules& rule = rules();
    Input_Status();

    if (const weapon_bearer* pc = player_controller()) {
        const weapon_bearer::stance st = pc->bearer_stance();
        running = st.running;
        walking = st.walking;
        walking_side = st.walking_side;
        duck_walk = st.duck_walk;
        reload = st.reload;
        cam_toggled = st.cam_toggled;
    }

    // The bolt springs back a fixed step per frame, whatever the frame time.
    if (Power_bolt > -1.0f) Power_bolt -= rule.bolt_step;
    if (Power_bolt < -1.0f) Power_bolt = -1.0f;
    Animator* a = ani.get();
    if (a) a->set_float("Power_bolt", Power_bolt);
    else report_missing("ani is not set");

    // Fire gate: one trigger cycle at a time, never while reloading or running.
    if (button_shoot && !in_shoot && magazine_current >= 1 && !in_reload && !running) {
        in_shoot = true;
        finished_shoot = false;
        shooting = start_sequence(shoot());
    }
    // The cycle ends, and the spread resets, once the trigger is let go.
    if (!button_shoot && finished_shoot) {
        in_shoot = false;
        current_spread = 0;
    }

    state_code();

    // Reload gate: the sequence sets in_reload in its first step, so a held
    // reload key starts one reload only.
    if (reload && !in_reload && stored_bullets >= 1 && magazine_current != magazine_max)
        reloading = start_sequence(reload_start());

    cam_equipment();
}

void firearm::state_code() {
    if (in_reload) return;  // the reload's own code stays until it ends
    Animator* a = ani.get();
    if (!a) return;
    const bool loaded = magazine_current >= 1;
    for (const state_row& row : rules().rows) {
        if (!holds(row.aim, button_aim) || !holds(row.fire, button_shoot) || !holds(row.walking, walking) ||
            !holds(row.running, running) || !holds(row.loaded, loaded))
            continue;
        a->set_integer(rules().code_parameter, row.code);
        if (row.speed == speed_rule::unchanged) continue;
        float speed = duck_walk ? 0.5f : 1.0f;
        if (row.speed == speed_rule::walk_or_side && walking_side) speed = 0.8f;
        a->set_float("weapon_speed", speed);
    }
}

void firearm::cam_equipment() {
    if (_3rd_view) {
        ease_cam(third_person_cam());  // eased twice in third-person view: here and in Input_Status
        return;
    }
    if (in_reload) ease_cam(idle_cam);
    if (!button_aim && !running && !in_reload) ease_cam(idle_cam);
    if (button_aim && !running && !in_reload && !aim_taken_by_sight()) ease_cam(aim_cam);
    if (running && !in_reload) ease_cam(run_cam);
    // Sights pull the camera to their own place while aiming.
    const bool sight_blocked = rules().sight_waits_for_reload && in_reload;
    for (const sight_mount& s : sights())
        if (*s.fitted && button_aim && !sight_blocked) ease_cam(*s.offset);
}

void firearm::change_equipment() {
    // Showing and hiding the attachment parts arrives with the attachments.
}

void firearm::turn_off_weapon() {
    if (const auto code = rules().put_away_code) {
        if (Animator* a = ani.get()) a->set_integer(rules().code_parameter, *code);
        else report_missing("ani is not set");
    }
    // Hiding the attachment parts arrives with the attachments.
}

Sequence firearm::shoot() {
    // The shot (spread, kick, shell, flash, sound, queue) arrives with the fire sequence.
    co_return;
}

Sequence firearm::reload_start() {
    // Moving rounds from the reserve arrives with the reload sequence.
    co_return;
}

}  // namespace warren
