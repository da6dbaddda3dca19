// The default level played with a gamepad alone, in the real physics world:
// the left stick walks and runs, the right stick turns the view by the same
// angle at any frame rate, the triggers fire and aim, Start pauses.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui_system.h"
#include "game/game_components.h"
#include "game/weapons/assault57.h"

using namespace warren;

namespace {

// One run of the default level with a pad plugged in; the bunnies stay away.
struct PadLevel {
    std::unique_ptr<Scene> scene = std::make_unique<Scene>();
    // Bound to the scene made in the line above. Members initialise in declaration order, so the
    // scene has to stay declared before this reference.
    InputSystem& input = scene->service<InputSystem>();
    GameObject* player = nullptr;
    assault57* rifle = nullptr;

    // The ten settling frames use the caller's step, so a run at another frame rate keeps that
    // rate from its first frame. They last 0.2 s at 0.02 and about 0.08 s at 1/120.
    explicit PadLevel(float settle_dt = 0.02f) {
        AudioSystem::force_null_backend(true);
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        const LoadResult loaded = load_level_file(*scene, "levels/default.json");
        // ASSERT macros return from the function, which a constructor does not allow. The checks
        // here only record a failure and carry on, which is why ok() exists.
        EXPECT_TRUE(loaded.ok) << loaded.error;
        player = scene->find("/Player");
        GameObject* r = scene->find("/Player/AimPivot/Assault57");
        rifle = r ? r->get_component<assault57>() : nullptr;
        EXPECT_TRUE(player && rifle);
        if (GameObject* spawner = scene->find("/BunnySpawner")) spawner->set_active(false);
        if (GameObject* bunnies = scene->find("/Bunnies")) bunnies->set_active(false);
        input.set_gamepad_connected(true);
        for (int i = 0; i < 10; ++i) scene->frame(settle_dt);
    }
    // Tests assert this before they touch player or rifle, since either pointer can be null after
    // a failed load.
    bool ok() const { return player && rifle; }
    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) scene->frame(dt);
    }
    // Pushes both axes on each call, so a call replaces the whole stick position. The lean then
    // lasts over the following frames until the next call.
    void left(float x, float y) {
        input.push_gamepad_axis(GamepadAxis::left_x, x);
        input.push_gamepad_axis(GamepadAxis::left_y, y);
    }
    // Heading in degrees: 0 along +z and 90 along +x. The result lies between -180 and 180, so
    // subtracting two headings gives the turn only while it does not cross the seam behind, at -z.
    float yaw() const {
        const Vector3 f = player->transform().forward();
        return std::atan2(f.x, f.z) * 57.29578f;
    }
};

TEST(DefaultLevelByGamepad, TheLeftStickWalksAndRunsAndLetGoItStops) {
    PadLevel level;
    ASSERT_TRUE(level.ok());
    const Vector3 start = level.player->transform().position();
    level.left(0, 0.75f);
    level.frames(50);
    const float walked = level.player->transform().position().z - start.z;
    EXPECT_GT(walked, 1.0f) << "a second of walking forward, along +z";
    EXPECT_NEAR(level.player->transform().position().x, start.x, 0.2f) << "straight ahead";

    level.left(0, 1);
    // One frame at full lean passes before the baseline is read, so the measured second starts
    // with the new lean already applied.
    level.frames(1);
    const float before_run = level.player->transform().position().z;
    level.frames(50);
    EXPECT_GT(level.player->transform().position().z - before_run, walked * 1.2f) << "fully forward runs";

    level.left(-1, 0);
    // Half a second for the forward run to give way to the strafe; only the next 25 frames are
    // measured.
    level.frames(25);
    const Vector3 before_strafe = level.player->transform().position();
    level.frames(25);
    EXPECT_LT(level.player->transform().position().x - before_strafe.x, -0.5f) << "left strafes to -x";

    level.left(0.05f, 0.1f);  // a worn stick, resting off centre
    level.frames(25);
    const Vector3 stopped = level.player->transform().position();
    level.frames(10);
    EXPECT_NEAR((level.player->transform().position() - stopped).magnitude(), 0, 0.05f) << "at rest it stops";
}

TEST(DefaultLevelByGamepad, TheRightStickTurnsTheSameAtTwoFrameRates) {
    float turned[2] = {};
    const float rates[2] = {0.02f, 1.0f / 120.0f};
    for (int i = 0; i < 2; ++i) {
        // A new level for each rate, so both turns start from the same loaded state and nothing
        // carries over from the first run.
        PadLevel level(rates[i]);
        ASSERT_TRUE(level.ok());
        const float before = level.yaw();
        level.input.push_gamepad_axis(GamepadAxis::right_x, 0.8f);
        // Half a second is 25 frames at 0.02 and 60 at 1/120. Rounding keeps the count whole where
        // the float division lands just under it.
        const int n = static_cast<int>(std::lround(0.5f / rates[i]));
        level.frames(n, rates[i]);
        level.input.push_gamepad_axis(GamepadAxis::right_x, 0);
        level.frames(2, rates[i]);
        turned[i] = level.yaw() - before;
    }
    // Also guards the comparison below: two views that never turned would agree perfectly.
    EXPECT_GT(turned[0], 20.0f) << "half a second of the stick turns the view right";
    EXPECT_NEAR(turned[0], turned[1], 1.0f) << "at 50 and at 120 frames a second";
}

TEST(DefaultLevelByGamepad, TheTriggersFireAndAimAndStartPauses) {
    PadLevel level;
    ASSERT_TRUE(level.ok());
    GameObject* crosshair = level.scene->find("/Player/AimPivot/View/Hud/Crosshair");
    ASSERT_NE(crosshair, nullptr);
    EXPECT_TRUE(crosshair->active_self());

    // The left trigger aims: the crosshair goes, the look slows.
    level.input.push_gamepad_axis(GamepadAxis::left_trigger, 1);
    level.frames(5);
    EXPECT_FALSE(crosshair->active_self()) << "aiming down the sights";
    level.input.push_gamepad_axis(GamepadAxis::left_trigger, 0);
    level.frames(5);
    EXPECT_TRUE(crosshair->active_self());

    // The right trigger holds "Fire1": the rifle fires again and again.
    const int32_t full = level.rifle->magazine_current;
    level.input.push_gamepad_axis(GamepadAxis::right_trigger, 0.9f);
    level.frames(30);
    level.input.push_gamepad_axis(GamepadAxis::right_trigger, 0);
    // A few frames pass after the release before the count is read, so a shot still under way is
    // not taken for firing on its own.
    level.frames(5);
    EXPECT_LT(level.rifle->magazine_current, full - 2);
    const int32_t left = level.rifle->magazine_current;
    level.frames(10);
    EXPECT_EQ(level.rifle->magazine_current, left) << "let go, it stops";

    // X reloads.
    level.input.push_gamepad_button(GamepadButton::x, true);
    level.frames(2);
    level.input.push_gamepad_button(GamepadButton::x, false);
    level.frames(200);
    EXPECT_EQ(level.rifle->magazine_current, level.rifle->magazine_max) << "reloaded";

    // Start opens the pause menu: the game stands still; again closes it.
    UiSystem& ui = UiSystem::of(*level.scene);
    level.input.push_gamepad_button(GamepadButton::start, true);
    level.frames(1);
    level.input.push_gamepad_button(GamepadButton::start, false);
    // This frame runs with Start up. Without it the later press would look like the same one still
    // held, not a second press.
    level.frames(1);
    EXPECT_TRUE(ui.paused());
    const Vector3 at = level.player->transform().position();
    level.left(0, 1);
    level.frames(20);
    EXPECT_EQ(level.scene->time().delta(), 0.0f);
    EXPECT_NEAR((level.player->transform().position() - at).magnitude(), 0, 1e-4f) << "paused: no walking";
    // The stick is centred before the menu closes, so the player does not set off when time runs
    // again.
    level.left(0, 0);
    level.input.push_gamepad_button(GamepadButton::start, true);
    level.frames(1);
    level.input.push_gamepad_button(GamepadButton::start, false);
    level.frames(1);
    EXPECT_FALSE(ui.paused());
}

}  // namespace
