// The default level played by fingers alone: its touch HUD holds the
// player's keys and turns its view, so the player walks, runs, looks, fires
// and reloads with no key and no mouse. Fingers go where the controls say
// they are.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/input/touch_button.h"
#include "engine/input/touch_pad.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"

using namespace warren;

namespace {

constexpr float k_dt = 0.02f;

struct DefaultLevelByTouch : ::testing::Test {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    GameObject* player = nullptr;
    assault57* rifle = nullptr;
    Vector2 screen;

    void SetUp() override {
        AudioSystem::force_null_backend(true);
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        const LoadResult loaded = load_level_file(scene, "levels/default.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
        player = scene.find("/Player");
        GameObject* r = scene.find("/Player/AimPivot/Assault57");
        ASSERT_TRUE(player && r);
        rifle = r->get_component<assault57>();
        ASSERT_NE(rifle, nullptr);
        screen = input.state().screen_size();
        // Bunnies stay away: this is about the thumbs.
        if (GameObject* spawner = scene.find("/BunnySpawner")) spawner->set_active(false);
        if (GameObject* bunnies = scene.find("/Bunnies")) bunnies->set_active(false);
        for (int i = 0; i < 10; ++i) scene.frame(k_dt);
    }
    template <class T>
    T& control(const char* path) {
        GameObject* o = scene.find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->get_component<T>();
    }
    // The middle of a button where it is drawn, in pixels.
    Vector2 middle(const TouchButton& b) const {
        const ScreenRect r = b.rect(screen);
        return {(r.left + r.width * 0.5f) * screen.x, (r.bottom + r.height * 0.5f) * screen.y};
    }
    void finger(int64_t id, TouchPhase phase, Vector2 at) { input.push_finger(id, phase, at.x, at.y); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(k_dt);
    }
    float yaw() const {
        const Vector3 f = player->transform().forward();
        return std::atan2(f.x, f.z) * 57.29578f;
    }
};

TEST_F(DefaultLevelByTouch, TheThumbsWalkRunLookFireAndReload) {
    const Joystick& move = control<Joystick>("/HUD/Move/TouchHudMove/Stick");
    const Vector2 centre = move.center_pixels(screen);
    const float radius = move.radius_pixels(screen);

    // Half way up the pad: a walk forward, along +z from the start.
    const Vector3 start = player->transform().position();
    finger(1, TouchPhase::began, centre);
    frames(1);
    finger(1, TouchPhase::moved, centre + Vector2{0, radius * 0.6f});
    frames(50);
    const float walked = player->transform().position().z - start.z;
    EXPECT_GT(walked, 1.0f) << "a second of walking";
    // To the rim straight ahead: it runs, farther in the same time.
    finger(1, TouchPhase::moved, centre + Vector2{0, radius * 0.99f});
    frames(1);
    const float before_run = player->transform().position().z;
    frames(50);
    EXPECT_GT(player->transform().position().z - before_run, walked * 1.2f) << "the rim runs";
    finger(1, TouchPhase::ended, centre + Vector2{0, radius * 0.99f});
    frames(25);
    const Vector3 stopped = player->transform().position();
    frames(10);
    EXPECT_NEAR((player->transform().position() - stopped).magnitude(), 0, 0.05f) << "the thumb lifted: it stops";

    // A drag on the look area (where no button lies on it) turns the view.
    const float yaw0 = yaw();
    const ScreenRect area = control<TouchPad>("/HUD/Move/TouchHudMove/Look").rect(screen);
    const Vector2 at{(area.left + area.width * 0.3f) * screen.x, (area.bottom + area.height * 0.75f) * screen.y};
    finger(2, TouchPhase::began, at);
    frames(1);
    for (int i = 1; i <= 10; ++i) {
        finger(2, TouchPhase::moved, at + Vector2{10.0f * i, 0});
        frames(1);
    }
    finger(2, TouchPhase::ended, at + Vector2{100, 0});
    frames(2);
    const float turned = yaw() - yaw0;
    EXPECT_GT(std::fabs(turned), 5.0f) << "100 px of drag turns the view";

    // Fire: the button holds "Fire1", the rifle fires automatically while it
    // is held. The press ticks and every shot kicks in the hand.
    InputSystem& input = scene.service<InputSystem>();
    const int32_t full = rifle->magazine_current, buzzes = input.vibrations();
    const TouchButton& fire = control<TouchButton>("/HUD/Weapons/TouchHudWeapons/Fire");
    finger(3, TouchPhase::began, middle(fire));
    frames(30);
    finger(3, TouchPhase::ended, middle(fire));
    frames(5);
    EXPECT_LT(rifle->magazine_current, full - 2) << "held, it fires again and again";
    EXPECT_EQ(input.vibrations() - buzzes, 1 + (full - rifle->magazine_current)) << "a tick, and a kick a shot";
    EXPECT_GT(input.take_vibration(), 0.0f);
    // With vibration off in the player's settings, nothing buzzes.
    InputOptions quiet = input.options();
    quiet.vibration = false;
    input.set_options(quiet);
    const int32_t before_quiet = input.vibrations(), rounds = rifle->magazine_current;
    finger(3, TouchPhase::began, middle(fire));
    frames(10);
    finger(3, TouchPhase::ended, middle(fire));
    frames(5);
    EXPECT_LT(rifle->magazine_current, rounds);
    EXPECT_EQ(input.vibrations(), before_quiet);
    EXPECT_EQ(input.take_vibration(), 0.0f);
    // Reload: the R button.
    const int32_t left = rifle->magazine_current;
    const TouchButton& reload = control<TouchButton>("/HUD/Weapons/TouchHudWeapons/Reload");
    finger(4, TouchPhase::began, middle(reload));
    frames(2);
    finger(4, TouchPhase::ended, middle(reload));
    frames(200);
    EXPECT_GT(rifle->magazine_current, left) << "reloaded";
    EXPECT_EQ(rifle->magazine_current, rifle->magazine_max);
}

}  // namespace
