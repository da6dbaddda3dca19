#pragma once
// A game controller (a standard pad: two sticks, two triggers, four face
// buttons, two shoulders, a d-pad, Start and Back) played through the same
// named inputs as the keyboard, the mouse and the touch HUD, so whatever
// reads keys and "Mouse X" / "Mouse Y" plays by pad unchanged. The whole
// mapping is the table below and the stick rules after it:
//
//   left stick     W A S D, each while the stick leans past
//                  k_gamepad_key_threshold towards it; LeftShift (run) while
//                  it is pushed fully forward (k_gamepad_run_threshold, within
//                  30 degrees of straight up)
//   right stick    "Mouse X" / "Mouse Y" as a rate (gamepad_look_axis)
//   right trigger  "Fire1"     left trigger   "Fire2" (aim)
//   A / Cross      Space (jump)        B / Circle     C (crouch)
//   X / Square     R (reload)          Y / Triangle   E (use)
//   left stick click  LeftShift (run)
//   left shoulder  Q (the view toggle; slow motion held in the sandbox)
//   right shoulder the next tool: Alpha1, Alpha2, Alpha3 in turn, one press each
//   Start          Escape (the pause menu)
//   d-pad          the menus' focus (with A to press and B to go back)
//
// While the menus show, the pad works them alone: Start still pauses and
// resumes, everything else holds no key and turns no view, and a button
// still held as they close (the A that pressed Resume) holds nothing until
// it is let go, so the player does not jump as the game comes back.
//
// A stick that drives an on-screen joystick of the level (its gamepad_stick
// field) works that joystick as a thumb would, and holds no keys and turns
// no view of its own.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/keys.h"
#include "engine/scene/reflect.h"

namespace warren {

// X(enumerator, name in messages and docs)
#define WARREN_GAMEPAD_BUTTONS(X)                                                                      \
    X(a, "A") X(b, "B") X(x, "X") X(y, "Y") X(back, "Back") X(guide, "Guide") X(start, "Start")        \
    X(left_stick, "LeftStick") X(right_stick, "RightStick") X(left_shoulder, "LeftShoulder")           \
    X(right_shoulder, "RightShoulder") X(dpad_up, "DpadUp") X(dpad_down, "DpadDown")                   \
    X(dpad_left, "DpadLeft") X(dpad_right, "DpadRight")

enum class GamepadButton : uint8_t {
#define WARREN_GAMEPAD_BUTTON_ENUM(e, n) e,
    WARREN_GAMEPAD_BUTTONS(WARREN_GAMEPAD_BUTTON_ENUM)
#undef WARREN_GAMEPAD_BUTTON_ENUM
    count
};
inline constexpr int k_gamepad_button_count = static_cast<int>(GamepadButton::count);

// Sticks in -1..1 with +x right and +y up (away from the player); triggers
// 0 (released) .. 1 (pulled fully).
enum class GamepadAxis : uint8_t { left_x, left_y, right_x, right_y, left_trigger, right_trigger, count };
inline constexpr int k_gamepad_axis_count = static_cast<int>(GamepadAxis::count);

const char* gamepad_button_name(GamepadButton b);
const char* gamepad_axis_name(GamepadAxis a);

// Which of the pad's sticks drives an on-screen joystick.
enum class GamepadStick : uint8_t { none, left, right };
template <>
struct EnumNames<GamepadStick> {
    static std::vector<std::string> names() { return {"none", "left", "right"}; }
};

// ---- the table ------------------------------------------------------------------
// A button holds its key while it is held. A button with several keys
// steps through them: each press holds the next one (the first press the
// second key, as the first tool is out at the start).
// While the menus show the pad works them (InputSystem::set_gamepad_in_menus):
// only the buttons marked `in_menus` hold their keys then.
struct GamepadButtonBinding {
    GamepadButton button;
    std::array<Key, 3> keys;  // Key::none after the last
    const char* does;         // for the docs and the controls overlay
    bool in_menus = false;
};
inline constexpr GamepadButtonBinding k_gamepad_buttons[] = {
    {GamepadButton::a, {Key::space}, "jump"},
    {GamepadButton::b, {Key::c}, "crouch"},
    {GamepadButton::x, {Key::r}, "reload"},
    {GamepadButton::y, {Key::e}, "use"},
    {GamepadButton::left_stick, {Key::left_shift}, "run"},
    {GamepadButton::left_shoulder, {Key::q}, "view"},
    {GamepadButton::right_shoulder, {Key::alpha1, Key::alpha2, Key::alpha3}, "next tool"},
    {GamepadButton::start, {Key::escape}, "pause", true},
};
// A trigger pulled to k_gamepad_trigger_press holds its key ("Fire1" is the
// left mouse button, "Fire2" the right); it lets go below
// k_gamepad_trigger_release, so a trigger held half way does not flutter.
struct GamepadTriggerBinding {
    GamepadAxis trigger;
    Key key;
    const char* does;
};
inline constexpr GamepadTriggerBinding k_gamepad_triggers[] = {
    {GamepadAxis::right_trigger, Key::mouse0, "Fire1"},
    {GamepadAxis::left_trigger, Key::mouse1, "Fire2 (aim)"},
};
// The left stick's keys: right, left, up (forward), down.
inline constexpr Key k_gamepad_move_keys[4] = {Key::d, Key::a, Key::w, Key::s};
inline constexpr Key k_gamepad_run_key = Key::left_shift;

// ---- the stick rules ---------------------------------------------------------------
// A stick's lean of this length or less reads 0 (worn sticks rest off
// centre); beyond it the lean is rescaled to start from 0, and cut at 1.
inline constexpr float k_gamepad_dead_zone = 0.15f;
inline constexpr float k_gamepad_key_threshold = 0.5f;
inline constexpr float k_gamepad_run_threshold = 0.95f;
inline constexpr float k_gamepad_trigger_press = 0.5f;
inline constexpr float k_gamepad_trigger_release = 0.3f;
// The right stick held fully over reads this in "Mouse X" (or "Mouse Y")
// every frame, times the player's gamepad sensitivity: a rate, so the turn
// (the axis times the frame's time, as the look of the player reads it) is
// the same at any frame rate. With the player's look speed of 900 it turns
// 180 degrees a second.
inline constexpr float k_gamepad_look_axis = 0.2f;

// A stick's (x, y) past the dead zone: 0 inside it, rescaled beyond, at most
// length 1. A value that is not a number reads 0.
Vector2 gamepad_stick_filter(Vector2 raw);
// The right stick's look: the filtered lean, squared along its length so a
// small lean aims finely, times k_gamepad_look_axis and `sensitivity`.
Vector2 gamepad_look_axis(Vector2 filtered, float sensitivity);
// Sets the left stick's keys for a filtered lean.
void gamepad_move_keys(Vector2 filtered, std::bitset<k_key_count>& out);

// What a pad does at one moment: its buttons held and its axes.
struct GamepadState {
    std::bitset<k_gamepad_button_count> buttons;
    std::array<float, k_gamepad_axis_count> axes{};

    bool held(GamepadButton b) const { return buttons[static_cast<size_t>(b)]; }
    float axis(GamepadAxis a) const { return axes[static_cast<size_t>(a)]; }
    Vector2 left_stick() const { return {axis(GamepadAxis::left_x), axis(GamepadAxis::left_y)}; }
    Vector2 right_stick() const { return {axis(GamepadAxis::right_x), axis(GamepadAxis::right_y)}; }
};

}  // namespace warren
