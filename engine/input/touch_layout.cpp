/*
 * Lets the player drag and resize on-screen controls, and keeps their places per level in a file.
 * Starting an edit makes the editor the InputSystem's exclusive control, which suspends the others
 * while their rectangles are changed. Each finger then gets a gesture that remembers where it and
 * its control began; every movement works out a new place from that record and writes it into the
 * control's fields. Lifting the finger saves the layout, while a lift on Done only raises a flag
 * that update() acts on. Loading runs the other way, from the file into the same fields.
 */
#include "engine/input/touch_layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/user_files.h"
#include "engine/input/control_draw_list.h"
#include "engine/input/input_system.h"
#include "engine/input/touch_hud.h"
#include "engine/input/layout_file.h"
#include "engine/scene/level_info.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

// `p` is in pixels and `r` is normalised, so both sides of `screen` must be above 0; track_finger
// checks that before it starts or ends a gesture. Points on the edge count as inside.
bool inside(const ScreenRect& r, Vector2 p, Vector2 screen) {
    const float x = p.x / screen.x, y = p.y / screen.y;
    return x >= r.left && x <= r.left + r.width && y >= r.bottom && y <= r.bottom + r.height;
}

// The enabled controls the player may place, topmost last.
template <class Fn>
void for_each_editable(const Scene& scene, const TouchLayout& self, Fn fn) {
    const InputSystem* input = scene.find_service<InputSystem>();
    if (!input) return;
    for (const Ref<TouchControl>& r : input->controls())
        if (TouchControl* c = r.get(); c && c != &self && c->is_active_and_enabled() && c->layout_editable()) fn(*c);
}

// A name inside the folder, never a way out of it.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The first control on the object that the editor places.
TouchControl* editable_control(GameObject& o) {
    for (const auto& comp : o.components())
        if (auto* c = dynamic_cast<TouchControl*>(comp.get()); c && !c->is_destroying() && c->layout_editable()) return c;
    return nullptr;
}

}  // namespace

// ---- where the file is --------------------------------------------------------------------

std::string TouchLayout::layout_key() const {
    // Levels with neither a level_key nor a named LevelInfo share the key "scene", and so share
    // their places when they use the same file.
    if (!level_key.empty()) return level_key;
    if (const LevelInfo* info = scene().find_service<LevelInfo>(); info && !info->name.empty()) return info->name;
    return "scene";
}

// An empty result means failure, with the reason in *error if the caller passed one. The user's
// config folder is asked for only when config_dir is empty.
std::string TouchLayout::layout_path(std::string* error) const {
    std::string why;
    if (!plain_file_name(file_name)) {
        if (error) *error = str("file_name \"", file_name, "\" is not a plain file name");
        return "";
    }
    const std::string dir = config_dir.empty() ? user_config_dir(why) : config_dir;
    if (dir.empty()) {
        if (error) *error = why;
        return "";
    }
    return (std::filesystem::path(dir) / file_name).string();
}

// ---- loading and saving ------------------------------------------------------------------

bool TouchLayout::apply(const ButtonLayout& layout, const std::string& path) {
    // A place that could not be used is named once, and its control keeps the
    // level's place; the other controls take theirs.
    for (const std::string& why : layout.skipped)
        Log::warning(str("button layout ", path, ": ", why, "; that control keeps the level's place"));
    // A file with nothing for this level is no failure, but places skipped in reading still make
    // the result false.
    auto level = layout.levels.find(layout_key());
    if (level == layout.levels.end()) return layout.skipped.empty();
    const Vector2 screen = Input::of(*this).screen_size();
    bool all = layout.skipped.empty();
    for (const auto& [control_path, r] : level->second) {
        GameObject* o = scene().find_by_path(control_path);
        TouchControl* c = o ? editable_control(*o) : nullptr;
        if (!c) {
            Log::warning(str("button layout ", path, ": levels.", level->first, ".", control_path, ": ",
                             o ? "that object has no on-screen control" : "no object has that path in this level",
                             "; that place is not used"));
            all = false;
            continue;
        }
        // The place is normalised; the screen size goes along for controls that must fit a shape
        // of their own inside it.
        c->set_layout_rect(r, screen);
    }
    return all;
}

bool TouchLayout::load_layout() {
    std::string why;
    const std::string path = layout_path(&why);
    if (path.empty()) {
        Log::warning(str(game_object().path(), ": TouchLayout: ", why, "; the controls keep the level's places"));
        return false;
    }
    ButtonLayout layout;
    switch (read_button_layout(path, layout, why)) {
        // A missing file counts as success, so false means that something was saved but could not
        // all be used.
        case LayoutRead::missing: return true;  // nothing saved yet
        case LayoutRead::broken:
            Log::warning(str("button layout ", path, ": ", why, "; the saved layout is ignored"));
            return false;
        case LayoutRead::ok: break;
    }
    return apply(layout, path);
}

bool TouchLayout::save_layout() {
    std::string why;
    const std::string path = layout_path(&why);
    if (path.empty()) {
        Log::warning(str(game_object().path(), ": TouchLayout: ", why, "; the layout is not saved"));
        return false;
    }
    // Other levels' places stay; a broken file was named when it was read
    // and is written over.
    ButtonLayout layout;
    if (read_button_layout(path, layout, why) == LayoutRead::broken) layout = {};
    // Only controls that are enabled now are overwritten below; places the file holds for others
    // in this level stay as they were read.
    auto& places = layout.levels[layout_key()];
    const Vector2 screen = Input::of(*this).screen_size();
    // layout_rect rather than screen_rect: the fields' place is saved, before the HUD's scale,
    // mirroring and safe area, so these are not applied twice after a load.
    for_each_editable(scene(), *this, [&](TouchControl& c) { places[c.game_object().path()] = c.layout_rect(screen); });
    if (!write_file_replacing(path, format_button_layout(layout), why)) {
        Log::warning(str("button layout ", path, ": ", why, "; the layout is not saved"));
        return false;
    }
    return true;
}

// ---- editing ---------------------------------------------------------------------------------

void TouchLayout::begin_layout_edit() {
    // A second call must not clear the gestures of fingers that are already dragging.
    if (editing_) return;
    // A disabled editor is off the InputSystem's list, so as exclusive control it would suspend
    // the others while getting no fingers itself.
    if (!is_active_and_enabled()) {
        Log::warning(str(game_object().path(), ": TouchLayout: begin_layout_edit on an inactive editor; ignored"));
        return;
    }
    editing_ = true;
    done_requested_ = false;
    gestures_.clear();
    scene().service<InputSystem>().set_exclusive_control(this);
}

void TouchLayout::end_layout_edit() {
    if (!editing_) return;
    stop_editing();
    save_layout();
}

// Ends editing without writing the file, for end_layout_edit, which saves afterwards, and for
// on_disable, which must not. The exclusive hold is released only if this editor still has it.
void TouchLayout::stop_editing() {
    editing_ = false;
    done_requested_ = false;
    gestures_.clear();
    if (InputSystem* input = scene().find_service<InputSystem>(); input && input->exclusive_control() == this)
        input->set_exclusive_control(nullptr);
}

void TouchLayout::toggle_layout_edit() { editing_ ? end_layout_edit() : begin_layout_edit(); }

// A square in pixels, centred on the bottom-right corner, so a quarter of it overlaps a larger
// control. handle_size is in screen heights, so the width is converted: 0.1 on a 2000 by 1000
// screen gives w = 0.05 and h = 0.1, both 100 pixels.
ScreenRect TouchLayout::handle_rect(const ScreenRect& r, Vector2 screen) const {
    const float h = handle_size;
    const float w = screen.x > 0 ? h * screen.y / screen.x : h;
    return {r.left + r.width - w * 0.5f, r.bottom - h * 0.5f, w, h};
}

// A gesture on Done has no control and so matches none here.
bool TouchLayout::dragging(const TouchControl& c) const {
    for (const Gesture& g : gestures_)
        if (g.control.get() == &c) return true;
    return false;
}

void TouchLayout::draw(ControlDrawList& out) const {
    if (!editing_ || suspended()) return;
    out.set_layer(ShapeLayer::over);
    const Vector2 screen = out.screen(), display = out.display();
    const float font = out.font_size();
    const float line = std::max(2.0f, font * 0.12f);
    // The dimming goes down first, so that the frames, handles and Done button are drawn over it.
    out.fill_rect({{0, 0}, display}, {0.02f, 0.04f, 0.08f, 0.35f});
    for_each_editable(scene(), *this, [&](const TouchControl& c) {
        // The frame goes where the control shows, which under a HUD can differ from the place its
        // fields give; begin_gesture tests the same rectangle.
        const ScreenRect place = c.screen_rect(screen);
        const bool dragged = dragging(c);
        const DisplayBox b = out.box(place);
        out.fill_rect(b, {1.0f, 0.8f, 0.2f, dragged ? 0.28f : 0.12f}, 6);
        out.stroke_rect(b, {1.0f, 0.8f, 0.2f, dragged ? 1.0f : 0.8f}, 6, line);
        out.text({b.min.x + line * 2, b.min.y + line}, c.game_object().name(), {1, 0.95f, 0.8f, 1});
        const DisplayBox handle = out.box(handle_rect(place, screen));
        out.fill_rect(handle, {1.0f, 0.8f, 0.2f, 0.95f}, 4);
        out.stroke_rect(handle, {0.1f, 0.08f, 0.0f, 0.9f}, 4, line * 0.5f);
    });
    const DisplayBox done = out.box(done_place(screen));
    out.text({display.x * 0.5f, done.max.y + font * 0.5f}, "Drag a control to move it, its corner to resize it",
             {1, 1, 1, 0.9f}, 1, {0.5f, 0});
    out.fill_rect(done, {0.18f, 0.62f, 0.32f, 0.95f}, 10);
    out.stroke_rect(done, {1, 1, 1, 0.8f}, 10, line);
    out.text({(done.min.x + done.max.x) * 0.5f, (done.min.y + done.max.y) * 0.5f}, "Done", {1, 1, 1, 1}, 1.3f, {0.5f, 0.5f});
}

// Drawing and hit tests both use this place, so the button is pressed where it is seen. It grows
// to at least k_done_mm millimetres on each side.
ScreenRect TouchLayout::done_place(Vector2 screen) const {
    const float thumb = k_done_mm * pixels_per_mm();
    return placed(done_rect(), screen, thumb, thumb);
}

void TouchLayout::begin_gesture(const Touch& t, Vector2 screen) {
    Gesture g;
    g.finger = t.id;
    g.start = t.position;
    // Done is tested before the controls, so one lying over or under the button cannot take its
    // finger.
    if (inside(done_place(screen), t.position, screen)) {
        g.action = Action::done;
        gestures_.push_back(g);
        return;
    }
    // The topmost control under the finger: its resize square first, since
    // the square reaches a little past the control.
    TouchControl* hit = nullptr;
    Action action = Action::move;
    // The walk goes from bottom to top and each match replaces the one before, so the topmost
    // control wins.
    for_each_editable(scene(), *this, [&](TouchControl& c) {
        // A control already held by another finger is passed over, so two gestures never move the
        // same one; a control beneath it may be picked instead.
        if (dragging(c)) return;
        const ScreenRect r = c.screen_rect(screen);
        if (inside(handle_rect(r, screen), t.position, screen)) {
            hit = &c;
            action = Action::resize;
        } else if (inside(r, t.position, screen)) {
            hit = &c;
            action = Action::move;
        }
    });
    if (!hit) return;
    g.action = action;
    g.control = Ref<TouchControl>(*hit);
    // Both places are kept: a move starts from the fields' place, a resize from the place shown.
    g.from = hit->layout_rect(screen);
    g.shown = hit->screen_rect(screen);
    gestures_.push_back(g);
}

// Works from the gesture's start, not from the last frame, so clamping builds up no drift: a
// finger that runs past the edge and comes back finds the control under it at the same spot.
void TouchLayout::drag(const Gesture& g, Vector2 finger, Vector2 screen) {
    TouchControl* c = g.control.get();
    const InputSystem* input = scene().find_service<InputSystem>();
    // The control may have gone away while the finger was down.
    if (!c || !input || !finger.is_finite()) return;
    const Vector2 d((finger.x - g.start.x) / screen.x, (finger.y - g.start.y) / screen.y);
    const TouchHud* hud = c->hud();
    if (g.action == Action::move) {
        // The control follows the finger on the screen: under a mirrored HUD
        // its fields move the other way.
        ScreenRect r = g.from;
        const float dx = hud && input->options().hud_mirrored ? -d.x : d.x;
        // Keeps the whole rectangle on the screen: with left 0.7, width 0.2 and a drag of 0.3, the
        // sum 1.0 is cut to 0.8. The inner max holds the upper limit at 0 for a rectangle wider
        // than the screen, since std::clamp needs its limits in order.
        r.left = std::clamp(g.from.left + dx, 0.0f, std::max(0.0f, 1 - r.width));
        r.bottom = std::clamp(g.from.bottom + d.y, 0.0f, std::max(0.0f, 1 - r.height));
        c->set_layout_rect(r, screen);
        return;
    }
    // Where it shows, the top-left corner stays and the bottom-right corner
    // follows the finger; its fields are what shows it there.
    const ScreenRect& from = g.shown;
    ScreenRect r = from;
    const float top = from.bottom + from.height;
    // The least size gives way when there is less room than that between the fixed corner and the
    // screen's edge. min_size is in screen heights, so for the width it is converted by the
    // screen's proportions.
    const float min_h = std::min(min_size, top);
    const float min_w = std::min(min_size * screen.y / screen.x, 1 - from.left);
    r.width = std::clamp(from.width + d.x, min_w, std::max(min_w, 1 - from.left));
    // y points up, so dragging down makes d.y negative and the height larger. With bottom 0.1 and
    // height 0.2 the top is 0.3; a drag of -0.05 gives height 0.25 and bottom 0.05, and the top
    // stays. Height stops at `top`, where the bottom meets the screen's edge.
    r.height = std::clamp(from.height - d.y, min_h, std::max(min_h, top));
    r.bottom = top - r.height;
    c->set_layout_rect(unplace_control(hud, *input, r), screen);
}

void TouchLayout::track_finger(const Touch& t, Vector2 screen) {
    if (!editing_ || !(screen.x > 0) || !(screen.y > 0)) return;
    if (t.phase == TouchPhase::began) {
        begin_gesture(t, screen);
        return;
    }
    auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](const Gesture& g) { return g.finger == t.id; });
    // A finger that began on nothing, or whose gesture was cleared, is ignored until it lifts.
    if (it == gestures_.end()) return;
    if (it->action == Action::done) {
        // Lifted on the button: ended in this frame's update, outside the input's routing.
        if (t.phase == TouchPhase::ended && inside(done_place(screen), t.position, screen)) done_requested_ = true;
    } else {
        // This runs for the lifting frame too, so the finger's last position counts before the
        // place is saved.
        drag(*it, t.position, screen);
    }
    if (t.phase != TouchPhase::ended) return;
    // Each place is kept as soon as the finger lets go of it.
    const bool placed = it->action != Action::done && it->control;
    gestures_.erase(it);
    if (placed) save_layout();
}

// ---- lifecycle ---------------------------------------------------------------------------------

void TouchLayout::start() {
    if (load_on_start) load_layout();
}

void TouchLayout::update() {
    if (done_requested_) end_layout_edit();
}

void TouchLayout::on_disable() {
    // Every finished drag is saved already; the controls may be gone by now
    // (the scene closing), so nothing is written here.
    stop_editing();
    // The exclusive hold is given up before the base class takes the editor off the InputSystem's
    // list, so a disabled editor does not keep the other controls suspended.
    TouchControl::on_disable();
}

void TouchLayout::reflect(Reflector& r) {
    r.field("level_key", level_key);
    r.field("config_dir", config_dir);
    r.field("file_name", file_name);
    r.field("load_on_start", load_on_start);
    r.field("done_left", done_left);
    r.field("done_bottom", done_bottom);
    r.field("done_width", done_width);
    r.field("done_height", done_height);
    r.field("handle_size", handle_size).above(0).at_most(0.5).unit("screen heights");
    r.field("min_size", min_size).above(0).at_most(0.5).unit("screen heights");
    r.state("editing", editing_);
    r.operation("begin_layout_edit", this, &TouchLayout::begin_layout_edit);
    r.operation("end_layout_edit", this, &TouchLayout::end_layout_edit);
    r.operation("toggle_layout_edit", this, &TouchLayout::toggle_layout_edit);
    r.operation("save_layout", this, &TouchLayout::save_layout_operation);
    r.operation("load_layout", this, &TouchLayout::load_layout_operation);
}

void TouchLayout::configuration_warnings(std::vector<std::string>& out) const {
    // The same test makes layout_path fail, so this warns of a name with which neither loading nor
    // saving can work.
    if (!plain_file_name(file_name))
        out.push_back(str("TouchLayout: file_name \"", file_name, "\" must be a plain file name (no folders); put the folder in config_dir"));
    if (!layout_rect_valid(done_rect()))
        out.push_back(str("TouchLayout: the Done button (left ", done_left, ", bottom ", done_bottom, ", width ", done_width,
                          ", height ", done_height, ") must lie on the screen (0..1) with a size above 0"));
}

}  // namespace warren
