// The shot queue on the default level.
//
// BM_Resolve1000Shots: 1,000 shots registered in one pass and resolved by
// shoot_handle (one ray each, the answer to the tag hit, the pooled impact
// effect played) against 1,000 bare Bullet rayTest calls of the same rays,
// with Bullet's own closest-hit callback, on the same Bullet world. The rays
// leave the player's eye height in random directions over the yard. Reports
// both medians per 1,000 (µs), vs_baseline (goal: at most 1.2), the hits the
// bare side saw and the heap allocations of the second pass: no frame runs
// between passes, so what those are is the level changing under the shots
// (a crate broken brings its pieces into the world and plays its sound;
// a hit on a part that lost its component is said once), not the queue,
// whose own count is the burst's below.
//
// BM_AutomaticBurst: the player's rifle holding "Fire1" at the yard wall
// from 5 m with a magazine that never empties, frame after frame: heap allocations
// per frame once warm, of the whole frame and of the shot queue's pass
// alone (register and resolve with its effects; goal 0 for both). A shot
// copies three templates (the flash, the shell and the sound carrier) and
// builds the shell's Bullet body; the scene's objects, their lists and
// Bullet's memory all come back from the block pool once warm.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/null_audio_backend.h"
#include "engine/core/random.h"
#include "engine/engine_components.h"
#include "engine/input/input_system.h"
#include "engine/level/level_loader.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "game/game_components.h"
#include "game/hits/shoot_handle.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"

#include <btBulletCollisionCommon.h>

using namespace warren;

namespace {

constexpr float k_dt = 0.02f;

bool load_default(Scene& scene) {
    static const bool registered = [] {
        AudioSystem::force_null_backend(true);
        register_engine_components(ComponentRegistry::instance());
        register_game_components(ComponentRegistry::instance());
        return true;
    }();
    (void)registered;
    scene.time().set_fixed_delta(k_dt);
    const LoadResult loaded = load_level_file(scene, WARREN_SOURCE_LEVELS "/default.json");
    return loaded.ok;
}

void BM_Resolve1000Shots(benchmark::State& state) {
    Scene scene;
    if (!load_default(scene)) {
        state.SkipWithError("levels/default.json did not load");
        return;
    }
    for (int i = 0; i < 5; ++i) scene.frame(k_dt);
    GameObject* holder = scene.find_by_path("/ShootHandle");
    shoot_handle* queue = holder ? holder->get_component<shoot_handle>() : nullptr;
    if (!queue) {
        state.SkipWithError("no /ShootHandle with a shoot_handle");
        return;
    }
    PhysicsWorld& physics = PhysicsWorld::of(scene);
    physics.sync_transforms();
    btDiscreteDynamicsWorld& bare = physics.bullet();  // the very world the shots test, asked directly

    struct Ray { Vector3 from, dir; };
    std::vector<Ray> rays;
    Random rng(7);
    for (int i = 0; i < 1000; ++i) {
        const Vector3 d(rng.range(-1.0f, 1.0f), rng.range(-0.3f, 0.15f), rng.range(-1.0f, 1.0f));
        rays.push_back({{rng.range(-15.0f, 15.0f), 1.6f, rng.range(-15.0f, 15.0f)}, d});
    }
    constexpr float bare_length = 1000;  // the shots' rays have no end; the yard is 40 m across
    int bare_hits = 0;
    auto ours = [&] {
        for (const Ray& r : rays) queue->register_shoot(r.from, r.dir, 25);
        queue->update();
    };
    auto base = [&] {
        bare_hits = 0;
        for (const Ray& r : rays) {
            const btVector3 a = to_bt(r.from), b = to_bt(r.from + r.dir.normalized() * bare_length);
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            bare.rayTest(a, b, cb);
            bare_hits += cb.hasHit();
        }
    };
    ours();  // warm: every pool element played once, the list grown
    const long allocs_before = bench::allocations();
    ours();
    state.counters["allocations_per_1000"] = static_cast<double>(bench::allocations() - allocs_before);
    bench::Ratio ratio;
    for (auto _ : state) ratio.round(ours, base);
    ratio.report(state, "ours_us", "bare_us", 1e6);
    state.counters["hits_bare"] = bare_hits;
    state.counters["colliders"] = physics.body_count().colliders() + physics.body_count().rigid_bodies;
}
BENCHMARK(BM_Resolve1000Shots)->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_AutomaticBurst(benchmark::State& state) {
    Scene scene;
    if (!load_default(scene)) {
        state.SkipWithError("levels/default.json did not load");
        return;
    }
    GameObject* rifle_obj = scene.find_by_path("/Player/AimPivot/Assault57");
    assault57* rifle = rifle_obj ? rifle_obj->get_component<assault57>() : nullptr;
    shoot_handle* queue = scene.find_by_path("/ShootHandle")->get_component<shoot_handle>();
    if (!rifle || !queue) {
        state.SkipWithError("no rifle or shot queue");
        return;
    }
    rifle->magazine_max = rifle->magazine_current = 1 << 30;
    // Close to the yard wall, looking at it over the bunnies' heads.
    scene.find_by_path("/Player")->transform().set_position({0, 0.02f, 15});
    // No new bunnies: one arriving is the level growing, not the burst.
    if (GameObject* spawner = scene.find_by_path("/BunnySpawner")) spawner->set_active(false);
    // The silent backend keeps a record for tests, which grows to its limit;
    // a short one is full before the count starts (a phone keeps none).
    if (NullAudioBackend* record = scene.service<AudioSystem>().recorder()) record->set_event_limit(64);
    scene.service<InputSystem>().push_mouse_button(0, true);
    // Warm: the pools fill and the first shells (5 s each) are gone again.
    for (int i = 0; i < 750; ++i) scene.frame(k_dt);
    long frame_allocs = 0, queue_allocs = 0, frames = 0;
    const int32_t mag0 = rifle->magazine_current;
    for (auto _ : state) {
        const long before = bench::allocations();
        scene.frame(k_dt);
        frame_allocs += bench::allocations() - before;
        // The queue's own pass, again, on the shots of a burst.
        const long q0 = bench::allocations();
        for (int i = 0; i < 10; ++i) queue->register_shoot({0, 3.5f, 15}, {0.02f * i, 0, 1}, 25);
        queue->update();
        queue_allocs += bench::allocations() - q0;
        ++frames;
    }
    state.counters["allocations_per_frame"] = static_cast<double>(frame_allocs) / frames;
    state.counters["queue_allocations_per_frame"] = static_cast<double>(queue_allocs) / frames;
    state.counters["shots_per_frame"] = static_cast<double>(mag0 - rifle->magazine_current) / frames;
}
BENCHMARK(BM_AutomaticBurst)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
