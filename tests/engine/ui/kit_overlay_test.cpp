// The advertising service's ads and the layout editor drawn by ImGui with no
// window: what takes touches, and the ad's presses reaching the service.

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_layout.h"
#include "engine/scene/scene.h"
#include "engine/services/ad_service.h"
#include "engine/ui/hud_drawing.h"
#include "engine/ui/ui_system.h"
#include "tests/engine/ui/imgui_driver.h"

using namespace warren;

namespace {

// Drives ads, the banner, the layout editor and a drawn piece of the view through hand-made ImGui
// frames, and checks the covered rects, the events heard and the vertices produced. scene.frame()
// moves the services on and draw() builds the picture. A tap made while drawing reaches the ad
// service only at the next scene.frame(), so the tests alternate the two.
constexpr float k_w = 1000, k_h = 500;  // the display, in ImGui units

// Keeps every event as a word in order of arrival, failures and completions included, so a test
// compares the whole sequence at once and an unexpected event shows up in it.
class Watcher : public Component, public AdShowListener {
    WARREN_COMPONENT(Watcher)
public:
    std::vector<std::string> heard;
    void on_show_failure(const std::string&, AdShowError e, const std::string&) override { heard.push_back(ad_error_name(e)); }
    void on_show_start(const std::string&) override { heard.push_back("start"); }
    void on_show_click(const std::string&) override { heard.push_back("click"); }
    void on_show_complete(const std::string&, AdCompletion c) override { heard.push_back(ad_completion_name(c)); }
};

// A piece of the view: one red line across the display's middle.
class Streak : public HudDrawing {
    WARREN_COMPONENT(Streak)
public:
    void draw(ControlDrawList& out) const override {
        // Pure red, so the last test can recognise this line by the colour of its vertices.
        out.line({100, 250}, {900, 250}, {1, 0, 0, 1}, 4);
    }
};

// The ImGuiDriver base is built before the members and destroyed after them, so the ImGui context
// outlives the scene and its UiSystem.
struct KitImGui : ::testing::Test, warren::test::ImGuiDriver {
    Scene scene;
    UiSystem& ui = UiSystem::of(scene);
    AdService& ads = AdService::of(scene);
    Watcher& watcher = scene.create_object("Watcher").add_component<Watcher>();

    KitImGui() : ImGuiDriver(k_w, k_h) {
        drive(ui);
        AdConfig c;
        // With no delays, one scene.frame() after a request is enough for it to take effect.
        c.initialize_delay = c.load_delay = c.show_delay = c.delay_jitter = 0;
        c.rewarded_seconds = 0.5f;
        ads.configure(c);
        ads.initialize("1", true, true, nullptr);
        scene.frame(0.02f);
    }
    // Steps and draws in turn, because an ad's countdown runs only while it is seen; stepping the
    // scene alone would not bring the close button.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            scene.frame(0.02f);
            draw();
        }
    }
};

TEST_F(KitImGui, AFullScreenAdTakesEveryTouchWaitsForItsCloseButtonAndCountsClicks) {
    ads.load("Rewarded_Android", nullptr);
    scene.frame(0.02f);
    ads.show("Rewarded_Android", &watcher);
    scene.frame(0.02f);
    ASSERT_NE(ads.showing(), nullptr);
    draw();
    ASSERT_EQ(ui.covered().size(), 1u);
    const UiRect all = ui.covered()[0];
    EXPECT_TRUE(all.x0 == 0 && all.y0 == 0 && all.x1 == 1 && all.y1 == 1);

    tap(500, 300);  // the ad's body
    EXPECT_EQ(watcher.heard, std::vector<std::string>{"start"}) << "carried out at the next frame";
    scene.frame(0.02f);
    EXPECT_EQ(watcher.heard, (std::vector<std::string>{"start", "click"}));

    // Past its countdown, drawn: it waits. The close button sits at the top right.
    frames(60);
    ASSERT_NE(ads.showing(), nullptr);
    const float font = ImGui::GetFontSize(), pad = font * 0.8f;
    // The button's centre is worked out from the font size, so this must follow the ad's drawn
    // layout. With a 13-unit font, pad is 10.4 and the tap lands at about (947, 25).
    tap(k_w - pad - font * 3.25f, pad + font * 1.1f);
    scene.frame(0.02f);
    // No second "click": the press on the close button does not count as one on the ad.
    EXPECT_EQ(watcher.heard, (std::vector<std::string>{"start", "click", "COMPLETED"}));
    draw();
    EXPECT_TRUE(ui.covered().empty()) << "the ad is gone";
}

TEST_F(KitImGui, TheBannerIsAStripAtItsPlace) {
    ads.load_banner("Banner_Android", watcher, [] {}, [](const std::string&) {});
    scene.frame(0.02f);
    ads.show_banner("Banner_Android");
    scene.frame(0.02f);
    draw();
    ASSERT_EQ(ui.covered().size(), 1u);
    const UiRect r = ui.covered()[0];
    EXPECT_NEAR(0.5f * (r.x0 + r.x1), 0.5f, 1e-3f) << "centred";
    // Covered rects count from the top left, so 0.99 is the lower edge, 5 of the 500 units above
    // the bottom.
    EXPECT_NEAR(r.y1, 0.99f, 1e-3f) << "at the bottom, a margin up";
    EXPECT_LT(r.y1 - r.y0, 0.2f);
    ads.set_banner_position(BannerPosition::top_right);
    draw();
    EXPECT_NEAR(ui.covered()[0].y0, 0.01f, 1e-3f);
    // The side margin is the same length as the top one: 0.01 * 500 = 5 units, which is 0.005 of
    // the 1000-unit width, so the right edge is at 0.995.
    EXPECT_NEAR(ui.covered()[0].x1, 1 - 0.01f * k_h / k_w, 1e-3f);
    ads.hide_banner();
    scene.frame(0.02f);
    draw();
    EXPECT_TRUE(ui.covered().empty());
}

TEST_F(KitImGui, TheLayoutEditorTakesNoTouchesFromTheInput) {
    GameObject& hud = scene.create_object("Hud");
    hud.add_component<Joystick>();
    TouchLayout& layout = hud.add_component<TouchLayout>();
    // Set before the first frame starts the component, so no stored layout is loaded.
    layout.load_on_start = false;
    const std::string dir = ::testing::TempDir() + "/warren_kit_overlay_test";
    layout.config_dir = dir;
    scene.frame(0.02f);
    layout.begin_layout_edit();
    draw();
    EXPECT_TRUE(ui.covered().empty()) << "the editor's fingers must reach the input, not the menus";
    EXPECT_EQ(scene.service<InputSystem>().exclusive_control(), &layout);
    // Ended before the directory is removed, so anything written there by then goes with it.
    layout.end_layout_edit();
    std::filesystem::remove_all(dir);
}

TEST_F(KitImGui, APieceOfTheViewIsDrawnUnderTheControlsWhileItIsOn) {
    GameObject& view = scene.create_object("View");
    Streak& streak = view.add_component<Streak>();
    GameObject& hud = scene.create_object("Hud");
    hud.add_component<Joystick>();
    scene.frame(0.02f);
    // The vertices of the game's layer under the menus, and the first one's colour.
    const auto under = [&] {
        draw();
        const ImDrawList* dl = ImGui::GetBackgroundDrawList();
        // ImGui paints in buffer order, so the first vertex belongs to whatever lies lowest. An
        // empty buffer gives colour 0 rather than a read of a missing element.
        return std::pair<int, ImU32>(dl->VtxBuffer.Size, dl->VtxBuffer.Size ? dl->VtxBuffer[0].col : 0);
    };
    const auto [with_streak, first] = under();
    EXPECT_EQ(first, IM_COL32(255, 0, 0, 255)) << "drawn before the joystick, so under it";
    struct Case {
        const char* name;
        bool object, component;
    };
    // Each case turns off one switch and leaves the other on, so either alone must hide the
    // streak.
    for (const Case& c : {Case{"component off", true, false}, Case{"object off", false, true}}) {
        SCOPED_TRACE(c.name);
        view.set_active(c.object);
        streak.set_enabled(c.component);
        scene.frame(0.02f);
        const auto [without, first_without] = under();
        // Only fewer vertices, not none, since the joystick is still on.
        EXPECT_LT(without, with_streak);
        EXPECT_NE(first_without, IM_COL32(255, 0, 0, 255));
        // Both switches go back on, so the next case starts from the full picture; the equal
        // vertex count below confirms it.
        view.set_active(true);
        streak.set_enabled(true);
        scene.frame(0.02f);
        EXPECT_EQ(under().first, with_streak) << "back when on again";
    }
}

}  // namespace
