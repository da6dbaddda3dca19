/*
 * Gathers the owning finger's motion during an input frame and publishes it once at the end, so
 * readers see one steady value in between. begin_input_frame clears moved_, track_finger adds to
 * it, and end_input_frame turns it into delta_ and look_delta_, so the calls must come in that
 * order.
 */
#include "engine/input/touch_pad.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/control_draw_list.h"
#include "engine/scene/reflect.h"

namespace warren {

// Edges count as inside: left 0.5 and width 0.5 on a screen 1000 pixels wide accept x from 500 to
// 1000.
bool TouchPad::contains(Vector2 p, Vector2 screen) const {
    const ScreenRect r = rect(screen);
    const float x0 = r.left * screen.x, y0 = r.bottom * screen.y;
    const float x1 = (r.left + r.width) * screen.x, y1 = (r.bottom + r.height) * screen.y;
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

void TouchPad::track_finger(const Touch& t, Vector2) {
    if (t.phase == TouchPhase::began) {
        finger_ = t.id;
        return;  // a finger's first frame has no motion
    }
    // An empty finger_ equals no id, so after drop_fingers the rest of a drag is ignored until a
    // finger begins anew.
    if (finger_ != t.id) return;
    moved_ += t.delta;  // the last motion before a lift counts too
    mouse_moved_ = mouse_moved_ || t.id == k_mouse_finger_id;
    if (t.phase == TouchPhase::ended) finger_.reset();
}

void TouchPad::end_input_frame(Vector2 screen) {
    screen_height_ = screen.y;
    // One infinite or NaN motion would spread into everything computed from the axes, so such a
    // frame reads as no motion.
    delta_ = suspended() || !moved_.is_finite() ? Vector2{} : moved_;
    look_delta_ = mouse_moved_ ? Vector2{} : delta_;
    mouse_moved_ = false;
}

void TouchPad::drop_fingers() {
    finger_.reset();
    moved_ = delta_ = look_delta_ = {};
}

// Takes the fields' own place, as layout_rect returns it, not the one placed() yields.
void TouchPad::set_layout_rect(const ScreenRect& r, Vector2) {
    left = r.left;
    bottom = r.bottom;
    width = r.width;
    height = r.height;
}

void TouchPad::draw(ControlDrawList& out) const {
    if (!outline || suspended()) return;
    out.stroke_rect(out.box(rect(out.screen())), {1, 1, 1, is_held() ? 0.5f : 0.22f}, 8, out.stroke());
}

void TouchPad::add_look(Vector2& mouse_axes, float frame_seconds) const {
    if (look) add_look_rate(look_delta_, sensitivity, frame_seconds, mouse_axes);
}

void TouchPad::reflect(Reflector& r) {
    r.field("help", help);
    r.field("left", left);
    r.field("bottom", bottom);
    r.field("width", width);
    r.field("height", height);
    r.field("sensitivity", sensitivity);
    r.field("outline", outline);
    r.field("look", look);
    r.field("under", under);
    r.state("delta_x", delta_.x);
    r.state("delta_y", delta_.y);
}

void TouchPad::configuration_warnings(std::vector<std::string>& out) const {
    auto finite = [](float v) { return std::isfinite(v); };
    // A pad partly on the screen passes: left 0.9 with width 0.3 is fine, left 1.2 is reported.
    if (!finite(left) || !finite(bottom) || !finite(width) || !finite(height) || !(width > 0) || !(height > 0))
        out.push_back(str("TouchPad: the rectangle (left ", left, ", bottom ", bottom, ", width ", width, ", height ", height,
                          ") needs a width and height above 0; no finger can reach it"));
    else if (left + width < 0 || left > 1 || bottom + height < 0 || bottom > 1)
        out.push_back(str("TouchPad: the rectangle (left ", left, ", bottom ", bottom, ", width ", width, ", height ", height,
                          ") is off the screen (0..1)"));
}

}  // namespace warren
