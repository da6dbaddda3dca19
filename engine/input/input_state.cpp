#include "engine/input/input_state.h"

#include <algorithm>

#include "engine/core/log.h"

namespace warren {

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
    if (name == "Mouse X") return motion_.x * k_mouse_axis_per_pixel + script_axis_.x;
    if (name == "Mouse Y") return motion_.y * k_mouse_axis_per_pixel + script_axis_.y;
    if (name == "Mouse ScrollWheel") return scroll_.y + script_wheel_axis_;
    warn_unknown("axis", name);
    return 0;
}

const Touch* InputState::touch(int64_t id) const {
    for (const Touch& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

void InputState::warn_unknown(std::string_view what, std::string_view name) const {
    // Kept as "button:Fire3"; looked up without building a string, so a
    // component that asks every frame costs no allocation after the first.
    for (const std::string& w : warned_)
        if (w.size() == what.size() + 1 + name.size() && w.compare(0, what.size(), what) == 0 &&
            w.compare(what.size() + 1, std::string::npos, name) == 0)
            return;
    warned_.push_back(str(what, ":", name));
    const bool button = what == "button";
    Log::warning(str("input: there is no ", what, " named \"", name, "\" (",
                     button ? "buttons are Fire1, Fire2, Jump" : "axes are Mouse X, Mouse Y, Mouse ScrollWheel",
                     "); it reads ", button ? "false" : "0"));
}

}  // namespace warren
