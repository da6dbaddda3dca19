#pragma once
// What every held weapon shares: the player's stance copies, the fire and
// aim buttons, the third-person toggle and the aim camera with its easing.
// The player controller draws, puts away and reads out its weapons through
// the virtual operations here without knowing which kind it holds; the
// weapon sees the player only as a weapon_bearer.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/sequence.h"
#include "game/weapons/attachment_set.h"
#include "game/weapons/weapon_bearer.h"

namespace warren {

class Animator;

class held_weapon : public Component {
public:
    Ref<GameObject> player;              // carries the weapon bearer (the player's controller) read every frame
    bool running = false;                // copies of the controller's flags
    bool walking = false;
    bool duck_walk = false;
    bool _3rd_view = false;              // the third-person view is on this frame
    Vector3 _3rd_view_cam;               // aim-camera local position in third-person view
    bool button_shoot = false;           // "Fire1" held
    bool button_aim = false;             // "Fire2" held
    bool cam_toggled = false;            // copy of the controller's cam_toggled
    Ref<GameObject> Shoot_start_point;   // muzzle point; sounds and flashes sit on it
    bool in_shoot = false;               // a trigger cycle or swing is in progress
    SequenceHandle shooting;             // the fire (or swing) sequence started last
    Ref<GameObject> Clip_on_point;       // template carrying an audio source, for one-shot sounds
    Ref<GameObject> Cam;                 // the aim camera, eased every frame
    Ref<Animator> ani;                   // the weapon's animation controller
    Vector3 idle_cam, aim_cam, run_cam;  // aim-camera local positions

    // Called by the player each time it draws this weapon, after activating
    // its object. A weapon with nothing to prepare (the axe) does nothing.
    virtual void init_weapon() {}
    // Hides what must not show while the weapon is put away; the controller
    // calls it on every weapon before it deactivates them.
    virtual void turn_off_weapon() = 0;
    // Writes what the ammunition read-out shows while this weapon is held
    // into `out` (the reader's own string, read every frame, so its storage
    // is reused): a weapon without rounds (the axe) shows " & ".
    virtual void ammo_text(std::string& out) const { out = k_no_rounds_text; }
    static constexpr const char* k_no_rounds_text = " & ";
    // Fits the attachment part named `part` (a pickup's catalogue name) by
    // the weapon's own table: what the part replaces comes off and goes into
    // `dropped`, in order, for the bearer to lay down, and the weapon shows
    // the result. False, with nothing changed, when the weapon has no row for
    // the part: a weapon without attachments (the axe) takes none.
    virtual bool fit(std::string_view /*part*/, dropped_parts& /*dropped*/) { return false; }

    // Samples the buttons and applies the third-person toggle (from the
    // cam_toggled copy of the previous frame): writes the controller's _3rd
    // and lets it hide or show the heads.
    void Input_Status();

protected:
    // The player's controller, looked up on `player` at each call (never
    // cached); nullptr, with one message, when the level did not set it up.
    weapon_bearer* player_controller();
    // Moves the aim camera's local position p to p + (target - p) × t with
    // t = clamp(15 × frame time, 0, 1); each call starts where the last left it.
    void ease_cam(const Vector3& target);
    // Where the third-person view wants the aim camera: _3rd_view_cam, drawn
    // in toward the camera's parent (the aim pivot) where something solid
    // stands between the two, so the view never shows the far side of a wall.
    // A sphere of k_view_radius metres is swept from the pivot toward the
    // wanted place, passing over the player's own colliders, and the camera
    // goes where the sphere first touches.
    Vector3 third_person_cam();
    static constexpr float k_view_radius = 0.2f;
    // One message per missing reference and component, naming the field.
    void report_missing(const char* what);
};

}  // namespace warren
