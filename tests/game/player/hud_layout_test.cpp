// The touch HUD as the levels that include it set it down, on phones and
// desktop windows and with the left-handed (mirrored) layout: no control
// covers another (the look area lies under the others, as it is made to),
// each is on the screen and at least a thumb across, and none sits in the
// strip at the bottom centre where the advertisement's banner goes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_control.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"

using namespace warren;

namespace {

struct Screen {
    Vector2 pixels;
    float pixels_per_mm;
};

// A phone sideways (the browser's 915 x 412 CSS px at 2.625, and a
// 2340 x 1080 screen at 420 dpi), a tablet and two desktop windows.
constexpr Screen k_screens[] = {{{2402, 1081}, 17.3f}, {{2340, 1080}, 16.5f}, {{2048, 1536}, 10.4f},
                                {{1280, 720}, 3.8f},   {{1920, 1080}, 3.8f}};

bool overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.bottom < b.bottom + b.height &&
           b.bottom < a.bottom + a.height;
}

TEST(TouchHudLayout, NoControlCoversAnotherOrTheBannerOnAnyScreenEitherHand) {
    AudioSystem::force_null_backend(true);
    register_engine_components(ComponentRegistry::instance());
    register_game_components(ComponentRegistry::instance());
    for (const char* level : {"levels/default.json", "levels/sandbox.json"}) {
        SCOPED_TRACE(level);
        Scene scene;
        const LoadResult loaded = load_level_file(scene, level);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        InputSystem& input = scene.service<InputSystem>();
        input.set_touch_device(true);
        scene.frame(0.02f);
        for (const bool mirrored : {false, true}) {
            InputOptions o = input.options();
            o.hud_mirrored = mirrored;
            input.set_options(o);
            for (const Screen& s : k_screens) {
                SCOPED_TRACE(::testing::Message() << s.pixels.x << " x " << s.pixels.y << (mirrored ? ", mirrored" : ""));
                input.set_screen_size(static_cast<int>(s.pixels.x), static_cast<int>(s.pixels.y));
                input.set_pixels_per_mm(s.pixels_per_mm);
                struct Placed {
                    std::string path;
                    ScreenRect rect;
                };
                std::vector<Placed> shown;
                // The use button shows only on a pickup; its place is kept free all the same.
                for (const Ref<TouchControl>& r : input.controls()) {
                    const TouchControl* c = r.get();
                    if (!c || !c->is_active_and_enabled() || !c->layout_editable() || c->stays_under()) continue;
                    shown.push_back({c->game_object().path(), c->screen_rect(s.pixels)});
                }
                ASSERT_GE(shown.size(), 4u);
                const float thumb_x = 8.9f * s.pixels_per_mm / s.pixels.x, thumb_y = 8.9f * s.pixels_per_mm / s.pixels.y;
                const float banner_half = std::min(0.3f, 0.6f * s.pixels.y / s.pixels.x);
                const ScreenRect banner{0.5f - banner_half, 0, 2 * banner_half, 0.1f};
                for (size_t i = 0; i < shown.size(); ++i) {
                    const ScreenRect& r = shown[i].rect;
                    SCOPED_TRACE(shown[i].path);
                    EXPECT_TRUE(r.left >= 0 && r.left + r.width <= 1 && r.bottom >= 0 && r.bottom + r.height <= 1);
                    EXPECT_GE(r.width, thumb_x);
                    EXPECT_GE(r.height, thumb_y);
                    EXPECT_FALSE(overlap(r, banner)) << "in the banner's strip";
                    for (size_t j = i + 1; j < shown.size(); ++j)
                        EXPECT_FALSE(overlap(r, shown[j].rect)) << "and " << shown[j].path;
                }
            }
        }
    }
}

}  // namespace
