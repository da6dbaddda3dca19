// The default level breaks: its crates, barrels and jars are props, its can
// stack explodes, its doors and windows break by their keys.

#include <gtest/gtest.h>

#include <string>

#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/physics/hinge_joint.h"
#include "game/destruction/find_destory_able_props.h"
#include "tests/game/destruction/destruction_world.h"

namespace warren::test {
namespace {

// Checks that the default level holds its breakable things and that keys break them, then how a
// level hands damage to a door. The fixture registers the component types before loading, since a
// level names them as strings, and a failed load ends the test in SetUp before its body runs.
// Tests gather components with all(), send keys through press() and step fixed frames, so results
// are read after the input was handled. DoorBindings stands outside the fixture and builds small
// scenes from text.
struct DefaultLevel : ::testing::Test {
    struct {
        Scene scene;
        void frames(int n) {
            for (int i = 0; i < n; ++i) scene.frame(k_frame);
        }
    } w;
    LoadResult loaded;
    void SetUp() override {
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        AudioSystem::force_null_backend(true);
        loaded = load_level_file(w.scene, "levels/default.json");
        ASSERT_TRUE(loaded.ok) << loaded.error;
    }
    template <class T>
    std::vector<T*> all() {
        // The pointers belong to the scene and hold only while their objects live, so gather the
        // list again after something has broken.
        std::vector<T*> out;
        w.scene.for_each_object([&](GameObject& o) {
            if (T* t = o.get_component<T>()) out.push_back(t);
        });
        return out;
    }
    void press(Key k) {
        // Down and up get a frame each, so a press costs two frames and the next one starts from a
        // released key.
        w.scene.service<InputSystem>().push_key(k, true);
        w.frames(1);
        w.scene.service<InputSystem>().push_key(k, false);
        w.frames(1);
    }
};

TEST_F(DefaultLevel, HasTheThingsThatBreakAndNoWarningsAboutThem) {
    // A component's complaint about itself reads like "/Door: destroy_object: ...", so the colons
    // on both sides match the type there and not within an object's path. Other warnings are let
    // through.
    for (const std::string& s : loaded.warnings)
        for (const char* type : {"destory_simple", "petrol_can", "flame_script", "destroy_object", "to_parent_connect", "timer_destroy", "TemplateCopy"})
            EXPECT_EQ(s.find(std::string(": ") + type + ":"), std::string::npos) << s;
    GameObject* props = w.scene.find("props_active");
    ASSERT_NE(props, nullptr);
    EXPECT_NE(props->get_component<find_destory_able_props>(), nullptr);
    int wood = 0, glass = 0;
    for (destory_simple* p : all<destory_simple>()) {
        wood += p->game_object().compare_tag("wood");
        glass += p->game_object().compare_tag("glass");
    }
    EXPECT_GE(wood, 12);
    EXPECT_GE(glass, 2);
    int cans = 0;
    // A can adds 1 if it has both the tag and a fire_ball set, otherwise 0.
    for (petrol_can* c : all<petrol_can>()) cans += c->game_object().compare_tag("petrol") && c->fire_ball;
    EXPECT_GE(cans, 6);
}

TEST_F(DefaultLevel, TheDoorsAndPanesBreakByTheirKeys) {
    w.frames(2);
    destroy_object *wood = nullptr, *metal = nullptr;
    for (destroy_object* d : all<destroy_object>()) {
        if (d->game_object().compare_tag("wood_door")) wood = d;
        if (d->game_object().compare_tag("metall_door")) metal = d;
    }
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(metal, nullptr);
    ASSERT_FALSE(wood->break_pieces.empty());
    GameObject* plank = wood->break_pieces.front().get();
    // Checked before the first press, so that the active plank below can be put down to N.
    EXPECT_FALSE(plank->active_self());
    for (int i = 0; i < 4; ++i) press(Key::n);
    EXPECT_TRUE(plank->active_self()) << "four presses of N take the wooden door's 30 below zero";
    // The hinge outlasts the N presses, so its loss comes from M. The metal door's object stays
    // after the break, which is why it can still be read, and its tag turns from metall_door to
    // metall.
    EXPECT_NE(metal->game_object().get_component<HingeJoint>(), nullptr);
    for (int i = 0; i < 2; ++i) press(Key::m);
    EXPECT_EQ(metal->game_object().get_component<HingeJoint>(), nullptr);
    EXPECT_EQ(metal->game_object().tag(), "metall");
    int panes_broken = 0;
    press(Key::j);
    press(Key::j);
    // The metal door is left out under its new tag. What remains with glass pieces is a pane,
    // adding 1 when its first piece is active.
    for (destroy_object* d : all<destroy_object>())
        if (!d->game_object().compare_tag("wood_door") && !d->game_object().compare_tag("metall") && !d->break_pieces_glass.empty())
            panes_broken += d->break_pieces_glass.front()->active_self();
    EXPECT_EQ(panes_broken, 4) << "two presses of J break every window";
}

// A level deals door or pane damage through one binding of both arguments;
// the one-argument form is door damage, its flag taking false.
TEST(DoorBindings, TheLevelGivesTheDamageAndWhetherItIsTheGlass) {
    // A plain TEST gets no fixture, so the registration is done here too.
    register_engine_components(ComponentRegistry::instance());
    register_game_components(ComponentRegistry::instance());
    AudioSystem::force_null_backend(true);
    // One press of N makes all four calls. Glass: 100 - 5 - 4 (passed on by the pane) = 91. Door:
    // 100 - 3 + 1 = 98, as damage of -1 adds strength.
    const std::string level = R"({"objects": [
      {"name": "Door", "components": [{"type": "destroy_object", "strenght": 100, "glass_strenght": 100},
        {"type": "KeyBinding", "key": "N", "on_key_down": [
          {"target": "@/Door", "call": "destroy_object.Input_damage", "args": [5, true]},
          {"target": "@/Door", "call": "destroy_object.Input_damage", "arg": 3},
          {"target": "@/Door", "call": "destroy_object.Input_damage", "args": [-1, false]},
          {"target": "@/Door/Pane", "call": "to_parent_connect.hitted_glass", "arg": 4}]}],
       "children": [{"name": "Pane", "components": [{"type": "to_parent_connect", "aim_object": "@/Door"}]}]}]})";
    Scene scene;
    LoadResult r = load_level_text(scene, level, "doors.json");
    ASSERT_TRUE(r.ok) << r.error;
    scene.service<InputSystem>().push_key(Key::n, true);
    scene.frame(k_frame);
    const destroy_object& door = *scene.find("Door")->get_component<destroy_object>();
    EXPECT_EQ(door.glass_strenght, 91);
    EXPECT_EQ(door.strenght, 98);

    Scene refused;
    r = load_level_text(refused, R"({"objects": [{"name": "Door", "components": [{"type": "destroy_object"},
      {"type": "KeyBinding", "on_key_down": [{"target": "@/Door", "call": "destroy_object.Input_damage",
        "args": [5, "glass"]}]}]}]})", "doors.json");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "doors.json:3: /Door: KeyBinding.on_key_down[0]: destroy_object.Input_damage's argument 2 is a bool, got \"glass\"");
}

}  // namespace
}  // namespace warren::test
