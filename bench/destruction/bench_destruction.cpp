// A chain reaction among burning props.
//
// BM_ChainReaction: 200 wooden crates (destory_simple, loose bodies, a skin
// that turns burnt, a fire of a flickering light and a few flame particles)
// stand burning in a 20 m x 20 m yard with a stack of 20 petrol cans among them. The
// first can is set off; each throws 8 fireballs whose touches set off the
// next cans, burn the crates and stop on the ground. The run is 8 s of 60
// frames a second: the chain and then the burning steady state, once every
// fireball's 2 s lifetime is over.
//
// Reports, over the whole run: game logic per frame (the frame without
// Bullet's own step: components, sequences, contacts, particles; there is no
// renderer) at its 99th percentile (goal: at most 1 ms) and its median;
// the whole frame's thread CPU time at its worst and its 99th percentile (a
// preemption adds nothing to CPU time, so one cannot set the worst frame);
// Bullet's step of the same frames beside it (median); the cans set off (all
// 20) and heap allocations per frame in the burning steady state, the last
// 3 s (goal 0). Game logic and Bullet's step are different work, so there is
// no ratio between them.
//
// BM_CratePile: N crates copied from the game's own template
// (levels/lib/destruction.json: the crate's body, its skin, its fire and the
// six boards it breaks into) dropped in piles of ten on a floor, against the
// same N boxes (1 m, 20 kg) dropped the same way in a bare Bullet world. After
// 10 s of falling and settling, reports both medians per frame, vs_baseline,
// the fraction of the crates asleep (goal: at least 0.98), the rigid bodies
// the crates carry, and from N = 1,000 on the growth exponent of our cost
// since N = 100 (goal at most 1.1); at 2,000 crates the goal is at most
// 4 ms a frame on one core, reported beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/game_setup.h"
#include "bench/common/goal.h"
#include "bench/common/ratio.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
#include "engine/level/level_loader.h"
#include "engine/physics/bullet_util.h"
#include "engine/fx/particle_system.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/destruction/destory_simple.h"
#include "game/destruction/destruction_components.h"
#include "game/destruction/flame_script.h"
#include "game/destruction/petrol_can.h"
#include "game/destruction/timer_destroy.h"
#include "game/game_components.h"

namespace warren {
namespace {

constexpr float k_dt = 1.0f / 60.0f;
constexpr int k_frames = 480;       // 8 s
constexpr int k_steady_from = 300;  // the last 3 s: every fireball is gone
constexpr int k_props = 200;
constexpr int k_cans = 20;

struct Yard {
    Scene scene;
    std::vector<Ref<GameObject>> cans;

    Yard() {
        Scene::BuildScope build(scene);
        GameObject& floor = scene.create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({60, 1, 60});

        GameObject& carrier = scene.create_template("Boom");
        carrier.add_component<AudioSource>();
        carrier.add_component<timer_destroy>().ticks = 300;
        GameObject& ball = scene.create_template("FireBall");
        ball.set_tag("fireball");
        ball.add_component<timer_destroy>();
        GameObject& sphere = scene.create_object("Sphere", &ball);
        sphere.set_tag("fireball");
        sphere.add_component<SphereCollider>().set_radius(0.12f);
        sphere.add_component<RigidBody>().set_mass(0.2f);
        sphere.add_component<flame_script>().dmg = 20;

        auto clip = std::make_shared<AudioClip>();
        clip->name = "boom";
        clip->samples().assign(4410, 0.1f);
        const Asset<AudioClip> boom("boom", clip);
        const Asset<Texture> burnt("burnt", std::make_shared<Texture>(2, 2, Color::black()));
        const Asset<Material> paint("paint", std::make_shared<Material>());

        Random& rnd = scene.random();
        for (int i = 0; i < k_props; ++i) {
            GameObject& crate = scene.create_object("Crate");
            crate.set_tag("wood");
            Vector3 at{rnd.range(-10.0f, 10.0f), 0.4f, rnd.range(-10.0f, 10.0f)};
            if (at.x > -1 && at.x < 3 && at.z > -1 && at.z < 3) at.x -= 4;  // the cans' corner stays clear
            crate.transform().set_position(at);
            crate.transform().set_local_scale({0.8f, 0.8f, 0.8f});
            crate.add_component<BoxCollider>();
            crate.add_component<RigidBody>().set_mass(15);
            crate.add_component<MeshRenderer>().materials = {paint, paint};
            GameObject& fire = scene.create_object("Fire", &crate);
            fire.set_active(false);
            fire.add_component<Light>().flicker = 0.8f;
            auto& flames = fire.add_component<ParticleSystem>();
            flames.rate_over_time = 12;
            flames.max_particles = 12;
            flames.start_lifetime = FloatRange(0.4f, 0.8f);
            flames.start_speed = FloatRange(0.5f, 1.0f);
            flames.start_size = FloatRange(0.3f, 0.5f);
            auto& prop = crate.add_component<destory_simple>();
            prop.current_health = 1000000;  // burns through the run
            prop.active_skins = {Ref<GameObject>(crate)};
            prop.Burned = burnt;
            prop.fire_on_object = Ref<GameObject>(fire);
        }
        for (int i = 0; i < k_cans; ++i) {
            GameObject& o = scene.create_object("Can");
            o.set_tag("petrol");
            // A stack of 4 x 5 cans 0.45 m apart: a can's fireballs come down on its neighbours.
            o.transform().set_position({0.45f * (i % 5), 0.2f, 0.45f * (i / 5)});
            o.add_component<BoxCollider>().set_size({0.3f, 0.4f, 0.2f});
            auto& c = o.add_component<petrol_can>();
            c.fire_ball = Ref<GameObject>(ball);
            c.force = 20;
            c.fireball_count = 8;
            c.explosion = boom;
            c.Audio_on = Ref<GameObject>(carrier);
            cans.push_back(Ref<GameObject>(o));
        }
    }

    void light_everything() {
        scene.for_each_object([](GameObject& o) {
            if (destory_simple* p = o.get_component<destory_simple>()) p->Receive_DMG(0, true);
        });
    }
    // Crates alight with their fire shown, and the flame particles alive.
    void burning(int& props, int& particles) const {
        props = particles = 0;
        scene.for_each_object([&](GameObject& o) {
            if (destory_simple* p = o.get_component<destory_simple>(); p && p->burning()) ++props;
            if (ParticleSystem* ps = o.get_component<ParticleSystem>(); ps && o.active_in_hierarchy()) particles += ps->particle_count();
        });
    }
    int cans_set_off() const {
        int n = 0;
        for (const Ref<GameObject>& c : cans) n += !c;
        return n;
    }
};

void BM_ChainReaction(benchmark::State& state) {
    register_engine_components(ComponentRegistry::instance());
    register_destruction_components(ComponentRegistry::instance());
    AudioSystem::force_null_backend(true);
    std::vector<double> logic, bullet, frame_cpu;
    long steady_allocations = 0;
    int cans = 0, burning_props = 0, particles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto yard = std::make_unique<Yard>();
        yard->scene.frame(k_dt);
        yard->light_everything();
        for (int i = 0; i < 30; ++i) yard->scene.frame(k_dt);  // burning, settled, warm
        yard->cans.front()->get_component<petrol_can>()->explosion_on();
        state.ResumeTiming();
        PhysicsWorld& physics = PhysicsWorld::of(yard->scene);
        for (int f = 0; f < k_frames; ++f) {
            const double b0 = physics.bullet_step_seconds();
            const long a0 = bench::allocations();
            const double c0 = bench::thread_cpu_seconds();
            const double whole = bench::seconds_per_call([&] { yard->scene.frame(k_dt); });
            frame_cpu.push_back(bench::thread_cpu_seconds() - c0);
            if (f >= k_steady_from) steady_allocations += bench::allocations() - a0;
            const double b = physics.bullet_step_seconds() - b0;
            logic.push_back(whole - b);
            bullet.push_back(b);
        }
        cans = yard->cans_set_off();
        yard->burning(burning_props, particles);
        state.PauseTiming();
        yard.reset();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    bench::goal(state, "logic_p99_ms", bench::quantile(logic, 0.99) * 1e3, bench::at_most, 1.0);
    state.counters["logic_median_ms"] = bench::median(logic) * 1e3;
    state.counters["frame_cpu_worst_ms"] = bench::quantile(frame_cpu, 1.0) * 1e3;
    state.counters["frame_cpu_p99_ms"] = bench::quantile(frame_cpu, 0.99) * 1e3;
    state.counters["bullet_median_ms"] = bench::median(bullet) * 1e3;
    state.counters["cans_set_off"] = cans;
    state.counters["props_burning"] = burning_props;
    state.counters["flame_particles"] = particles;
    state.counters["allocations_per_frame_steady"] = steady_allocations / (runs * (k_frames - k_steady_from));
}
BENCHMARK(BM_ChainReaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- piles of the game's crates -----------------------------------------------

// Where crate i of n starts: piles of ten 3 m apart on a square grid, each a
// leaning column that topples as it lands.
Vector3 crate_start(int i, int n, Random& rng) {
    const int piles = (n + 9) / 10;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(piles))));
    const int pile = i / 10, layer = i % 10;
    const float x = 3.0f * static_cast<float>(pile % side - side / 2), z = 3.0f * static_cast<float>(pile / side - side / 2);
    return {x + rng.range(-0.3f, 0.3f), 0.52f + 1.05f * static_cast<float>(layer), z + rng.range(-0.3f, 0.3f)};
}

// The same boxes in Bullet alone, with its own sleeping.
struct BarePile {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floor_shape{btVector3(60, 0.5f, 60)};
    btBoxShape crate_shape{btVector3(0.5f, 0.5f, 0.5f)};
    btCollisionObject floor;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    float step = 0.02f;

    BarePile() {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        floor.setCollisionShape(&floor_shape);
        floor.setWorldTransform(to_bt(Vector3{0, -0.5f, 0}, Quaternion::identity()));
        floor.setFriction(std::sqrt(0.6f));
        world.addCollisionObject(&floor, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    ~BarePile() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeCollisionObject(&floor);
    }
    void add(const Vector3& p, const Quaternion& q) {
        btVector3 inertia;
        crate_shape.calculateLocalInertia(20, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(20, nullptr, &crate_shape, inertia);
        info.m_startWorldTransform = to_bt(p, q);
        info.m_friction = std::sqrt(0.6f);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }
    // Advances by dt in fixed steps, as our frame does.
    void frame(float dt) { world.stepSimulation(dt, 8, step); }
};

std::map<int, double>& pile_medians() {
    static std::map<int, double> ms;
    return ms;
}

void BM_CratePile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::use_game_components();
    auto scene = std::make_unique<Scene>();
    const LoadResult loaded = load_level_text(*scene, R"({"include": ["lib/destruction.json"]})", "bench_pile.json",
                                              WARREN_SOURCE_LEVELS);
    GameObject* crate = loaded.ok ? scene->find_template("WoodCrate") : nullptr;
    if (!crate) {
        state.SkipWithError(loaded.ok ? "lib/destruction.json has no WoodCrate template" : loaded.error.c_str());
        return;
    }
    auto bare = std::make_unique<BarePile>();
    bare->step = scene->time().fixed_delta();
    std::vector<Ref<RigidBody>> crate_bodies;
    {
        Scene::BuildScope build(*scene);
        GameObject& floor = scene->create_object("Floor");
        floor.transform().set_position({0, -0.5f, 0});
        floor.add_component<BoxCollider>().set_size({120, 1, 120});
        Random rng(5);
        for (int i = 0; i < n; ++i) {
            const Vector3 p = crate_start(i, n, rng);
            const Quaternion q = Quaternion::euler(rng.range(-8.0f, 8.0f), rng.range(0.0f, 360.0f), rng.range(-8.0f, 8.0f));
            GameObject& c = scene->instantiate(*crate, p, q);
            crate_bodies.push_back(Ref<RigidBody>(c.get_component<RigidBody>()));
            bare->add(p, q);
        }
    }
    for (int f = 0; f < 600; ++f) {  // 10 s: fallen, toppled and settled
        scene->frame(k_dt);
        bare->frame(k_dt);
    }
    bench::Ratio ratio;
    for (auto _ : state) state.SetIterationTime(ratio.round([&] { scene->frame(k_dt); }, [&] { bare->frame(k_dt); }));
    int asleep = 0, bare_asleep = 0, bodies = 0;
    for (const Ref<RigidBody>& b : crate_bodies) asleep += b && b->is_sleeping();
    for (const auto& b : bare->bodies) bare_asleep += !b->isActive();
    scene->for_each_object([&](GameObject& o) { bodies += o.get_component<RigidBody>() != nullptr; });
    ratio.report(state, "ours_ms", "bare_ms", 1e3);
    bench::goal(state, "asleep", static_cast<double>(asleep) / n, bench::at_least, 0.98);
    state.counters["asleep_bare"] = static_cast<double>(bare_asleep) / n;
    state.counters["rigid_bodies"] = bodies;
    pile_medians()[n] = ratio.ours();
    if (n >= 1000 && pile_medians().count(100))
        bench::goal(state, "growth_from_100",
                    std::log10(ratio.ours() / pile_medians()[100]) / std::log10(static_cast<double>(n) / 100.0),
                    bench::at_most, 1.1);
    if (n == 2000) bench::goal(state, "ms_goal_4", ratio.ours() * 1e3, bench::at_most, 4.0);
}
BENCHMARK(BM_CratePile)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
