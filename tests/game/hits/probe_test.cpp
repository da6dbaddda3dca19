// The debug probe: the key casts from the main camera through the crosshair
// and asks the pools for the effect of the surface's tag, facing back at the
// viewer; its second key calls its bindings. And the default level: its pools
// are full, its elements are copies of the effect templates, and the probe
// finds a tagged wall, crate and barrel.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/level/scene_dump.h"
#include "engine/render/camera.h"
#include "game/hits/debug_hit_effects.h"
#include "game/hits/spawn_blood.h"
#include "tests/game/hits/hits_fixture.h"

using namespace warren;
using namespace warren::test;

namespace {

using Probe = HitsFixture;

struct ProbeScene : EffectScene {
    debug_hit_effects* probe = nullptr;
    GameObject* wall = nullptr;

    // A camera at the origin looking along +z at a wall 5 m away tagged `tag`,
    // and a pool of two for every kind.
    explicit ProbeScene(const std::string& tag) {
        recyle_inst& p = pools();
        // Pointers to members let one loop body fill all six effect pools. The prefix names the
        // elements and their sounds, so the first stone element plays "stone0", which is what the
        // cases below look for.
        for (auto [pool, counter, prefix] :
             {std::tuple{&recyle_inst::stone_particles, &recyle_inst::stone_particles_count, "stone"},
              std::tuple{&recyle_inst::dirt_particles, &recyle_inst::dirt_particles_count, "dirt"},
              std::tuple{&recyle_inst::wood_particles, &recyle_inst::wood_particles_count, "wood"},
              std::tuple{&recyle_inst::metall_particles, &recyle_inst::metall_particles_count, "metall"},
              std::tuple{&recyle_inst::glass_particles, &recyle_inst::glass_particles_count, "glass"},
              std::tuple{&recyle_inst::blood_particle, &recyle_inst::blood__particle_count, "blood"}}) {
            p.*pool = effects(prefix, 3);
            p.*counter = 1;
        }
        GameObject& cam = scene.create_object("Camera");
        cam.set_tag(k_main_camera_tag);
        cam.add_component<Camera>();
        // The wall is 1 m thick around z = 5.5, so its near face lies at 5.5 - 0.5 = 5, the depth
        // at which the effect has to appear.
        wall = &static_box("Wall", {0, 0, 5.5f}, {4, 4, 1}, tag);
        GameObject& tool = scene.create_object("Probe");
        probe = &tool.add_component<debug_hit_effects>();
        // plays() hands over the recorded clips and empties the record, so calling it here keeps
        // sounds from building the scene out of the first check.
        plays();
    }
};

TEST_F(Probe, TheKeyShowsTheEffectOfTheSurfaceTagFacingTheViewer) {
    struct Case {
        const char* tag;
        const char* effect;  // the first element's sound; "" for none
    };
    // "Untagged" falls back to stone, "petrol" shares the metal effect and "body" shows blood.
    // "Player" and "bunny" have no effect, and the probe must log that instead of staying silent.
    const Case cases[] = {{"stone", "stone0"}, {"Untagged", "stone0"}, {"dirt", "dirt0"},   {"wood", "wood0"},
                          {"metall", "metall0"}, {"petrol", "metall0"}, {"glass", "glass0"}, {"body", "blood0"},
                          {"Player", ""},       {"bunny", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ProbeScene w(c.tag);
        // The first frame runs before the log is captured, so messages from the start cannot upset
        // the check for an empty log below.
        w.frames(1);
        LogCapture log;
        w.scene.service<InputSystem>().push_key(Key::g, true);
        w.frames(1);
        // An empty effect name marks a tag without an effect. The case ends here because there is
        // no element to look up.
        if (!*c.effect) {
            EXPECT_TRUE(w.plays().empty());
            EXPECT_TRUE(log.contains(std::string("/Probe: debug_hit_effects: no effect for a surface tagged \"") + c.tag + "\""))
                << log.text();
            continue;
        }
        EXPECT_EQ(w.plays(), std::vector<std::string>{c.effect});
        // Elements carry the same name as their sound, so the expected clip also serves as the
        // path under /Effects.
        const GameObject& e = *w.scene.find_by_path(std::string("/Effects/") + c.effect);
        expect_near(e.transform().position(), {0, 0, 5}, 1e-4f, "on the wall's face under the crosshair");
        expect_near(e.transform().forward(), {0, 0, -1}, 1e-4f, "facing back at the camera");
        EXPECT_TRUE(log.lines.empty()) << log.text();
    }
}

TEST_F(Probe, ItProbesOncePerPressAndItsSecondKeyCallsItsBindings) {
    ProbeScene w("wood");
    GameObject& spray_obj = w.scene.create_object("Spray");
    auto& spray = spray_obj.add_component<spawn_blood>();
    GameObject& box = w.scene.create_object("Box", &spray_obj);
    box.add_component<BoxCollider>().set_size({0.05f, 0.05f, 0.05f});
    box.add_component<RigidBody>();
    // The box starts switched off, so finding it active at the end proves that the binding reached
    // blood_spawining.
    box.set_active(false);
    spray.blood_boxes.emplace_back(&box);
    w.probe->action_key = Key::b;
    Binding b;
    b.target = Ref<GameObject>(&spray_obj);
    // Component and operation are found by these strings, so both must match the registered
    // spelling exactly, "blood_spawining" included.
    b.component = "spawn_blood";
    b.operation = "blood_spawining";
    w.probe->on_action_key.push_back(b);
    InputSystem& in = w.scene.service<InputSystem>();
    w.frames(1);
    in.push_key(Key::g, true);
    w.frames(3);  // held: one probe
    EXPECT_EQ(w.plays(), std::vector<std::string>{"wood0"});
    // The probe key is released before the second key goes down, so a clip recorded in the next
    // frame could not be blamed on a fresh probe.
    in.push_key(Key::g, false);
    in.push_key(Key::b, true);
    w.frames(1);
    EXPECT_TRUE(box.active_self()) << "the spray threw its box";
    EXPECT_TRUE(w.plays().empty());
}

TEST_F(Probe, WithoutACameraOrPoolsItSaysSoOnce) {
    struct Case {
        const char* what;
        bool camera, pools;
        const char* said;
    };
    const Case cases[] = {
        {"no camera", false, true, "/Probe: debug_hit_effects: there is no main camera to probe from"},
        {"no pools", true, false, "/Probe: debug_hit_effects: no active object is tagged \"rycle\": its effects show nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeScene w("stone");
        if (!c.camera) w.scene.destroy(*w.scene.find_by_path("/Camera"));
        if (!c.pools) w.probe->recyle_particles_performance = Ref<GameObject>();
        // The flush carries out the pending destroy, so the camera is gone before the first press.
        w.scene.flush_destroyed();
        LogCapture log;
        // Each round presses and releases the key, which makes three separate probes. Only one log
        // line may come out of them.
        for (int i = 0; i < 3; ++i) {
            w.scene.service<InputSystem>().push_key(Key::g, true);
            w.frames(1);
            w.scene.service<InputSystem>().push_key(Key::g, false);
            w.frames(1);
        }
        EXPECT_TRUE(w.plays().empty());
        // A fatal check is needed here, since the next line reads lines[0] and an empty log would
        // be indexed out of range.
        ASSERT_EQ(log.lines.size(), 1u) << log.text();
        EXPECT_EQ(log.lines[0].text, c.said);
    }
}

}  // namespace
