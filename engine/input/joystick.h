#pragma once
// On-screen joystick: a round pad that a finger drags. horizontal() and
// vertical() are in [-1, 1], 0 at rest, +x right and +y up; full deflection
// is a finger `radius` away from the centre (or farther).
//
// The designer places it in normalised screen units, so it sizes to any
// screen: centre (0..1 of width, 0..1 of height, origin bottom-left) and
// radius (a fraction of the screen height, so it stays round). A finger that
// begins inside the pad owns it until that finger lifts. A script may hold a
// value instead (InputSystem, "joystick" steps); either way the value goes
// through the same filter:
//   1. axis_options keeps both axes or only one;
//   2. a deflection of length dead_zone or less reads 0, one longer than 1 is
//      cut to length 1 (no rescaling in between);
//   3. snap_x / snap_y round that axis to -1, 0 or 1. With both axes in use
//      the pad snaps to eight directions (45-degree sectors centred on the
//      axes and diagonals); with one axis the value takes its sign.
// The filtered value may hold keys, so a pad walks whatever reads the
// movement keys: up_key while vertical() is at least key_threshold, down_key
// while it is at most -key_threshold, right_key and left_key likewise for
// horizontal(), and rim_key while the pad is pushed to its rim (a length of
// at least rim_threshold) within 30 degrees of straight up (a run that only
// goes forward). Each names a key ("W") or a named button ("Fire1").
//
// A `floating` pad appears where the thumb lands: a finger that begins
// anywhere in its area (area_left, area_bottom, area_width, area_height,
// normalised) puts the pad's centre there and drives it from there; when the
// finger lifts the pad returns to its place of rest (center_x, center_y).
// `radius_mm` is the least radius in millimetres (the screen's density,
// TouchControl::pixels_per_mm), so a pad is as large under the thumb on a
// small screen as on a large one; at most 0.45 of the screen height.
// With `look` the drag of the finger that holds the pad turns "Mouse X" /
// "Mouse Y" as well, as a look area does (TouchPad), so one thumb carries a
// body with an aim pad and turns the view: from the frame after the pad
// left its rest, so the lean that catches a body does not swing the view
// off it first.
// `gamepad_stick` names the pad's stick ("left" or "right") that works the
// joystick as a thumb would while no finger holds it (gamepad_map.h); that
// stick then drives nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/gamepad_map.h"
#include "engine/input/touch_control.h"
#include "engine/scene/reflect.h"

namespace warren {

enum class JoystickAxes : uint8_t { both, horizontal, vertical };
template <>
struct EnumNames<JoystickAxes> {
    static std::vector<std::string> names() { return {"both", "horizontal", "vertical"}; }
};

class Joystick : public TouchControl {
    WARREN_COMPONENT(Joystick)
public:
    // ---- designer fields ----------------------------------------------------
    float center_x = 0.15f;   // 0..1 of the screen width
    float center_y = 0.25f;   // 0..1 of the screen height
    float radius = 0.15f;     // fraction of the screen height: the touch area and full deflection
    float handle_range = 1;   // how far the drawn handle travels, as a fraction of radius
    float dead_zone = 0;      // 0..1 of full deflection
    JoystickAxes axis_options = JoystickAxes::both;
    bool snap_x = false;
    bool snap_y = false;
    std::string up_key, down_key, left_key, right_key, rim_key;  // empty: none
    float key_threshold = 0.5f;  // deflection along an axis that holds its key
    float rim_threshold = 0.95f;  // deflection that holds rim_key
    bool floating = false;
    float area_left = 0, area_bottom = 0, area_width = 0.5f, area_height = 1;  // where a floating pad may land
    float radius_mm = 0;  // least radius; 0: none
    bool look = false;
    float look_sensitivity = 1;
    std::string label;  // drawn centred just above the pad; empty: none
    GamepadStick gamepad_stick = GamepadStick::none;

    // ---- values, fixed for the frame ---------------------------------------
    float horizontal() const { return value_.x; }
    float vertical() const { return value_.y; }
    Vector2 direction() const { return value_; }
    // A finger is on it (a scripted value and a leaning gamepad stick count too).
    bool is_held() const {
        return finger_.has_value() || scripted_.has_value() || gamepad_.x != 0 || gamepad_.y != 0;
    }

    // A held value in place of fingers (before the filter); none hands the
    // pad back to fingers. Takes effect at the start of the next frame.
    void set_scripted_value(std::optional<Vector2> v) { scripted_ = v; }
    std::optional<Vector2> scripted_value() const { return scripted_; }

    // The filter above, applied to a raw deflection (1 = the pad's edge).
    Vector2 filter(Vector2 raw) const;

    // In pixels, origin bottom-left: where the pad is now (a floating pad
    // under its thumb, else at rest, placed by its HUD), and its radius.
    Vector2 center_pixels(Vector2 screen) const;
    float radius_pixels(Vector2 screen) const;
    // Where a floating pad may land, normalised and placed by its HUD.
    ScreenRect area_rect(Vector2 screen) const;
    Vector2 handle_pixels(Vector2 screen) const {
        return center_pixels(screen) + value_ * (radius_pixels(screen) * handle_range);
    }

    void reflect(Reflector& r) override;

    bool wants_finger(Vector2 pixel, Vector2 screen) const override;
    void track_finger(const Touch& t, Vector2 screen) override;
    void begin_input_frame() override { look_moved_ = {}; }
    void end_input_frame(Vector2 screen) override;
    void add_look(Vector2& mouse_axes, float frame_seconds) const override;
    void take_gamepad_sticks(Vector2 left, Vector2 right, unsigned& claimed) override;
    void held_keys(std::bitset<k_key_count>& out) const override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void drop_fingers() override;
    // A ring, lighter while held, and the knob where the value puts it.
    void draw(ControlDrawList& out) const override;
    // Its square around the pad; a rectangle given is fitted with the largest
    // circle inside it.
    bool layout_editable() const override { return true; }
    ScreenRect layout_rect(Vector2 screen) const override;
    ScreenRect screen_rect(Vector2 screen) const override;
    void set_layout_rect(const ScreenRect& r, Vector2 screen) override;

private:
    std::optional<int64_t> finger_;
    Vector2 raw_;      // the owning finger's deflection, unfiltered
    Vector2 value_;
    std::optional<Vector2> scripted_;
    Vector2 gamepad_;  // the stick's lean this frame, 0 at rest
    std::optional<Vector2> landed_;
    Vector2 look_moved_, look_delta_;  // the finger's motion: gathered, then this frame's  // a floating pad's centre under its thumb, pixels
    // The pad at rest: its square placed by the HUD, in pixels.
    void rest(Vector2 screen, Vector2& centre, float& radius) const;
    void configuration_warnings_area(std::vector<std::string>& out) const;
};

}  // namespace warren
