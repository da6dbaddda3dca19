/*
 * Turns pad readings into names, stick leans, look rates and held keys. gamepad_stick_filter comes
 * first: its result is the lean that gamepad_look_axis and gamepad_move_keys expect. No function
 * here keeps state between calls, so the same reading gives the same answer.
 */
#include "engine/input/gamepad_map.h"

#include <cmath>

namespace warren {

namespace {

constexpr const char* k_button_names[] = {
#define WARREN_GAMEPAD_BUTTON_NAME(e, n) n,
    WARREN_GAMEPAD_BUTTONS(WARREN_GAMEPAD_BUTTON_NAME)
#undef WARREN_GAMEPAD_BUTTON_NAME
};
static_assert(sizeof(k_button_names) / sizeof(k_button_names[0]) == k_gamepad_button_count);

constexpr const char* k_axis_names[] = {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
// Checks the count only: the names have to be kept in GamepadAxis order by hand.
static_assert(sizeof(k_axis_names) / sizeof(k_axis_names[0]) == k_gamepad_axis_count);

}  // namespace

const char* gamepad_button_name(GamepadButton b) {
    const int i = static_cast<int>(b);
    return i >= 0 && i < k_gamepad_button_count ? k_button_names[i] : "None";
}

const char* gamepad_axis_name(GamepadAxis a) {
    const int i = static_cast<int>(a);
    return i >= 0 && i < k_gamepad_axis_count ? k_axis_names[i] : "None";
}

Vector2 gamepad_stick_filter(Vector2 raw) {
    if (!raw.is_finite()) return {};
    const float m = raw.magnitude();
    if (m <= k_gamepad_dead_zone) return {};
    // A lean of 0.575 gives 0.425 / 0.85 = 0.5; a diagonal lean longer than 1 is cut to 1.
    const float scaled = std::min((m - k_gamepad_dead_zone) / (1 - k_gamepad_dead_zone), 1.0f);
    return raw * (scaled / m);
}

Vector2 gamepad_look_axis(Vector2 filtered, float sensitivity) {
    if (!filtered.is_finite() || !std::isfinite(sensitivity)) return {};
    // Half a lean at sensitivity 1 gives 0.5 * 0.5 * 0.2 = 0.05, a quarter of the full 0.2.
    return filtered * (filtered.magnitude() * k_gamepad_look_axis * sensitivity);
}

void gamepad_move_keys(Vector2 v, std::bitset<k_key_count>& out) {
    const auto hold = [&](Key k, bool when) {
        // Bits are only set here, so keys already held in out stay held.
        if (when) out.set(static_cast<size_t>(k));
    };
    hold(k_gamepad_move_keys[0], v.x >= k_gamepad_key_threshold);
    hold(k_gamepad_move_keys[1], v.x <= -k_gamepad_key_threshold);
    hold(k_gamepad_move_keys[2], v.y >= k_gamepad_key_threshold);
    hold(k_gamepad_move_keys[3], v.y <= -k_gamepad_key_threshold);
    // Fully forward and within 30 degrees of straight up (cos 30 = 0.866), as
    // the on-screen move pad's rim runs.
    const float length = v.magnitude();
    hold(k_gamepad_run_key, length >= k_gamepad_run_threshold && v.y >= 0.8660254f * length);
}

}  // namespace warren
