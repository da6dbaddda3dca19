#pragma once
// On-screen button: a rectangle in normalised screen units (0..1 of the
// width and height, origin bottom-left). It is down while any finger that
// began on it stays on the screen (sliding off does not let go) or while a
// script holds it. A press that starts and ends between two frames is down
// for one frame and up the next, like a key.
//
// Its update calls every on_press binding in the frame it goes down and every
// on_release binding in the frame it goes up. While down it holds `key`, if
// it names one ("Fire1", "R", "LeftShift", "Mouse1"): the game reads the
// button as that key, in the same frame as the press. With `look`, dragging
// the finger that pressed it turns "Mouse X" / "Mouse Y" as well.
//
// With `toggle` each press flips it on or off and the key is held while it
// is on (aim, crouch). `label` is drawn in the middle of the box. With
// `show_on_aim_tag` it shows only while the main camera's centre ray meets,
// within `show_on_aim_distance` metres, a collider whose object (or whose
// body's object) has that tag: the use button appears on a pickup. With
// `min_size_mm` the box grows about its centre to at least that many
// millimetres on each side. With `needs_keyboard` it is drawn as
// unavailable on a touch device (InputSystem::touch_device) and a press
// there does nothing: a tool that needs keys and a mouse.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/touch_control.h"
#include "engine/scene/reflect.h"

namespace warren {

// The buzz a finger's press of a button gives, seconds.
inline constexpr float k_press_vibration = 0.012f;

class TouchButton : public TouchControl {
    WARREN_COMPONENT(TouchButton)
public:
    // ---- designer fields ----------------------------------------------------
    float left = 0.8f, bottom = 0.1f, width = 0.12f, height = 0.12f;  // normalised
    std::vector<Binding> on_press;
    std::vector<Binding> on_release;
    std::string key;  // the key or named button held while it is down; empty: none
    // A drag of the finger that pressed it turns the view too (as a TouchPad
    // with look does), so one thumb fires and turns.
    bool look = false;
    float look_sensitivity = 1;
    bool toggle = false;
    std::string label;
    std::string show_on_aim_tag;       // empty: always shown
    float show_on_aim_distance = 3;    // metres
    float min_size_mm = 0;
    bool needs_keyboard = false;

    // ---- state, fixed for the frame -------------------------------------------
    bool pressed() const { return down_; }
    bool went_down() const { return down_ && !was_down_; }
    bool went_up() const { return !down_ && was_down_; }
    // A toggle that is on; for a plain button, pressed().
    bool on() const { return toggle ? toggled_ : down_; }
    // Unavailable here: needs_keyboard on a touch device.
    bool unavailable() const;

    // Script: down for this frame only (press), down until released (hold),
    // or let go of a hold. Call before the frame's input is sampled.
    void script_press() { script_tap_ = true; }
    void script_hold(bool down) { script_hold_ = down; }

    bool contains(Vector2 pixel, Vector2 screen) const;
    // Where it is on the screen now, normalised: its fields' place grown to
    // min_size_mm and placed by its HUD (TouchControl::placed).
    ScreenRect rect(Vector2 screen) const;
    bool shown() const override;

    void update() override;
    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

    bool wants_finger(Vector2 pixel, Vector2 screen) const override { return contains(pixel, screen); }
    void track_finger(const Touch& t, Vector2 screen) override;
    void begin_input_frame() override;
    void end_input_frame(Vector2 screen) override;
    void held_keys(std::bitset<k_key_count>& out) const override;
    void add_look(Vector2& mouse_axes, float frame_seconds) const override;
    void drop_fingers() override;
    // A rounded rectangle, brighter while pressed.
    void draw(ControlDrawList& out) const override;
    bool layout_editable() const override { return true; }
    ScreenRect layout_rect(Vector2) const override { return {left, bottom, width, height}; }
    ScreenRect screen_rect(Vector2 screen) const override { return rect(screen); }
    void set_layout_rect(const ScreenRect& r, Vector2) override;

private:
    std::vector<int64_t> fingers_;
    bool down_ = false, was_down_ = false;
    bool script_tap_ = false, script_hold_ = false;
    bool toggled_ = false;
    bool aimed_at_ = false;  // the crosshair is on a body with show_on_aim_tag this frame
    Ref<GameObject> camera_;  // the main camera the crosshair ray starts from, while it stays one
    Vector2 look_moved_, look_delta_;  // the first finger's motion: gathered, then this frame's
};

}  // namespace warren
