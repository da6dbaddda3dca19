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
// renderer) at the worst frame (goal: at most 1 ms) and its median; Bullet's
// step of the same frames beside it (median and at the worst logic frame);
// vs_baseline, the median logic over the median Bullet step, both from the
// same frames; the cans set off (all 20) and heap allocations per frame in
// the burning steady state, the last 3 s (goal 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/engine_components.h"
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
        clip->samples.assign(4410, 0.1f);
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
    std::vector<double> logic, bullet;
    double worst_logic = 0, bullet_at_worst = 0;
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
            const double whole = bench::seconds_per_call([&] { yard->scene.frame(k_dt); });
            if (f >= k_steady_from) steady_allocations += bench::allocations() - a0;
            const double b = physics.bullet_step_seconds() - b0;
            logic.push_back(whole - b);
            bullet.push_back(b);
            if (whole - b > worst_logic) {
                worst_logic = whole - b;
                bullet_at_worst = b;
            }
        }
        cans = yard->cans_set_off();
        yard->burning(burning_props, particles);
        state.PauseTiming();
        yard.reset();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    const double logic_median = bench::median(logic), bullet_median = bench::median(bullet);
    state.counters["logic_worst_ms"] = worst_logic * 1e3;
    state.counters["logic_median_ms"] = logic_median * 1e3;
    state.counters["bullet_median_ms"] = bullet_median * 1e3;
    state.counters["bullet_at_worst_ms"] = bullet_at_worst * 1e3;
    state.counters["vs_baseline"] = bullet_median > 0 ? logic_median / bullet_median : 0;
    state.counters["cans_set_off"] = cans;
    state.counters["props_burning"] = burning_props;
    state.counters["flame_particles"] = particles;
    state.counters["allocations_per_frame_steady"] = steady_allocations / (runs * (k_frames - k_steady_from));
}
BENCHMARK(BM_ChainReaction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
