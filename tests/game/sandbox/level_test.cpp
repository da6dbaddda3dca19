// levels/sandbox.json played headless with scripted input: it loads without
// warnings, the buttons and keys pick the tool, and each tool gets hold of
// one of the level's loose bodies.

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "game/sandbox/grav_gun.h"
#include "game/sandbox/gravity_gun.h"
#include "game/sandbox/phys_gun.h"
#include "game/sandbox/tool_selector.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

struct SandboxLevel : ::testing::Test {
    Scene scene;
    PhysGun* phys = nullptr;
    GravGun* grav = nullptr;
    GravityGun* gravity = nullptr;

    static void SetUpTestSuite() {
        register_engine_and_game();
        AudioSystem::force_null_backend(true);
    }
    void SetUp() override {
        const LoadResult r = load_level_file(scene, "levels/sandbox.json");
        ASSERT_TRUE(r.ok) << r.error;
        std::string all;
        for (const std::string& w : r.warnings) all += w + "\n";
        EXPECT_TRUE(r.warnings.empty()) << all;
        const std::string view = "/Player/AimPivot/View/";
        phys = scene.find_by_path(view + "Physics Gun")->get_component<PhysGun>();
        grav = scene.find_by_path(view + "Touch Gravity Gun")->get_component<GravGun>();
        gravity = scene.find_by_path(view + "Gravity Gun")->get_component<GravityGun>();
        ASSERT_TRUE(phys && grav && gravity);
    }
    void play(const char* steps) {
        ScriptedInput script;
        std::string error;
        ASSERT_TRUE(ScriptedInput::parse(steps, "sandbox script", script, &error)) << error;
        scene.service<InputSystem>().set_script(script);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) scene.frame(0.02f);
    }
    static bool loose_body(const RigidBody* b) {
        return b && b->game_object().path().rfind("/Level/Bodies/", 0) == 0;
    }
};

TEST_F(SandboxLevel, EachToolGetsHoldOfALooseBody) {
    LogCapture log;
    play(R"({"steps": [
        {"frame": 0, "hold": ["W"]},
        {"frame": 60, "release": ["W"], "joystick": {"/Player/AimPivot/View/Physics Gun": [0.5, 0]}},
        {"frame": 90, "press": ["Alpha2"]},
        {"frame": 95, "joystick": {"/Player/AimPivot/View/Touch Gravity Gun": [0.5, 0]}},
        {"frame": 120, "button": {"/UI/Gravity Gun Button": "press"}},
        {"frame": 130, "press": ["E"]}
    ]})");
    frames(20);
    EXPECT_TRUE(phys->game_object().active_in_hierarchy()) << "the physics gun is out at start";
    EXPECT_FALSE(grav->game_object().active_in_hierarchy());
    EXPECT_FALSE(gravity->game_object().active_in_hierarchy());

    frames(70);  // walked up to the crates and holding the pad
    RigidBody* carried = phys->_grabbedObject.get();
    ASSERT_TRUE(loose_body(carried)) << (carried ? carried->game_object().path() : "nothing");
    EXPECT_FALSE(carried->use_gravity());

    frames(10);  // key 2: the physics gun is put away and lets go
    EXPECT_FALSE(phys->game_object().active_in_hierarchy());
    EXPECT_TRUE(grav->game_object().active_in_hierarchy());
    EXPECT_TRUE(carried->use_gravity());
    frames(20);
    EXPECT_TRUE(loose_body(reflected<Ref<RigidBody>>(*grav, "rigidbody").get()));

    frames(15);  // the button for the gravity gun, then E
    EXPECT_TRUE(gravity->game_object().active_in_hierarchy());
    EXPECT_FALSE(grav->game_object().active_in_hierarchy());
    RigidBody* picked = gravity->grabbedRB.get();
    ASSERT_TRUE(loose_body(picked)) << (picked ? picked->game_object().path() : "nothing");
    EXPECT_TRUE(picked->is_kinematic());
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

}  // namespace
