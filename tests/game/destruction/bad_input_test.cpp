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

TEST(BadInput, BrokenDestructionDataIsSaidWhereItIsAndRunsWithoutACrash) {
    DestructionWorld w;
    Scene& scene = w.scene;
    LoadResult r = load_level_text(scene, k_broken_level, "broken.json");
    ASSERT_TRUE(r.ok) << r.error;
    std::string all;
    for (const std::string& s : r.warnings) all += s + "\n";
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

    LogCapture log;
    for (const char* can : {"Empty Can", "Dud Can"}) scene.find(can)->get_component<petrol_can>()->explosion_on();
    scene.find("Door")->get_component<destroy_object>()->Input_damage(1, false);
    scene.find("Relay")->get_component<to_parent_connect>()->hitted_glass(5);
    for (int i = 0; i < 20; ++i) scene.frame(k_frame);
    EXPECT_EQ(scene.find("Empty Can"), nullptr);
    EXPECT_EQ(scene.find("Sound"), nullptr) << "a negative lifetime ends at once";
    EXPECT_TRUE(log.lines.empty()) << log.text();
}

}  // namespace
}  // namespace warren::test
