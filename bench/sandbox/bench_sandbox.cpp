// What holding a body costs each frame, for each sandbox tool: a scene of
// loose crates on a floor, the main camera drawing through a backend that
// draws nothing (so the beam and its glows are gathered), and the tool's
// joystick (or E) holding one crate. Every heap allocation of the held
// frames is counted (bench/common/alloc_counter.h; the goal is none);
// `vs_baseline` is the frame while holding against the same scene with
// nothing held, timed in alternating batches (bench/common/ratio.h).
//
// BM_SandboxSpawning: the sandbox level as it ships, its inventory spawning
// items without pause: four a frame through UI_Manager.FireSpawn, cycling
// through the crate, the barrel, the ball and the plank (the cans and the
// bunny, which explode or hunt, are other benchmarks' work), each at the
// spawn point set to the next place of a grid over the floor, layer above
// layer. The frame's thread CPU time is taken over 60 frames once the
// scene passes 2,000 objects and again past 6,000; growth is the exponent
// between the two (goal: at most 1, linear in the objects).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bench/common/alloc_counter.h"
#include "bench/common/game_setup.h"
#include "bench/common/goal.h"
#include "bench/common/ratio.h"
#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/scene/registry.h"
#include "game/destruction/petrol_can.h"
#include "game/enemies/killer_bunny.h"
#include "game/game_components.h"
#include "game/sandbox/check_raycast.h"
#include "game/sandbox/inventory_manager.h"
#include "game/sandbox/ui_manager.h"
#include "engine/input/joystick.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene.h"
#include "game/sandbox/grav_gun.h"
#include "game/sandbox/gravity_gun.h"
#include "game/sandbox/phys_gun.h"

namespace {

using namespace warren;

constexpr float k_step = 0.02f;

// Gathers the frame and draws nothing.
struct DiscardBackend : RenderBackend {
    void draw(const DrawList& list) override { vertices += list.vertices.size(); }
    size_t vertices = 0;
};

enum class Tool { phys, grav, gravity };

struct World {
    Scene scene;
    InputSystem& input = scene.service<InputSystem>();
    Joystick* stick = nullptr;
    GameObject* view = nullptr;
    MeshRenderer* held_renderer = nullptr;
    std::shared_ptr<Material> paint = std::make_shared<Material>();
    Tool tool;

    explicit World(Tool t) : tool(t) {
        scene.time().set_fixed_delta(k_step);
        PhysicsWorld::of(scene);
        scene.service<RenderSystem>().set_backend(std::make_shared<DiscardBackend>());
        GameObject& floor = scene.create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({100, 1, 100});
        for (int i = 0; i < 40; ++i) {  // loose crates about, at rest
            GameObject& c = scene.create_object("Crate");
            c.transform().set_position({-10.0f + (i % 10) * 2.0f, 0.5f, 8.0f + (i / 10) * 2.0f});
            c.add_component<BoxCollider>();
            c.add_component<MeshRenderer>().set_primitive("box");
            c.get_component<MeshRenderer>()->set_shared_material(Asset<Material>("paint", paint));
            c.add_component<RigidBody>();
        }
        GameObject& held = scene.create_object("Held");  // the one in front of the view
        held.transform().set_position({0, 1.5f, 4});
        held.add_component<BoxCollider>();
        held_renderer = &held.add_component<MeshRenderer>();
        held_renderer->set_primitive("box");
        held_renderer->set_shared_material(Asset<Material>("paint", paint));
        held.add_component<RigidBody>().set_use_gravity(false);

        view = &scene.create_object("View");
        view->set_tag("MainCamera");
        view->transform().set_position({0, 1.5f, 0});
        view->add_component<Camera>();
        stick = &scene.create_object("Stick").add_component<Joystick>();
        GameObject& gun = scene.create_object("Gun", view);
        switch (tool) {
            case Tool::phys: gun.add_component<PhysGun>().aimJoystick = Ref<Joystick>(stick); break;
            case Tool::grav: gun.add_component<GravGun>().camJoystick = Ref<Joystick>(stick); break;
            case Tool::gravity: {
                GravityGun& g = gun.add_component<GravityGun>();
                g.cam = Ref<Camera>(view->get_component<Camera>());
                GameObject& holder = scene.create_object("Holder", view);
                holder.transform().set_local_position({0, 0, 2});
                g.objectHolder = Ref<GameObject>(holder);
                break;
            }
        }
    }
    void hold() {
        if (tool == Tool::gravity) {
            input.push_key(Key::e, true);
            input.push_key(Key::e, false);
        } else {
            stick->set_scripted_value(Vector2(0.5f, 0));
        }
    }
    // A tool holding a body tints it through the renderer's own material copy.
    bool holding() const { return held_renderer->owns_material(0); }
    // The view sways so the held body keeps moving.
    void frame() {
        ++frames;
        view->transform().set_euler_angles({0, 10.0f * std::sin(static_cast<float>(frames) * 0.05f), 0});
        scene.frame(k_step);
    }
    long frames = 0;
};

void BM_HeldBodyFrame(benchmark::State& state) {
    const Tool tool = static_cast<Tool>(state.range(0));
    World idle(tool), held(tool);
    held.hold();
    for (int i = 0; i < 300; ++i) {  // everything started, settled, warm and the crates asleep (2 s at rest)
        idle.frame();
        held.frame();
    }
    bench::Ratio ratio;
    long made = 0, frames = 0;
    for (auto _ : state)
        ratio.round(
            [&] {
                const long before = bench::allocations();
                held.frame();
                made += bench::allocations() - before;
                ++frames;
            },
            [&] { idle.frame(); });
    if (!held.holding() || idle.holding()) state.SkipWithError("the tool is not holding the crate (or the idle one is)");
    state.counters["allocs_per_frame"] = static_cast<double>(made) / static_cast<double>(std::max(frames, 1L));
    ratio.report(state, "held_us", "idle_us", 1e6);
    state.SetLabel(tool == Tool::phys ? "PhysGun" : tool == Tool::grav ? "GravGun" : "GravityGun");
}
BENCHMARK(BM_HeldBodyFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SandboxSpawning(benchmark::State& state) {
    bench::use_game_components();
    std::vector<double> at_2000, at_6000;
    double objects_2000 = 0, objects_6000 = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        scene->time().set_fixed_delta(k_step);
        scene->service<RenderSystem>().set_backend(std::make_shared<DiscardBackend>());
        const LoadResult loaded = load_level_file(*scene, WARREN_SOURCE_LEVELS "/sandbox.json");
        UI_Manager* ui = nullptr;
        InventoryManager* inv = nullptr;
        CheckRaycast* point = nullptr;
        if (loaded.ok)
            scene->for_each_object([&](GameObject& o) {
                if (!ui) ui = o.get_component<UI_Manager>();
                if (!inv) inv = o.get_component<InventoryManager>();
                if (!point) point = o.get_component<CheckRaycast>();
            });
        if (!ui || !inv || !point) {
            state.SkipWithError(loaded.ok ? "no UI_Manager, InventoryManager or CheckRaycast" : loaded.error.c_str());
            return;
        }
        std::vector<int32_t> items;  // the loose things of the list
        for (size_t i = 0; i < inv->spawnObjectsList.size(); ++i)
            if (const GameObject* t = inv->spawnObjectsList[i].get())
                if (!t->get_component<petrol_can>() && !t->get_component<killer_bunny>()) items.push_back(static_cast<int32_t>(i));
        for (int f = 0; f < 10; ++f) scene->frame(k_step);
        int spawned = 0;
        auto objects = [&] {
            size_t n = 0;
            scene->for_each_object([&](GameObject&) { ++n; });
            return n;
        };
        size_t count = objects();
        std::vector<double>* window = nullptr;
        int window_left = 0;
        while (count < 6000 || window_left > 0) {
            for (int k = 0; k < 4; ++k, ++spawned) {
                constexpr int side = 30;  // a 30 x 30 grid 1.5 m apart, then the next layer 1.2 m higher
                const int cell = spawned % (side * side), layer = spawned / (side * side);
                point->transform().set_position({-22.0f + 1.5f * static_cast<float>(cell % side),
                                                 0.6f + 1.2f * static_cast<float>(layer),
                                                 -22.0f + 1.5f * static_cast<float>(cell / side)});
                inv->SelectItem(items[static_cast<size_t>(spawned) % items.size()]);
                ui->FireSpawn();
            }
            const double c0 = bench::thread_cpu_seconds();
            scene->frame(k_step);
            const double ms = (bench::thread_cpu_seconds() - c0) * 1e3;
            count = objects();
            if (!window && count >= 2000) {
                window = &at_2000;
                window_left = 60;
                objects_2000 += static_cast<double>(count);
            } else if (window == &at_2000 && window_left == 0 && count >= 6000) {
                window = &at_6000;
                window_left = 60;
                objects_6000 += static_cast<double>(count);
            }
            if (window_left > 0) {
                window->push_back(ms);
                --window_left;
            }
        }
        scene.reset();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    const double t1 = bench::median(at_2000), t2 = bench::median(at_6000);
    const double n1 = objects_2000 / runs, n2 = objects_6000 / runs;
    state.counters["objects_first"] = n1;
    state.counters["objects_second"] = n2;
    state.counters["ms_first"] = t1;
    state.counters["ms_second"] = t2;
    bench::goal(state, "growth", std::log(t2 / t1) / std::log(n2 / n1), bench::at_most, 1.0);
}
BENCHMARK(BM_SandboxSpawning)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
