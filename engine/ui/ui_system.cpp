/*
 * Runs the scene's menus in two halves that meet in a few stored fields. Drawing (build_imgui)
 * lays out the touch controls, panels, help and menu page, and notes button presses in clicks_ and
 * page changes in pause_action_. The next begin_frame carries those out, so bindings do not run in
 * the middle of a drawing pass; the settings items are the exception and act at once. Drawing also
 * rebuilds covered_, the window fractions that belong to the menus. Pages and free-cursor panels
 * share one counted hold on the pointer.
 */
#include "engine/ui/ui_system.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/input/input_system.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_layout.h"
#include "engine/scene/game_object.h"
#include "engine/ui/hud_drawing.h"
#include "engine/ui/kit_overlays.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_element.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_slider.h"
#include "engine/ui/ui_text.h"

#include "engine/physics/physics_world.h"
#include "engine/render/render_system.h"

namespace warren {

namespace {

// Formats into 160 bytes on the stack; snprintf cuts longer text off and still terminates it, so a
// long line loses its tail but cannot overrun.
template <class... A>
std::string format(const char* f, A... a) {
    char line[160];
    std::snprintf(line, sizeof line, f, a...);
    return line;
}

ImU32 rgba(float r, float g, float b, float a) { return ImGui::GetColorU32(ImVec4(r, g, b, a)); }

// Elements with a NaN or infinite rect are left out of layout and drawing, because such a number
// would spread into window positions and covered areas.
bool finite_rect(const UIElement& e) {
    return std::isfinite(e.left) && std::isfinite(e.bottom) && std::isfinite(e.width) && std::isfinite(e.height);
}

// Top-left corner and size in ImGui units of a rect given in normalised
// units with the origin at the bottom-left of `area` (origin, size).
void place(const UIElement& e, ImVec2 origin, ImVec2 size, ImVec2& pos, ImVec2& extent) {
    // ImGui's y runs downwards, so the top edge is what remains above the rect: in an area 100
    // high, bottom 0.2 and height 0.3 give a top at 50 and a lower edge at 80.
    pos = ImVec2(origin.x + e.left * size.x, origin.y + (1.0f - e.bottom - e.height) * size.y);
    extent = ImVec2(e.width * size.x, e.height * size.y);
}

constexpr float k_reference_height = 720;  // the menus' size on a desktop window this tall...
constexpr float k_reference_text = 18;     // ...is text this many pixels high
constexpr float k_text_mm = 2.2f;          // text on a phone: about a finger's print line
constexpr float k_margin_mm = 2;           // kept free round a window at the screen's edge

}  // namespace

// Derives the menus' sizes from the display's height and pixel density. Text takes the larger of a
// desktop size and a physical size: 720 high at 5 pixels per mm gives max(18, 11) = 18, while 10
// pixels per mm gives max(18, 22) = 22 and a style scale of 22 / 18, about 1.22.
MenuMetrics menu_metrics(float display_w, float display_h, float pixels_per_mm) {
    (void)display_w;
    MenuMetrics m;
    const float h = std::isfinite(display_h) && display_h > 0 ? display_h : k_reference_height;
    m.pixels_per_mm = std::isfinite(pixels_per_mm) && pixels_per_mm > 0 ? pixels_per_mm : h / k_assumed_screen_mm;
    // Grows with the window between 720 and 2160 pixels and is flat outside: 1440 gives 36, and
    // from 2160 up it stays 54.
    const float desktop = k_reference_text * std::clamp(h / k_reference_height, 1.0f, 3.0f);
    m.text_pixels = std::max(desktop, k_text_mm * m.pixels_per_mm);
    // At a low density a thumb could be shorter than its own label, so it is at least 2.2 text
    // heights: 39.6 for text of 18.
    m.thumb_pixels = std::max(k_thumb_mm * m.pixels_per_mm, m.text_pixels * 2.2f);
    m.style_scale = m.text_pixels / k_reference_text;
    return m;
}

// Fits `count` flowing widgets into a grid: it widens first, then drops columns too narrow for the
// labels, then adds columns while the rows are too tall, and squeezes the rows last. With 5
// widgets, 1 column, least width 100, size 200 x 100, limits 400 x 150, thumb 40 and spacing 10,
// five rows would need 240; a second column widens it to 210 and leaves three rows of 40, 140
// high.
FlowFit fit_flow(int count, int columns, float least_width, float width, float height, float most_width,
                 float most_height, float thumb, float spacing) {
    FlowFit f;
    count = std::max(count, 0);
    most_width = std::max(most_width, 1.0f);
    most_height = std::max(most_height, 1.0f);
    width = std::clamp(width, 1.0f, most_width);
    height = std::clamp(height, 0.0f, most_height);
    least_width = std::min(std::max(least_width, thumb), most_width);
    auto across = [&](int cols, float w) { return (w - spacing * static_cast<float>(cols - 1)) / static_cast<float>(cols); };
    auto tall = [&](int rows, float row) { return rows > 0 ? row * static_cast<float>(rows) + spacing * static_cast<float>(rows - 1) : 0.0f; };
    int cols = std::clamp(columns, 1, std::max(count, 1));
    // Wrap: no column narrower than its widest widget, the window widening first.
    width = std::max(width, std::min(most_width, least_width * static_cast<float>(cols) + spacing * static_cast<float>(cols - 1)));
    while (cols > 1 && across(cols, width) < least_width) --cols;
    int rows = count > 0 ? (count + cols - 1) / cols : 0;
    // Too tall for the screen: more columns, as many as the width takes.
    while (tall(rows, thumb) > most_height && cols < count) {
        const float wider = least_width * static_cast<float>(cols + 1) + spacing * static_cast<float>(cols);
        if (wider > most_width) break;
        ++cols;
        width = std::max(width, wider);
        rows = (count + cols - 1) / cols;
    }
    float row = thumb;
    // Last resort, when no further column fits: five rows in a height of 150 with spacing 10
    // become (150 - 40) / 5 = 22 each, whatever the thumb's size.
    if (tall(rows, row) > most_height) row = (most_height - spacing * static_cast<float>(rows - 1)) / static_cast<float>(rows);
    f.columns = cols;
    f.rows = rows;
    f.width = width;
    f.height = std::max(height, tall(rows, row));
    f.column_width = across(cols, width);
    f.row_height = row;
    return f;
}

// Where a panel goes this frame (UiSystem::fit_panel), display units with
// the origin top-left.
struct UiSystem::PanelPlace {
    bool fixed = false;          // has a place (else sized to its content)
    ImVec2 pos, size;            // the window
    // The rect before it grew; separate_panels uses it to tell which panels the level kept apart,
    // and on which side.
    ImVec2 designed_pos, designed_size;
    int columns = 1;
    float column_width = 0, row_height = 0;  // of its flow; 0: natural
};

// Where the next flowing widget of a panel goes: `columns` to a row, rows
// one under the other from the top of the panel's inner area.
struct UiSystem::Flow {
    ImVec2 start;        // window-local
    float column_width;  // 0: natural width (auto-sized panels)
    float row_height = 0;  // of buttons and sliders; 0: natural height
    int columns = 1;
    int column = 0;
    // Offsets from start; tallest is the highest widget of the row so far and sets how far the
    // next row drops.
    float x = 0, y = 0, tallest = 0;
};

UiSystem::UiSystem(Scene& scene) : scene_(scene) {
    scene.service<InputSystem>();  // the input samples first; make sure it is there
}
UiSystem::~UiSystem() = default;

// ---- registration -----------------------------------------------------------------

void UiSystem::add(UIElement& e) {
    // An element added twice keeps its first place. The order matters, as panels of the same depth
    // are drawn in it.
    for (const auto& r : elements_)
        if (r.get() == &e) return;
    elements_.push_back(Ref<UIElement>(e));
}

void UiSystem::remove(UIElement& e) {
    elements_.erase(std::remove_if(elements_.begin(), elements_.end(),
                                   [&](const Ref<UIElement>& r) { return !r || r.get() == &e; }),
                    elements_.end());
}

void UiSystem::add(HudDrawing& d) {
    for (const auto& r : hud_drawings_)
        if (r.get() == &d) return;
    hud_drawings_.push_back(Ref<HudDrawing>(d));
}

void UiSystem::remove(HudDrawing& d) {
    hud_drawings_.erase(std::remove_if(hud_drawings_.begin(), hud_drawings_.end(),
                                       [&](const Ref<HudDrawing>& r) { return !r || r.get() == &d; }),
                        hud_drawings_.end());
}

// Called while ImGui builds the frame. The press has to wait for begin_frame, since a binding can
// hide or change the panels that build_imgui is walking through raw pointers.
void UiSystem::queue_click(UIButton& b) { clicks_.push_back(Ref<UIButton>(b)); }

bool UiSystem::covers(float x, float y) const {
    for (const UiRect& r : covered_)
        if (r.contains(x, y)) return true;
    return false;
}

// ---- the frame ------------------------------------------------------------------------

void UiSystem::begin_frame(Scene& scene) {
    const InputState& in = Input::of(scene);
    if (in.get_key_down(overlay_key)) overlay_visible_ = !overlay_visible_;
    const PauseAction action = pause_action_;
    pause_action_ = PauseAction::none;
    switch (action) {
        case PauseAction::none: break;
        case PauseAction::resume: resume(); break;
        case PauseAction::quit: request_quit(); break;
        case PauseAction::settings: open_settings(); break;
        case PauseAction::levels: open_levels(); break;
        case PauseAction::back: close_page(); break;
        case PauseAction::edit_controls: edit_controls(); break;
        case PauseAction::level:
            // The index was noted while drawing; if the list has become shorter since, the pick is
            // dropped.
            if (picked_level_ < level_choices_.size()) request_level(level_choices_[picked_level_]);
            break;
    }
    // The key closes a page opened over the running game, and else opens or
    // closes the pause.
    if (in.get_key_down(pause_key) && action == PauseAction::none) {
        // While paused the key leaves the menus altogether, even from the settings page, unlike B
        // below, which goes back one step.
        if (!paused_ && page_ != Page::none) close_page();
        else paused_ ? resume() : pause();
    }
    // A gamepad's B steps back: from a page to the pause, from the pause to the game.
    InputSystem* input = scene.find_service<InputSystem>();
    // A page button handled this frame keeps B out: after Back had returned to the pause page, B
    // would otherwise resume the game as well.
    if (input && input->gamepad_pressed(GamepadButton::b) && action == PauseAction::none && page_ != Page::none)
        page_ == Page::pause ? resume() : close_page();
    if (input) input->set_gamepad_in_menus(page_ != Page::none);  // the pad works the menus alone
    update_controls_help(in);
    if (clicks_.empty()) return;
    // A binding may press another button: that press waits for the next frame.
    clicks_running_.swap(clicks_);
    // click() checks again whether the button is shown and interactable, so a press is dropped
    // when an earlier binding in this list hid its panel.
    for (const Ref<UIButton>& r : clicks_running_)
        if (UIButton* b = r.get()) b->click();
    clicks_running_.clear();
}

// Unscaled, so the frame times still count while the pause has the time scale at 0.
void UiSystem::end_frame(Scene& scene) { stats_.add(scene.time().unscaled_delta(), scene.steps_last_frame()); }

// Stops the scene's time and shows the pause page. A second call returns at once; otherwise it
// would save 0 as the scale to go back to, and the game would stay frozen after resume().
void UiSystem::pause() {
    if (paused_) return;
    if (page_ != Page::none) release_free_cursor();  // a page over the running game held it
    paused_ = true;
    page_ = Page::pause;
    scale_before_pause_ = scene_.time().scale();
    scene_.time().set_scale(0);
    hold_free_cursor();
}

void UiSystem::resume() {
    if (!paused_) return;
    paused_ = false;
    page_ = Page::none;
    // The scale from before the pause, which need not be 1: a game in slow motion returns to slow
    // motion.
    scene_.time().set_scale(scale_before_pause_);
    release_free_cursor();
}

void UiSystem::open_settings() {
    // Takes a hold only when a page opens over the running game with none open yet. From the pause
    // or from another page the hold exists already, and a second one would not be released by
    // close_page.
    if (!paused_ && page_ == Page::none) hold_free_cursor();
    editing_ = settings();
    page_ = Page::settings;
}

void UiSystem::open_levels() {
    if (level_choices_.empty()) return;
    if (!paused_ && page_ == Page::none) hold_free_cursor();
    page_ = Page::levels;
}

// One step back: under a pause to the pause page, with time and cursor left as they are; else to
// the game, giving back the hold that opening the page took.
void UiSystem::close_page() {
    if (paused_) {
        page_ = Page::pause;
        return;
    }
    if (page_ != Page::none) release_free_cursor();
    page_ = Page::none;
}

// Finds the first enabled TouchLayout among the input's controls, or null. The pause page asks the
// same question before it offers Edit controls, so the button and the action agree.
TouchLayout* UiSystem::controls_editor() const {
    const InputSystem* input = scene_.find_service<InputSystem>();
    if (!input) return nullptr;
    for (const Ref<TouchControl>& r : input->controls())
        if (auto* layout = dynamic_cast<TouchLayout*>(r.get()); layout && layout->is_active_and_enabled()) return layout;
    return nullptr;
}

bool UiSystem::edit_controls() {
    TouchLayout* layout = controls_editor();
    if (!layout) return false;
    // The two calls cover both cases: resume() ends a pause and does nothing without one, and
    // close_page() closes a page that lay over the running game. After a resume() that ended a
    // pause no page is left, so the hold is not released twice.
    resume();
    close_page();
    layout->begin_layout_edit();
    return true;
}

// ---- the player's settings ----------------------------------------------------------------

void UiSystem::set_settings_store(std::shared_ptr<SettingsStore> store) {
    // A null store is allowed: settings_store() makes a default one when apply_settings asks for
    // it.
    settings_ = std::move(store);
    apply_settings();
}

SettingsStore& UiSystem::settings_store() {
    if (!settings_) settings_ = std::make_shared<SettingsStore>();
    return *settings_;
}

// Keeps the settings, refreshes the sliders' copy and applies them. The store must come first,
// because apply_settings reads from it and not from `s`.
void UiSystem::change_settings(const PlayerSettings& s) {
    settings_store().change(s);
    editing_ = s;
    apply_settings();
}

void UiSystem::apply_settings() {
    SettingsStore& store = settings_store();
    apply_player_settings(scene_, store.settings(), store.forced_quality);
}

// Counts the holders and remembers the cursor's state at the first one. A menu panel and then the
// pause take the count to 2; closing the pause leaves 1 and the pointer free, and closing the
// panel restores the saved state.
void UiSystem::hold_free_cursor() {
    InputState& in = Input::of(scene_);
    if (free_cursor_holds_++ == 0) {
        saved_cursor_visible_ = in.cursor_visible();
        saved_cursor_lock_ = in.cursor_lock();
    }
    // Done at every hold, not just the first, so a new menu frees a pointer that was locked again
    // in between.
    in.set_cursor_visible(true);
    in.set_cursor_lock(CursorLock::none);
}

void UiSystem::release_free_cursor() {
    // A release without a hold is ignored, so the count does not go below zero.
    if (free_cursor_holds_ == 0) return;
    if (--free_cursor_holds_ > 0) return;
    InputState& in = Input::of(scene_);
    in.set_cursor_visible(saved_cursor_visible_);
    in.set_cursor_lock(saved_cursor_lock_);
}

// ---- drawing ------------------------------------------------------------------------------

void UiSystem::build_imgui() {
    if (!ImGui::GetCurrentContext()) return;
    // Each rect pushed in this class gets a name pushed with it, so the two lists are emptied
    // together and keep matching indices.
    covered_.clear();
    covered_names_.clear();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Written with ! so that a NaN size stops here too; the sizes are divisors further on.
    if (!(display.x > 0) || !(display.y > 0)) return;
    const InputSystem* input = scene_.find_service<InputSystem>();
    metrics_ = menu_metrics(display.x, display.y, input ? input->pixels_per_mm() : 0.0f);

    draw_touch_controls(display.x, display.y);

    // The widgets that stand alone (the on-screen controls' labels), then
    // over them the panels in the order they were enabled, a panel inside
    // another after (over) the one it is in.
    for (const auto& r : elements_) {
        UIElement* e = r.get();
        if (!e || dynamic_cast<UIPanel*>(e) || e->panel() || !e->shown() || !finite_rect(*e)) continue;
        draw_standalone(*e, display.x, display.y);
    }
    panels_scratch_.clear();
    for (const auto& r : elements_)
        if (auto* p = dynamic_cast<UIPanel*>(r.get()))
            if (p->shown() && finite_rect(*p)) panels_scratch_.push_back(p);
    depth_scratch_.resize(panels_scratch_.size());
    for (size_t i = 0; i < panels_scratch_.size(); ++i) {
        int d = 0;
        for (const UIPanel* q = panels_scratch_[i]->panel(); q; q = q->panel()) ++d;
        depth_scratch_[i] = d;
    }
    places_scratch_.clear();
    // The panels are all fitted before the first is drawn, because separate_panels compares them
    // in pairs and may move the earlier one.
    for (UIPanel* p : panels_scratch_) places_scratch_.push_back(fit_panel(*p, display.x, display.y));
    separate_panels(places_scratch_, display.x, display.y);
    // One sweep for each depth, so a parent is drawn before its child even when the child was
    // enabled first. The loop ends when the number drawn reaches the number of panels; a depth
    // without a panel is just an empty sweep.
    for (int depth = 0, drawn = 0; drawn < static_cast<int>(panels_scratch_.size()); ++depth)
        for (size_t i = 0; i < panels_scratch_.size(); ++i)
            if (depth_scratch_[i] == depth) {
                draw_panel(*panels_scratch_[i], places_scratch_[i], display.x, display.y);
                ++drawn;
            }
    panels_scratch_.clear();


    draw_ads(scene_, covered_, covered_names_);  // over the menus; the pause menu stays usable over an ad
    // The page comes last and is brought to the front, so it lies over the panels and the overlay.
    if (overlay_visible_) draw_overlay();
    if (controls_help_ && page_ == Page::none) draw_controls_help();
    if (page_ != Page::none) draw_menu_page();
}

// Closes the help on a tap or, when it is not up, decides whether to open it. It opens when it is
// allowed, no page or pause is in the way, the player has not seen it, touch is in use and at
// least one editable control shows. Clearing controls_overlay_seen in the settings lets it come
// back.
void UiSystem::update_controls_help(const InputState& in) {
    if (controls_help_) {
        // A tap the overlay took while drawn (the menus had it), or one that
        // reached the game (nothing drew the overlay over it).
        bool tapped = controls_help_tapped_ || in.get_mouse_button_down(0);
        controls_help_tapped_ = false;
        for (const Touch& t : in.touches()) tapped |= t.phase == TouchPhase::began;
        if (!tapped) return;
        controls_help_ = false;
        PlayerSettings s = settings_store().settings();
        s.controls_overlay_seen = true;
        settings_store().change(s);
        return;
    }
    if (!controls_help_allowed_ || paused_ || page_ != Page::none || settings_store().settings().controls_overlay_seen)
        return;
    const InputSystem* input = scene_.find_service<InputSystem>();
    if (!input || !(input->touch_device() || input->touch_seen())) return;
    for (const Ref<TouchControl>& r : input->controls())
        if (const TouchControl* c = r.get(); c && c->is_active_and_enabled() && c->shown() && c->layout_editable()) {
            controls_help_ = true;
            return;
        }
}

// Dims the screen, frames and labels the shown controls whose layout can be edited, then looks for
// a free place for the hint. A tap noted here is acted on by update_controls_help in the next
// begin_frame.
void UiSystem::draw_controls_help() {
    const InputSystem* input = scene_.find_service<InputSystem>();
    if (!input) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Controls compute their rects from the input's screen size; the resulting fractions are then
    // scaled to ImGui's display size, which may differ.
    const Vector2 screen = input->state().screen_size();
    if (!(screen.x > 0) || !(screen.y > 0)) return;
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(ImVec2(0, 0), display, rgba(0, 0, 0, 0.55f));
    covered_.push_back({0, 0, 1, 1});  // the tap that closes it is the overlay's, not the game's
    covered_names_.emplace_back("Controls help");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) controls_help_tapped_ = true;
    const float line = ImGui::GetFontSize();
    for (const Ref<TouchControl>& r : input->controls()) {
        const TouchControl* c = r.get();
        if (!c || !c->is_active_and_enabled() || !c->shown() || !c->layout_editable()) continue;
        const ScreenRect rect = c->screen_rect(screen);
        const ImVec2 a(rect.left * display.x, (1 - rect.bottom - rect.height) * display.y);
        const ImVec2 b((rect.left + rect.width) * display.x, (1 - rect.bottom) * display.y);
        draw->AddRect(a, b, rgba(1, 0.85f, 0.3f, 0.9f), line * 0.3f, 0, std::max(2.0f, line * 0.12f));
        std::string text = c->help;
        if (text.empty())
            if (const auto* button = dynamic_cast<const TouchButton*>(c)) text = button->label;
        if (text.empty()) text = c->game_object().name();
        // The words on a dark backing inside the frame, a little smaller than
        // the menus' text and wrapped to its width; at the top of a large
        // frame (a look area: its top-left corner, where buttons seldom are),
        // below a frame too small for them.
        const float size_px = line * 0.8f, pad = line * 0.25f;
        const float wrap = std::max(b.x - a.x - 2 * pad, line * 3);
        const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(size_px, FLT_MAX, wrap, text.c_str());
        const bool large = (b.y - a.y) > display.y * 0.3f;
        float x = large ? a.x + pad * 2 : (a.x + b.x - size.x) * 0.5f;
        float y = large ? a.y + pad * 2 : (a.y + b.y - size.y) * 0.5f;
        if (!large && size.y + 2 * pad > b.y - a.y) y = b.y + pad;
        // The upper bound is raised to pad where the text is larger than the display, since
        // std::clamp requires its low bound not to exceed the high one.
        x = std::clamp(x, pad, std::max(pad, display.x - size.x - pad));
        y = std::clamp(y, pad, std::max(pad, display.y - size.y - pad));
        draw->AddRectFilled(ImVec2(x - pad, y - pad), ImVec2(x + size.x + pad, y + size.y + pad), rgba(0, 0, 0, 0.8f), pad);
        draw->AddText(ImGui::GetFont(), size_px, ImVec2(x, y), rgba(1, 1, 1, 1), text.c_str(), nullptr, wrap);
    }
    // The first of a few places that no control overlaps (else the middle).
    const char* hint = "Tap anywhere to play. Settings shows this again.";
    const ImVec2 size = ImGui::CalcTextSize(hint, nullptr, false, display.x * 0.4f);
    const float margin = line * 0.6f;
    ImVec2 at((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f);
    // True when the hint, with a margin round it, overlaps no framed control. It must filter the
    // controls as the loop above does, or the hint would dodge frames that are not drawn.
    const auto free_at = [&](ImVec2 p) {
        for (const Ref<TouchControl>& r : input->controls()) {
            const TouchControl* c = r.get();
            if (!c || !c->is_active_and_enabled() || !c->shown() || !c->layout_editable()) continue;
            const ScreenRect rect = c->screen_rect(screen);
            const float x0 = rect.left * display.x, x1 = (rect.left + rect.width) * display.x;
            const float y0 = (1 - rect.bottom - rect.height) * display.y, y1 = (1 - rect.bottom) * display.y;
            if (p.x - margin < x1 && x0 < p.x + size.x + margin && p.y - margin < y1 && y0 < p.y + size.y + margin)
                return false;
        }
        return true;
    };
    bool placed = false;
    // Twelve places, from the top down, and in each row the middle first, then left and right. If
    // none is free, `at` keeps the centre set above.
    for (const float fy : {0.1f, 0.28f, 0.46f, 0.64f}) {
        for (const float fx : {0.5f, 0.25f, 0.75f}) {
            const ImVec2 p(std::clamp(display.x * fx - size.x * 0.5f, margin, std::max(margin, display.x - size.x - margin)),
                           display.y * fy);
            if (free_at(p)) {
                at = p;
                placed = true;
                break;
            }
        }
        if (placed) break;
    }
    draw->AddRectFilled(ImVec2(at.x - line * 0.6f, at.y - line * 0.4f), ImVec2(at.x + size.x + line * 0.6f, at.y + size.y + line * 0.4f),
                        rgba(0, 0, 0, 0.8f), line * 0.3f);
    draw->AddText(ImGui::GetFont(), line, at, rgba(1, 0.9f, 0.5f, 1), hint, nullptr, display.x * 0.4f);
}

// Must directly follow the widget's own ImGui call, as it asks for the last item's rect. Dimmed
// buttons are recorded too, so a press on one does not fall through to the game. Texts are not: on
// a panel without a background, presses on them pass.
void UiSystem::cover_last_item(const std::string& name) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    covered_.push_back({a.x / display.x, a.y / display.y, b.x / display.x, b.y / display.y});
    covered_names_.push_back(name);
}

void UiSystem::draw_touch_controls(float display_w, float display_h) {
    const InputSystem* input = scene_.find_service<InputSystem>();
    if (!input) return;
    control_shapes_.begin(input->state().screen_size(), {display_w, display_h}, ImGui::GetFontSize());
    for (const Ref<HudDrawing>& r : hud_drawings_) {
        const HudDrawing* d = r.get();
        if (!d || !d->is_active_and_enabled()) continue;
        // Set again for each drawing, so a layer or opacity changed in one draw() does not carry
        // over into the next.
        control_shapes_.set_layer(ShapeLayer::under);
        control_shapes_.set_opacity(1);
        d->draw(control_shapes_);
    }
    for (const Ref<TouchControl>& r : input->controls()) {
        const TouchControl* c = r.get();
        if (!c || !c->is_active_and_enabled() || !c->shown()) continue;
        control_shapes_.set_layer(ShapeLayer::under);
        control_shapes_.set_opacity(c->opacity());
        c->draw(control_shapes_);
    }
    draw_control_shapes(control_shapes_);
}


namespace {

// Keeps a window at least `margin` from the edges: 100 wide on a display of 800 with margin 5, x
// stays within 5 to 695. One too large for the display is pinned to the top-left margin.
void keep_on_screen(ImVec2& pos, ImVec2 size, float display_w, float display_h, float margin) {
    pos = ImVec2(std::clamp(pos.x, margin, std::max(margin, display_w - margin - size.x)),
                 std::clamp(pos.y, margin, std::max(margin, display_h - margin - size.y)));
}

}  // namespace

// Where a panel goes this frame. A panel with a place keeps it where its
// widgets fit; where they would not (thumb-sized buttons on a small screen),
// its columns wrap or multiply and it grows about its centre, staying on the
// screen. Display units, origin top-left.

UiSystem::PanelPlace UiSystem::fit_panel(UIPanel& p, float display_w, float display_h) {
    PanelPlace out;
    out.columns = UIPanel::k_columns_rule.apply(p.columns, 1);
    if (!p.has_rect()) {
        // Without a designed size, pos is the bottom-left corner and not the top-left; draw_panel
        // passes the matching pivot.
        out.pos = ImVec2(p.left * display_w, (1.0f - p.bottom) * display_h);
        out.row_height = metrics_.thumb_pixels;
        return out;
    }
    out.fixed = true;
    place(p, ImVec2(0, 0), ImVec2(display_w, display_h), out.pos, out.size);
    out.designed_pos = out.pos;
    out.designed_size = out.size;
    widgets_scratch_.clear();
    collect_children(p.game_object(), widgets_scratch_);
    int flowing = 0;
    float least = 0;
    // Widgets with a rect of their own scale with the panel and take no part in the flow, so they
    // do not make it grow.
    for (const UIElement* w : widgets_scratch_)
        if (!w->has_rect()) {
            ++flowing;
            least = std::max(least, least_width(*w));
        }
    widgets_scratch_.clear();
    // Nothing flows, so the panel keeps its designed rect, and column_width stays 0 for draw_panel
    // to fill in.
    if (flowing == 0) return out;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float margin = k_margin_mm * metrics_.pixels_per_mm;
    const float title = p.title.empty() ? 0.0f : ImGui::GetFontSize() + style.FramePadding.y * 2;
    const ImVec2 pad = style.WindowPadding;
    // fit_flow works on the inner area, so margins, title and padding come off the limits; title
    // and padding also come off the size and go back on in `grown`.
    const float most_w = display_w - 2 * margin - 2 * pad.x, most_h = display_h - 2 * margin - title - 2 * pad.y;
    const FlowFit fit = fit_flow(flowing, out.columns, least, out.size.x - 2 * pad.x, out.size.y - title - 2 * pad.y, most_w,
                                 most_h, metrics_.thumb_pixels, style.ItemSpacing.x);
    const ImVec2 grown(fit.width + 2 * pad.x, fit.height + title + 2 * pad.y);
    // Grows about the centre: a panel 200 wide at x 100 that grows to 260 moves to x 70, before
    // the screen's edges are considered.
    if (grown.x > out.size.x || grown.y > out.size.y) {
        const ImVec2 centre(out.pos.x + out.size.x * 0.5f, out.pos.y + out.size.y * 0.5f);
        out.size = ImVec2(std::max(out.size.x, grown.x), std::max(out.size.y, grown.y));
        out.pos = ImVec2(centre.x - out.size.x * 0.5f, centre.y - out.size.y * 0.5f);
        keep_on_screen(out.pos, out.size, display_w, display_h, margin);
    }
    out.columns = fit.columns;
    out.column_width = fit.column_width;
    out.row_height = fit.row_height;
    return out;
}

namespace {

bool overlap(ImVec2 pa, ImVec2 sa, ImVec2 pb, ImVec2 sb) {
    return pa.x < pb.x + sb.x && pb.x < pa.x + sa.x && pa.y < pb.y + sb.y && pb.y < pa.y + sa.y;
}

}  // namespace

// Panels the level kept apart stay apart when they grow: the later one moves
// off the earlier one on the side where the level put it, and when the
// screen's edge stops it the earlier one moves the other way.
void UiSystem::separate_panels(std::vector<PanelPlace>& places, float display_w, float display_h) {
    const float margin = k_margin_mm * metrics_.pixels_per_mm;
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    // Moving one pair apart may push a panel onto a third, so the pairs are gone through again.
    // Four passes bound the work; what still overlaps after them stays so.
    for (int pass = 0; pass < 4; ++pass)
        for (size_t i = 0; i < places.size(); ++i)
            for (size_t j = i + 1; j < places.size(); ++j) {
                PanelPlace& a = places[i];
                PanelPlace& b = places[j];
                // Left alone are auto-sized panels, whose size is not known here, pairs the level
                // itself laid over each other, and pairs that do not collide.
                if (!a.fixed || !b.fixed || overlap(a.designed_pos, a.designed_size, b.designed_pos, b.designed_size) ||
                    !overlap(a.pos, a.size, b.pos, b.size))
                    continue;
                // Since the designed rects do not overlap, at least one side holds. The vertical
                // one is used when a panel is both below and beside the other.
                const bool b_below = b.designed_pos.y >= a.designed_pos.y + a.designed_size.y;
                const bool b_above = b.designed_pos.y + b.designed_size.y <= a.designed_pos.y;
                const bool b_right = b.designed_pos.x >= a.designed_pos.x + a.designed_size.x;
                if (b_below || b_above) {
                    // With a at 80 to 240, b 140 high and a gap of 10, b goes to 250. On a display
                    // 340 high with margin 5 it is stopped at 195 and still overlaps, so a moves
                    // up to 195 - 10 - 160 = 25.
                    b.pos.y = b_below ? a.pos.y + a.size.y + gap : a.pos.y - gap - b.size.y;
                    keep_on_screen(b.pos, b.size, display_w, display_h, margin);
                    if (overlap(a.pos, a.size, b.pos, b.size)) {
                        a.pos.y = b_below ? b.pos.y - gap - a.size.y : b.pos.y + b.size.y + gap;
                        keep_on_screen(a.pos, a.size, display_w, display_h, margin);
                    }
                } else {
                    // Neither above nor below, so the designed rects stood side by side, and not
                    // right means left.
                    b.pos.x = b_right ? a.pos.x + a.size.x + gap : a.pos.x - gap - b.size.x;
                    keep_on_screen(b.pos, b.size, display_w, display_h, margin);
                    if (overlap(a.pos, a.size, b.pos, b.size)) {
                        a.pos.x = b_right ? b.pos.x - gap - a.size.x : b.pos.x + b.size.x + gap;
                        keep_on_screen(a.pos, a.size, display_w, display_h, margin);
                    }
                }
            }
}

// Opens the panel's ImGui window at the place fit_panel and separate_panels chose, records its
// area and places its widgets. The window cannot be moved, resized or reached by gamepad
// navigation.
void UiSystem::draw_panel(UIPanel& p, const PanelPlace& at, float display_w, float display_h) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (p.title.empty()) flags |= ImGuiWindowFlags_NoTitleBar;
    if (!p.background) flags |= ImGuiWindowFlags_NoBackground;
    Flow flow;
    flow.columns = at.columns;
    flow.column_width = at.column_width;
    flow.row_height = at.row_height;
    if (at.fixed) {
        ImGui::SetNextWindowPos(at.pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(at.size, ImGuiCond_Always);
    } else {
        // Sized to its content, its bottom-left corner at (left, bottom).
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
        // Pivot (0, 1) makes the given point the bottom-left corner, so the panel grows upwards
        // and to the right with its content.
        ImGui::SetNextWindowPos(at.pos, ImGuiCond_Always, ImVec2(0, 1));
    }
    // NaN and infinity give an opaque background; std::clamp would not repair a NaN.
    const float alpha = std::isfinite(p.background_alpha) ? std::clamp(p.background_alpha, 0.0f, 1.0f) : 1.0f;
    const Vector3 c = p.background_color;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(c.x, c.y, c.z, alpha));

    // ### keeps the window's identity when its title changes; the handle slot
    // is reused after a panel is freed, so ImGui's list of windows stays small.
    char name[256];
    std::snprintf(name, sizeof name, "%s###ui_panel_%u", p.title.c_str(), p.handle_index());
    ImGui::Begin(name, nullptr, flags);
    // Stacking follows the order of drawing in each frame, not the last click, so a child panel
    // stays over its parent.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Without a background the gaps between widgets belong to the game; buttons and sliders still
    // record themselves through cover_last_item.
    if (p.background) {
        const ImVec2 a = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
        covered_.push_back({a.x / display_w, a.y / display_h, (a.x + s.x) / display_w, (a.y + s.y) / display_h});
        covered_names_.push_back(p.title);
    }
    flow.start = ImGui::GetCursorPos();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    if (at.fixed && flow.column_width <= 0)
        flow.column_width = std::max(1.0f, (ImGui::GetContentRegionAvail().x - spacing * static_cast<float>(flow.columns - 1)) /
                                               static_cast<float>(flow.columns));
    widgets_scratch_.clear();
    collect_children(p.game_object(), widgets_scratch_);
    for (UIElement* w : widgets_scratch_) place_widget(*w, flow);
    widgets_scratch_.clear();
    ImGui::End();
    ImGui::PopStyleColor();
}

// The widgets of a panel in hierarchy order: those on its own object, then
// its children's, depth first, leaving out the subtrees of other panels.
void UiSystem::collect_children(GameObject& o, std::vector<UIElement*>& out) {
    // An inactive object hides its whole subtree, so the walk stops here. A disabled widget is
    // skipped alone, and its object's children are still visited.
    if (!o.active_in_hierarchy()) return;
    for (const auto& comp : o.components()) {
        auto* w = dynamic_cast<UIElement*>(comp.get());
        if (!w || dynamic_cast<UIPanel*>(w) || !w->is_active_and_enabled() || !finite_rect(*w)) continue;
        out.push_back(w);
    }
    for (Transform* child : o.transform().children()) {
        GameObject& co = child->game_object();
        // Matches UIElement::panel(): the nearest panel of those widgets is the other one, and
        // collecting them here too would draw them twice.
        if (co.get_component<UIPanel>()) continue;
        collect_children(co, out);
    }
}

// The narrowest a flowing widget may be and still show its label whole.
float UiSystem::least_width(const UIElement& w) const {
    // A label plus its frame padding; a slider also gets room for its value, measured as ": 0.00".
    // Text can wrap, so a thumb's width is enough for it.
    const ImGuiStyle& style = ImGui::GetStyle();
    if (auto* b = dynamic_cast<const UIButton*>(&w))
        return ImGui::CalcTextSize(b->label.c_str()).x + style.FramePadding.x * 2;
    if (auto* s = dynamic_cast<const UISlider*>(&w))
        return ImGui::CalcTextSize(s->label.c_str()).x + ImGui::CalcTextSize(": 0.00").x + style.FramePadding.x * 2;
    return metrics_.thumb_pixels;
}

void UiSystem::place_widget(UIElement& w, Flow& flow) {
    // The handle index keeps ImGui's ids apart when two widgets of a panel have the same label.
    ImGui::PushID(static_cast<int>(w.handle_index()));
    if (w.has_rect()) {
        // The fractions refer to the content region, inside title and padding. Such a widget does
        // not advance the flow.
        const ImVec2 lo = ImGui::GetWindowContentRegionMin(), hi = ImGui::GetWindowContentRegionMax();
        ImVec2 pos, size;
        place(w, lo, ImVec2(hi.x - lo.x, hi.y - lo.y), pos, size);
        ImGui::SetCursorPos(pos);
        draw_widget(w, size.x, size.y);
    } else {
        if (flow.column == 0) flow.x = 0;
        ImGui::SetCursorPos(ImVec2(flow.start.x + flow.x, flow.start.y + flow.y));
        draw_widget(w, flow.column_width, dynamic_cast<UIText*>(&w) ? 0.0f : flow.row_height);
        const ImVec2 item = ImGui::GetItemRectSize();
        const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
        flow.tallest = std::max(flow.tallest, item.y);
        // With two columns of 100 and spacing 10 the second widget starts at x 110; the third
        // begins a new row at x 0, lower by the taller of the first two plus the spacing.
        flow.x += (flow.column_width > 0 ? flow.column_width : item.x) + spacing.x;
        if (++flow.column >= flow.columns) {
            flow.column = 0;
            flow.y += flow.tallest + spacing.y;
            flow.tallest = 0;
        }
    }
    ImGui::PopID();
}

// Gives a widget without a panel a bare window of its own, with no padding, so the widget fills
// the rect exactly. Without a rect `size` stays 0 x 0, which draw_widget takes as natural size.
void UiSystem::draw_standalone(UIElement& e, float display_w, float display_h) {
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing;
    ImVec2 pos, size;
    if (e.has_rect()) {
        place(e, ImVec2(0, 0), ImVec2(display_w, display_h), pos, size);
        ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    } else {
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowPos(ImVec2(e.left * display_w, (1.0f - e.bottom) * display_h), ImGuiCond_Always, ImVec2(0, 1));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    char name[64];
    std::snprintf(name, sizeof name, "###ui_widget_%u", e.handle_index());
    ImGui::Begin(name, nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::PushID(static_cast<int>(e.handle_index()));
    draw_widget(e, size.x, size.y);
    ImGui::PopID();
    ImGui::End();
    ImGui::PopStyleVar();
}

// At the cursor, `width` x `height` (0: natural size).
void UiSystem::draw_widget(UIElement& w, float width, float height) {
    if (auto* b = dynamic_cast<UIButton*>(&w)) {
        const bool unavailable = b->unavailable();
        const char* label = b->label.c_str();
        if (unavailable) {
            // Its label keeps the button's id, so it is the same button to ImGui.
            format_scratch_.assign(b->label).append("\nneeds keyboard###").append(b->label);
            label = format_scratch_.c_str();
        }
        const bool disabled = !b->interactable || unavailable;
        if (disabled) ImGui::BeginDisabled();
        if (ImGui::Button(label, ImVec2(width, height))) queue_click(*b);
        if (disabled) ImGui::EndDisabled();
        cover_last_item(b->label);
    } else if (auto* s = dynamic_cast<UISlider*>(&w)) {
        // The label sits inside the bar with the value; '%' in it is printed as is.
        format_scratch_.clear();
        // The string becomes the printf format for the value, so a label "Fog %" goes in as "Fog
        // %%: %.2f".
        for (char ch : s->label) {
            format_scratch_ += ch;
            if (ch == '%') format_scratch_ += '%';
        }
        if (!s->label.empty()) format_scratch_ += ": ";
        format_scratch_ += s->whole_numbers ? "%.0f" : "%.2f";
        ImGui::SetNextItemWidth(width > 0 ? width : ImGui::GetFontSize() * 14.0f);
        // As tall as asked: a thumb's bar and grab.
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        // A slider's height is its text plus twice the vertical padding: for a height of 40 and
        // text of 18 the padding is 11. With height 0 the style's own padding wins.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(padding.x, std::max(padding.y, (height - ImGui::GetFontSize()) * 0.5f)));
        ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, std::max(ImGui::GetStyle().GrabMinSize, height * 0.5f));
        float v = s->value;
        if (ImGui::SliderFloat("##slider", &v, s->lowest(), s->highest(), format_scratch_.c_str(),
                               ImGuiSliderFlags_AlwaysClamp))
            s->set_value(v);
        ImGui::PopStyleVar(2);
        cover_last_item(s->label);
    } else if (auto* t = dynamic_cast<UIText*>(&w)) {
        const float scale = UIText::k_font_scale_rule.apply(t->font_scale, 1.0f);
        // Set before the text is measured, so wrapping and alignment use the scaled size. It goes
        // back to 1 at the end, because the scale belongs to the window and would reach the next
        // widget.
        ImGui::SetWindowFontScale(scale);
        const Vector3 c = t->color;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c.x, c.y, c.z, 1));
        // With a width it wraps and aligns inside it; without one (a panel
        // sized to its content) it keeps its natural width.
        const ImVec2 at = ImGui::GetCursorPos();
        float offset = 0;
        if (width > 0) {
            // Text 120 wide in a width of 200 moves right by 40 when centred and by 80 when
            // right-aligned.
            const ImVec2 text = ImGui::CalcTextSize(t->text.c_str(), nullptr, false, width);
            if (t->align == TextAlign::center) offset = std::max(0.0f, (width - text.x) * 0.5f);
            if (t->align == TextAlign::right) offset = std::max(0.0f, width - text.x);
        }
        ImGui::SetCursorPos(ImVec2(at.x + offset, at.y));
        ImGui::PushTextWrapPos(width > 0 ? at.x + width : -1.0f);
        ImGui::TextUnformatted(t->text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::SetWindowFontScale(1.0f);
    }
}

// Shows the lines of overlay_lines in a window that takes no input and is not entered in covered_,
// so a press on it goes to whatever lies beneath.
void UiSystem::draw_overlay() {
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    // The top-right corner: menus tend to sit on the left.
    const float margin = ImGui::GetFontSize() * 0.6f;
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - margin, margin), ImGuiCond_Always, ImVec2(1, 0));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("###ui_frame_overlay", nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    for (const std::string& line : overlay_lines()) ImGui::TextUnformatted(line.c_str());
    ImGui::End();
}

// The game dimmed behind it, a small window in the middle with the two buttons.

namespace {

// A level's name as the menus show it: its file's name without folder or ".json".
std::string level_title(const std::string& choice) {
    // "levels/cave.json" becomes "cave". The size check keeps a file named just ".json" as it is,
    // and a choice ending in '/' is shown whole, since its name would be empty.
    std::string name = choice.substr(choice.find_last_of('/') == std::string::npos ? 0 : choice.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) name.resize(name.size() - 5);
    return name.empty() ? choice : name;
}

const char* on_off(bool v) { return v ? "on" : "off"; }

}  // namespace

// The page of the menus that shows: the game dimmed behind it and a window in
// the middle whose buttons are a thumb high, in as many columns as the
// screen's height needs.
void UiSystem::draw_menu_page() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The background list lies behind ImGui's windows, so this dims the game and not the level's
    // panels.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), display, rgba(0, 0, 0, 0.45f));
    covered_.push_back({0, 0, 1, 1});  // every press is the menus' while a page shows
    covered_names_.emplace_back();

    // The page's labels, for the width of its columns.
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* title = "Paused";
    int count = 0;
    float least = 0;
    // The items counted here must be the ones the page's draw function puts out, under the same
    // conditions; otherwise the grid would be fitted for a wrong number of rows.
    auto measure = [&](const std::string& label) {
        ++count;
        least = std::max(least, ImGui::CalcTextSize(label.c_str()).x + style.FramePadding.x * 2);
    };
    switch (page_) {
        case Page::none: return;
        case Page::pause:
            for (const char* l : {"Resume", "Settings", "Edit controls", "Levels", "Quit"}) measure(l);
            // Takes back the count of a button that draw_pause_buttons leaves out; its label still
            // counts towards the width.
            if (!controls_editor()) --count;
            if (level_choices_.empty()) --count;
            break;
        case Page::settings:
            title = "Settings";
            // Measured with a sample value and not the present one, so the columns keep their
            // width as values change.
            for (const SettingField& f : setting_fields())
                if (f.shown) measure(std::string(f.label) + (f.number ? ": 0.00" : ": off"));
            measure("Quality: medium (fixed)");
            measure("Controls help");
            measure("Back");
            break;
        case Page::levels:
            title = "Levels";
            for (const std::string& c : level_choices_) measure(level_title(c));
            measure("Back");
            break;
    }
    least = std::max(least, metrics_.thumb_pixels * 2.5f);  // a page's buttons are wide enough to read at a glance
    const float margin = k_margin_mm * metrics_.pixels_per_mm;
    const float title_h = ImGui::GetFontSize() + style.FramePadding.y * 2;
    const ImVec2 pad = style.WindowPadding;
    // Asks for one column and no height: the window is as tall as its rows, and fit_flow adds
    // columns when those would not fit the display.
    const FlowFit fit = fit_flow(count, 1, least, least, 0, display.x - 2 * margin - 2 * pad.x,
                                 display.y - 2 * margin - title_h - 2 * pad.y, metrics_.thumb_pixels, style.ItemSpacing.x);

    // The page takes a gamepad's focus (the d-pad moves it, A presses); the
    // level's own panels and the HUD never do.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(fit.width + 2 * pad.x, fit.height + title_h + 2 * pad.y), ImGuiCond_Always);
    char name[64];
    std::snprintf(name, sizeof name, "%s###ui_menu_page", title);
    ImGui::Begin(name, nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    page_origin_ = Vector2(ImGui::GetCursorPos().x, ImGui::GetCursorPos().y);
    if (page_ == Page::pause) draw_pause_buttons(fit);
    if (page_ == Page::settings) draw_settings_items(fit);
    if (page_ == Page::levels) draw_level_buttons(fit);
    ImGui::End();
}

namespace {

// Puts the cursor at the grid's `index`-th place and counts it.
void at_place(const FlowFit& fit, int& index, ImVec2 start, float spacing) {
    // Filled row by row: in 3 columns, index 4 is row 1, column 1. The max guards against dividing
    // by zero.
    const int row = index / std::max(fit.columns, 1), column = index % std::max(fit.columns, 1);
    ImGui::SetCursorPos(ImVec2(start.x + static_cast<float>(column) * (fit.column_width + spacing),
                               start.y + static_cast<float>(row) * (fit.row_height + spacing)));
    ++index;
}

}  // namespace

bool UiSystem::menu_button(const char* label, const FlowFit& fit, int& index) {
    at_place(fit, index, ImVec2(page_origin_.x, page_origin_.y), ImGui::GetStyle().ItemSpacing.x);
    const bool pressed = ImGui::Button(label, ImVec2(fit.column_width, fit.row_height));
    cover_last_item(label);
    return pressed;
}

void UiSystem::draw_pause_buttons(const FlowFit& fit) {
    int i = 0;
    if (menu_button("Resume", fit, i)) pause_action_ = PauseAction::resume;
    if (menu_button("Settings", fit, i)) pause_action_ = PauseAction::settings;
    // Without a layout to edit, && keeps the button from being drawn and its place from being
    // counted, so the ones after it close up.
    if (controls_editor() && menu_button("Edit controls", fit, i)) pause_action_ = PauseAction::edit_controls;
    if (!level_choices_.empty() && menu_button("Levels", fit, i)) pause_action_ = PauseAction::levels;
    if (menu_button("Quit", fit, i)) pause_action_ = PauseAction::quit;
}

// Sliders change the game as they move and are kept when let go; the
// switches are kept at once.
void UiSystem::draw_settings_items(const FlowFit& fit) {
    int i = 0;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 start(page_origin_.x, page_origin_.y);
    std::string label;
    for (const SettingField& f : setting_fields()) {
        if (!f.shown) continue;
        ImGui::PushID(f.name);
        if (f.toggle) {
            label = str(f.label, ": ", on_off(editing_.*(f.toggle)));
            int at = i;
            at_place(fit, at, start, style.ItemSpacing.x);
            if (ImGui::Button(label.c_str(), ImVec2(fit.column_width, fit.row_height))) {
                PlayerSettings s = settings();
                s.*(f.toggle) = !(s.*(f.toggle));
                change_settings(s);
            }
            cover_last_item(f.label);
            ++i;
        } else {
            int at = i;
            at_place(fit, at, start, style.ItemSpacing.x);
            label = str(f.label, ": %.2f");
            ImGui::SetNextItemWidth(fit.column_width);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                ImVec2(style.FramePadding.x, std::max(style.FramePadding.y, (fit.row_height - ImGui::GetFontSize()) * 0.5f)));
            ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, std::max(style.GrabMinSize, fit.row_height * 0.5f));
            float v = editing_.*(f.number);
            if (ImGui::SliderFloat("##setting", &v, f.least, f.most, label.c_str(), ImGuiSliderFlags_AlwaysClamp)) {
                // During a drag the new value is applied to the scene from editing_ and not yet
                // stored; the rule gets the old value as its fallback.
                editing_.*(f.number) = f.rule.apply(v, editing_.*(f.number));
                apply_player_settings(scene_, editing_, settings_store().forced_quality);
            }
            // True on the frame the slider is let go after a change, so the store is written once
            // for a drag and not at each step.
            if (ImGui::IsItemDeactivatedAfterEdit()) {
                PlayerSettings kept = settings();  // the rest as stored (the host may have changed the last level)
                kept.*(f.number) = editing_.*(f.number);
                change_settings(kept);
            }
            ImGui::PopStyleVar(2);
            cover_last_item(f.label);
            ++i;
        }
        ImGui::PopID();
    }
    // The quality: the level's, then each in turn; the start's choice holds over it.
    const SettingsStore& store = settings_store();
    const std::optional<RenderQuality> q = settings().render_quality;
    // "fixed": the start's choice (the page's ?quality=, the command line's --quality).
    label = store.forced_quality ? str("Quality: ", render_quality_name(*store.forced_quality), " (fixed)")
                                 : str("Quality: ", q ? render_quality_name(*q) : "level's");
    int at = i++;
    at_place(fit, at, start, style.ItemSpacing.x);
    if (store.forced_quality) ImGui::BeginDisabled();
    if (ImGui::Button(label.c_str(), ImVec2(fit.column_width, fit.row_height))) {
        static constexpr std::optional<RenderQuality> k_order[] = {std::nullopt, RenderQuality::automatic, RenderQuality::low,
                                                                    RenderQuality::medium, RenderQuality::high};
        size_t next = 0;
        // Steps to the next choice and wraps round: medium at 3 goes to high at 4, and high to (4
        // + 1) % 5 = 0, the level's own. A value not in the list also goes to 0.
        for (size_t k = 0; k < std::size(k_order); ++k)
            if (k_order[k] == q) next = (k + 1) % std::size(k_order);
        PlayerSettings s = settings();
        s.render_quality = k_order[next];
        change_settings(s);
    }
    if (store.forced_quality) ImGui::EndDisabled();
    cover_last_item("Quality");
    at = i++;
    at_place(fit, at, start, style.ItemSpacing.x);
    if (ImGui::Button("Controls help", ImVec2(fit.column_width, fit.row_height))) {
        PlayerSettings s = settings();
        s.controls_overlay_seen = false;
        change_settings(s);
    }
    cover_last_item("Controls help");
    at = i++;
    at_place(fit, at, start, style.ItemSpacing.x);
    if (ImGui::Button("Back", ImVec2(fit.column_width, fit.row_height))) pause_action_ = PauseAction::back;
    cover_last_item("Back");
}

void UiSystem::draw_level_buttons(const FlowFit& fit) {
    int i = 0;
    for (size_t k = 0; k < level_choices_.size(); ++k) {
        // Levels in different folders may have the same title; the index keeps their ids apart.
        ImGui::PushID(static_cast<int>(k));
        if (menu_button(level_title(level_choices_[k]).c_str(), fit, i)) {
            pause_action_ = PauseAction::level;
            picked_level_ = k;
        }
        ImGui::PopID();
    }
    if (menu_button("Back", fit, i)) pause_action_ = PauseAction::back;
}

std::vector<std::string> UiSystem::overlay_lines() const {
    std::vector<std::string> out;
    out.push_back(format("%.1f fps  (median of %d frames)", static_cast<double>(stats_.median_fps()), stats_.count()));
    out.push_back(format("frame %.2f ms  (longest %.2f ms)", stats_.median_frame_seconds() * 1000.0,
                         stats_.longest_frame_seconds() * 1000.0));
    out.push_back(format("physics steps: %d this frame, %.2f a frame, %.1f ms each", stats_.last_steps(),
                         static_cast<double>(stats_.mean_steps()), scene_.time().fixed_delta() * 1000.0));
    if (const PhysicsWorld* w = scene_.find_service<PhysicsWorld>()) {
        const PhysicsBodyCount n = w->body_count();
        out.push_back(format("bodies %d (%d asleep), static colliders %d, triggers %d, characters %d", n.rigid_bodies,
                             n.sleeping, n.static_colliders, n.triggers, n.characters));
    }
    // Only where something draws: headless runs gather no frames.
    if (const RenderSystem* rs = scene_.find_service<RenderSystem>(); rs && rs->backend()) {
        const DrawList& last = rs->last_draw_list();
        const DrawQuality& q = last.quality;
        // In auto, the rung of its ladder the choice stands on; the last is the floor it stops at.
        std::string choice;
        if (rs->quality_setting() == RenderQuality::automatic) {
            // The rung counts from 0 and is shown from 1: rung 2 of 3 reads "step 3 of 3, the
            // lowest".
            const int rung = rs->quality_controller().rung(), rungs = QualityController::rung_count();
            choice = format(" (auto, step %d of %d%s)", rung + 1, rungs, rung + 1 == rungs ? ", the lowest" : "");
        }
        // The size is that of the last draw list, scaled: 1920 x 1080 at 0.75 reads 75% and 1440 x
        // 810.
        out.push_back(format("render quality %s%s, %.0f%% resolution (%d x %d), shadow taps %d, lights per surface %d",
                             render_quality_name(q.level), choice.c_str(),
                             static_cast<double>(q.resolution_scale) * 100.0,
                             static_cast<int>(std::lround(static_cast<float>(last.width) * q.resolution_scale)),
                             static_cast<int>(std::lround(static_cast<float>(last.height) * q.resolution_scale)),
                             q.shadow_taps, q.max_lights));
    }
    out.push_back(format("scene objects %zu", scene_.object_count()));
    return out;
}

}  // namespace warren
