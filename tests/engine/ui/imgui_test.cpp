// The menus drawn by ImGui with no window: a context of our own, a display
// size, the mouse set by hand. Presses, drags, placement and what takes touches.

#include <gtest/gtest.h>
#include <imgui.h>

#include <unistd.h>

#include <filesystem>

#include "engine/input/input_system.h"
#include "engine/input/touch_layout.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/ui/menu_links.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_slider.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/imgui_driver.h"
#include "tests/engine/ui/ui_test_components.h"

using namespace warren;
using warren::test::bind;
using warren::test::Counter;

namespace {

constexpr float k_w = 1000, k_h = 500;  // the display, in ImGui units

struct ImGuiFixture : ::testing::Test, warren::test::ImGuiDriver {
    Scene scene;
    UiSystem& ui = UiSystem::of(scene);
    GameObject& manager = scene.create_object("Manager");
    Counter& counter = manager.add_component<Counter>();

    ImGuiFixture() : ImGuiDriver(k_w, k_h) {
        AudioSystem::force_null_backend(true);  // the settings reach the sound; no device is opened
        drive(ui);
    }

    // The centre of the last drawn widget or panel named `name`, in display
    // units; off the display when nothing of that name was drawn.
    ImVec2 centre_of(const std::string& name) const {
        for (size_t i = ui.covered().size(); i-- > 0;)
            if (ui.covered_names()[i] == name) {
                const UiRect r = ui.covered()[i];
                return ImVec2(0.5f * (r.x0 + r.x1) * k_w, 0.5f * (r.y0 + r.y1) * k_h);
            }
        ADD_FAILURE() << "nothing named \"" << name << "\" was drawn";
        return ImVec2(-1, -1);
    }

    // The last covered rect (the last widget drawn), in display units.
    ImVec4 last_rect() const {
        const UiRect r = ui.covered().back();
        return ImVec4(r.x0 * k_w, r.y0 * k_h, r.x1 * k_w, r.y1 * k_h);
    }
};

TEST_F(ImGuiFixture, AnImGuiPressCallsTheBindingAtTheStartOfTheNextFrame) {
    GameObject& menu = scene.create_object("Menu");
    UIPanel& panel = menu.add_component<UIPanel>();
    panel.title = "Items";
    UIButton& b = scene.create_object("Crate", &menu).add_component<UIButton>();
    b.label = "Crate";
    b.on_click = {bind(manager, "Counter", "Add", 2)};

    draw();
    const ImVec4 r = last_rect();
    ASSERT_GT(r.z - r.x, 1.0f);
    const float cx = 0.5f * (r.x + r.z), cy = 0.5f * (r.y + r.w);
    tap(cx, cy);
    EXPECT_EQ(ui.queued_clicks(), 1u);
    EXPECT_EQ(counter.total, 0);  // not while drawing
    scene.frame(0.02f);
    EXPECT_EQ(counter.total, 2);

    // A tap beside the button presses nothing.
    tap(r.z + 30, cy);
    scene.frame(0.02f);
    EXPECT_EQ(counter.total, 2);
}

// Normalised rects count from the bottom-left corner, like the touch controls.
TEST_F(ImGuiFixture, RectsCountFromTheBottomLeft) {
    GameObject& hud = scene.create_object("Hud");
    UIButton& standalone = hud.add_component<UIButton>();
    standalone.left = 0.8f;
    standalone.bottom = 0.1f;
    standalone.width = 0.15f;
    standalone.height = 0.2f;
    draw();
    const ImVec4 r = last_rect();
    EXPECT_NEAR(r.x, 800, 1);
    EXPECT_NEAR(r.z, 950, 1);
    EXPECT_NEAR(r.y, 350, 1);  // 500 * (1 - 0.1 - 0.2)
    EXPECT_NEAR(r.w, 450, 1);

    // Inside a panel: the same fractions of the panel's inner area.
    hud.set_active(false);
    GameObject& menu = scene.create_object("Menu");
    UIPanel& panel = menu.add_component<UIPanel>();
    panel.left = 0;
    panel.bottom = 0;
    panel.width = 0.5f;
    panel.height = 1;
    UIButton& inner = scene.create_object("Close", &menu).add_component<UIButton>();
    inner.left = 0.5f;
    inner.bottom = 0;
    inner.width = 0.5f;
    inner.height = 0.25f;
    draw();
    ASSERT_EQ(ui.covered().size(), 2u);  // the panel (it has a background), then its button
    EXPECT_NEAR(ui.covered()[0].x1 * k_w, 500, 1);
    const float pad = ImGui::GetStyle().WindowPadding.x, inner_size = 500 - 2 * pad;
    const ImVec4 ir = last_rect();
    EXPECT_NEAR(ir.x, pad + 0.5f * inner_size, 1);
    EXPECT_NEAR(ir.z, 500 - pad, 1);
    EXPECT_NEAR(ir.y, 500 - pad - 0.25f * inner_size, 1);
    EXPECT_NEAR(ir.w, 500 - pad, 1);
}

TEST_F(ImGuiFixture, DraggingASliderCannotLeaveItsRange) {
    GameObject& menu = scene.create_object("Menu");
    menu.add_component<UIPanel>();
    UISlider& s = scene.create_object("Look", &menu).add_component<UISlider>();
    s.min_value = 0.5f;
    s.max_value = 3;
    s.value = 1;
    draw();
    const ImVec4 r = last_rect();
    const float cy = 0.5f * (r.y + r.w);
    draw(r.x + 5, cy, false);
    draw(r.x + 5, cy, true);
    draw(r.x + 5000, cy, true);  // far past the right end
    EXPECT_FLOAT_EQ(s.value, 3);
    draw(-5000, cy, true);
    EXPECT_FLOAT_EQ(s.value, 0.5f);
    draw(-5000, cy, false);
}

// A panel without a background takes touches only on its widgets, so a
// see-through layout over the whole screen leaves the joysticks working.
TEST_F(ImGuiFixture, OnlyBackgroundsAndWidgetsTakeTouches) {
    GameObject& hud = scene.create_object("Hud");
    UIPanel& see_through = hud.add_component<UIPanel>();
    see_through.background = false;
    see_through.left = see_through.bottom = 0;
    see_through.width = see_through.height = 1;
    scene.create_object("Fire", &hud).add_component<UIButton>();
    GameObject& pause = scene.create_object("Pause");
    UIPanel& menu = pause.add_component<UIPanel>();
    menu.left = 0.6f;
    menu.bottom = 0.6f;
    menu.width = menu.height = 0.3f;

    draw();
    const UiRect fire = ui.covered().front();
    EXPECT_TRUE(ui.covers(0.5f * (fire.x0 + fire.x1), 0.5f * (fire.y0 + fire.y1)));
    EXPECT_FALSE(ui.covers(0.5f, 0.7f));   // empty see-through area
    EXPECT_TRUE(ui.covers(0.75f, 0.25f));  // inside the pause menu (top-left origin)

    pause.set_active(false);
    draw();
    EXPECT_FALSE(ui.covers(0.75f, 0.25f));
}

// Escape opens the pause menu: the clock stops, the pointer is let go and
// the whole screen is the menu's. Resume (or Escape again) puts the game's
// clock and pointer back as they were; Quit asks the window to close.
TEST_F(ImGuiFixture, EscapePausesTheGameAndTheMenuResumesOrQuits) {
    InputSystem& input = scene.service<InputSystem>();
    InputState& in = input.state();
    in.set_cursor_lock(CursorLock::locked);
    in.set_cursor_visible(false);
    scene.time().set_scale(0.5f);  // slow motion before the pause comes back after it
    auto escape = [&] {
        input.push_key(Key::escape, true);
        scene.frame(0.02f);
        input.push_key(Key::escape, false);
        scene.frame(0.02f);
    };
    auto expect_playing = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(ui.paused());
        EXPECT_EQ(scene.time().scale(), 0.5f);
        EXPECT_EQ(in.cursor_lock(), CursorLock::locked);
        EXPECT_FALSE(in.cursor_visible());
        scene.frame(0.08f);
        EXPECT_GT(scene.steps_last_frame(), 0) << "the game runs";
    };
    // The menu's buttons, drawn, found by their labels, in display units.
    auto button = [&](const char* label) {
        draw();
        return centre_of(label);
    };

    scene.frame(0.02f);
    draw();
    EXPECT_FALSE(ui.covers(0.5f, 0.5f)) << "no menu yet";
    expect_playing("at start");

    escape();
    EXPECT_TRUE(ui.paused());
    EXPECT_EQ(scene.time().scale(), 0.0f);
    EXPECT_EQ(in.cursor_lock(), CursorLock::none);
    EXPECT_TRUE(in.cursor_visible());
    scene.frame(0.08f);
    EXPECT_EQ(scene.steps_last_frame(), 0) << "no physics while paused";
    EXPECT_EQ(scene.time().delta(), 0.0f);
    draw();
    for (float x : {0.01f, 0.5f, 0.99f}) EXPECT_TRUE(ui.covers(x, 0.9f)) << "presses anywhere are the menu's, x " << x;

    const ImVec2 resume = button("Resume");
    tap(resume.x, resume.y);
    EXPECT_TRUE(ui.paused()) << "carried out at the next frame";
    scene.frame(0.02f);
    expect_playing("after Resume");
    draw();
    EXPECT_FALSE(ui.covers(0.5f, 0.9f));

    escape();
    EXPECT_TRUE(ui.paused());
    escape();
    expect_playing("after Escape again");

    escape();
    const ImVec2 quit = button("Quit");
    EXPECT_FALSE(ui.quit_requested());
    tap(quit.x, quit.y);
    scene.frame(0.02f);
    EXPECT_TRUE(ui.quit_requested());
}

// The pause's pages: Settings changes what the game is given, Levels asks the
// host for a level, Edit controls closes the menus and starts the editor;
// the buttons a level cannot use are not shown.
TEST_F(ImGuiFixture, ThePausesPagesReachTheSettingsTheLevelsAndTheControlsEditor) {
    InputSystem& input = scene.service<InputSystem>();
    auto escape = [&] {
        input.push_key(Key::escape, true);
        scene.frame(0.02f);
        input.push_key(Key::escape, false);
    };
    auto press = [&](const char* label) {
        draw();
        const ImVec2 at = centre_of(label);
        tap(at.x, at.y);
        scene.frame(0.02f);  // carried out at the next frame
    };
    auto drawn = [&](const char* name) {
        draw();
        for (const std::string& n : ui.covered_names())
            if (n == name) return true;
        return false;
    };

    escape();
    ASSERT_TRUE(ui.paused());
    EXPECT_TRUE(drawn("Resume") && drawn("Settings") && drawn("Quit"));
    EXPECT_FALSE(drawn("Edit controls")) << "the level has no layout editor";
    EXPECT_FALSE(drawn("Levels")) << "the host offers no levels";

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("warren_pause_pages_" + std::to_string(::getpid()));
    TouchLayout& layout = scene.create_object("Layout").add_component<TouchLayout>();
    layout.config_dir = dir.string();
    ui.set_level_choices({"levels/first.json", "levels/second.json"});
    EXPECT_TRUE(drawn("Edit controls") && drawn("Levels"));

    press("Settings");
    EXPECT_EQ(ui.page(), UiSystem::Page::settings);
    EXPECT_TRUE(ui.paused());
    press("Invert look");
    EXPECT_TRUE(ui.settings().invert_look);
    EXPECT_TRUE(input.options().invert_look) << "the input has it at once";
    press("Left-handed controls");
    EXPECT_TRUE(input.options().hud_mirrored);
    press("Back");
    EXPECT_EQ(ui.page(), UiSystem::Page::pause);

    press("Levels");
    EXPECT_EQ(ui.page(), UiSystem::Page::levels);
    EXPECT_TRUE(drawn("first"));
    press("second");
    EXPECT_EQ(ui.requested_level(), "levels/second.json") << "the host loads it";
    press("Back");

    press("Edit controls");
    EXPECT_FALSE(ui.paused());
    EXPECT_EQ(ui.page(), UiSystem::Page::none);
    EXPECT_TRUE(layout.editing());
    layout.end_layout_edit();
    std::filesystem::remove_all(dir);
}

// A slider of the settings page moves the game as it is dragged and is kept
// once, when it is let go.
TEST_F(ImGuiFixture, ASettingsSliderIsKeptWhenLetGo) {
    ui.open_settings();
    EXPECT_FALSE(ui.paused()) << "opened from a level's menu, the game goes on";
    draw();
    const size_t at = [&] {
        for (size_t i = 0; i < ui.covered_names().size(); ++i)
            if (ui.covered_names()[i] == "Volume") return i;
        return size_t{0};
    }();
    ASSERT_EQ(ui.covered_names()[at], "Volume");
    const UiRect r = ui.covered()[at];
    const float y = 0.5f * (r.y0 + r.y1) * k_h;
    const float right = r.x1 * k_w - 2, left = r.x0 * k_w + 2;
    draw(right, y, false);
    draw(right, y, true);
    for (int i = 1; i <= 5; ++i) draw(right + (left - right) * static_cast<float>(i) / 5, y, true);
    EXPECT_LT(scene.service<AudioSystem>().master_volume(), 0.1f) << "heard while dragging";
    EXPECT_EQ(ui.settings().master_volume, 1.0f) << "not kept yet";
    draw(left, y, false);
    EXPECT_LT(ui.settings().master_volume, 0.1f);
    scene.frame(0.08f);
    EXPECT_GT(scene.steps_last_frame(), 0) << "the clock runs behind a page opened over the game";
}

// A level's own menu opens the pages through MenuLinks; its press over the
// running game holds the pointer free until the page closes, and the pause
// key closes the page rather than pausing.
TEST_F(ImGuiFixture, ALevelsMenuOpensThePagesOverTheRunningGame) {
    InputState& in = scene.service<InputSystem>().state();
    in.set_cursor_lock(CursorLock::locked);
    GameObject& menu = scene.create_object("Menu");
    MenuLinks& links = menu.add_component<MenuLinks>();
    links.open_settings();
    EXPECT_EQ(ui.page(), UiSystem::Page::settings);
    EXPECT_EQ(in.cursor_lock(), CursorLock::none);
    draw();
    EXPECT_TRUE(ui.covers(0.01f, 0.99f)) << "the page takes every press";
    scene.service<InputSystem>().push_key(Key::escape, true);
    scene.frame(0.02f);
    EXPECT_EQ(ui.page(), UiSystem::Page::none);
    EXPECT_FALSE(ui.paused());
    EXPECT_EQ(in.cursor_lock(), CursorLock::locked);

    LogCapture said;
    links.open_levels();
    links.edit_controls();
    EXPECT_EQ(ui.page(), UiSystem::Page::none) << "no levels offered, no editor";
    EXPECT_EQ(said.count("open_levels"), 1u) << said.text();
    EXPECT_EQ(said.count("edit_controls", "TouchLayout"), 1u) << said.text();
}

}  // namespace
