// Every menu of every shipped level drawn at a phone's size, with ImGui and
// no window: each panel opened alone (with the panels it sits in and those
// shown inside it), and each
// page of the pause. Everything that takes a press lies on the screen, no two
// buttons or sliders overlap, each is at least a thumb (9 mm) on a side, and
// a panel's widgets lie inside it (no row is cut off or scrolled away).

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/scene/game_object.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/services/ad_service.h"
#include "engine/ui/player_settings.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_system.h"
#include "game/game_components.h"

using namespace warren;

namespace {

struct Screen {
    const char* name;
    float width, height;
    float pixels_per_mm;  // 0: the host did not say
};
// A phone's browser, 915 x 412 CSS pixels at 2.625 pixels each, 6.6 CSS
// pixels to the millimetre; and a phone's own screen whose density is not told.
const Screen k_screens[] = {{"915x412 css x2.625", 2402, 1082, 6.6f * 2.625f}, {"2340x1080", 2340, 1080, 0}};

std::vector<std::string> shipped_levels() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("levels"))
        if (e.is_regular_file() && e.path().extension() == ".json") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool overlap(const UiRect& a, const UiRect& b, float w, float h) {
    const float x = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), y = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return x * w > 1 && y * h > 1;  // more than a pixel each way
}

bool inside(const UiRect& in, const UiRect& out, float w, float h) {
    const float sx = 1 / w, sy = 1 / h;  // a pixel of slack
    return in.x0 >= out.x0 - sx && in.y0 >= out.y0 - sy && in.x1 <= out.x1 + sx && in.y1 <= out.y1 + sy;
}

struct PhoneMenus : ::testing::TestWithParam<Screen> {
    static void SetUpTestSuite() {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        AudioSystem::force_null_backend(true);
    }

    PhoneMenus() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(GetParam().width, GetParam().height);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // Sized as the window sizes them (ui_backend.cpp).
        const MenuMetrics m = menu_metrics(GetParam().width, GetParam().height, GetParam().pixels_per_mm);
        ImGui::GetStyle().ScaleAllSizes(m.style_scale);
        io.FontGlobalScale = m.text_pixels / io.Fonts->Fonts[0]->FontSize;
    }
    ~PhoneMenus() override { ImGui::DestroyContext(); }

    void draw(UiSystem& ui) {
        for (int i = 0; i < 2; ++i) {  // the second frame sees the first's sizes
            ImGui::NewFrame();
            ui.build_imgui();
            ImGui::Render();
        }
    }

    // What the last drawing covered, checked; `panels` are the titles of the
    // panels shown, whose widgets must lie inside them.
    void check(UiSystem& ui, const std::vector<std::string>& panels) {
        const float w = GetParam().width, h = GetParam().height;
        const float thumb = k_thumb_mm * ui.metrics().pixels_per_mm * 0.99f;
        if (GetParam().pixels_per_mm > 0) {
            EXPECT_FLOAT_EQ(ui.metrics().pixels_per_mm, GetParam().pixels_per_mm);
        } else {
            EXPECT_NEAR(ui.metrics().pixels_per_mm, h / k_assumed_screen_mm, 0.01f) << "a phone's density assumed";
        }
        const auto& rects = ui.covered();
        const auto& names = ui.covered_names();
        ASSERT_EQ(rects.size(), names.size());
        std::vector<size_t> widgets, frames;
        for (size_t i = 0; i < rects.size(); ++i) {
            const UiRect& r = rects[i];
            EXPECT_TRUE(inside(r, {0, 0, 1, 1}, w, h))
                << "\"" << names[i] << "\" reaches off the screen: " << r.x0 << ", " << r.y0 << " .. " << r.x1 << ", " << r.y1;
            if (names[i].empty()) continue;
            (std::find(panels.begin(), panels.end(), names[i]) != panels.end() ? frames : widgets).push_back(i);
        }
        for (size_t a : widgets) {
            const UiRect& r = rects[a];
            EXPECT_GE((r.x1 - r.x0) * w, thumb) << "\"" << names[a] << "\" is narrower than a thumb";
            EXPECT_GE((r.y1 - r.y0) * h, thumb) << "\"" << names[a] << "\" is lower than a thumb";
            for (size_t b = a + 1; b < rects.size(); ++b) {
                if (std::find(widgets.begin(), widgets.end(), b) == widgets.end()) continue;
                EXPECT_FALSE(overlap(r, rects[b], w, h)) << "\"" << names[a] << "\" and \"" << names[b] << "\" overlap";
            }
            if (!frames.empty()) {
                bool within = false;
                for (size_t f : frames) within = within || inside(r, rects[f], w, h);
                EXPECT_TRUE(within) << "\"" << names[a] << "\" lies outside its panel (cut off)";
            }
        }
    }
};

TEST_P(PhoneMenus, EveryPanelOfEveryLevelFitsWithThumbSizedButtons) {
    const std::vector<std::string> levels = shipped_levels();
    ASSERT_GE(levels.size(), 4u);
    for (const std::string& file : levels) {
        SCOPED_TRACE(file);
        Scene scene;
        const LoadResult r = load_level_file(scene, file);
        ASSERT_TRUE(r.ok) << r.error;
        InputSystem& input = scene.service<InputSystem>();
        input.set_screen_size(GetParam().width, GetParam().height);
        if (GetParam().pixels_per_mm > 0) input.set_pixels_per_mm(GetParam().pixels_per_mm);
        UiSystem& ui = UiSystem::of(scene);
        ui.set_level_choices(levels);
        scene.frame(0.02f);

        std::vector<UIPanel*> panels;
        scene.for_each_object([&](GameObject& o) {
            if (!o.is_template())
                if (UIPanel* p = o.get_component<UIPanel>()) panels.push_back(p);
        });
        for (UIPanel* p : panels) {
            SCOPED_TRACE(p->game_object().path());
            // The panel and those it sits in shown, as their menu buttons show them.
            std::vector<GameObject*> opened;
            for (Transform* t = &p->transform(); t; t = t->parent())
                if (!t->game_object().active_self()) {
                    t->game_object().set_active(true);
                    opened.push_back(&t->game_object());
                }
            std::vector<std::string> titles;  // the panels now shown, those inside it too
            for (const UIPanel* q : panels)
                if (q->shown()) titles.push_back(q->title);
            draw(ui);
            check(ui, titles);
            for (GameObject* o : opened) o->set_active(false);
        }

        for (const UiSystem::Page page : {UiSystem::Page::pause, UiSystem::Page::settings, UiSystem::Page::levels}) {
            SCOPED_TRACE(static_cast<int>(page));
            ui.pause();
            if (page == UiSystem::Page::settings) ui.open_settings();
            if (page == UiSystem::Page::levels) ui.open_levels();
            ASSERT_EQ(ui.page(), page);
            draw(ui);
            check(ui, {});
            ui.resume();
        }
    }
}

// The advertisement's close button, past its countdown, is a thumb's size too.
TEST_P(PhoneMenus, AFullScreenAdsCloseButtonIsThumbSized) {
    Scene scene;
    scene.service<InputSystem>().set_screen_size(GetParam().width, GetParam().height);
    if (GetParam().pixels_per_mm > 0) scene.service<InputSystem>().set_pixels_per_mm(GetParam().pixels_per_mm);
    UiSystem& ui = UiSystem::of(scene);
    AdService& ads = AdService::of(scene);
    AdConfig c;
    c.initialize_delay = c.load_delay = c.show_delay = c.delay_jitter = 0;
    c.rewarded_seconds = 0.5f;
    ads.configure(c);
    ads.initialize("1", true, true, nullptr);
    scene.frame(0.02f);
    ads.load("Rewarded_Android", nullptr);
    scene.frame(0.02f);
    ads.show("Rewarded_Android", nullptr);
    for (int i = 0; i < 600 && !(ads.showing() && ads.can_close()); ++i) {
        scene.frame(0.02f);
        draw(ui);  // its countdown runs while it is seen
    }
    ASSERT_TRUE(ads.showing() && ads.can_close());
    draw(ui);
    const auto& names = ui.covered_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Close ad"), names.end());
    check(ui, {});
}

// The controls overlay of a first start: on the default level it shows over
// the game once the HUD shows to a touch player, covers the screen so the
// tap that closes it is its own, and once tapped away the settings keep that
// it was seen. A keyboard player, or one who has seen it, never gets it; the
// settings' "Controls help" brings it back.
TEST_P(PhoneMenus, TheControlsOverlayShowsOnceToATouchPlayer) {
    struct Case { const char* what; bool touch_device; bool finger; bool seen; bool shows; };
    for (const Case c : {Case{"a phone's first start", true, false, false, true},
                         Case{"a desktop, after the first finger", false, true, false, true},
                         Case{"a desktop with keys and mouse", false, false, false, false},
                         Case{"seen before", true, true, true, false}}) {
        SCOPED_TRACE(c.what);
        Scene scene;
        const LoadResult loaded = load_level_file(scene, "levels/default.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
        InputSystem& input = scene.service<InputSystem>();
        input.set_screen_size(GetParam().width, GetParam().height);
        input.set_touch_device(c.touch_device);
        UiSystem& ui = UiSystem::of(scene);
        PlayerSettings s = ui.settings_store().settings();
        s.controls_overlay_seen = c.seen;
        ui.settings_store().change(s);
        if (c.finger) input.push_finger(1, TouchPhase::began, GetParam().width * 0.2f, GetParam().height * 0.3f);
        scene.frame(0.02f);
        if (c.finger) input.push_finger(1, TouchPhase::ended, GetParam().width * 0.2f, GetParam().height * 0.3f);
        scene.frame(0.02f);
        EXPECT_EQ(ui.controls_help_visible(), c.shows);
        if (!c.shows) continue;
        draw(ui);
        ASSERT_FALSE(ui.covered().empty());
        const UiRect& all = ui.covered().back();
        EXPECT_TRUE(all.x0 == 0 && all.y0 == 0 && all.x1 == 1 && all.y1 == 1) << "the whole screen is the overlay's";
        EXPECT_EQ(ui.covered_names().back(), "Controls help");
        scene.frame(0.02f);
        EXPECT_TRUE(ui.controls_help_visible()) << "it waits for a tap";
        input.push_finger(2, TouchPhase::began, GetParam().width * 0.6f, GetParam().height * 0.5f);
        scene.frame(0.02f);
        EXPECT_FALSE(ui.controls_help_visible()) << "one tap closes it";
        EXPECT_TRUE(ui.settings_store().settings().controls_overlay_seen);
        input.push_finger(2, TouchPhase::ended, GetParam().width * 0.6f, GetParam().height * 0.5f);
        scene.frame(0.02f);
        EXPECT_FALSE(ui.controls_help_visible()) << "and it stays closed";
        s = ui.settings_store().settings();
        s.controls_overlay_seen = false;  // what Settings' "Controls help" does
        ui.settings_store().change(s);
        scene.frame(0.02f);
        EXPECT_TRUE(ui.controls_help_visible()) << "shown again";
    }
}

INSTANTIATE_TEST_SUITE_P(Phones, PhoneMenus, ::testing::ValuesIn(k_screens),
                         [](const ::testing::TestParamInfo<Screen>& i) { return i.index == 0 ? "BrowserAt2_625" : "Native2340x1080"; });

}  // namespace
