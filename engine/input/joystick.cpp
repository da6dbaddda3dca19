/*
 * Turns a finger's drag, a scripted value or a gamepad stick into one filtered deflection, value_,
 * and derives held keys, view motion and the drawn knob from it. During a frame track_finger
 * gathers raw_ and look_moved_ and take_gamepad_sticks stores the stick's lean; end_input_frame
 * then picks one source and fixes value_ and look_delta_, which held_keys, add_look and draw read.
 * Geometry starts in rest, which gives the pad's home centre and radius in pixels for hit testing,
 * deflection and drawing. finger_ and landed_ are cleared together, so a floating pad goes home
 * when its finger lifts.
 */
#include "engine/input/joystick.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/control_draw_list.h"

namespace warren {

namespace {

float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

}  // namespace

// The unused axis is zeroed before the length is measured, so a sideways drag on a vertical pad
// cannot get past the dead zone. With both axes, (3, 4) has length 5 and is cut to (0.6, 0.8).
Vector2 Joystick::filter(Vector2 v) const {
    if (!v.is_finite()) return {};
    if (axis_options == JoystickAxes::horizontal) v.y = 0;
    if (axis_options == JoystickAxes::vertical) v.x = 0;
    const float m = v.magnitude();
    // Past this point the length is above 0, which the divisions by it below rely on.
    if (m == 0 || m <= dead_zone) return {};
    if (m > 1) v = v / m;
    if (snap_x || snap_y) {
        Vector2 s = v;
        if (axis_options == JoystickAxes::both) {
            // Angle from straight up, 0..180 degrees: the eight sectors are
            // 45 degrees wide, centred on the axes and the diagonals.
            const float a = std::acos(mathf::clamp(v.y / v.magnitude(), -1, 1)) * k_rad2deg;
            // (0.6, 0.8) lies about 36.9 degrees from up, inside both ranges, so with both snaps
            // on it becomes (1, 1). Snapping follows the cut to length 1, so a snapped diagonal is
            // about 1.41 long.
            if (snap_x) s.x = (a > 22.5f && a < 157.5f) ? sign(v.x) : 0;
            if (snap_y) s.y = a < 67.5f ? 1.0f : (a > 112.5f ? -1.0f : 0.0f);
        } else {
            if (snap_x) s.x = sign(v.x);
            if (snap_y) s.y = sign(v.y);
        }
        v = s;
    }
    return v;
}

void Joystick::rest(Vector2 screen, Vector2& centre, float& r) const {
    centre = {center_x * screen.x, center_y * screen.y};
    r = radius * screen.y;
    // centre and r already hold the unplaced values here; the divisions below need a screen with
    // both sides above 0.
    if (!(screen.x > 0) || !(screen.y > 0) || !std::isfinite(r)) return;
    const float least = std::isfinite(radius_mm) && radius_mm > 0 ? radius_mm * pixels_per_mm() : 0.0f;
    // The 0.45 cap limits the millimetre minimum, not r itself. On a screen 1000 pixels high with
    // r at 150, a minimum of 200 pixels gives a radius of 200, and one of 600 gives 450.
    const float side = 2 * std::max(r, std::min(least, 0.45f * screen.y));
    // The square around the pad, as TouchButton's box is placed.
    const ScreenRect square{(centre.x - side * 0.5f) / screen.x, (centre.y - side * 0.5f) / screen.y, side / screen.x,
                            side / screen.y};
    const ScreenRect p = placed(square, screen);
    centre = {(p.left + p.width * 0.5f) * screen.x, (p.bottom + p.height * 0.5f) * screen.y};
    // Taking the smaller side keeps the pad a circle inside its placed rectangle, even if the
    // sides differ.
    r = 0.5f * std::min(p.width * screen.x, p.height * screen.y);
}

Vector2 Joystick::center_pixels(Vector2 screen) const {
    // While a floating pad is held its centre is the landing point, but its radius still comes
    // from rest.
    if (landed_) return *landed_;
    Vector2 c;
    float r = 0;
    rest(screen, c, r);
    return c;
}

float Joystick::radius_pixels(Vector2 screen) const {
    Vector2 c;
    float r = 0;
    rest(screen, c, r);
    return r;
}

ScreenRect Joystick::area_rect(Vector2 screen) const {
    return placed({area_left, area_bottom, area_width, area_height}, screen);
}

bool Joystick::wants_finger(Vector2 pixel, Vector2 screen) const {
    if (finger_) return false;  // one finger at a time
    const float r = radius_pixels(screen);
    if (!(r > 0) || !std::isfinite(r)) return false;
    // A floating pad takes a finger in its area, edges included, and otherwise falls through to
    // the circle of the pad at rest.
    if (floating) {
        const ScreenRect a = area_rect(screen);
        if (pixel.x >= a.left * screen.x && pixel.x <= (a.left + a.width) * screen.x && pixel.y >= a.bottom * screen.y &&
            pixel.y <= (a.bottom + a.height) * screen.y)
            return true;
    }
    return (pixel - center_pixels(screen)).sqr_magnitude() <= r * r;
}

// Does not compare t.id with finger_, so the caller must pass only touches that belong to this
// pad.
void Joystick::track_finger(const Touch& t, Vector2 screen) {
    // The last motion before a lift counts too; the mouse standing in for a
    // finger turns the view by its own motion already.
    if (t.phase != TouchPhase::began && t.id != k_mouse_finger_id) look_moved_ += t.delta;
    if (t.phase == TouchPhase::ended) {
        finger_.reset();
        landed_.reset();
        raw_ = {};
        return;
    }
    // landed_ must be set before center_pixels is called below, so a floating pad starts at
    // deflection 0. Landing at x 200 with a radius of 150, a move to x 275 gives raw_.x 0.5.
    if (floating && t.phase == TouchPhase::began) landed_ = t.position;  // the pad comes to the thumb
    finger_ = t.id;
    const float r = radius_pixels(screen);
    raw_ = r > 0 ? (t.position - center_pixels(screen)) / r : Vector2{};
}

void Joystick::add_look(Vector2& mouse_axes, float frame_seconds) const {
    if (look) add_look_rate(look_delta_, look_sensitivity, frame_seconds, mouse_axes);
}

void Joystick::end_input_frame(Vector2) {
    // The drag looks from the frame after the pad left its rest: the frame
    // the thumb first leans it works the pad alone, so what the pad does on
    // its first lean (an aim pad's catch) takes what the crosshair is on.
    const bool was_deflected = value_.x != 0 || value_.y != 0;
    // Must run before value_ is overwritten, because was_deflected refers to the previous frame's
    // value. A finger that lifted this frame still contributes its last motion, since track_finger
    // leaves look_moved_ alone when it ends.
    look_delta_ = suspended() || scripted_ || !was_deflected || !look_moved_.is_finite() ? Vector2{} : look_moved_;
    // Order of precedence: suspension, script, finger, stick. A finger resting at the centre still
    // shuts out a leaning stick.
    if (suspended()) value_ = {};
    else if (scripted_) value_ = filter(*scripted_);
    else value_ = finger_ ? filter(raw_) : filter(gamepad_);
}

void Joystick::take_gamepad_sticks(Vector2 left, Vector2 right, unsigned& claimed) {
    // Cleared first, so changing gamepad_stick to none also drops the lean of an earlier frame.
    gamepad_ = {};
    if (gamepad_stick == GamepadStick::none) return;
    const bool is_left = gamepad_stick == GamepadStick::left;
    // Bit 1 claims the left stick and bit 2 the right; OR keeps the claims already made. The stick
    // is claimed even at rest or while a finger holds the pad.
    claimed |= is_left ? 1u : 2u;
    gamepad_ = is_left ? left : right;
}

// Only sets bits, so keys already held in out stay held. Two directions can hold at once: (0.6,
// 0.6) with a threshold of 0.5 holds up_key and right_key.
void Joystick::held_keys(std::bitset<k_key_count>& out) const {
    const auto hold = [&](const std::string& name, bool when) {
        if (!when) return;
        if (const Key k = control_key(name); k != Key::none) out.set(static_cast<size_t>(k));
    };
    hold(up_key, value_.y >= key_threshold);
    hold(down_key, value_.y <= -key_threshold);
    hold(right_key, value_.x >= key_threshold);
    hold(left_key, value_.x <= -key_threshold);
    // At the rim and within 30 degrees of straight up: cos 30 = 0.866.
    const float length = value_.magnitude();
    // A snapped diagonal (1, 1) is long enough but fails the angle: y is 1, below 0.866 * 1.41 =
    // 1.22.
    hold(rim_key, length >= rim_threshold && value_.y >= 0.8660254f * length);
}

void Joystick::configuration_warnings(std::vector<std::string>& out) const {
    control_key_warning("up_key", up_key, out);
    control_key_warning("down_key", down_key, out);
    control_key_warning("left_key", left_key, out);
    control_key_warning("right_key", right_key, out);
    control_key_warning("rim_key", rim_key, out);
    configuration_warnings_area(out);
}

void Joystick::configuration_warnings_area(std::vector<std::string>& out) const {
    if (!floating) return;
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(area_left) || !finite(area_bottom) || !finite(area_width) || !finite(area_height) || !(area_width > 0) ||
        !(area_height > 0))
        out.push_back(str("Joystick: the floating area (area_left ", area_left, ", area_bottom ", area_bottom, ", area_width ",
                          area_width, ", area_height ", area_height,
                          ") needs a width and height above 0; a thumb lands only on the pad at rest"));
}

// Built from the designer fields alone, without the millimetre minimum or the placing that rest
// applies. On a 2000 by 1000 screen a radius of 0.15 gives a width of 0.15 and a height of 0.3.
ScreenRect Joystick::layout_rect(Vector2 screen) const {
    const float aspect = screen.x > 0 ? screen.y / screen.x : 1.0f;  // the radius counts in screen heights
    return {center_x - radius * aspect, center_y - radius, 2 * radius * aspect, 2 * radius};
}

ScreenRect Joystick::screen_rect(Vector2 screen) const {
    Vector2 c;
    float r = 0;
    // Uses rest rather than center_pixels, so the rectangle stays at home while a floating pad is
    // under a thumb.
    rest(screen, c, r);
    if (!(screen.x > 0) || !(screen.y > 0)) return {};
    return {(c.x - r) / screen.x, (c.y - r) / screen.y, 2 * r / screen.x, 2 * r / screen.y};
}

void Joystick::set_layout_rect(const ScreenRect& r, Vector2 screen) {
    center_x = r.left + r.width * 0.5f;
    center_y = r.bottom + r.height * 0.5f;
    const float aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    radius = 0.5f * std::min(r.width * aspect, r.height);
}

// Zeroes value_ at once instead of waiting for end_input_frame. scripted_ is kept, so a scripted
// value returns when the next frame's input ends.
void Joystick::drop_fingers() {
    finger_.reset();
    landed_.reset();
    look_moved_ = look_delta_ = {};
    raw_ = {};
    gamepad_ = {};
    value_ = {};
}

void Joystick::draw(ControlDrawList& out) const {
    const Vector2 screen = out.screen();
    const float radius = radius_pixels(screen) * out.display_per_pixel().y;
    if (!(radius > 0) || !std::isfinite(radius)) return;
    const Vector2 centre = out.to_display(center_pixels(screen));
    const bool held = is_held();
    out.fill_circle(centre, radius, {1, 1, 1, held ? 0.16f : 0.09f}, 48);
    out.stroke_circle(centre, radius, {1, 1, 1, held ? 0.6f : 0.35f}, 48, out.stroke());
    // The knob sits where the pad's value puts it, inside the ring.
    out.fill_circle(out.to_display(handle_pixels(screen)), radius * 0.42f, {1, 1, 1, held ? 0.7f : 0.4f}, 32);
    if (!label.empty() && out.font_size() > 0)
        out.text({centre.x, centre.y - radius - out.font_size() * 0.15f}, label, {0.75f, 0.92f, 1.0f, 0.95f}, 1, {0.5f, 1.0f});
}

void Joystick::reflect(Reflector& r) {
    r.field("help", help);
    r.field("center_x", center_x).range(0, 1).why("it is off the screen");
    r.field("center_y", center_y).range(0, 1).why("it is off the screen");
    r.field("radius", radius).above(0).why("no finger can reach it");
    r.field("handle_range", handle_range).at_least(0);
    // At a dead_zone of 1, filter would read 0 for a finger anywhere inside the ring.
    r.field("dead_zone", dead_zone).at_least(0).below(1);
    r.field("axis_options", axis_options);
    r.field("snap_x", snap_x);
    r.field("snap_y", snap_y);
    r.field("up_key", up_key);
    r.field("down_key", down_key);
    r.field("left_key", left_key);
    r.field("right_key", right_key);
    r.field("rim_key", rim_key);
    r.field("key_threshold", key_threshold).above(0).at_most(1).why("the key is held at rest or never");
    r.field("rim_threshold", rim_threshold).above(0).at_most(1).why("the rim key is held at rest or never");
    r.field("floating", floating);
    r.field("area_left", area_left);
    r.field("area_bottom", area_bottom);
    r.field("area_width", area_width);
    r.field("area_height", area_height);
    r.field("radius_mm", radius_mm).at_least(0);
    r.field("look", look);
    r.field("look_sensitivity", look_sensitivity);
    r.field("label", label);
    r.field("gamepad_stick", gamepad_stick);
    r.state("horizontal", value_.x);
    r.state("vertical", value_.y);
}

}  // namespace warren
