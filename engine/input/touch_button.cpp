#include "engine/input/touch_button.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/control_draw_list.h"

namespace warren {

bool TouchButton::contains(Vector2 p, Vector2 screen) const {
    const float x0 = left * screen.x, y0 = bottom * screen.y;
    const float x1 = (left + width) * screen.x, y1 = (bottom + height) * screen.y;
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

void TouchButton::track_finger(const Touch& t, Vector2) {
    // The finger that pressed it first looks; a finger's first frame has no motion.
    if (t.phase != TouchPhase::began && !fingers_.empty() && fingers_.front() == t.id) look_moved_ += t.delta;
    auto it = std::find(fingers_.begin(), fingers_.end(), t.id);
    if (t.phase == TouchPhase::ended) {
        if (it != fingers_.end()) fingers_.erase(it);
    } else if (it == fingers_.end()) {
        fingers_.push_back(t.id);
    }
}

void TouchButton::begin_input_frame() {
    was_down_ = down_;
    script_tap_ = false;
    look_moved_ = {};
}

void TouchButton::end_input_frame(Vector2) {
    down_ = !suspended() && (!fingers_.empty() || script_hold_ || script_tap_);
    look_delta_ = suspended() || !look_moved_.is_finite() ? Vector2{} : look_moved_;
}

void TouchButton::add_look(Vector2& mouse_axes, float frame_seconds) const {
    if (look) add_look_rate(look_delta_, look_sensitivity, frame_seconds, mouse_axes);
}

void TouchButton::held_keys(std::bitset<k_key_count>& out) const {
    if (!down_) return;
    if (const Key k = control_key(key); k != Key::none) out.set(static_cast<size_t>(k));
}

void TouchButton::set_layout_rect(const ScreenRect& r, Vector2) {
    left = r.left;
    bottom = r.bottom;
    width = r.width;
    height = r.height;
}

void TouchButton::drop_fingers() {
    fingers_.clear();
    look_moved_ = look_delta_ = {};
    script_hold_ = script_tap_ = false;
    down_ = was_down_ = false;
}

void TouchButton::update() {
    // By index: a bound call may change the lists.
    if (went_down())
        for (size_t i = 0; i < on_press.size(); ++i) on_press[i].invoke();
    if (went_up())
        for (size_t i = 0; i < on_release.size(); ++i) on_release[i].invoke();
}

void TouchButton::draw(ControlDrawList& out) const {
    const DisplayBox b = out.box(layout_rect(out.screen()));
    const float round = std::min(b.max.x - b.min.x, b.max.y - b.min.y) * 0.2f;
    out.fill_rect(b, {1, 1, 1, down_ ? 0.45f : 0.12f}, round);
    out.stroke_rect(b, {1, 1, 1, down_ ? 0.8f : 0.4f}, round, out.stroke());
}

void TouchButton::reflect(Reflector& r) {
    r.field("left", left);
    r.field("bottom", bottom);
    r.field("width", width);
    r.field("height", height);
    r.field("on_press", on_press);
    r.field("on_release", on_release);
    r.field("key", key);
    r.field("look", look);
    r.field("look_sensitivity", look_sensitivity);
    r.state("pressed", down_);
}

void TouchButton::configuration_warnings(std::vector<std::string>& out) const {
    control_key_warning("key", key, out);
    auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(left) || !finite(bottom) || !finite(width) || !finite(height) || !(width > 0) || !(height > 0))
        out.push_back(str("TouchButton: the rectangle (left ", left, ", bottom ", bottom, ", width ", width, ", height ", height,
                          ") needs a width and height above 0; no finger can press it"));
    else if (left + width < 0 || left > 1 || bottom + height < 0 || bottom > 1)
        out.push_back(str("TouchButton: the rectangle (left ", left, ", bottom ", bottom, ", width ", width, ", height ", height,
                          ") is off the screen (0..1)"));
}

}  // namespace warren
