// Bunny level data that is wrong: one message where it is, at load or once
// at run time, and never a crash.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/level/field_list.h"
#include "engine/core/log.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "game/game_components.h"
#include "tests/game/enemies/bunny_world.h"

namespace warren::test {
namespace {

const char* k_broken_level = R"({
  "objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Bunny", "components": [
      {"type": "NavMeshAgent"},
      {"type": "killer_bunny", "agent": "@/Bunny", "walk_speed": -1, "hit_range": -2, "health": 10,
       "bones": ["@/Bunny/Body", "@/Bunny/Ear", "@/Bunny/Tail"], "Audio_spawn": "#Mute"}
    ], "children": [
      {"name": "Body", "tag": "body", "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "is_kinematic": true},
                                                   {"type": "bunny_receive_dmg", "bunny_main": "@/Bunny"}]},
      {"name": "Ear", "components": [{"type": "RigidBody", "is_kinematic": true}]},
      {"name": "Tail", "tag": "body", "components": [{"type": "bunny_receive_dmg", "bunny_main": "@/Bunny"}]}
    ]},
    {"name": "Bare Spawner", "components": [
      {"type": "bunny_spawn", "start_bunny_spawn": true, "killer_bunny": "#KillerBunny", "spawn_ticks": 3}]},
    {"name": "Crate Spawner", "components": [
      {"type": "bunny_spawn", "start_bunny_spawn": true, "killer_bunny": "#Crate", "spawn_ticks": 3}],
     "children": [{"name": "Point"}]}
  ],
  "templates": [
    {"name": "Crate"},
    {"name": "Mute"},
    {"name": "KillerBunny", "components": [{"type": "killer_bunny", "walk_speed": 2, "hit_range": 1}]}
  ]
})";

struct BadInput : ::testing::Test {
    // Once for the suite is enough, as the types go into one shared registry instance.
    static void SetUpTestSuite() {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        AudioSystem::force_null_backend(true);
    }
};

TEST_F(BadInput, BrokenBunnyDataIsSaidWhereItIsAtLoadAndOnceWhileItRuns) {
    Scene scene;
    LoadResult r = load_level_text(scene, k_broken_level, "broken.json");
    ASSERT_TRUE(r.ok) << r.error;
    // Joined so that a message is found in any order and a failure can print them all; further
    // warnings do not fail the test.
    std::string all;
    for (const std::string& w : r.warnings) all += w + "\n";
    const char* expected[] = {
        "broken.json:6: /Bunny: killer_bunny.walk_speed: is -1 m/s; expected at least 0 m/s (the bunny stands still)",
        "broken.json:6: /Bunny: killer_bunny.hit_range: is -2 m; expected at least 0 m (the bunny never attacks)",
        "/Bunny: killer_bunny: bones[1] (/Bunny/Ear) has no bunny_receive_dmg",
        "/Bunny: killer_bunny: bones[2] (/Bunny/Tail) has no RigidBody",
        "/Bunny: killer_bunny: Audio_spawn (#Mute) has no AudioSource",
        "/Bare Spawner: bunny_spawn: the spawner has no children",
        "/Crate Spawner: bunny_spawn: killer_bunny (#Crate) has no killer_bunny component",
    };
    for (const char* e : expected) EXPECT_NE(all.find(e), std::string::npos) << e << "\nin:\n" << all;

    Navigation::of(scene).bake();  // before the capture: a slow bake says how far it got
    LogCapture log;
    // 100 frames are 2 s, time for a message given per frame to repeat. The 4 lines are 2 from the
    // bunny and 1 from each of the 2 spawners.
    for (int i = 0; i < 100; ++i) scene.frame(k_frame);
    // Run time: the bunny misses both registries (once each, naming it) and
    // each spawner says once why it makes nothing.
    EXPECT_EQ(log.lines.size(), 4u) << log.text();
    for (const char* e : {"/Bunny: killer_bunny: no object named \"props_active\"", "/Bunny: killer_bunny: no object tagged \"targets\"",
                          "/Bare Spawner: bunny_spawn: no children", "/Crate Spawner: bunny_spawn: killer_bunny is #Crate, not a bunny"})
        EXPECT_TRUE(log.contains(e)) << e << "\nin:\n" << log.text();
    // The one counted is the level's own Bunny. The KillerBunny template has the component too, so
    // the count relies on for_each_object passing over templates.
    int bunnies = 0;
    scene.for_each_object([&](GameObject& o) { bunnies += o.get_component<killer_bunny>() != nullptr; });
    EXPECT_EQ(bunnies, 1) << "nothing was spawned";

    // The zones still work; the bone without a zone is passed over at death.
    GameObject* body = scene.find_by_path("/Bunny/Body");
    ASSERT_NE(body, nullptr);
    // 20 against a health of 10 kills; the frame after it lets the death take effect before it is
    // read.
    body->get_component<bunny_receive_dmg>()->take_dmg(20);
    scene.frame(k_frame);
    killer_bunny* kb = scene.find_by_path("/Bunny")->get_component<killer_bunny>();
    EXPECT_TRUE(kb->already_died);
    EXPECT_FALSE(scene.find_by_path("/Bunny/Ear")->get_component<RigidBody>()->is_kinematic());
}

TEST_F(BadInput, ASpeedOrRangeThatIsNotANumberMakesAStandingBunnyThatNeverAttacks) {
    BunnyWorld w;
    // Set in code because JSON has no way to write NaN, and before the bunny wakes, so it starts
    // with these values.
    Bunny b = w.bunny_at({0, 0, 0}, [](Bunny& b) {
        b.kb->walk_speed = std::nanf("");
        b.kb->hit_range = std::nanf("");
    });
    std::vector<std::string> warnings;
    // No loader runs here, so the rules are asked directly and the messages carry no file, line or
    // object path. NaN < 0 is false, so a plain test for negative values would miss it.
    field_rule_warnings(*b.kb, warnings);
    // Guards the two indexed reads below, which also fix the order: walk_speed, then hit_range.
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "killer_bunny.walk_speed: expected a number, got nan");
    EXPECT_EQ(warnings[1], "killer_bunny.hit_range: expected a number, got nan");
    // Half a metre away lies inside the template's hit_range of 1.2, so it is the NaN range that
    // keeps the bunny from attacking.
    w.target("Player", {0, 0, 0.5f});
    w.frames(1);  // the navigation is baked (a slow bake says how far it got)
    LogCapture log;
    w.frames(60);
    EXPECT_TRUE(log.lines.empty()) << log.text();
    // A NaN position would fail as well, since NaN < 0.05 is false. The speed check below likewise
    // needs a real 0, not the NaN passed on to the agent.
    EXPECT_LT(b.root->transform().position().magnitude(), 0.05f) << "it stands";
    EXPECT_TRUE(b.kb->in_walk) << "and never attacks";
    EXPECT_EQ(b.agent->speed, 0.0f);
}

}  // namespace
}  // namespace warren::test
