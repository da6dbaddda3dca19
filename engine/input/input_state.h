#pragma once
// What the player is doing with the devices this frame: one snapshot, taken
// by InputSystem::begin_frame before the physics steps, so every physics
// step and every update of a frame reads the same values.
//
// Units and conventions:
//   - Screen positions are pixels with the origin at the bottom-left corner
//     and y growing upwards (so "up" on the screen is +y everywhere).
//   - "Mouse X" / "Mouse Y" are this frame's pointer motion times
//     k_mouse_axis_per_pixel (0.1 per pixel); "Mouse Y" grows when the mouse
//     moves up. A script may add a held value on top (see scripted_input.h),
//     an on-screen look area its drag (TouchPad, touch_pad.h), and a
//     gamepad's right stick its lean as a rate (gamepad_map.h).
//   - The wheel counts notches: +y away from the player, +x to the right.
//     Two fingers pinching on the view (owned by no on-screen control) turn
//     it too: see k_pinch_notches_per_screen_height.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/said_once.h"
#include "engine/input/keys.h"

namespace warren {

inline constexpr float k_mouse_axis_per_pixel = 0.1f;
// The largest held axis value a script may give, either sign: a million
// pixels of motion a frame, the most a script's "mouse_motion" takes.
// Beyond it whatever reads the axis would soon reach infinities.
inline constexpr float k_max_script_axis = 1e6f * k_mouse_axis_per_pixel;
// A pinch: while exactly two fingers that no on-screen control owns are on
// the screen, the change of the distance between them from one frame to the
// next turns the wheel by this many notches per screen height, +y as they
// move apart (like the wheel turned away from the player), -y as they close.
// So 1/20 of the screen height of spreading reads as one notch.
inline constexpr float k_pinch_notches_per_screen_height = 20.0f;
// The finger id a window uses when the mouse stands in for a finger.
inline constexpr int64_t k_mouse_finger_id = -1;

enum class TouchPhase : uint8_t { began, moved, stationary, ended };

// One finger on the screen. A finger is reported `began` in the frame it
// touches and `ended` in the frame it lifts, never both in one frame: a tap
// that starts and ends between two frames shows as began, then ended.
struct Touch {
    int64_t id = 0;
    TouchPhase phase = TouchPhase::began;
    Vector2 position;  // pixels, origin bottom-left
    Vector2 delta;     // pixels moved since the previous frame
};

enum class CursorLock : uint8_t { none, locked, confined };
template <>
struct EnumNames<CursorLock> {
    static std::vector<std::string> names() { return {"none", "locked", "confined"}; }
};

class InputState {
public:
    // ---- keys (mouse buttons are keys Mouse0..Mouse4 as well) ---------------
    bool get_key(Key k) const { return valid(k) && held_[index(k)]; }
    // Went down since the previous frame.
    bool get_key_down(Key k) const { return valid(k) && held_[index(k)] && !previous_[index(k)]; }
    // Went up since the previous frame.
    bool get_key_up(Key k) const { return valid(k) && !held_[index(k)] && previous_[index(k)]; }
    bool any_key() const { return held_.any(); }
    bool any_key_down() const { return (held_ & ~previous_).any(); }

    // ---- named buttons: "Fire1" left mouse button, "Fire2" right, "Jump" Space.
    // An unknown name is logged once and reads false.
    bool get_button(std::string_view name) const { return get_key(button_key(name)); }
    bool get_button_down(std::string_view name) const { return get_key_down(button_key(name)); }
    bool get_button_up(std::string_view name) const { return get_key_up(button_key(name)); }
    // The key behind a named button, Key::none (with the message) otherwise.
    Key button_key(std::string_view name) const;
    static Key named_button_key(std::string_view name);  // no message

    // ---- named axes: "Mouse X", "Mouse Y", "Mouse ScrollWheel" (wheel y).
    // An unknown name is logged once and reads 0.
    float get_axis(std::string_view name) const;
    static bool is_axis_name(std::string_view name);

    // ---- mouse ----------------------------------------------------------------
    // 0 left, 1 right, 2 middle, 3 and 4 the side buttons; others read false.
    bool get_mouse_button(int b) const { return get_key(mouse_button_key(b)); }
    bool get_mouse_button_down(int b) const { return get_key_down(mouse_button_key(b)); }
    bool get_mouse_button_up(int b) const { return get_key_up(mouse_button_key(b)); }
    // Wheel notches turned this frame.
    Vector2 mouse_scroll_delta() const { return scroll_; }
    // Pointer position in pixels, origin bottom-left.
    Vector2 mouse_position() const { return pointer_; }
    // Pointer motion this frame in pixels (y up), device and script together.
    Vector2 mouse_delta() const { return motion_; }

    // ---- touches: fingers on the screen this frame, in the order they began.
    const std::vector<Touch>& touches() const { return touches_; }
    // The finger with that id, or nullptr.
    const Touch* touch(int64_t id) const;

    // ---- screen (set by the window; headless runs keep the default) --------
    Vector2 screen_size() const { return screen_; }

    // ---- pointer cursor: set by components, applied by the window ----------
    bool cursor_visible() const { return cursor_visible_; }
    void set_cursor_visible(bool v) { cursor_visible_ = v; }
    CursorLock cursor_lock() const { return cursor_lock_; }
    void set_cursor_lock(CursorLock l) { cursor_lock_ = l; }

private:
    friend class InputSystem;
    static bool valid(Key k) { return k != Key::none && static_cast<int>(k) < k_key_count; }
    static size_t index(Key k) { return static_cast<size_t>(k); }
    void warn_unknown(std::string_view what, std::string_view name) const;

    std::bitset<k_key_count> held_, previous_;
    Vector2 scroll_, pointer_, motion_;
    Vector2 script_axis_;  // held "Mouse X" / "Mouse Y" values from a script
    Vector2 control_axis_;  // "Mouse X" / "Mouse Y" from on-screen look areas this frame
    Vector2 gamepad_axis_;  // "Mouse X" / "Mouse Y" from the pad's right stick this frame
    float script_wheel_axis_ = 0;
    float mouse_look_ = 1;      // the player's mouse sensitivity, times the mouse's motion
    bool invert_look_ = false;  // "Mouse Y" from the mouse and the look areas turns the other way
    std::vector<Touch> touches_;
    Vector2 screen_{1280, 720};
    bool cursor_visible_ = true;
    CursorLock cursor_lock_ = CursorLock::none;
    mutable SaidOnce said_;  // unknown button and axis names already said
};

}  // namespace warren
