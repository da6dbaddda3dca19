#pragma once
// The player's body for keyboard and mouse. Each physics step it sorts the
// held keys into movement flags, moves the capsule, drives the legs and the
// footsteps, applies the jump, publishes the stance flags the held weapons
// read and writes the health and ammunition read-outs. Each frame, after
// every update, it turns the body with the mouse and pitches the aim pivot
// within its limits, adding the recoil kick the last shot left.
//
// Keys: W S A D move, Left Shift runs, C crouches, Space jumps, R reloads,
// E uses, Q toggles the third-person view, L locks and O releases the
// pointer; "Fire2" aims (halves the look speed and hides the crosshair).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"
#include "game/weapons/attachment_set.h"
#include "game/weapons/weapon_bearer.h"

namespace warren {

class Animator;
class AudioSource;
class held_weapon;
class CharacterController;
class TextMesh;

// The held weapons see it as their weapon_bearer; it draws, puts away and
// reads out whichever weapon a slot holds through held_weapon's operations.
class polygon_fps_controller : public weapon_bearer {
    WARREN_COMPONENT(polygon_fps_controller)
public:
    // ---- set by the level designer ------------------------------------------------
    Ref<GameObject> aim_point;                 // crosshair, hidden while aiming
    Ref<GameObject> shoot_handle;              // carries the shot queue; the firearms copy it
    int32_t player_health = 0;                 // shown on the read-out; no code changes it
    Ref<TextMesh> ammo_gui, health_gui;
    Ref<GameObject> vertical_aim_bone_default; // the pivot the look pitches
    float min_angle = 0, max_angle = 0;        // pitch limits, degrees (x grows looking down)
    float vertical_speed = 0, horizontal_speed = 0;  // degrees per second per unit of axis
    Ref<Animator> ani;                         // gets "legs" (int) and "legs_speed" (float)
    Ref<CharacterController> controller;
    Ref<AudioSource> walk_sound;               // the footstep loop
    Asset<AudioClip> walk_clip, run_clip, walk_side_clip, walk_duck_clip;
    Ref<GameObject> cam;                       // the view the use ray starts from
    std::vector<Ref<GameObject>> heads;        // hidden in the first-person view
    Ref<GameObject> active_assault57, active_fireaxe, active_old_pistol;  // at most one active
    Ref<GameObject> Icon_assault57, Icon_fireaxe, Icon_old_pistol;
    Ref<GameObject> animator_obj;              // off and on again restarts the arms' motions
    // The pickup and drop catalogue: a pickup template per attachment part
    // (the second suppressor's is "suppressor_clustersub" in level files),
    // then the templates of dropped weapons.
    attachment_set<Ref<GameObject>> pickups;
    Ref<GameObject> drop_assault57, drop_fireaxe, drop_old_pistol;
    Ref<GameObject> assault57_obj;
    bool assault57_bool = false;               // the rifle is held
    Ref<GameObject> old_pistol_obj;
    bool old_pistol_bool = false;              // the pistol is held
    Asset<AudioClip> click;

    // ---- keys held this step --------------------------------------------------------
    bool Key_w = false, Key_s = false, Key_d = false, Key_a = false;
    bool key_reload = false, key_duck = false, key_jump = false, key_run = false;

    // ---- movement flags ---------------------------------------------------------------
    bool idle = false, forward = false, back = false, right = false, left = false;
    bool forward_right = false, back_right = false, forward_left = false, back_left = false;
    bool duck = false, duck_walk = false, reload = false, jump = false, run = false;

    // ---- published each step ---------------------------------------------------------
    bool walking = false;       // a walk, side walk, diagonal or crouch walk applied
    bool running = false;
    bool walking_side = false;  // D or A took part in the movement
    bool cam_toggled = false;   // third-person view requested; Q inverts it
    bool _3rd = false;          // written by the held weapon each frame: first-person view in use
    std::string state, old_state;  // movement state, and the one the footsteps were last set for
    float vertical_float_spread = 0, horizontal_float_spread = 0;  // recoil kick, degrees, used once

    // ---- working state -----------------------------------------------------------------
    float walk_speed = 0;       // speed factor of the current state
    float jump_speed = 0;       // metres per step while jumping
    float saved_roation_X = 0;  // current pitch of the aim pivot, degrees in (-180, 180]

    // ---- kept for the designer, no behaviour --------------------------------------------
    Ref<GameObject> FPS_camera;
    float run_speed = 0, Duck_walk_speed = 0;
    bool in_jump = false;
    Ref<GameObject> skin_folder;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;         // registers the target, equips the starting weapon
    void fixed_update() override;  // keys, movement, jump, use, read-outs, cursor
    void late_update() override;   // the mouse look

    // Hides the heads while _3rd is true (first person), shows them otherwise.
    void head_3rd_status();
    // Puts every held weapon away and hides their icons.
    void exit_weapons();
    // The pickup and drop catalogue. picking_up mounts the attachment named
    // `which` on the held firearm (dropping what it replaces) or exchanges the
    // held weapon for it, and sets `destroy` when it took the item; a name
    // without a row under the held weapon does nothing. Drop creates a free
    // pickup copy of that item's template at the player (weapons and the
    // fourth suppressor 2 m above). check_weapon_drop drops the held weapon.
    void picking_up(const std::string& which);
    void Drop(const std::string& which);
    void check_weapon_drop();

    // ---- weapon_bearer ----------------------------------------------------------------------
    stance bearer_stance() const override;
    Ref<GameObject> shot_queue() const override { return shoot_handle; }
    // Writes _3rd, then head_3rd_status.
    void use_first_person_view(bool first_person) override;
    // Writes vertical_float_spread and horizontal_float_spread.
    void kick_view(float vertical, float horizontal) override;

private:
    std::string ammo_line_;  // the ammunition read-out's text, written in place each frame

    // One held weapon the controller can draw: its object, its read-out icon,
    // the flag that says it is held (none for the axe), its catalogue name,
    // the template of its dropped pickup and, for a firearm, the object whose
    // weapon fits the attachments picked while it is held, with what is said
    // when that object carries none.
    struct weapon_slot {
        Ref<GameObject> polygon_fps_controller::*object;
        Ref<GameObject> polygon_fps_controller::*icon;
        bool polygon_fps_controller::*held_flag;
        const char* name;
        Ref<GameObject> polygon_fps_controller::*drop;
        const char* drop_field;
        Ref<GameObject> polygon_fps_controller::*fits_on;
        const char* no_fits;
    };
    // Rifle, axe, pistol: the order in which the start and the read-out try them.
    static const std::array<weapon_slot, 3> k_weapon_slots;
    // Puts every weapon away, then draws the one in `slot`: its object and
    // icon come on, it prepares itself and the arms start over.
    void equip(const weapon_slot& slot);
    held_weapon* weapon_in(const weapon_slot& slot) const;

    void classify_keys();
    void movement();
    void jump_step();
    void use_action();
    void read_outs();
    // One message per fault of the catalogue met at run time.
    void catalogue_warnings(std::vector<std::string>& out) const;
    // Presses of E, Q, L and O act once each, in the first physics step of
    // the frame they happen in, or in the next step when their frame had none.
    bool take_press(int which);

    float forward_back = 0, right_left = 0;  // direction factors along the body's forward and right axes
    bool already_toggles_cam = false;        // Q inverts cam_toggled once per step
    bool destroy = false;                    // the use action destroys what it picked up
    bool is_toggled = false, changed_state = false;
    int32_t active_skin_ID = 0;
    Vector3 moveDirection;

    uint64_t press_frame_[4] = {~0ull, ~0ull, ~0ull, ~0ull};  // frame whose press was taken
    bool press_waiting_[4] = {};                              // a press seen in a frame without a step
};

}  // namespace warren
