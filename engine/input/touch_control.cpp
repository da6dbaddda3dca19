/*
 * Ties on-screen controls to the scene's InputSystem: enabling lists a control there, and
 * disabling takes it off and drops its fingers. In between, the control asks that system and the
 * HUD above it whether to rest, whether to show, how opaque to be and where to sit, with a plain
 * answer when either is absent. Free helpers turn names into keys and finger drags into mouse
 * axes.
 */
#include "engine/input/touch_control.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/input/touch_hud.h"
#include "engine/scene/scene.h"

namespace warren {

void TouchControl::on_enable() { scene().service<InputSystem>().add_control(*this); }

// With no exclusive control nothing is suspended, and the exclusive control itself keeps working.
bool TouchControl::suspended() const {
    const InputSystem* s = scene().find_service<InputSystem>();
    const TouchControl* owner = s ? s->exclusive_control() : nullptr;
    return owner && owner != this;
}

const TouchHud* TouchControl::hud() const { return game_object().get_component_in_parent<TouchHud>(); }

bool TouchControl::shown() const {
    const TouchHud* h = hud();
    return !h || h->shown();
}

float TouchControl::opacity() const {
    const InputSystem* s = scene().find_service<InputSystem>();
    if (!s || !hud()) return 1;
    const float o = s->options().hud_opacity;
    return std::isfinite(o) ? std::clamp(o, 0.0f, 1.0f) : 1.0f;
}

ScreenRect TouchControl::placed(const ScreenRect& authored, Vector2 screen, float min_px_x, float min_px_y) const {
    const InputSystem* s = scene().find_service<InputSystem>();
    if (!s) return authored;
    return place_control(hud(), *s, authored, screen, min_px_x, min_px_y);
}

float TouchControl::pixels_per_mm() const {
    InputSystem* s = scene().find_service<InputSystem>();
    return s ? s->density() : k_assumed_pixels_per_mm;
}

// Named buttons are tried first, so a name that is both a button and a key means the button.
Key control_key(std::string_view name) {
    if (name.empty()) return Key::none;
    const Key k = InputState::named_button_key(name);
    return k != Key::none ? k : key_from_name(name);
}

void add_look_rate(Vector2 pixels, float sensitivity, float frame_seconds, Vector2& mouse_axes) {
    constexpr float k_reference_seconds = 0.02f;  // at 50 frames a second a pixel turns as a mouse's does
    // Written as a negation so that a NaN time is refused along with zero, which would divide by
    // zero below. Example: 10 pixels at sensitivity 1 add 2 in a 0.01 s frame and 1 in a 0.02 s
    // frame; times the frame's time, both turn by 0.02.
    if (!(frame_seconds > 0)) return;
    const Vector2 add = pixels * (k_mouse_axis_per_pixel * sensitivity * (k_reference_seconds / frame_seconds));
    if (!std::isfinite(add.x) || !std::isfinite(add.y)) return;
    mouse_axes.x = std::clamp(mouse_axes.x + add.x, -k_max_script_axis, k_max_script_axis);
    mouse_axes.y = std::clamp(mouse_axes.y + add.y, -k_max_script_axis, k_max_script_axis);
}

void control_key_warning(const char* field, const std::string& name, std::vector<std::string>& out) {
    if (!name.empty() && control_key(name) == Key::none)
        out.push_back(str(field, " \"", name, "\" is neither a key nor a named button (Fire1, Fire2, Jump)",
                          key_name_hint(name), "; it holds nothing"));
}

// The fingers are dropped even when the InputSystem is already gone, so no press outlives the
// control.
void TouchControl::on_disable() {
    if (InputSystem* s = scene().find_service<InputSystem>()) s->remove_control(*this);
    drop_fingers();
}

}  // namespace warren
