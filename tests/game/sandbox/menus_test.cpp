// The inventory, the weapon menu with its advertisement rule, the spawn
// button and the menu toggles, with the real weapon switcher, the simulated
// advertising service and a real Bullet world.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/sphere_collider.h"
#include "engine/services/ad_service.h"
#include "engine/services/weapon_switcher.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_slider.h"
#include "game/sandbox/ads_initializer.h"
#include "game/sandbox/check_raycast.h"
#include "game/sandbox/inventory_manager.h"
#include "game/sandbox/ui_manager.h"
#include "tests/game/sandbox/sandbox_world.h"

using namespace warren;
using namespace warren::test;

namespace {

// Drives the sandbox menus through their handlers and checks what reaches the switcher, the
// advertising service and the scene. SelectWeapon passes its number to the switcher and decides
// whether to ask for an ad; SelectItem only stores an index, which FireSpawn reads later together
// with the spawn point. Component types are registered once before the tests run, and each test
// then builds its own MenuWorld, so no counters or spawned objects carry over from one to the
// next.
struct Registered : ::testing::Environment {
    void SetUp() override { register_engine_and_game(); }
};
// Set up during static initialization, so it is in place before the tests are run; GoogleTest
// takes ownership of the object and deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new Registered);

void expect_near(const Vector3& a, const Vector3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The sandbox's menu objects: a switcher over `weapons` weapon objects, the
// inventory with a crate and a ball template, the spawn point, the two
// panels, the slider and the advertising glue. The service answers nothing
// for 100 s, so every ad request stays pending and can be counted.
struct MenuWorld : SandboxWorld {
    std::vector<GameObject*> weapon_objects;
    WeaponSwitcher* switcher = nullptr;
    InventoryManager* inv = nullptr;
    UI_Manager* ui = nullptr;
    CheckRaycast* point = nullptr;
    AdsInitializer* ads = nullptr;
    UISlider* slider = nullptr;

    explicit MenuWorld(int weapons = 6) {
        // The delays are set before the advertising glue is added, so its own initialization
        // request is held back as well and stays in the pending count.
        AdConfig quiet;
        quiet.initialize_delay = quiet.load_delay = 100;
        quiet.delay_jitter = 0;
        AdService::of(scene).configure(quiet);
        GameObject& set = scene.create_object("Weapons");
        switcher = &set.add_component<WeaponSwitcher>();
        for (int i = 0; i < weapons; ++i) {
            GameObject& w = scene.create_object("Weapon " + std::to_string(i), &set);
            weapon_objects.push_back(&w);
            // Both lists are filled in the same order, so a weapon's number is its index in
            // either.
            switcher->weapons.emplace_back(&w);
        }
        GameObject& glue = scene.create_object("Ads");
        ads = &glue.add_component<AdsInitializer>();
        ads->_androidGameId = "1234567";
        GameObject& menus = scene.create_object("Menus");
        inv = &menus.add_component<InventoryManager>();
        inv->weaponSys = Ref<WeaponSwitcher>(switcher);
        inv->adsSystem = Ref<AdsInitializer>(ads);
        for (const char* name : {"Crate", "Ball"}) {
            GameObject& t = scene.create_template(name);
            // Copies keep the template's tag, and the templates themselves are not found by it, so
            // spawned() returns just what FireSpawn made.
            t.set_tag("spawned");
            t.add_component<SphereCollider>();
            t.add_component<RigidBody>();
            inv->spawnObjectsList.emplace_back(&t);
        }
        point = &menus.add_component<CheckRaycast>();
        ui = &menus.add_component<UI_Manager>();
        ui->invManager = Ref<InventoryManager>(inv);
        ui->hitPoint = Ref<CheckRaycast>(point);
        GameObject& inventory = scene.create_object("Inventory");
        inventory.add_component<UIPanel>();
        inventory.set_active(false);
        GameObject& pause = scene.create_object("Pause");
        pause.add_component<UIPanel>();
        pause.set_active(false);
        slider = &scene.create_object("Sensitivity", &pause).add_component<UISlider>();
        slider->min_value = 0;
        slider->max_value = 3;
        slider->value = 1;
        ui->itemInventory = Ref<GameObject>(&inventory);
        ui->pauseMenu = Ref<GameObject>(&pause);
        ui->camSensitivitySlider = Ref<UISlider>(slider);
        // Lets the components start, and the glue send its first request, before a test takes its
        // baseline.
        frames(1);
    }
    // The one active weapon's number, -1 for none, -2 for more than one.
    int active_weapon() const {
        int found = -1;
        // A second active weapon turns the result into -2, and a third leaves it there because the
        // comparison is with -1 alone.
        for (size_t i = 0; i < weapon_objects.size(); ++i)
            if (weapon_objects[i]->active_self()) found = found == -1 ? static_cast<int>(i) : -2;
        return found;
    }
    size_t pending_ads() { return AdService::of(scene).pending_answers(); }
    std::vector<GameObject*> spawned() const { return scene.find_objects_with_tag("spawned"); }
};

TEST(WeaponMenu, PicksTwoTwoThreeZeroFourFiveSixAskForFourAdsAndEverySwitches) {
    MenuWorld w(7);
    const size_t base = w.pending_ads();  // the glue's own initialization
    struct Pick { int id; bool ad; };
    // An ad needs a number other than 0 that has not asked before, and fewer than four ads so far.
    // So the second 2 is a repeat, 0 is exempt, and 6 is new but comes after 2, 3, 4 and 5 have
    // used up the four.
    const Pick picks[] = {{2, true}, {2, false}, {3, true}, {0, false}, {4, true}, {5, true}, {6, false}};
    size_t ads = 0;
    for (const Pick& p : picks) {
        SCOPED_TRACE(testing::Message() << "pick " << p.id);
        w.inv->SelectWeapon(p.id);
        ads += p.ad ? 1 : 0;
        EXPECT_EQ(w.pending_ads() - base, ads) << "rewarded ads asked for so far";
        EXPECT_EQ(w.active_weapon(), p.id) << "the switch never waits for the ad";
    }
    EXPECT_EQ(w.inv->weaponsSelectedCounter, 4);
    // 0 and 6 are missing because just the numbers that asked for an ad are remembered.
    EXPECT_EQ(reflected<std::vector<int32_t>>(*w.inv, "selectedWeapons"), (std::vector<int32_t>{2, 3, 4, 5}));
    w.inv->SelectWeapon(1);  // a new number, but four ads have been asked for
    EXPECT_EQ(w.pending_ads() - base, 4u);
    EXPECT_EQ(w.active_weapon(), 1);
}

TEST(WeaponMenu, ANumberOutsideTheSwitchersListIsRefusedByItButStillCountsForTheAdRule) {
    MenuWorld w(3);
    const size_t base = w.pending_ads();
    w.inv->SelectWeapon(1);
    // Capturing starts after the valid pick, so the three lines expected below are the three
    // refusals.
    LogCapture log;
    for (int id : {7, -1, 7}) w.inv->SelectWeapon(id);
    EXPECT_EQ(w.active_weapon(), 1) << "the held weapon stays out";
    EXPECT_EQ(w.inv->weaponsSelectedCounter, 3) << "1, 7 and -1 asked for ads; the second 7 did not";
    EXPECT_EQ(w.pending_ads() - base, 3u);
    ASSERT_EQ(log.lines.size(), 3u) << log.text();
    for (const LogCapture::Line& l : log.lines)
        EXPECT_NE(l.text.find("/Weapons: WeaponSwitcher.set_weapon("), std::string::npos) << l.text;
}

TEST(WeaponMenu, WithoutASwitcherOrAnAdsGlueOneMessageEachAndNoCrash) {
    MenuWorld w;
    w.inv->weaponSys.reset();
    w.inv->adsSystem.reset();
    LogCapture log;
    // 1 and 2 count although there is no glue to ask, 0 does not count, and the three picks
    // together report each empty reference once.
    for (int id : {1, 2, 0}) w.inv->SelectWeapon(id);
    EXPECT_EQ(w.inv->weaponsSelectedCounter, 2);
    ASSERT_EQ(log.lines.size(), 2u) << log.text();
    EXPECT_NE(log.text().find("weaponSys is not set"), std::string::npos);
    EXPECT_NE(log.text().find("adsSystem is not set"), std::string::npos);
}

TEST(SpawnButton, TheSelectedItemAppearsOnTheSurfaceUnderTheCrosshairOrThirtyMetresAheadUnturned) {
    struct Case { const char* what; Vector3 look; bool wall; Vector3 at; };
    const Case cases[] = {
        {"on the wall under the crosshair", {0, 1.5f, 10}, true, {0, 1.5f, 9.5f}},
        {"in mid-air 30 m ahead", {0, 1.5f, 10}, false, {0, 1.5f, 30.05f}},  // the ray starts on the near plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuWorld w;
        // One metre thick and centred at z = 10, so its near face is at 9.5, where the ball is
        // expected.
        if (c.wall) w.wall("Wall", {0, 1.5f, 10}, {20, 10, 1});
        w.look_at(c.look);
        w.inv->SelectItem(1);
        w.frames(1);
        // Copies on the spot: the result is read with no frame in between.
        w.ui->FireSpawn();
        const std::vector<GameObject*> made = w.spawned();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->name(), "Ball");
        expect_near(made[0]->transform().position(), c.at, 0.01f);
        EXPECT_LT(Quaternion::angle(made[0]->transform().rotation(), Quaternion::identity()), 0.01f);
    }
}

TEST(SpawnButton, AnIndexOutsideTheListOrAnEmptyEntrySpawnsNothingWithOneMessage) {
    struct Case { int item; bool empty_entry; const char* said; };
    const Case cases[] = {
        {-1, false, "currentItem is -1 but /Menus's spawnObjectsList has 2 entries (0 to 1); nothing is spawned"},
        {2, false, "currentItem is 2 but /Menus's spawnObjectsList has 2 entries (0 to 1); nothing is spawned"},
        {0, true, "spawnObjectsList[0] of /Menus names no template; nothing is spawned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        MenuWorld w;
        if (c.empty_entry) w.inv->spawnObjectsList[0].reset();
        // The index is stored as given and tested when FireSpawn uses it. With two templates the
        // valid ones are 0 and 1, so 2 is the first past the end.
        w.inv->SelectItem(c.item);
        EXPECT_EQ(w.inv->currentItem, c.item) << "SelectItem tests no range";
        LogCapture log;
        w.ui->FireSpawn();
        // A frame more, so that a spawn or message that came late would be caught too.
        w.frames(1);
        EXPECT_TRUE(w.spawned().empty());
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].text, std::string("/Menus: UI_Manager.FireSpawn: ") + c.said);
    }
}

TEST(MenuToggles, EachPressFlipsItsPanelAndThePauseMenuLeavesTheClockRunning) {
    MenuWorld w;
    GameObject& pause = *w.ui->pauseMenu;
    GameObject& inventory = *w.ui->itemInventory;
    // High enough to be still falling when the ten frames are over.
    RigidBody& ball = w.box("Falling", {0, 40, 5}, 1, false);

    w.ui->EnableDisable_PauseMenu();
    EXPECT_TRUE(pause.active_self());
    EXPECT_FALSE(inventory.active_self());
    const double t0 = w.scene.time().time();
    const float y0 = ball.position().y;
    w.frames(10);
    EXPECT_NEAR(w.scene.time().time() - t0, 10 * k_step, 1e-6) << "the game clock runs while the pause menu is open";
    EXPECT_FLOAT_EQ(w.scene.time().scale(), 1);
    EXPECT_LT(ball.position().y, y0 - 0.1f) << "and so does physics";
    w.ui->EnableDisable_PauseMenu();
    EXPECT_FALSE(pause.active_self()) << "pressed twice: as it was";

    // Opened directly rather than by its button, so the next press has to close it: the toggle
    // goes by the panel's present state and keeps no count of presses.
    inventory.set_active(true);
    w.ui->EnableDisable_ItemInventory();
    EXPECT_FALSE(inventory.active_self());
    w.ui->EnableDisable_ItemInventory();
    EXPECT_TRUE(inventory.active_self());
}

TEST(SensitivitySlider, ANaNValueIsRefusedWithOneMessageAndANegativeRangeIsWarnedAtLoad) {
    MenuWorld w;
    LogCapture log;
    w.ui->camSensitivitySlider->set_value(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(w.slider->value, 1);
    EXPECT_EQ(log.lines.size(), 1u) << log.text();

    std::vector<std::string> warnings;
    // Warnings are appended to the vector, so the one counted at the end comes from the second
    // call, after the range has been lowered below 0.
    w.ui->configuration_warnings(warnings);
    EXPECT_TRUE(warnings.empty());
    w.slider->min_value = -1;
    w.ui->configuration_warnings(warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("turns the look backwards"), std::string::npos);
}

}  // namespace
