#include "game/player/polygon_fps_controller.h"

#include <algorithm>
#include <optional>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/physics/character_controller.h"
#include "engine/render/text_mesh.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"
#include "game/enemies/targets_for_bunny.h"
#include "game/player/equipment.h"
#include "game/weapons/held_weapon.h"

namespace warren {

namespace {

// The presses that act once per frame, in take_press order.
enum press : int { press_use, press_view, press_lock, press_release };
constexpr Key k_press_keys[] = {Key::e, Key::q, Key::l, Key::o};

// Euler angles come back in [0, 360); the pitch is kept signed, so a pivot
// tilted 10 degrees up reads -10, not 350, and stays inside its limits.
float signed_angle(float degrees) {
    const float a = mathf::wrap360(degrees);
    return a > 180.0f ? a - 360.0f : a;
}

void set_active(const Ref<GameObject>& o, bool active) {
    if (GameObject* g = o.get()) g->set_active(active);
}
bool is_active(const Ref<GameObject>& o) {
    const GameObject* g = o.get();
    return g && g->active_self();
}

// The pickup templates keep the parts' names; the second suppressor's is its own.
const attachment_keys k_pickup_keys("", "suppressor_clustersub");

// The pickup and drop catalogue names of the weapons.
constexpr const char* k_rifle_name = "Assault57";
constexpr const char* k_axe_name = "axe";
constexpr const char* k_pistol_name = "old_pistol";

// A dropped weapon, and the fourth suppressor, appear this far above the
// player's feet; every other attachment at its feet.
constexpr float k_high_drop = 2.0f;


}  // namespace

const std::array<polygon_fps_controller::weapon_slot, 3> polygon_fps_controller::k_weapon_slots = {{
    {&polygon_fps_controller::active_assault57, &polygon_fps_controller::Icon_assault57,
     &polygon_fps_controller::assault57_bool, k_rifle_name, &polygon_fps_controller::drop_assault57, "drop_assault57",
     &polygon_fps_controller::assault57_obj, "polygon_fps_controller.assault57_obj has no assault57; the rifle takes no attachment"},
    {&polygon_fps_controller::active_fireaxe, &polygon_fps_controller::Icon_fireaxe, nullptr, k_axe_name,
     &polygon_fps_controller::drop_fireaxe, "drop_fireaxe", nullptr, nullptr},
    {&polygon_fps_controller::active_old_pistol, &polygon_fps_controller::Icon_old_pistol,
     &polygon_fps_controller::old_pistol_bool, k_pistol_name, &polygon_fps_controller::drop_old_pistol,
     "drop_old_pistol", &polygon_fps_controller::old_pistol_obj,
     "polygon_fps_controller.old_pistol_obj has no old_pistol; the pistol takes no attachment"},
}};

void polygon_fps_controller::reflect(Reflector& r) {
    r.field("aim_point", aim_point);
    r.field("shoot_handle", shoot_handle);
    r.field("player_health", player_health);
    r.field("ammo_gui", ammo_gui);
    r.field("health_gui", health_gui);
    r.field("vertical_aim_bone_default", vertical_aim_bone_default);
    r.field("min_angle", min_angle);
    r.field("max_angle", max_angle);
    r.field("vertical_speed", vertical_speed);
    r.field("horizontal_speed", horizontal_speed);
    r.field("ani", ani);
    r.field("controller", controller);
    r.field("walk_sound", walk_sound);
    r.field("walk_clip", walk_clip);
    r.field("run_clip", run_clip);
    r.field("walk_side_clip", walk_side_clip);
    r.field("walk_duck_clip", walk_duck_clip);
    r.field("cam", cam);
    r.field("heads", heads);
    r.field("active_assault57", active_assault57);
    r.field("active_fireaxe", active_fireaxe);
    r.field("active_old_pistol", active_old_pistol);
    r.field("Icon_assault57", Icon_assault57);
    r.field("Icon_fireaxe", Icon_fireaxe);
    r.field("Icon_old_pistol", Icon_old_pistol);
    r.field("animator_obj", animator_obj);
    reflect_attachment_set(r, pickups, k_pickup_keys);
    r.field("drop_assault57", drop_assault57);
    r.field("drop_fireaxe", drop_fireaxe);
    r.field("drop_old_pistol", drop_old_pistol);
    r.field("assault57_obj", assault57_obj);
    r.field("assault57_bool", assault57_bool);
    r.field("old_pistol_obj", old_pistol_obj);
    r.field("old_pistol_bool", old_pistol_bool);
    r.field("click", click);

    r.state("Key_w", Key_w);
    r.state("Key_s", Key_s);
    r.state("Key_d", Key_d);
    r.state("Key_a", Key_a);
    r.state("key_reload", key_reload);
    r.state("key_duck", key_duck);
    r.state("key_jump", key_jump);
    r.state("key_run", key_run);

    r.state("idle", idle);
    r.state("forward", forward);
    r.state("back", back);
    r.state("right", right);
    r.state("left", left);
    r.state("forward_right", forward_right);
    r.state("back_right", back_right);
    r.state("forward_left", forward_left);
    r.state("back_left", back_left);
    r.state("duck", duck);
    r.state("duck_walk", duck_walk);
    r.state("reload", reload);
    r.state("jump", jump);
    r.state("run", run);

    r.state("walking", walking);
    r.state("running", running);
    r.state("walking_side", walking_side);
    r.state("cam_toggled", cam_toggled);
    r.state("_3rd", _3rd);
    r.state("state", state);
    r.state("old_state", old_state);
    r.state("vertical_float_spread", vertical_float_spread);
    r.state("horizontal_float_spread", horizontal_float_spread);

    r.state("walk_speed", walk_speed);
    r.state("forward_back", forward_back);
    r.state("right_left", right_left);
    r.state("jump_speed", jump_speed);
    r.state("saved_roation_X", saved_roation_X);
    r.state("already_toggles_cam", already_toggles_cam);
    r.state("destroy", destroy);

    r.field("FPS_camera", FPS_camera);
    r.field("run_speed", run_speed);
    r.field("Duck_walk_speed", Duck_walk_speed);
    r.field("in_jump", in_jump);
    r.field("skin_folder", skin_folder);
    r.state("is_toggled", is_toggled);
    r.state("changed_state", changed_state);
    r.state("active_skin_ID", active_skin_ID);
    r.state("moveDirection", moveDirection);

    r.operation("head_3rd_status", this, &polygon_fps_controller::head_3rd_status);
    r.operation("exit_weapons", this, &polygon_fps_controller::exit_weapons);
    r.operation("picking_up", this, &polygon_fps_controller::picking_up);
    r.operation("Drop", this, &polygon_fps_controller::Drop);
    r.operation("check_weapon_drop", this, &polygon_fps_controller::check_weapon_drop);
}

void polygon_fps_controller::configuration_warnings(std::vector<std::string>& out) const {
    const auto need = [&](bool set, const char* field) {
        if (!set) out.push_back(str("polygon_fps_controller.", field, " is not set"));
    };
    need(bool(controller), "controller");
    need(bool(ani), "ani");
    need(bool(walk_sound), "walk_sound");
    need(bool(vertical_aim_bone_default), "vertical_aim_bone_default");
    need(bool(health_gui), "health_gui");
    need(bool(ammo_gui), "ammo_gui");
    need(bool(aim_point), "aim_point");
    if (min_angle > max_angle)
        out.push_back(str("polygon_fps_controller: min_angle ", min_angle, " is above max_angle ", max_angle,
                          "; the pitch stays at min_angle"));
    if (min_angle <= -90.0f || max_angle >= 90.0f)
        out.push_back(str("polygon_fps_controller: pitch limits [", min_angle, ", ", max_angle,
                          "] reach past straight up or down; keep them inside (-90, 90)"));
    catalogue_warnings(out);
}

void polygon_fps_controller::catalogue_warnings(std::vector<std::string>& out) const {
    // Each drop template: set, and a pickup that gives back the same item.
    // A level without a single template or pickup has no catalogue to check.
    std::string unset;
    bool any_set = false;
    const auto check = [&](const Ref<GameObject>& t, const char* field, const char* name) {
        const GameObject* o = t.get();
        if (!o) {
            unset += (unset.empty() ? "" : ", ") + std::string(field);
            return;
        }
        any_set = true;
        const equipment* eq = o->get_component<equipment>();
        if (o->tag() != "eq" || !eq)
            out.push_back(str("polygon_fps_controller.", field, ": ", o->path(), " is not a pickup (tagged \"eq\" with an "
                              "equipment); a dropped ", name, " cannot be picked up again"));
        else if (eq->ID != name)
            out.push_back(str("polygon_fps_controller.", field, ": ", o->path(), " has equipment.ID \"", eq->ID,
                              "\"; a dropped ", name, " comes back as that"));
    };
    const auto templates = attachment_set<Ref<GameObject>>::members();
    for (size_t i = 0; i < k_attachment_count; ++i) check(pickups.*templates[i], k_pickup_keys[i], k_attachment_names[i]);
    for (const weapon_slot& slot : k_weapon_slots) check(this->*slot.drop, slot.drop_field, slot.name);
    // Objects of the level that look like pickups but are not.
    const std::vector<GameObject*> tagged =
        game_object().is_template() ? std::vector<GameObject*>{} : scene().find_objects_with_tag("eq");
    for (const GameObject* o : tagged)
        if (!o->get_component<equipment>())
            out.push_back(str(o->path(), " is tagged \"eq\" but has no equipment; E on it picks up nothing"));
    if (!unset.empty() && (any_set || !tagged.empty()))
        out.push_back(str("the drop templates ", unset,
                          " are not set; an item that would drop one of them is taken and nothing falls"));
    if (!cam && !tagged.empty()) out.push_back("polygon_fps_controller.cam is not set; E picks up nothing");
}

// ---- creation --------------------------------------------------------------------

void polygon_fps_controller::start() {
    if (GameObject* pivot = vertical_aim_bone_default.get())
        saved_roation_X = signed_angle(pivot->transform().local_euler_angles().x);
    Input::of(*this).set_cursor_visible(false);

    // The registry is the object tagged "targets" that carries one; other
    // objects may share the tag.
    targets_for_bunny* targets = nullptr;
    for (GameObject* o : scene().find_objects_with_tag("targets"))
        if ((targets = o->get_component<targets_for_bunny>())) break;
    if (targets)
        targets->Add_Target(&game_object());
    else
        Log::warning(str(game_object().path(), ": polygon_fps_controller: no targets_for_bunny on an object tagged "
                         "\"targets\"; the bunnies will not hunt the player"));

    // The first of rifle, axe, pistol that the level left active is the one held.
    for (const weapon_slot& slot : k_weapon_slots)
        if (is_active(this->*slot.object)) {
            equip(slot);
            break;
        }
}

// ---- each physics step ---------------------------------------------------------------

void polygon_fps_controller::fixed_update() {
    classify_keys();
    movement();
    jump_step();
    if (take_press(press_use)) use_action();
    set_active(aim_point, !Input::of(*this).get_button("Fire2"));
    read_outs();
    InputState& in = Input::of(*this);
    if (take_press(press_lock)) in.set_cursor_lock(CursorLock::locked);
    if (take_press(press_release)) in.set_cursor_lock(CursorLock::none);
    already_toggles_cam = false;
}

bool polygon_fps_controller::take_press(int which) {
    const InputState& in = Input::of(*this);
    const uint64_t frame = scene().frame_count();
    const bool pressed = press_waiting_[which] || (in.get_key_down(k_press_keys[which]) && press_frame_[which] != frame);
    press_waiting_[which] = false;
    if (pressed) press_frame_[which] = frame;
    return pressed;
}

void polygon_fps_controller::classify_keys() {
    forward = back = right = left = false;
    forward_right = back_right = forward_left = back_left = false;
    duck = duck_walk = reload = jump = run = false;

    if (take_press(press_view) && !already_toggles_cam) {
        cam_toggled = !cam_toggled;
        already_toggles_cam = true;
    }

    const InputState& in = Input::of(*this);
    Key_w = in.get_key(Key::w);
    Key_s = in.get_key(Key::s);
    Key_d = in.get_key(Key::d);
    Key_a = in.get_key(Key::a);
    key_reload = in.get_key(Key::r);
    key_duck = in.get_key(Key::c);
    key_jump = in.get_key(Key::space);
    key_run = in.get_key(Key::left_shift);

    forward = Key_w;
    back = Key_s;
    right = Key_d;
    left = Key_a;
    jump = key_jump;
    reload = key_reload;
    duck = key_duck;

    // Diagonals replace the straight flag; the side flags stay set.
    if (Key_w) {
        if (Key_d) forward = false, forward_right = true;
        if (Key_a) forward = false, forward_left = true;
    }
    if (Key_s) {
        if (Key_d) back = false, back_right = true;
        if (Key_a) back = false, back_left = true;
    }

    const auto clear_directions = [this] {
        forward = back = right = left = false;
        forward_right = back_right = forward_left = back_left = false;
    };
    const bool any_direction = forward || back || right || left || forward_right || back_right || forward_left || back_left;

    if (key_duck && !key_run) {
        key_run = false;
        clear_directions();
        if (Key_w) {  // crouch walk: forward only
            duck = false;
            duck_walk = true;
        } else {
            duck = true;
            duck_walk = false;
        }
        return;
    }
    if (!key_duck && !duck && !any_direction) {
        key_run = false;
        duck = duck_walk = false;
        clear_directions();
        idle = true;
        return;
    }
    if (key_run && !Key_s && !Key_d && !Key_a) {
        key_run = false;
        idle = false;  // the only place that ends idle
        clear_directions();
        duck = duck_walk = false;
        run = true;
    }
}

void polygon_fps_controller::movement() {
    struct row {
        bool polygon_fps_controller::*flag;
        const char* state;
        int32_t legs;
        std::optional<float> legs_speed;
        float walk_speed;
        std::optional<float> forward_back, right_left;
        bool walking, running, side;
    };
    // Every row whose flag is set applies, in this order; a later row
    // overwrites an earlier one, and an empty value leaves it as it was.
    static const row k_rows[] = {
        {&polygon_fps_controller::idle, "idle", 0, {}, 0, 0.0f, 0.0f, false, false, false},
        {&polygon_fps_controller::forward, "walk", 1, 1.0f, 250, 1.2f, 0.0f, true, false, false},
        {&polygon_fps_controller::back, "walk", 1, -1.0f, 250, -1.2f, 0.0f, true, false, false},
        {&polygon_fps_controller::right, "side_walk", 2, 1.0f, 150, {}, 1.0f, true, false, true},
        {&polygon_fps_controller::left, "side_walk", 2, -1.0f, 150, {}, -1.0f, true, false, true},
        {&polygon_fps_controller::forward_right, "walk", 2, 2.0f, 150, 1.0f, 1.0f, true, false, false},
        {&polygon_fps_controller::forward_left, "walk", 2, 2.0f, 150, 1.0f, -1.0f, true, false, false},
        {&polygon_fps_controller::back_right, "walk", 2, 2.0f, 150, -1.0f, 1.0f, true, false, false},
        {&polygon_fps_controller::back_left, "walk", 2, 2.0f, 150, -1.0f, -1.0f, true, false, false},
        {&polygon_fps_controller::run, "run", 3, {}, 400, 1.2f, 0.0f, false, true, false},
        {&polygon_fps_controller::duck, "idle", 5, 0.0f, 100, 0.0f, 0.0f, false, false, false},
        {&polygon_fps_controller::duck_walk, "duck_walk", 5, 1.0f, 100, 1.0f, 0.0f, true, false, false},
    };

    walking = running = walking_side = false;
    Animator* a = ani.get();
    for (const row& m : k_rows) {
        if (!(this->*m.flag)) continue;
        state = m.state;
        if (a) {
            a->set_integer("legs", m.legs);
            if (m.legs_speed) a->set_float("legs_speed", *m.legs_speed);
        }
        walk_speed = m.walk_speed;
        if (m.forward_back) forward_back = *m.forward_back;
        if (m.right_left) right_left = *m.right_left;
        walking = m.walking;
        running = m.running;
        if (m.side) walking_side = true;
    }

    // Footsteps change only when the state does; crouching reads "idle" and
    // stops them. old_state follows the state even without a source to play.
    AudioSource* src = walk_sound.get();
    const auto loop = [&](const char* name, const Asset<AudioClip>& clip) {
        if (state != name || old_state == name) return;
        old_state = name;
        if (!src) return;
        src->set_clip(clip);
        src->set_time(0);
        src->play();
    };
    if (state == "idle" && old_state != "idle") {
        old_state = "idle";
        if (src) {
            src->set_time(0);
            src->stop();
        }
    }
    loop("walk", walk_clip);
    loop("run", run_clip);
    loop("side_walk", walk_side_clip);
    loop("duck_walk", walk_duck_clip);

    // walk_speed is per step, so the velocity in m/s is walk_speed × step length.
    const float dt = time().delta();
    const Transform& t = transform();
    const Vector3 v = t.transform_direction({0, 0, forward_back * walk_speed * dt}) +
                      t.transform_direction({right_left * walk_speed * dt, 0, 0});
    if (CharacterController* cc = controller.get()) {
        cc->simple_move(v);
    } else {
        warn_once("no controller", "controller is not set; the player cannot move");
    }
}

void polygon_fps_controller::jump_step() {
    const CharacterController* cc = controller.get();
    if (!cc) return;
    const bool grounded = cc->is_grounded();
    if (jump && grounded) {
        jump_speed = 0.3f;
        transform().set_position(transform().position() + Vector3(0, 0.1f, 0));
    }
    // The lift lasts only while Space is held; let go and the fall is gravity's.
    if (!grounded && jump) {
        jump_speed -= 0.01f;
        transform().translate({0, jump_speed, 0}, Space::self);
        if (jump_speed < -0.5f) jump_speed = -0.5f;
    }
}

void polygon_fps_controller::use_action() {
    const GameObject* view = cam.get();
    if (!view) {
        warn_once("no cam", "cam is not set; E picks up nothing");
        return;
    }
    RaycastHit hit;
    if (!PhysicsWorld::of(scene()).raycast(view->transform().position(), view->transform().forward(), hit)) return;
    if (!hit.game_object || hit.game_object->tag() != "eq") return;
    // The pickup is the body the collider belongs to (a collider on a child
    // of it), or the collider's own object.
    GameObject* picked = hit.rigidbody ? &hit.rigidbody->game_object() : hit.game_object;
    const equipment* eq = picked->get_component<equipment>();
    if (!eq) {
        warn_once({"no equipment", *picked}, *picked, " is tagged \"eq\" but has no equipment; E on it picks up nothing");
        return;
    }
    destroy = false;
    picking_up(eq->ID);
    if (destroy) scene().destroy(*picked);
}

void polygon_fps_controller::read_outs() {
    if (TextMesh* h = health_gui.get()) h->set_text("HP : " + std::to_string(player_health));
    TextMesh* ammo = ammo_gui.get();
    if (!ammo) return;
    // The last active weapon of rifle, axe, pistol wins; none leaves the text
    // as it was. An object without a held weapon reads as one without rounds.
    for (const weapon_slot& slot : k_weapon_slots)
        if (is_active(this->*slot.object)) {
            const held_weapon* w = weapon_in(slot);
            if (w) w->ammo_text(ammo_line_);
            else ammo_line_ = held_weapon::k_no_rounds_text;
            ammo->set_text(ammo_line_);
        }
}

// ---- each frame, after every update: the look -------------------------------------------

void polygon_fps_controller::late_update() {
    const InputState& in = Input::of(*this);
    // A press in a frame without a physics step waits for the next step.
    const uint64_t frame = scene().frame_count();
    for (int i = 0; i < 4; ++i)
        if (in.get_key_down(k_press_keys[i]) && press_frame_[i] != frame) press_waiting_[i] = true;

    const float dt = time().delta();
    const float k = in.get_button("Fire2") ? 0.5f : 1.0f;
    // The kick of the last shot counts once.
    const float sv = vertical_float_spread;
    const float sh = horizontal_float_spread;
    vertical_float_spread = 0;
    horizontal_float_spread = 0;

    // Turning about the world's up axis is the same as adding to Euler y,
    // without reading the angles back.
    const float yaw = sh + k * in.get_axis("Mouse X") * dt * horizontal_speed;
    if (yaw != 0.0f) transform().rotate(Vector3::up(), yaw, Space::world);

    // Euler x grows looking down, so moving the pointer up looks up.
    // Limits the wrong way round hold the pitch at min_angle instead of
    // flipping it between the two every frame.
    const float wanted = sv + saved_roation_X - k * in.get_axis("Mouse Y") * dt * vertical_speed;
    const float p = std::max(min_angle, std::min(wanted, max_angle));
    saved_roation_X = p;
    if (GameObject* pivot = vertical_aim_bone_default.get()) {
        const Vector3 e = pivot->transform().local_euler_angles();
        pivot->transform().set_local_euler_angles({p, e.y, e.z});
    }
}

// ---- operations ---------------------------------------------------------------------------

void polygon_fps_controller::head_3rd_status() {
    for (const auto& h : heads) set_active(h, !_3rd);
}

weapon_bearer::stance polygon_fps_controller::bearer_stance() const {
    return {.running = running, .walking = walking, .walking_side = walking_side, .duck_walk = duck_walk,
            .reload = reload, .cam_toggled = cam_toggled};
}

void polygon_fps_controller::use_first_person_view(bool first_person) {
    _3rd = first_person;
    head_3rd_status();
}

void polygon_fps_controller::kick_view(float vertical, float horizontal) {
    vertical_float_spread = vertical;
    horizontal_float_spread = horizontal;
}

void polygon_fps_controller::exit_weapons() {
    for (const weapon_slot& slot : k_weapon_slots)
        if (held_weapon* w = weapon_in(slot)) w->turn_off_weapon();
    for (const weapon_slot& slot : k_weapon_slots) set_active(this->*slot.object, false);
    for (const weapon_slot& slot : k_weapon_slots) set_active(this->*slot.icon, false);
}

void polygon_fps_controller::equip(const weapon_slot& slot) {
    for (const weapon_slot& other : k_weapon_slots)
        if (other.held_flag) this->*other.held_flag = other.held_flag == slot.held_flag;
    exit_weapons();
    set_active(this->*slot.object, true);
    set_active(this->*slot.icon, true);
    if (held_weapon* w = weapon_in(slot)) w->init_weapon();
    set_active(animator_obj, false);
    set_active(animator_obj, true);
}

// Looked up each time it is needed, never cached: a level may swap it.
held_weapon* polygon_fps_controller::weapon_in(const weapon_slot& slot) const {
    const GameObject* o = (this->*slot.object).get();
    return o ? o->get_component<held_weapon>() : nullptr;
}

void polygon_fps_controller::picking_up(const std::string& which) {
    // Rifle attachments, pistol attachments, then weapons. A held firearm
    // fits the part by its own table; the weapon objects are looked up on
    // each pick.
    for (size_t s = 0; s < k_weapon_slots.size(); ++s) {
        const weapon_slot& slot = k_weapon_slots[s];
        if (!slot.fits_on || !(this->*slot.held_flag)) continue;
        const GameObject* o = (this->*slot.fits_on).get();
        held_weapon* w = o ? o->get_component<held_weapon>() : nullptr;
        if (!w) {
            warn_once({"no fits", s}, slot.no_fits);
            continue;
        }
        dropped_parts dropped;
        if (!w->fit(which, dropped)) continue;
        // The click at the player and the picked item goes, then what the
        // part replaced lies at the player.
        if (click) AudioSource::play_clip_at_point(scene(), click, transform().position());
        destroy = true;
        for (size_t part : dropped.parts()) Drop(k_attachment_names[part]);
    }
    // A weapon is an exchange: the held one drops, the picked one is drawn.
    // The attachments of the weapon put away stay on it.
    for (const weapon_slot& slot : k_weapon_slots)
        if (which == slot.name) {
            destroy = true;
            check_weapon_drop();
            equip(slot);
        }
}

void polygon_fps_controller::Drop(const std::string& which) {
    const Ref<GameObject>* tmpl = nullptr;
    float raise = 0;
    const char* field = nullptr;
    if (const std::optional<size_t> i = find_attachment_part(which)) {
        tmpl = &(pickups.*attachment_set<Ref<GameObject>>::members()[*i]);
        raise = *i == attachment_part("suppressor_d") ? k_high_drop : 0.0f;
        field = k_pickup_keys[*i];
    } else {
        for (size_t s = 0; s < k_weapon_slots.size(); ++s)
            if (which == k_weapon_slots[s].name) {
                tmpl = &(this->*k_weapon_slots[s].drop);
                raise = k_high_drop;
                field = k_weapon_slots[s].drop_field;
            }
    }
    if (!tmpl) return;  // a name without a row
    const GameObject* t = tmpl->get();
    if (!t) {
        warn_once(field, field, " is not set; the ", which, " is taken and nothing drops");
        return;
    }
    scene().instantiate(*t, transform().position() + Vector3(0, raise, 0), transform().rotation());
}

void polygon_fps_controller::check_weapon_drop() {
    for (const weapon_slot& slot : k_weapon_slots)
        if (is_active(this->*slot.object)) Drop(slot.name);
}

}  // namespace warren
