#pragma once
// The scene's menus: scene.service<UiSystem>() (UiSystem::of(scene)).
// UIPanel, UIButton, UISlider and UIText register here while enabled. The
// components hold every value; this system
//   - in begin_frame (right after the input is sampled): carries out the
//     button presses ImGui saw while drawing the previous frame, flips the
//     frame-rate overlay when F3 goes down, and opens or closes the pause
//     menu when Escape does;
//   - in end_frame: records the frame's length and physics steps;
//   - in build_imgui (called by the window's ui_draw, inside an ImGui frame,
//     after the scene has rendered): draws the pieces of the view that
//     draw themselves (HudDrawing), the on-screen controls (each
//     gives its shapes, TouchControl::draw), the widgets outside any panel
//     (the controls' labels), over them the shown panels with their widgets,
//     the ads, the overlay and the page of the menus that shows.
// Headless runs never call build_imgui, so the menus cost nothing there and
// code and tests press buttons with UIButton::click.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/input/control_draw_list.h"
#include "engine/input/input_state.h"
#include "engine/input/keys.h"
#include "engine/scene/scene.h"
#include "engine/ui/frame_stats.h"
#include "engine/ui/player_settings.h"

namespace warren {

class HudDrawing;
class UIElement;
class UIPanel;
class UIButton;
class TouchLayout;

// A rectangle in normalised screen units with the origin at the top-left
// corner (the way the window's devices report positions).
struct UiRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// How big the menus are drawn on a screen of `display_w` x `display_h`
// pixels: text and buttons sized by the screen's physical size, so a button
// is at least about 9 mm, a thumb's width. `pixels_per_mm` is the host's
// (InputSystem::pixels_per_mm); 0 (not told) assumes a phone held sideways,
// whose screen is about k_assumed_screen_mm tall.
struct MenuMetrics {
    float pixels_per_mm = 0;  // the one used
    float text_pixels = 0;    // the text's height
    float thumb_pixels = 0;   // the least side of a button or a slider
    float style_scale = 1;    // times the style's paddings and roundings
};
inline constexpr float k_assumed_screen_mm = 62;
inline constexpr float k_thumb_mm = 9;
MenuMetrics menu_metrics(float display_w, float display_h, float pixels_per_mm);

// How a flow of `count` widgets, each at least `least_width` wide, fits a
// window whose inner area is `width` x `height` and may grow to `most_width`
// x `most_height`: `columns` as asked where they are wide enough, fewer where
// not, more where the rows would not fit the height; each row `row_height`
// (a thumb, or less only when nothing else fits).
struct FlowFit {
    int columns = 1, rows = 0;
    float width = 0, height = 0;  // the inner area it takes
    float column_width = 0, row_height = 0;
};
FlowFit fit_flow(int count, int columns, float least_width, float width, float height, float most_width,
                 float most_height, float thumb, float spacing);

class UiSystem : public SceneSystem {
public:
    explicit UiSystem(Scene& scene);
    ~UiSystem() override;
    static UiSystem& of(Scene& scene) { return scene.service<UiSystem>(); }

    int order() const override { return -900; }  // after the input (-1000), before the game's systems
    void begin_frame(Scene&) override;
    void end_frame(Scene&) override;

    // ---- registration (the elements call these while enabled) ----------------
    void add(UIElement& e);
    void remove(UIElement& e);
    const std::vector<Ref<UIElement>>& elements() const { return elements_; }
    // The pieces of the view drawn over the game (hud_drawing.h), in the order they were enabled.
    void add(HudDrawing& d);
    void remove(HudDrawing& d);
    const std::vector<Ref<HudDrawing>>& hud_drawings() const { return hud_drawings_; }

    // ---- drawing ------------------------------------------------------------------
    // Issues the ImGui calls for this frame; needs a current ImGui context
    // between ImGui::NewFrame and ImGui::Render, and does nothing without one.
    void build_imgui();
    // A press that ImGui saw: the button's click() runs at the next begin_frame.
    void queue_click(UIButton& b);
    size_t queued_clicks() const { return clicks_.size(); }

    // What the last build_imgui drew that takes touches: the panels with a
    // background, and every button and slider. A finger or mouse press that
    // begins inside one belongs to the menus, not to the game.
    bool covers(float x, float y) const;
    const std::vector<UiRect>& covered() const { return covered_; }
    // What each of covered() is: a button's or a slider's label, a panel's
    // title, "" for the rest (a screen-wide cover, an ad).
    const std::vector<std::string>& covered_names() const { return covered_names_; }
    // The sizes the last build_imgui used.
    const MenuMetrics& metrics() const { return metrics_; }

    // ---- the frame-rate overlay ----------------------------------------------------
    bool overlay_visible() const { return overlay_visible_; }
    void set_overlay_visible(bool v) { overlay_visible_ = v; }
    Key overlay_key = Key::f3;
    const FrameStats& stats() const { return stats_; }
    // The overlay's text, a line each: frame rate, frame time, physics steps,
    // what the physics world holds (when the scene has one), scene objects.
    std::vector<std::string> overlay_lines() const;

    // ---- the pause menu ---------------------------------------------------------------
    // pause_key opens it and closes it again. It offers Resume, Settings,
    // Edit controls (where the level has a TouchLayout), Levels (where the
    // host gave level_choices) and Quit, which asks the host to close
    // (quit_requested; in the browser the host goes back to its list). While
    // it shows the game stands still: the clock's scale is 0 (the scale it
    // had comes back on resume), the pointer is free, and the whole screen is
    // the menu's, so no press reaches the game.
    //
    // The Settings and Levels pages open from the pause, or from a level's
    // own menu (MenuLinks) without stopping the clock; either covers the
    // whole screen while it shows, and Back (or pause_key) returns to where
    // it was opened from.
    Key pause_key = Key::escape;
    bool paused() const { return paused_; }
    void pause();
    void resume();
    enum class Page : uint8_t { none, pause, settings, levels };
    Page page() const { return page_; }
    void open_settings();
    void open_levels();  // nothing when there are no level choices
    void close_page();   // back to the pause when paused, else to the game
    // The level's layout editor of the on-screen controls, when it has one.
    TouchLayout* controls_editor() const;
    // Closes the menus and begins editing the controls; false without an editor.
    bool edit_controls();

    // ---- the player's settings (player_settings.h) -------------------------------------
    // The host's store, kept across the levels it loads; without one the
    // settings live in memory. Setting it puts its settings into the scene.
    void set_settings_store(std::shared_ptr<SettingsStore> store);
    SettingsStore& settings_store();
    // The store itself, for the next level's menus.
    std::shared_ptr<SettingsStore> shared_settings_store() {
        settings_store();
        return settings_;
    }
    const PlayerSettings& settings() { return settings_store().settings(); }
    // Takes `s`: into the scene now, and into the store (which writes its file).
    void change_settings(const PlayerSettings& s);
    // Quit pressed: the window loop ends after this frame.
    void request_quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }
    // The levels a host can switch to (names as the host loads them), and
    // the one the player picked from the menus: the host loads it after this
    // frame and clears the request. Empty: none picked.
    void set_level_choices(std::vector<std::string> names) { level_choices_ = std::move(names); }
    const std::vector<std::string>& level_choices() const { return level_choices_; }
    void request_level(std::string name) { requested_level_ = std::move(name); }
    const std::string& requested_level() const { return requested_level_; }
    void clear_level_request() { requested_level_.clear(); }

    // ---- the controls overlay ----------------------------------------------------
    // Shown over the game once, when on-screen controls first show to a touch
    // player (a touch device, or after the first finger) and the player's
    // settings say it has not been seen: every control framed with what it
    // does (TouchControl::help). One tap anywhere closes it, and the settings
    // keep that it was seen; Settings' "Controls help" shows it again. It
    // stops nothing: the game runs on under it.
    bool controls_help_visible() const { return controls_help_; }
    // Off: this run never shows it (a host's option; the settings' flag stays as it is).
    void set_controls_help_allowed(bool on) { controls_help_allowed_ = on; }

    // ---- the pointer while a menu needs it (UIPanel::free_cursor) ------------------
    // The first hold saves the pointer's state and frees it; the last release
    // puts the saved state back.
    void hold_free_cursor();
    void release_free_cursor();
    int free_cursor_holds() const { return free_cursor_holds_; }

private:
    struct Flow;
    void draw_touch_controls(float display_w, float display_h);
    struct PanelPlace;
    PanelPlace fit_panel(UIPanel& p, float display_w, float display_h);
    void separate_panels(std::vector<PanelPlace>& places, float display_w, float display_h);
    void draw_panel(UIPanel& p, const PanelPlace& at, float display_w, float display_h);
    void draw_standalone(UIElement& e, float display_w, float display_h);
    void collect_children(GameObject& o, std::vector<UIElement*>& out);
    void place_widget(UIElement& w, Flow& flow);
    void draw_widget(UIElement& w, float width, float height);
    float least_width(const UIElement& w) const;
    void draw_overlay();
    void draw_menu_page();
    void update_controls_help(const InputState& in);
    void draw_controls_help();
    void draw_pause_buttons(const FlowFit& fit);
    void draw_settings_items(const FlowFit& fit);
    void draw_level_buttons(const FlowFit& fit);
    bool menu_button(const char* label, const FlowFit& fit, int& index);
    void cover_last_item(const std::string& name);
    void apply_settings();

    Scene& scene_;
    std::vector<Ref<UIElement>> elements_;  // in the order they were enabled
    std::vector<Ref<HudDrawing>> hud_drawings_;
    std::vector<Ref<UIButton>> clicks_, clicks_running_;
    std::vector<UIPanel*> panels_scratch_;  // this frame's panels, by depth (never kept)
    std::vector<int> depth_scratch_;
    std::vector<UiRect> covered_;
    std::vector<std::string> covered_names_;
    MenuMetrics metrics_;
    std::vector<UIElement*> widgets_scratch_;  // one panel's flowing widgets (never kept)
    std::vector<PanelPlace> places_scratch_;   // this frame's panels' places, as panels_scratch_
    ControlDrawList control_shapes_;  // this frame's, kept for its storage
    std::string format_scratch_;
    FrameStats stats_;
    bool overlay_visible_ = false;
    bool controls_help_ = false, controls_help_tapped_ = false, controls_help_allowed_ = true;
    bool paused_ = false, quit_requested_ = false;
    std::vector<std::string> level_choices_;
    std::string requested_level_;
    float scale_before_pause_ = 1;
    enum class PauseAction : uint8_t { none, resume, quit, settings, levels, back, edit_controls, level };
    PauseAction pause_action_ = PauseAction::none;  // pressed while drawing, carried out at begin_frame
    size_t picked_level_ = 0;                        // with PauseAction::level
    Page page_ = Page::none;
    std::shared_ptr<SettingsStore> settings_;
    PlayerSettings editing_;  // the settings page's values while a slider is dragged
    Vector2 page_origin_;     // where the page's first button goes, window-local
    int free_cursor_holds_ = 0;
    bool saved_cursor_visible_ = true;
    CursorLock saved_cursor_lock_ = CursorLock::none;
};

}  // namespace warren
