#include "engine/input/touch_button.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/input/control_draw_list.h"
#include "engine/input/input_system.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"

namespace warren {

ScreenRect TouchButton::rect(Vector2 screen) const {
    const float least = std::isfinite(min_size_mm) && min_size_mm > 0 ? min_size_mm * pixels_per_mm() : 0.0f;
    return placed({left, bottom, width, height}, screen, least, least);
}

bool TouchButton::unavailable() const {
    if (!needs_keyboard) return false;
    const InputSystem* s = scene().find_service<InputSystem>();
    return s && s->touch_device();
}

bool TouchButton::shown() const { return TouchControl::shown() && (show_on_aim_tag.empty() || aimed_at_); }

namespace {

// The main camera's centre ray meets, within `distance`, a collider whose
// object or body's object has `tag`. `camera` keeps the camera found, so the
// scene is searched again only when it is gone, put away or retagged.
bool aimed_at(Scene& scene, const std::string& tag, float distance, Ref<GameObject>& camera_ref) {
    PhysicsWorld* world = scene.find_service<PhysicsWorld>();
    const GameObject* camera = camera_ref.get();
    if (!camera || !camera->active_in_hierarchy() || camera->tag() != "MainCamera") {
        camera = scene.find_with_tag("MainCamera");
        camera_ref = camera ? Ref<GameObject>(*camera) : Ref<GameObject>();
    }
    if (!world || !camera || !(distance > 0)) return false;
    RaycastHit hit;
    if (!world->raycast(camera->transform().position(), camera->transform().forward(), hit, distance)) return false;
    if (hit.game_object && hit.game_object->tag() == tag) return true;
    return hit.rigidbody && hit.rigidbody->game_object().tag() == tag;
}

}  // namespace

bool TouchButton::contains(Vector2 p, Vector2 screen) const {
    const ScreenRect r = rect(screen);
    const float x0 = r.left * screen.x, y0 = r.bottom * screen.y;
    const float x1 = (r.left + r.width) * screen.x, y1 = (r.bottom + r.height) * screen.y;
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

void TouchButton::track_finger(const Touch& t, Vector2) {
    // The finger that pressed it first looks; a finger's first frame has no motion.
    // (The mouse standing in for a finger turns the view by its own motion.)
    if (t.phase != TouchPhase::began && !fingers_.empty() && fingers_.front() == t.id && t.id != k_mouse_finger_id)
        look_moved_ += t.delta;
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
    // Before the fingers are handed out: hidden, it takes none this frame.
    // Only while its HUD shows: a keyboard player's frames cast no ray for it.
    aimed_at_ = !show_on_aim_tag.empty() && TouchControl::shown() &&
                aimed_at(scene(), show_on_aim_tag, show_on_aim_distance, camera_);
}

void TouchButton::end_input_frame(Vector2) {
    down_ = !suspended() && !unavailable() && (!fingers_.empty() || script_hold_ || script_tap_);
    if (toggle && down_ && !was_down_) toggled_ = !toggled_;
    // A finger that presses it feels a short tick.
    if (down_ && !was_down_ && !fingers_.empty() && fingers_.front() != k_mouse_finger_id)
        if (InputSystem* input = scene().find_service<InputSystem>()) input->vibrate(k_press_vibration);
    look_delta_ = suspended() || !look_moved_.is_finite() ? Vector2{} : look_moved_;
}

void TouchButton::add_look(Vector2& mouse_axes, float frame_seconds) const {
    if (look) add_look_rate(look_delta_, look_sensitivity, frame_seconds, mouse_axes);
}

void TouchButton::held_keys(std::bitset<k_key_count>& out) const {
    if (!on()) return;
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
    toggled_ = false;
}

void TouchButton::update() {
    // By index: a bound call may change the lists.
    if (went_down())
        for (size_t i = 0; i < on_press.size(); ++i) on_press[i].invoke();
    if (went_up())
        for (size_t i = 0; i < on_release.size(); ++i) on_release[i].invoke();
}

void TouchButton::draw(ControlDrawList& out) const {
    const DisplayBox b = out.box(rect(out.screen()));
    const float w = b.max.x - b.min.x, h = b.max.y - b.min.y;
    const float round = std::min(w, h) * 0.2f;
    const bool lit = down_ || on();
    const float dim = unavailable() ? 0.4f : 1.0f;
    out.fill_rect(b, {1, 1, 1, (lit ? 0.45f : 0.12f) * dim}, round);
    out.stroke_rect(b, {1, 1, 1, (lit ? 0.8f : 0.4f) * dim}, round, out.stroke());
    if (label.empty() || !(out.font_size() > 0)) return;
    // In the middle of the box, as large as fits: about 0.6 of a line's
    // height per character across, 0.4 of the box high at most.
    const float chars = static_cast<float>(label.size());
    const float scale = std::clamp(std::min(h * 0.4f / out.font_size(), w * 0.85f / (chars * 0.6f * out.font_size())), 0.5f, 3.0f);
    const Vector2 middle{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f};
    out.text(middle, label, {1, 1, 1, 0.95f * dim}, scale, {0.5f, 0.5f});
    if (unavailable())
        out.text({middle.x, b.max.y - h * 0.06f}, "needs keyboard", {1, 0.7f, 0.6f, 0.95f}, std::max(0.6f, scale * 0.7f),
                 {0.5f, 1.0f});
}

void TouchButton::reflect(Reflector& r) {
    r.field("help", help);
    r.field("left", left);
    r.field("bottom", bottom);
    r.field("width", width);
    r.field("height", height);
    r.field("on_press", on_press);
    r.field("on_release", on_release);
    r.field("key", key);
    r.field("look", look);
    r.field("look_sensitivity", look_sensitivity);
    r.field("toggle", toggle);
    r.field("label", label);
    r.field("show_on_aim_tag", show_on_aim_tag);
    r.field("show_on_aim_distance", show_on_aim_distance).above(0).why("the button would never show");
    r.field("min_size_mm", min_size_mm).at_least(0);
    r.field("needs_keyboard", needs_keyboard);
    r.state("pressed", down_);
    r.state("on", toggled_);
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
