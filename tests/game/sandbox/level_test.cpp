// levels/sandbox.json played headless with scripted input: it loads without
// warnings, the buttons and keys pick the tool, and each tool gets hold of
// one of the level's loose bodies; the menus spawn, switch and slow the game down.

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "game/sandbox/grav_gun.h"
#include "game/sandbox/gravity_gun.h"
#include "game/sandbox/phys_gun.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_slider.h"
#include "game/sandbox/check_raycast.h"
#include "game/sandbox/inventory_manager.h"
#include "game/sandbox/tool_selector.h"
#include "game/sandbox/ui_manager.h"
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
    // Root objects of that name: the copies of a template.
    std::vector<GameObject*> named(const std::string& name) const {
        std::vector<GameObject*> out;
        for (GameObject* o : scene.roots())
            if (o->name() == name) out.push_back(o);
        return out;
    }
    static std::string said_warnings(const LogCapture& log) {
        std::string out;
        for (const LogCapture::Line& l : log.lines)
            if (l.level != LogLevel::info) out += l.text + "\n";
        return out;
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
    EXPECT_EQ(said_warnings(log), "") << "only the advertising glue's lines are said";
}

// The menu side of the level: the spawn button, an inventory pick, the
// weapon menu with its ad, the menu panel over a running clock, slow motion
// on Q, the circling spawner and the frame-rate cap.
TEST_F(SandboxLevel, MenusSpawnSwitchWeaponsAndSlowTheGameDown) {
    LogCapture log;
    play(R"({"steps": [
        {"frame": 5, "button": {"/UI/Spawn Button": "press"}},
        {"frame": 10, "button": {"/UI/Items Button": "press"}},
        {"frame": 20, "button": {"/UI/Spawn Button": "press"}},
        {"frame": 30, "button": {"/UI/Menu Button": "press"}},
        {"frame": 40, "hold": ["Q"]},
        {"frame": 50, "release": ["Q"]}
    ]})");
    const auto* ui = scene.find("Menus")->get_component<UI_Manager>();
    auto* inv = scene.find("Menus")->get_component<InventoryManager>();
    ASSERT_TRUE(ui && inv);
    frames(1);
    EXPECT_EQ(scene.time().target_frame_rate(), 90) << "the cap is set at start";
    frames(5);
    ASSERT_EQ(named("Crate").size(), 1u) << "the spawn button copies the first item";
    const Vector3 at = ui->hitPoint->spawnPos;
    EXPECT_LT(Vector3::distance(named("Crate")[0]->transform().position(), at), 0.5f);

    frames(10);  // the inventory is open: its buttons take presses
    EXPECT_TRUE(ui->itemInventory->active_in_hierarchy());
    scene.find_by_path("/UI/Inventory/Ball")->get_component<UIButton>()->click();
    EXPECT_EQ(inv->currentItem, 2);
    scene.find_by_path("/UI/Inventory/Weapons/Gravity Gun")->get_component<UIButton>()->click();
    EXPECT_TRUE(gravity->game_object().active_in_hierarchy());
    EXPECT_FALSE(phys->game_object().active_in_hierarchy());
    EXPECT_EQ(scene.find_by_path("/Player/AimPivot/View/Hud/Tool")->get_component<TextMesh>()->get_text(), "Gravity Gun");
    EXPECT_EQ(inv->weaponsSelectedCounter, 1) << "a rewarded ad was asked for";
    frames(5);
    EXPECT_EQ(named("Ball").size(), 1u);

    frames(10);  // the menu opens over a running game
    EXPECT_TRUE(ui->pauseMenu->active_in_hierarchy());
    ASSERT_TRUE(ui->camSensitivitySlider);
    EXPECT_FLOAT_EQ(ui->camSensitivitySlider->value, 1);
    const double t = scene.time().time();
    frames(11);  // Q down from frame 40
    EXPECT_FLOAT_EQ(scene.time().scale(), 0.25f);
    EXPECT_FLOAT_EQ(scene.time().fixed_delta(), 0.005f);
    EXPECT_GT(scene.time().time(), t);
    frames(9);  // Q up at frame 50
    EXPECT_FLOAT_EQ(scene.time().scale(), 1);
    EXPECT_FLOAT_EQ(scene.time().fixed_delta(), 0.02f);

    const Vector3 start = scene.find("Ball Spawner")->transform().position();
    frames(300);  // 6 s: the spawner's first ball, dropped from where it had circled to
    EXPECT_EQ(named("Ball").size(), 2u);
    EXPECT_GT(Vector3::distance(scene.find("Ball Spawner")->transform().position(), start), 1.0f);
    EXPECT_EQ(said_warnings(log), "");
}

}  // namespace
