// Particle systems per frame, against a bare structure-of-arrays loop that
// does the same integration (age, gravity, drag, move, die, be born again),
// timed in the same run:
//   update:      20,000 live particles (10 systems of 2,000), no collisions;
//                vs_baseline is our median frame over the bare median (goal <= 1.3)
//   collisions:  the same, with 2,000 of them bouncing off a floor and boxes
//                of the physics world; ms per frame (goal <= 1 ms on one core)
//   allocations: heap allocations per frame once warm, with collisions, a
//                handler reading its events and the particles handed to a
//                renderer (goal 0)
// The two sides are timed in alternating batches of frames (bench/common/ratio.h)
// and the medians reported, because the machine is shared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "engine/core/random.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/particle_world.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/scene/scene.h"

namespace warren {
namespace {

constexpr float k_dt = 0.02f;
constexpr int k_systems = 10;
constexpr int k_per_system = 2000;
constexpr float k_lifetime = 2.0f;
constexpr float k_rate = k_per_system / k_lifetime;  // births match deaths: 2,000 live each

// The bare loop: one array per attribute, the same motion and births as a
// system with a cone emitter, constant lifetime, gravity and drag.
struct BareParticles {
    std::vector<float> px, py, pz, vx, vy, vz, age, life;
    int count = 0;
    float carry = 0;
    Random rng{5};
    Vector3 origin;

    explicit BareParticles(const Vector3& at) : origin(at) {
        for (auto* v : {&px, &py, &pz, &vx, &vy, &vz, &age, &life}) v->resize(k_per_system);
    }
    void birth(float a) {
        if (count >= k_per_system) return;
        const float cz = mathf::lerp_unclamped(1.0f, std::cos(30 * k_deg2rad), rng.value());
        const float phi = rng.range(0.0f, 2 * k_pi), sz = std::sqrt(std::max(0.0f, 1 - cz * cz));
        const float speed = rng.range(3.0f, 6.0f);
        const int i = count++;
        vx[i] = sz * std::cos(phi) * speed;
        vy[i] = cz * speed;  // the cone points up
        vz[i] = sz * std::sin(phi) * speed;
        px[i] = origin.x + vx[i] * a;
        py[i] = origin.y + vy[i] * a;
        pz[i] = origin.z + vz[i] * a;
        age[i] = a;
        life[i] = k_lifetime;
    }
    void step(float dt) {
        const float g = -9.81f * dt, damp = 1 - 0.1f * dt;
        for (int i = 0; i < count; ++i) {
            age[i] += dt;
            vx[i] *= damp;
            vy[i] = (vy[i] + g) * damp;
            vz[i] *= damp;
            px[i] += vx[i] * dt;
            py[i] += vy[i] * dt;
            pz[i] += vz[i] * dt;
        }
        for (int i = 0; i < count;) {
            if (age[i] < life[i]) {
                ++i;
                continue;
            }
            const int last = --count;
            for (auto* v : {&px, &py, &pz, &vx, &vy, &vz, &age, &life}) (*v)[i] = (*v)[last];
        }
        const float owed = carry + k_rate * dt;
        const int whole = static_cast<int>(owed + 1e-5f);
        for (int k = 1; k <= whole; ++k) birth(dt - (k - carry) / k_rate);
        carry = owed - whole;
    }
};

ParticleSystem& add_system(Scene& scene, const Vector3& at, bool collide) {
    GameObject& o = scene.create_object("Fountain");
    o.transform().set_position_and_rotation(at, Quaternion::euler(-90, 0, 0));  // forward points up
    auto& ps = o.add_component<ParticleSystem>();
    ps.max_particles = k_per_system;
    ps.rate_over_time = k_rate;
    ps.start_lifetime = k_lifetime;
    ps.start_speed = {3, 6};
    ps.start_size = 0.05f;
    ps.shape = ParticleShape::cone;
    ps.cone_angle = 30;
    ps.shape_radius = 0;
    ps.gravity_modifier = 1;
    ps.drag = 0.1f;
    ps.collision = collide;
    ps.bounce = 0.5f;
    ps.play();
    return ps;
}

// A floor with a few crates on it, for the colliding fountain.
void build_yard(Scene& scene) {
    GameObject& floor = scene.create_object("Floor");
    floor.transform().set_position({0, -0.5f, 0});
    floor.add_component<BoxCollider>().set_size({60, 1, 60});
    Random rng(3);
    for (int i = 0; i < 12; ++i) {
        GameObject& crate = scene.create_object("Crate");
        crate.transform().set_position({rng.range(-4.0f, 4.0f), 0.5f, rng.range(-4.0f, 4.0f)});
        crate.add_component<BoxCollider>().set_size({1, 1, 1});
    }
}

void build(Scene& scene, bool with_collisions) {
    if (with_collisions) build_yard(scene);
    for (int s = 0; s < k_systems; ++s)
        add_system(scene, {static_cast<float>(s % 5) * 12.0f - 24, 1, static_cast<float>(s / 5) * 12.0f - 6},
                   with_collisions && s == 0);
}

// Frames per timed batch: each round of the ratio times this many frames of each side.
constexpr int k_batch = 5;

int live_particles(Scene& scene) { return ParticleWorld::of(scene).particle_count(); }

void BM_Update20000(benchmark::State& state) {
    Scene scene;
    build(scene, false);
    std::vector<std::unique_ptr<BareParticles>> bare;
    for (int s = 0; s < k_systems; ++s) bare.push_back(std::make_unique<BareParticles>(Vector3(static_cast<float>(s), 1, 0)));
    for (int i = 0; i < 150; ++i) {  // 3 s: every system full
        scene.frame(k_dt);
        for (auto& b : bare) b->step(k_dt);
    }
    bench::Ratio ratio;
    for (auto _ : state)
        ratio.round([&] { scene.frame(k_dt); }, [&] { for (auto& b : bare) b->step(k_dt); }, k_batch);
    int bare_live = 0;
    for (auto& b : bare) bare_live += b->count;
    ratio.report(state, "ours_ms", "bare_ms", 1e3);
    state.counters["live"] = live_particles(scene);
    state.counters["bare_live"] = bare_live;
}
BENCHMARK(BM_Update20000)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_Update20000With2000Colliding(benchmark::State& state) {
    Scene scene;
    build(scene, true);
    std::vector<std::unique_ptr<BareParticles>> bare;
    for (int s = 0; s < k_systems; ++s) bare.push_back(std::make_unique<BareParticles>(Vector3(static_cast<float>(s), 1, 0)));
    for (int i = 0; i < 150; ++i) {
        scene.frame(k_dt);
        for (auto& b : bare) b->step(k_dt);
    }
    ParticleSystem* colliding = nullptr;
    for (ParticleSystem* s : ParticleWorld::of(scene).systems())
        if (s->collision) colliding = s;
    long events = 0, frames = 0;
    bench::Ratio ratio;
    for (auto _ : state)
        ratio.round(
            [&] {
                scene.frame(k_dt);
                events += static_cast<long>(colliding->collision_events().size());
                ++frames;
            },
            [&] { for (auto& b : bare) b->step(k_dt); }, k_batch);
    ratio.report(state, "ms_per_frame", "bare_ms", 1e3);
    state.counters["live"] = live_particles(scene);
    state.counters["colliding"] = colliding->particle_count();
    state.counters["collisions_per_frame"] = frames ? static_cast<double>(events) / frames : 0;
}
BENCHMARK(BM_Update20000With2000Colliding)->Iterations(60)->Unit(benchmark::kMillisecond);

// Reads its system's collisions each frame, as the game's effects will.
class EventReader : public Component {
    WARREN_COMPONENT(EventReader)
public:
    std::vector<ParticleCollisionEvent> events;
    long read = 0;
    void on_particle_collision(GameObject& other) override {
        read += get_component<ParticleSystem>()->collision_events(other, events);
    }
};

// A backend that draws nothing, so only the engine's side is counted.
class QuietBackend : public RenderBackend {
public:
    long billboards = 0;
    void draw(const DrawList& list) override { billboards += static_cast<long>(list.billboards.size()); }
};

void BM_AllocationsPerFrame(benchmark::State& state) {
    Scene scene;
    build(scene, true);
    auto backend = std::make_shared<QuietBackend>();
    scene.service<RenderSystem>().set_backend(backend);
    GameObject& cam = scene.create_object("Camera");
    cam.set_tag(k_main_camera_tag);
    cam.transform().set_position({0, 3, -20});
    cam.add_component<Camera>();
    EventReader* reader = nullptr;
    for (ParticleSystem* s : ParticleWorld::of(scene).systems())
        if (s->collision) reader = &s->game_object().add_component<EventReader>();
    for (int i = 0; i < 200; ++i) scene.frame(k_dt);
    const long before = bench::allocations();
    long frames = 0;
    for (auto _ : state) {
        scene.frame(k_dt);
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocations() - before) / static_cast<double>(frames);
    state.counters["events_read"] = static_cast<double>(reader->read);
    state.counters["billboards_drawn"] = static_cast<double>(backend->billboards);
}
BENCHMARK(BM_AllocationsPerFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
