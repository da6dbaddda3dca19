// Shots in the default level, headless, with the player's own rifle: the
// view is turned at a target every frame, "Fire1" is held and the recorded
// sounds of the effect pools tell which impact effect each surface showed.

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/null_audio_backend.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/physics/character_controller.h"
#include "game/enemies/killer_bunny.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

class ShotsInTheDefaultLevel : public HitsFixture {
protected:
    // GoogleTest runs this before each test on a new fixture object, so each test gets a freshly
    // loaded level. A fatal failure here also keeps the test body from running with null pointers.
    void SetUp() override {
        const LoadResult loaded = load_level_file(w.scene, "levels/default.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
        player = w.scene.find_by_path("/Player");
        pivot = w.scene.find_by_path("/Player/AimPivot");
        view = w.scene.find_by_path("/Player/AimPivot/View");
        ASSERT_TRUE(player && pivot && view);
        pc = player->get_component<polygon_fps_controller>();
        rifle = w.scene.find_by_path("/Player/AimPivot/Assault57")->get_component<assault57>();
        ASSERT_TRUE(pc && rifle);
        w.frames(2);
    }
    // Turns the view at `target` (yaw on the body, pitch on the pivot), as the mouse would.
    void aim_at(const Vector3& target) {
        // The direction is taken from the view and not from the player's feet, so the line of
        // sight itself passes through the target.
        const Vector3 d = target - view->transform().position();
        const float deg = 180.0f / 3.14159265f;
        // Yaw is 0 along +z and grows towards +x, so an offset of (1, 0, 1) gives 45 degrees.
        const float yaw = std::atan2(d.x, d.z) * deg;
        // Positive pitch looks down, hence the negated y: an offset of (0, -3, 4) gives atan2(3,
        // 4), about 36.9 degrees.
        const float pitch = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) * deg;
        player->transform().set_rotation(Quaternion::euler({0, yaw, 0}));
        // The controller keeps its pitch in this field and adds look and recoil to it. Turning the
        // pivot alone would leave the next frame working from a stale angle.
        pc->saved_roation_X = pitch;
        pivot->transform().set_local_euler_angles({pitch, 0, 0});
    }
    void hold_fire(bool down) { w.scene.service<InputSystem>().push_mouse_button(0, down); }
    // Fires at `target` for `frames` frames; the clips played meanwhile.
    std::vector<std::string> fire_at(GameObject& target, int frames) {
        // Clips from before the burst are dropped, so the returned list covers this burst and the
        // frames after it.
        w.plays();
        hold_fire(true);
        for (int i = 0; i < frames; ++i) {
            // Aiming again before each frame cancels the recoil of the last round and follows a
            // target that moves.
            aim_at(target.transform().position());
            w.frames(1);
        }
        hold_fire(false);
        w.frames(10);  // the last round's wait ends and the trigger is free again
        return w.plays();
    }
    static int count(const std::vector<std::string>& clips, const std::string& clip) {
        int n = 0;
        for (const std::string& c : clips) n += c == clip;
        return n;
    }

    EffectScene w;
    GameObject* player = nullptr;
    GameObject* pivot = nullptr;
    GameObject* view = nullptr;
    polygon_fps_controller* pc = nullptr;
    assault57* rifle = nullptr;
};

TEST_F(ShotsInTheDefaultLevel, EachSurfaceShowsItsOwnEffect) {
    struct Case { const char* target; const char* effect; };
    const Case cases[] = {
        {"North", "hit_stone"},     // the yard wall
        {"Crate 1", "hit_wood"},
        {"Barrel 3", "hit_metal"},
        {"Front Right", nullptr},   // the glass: nothing at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        GameObject* target = w.scene.find(c.target);
        ASSERT_NE(target, nullptr);
        // The usual stand is 4 m from the target on its -z side and half a metre lower. The yard
        // wall and the glass replace it with fixed places of their own.
        player->transform().set_position(target->transform().position() + Vector3{0, -0.5f, -4});
        if (std::string(c.target) == "North") player->transform().set_position({0, 0.02f, 14});
        if (std::string(c.target) == "Front Right") player->transform().set_position({-6.5f, 0.02f, -4});
        // A full magazine for each case keeps the rounds spent on earlier targets from running the
        // rifle dry.
        rifle->magazine_current = 30;
        const std::vector<std::string> clips = fire_at(*target, 12);
        // Without this check the glass case, which expects no effects, would also pass if the
        // rifle had never fired.
        EXPECT_GE(count(clips, "wpn_rifle_shot"), 2) << "the rifle fired";
        int effects = 0;
        // rfind with position 0 matches only at the start of the string, so this counts the clips
        // that begin with "hit_".
        for (const std::string& clip : clips) effects += clip.rfind("hit_", 0) == 0;
        if (c.effect) {
            EXPECT_EQ(count(clips, c.effect), effects) << "only its own effect";
            EXPECT_GE(effects, 2);
        } else {
            EXPECT_EQ(effects, 0);
        }
    }
}

TEST_F(ShotsInTheDefaultLevel, AShotPushesALooseMetalKeg) {
    GameObject* keg = w.scene.find("Keg");
    ASSERT_NE(keg, nullptr);
    w.frames(60);  // settled
    // The position is read after the keg has come to rest, so the distance measured below is not
    // just its settling.
    const Vector3 before = keg->transform().position();
    player->transform().set_position(before + Vector3{0, -0.2f, -5});
    const std::vector<std::string> clips = fire_at(*keg, 30);
    w.frames(30);
    EXPECT_GE(count(clips, "hit_metal"), 3);
    EXPECT_GT((keg->transform().position() - before).magnitude(), 0.02f);
}

TEST_F(ShotsInTheDefaultLevel, HoldingFireAtABunnyKillsIt) {
    GameObject* bunny = w.scene.find_by_path("/Bunnies/Bunny 1");
    ASSERT_NE(bunny, nullptr);
    killer_bunny* k = bunny->get_component<killer_bunny>();
    GameObject* torso = w.scene.find_by_path("/Bunnies/Bunny 1/Body");
    ASSERT_TRUE(k && torso);
    w.plays();
    hold_fire(true);
    int frame = 0;
    // The limit of 600 frames ends the test with a failure instead of an endless loop if the bunny
    // survives.
    for (; frame < 600 && !k->already_died; ++frame) {
        aim_at(torso->transform().position());
        // An empty magazine presses R, and R is let go once the reload is under way, so the next
        // empty magazine gives a new key press.
        if (rifle->magazine_current == 0) w.scene.service<InputSystem>().push_key(Key::r, true);
        else if (rifle->reload) w.scene.service<InputSystem>().push_key(Key::r, false);
        w.frames(1);
    }
    EXPECT_TRUE(k->already_died) << "health left " << k->health;
    EXPECT_GT(w.audio().count(AudioEvent::Kind::play, "hit_flesh"), 0u) << "blood";
}

}  // namespace
