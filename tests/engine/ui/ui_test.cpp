// Menus without a window: presses, bindings, sliders, panels, the pointer,
// the overlay's numbers, and a menu read from a level file.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/ui/frame_stats.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_components.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_slider.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_test_components.h"

using namespace warren;
using warren::test::bind;
using warren::test::Counter;

namespace {

// Works menus, sliders, the pointer and the overlay by direct calls, with no window. A press
// either runs at once through click() or waits in the UiSystem's queue until the next
// scene.frame(), which also moves the overlay's numbers on. Bindings name an object, a component
// and an operation, and the Counter component records which of them ran. Most scenes are built in
// code; the last two tests load theirs from level text. Each test has a scene of its own, and with
// it its own UI, input and render services.
constexpr float k_dt = 0.02f;

// A manager object with a Counter, and a menu panel with one button in it.
struct MenuFixture : ::testing::Test {
    // The scene must stay the first member: the references below are bound to objects it creates,
    // and it is destroyed after them. The button's object is a child of the menu's, so hiding the
    // menu hides the button.
    Scene scene;
    GameObject& manager = scene.create_object("Manager");
    Counter& counter = manager.add_component<Counter>();
    GameObject& menu = scene.create_object("Menu");
    UIPanel& panel = menu.add_component<UIPanel>();
    GameObject& button_object = scene.create_object("Spawn", &menu);
    UIButton& button = button_object.add_component<UIButton>();
};

TEST_F(MenuFixture, ClickCallsEveryBindingInOrder) {
    button.on_click = {bind(manager, "Counter", "Pressed"), bind(manager, "Counter", "Add", 5), bind(manager, "Counter", "Pressed")};
    button.click();
    EXPECT_EQ(counter.calls, (std::vector<std::string>{"Pressed", "Add 5", "Pressed"}));
    // clicks() counts presses of the button, not the bindings run: one press here ran three.
    EXPECT_EQ(button.clicks(), 1);
    button.click();
    // Two presses with two Pressed bindings each make 4, and Add 5 run twice makes a total of 10.
    EXPECT_EQ(counter.presses, 4);
    EXPECT_EQ(counter.total, 10);
}

TEST_F(MenuFixture, HiddenOrDisabledButtonsIgnorePresses) {
    button.on_click = {bind(manager, "Counter", "Pressed")};
    struct Case {
        const char* what;
        std::function<void(bool)> hide;  // true hides, false shows again
    };
    // Two rows act on the menu and three on the button or its object, so a press must be refused
    // for what is above the button as well as for the button itself.
    const Case cases[] = {
        {"its panel's object is inactive", [&](bool h) { menu.set_active(!h); }},
        {"its own object is inactive", [&](bool h) { button_object.set_active(!h); }},
        {"the button is disabled", [&](bool h) { button.set_enabled(!h); }},
        {"its panel is disabled", [&](bool h) { panel.set_enabled(!h); }},
        {"it is not interactable", [&](bool h) { button.interactable = !h; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter runs on across the rows, so each compares with its own starting value.
        // Showing the button again and pressing it proves that the hiding alone stopped the first
        // press, and leaves the button usable for the next row.
        const int before = counter.presses;
        c.hide(true);
        button.click();
        EXPECT_EQ(counter.presses, before);
        c.hide(false);
        button.click();
        EXPECT_EQ(counter.presses, before + 1);
    }
}

TEST_F(MenuFixture, ABrokenBindingSaysWhichAndTheRestStillRun) {
    GameObject& gone = scene.create_object("Gone");
    gone.add_component<Counter>();
    button.on_click = {bind(gone, "Counter", "Pressed"), bind(manager, "Counter", "Nope"), bind(manager, "Counter", "Pressed")};
    scene.destroy(gone);
    // Carries out the destruction now, so the first binding's target is really gone by the time of
    // the click and the binding has to notice that by itself.
    scene.flush_destroyed();
    LogCapture log;
    button.click();
    // The first two bindings fail, each with its own message, and the third still runs once: a
    // failed binding does not end the list.
    EXPECT_EQ(counter.presses, 1);
    EXPECT_TRUE(log.contains("Counter.Pressed: its target is gone")) << log.text();
    EXPECT_TRUE(log.contains("Counter.Nope: no such operation")) << log.text();
}

// The pause button sits outside the menu it opens; pressing it twice leaves
// the menu as it was, and the game clock keeps running while it is open.
TEST_F(MenuFixture, TogglingAPanelTwiceLeavesItAsItWas) {
    // Made without a parent on purpose. As a child of the menu it would be hidden along with it,
    // and a hidden button ignores presses, so it could never open the menu.
    GameObject& pause = scene.create_object("PauseButton");
    UIButton& pause_button = pause.add_component<UIButton>();
    pause_button.on_click = {bind(menu, "UIPanel", "toggle")};
    // The menu starts closed, so the first toggle has to reach a panel whose own object is
    // inactive.
    menu.set_active(false);

    pause_button.click();
    EXPECT_TRUE(menu.active_self());
    EXPECT_TRUE(panel.shown());
    scene.frame(k_dt);
    scene.frame(k_dt);
    EXPECT_GT(scene.time().time(), 0.0);  // the game clock runs on under the menu
    pause_button.click();
    EXPECT_FALSE(menu.active_self());
    // The menu's button was not touched itself; it is no longer shown because its panel closed.
    EXPECT_FALSE(button.shown());
}

TEST_F(MenuFixture, PressesSeenWhileDrawingRunAtTheStartOfTheNextFrame) {
    // Stands for ImGui: the press is queued during drawing, after the frame.
    button.on_click = {bind(manager, "Counter", "Pressed")};
    UiSystem& ui = UiSystem::of(scene);
    scene.frame(k_dt);
    // Queueing runs nothing yet: bindings can destroy or hide objects, which must not happen while
    // the menu is being drawn. The next frame() runs the press and empties the queue.
    ui.queue_click(button);
    EXPECT_EQ(counter.presses, 0);
    scene.frame(k_dt);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(ui.queued_clicks(), 0u);

    // A button freed before its press comes round is skipped.
    ui.queue_click(button);
    // The queue still holds this press when the object is freed, so the next frame must find out
    // that the button is gone before using it. The fixture's button and button_object references
    // are dead after the flush and must not be used below it.
    scene.destroy(button_object);
    scene.flush_destroyed();
    scene.frame(k_dt);
    EXPECT_EQ(counter.presses, 1);
}

TEST(UISliderTest, ValueStaysInItsRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float min, max;
        bool whole;
        float set, expect;
    };
    // The slider starts at 1 in each row. Ends given the wrong way round are put in order first,
    // so 5 in 2 to 0 becomes 2. With whole numbers the result must be whole and also inside the
    // ends: between 0.5 and 2.5 that leaves 1 and 2, so 2.6 gives 2 and not 3, and -1 gives 1.
    const Case cases[] = {
        {"inside", 0, 2, false, 1.25f, 1.25f},
        {"below", 0, 2, false, -3, 0},
        {"above", 0, 2, false, 9, 2},
        {"the ends themselves", 0.5f, 2, false, 0.5f, 0.5f},
        {"a range the wrong way round", 2, 0, false, 5, 2},
        {"whole numbers round", 0, 10, true, 3.6f, 4},
        {"whole numbers inside fractional ends", 0.5f, 2.5f, true, 2.6f, 2},
        {"whole numbers below fractional ends", 0.5f, 2.5f, true, -1, 1},
        {"not a number keeps the old value", 0, 2, false, nan, 1},
        {"infinity keeps the old value", 0, 2, false, std::numeric_limits<float>::infinity(), 1},
    };
    Scene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UISlider& s = scene.create_object("Slider").add_component<UISlider>();
        s.min_value = c.min;
        s.max_value = c.max;
        s.whole_numbers = c.whole;
        // Written straight to the field, past set_value(), to give a known start. The value 1 lies
        // inside the range in each row, so the last two rows can tell a kept value from a clamped
        // one.
        s.value = 1;
        LogCapture log;
        s.set_value(c.set);
        EXPECT_FLOAT_EQ(s.value, c.expect);
        // The warning must appear for exactly the rows that set NaN or infinity; a finite value
        // out of range is clamped without it.
        EXPECT_EQ(log.contains("not a number"), !std::isfinite(c.set)) << log.text();
    }
}

TEST(UISliderTest, ALevelValueOutsideTheRangeIsClampedWhenItWakesAndWarned) {
    Scene scene;
    GameObject& o = scene.create_object("Sensitivity");
    o.set_active(false);  // woken when activated, like a level being loaded
    UISlider& s = o.add_component<UISlider>();
    // The range and the value are filled in while the object is still inactive, because the clamp
    // happens on waking and needs them in place.
    s.min_value = 0.1f;
    s.max_value = 3;
    s.value = 7;
    std::vector<std::string> warnings;
    s.configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("value 7 is outside 0.1 to 3; it starts at 3"), std::string::npos) << warnings[0];
    o.set_active(true);
    EXPECT_FLOAT_EQ(s.value, 3);
    // Awake kept what the level said, for the loader's warnings after it.
    warnings.clear();
    s.configuration_warnings(warnings);
    EXPECT_EQ(warnings.size(), 1u);
}

// Two menus that free the pointer: it stays free until the last one closes,
// then goes back to what the game had.
TEST(UICursorTest, FreeCursorPanelsHoldThePointerUntilTheLastCloses) {
    Scene scene;
    InputState& in = Input::of(scene);
    // The game's own state is locked and hidden, the opposite of what a menu asks for, so the
    // checks at the end can tell a real restore from a pointer left free.
    in.set_cursor_lock(CursorLock::locked);
    in.set_cursor_visible(false);
    GameObject& pause = scene.create_object("Pause");
    GameObject& inventory = scene.create_object("Inventory");
    // Inactive before the panels are added, so free_cursor is set before a panel is first shown.
    pause.set_active(false);
    inventory.set_active(false);
    pause.add_component<UIPanel>().free_cursor = true;
    inventory.add_component<UIPanel>().free_cursor = true;

    // The holds go 1, 2, 1, 0 through the steps below. Closing the first menu while the second is
    // open must not restore the pointer; the drop to 0 does.
    pause.set_active(true);
    EXPECT_EQ(in.cursor_lock(), CursorLock::none);
    EXPECT_TRUE(in.cursor_visible());
    inventory.set_active(true);
    pause.set_active(false);
    EXPECT_EQ(in.cursor_lock(), CursorLock::none);
    inventory.set_active(false);
    EXPECT_EQ(in.cursor_lock(), CursorLock::locked);
    EXPECT_FALSE(in.cursor_visible());
    EXPECT_EQ(UiSystem::of(scene).free_cursor_holds(), 0);
}

TEST(FrameOverlayTest, F3FlipsTheOverlay) {
    Scene scene;
    UiSystem& ui = UiSystem::of(scene);
    InputSystem& input = scene.service<InputSystem>();
    // The press flips the overlay and the release, in a frame of its own, leaves it alone. The
    // release is needed for the second round's press to count as a new one.
    for (bool expect : {true, false}) {
        input.push_key(Key::f3, true);
        scene.frame(k_dt);
        EXPECT_EQ(ui.overlay_visible(), expect);
        input.push_key(Key::f3, false);
        scene.frame(k_dt);
        EXPECT_EQ(ui.overlay_visible(), expect);
    }
}

TEST(FrameOverlayTest, StatsTakeTheMedianOfTheLastFrames) {
    // One long frame among steady ones does not move the median.
    Scene scene;
    UiSystem& ui = UiSystem::of(scene);
    // Sorted, the middle two of the ten frames are both 0.02 s, which gives 50 frames per second.
    // A mean would be 0.48 s over 10 frames, 0.048 s each, or about 21.
    for (int i = 0; i < 9; ++i) scene.frame(0.02f);
    scene.frame(0.3f);
    EXPECT_EQ(ui.stats().count(), 10);
    EXPECT_NEAR(ui.stats().median_fps(), 50.0f, 0.01f);
    EXPECT_NEAR(ui.stats().longest_frame_seconds(), 0.3f, 1e-6f);
    EXPECT_EQ(ui.stats().last_steps(), 15);  // 0.3 s of 0.02 s steps

    struct Case {
        const char* what;
        std::vector<float> seconds;
        float median;
    };
    // The even row sorts to 0.01, 0.02, 0.03, 0.04, and the middle two average 0.025. In the last
    // row zero, negative and NaN times are not counted at all, so 0.05 stands alone.
    const Case cases[] = {
        {"odd count", {0.03f, 0.01f, 0.02f}, 0.02f},
        {"even count: the mean of the middle two", {0.04f, 0.01f, 0.03f, 0.02f}, 0.025f},
        {"empty and unusable frames are skipped", {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.05f}, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameStats s;
        for (float f : c.seconds) s.add(f, 1);
        EXPECT_NEAR(s.median_frame_seconds(), c.median, 1e-6f);
    }
    // Only the last k_frames count: older ones fall out.
    FrameStats s;
    // Fills the window with slow frames, then adds just over half as many fast ones. With a window
    // of 4 that would leave one 1.0 and three 0.01, so the median is 0.01. Were old frames kept,
    // the slow ones would still outnumber the fast and the median would stay at 1.0.
    for (int i = 0; i < FrameStats::k_frames; ++i) s.add(1.0f, 0);
    for (int i = 0; i < FrameStats::k_frames / 2 + 1; ++i) s.add(0.01f, 2);
    EXPECT_EQ(s.count(), FrameStats::k_frames);
    EXPECT_NEAR(s.median_frame_seconds(), 0.01f, 1e-6f);
}

TEST(FrameOverlayTest, ShowsWhatThePhysicsWorldHolds) {
    Scene scene;
    UiSystem& ui = UiSystem::of(scene);
    // rfind() from position 0 can match at the very start and nowhere else, so this tests for a
    // prefix. The lines are asked for anew on each call, so a check after a later frame sees that
    // frame's numbers.
    auto has_line = [&](const std::string& start) {
        for (const std::string& l : ui.overlay_lines())
            if (l.rfind(start, 0) == 0) return true;
        return false;
    };
    scene.frame(k_dt);
    EXPECT_FALSE(has_line("bodies")) << "no physics world, no line";
    EXPECT_TRUE(has_line("scene objects 0"));

    GameObject& floor = scene.create_object("Floor");
    // A collider without a RigidBody counts as static. The crate has both, so it counts as a body
    // and its collider is not added to the static ones, which is why the line says 1 and 1.
    floor.add_component<BoxCollider>().set_size({10, 1, 10});
    GameObject& crate = scene.create_object("Crate");
    crate.transform().set_position({0, 3, 0});
    crate.add_component<BoxCollider>();
    crate.add_component<RigidBody>();
    scene.frame(k_dt);
    EXPECT_TRUE(has_line("bodies 1 (0 asleep), static colliders 1, triggers 0, characters 0"));
    EXPECT_TRUE(has_line("scene objects 2"));
}

TEST(FrameOverlayTest, ShowsTheRenderQualityOfTheLastFrameDrawn) {
    Scene scene;
    UiSystem& ui = UiSystem::of(scene);
    // Gives an empty string when the line is absent, so both its absence and its exact text can be
    // compared with EXPECT_EQ.
    auto line = [&]() -> std::string {
        for (const std::string& l : ui.overlay_lines())
            if (l.rfind("render quality", 0) == 0) return l;
        return "";
    };
    scene.frame(k_dt);
    EXPECT_EQ(line(), "") << "nothing draws: no line";

    RenderSystem& rs = scene.service<RenderSystem>();
    // The null backend lets frames count as drawn without a graphics device. Together with the
    // tagged camera it is enough for the next frame to bring up the line.
    rs.set_backend(std::make_shared<NullRenderBackend>());
    GameObject& cam = scene.create_object("Camera");
    cam.set_tag(k_main_camera_tag);
    cam.add_component<Camera>();
    scene.frame(k_dt);
    EXPECT_EQ(line(),
              "render quality high (auto, step 1 of 8), 100% resolution (1280 x 720), shadow taps 9, lights per surface 8");
    // Frames far too slow for long enough take auto down to its floor, and the line says so.
    for (int i = 0; i < 1000; ++i) rs.add_frame_time(0.1f);
    // The line tells of the last frame drawn, so the new step shows after another frame. 40%
    // applies to each side: 1280 x 720 becomes 512 x 288.
    scene.frame(k_dt);
    EXPECT_EQ(line(), "render quality low (auto, step 8 of 8, the lowest), 40% resolution (512 x 288), shadow taps 1, "
                      "lights per surface 1");
    // A fixed quality ends the automatic steps, so the step part goes from the line. Fixed low is
    // not auto's lowest step, though both are called low: it draws at 50%, 640 x 360, where auto
    // had gone down to 40%.
    rs.set_quality_override(RenderQuality::low);
    scene.frame(k_dt);
    EXPECT_EQ(line(), "render quality low, 50% resolution (640 x 360), shadow taps 1, lights per surface 1");
}

// A menu made in a level file: the button's binding names the manager by path.
TEST(UILevelTest, AButtonFromALevelFileCallsItsBinding) {
    // The level text names components by type, so they must be registered before it is loaded, the
    // test's own Counter included. The registry is shared by the whole process and not part of the
    // scene.
    register_ui_components(ComponentRegistry::instance());
    ComponentRegistry::instance().add<Counter>();
    Scene scene;
    const char* level = R"({
      "objects": [
        { "name": "Manager", "components": [ { "type": "Counter" } ] },
        { "name": "Menu", "components": [ { "type": "UIPanel", "title": "Items", "columns": 2 } ],
          "children": [
            { "name": "Crate", "components": [
              { "type": "UIButton", "label": "Crate",
                "on_click": [ { "target": "@/Manager", "call": "Counter.Add", "arg": 3 } ] } ] },
            { "name": "Sensitivity", "components": [
              { "type": "UISlider", "label": "Look", "min_value": 0.1, "max_value": 4, "value": 9 } ] }
          ] }
      ]
    })";
    LoadResult r = load_level_text(scene, level, "menu.json");
    ASSERT_TRUE(r.ok) << r.error;
    // The slider's 9 lies outside 0.1 to 4, which is a warning and not an error: the level still
    // loads, and the slider starts at 4. The message gives the object's path so the entry can be
    // found in the file.
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("/Menu/Sensitivity: UISlider: value 9 is outside 0.1 to 4; it starts at 4"), std::string::npos)
        << r.warnings[0];

    // The press goes through the path "@/Manager" to an object outside the menu and passes on the
    // 3 from "arg".
    scene.find("Menu/Crate")->get_component<UIButton>()->click();
    EXPECT_EQ(scene.find("Manager")->get_component<Counter>()->total, 3);
    EXPECT_FLOAT_EQ(scene.find("Menu/Sensitivity")->get_component<UISlider>()->value, 4);
}

// A button whose click clicks itself would recurse until the stack ran out.
TEST(UILevelTest, AButtonThatClicksItselfIsRefusedAtLoad) {
    register_ui_components(ComponentRegistry::instance());
    Scene scene;
    const char* level = R"({"objects": [
      { "name": "Menu", "components": [ { "type": "UIPanel" } ],
        "children": [ { "name": "Loop", "components": [ { "type": "UIButton",
          "on_click": [ { "target": "@/Menu/Loop", "call": "UIButton.click" } ] } ] } ] } ]})";
    LoadResult r = load_level_text(scene, level, "menu.json");
    EXPECT_FALSE(r.ok);
    // The circle is found from the bindings alone, before anything is clicked. The 4 is the line
    // of the level text that holds on_click, so adding or joining lines in that string changes the
    // expected message; the [0] is the binding's place in the list.
    EXPECT_EQ(r.error, "menu.json:4: /Menu/Loop: UIButton.on_click[0]: bindings call each other in a circle: "
                       "/Menu/Loop UIButton.click -> /Menu/Loop UIButton.click");
}

}  // namespace
