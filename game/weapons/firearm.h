#pragma once
// The firearm design shared by the rifle (assault57) and the pistol
// (old_pistol). Each frame the held firearm samples its buttons, copies the
// player's stance, lowers the bolt, gates the trigger and the reload, writes
// its state code and walking speed to its animator and eases the aim camera.
// What differs between the two is data (firearm_rules) plus the attachment
// fields, which each concrete weapon declares in its own order.
//
// Per frame, in this order: Input_Status, stance copies, bolt, fire gate,
// state code, reload gate, cam_equipment.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/scene/reflect.h"
#include "engine/scene/sequence.h"
#include "game/weapons/held_weapon.h"

namespace warren {

// A condition of a state-code row: don't care, must hold, must not hold.
enum class when : int8_t { any, yes, no };

// How a row sets the float "weapon_speed": not at all; 0.5 crouched, else
// 1.0; or that and then 0.8 when walking sideways (the side value wins).
enum class speed_rule : uint8_t { unchanged, walk, walk_or_side };

// One row of a firearm's state-code table. Rows apply in order while no
// reload runs; each row whose conditions hold sets its code, so a later row
// overrides an earlier one. A frame that matches no row keeps the old code.
struct state_row {
    when aim, fire, walking, running, loaded;  // loaded: at least one round in the magazine
    int32_t code;
    speed_rule speed;
};

// An aim-camera place that a fitted sight takes while aiming.
struct sight_mount {
    const bool* fitted;
    const Vector3* offset;
};

struct firearm_rules {
    const char* code_parameter;              // the animator's integer for the state code
    float bolt_step;                         // "Power_bolt" falls this much per frame (not per second)
    bool init_sets_code;                     // init_weapon writes code 0
    std::span<const state_row> rows;
    int32_t reload_empty_code;               // written by the reload of an empty magazine
    int32_t reload_unempty_code;             // and by a reload with rounds left
    float reload_empty_time;                 // seconds those reloads last
    float reload_unempty_time;
    std::optional<int32_t> put_away_code;    // written by turn_off_weapon, if any
    bool sight_waits_for_reload;             // the sight step applies only while no reload runs
};

class firearm : public held_weapon {
public:
    Ref<GameObject> shoot_handle;        // carries the shot queue; copied from the player by init_weapon
    float Power_bolt = 0;                // bolt position: 1 just fired, -1 at rest
    bool walking_side = false;           // stance copies besides those of held_weapon
    bool reload = false;
    Ref<GameObject> muzzle;              // muzzle-flash template
    bool full_auto = false;
    float firerate = 0;                  // seconds between automatic shots
    bool finished_shoot = false;         // the trigger cycle has ended
    Asset<AudioClip> silence_shoot_sound, shoot_sound;
    int32_t Joule = 0;                   // damage of one bullet
    float vertical_force = 0, horizontal_force = 0;  // recoil bounds, degrees
    float spread_height = 0;             // spread added per shot
    float current_spread = 0;            // 0 between trigger cycles
    int32_t magazine_max = 0;
    int32_t magazine_current = 0;        // changed only by the fire and reload sequences
    int32_t stored_bullets = 0;          // reserve
    Asset<AudioClip> reload_unempty, reload_empty;
    SequenceHandle reloading;            // the reload sequence started last
    bool in_reload = false;
    float reload_time = 0;               // seconds the current reload lasts
    bool finished_reload_in_reload = false;
    Ref<GameObject> bullet_shell;        // shell object copied for each ejected shell
    Ref<GameObject> Bullet_shell_output; // ejection port
    Vector3 Bullet_shell_output_position;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;      // init_weapon, the first time the weapon is active
    void on_enable() override;  // every activation clears the reload and the trigger cycle
    void update() override;

    // Takes the shot queue from the player, applies the fitted attachments
    // and (for the rifle) puts the state code back to 0. The player calls it
    // each time it equips this weapon.
    void init_weapon() override;
    // "magazine_current / stored_bullets".
    void ammo_text(std::string& out) const override;
    // Aim-camera placement for this frame; the last per-frame step.
    void cam_equipment();
    // Shows the parts that the attachment flags say are fitted, hides the
    // rest and puts the muzzle point where the fitted suppressor ends.
    virtual void change_equipment() = 0;
    // Writes the put-away code (the pistol's -1) and hides the parts.
    void turn_off_weapon() override;
    // Ejects one shell: a copy of bullet_shell at the port, pushed out along
    // the port's right and up axes by an impulse of their sum.
    void bullet_drop();

    virtual const firearm_rules& rules() const = 0;

protected:
    // Fields before shoot_handle (the pistol's holder) and the attachment
    // fields between run_cam and the shell fields, in each weapon's order.
    virtual void reflect_lead(Reflector&) {}
    virtual void reflect_attachments(Reflector&) = 0;
    // The fitted sights in the order they pull the camera.
    virtual std::span<const sight_mount> sights() const = 0;
    // A fitted sight replaces the plain aim place.
    virtual bool aim_taken_by_sight() const = 0;
    // A fitted suppressor: quieter shot, a third of the kick, two thirds of the spread.
    virtual bool suppressor_fitted() const = 0;
    // Hides every part, holder and sight object (turn_off_weapon).
    virtual void hide_parts() = 0;

    // One shot per run: spread, bolt, shell, kick, flash, sound, the shot
    // queue, then (automatic) the wait of firerate and the next run while
    // the trigger stays held and rounds remain.
    virtual Sequence shoot();
    // The reload sound and code, the wait, then rounds from the reserve.
    virtual Sequence reload_start();

    // Puts the muzzle point at the suppressor's end or the bare barrel's.
    void place_muzzle(const Vector3& without, const Vector3& with);

private:
    void state_code();
    // A copy of Clip_on_point at the muzzle playing `clip`, hung on the muzzle point.
    void play_on_carrier(const Asset<AudioClip>& clip, float max_distance);
};

}  // namespace warren
