// Destructible-world level data that cannot work: one message at load that
// says where it is, and a run that goes on without a crash.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "engine/level/level_loader.h"
#include "tests/game/destruction/destruction_world.h"

namespace warren::test {
namespace {

const char* k_broken_level = R"({
  "objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Door", "components": [
      {"type": "destroy_object", "is_door": true, "break_able": true, "strenght": 0, "glass_strenght": 0,
       "to_disaper": ["@/Door/Handle", null], "to_disaper_glass": ["@/Door/left", "@/Door/Pane"]}
    ], "children": [
      {"name": "Handle"},
      {"name": "left", "components": [{"type": "BoxCollider"}]},
      {"name": "Pane", "components": [{"type": "MeshRenderer", "mesh": "box"}]}
    ]},
    {"name": "Empty Can", "tag": "petrol", "components": [{"type": "petrol_can", "fireball_count": 3}]},
    {"name": "Dud Can", "tag": "petrol", "components": [{"type": "petrol_can", "fire_ball": "#Dud", "fireball_count": 3}]},
    {"name": "Sound", "components": [{"type": "timer_destroy", "ticks": -250}]},
    {"name": "Relay", "components": [{"type": "to_parent_connect", "aim_object": "@/Ground"}]}
  ],
  "templates": [
    {"name": "Dud", "components": [{"type": "timer_destroy", "ticks": 100}], "children": [
      {"name": "Sphere", "components": [{"type": "SphereCollider", "radius": 0.1}, {"type": "flame_script", "dmg": 5}]}]}
  ]
})";

// Bad data must not fail the load: r.ok stays true and the complaints arrive in r.warnings. The
// second half then sets the broken parts to work.
TEST(BadInput, BrokenDestructionDataIsSaidWhereItIsAndRunsWithoutACrash) {
    DestructionWorld w;
    Scene& scene = w.scene;
    LoadResult r = load_level_text(scene, k_broken_level, "broken.json");
    ASSERT_TRUE(r.ok) << r.error;
    std::string all;
    for (const std::string& s : r.warnings) all += s + "\n";
    // Pieces of messages, looked for anywhere in the joined warnings, so neither their order nor
    // the rest of each text matters.
    const char* expected[] = {
        "broken.json:5: /Door: destroy_object: to_disaper[0] (/Door/Handle) has no collider, MeshRenderer or HingeJoint",
        "broken.json:5: /Door: destroy_object: to_disaper_glass[0] (/Door/left) has no MeshRenderer;",
        "/Empty Can: petrol_can: fire_ball is empty",
        "/Dud Can: petrol_can: fire_ball (#Dud) has no child \"Sphere\" with a RigidBody",
        "broken.json:14: /Sound: timer_destroy.ticks: is -250; expected at least 0 (the object goes at the end of the frame",
        "/Relay: to_parent_connect: aim_object (/Ground) has no destroy_object",
    };
    for (const char* e : expected) EXPECT_NE(all.find(e), std::string::npos) << e << "\nin:\n" << all;
    EXPECT_EQ(all.find("to_disaper_glass[1]"), std::string::npos) << "a pane part with a renderer is fine";

    // Made after the load, so the load's own warnings stay out of it and the empty check at the
    // end covers the run alone.
    LogCapture log;
    // Each call reaches for what the level leaves out: a usable fireball for the two cans,
    // strength for the door, and a destroy_object behind the relay's aim_object.
    for (const char* can : {"Empty Can", "Dud Can"}) scene.find(can)->get_component<petrol_can>()->explosion_on();
    scene.find("Door")->get_component<destroy_object>()->Input_damage(1, false);
    scene.find("Relay")->get_component<to_parent_connect>()->hitted_glass(5);
    // 20 frames of 0.02 s are 0.4 s, by which time the can that exploded without a fireball must
    // be gone too.
    for (int i = 0; i < 20; ++i) scene.frame(k_frame);
    EXPECT_EQ(scene.find("Empty Can"), nullptr);
    EXPECT_EQ(scene.find("Sound"), nullptr) << "a negative lifetime ends at once";
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

// What one explosion makes is bounded, and so is what the copies it makes go
// on to make. A count of two billion once filled the memory; a lit can whose
// fireball is itself (so every copy's fireball is that copy) multiplied the
// scene tenfold every 0.05 s.
TEST(BadInput, AnExplosionThrowsAtMostItsLimitAndCopiesOfCopiesMakeNoMore) {
    const char* level = R"({
      "objects": [
        {"name": "Greedy Can", "tag": "petrol", "components": [
          {"type": "petrol_can", "fire_ball": "#Ball", "fireball_count": 2147483647}]},
        {"name": "Nest", "components": [{"type": "TemplateCopy", "original": "#Breeder"}]}
      ],
      "templates": [
        {"name": "Ball", "components": [{"type": "timer_destroy", "ticks": 100}]},
        {"name": "Breeder", "tag": "petrol", "components": [
          {"type": "petrol_can", "fire_ball": "#Breeder", "fireball_count": 10, "Straight_start": true}]}
      ]
    })";
    DestructionWorld w;
    Scene& scene = w.scene;
    LoadResult r = load_level_text(scene, level, "greedy.json");
    ASSERT_TRUE(r.ok) << r.error;
    std::string all;
    for (const std::string& s : r.warnings) all += s + "\n";
    EXPECT_NE(all.find("greedy.json:4: /Greedy Can: petrol_can.fireball_count: is 2147483647; expected at most 64 (one explosion throws at most that many)"),
              std::string::npos) << all;

    LogCapture log;
    auto* greedy = scene.find("Greedy Can")->get_component<petrol_can>();
    greedy->explosion_on();
    // Counted before any frame has run, so no ball's timer_destroy has had a chance to remove it.
    EXPECT_EQ(greedy->fireballs().size(), static_cast<size_t>(petrol_can::k_max_fireballs));

    // The copy in the nest explodes (generation 0), its ten copies do
    // (generation 1), and their hundred copies, copies made by copies, make none.
    for (int i = 0; i < 50; ++i) scene.frame(k_frame);
    // Adds 1 for each match. The name is tested as well because Greedy Can also has the petrol
    // tag. The expected 1 + 10 + 100 = 111 includes the cans that have already exploded.
    size_t breeders = 0;
    scene.for_each_object([&](GameObject& o) { breeders += o.compare_tag("petrol") && o.name() == "Breeder"; });
    EXPECT_EQ(breeders, 1u + 10u + 100u);
    // A hundred copies run into the generation limit, yet the message may appear only once.
    ASSERT_EQ(log.count("makes no copy of"), 1u) << log.text();
    EXPECT_EQ(log.count("petrol_can: makes no copy of", "copies made by copies make none (at most 2 generations)"), 1u)
        << log.text();
    // The capture began before explosion_on, so this also shows that cutting the greedy can's
    // count down logs nothing at run time.
    EXPECT_EQ(log.lines.size(), 1u) << log.text();
}

}  // namespace
}  // namespace warren::test
