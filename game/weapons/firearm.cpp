/*
 * Runs a gun frame by frame for the weapons that derive from it. update reads the buttons and the
 * bearer's stance, then opens the fire gate or the reload gate, each of which starts a sequence
 * that carries on over later frames. The sequences and update talk through shared flags: in_shoot
 * and in_reload keep a gate shut, and finished_shoot tells update that a released trigger may end
 * the cycle. What differs between guns comes from rules(), sights() and the attachment overrides.
 * init_weapon has to run before the first shot, as it fetches the object that shots are registered
 * with.
 */
#include "game/weapons/firearm.h"

#include <charconv>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/input/input_system.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "game/hits/shoot_handle.h"
#include "game/weapons/muzzle_flash.h"

namespace warren {

namespace {

// A row's yes needs true and its no needs false: for no, the inner test gives false, which equals
// v just when v is false.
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
    // The gun's own attachment fields are declared here, between the camera places and the shell
    // fields.
    reflect_attachments(r);
    r.field("bullet_shell", bullet_shell);
    r.field("Bullet_shell_output", Bullet_shell_output);
    r.field("Bullet_shell_output_position", Bullet_shell_output_position);

    r.operation("init_weapon", this, &firearm::init_weapon);
    // Input_Status is a member of held_weapon, so the object is passed as that base to match the
    // member pointer.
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
    // The templates the sequences copy may be left out (a weapon that only
    // aims); the first shot says which is missing. One that lacks its
    // component is a fault at once.
    if (const GameObject* m = muzzle.get(); m && !m->get_component<muzzle_flash>())
        out.push_back(str(type_name(), ".muzzle: ", m->path(), " has no muzzle_flash: the flash would never go"));
    if (const GameObject* c = Clip_on_point.get(); c && !c->get_component<AudioSource>())
        out.push_back(str(type_name(), ".Clip_on_point: ", c->path(), " has no AudioSource: shots and reloads would be silent"));
    if (const GameObject* b = bullet_shell.get(); b && !b->get_component<RigidBody>())
        out.push_back(str(type_name(), ".bullet_shell: ", b->path(), " has no RigidBody: shells would hang in the air"));
    // Written as a negated comparison so that a firerate that is not a number is reported as well.
    if (full_auto && !(firerate > 0))
        out.push_back(str(type_name(), ".firerate is ", firerate,
                          " with full_auto: automatic shots would come every other frame (a firerate above 0 s spaces them)"));
    if (magazine_current > magazine_max)
        out.push_back(str(type_name(), ": magazine_current ", magazine_current, " is above magazine_max ", magazine_max));
}

void firearm::start() { init_weapon(); }

// A shot or reload left unfinished when the gun was put away never reached the line that reopens
// its gate; clearing both flags lets the gun fire and reload again.
void firearm::on_enable() {
    in_reload = false;
    in_shoot = false;
}

void firearm::init_weapon() {
    // Without a bearer, shoot_handle keeps the value it had.
    if (weapon_bearer* pc = player_controller()) shoot_handle = pc->shot_queue();
    change_equipment();
    if (rules().init_sets_code) {
        if (Animator* a = ani.get()) a->set_integer(rules().code_parameter, 0);
        else report_missing("ani is not set");
    }
}

// "30 / 120": the rounds in the magazine, then the ones in store.
void firearm::ammo_text(std::string& out) const {
    char line[32];
    // An int32_t needs at most 11 characters, so 12 are enough for the first number, and 11 + 3 +
    // 11 = 25 stay inside the 32 of the buffer.
    char* end = std::to_chars(line, line + 12, magazine_current).ptr;
    *end++ = ' ';
    *end++ = '/';
    *end++ = ' ';
    end = std::to_chars(end, line + sizeof line, stored_bullets).ptr;
    out.assign(line, end);
}

void firearm::update() {
    const firearm_rules& rule = rules();
    // Comes first so that the gates below act on this frame's buttons.
    Input_Status();

    // With no bearer the stance keeps its last values.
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
    // Cuts off the overshoot of the last step so that the bolt rests at exactly -1. With a step of
    // 0.1, the way from 1 takes about 20 frames.
    if (Power_bolt < -1.0f) Power_bolt = -1.0f;
    Animator* a = ani.get();
    if (a) a->set_float("Power_bolt", Power_bolt);
    else report_missing("ani is not set");

    // Fire gate: one trigger cycle at a time, never while reloading or running.
    if (button_shoot && !in_shoot && magazine_current >= 1 && !in_reload && !running) {
        // Set before the sequence starts and held until the trigger is released, so one press
        // opens one cycle; automatic fire goes on from inside shoot. finished_shoot is lowered
        // too, or an early release would end the cycle before its shot is done.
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
    // Matching rows all apply and a later one overwrites the code. On the rifle, aiming, walking
    // and firing with a round loaded first gives 6 and a walking speed, then 7, which leaves that
    // speed in place. If no row matches, the animator keeps its previous code.
    for (const state_row& row : rules().rows) {
        if (!holds(row.aim, button_aim) || !holds(row.fire, button_shoot) || !holds(row.walking, walking) ||
            !holds(row.running, running) || !holds(row.loaded, loaded))
            continue;
        a->set_integer(rules().code_parameter, row.code);
        if (row.speed == speed_rule::unchanged) continue;
        // Ducking halves the speed, but sideways walking under walk_or_side replaces that: ducking
        // sideways gives 0.8 there and 0.5 under walk.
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
    // At most one of these four cases applies in a frame: reloading wins over running, and running
    // over aiming. When a sight takes over the aim, none of them does and the loop below moves the
    // camera.
    if (in_reload) ease_cam(idle_cam);
    if (!button_aim && !running && !in_reload) ease_cam(idle_cam);
    if (button_aim && !running && !in_reload && !aim_taken_by_sight()) ease_cam(aim_cam);
    if (running && !in_reload) ease_cam(run_cam);
    // Sights pull the camera to their own place while aiming.
    const bool sight_blocked = rules().sight_waits_for_reload && in_reload;
    // The table's pointers are followed each frame, so a sight fitted or removed counts at once.
    for (const sight_mount& s : sights())
        if (*s.fitted && button_aim && !sight_blocked) ease_cam(*s.offset);
}

void firearm::turn_off_weapon() {
    if (const auto code = rules().put_away_code) {
        if (Animator* a = ani.get()) a->set_integer(rules().code_parameter, *code);
        else report_missing("ani is not set");
    }
    // Done whether or not the gun has a put-away code.
    hide_parts();
}

void firearm::place_muzzle(const Vector3& without, const Vector3& with) {
    GameObject* point = Shoot_start_point.get();
    if (!point) {
        report_missing("Shoot_start_point is not set");
        return;
    }
    // A local position, so the point keeps following its parent.
    point->transform().set_local_position(suppressor_fitted() ? with : without);
}

void firearm::play_on_carrier(const Asset<AudioClip>& clip, float max_distance) {
    GameObject* point = Shoot_start_point.get();
    const GameObject* carrier = Clip_on_point.get();
    if (!point) return report_missing("Shoot_start_point is not set");
    if (!carrier) return report_missing("Clip_on_point is not set");
    // Each sound gets its own copy of the carrier, so a new shot does not cut off the one before
    // it. The copy is then attached to the muzzle point and moves with the gun.
    GameObject& copy = scene().instantiate(*carrier, point->transform().position(), transform().rotation());
    if (AudioSource* source = copy.get_component<AudioSource>()) {
        source->set_clip(clip);
        source->max_distance = max_distance;
        source->play();
    } else {
        report_missing("Clip_on_point has no AudioSource");
    }
    copy.transform().set_parent(&point->transform(), true);
}

void firearm::bullet_drop() {
    GameObject* shell = bullet_shell.get();
    const GameObject* port = Bullet_shell_output.get();
    if (!shell) return report_missing("bullet_shell is not set");
    if (!port) return report_missing("Bullet_shell_output is not set");
    shell->transform().set_local_position(Bullet_shell_output_position);
    GameObject& copy = scene().instantiate(*shell, port->transform().position(), port->transform().rotation());
    // Right plus up throws the shell out at 45 degrees with a strength of about 1.41; being an
    // impulse, it moves a heavier shell more slowly.
    if (RigidBody* body = copy.get_component<RigidBody>())
        body->add_force(port->transform().right() + port->transform().up(), ForceMode::impulse);
    else
        report_missing("bullet_shell has no RigidBody");
}

Sequence firearm::shoot() {
    co_await wait_seconds(0);  // never inside the frame that pulled the trigger

    Random& random = scene().random();
    // Grows before the draw, so even the first shot has spread. With a spread_height of 0.01 the
    // third shot of a burst is drawn from -0.03 to 0.03; update sets it back to 0 when the cycle
    // ends.
    current_spread += spread_height;
    float a = random.range(-current_spread, current_spread);
    float b = random.range(-current_spread, current_spread);
    Power_bolt = 1;
    bullet_drop();

    // The vertical kick goes one way only, while the horizontal one may go to either side.
    const float v = random.range(0.0f, vertical_force);
    const float h = random.range(-horizontal_force, horizontal_force);
    // Read once, so that kick, sound and spread of one shot agree.
    const bool quiet = suppressor_fitted();
    if (weapon_bearer* pc = player_controller()) {
        if (quiet) pc->kick_view(-v / 3, h / 3);
        else pc->kick_view(-v, h);
        // The recoil in the hand: a suppressed shot kicks less.
        scene().service<InputSystem>().vibrate(quiet ? 0.015f : 0.03f);
    }

    if (GameObject* point = Shoot_start_point.get()) {
        if (const GameObject* flash_template = muzzle.get()) {
            GameObject& flash =
                scene().instantiate(*flash_template, point->transform().position(), point->transform().rotation());
            if (auto* flash_ = flash.get_component<muzzle_flash>()) flash_->origin = Shoot_start_point;
            else report_missing("muzzle has no muzzle_flash");
        } else {
            report_missing("muzzle is not set");
        }
        play_on_carrier(quiet ? silence_shoot_sound : shoot_sound, 100);
    } else {
        report_missing("Shoot_start_point is not set");
    }

    // A suppressor keeps two thirds of the drawn spread: 0.03 becomes 0.02. current_spread itself
    // is not reduced.
    if (quiet) {
        a = a - a / 3;
        b = b - b / 3;
    }
    // The shot starts at the camera, not at the muzzle, which just places the flash and the sound.
    // a and b shift the aim sideways per unit forward, so 0.02 is a little over 1 degree.
    const GameObject* cam = Cam.get();
    GameObject* queue_obj = shoot_handle.get();
    auto* queue = queue_obj ? queue_obj->get_component<::warren::shoot_handle>() : nullptr;
    if (!cam) report_missing("Cam is not set");
    else if (!queue_obj) report_missing("shoot_handle is not set (the player's shoot_handle names no object): shots hit nothing");
    else if (!queue) report_missing("the shoot_handle object has no shoot_handle component: shots hit nothing");
    else queue->register_shoot(cam->transform().position(), cam->transform().transform_direction({-a, -b, 1}), Joule);

    // A firerate of 0 or less still waits for a later frame: one shot per run and frame at most.
    if (full_auto) co_await wait_seconds(firerate);
    // Taken after the wait, so in automatic fire the count drops one firerate after the shot. With
    // 2 rounds the first shot leaves 1 and chains another, and the second leaves 0 and ends the
    // burst.
    magazine_current -= 1;
    if (magazine_current >= 1 && full_auto && button_shoot) shooting = start_sequence(shoot());
    // A single-shot gun is done at once, but in_shoot stays set until the trigger is let go, so
    // holding it fires no second round.
    if (!full_auto) finished_shoot = true;
    if (!button_shoot) finished_shoot = true;
}

Sequence firearm::reload_start() {
    const firearm_rules& rule = rules();
    in_reload = true;
    finished_reload_in_reload = false;
    // Decided once, before the wait, so that code, time and sound match. An empty rifle gets code
    // 3 and 1.79968 s, otherwise 5 and 1.2581 s.
    const bool empty = magazine_current < 1;
    reload_time = empty ? rule.reload_empty_time : rule.reload_unempty_time;
    if (Animator* a = ani.get()) a->set_integer(rule.code_parameter, empty ? rule.reload_empty_code : rule.reload_unempty_code);
    else report_missing("ani is not set");
    play_on_carrier(empty ? reload_empty : reload_unempty, 15);

    // No rounds move before this wait is over, so a reload that is abandoned during it costs none.
    co_await wait_seconds(reload_time);

    if (!finished_reload_in_reload) {
        finished_reload_in_reload = true;
        const int32_t m = magazine_max, s = stored_bullets, c = magazine_current;
        // Rounds are moved, not made. With 10 of 30 loaded, a store of 15 gives 25 and 0, while a
        // store of 50 gives 30 and 50 + 10 - 30 = 40.
        if (s < m - c) {
            magazine_current = c + s;  // the whole reserve, and still not full
            stored_bullets = 0;
        } else {
            stored_bullets = s + c - m;  // exactly the missing rounds
            magazine_current = m;
        }
    }
    // An automatic burst that runs dry with the trigger held leaves finished_shoot false and its
    // cycle open. Raising it here lets update close that cycle at the next release, and the gun
    // can fire again.
    finished_shoot = true;
    in_reload = false;
}

}  // namespace warren
