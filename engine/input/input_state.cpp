#include "engine/input/input_state.h"


#include "engine/core/log.h"

namespace warren {

// Stays silent on an unknown name, so it can serve as a test; button_key adds the warning.
Key InputState::named_button_key(std::string_view name) {
    if (name == "Fire1") return Key::mouse0;
    if (name == "Fire2") return Key::mouse1;
    if (name == "Jump") return Key::space;
    return Key::none;
}

Key InputState::button_key(std::string_view name) const {
    Key k = named_button_key(name);
    if (k == Key::none) warn_unknown("button", name);
    return k;
}

bool InputState::is_axis_name(std::string_view name) {
    return name == "Mouse X" || name == "Mouse Y" || name == "Mouse ScrollWheel";
}

float InputState::get_axis(std::string_view name) const {
    // The player's options: the mouse's and the look areas' sensitivities
    // (control_axis_ has the touch one already, gamepad_axis_ the pad's),
    // invert for all three; what a
    // script holds is taken as it is.
    if (name == "Mouse X")
        return motion_.x * k_mouse_axis_per_pixel * mouse_look_ + script_axis_.x + control_axis_.x + gamepad_axis_.x;
    if (name == "Mouse Y") {
        const float look = motion_.y * k_mouse_axis_per_pixel * mouse_look_ + control_axis_.y + gamepad_axis_.y;
        return (invert_look_ ? -look : look) + script_axis_.y;
    }
    if (name == "Mouse ScrollWheel") return scroll_.y + script_wheel_axis_;
    warn_unknown("axis", name);
    return 0;
}

// The pointer reaches into touches_, so it must not be kept once that list changes.
const Touch* InputState::touch(int64_t id) const {
    for (const Touch& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

void InputState::warn_unknown(std::string_view what, std::string_view name) const {
    // Keyed by the name under its kind; a component that asks every frame
    // costs no allocation after the first.
    const bool button = what == "button";
    said_.warn({what, WarnKey(name).value()}, "input: there is no ", what, " named \"", name, "\" (",
               button ? "buttons are Fire1, Fire2, Jump" : "axes are Mouse X, Mouse Y, Mouse ScrollWheel", "); it reads ",
               button ? "false" : "0");
}

}  // namespace warren
