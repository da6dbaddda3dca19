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
//     after the scene has rendered): draws the on-screen controls (each
//     gives its shapes, TouchControl::draw), the shown panels with their
//     widgets, and the overlay.
// Headless runs never call build_imgui, so the menus cost nothing there and
// code and tests press buttons with UIButton::click.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/input/control_draw_list.h"
#include "engine/input/input_state.h"
#include "engine/input/keys.h"
#include "engine/scene/scene.h"
#include "engine/ui/frame_stats.h"

namespace warren {

class UIElement;
class UIPanel;
class UIButton;

// A rectangle in normalised screen units with the origin at the top-left
// corner (the way the window's devices report positions).
struct UiRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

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

    // ---- the frame-rate overlay ----------------------------------------------------
    bool overlay_visible() const { return overlay_visible_; }
    void set_overlay_visible(bool v) { overlay_visible_ = v; }
    Key overlay_key = Key::f3;
    const FrameStats& stats() const { return stats_; }
    // The overlay's text, a line each: frame rate, frame time, physics steps,
    // what the physics world holds (when the scene has one), scene objects.
    std::vector<std::string> overlay_lines() const;

    // ---- the pause menu ---------------------------------------------------------------
    // pause_key opens it and closes it again; its Resume button closes it and
    // its Quit button asks the window to close (quit_requested). While it
    // shows the game stands still: the clock's scale is 0 (the scale it had
    // comes back on resume), the pointer is free, and the whole screen is the
    // menu's, so no press reaches the game. Drawn, it covers the whole
    // screen, then its Resume and Quit buttons (the last two of covered()).
    Key pause_key = Key::escape;
    bool paused() const { return paused_; }
    void pause();
    void resume();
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

    // ---- the pointer while a menu needs it (UIPanel::free_cursor) ------------------
    // The first hold saves the pointer's state and frees it; the last release
    // puts the saved state back.
    void hold_free_cursor();
    void release_free_cursor();
    int free_cursor_holds() const { return free_cursor_holds_; }

private:
    struct Flow;
    void draw_touch_controls(float display_w, float display_h);
    void draw_panel(UIPanel& p, float display_w, float display_h);
    void draw_standalone(UIElement& e, float display_w, float display_h);
    void draw_children(GameObject& o, UIPanel& p, Flow& flow);
    void place_widget(UIElement& w, Flow& flow);
    void draw_widget(UIElement& w, float width, float height);
    void draw_overlay();
    void draw_pause_menu();
    void cover_last_item();

    Scene& scene_;
    std::vector<Ref<UIElement>> elements_;  // in the order they were enabled
    std::vector<Ref<UIButton>> clicks_, clicks_running_;
    std::vector<UIPanel*> panels_scratch_;  // this frame's panels, by depth (never kept)
    std::vector<int> depth_scratch_;
    std::vector<UiRect> covered_;
    ControlDrawList control_shapes_;  // this frame's, kept for its storage
    std::string format_scratch_;
    FrameStats stats_;
    bool overlay_visible_ = false;
    bool paused_ = false, quit_requested_ = false;
    std::vector<std::string> level_choices_;
    std::string requested_level_;
    float scale_before_pause_ = 1;
    enum class PauseAction : uint8_t { none, resume, quit };
    PauseAction pause_action_ = PauseAction::none;  // pressed while drawing, carried out at begin_frame
    int free_cursor_holds_ = 0;
    bool saved_cursor_visible_ = true;
    CursorLock saved_cursor_lock_ = CursorLock::none;
};

}  // namespace warren
