// The held-weapon set's switcher: one weapon out at a time, numbers outside
// its list refused with one warning each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"
#include "engine/services/weapon_switcher.h"

using namespace warren;

namespace {

// Builds a parent object with three child guns and a WeaponSwitcher whose list refers to them,
// then checks which guns are active after each request. Requests arrive as direct calls, through
// the operation found by name, and from the start weapon on the first frame. The guns' own active
// flags, read as a string such as "010", show the result, so `guns` must hold only live objects
// whenever that string is built.
struct SwitcherFixture : ::testing::Test {
    Scene scene;
    GameObject& set = scene.create_object("WeaponSet");
    std::vector<GameObject*> guns;
    WeaponSwitcher* switcher = nullptr;

    SwitcherFixture() {
        Scene::BuildScope build(scene);
        for (const char* name : {"Rifle", "Pistol", "Axe"}) guns.push_back(&scene.create_object(name, &set));
        switcher = &set.add_component<WeaponSwitcher>();
        // Filled in the order of `guns`, so character i of active() is weapon number i.
        for (GameObject* g : guns) switcher->weapons.push_back(Ref<GameObject>(*g));
    }
    std::string active() const {
        std::string out;
        for (GameObject* g : guns) out += g->active_self() ? '1' : '0';
        return out;
    }
};

TEST_F(SwitcherFixture, OneWeaponIsOutAndNumbersOutsideTheListChangeNothing) {
    struct Step {
        int id;
        const char* active;  // rifle, pistol, axe
        int current;
        const char* warning;  // nullptr: none
    };
    // The rows share one switcher, so each starts where the last ended. Choosing 2 twice must stay
    // silent, and going back to 0 first means the refused 3 and -1 have to leave "100" standing.
    const Step steps[] = {
        {1, "010", 1, nullptr},
        {2, "001", 2, nullptr},
        {2, "001", 2, nullptr},
        {0, "100", 0, nullptr},
        {3, "100", 0, "/WeaponSet: WeaponSwitcher.set_weapon(3): no weapon of that number (the list has 3 entries, 0..2)"},
        {-1, "100", 0, "/WeaponSet: WeaponSwitcher.set_weapon(-1): no weapon of that number"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        // A new capture for each step, so the count of one line is that step's alone.
        LogCapture log;
        switcher->set_weapon(s.id);
        EXPECT_EQ(active(), s.active);
        EXPECT_EQ(switcher->current_weapon(), s.current);
        if (s.warning) {
            ASSERT_EQ(log.lines.size(), 1u) << log.text();
            EXPECT_EQ(log.lines[0].level, LogLevel::warning);
            EXPECT_NE(log.lines[0].text.find(s.warning), std::string::npos) << log.lines[0].text;
        } else {
            EXPECT_TRUE(log.lines.empty()) << log.text();
        }
    }
}

TEST_F(SwitcherFixture, BindingsReachItByNameAndAnEmptyEntryIsRefused) {
    const Operation* op = find_operation(*switcher, "set_weapon");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->args, std::vector<ArgKind>{ArgKind::integer});
    OperationArg arg;
    arg.kind = ArgKind::integer;
    arg.i = 2;
    op->call(*switcher, arg);
    EXPECT_EQ(active(), "001");

    // A weapon destroyed since the level loaded leaves an empty entry.
    scene.destroy(*guns[1]);
    scene.flush_destroyed();
    // active() would read through the destroyed pistol's pointer. With it gone the string has two
    // characters, rifle then axe, while number 1 still means the switcher's emptied entry; "01" is
    // the axe left out by the earlier call.
    guns.erase(guns.begin() + 1);
    LogCapture log;
    switcher->set_weapon(1);
    EXPECT_EQ(active(), "01");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.text().find("entry 1 names no object"), std::string::npos) << log.text();
}

TEST_F(SwitcherFixture, TheStartWeaponIsTakenOutWhenTheSwitcherStarts) {
    switcher->start_weapon = 1;
    EXPECT_EQ(active(), "111") << "nothing changes before it starts";
    scene.frame(0.02f);
    EXPECT_EQ(active(), "010");
}

}  // namespace
