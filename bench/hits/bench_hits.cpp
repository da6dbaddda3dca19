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
//
// BM_Firefight: ten seconds of play on the default level, the same every
// run: the player fires the rifle at the petrol-can stack until the chain
// has gone off, then at the nearest living bunny (reloading when the
// magazine is empty), walks to the house's pickups and takes the fire axe
// with the use key, and swings it at the nearest wooden prop. The player is placed
// and turned by the script (as a thumb would), the keys and buttons go
// through the input system. Reports the frame's median, 99th percentile and
// worst in the thread's CPU time (goal: p99 at most 0.5 ms), heap allocations
// per frame (goal: median 0, worst at most 10), and an idle frame of the same
// level beside it, with what the script did (cans set off, bunnies down, the
// axe taken, crates broken).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/game_setup.h"
#include "bench/common/goal.h"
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
#include "game/destruction/destory_simple.h"
#include "game/destruction/petrol_can.h"
#include "game/enemies/killer_bunny.h"
#include "game/hits/shoot_handle.h"
#include "game/player/polygon_fps_controller.h"
#include "game/weapons/assault57.h"

#include <btBulletCollisionCommon.h>

using namespace warren;

namespace {

constexpr float k_dt = 0.02f;

bool load_default(Scene& scene) {
    bench::use_game_components();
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

// Turns the player (yaw) and its aim pivot (pitch) to look at `at`.
void look_at(GameObject& player, polygon_fps_controller& fps, const Vector3& at) {
    const Vector3 eye = player.transform().position() + Vector3{0, 1.6f, 0};
    const Vector3 d = at - eye;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    constexpr float deg = 57.29578f;
    player.transform().set_rotation(Quaternion::euler(0, std::atan2(d.x, d.z) * deg, 0));
    fps.saved_roation_X = -std::atan2(d.y, std::max(flat, 1e-3f)) * deg;
}

// Puts the player on the ground `distance` metres from `target`, on the
// side of the open yard (away from the house).
void stand_off(GameObject& player, const GameObject& target, float distance) {
    const Vector3 t = target.transform().position();
    Vector3 away = Vector3{2, 0, -8} - t;
    away.y = 0;
    const float len = away.magnitude();
    away = len > 1e-3f ? away * (distance / len) : Vector3{0, 0, -distance};
    player.transform().set_position({t.x + away.x, 0.02f, t.z + away.z});
}

template <class T, class Pred>
GameObject* nearest_with(Scene& scene, const Vector3& from, Pred&& pred) {
    GameObject* best = nullptr;
    float best_d = 1e30f;
    scene.for_each_object([&](GameObject& o) {
        T* c = o.get_component<T>();
        if (!c || !o.active_in_hierarchy() || !pred(*c)) return;
        const float d = (o.transform().position() - from).magnitude();
        if (d < best_d) {
            best_d = d;
            best = &o;
        }
    });
    return best;
}

void BM_Firefight(benchmark::State& state) {
    std::vector<double> cpu_ms, idle_ms;
    std::vector<long> allocs;
    int cans = 0, bunnies_down = 0, crates_broken = 0, axe_taken = 0, props_hurt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene, idle;
        if (!load_default(scene) || !load_default(idle)) {
            state.SkipWithError("levels/default.json did not load");
            return;
        }
        GameObject* player = scene.find_by_path("/Player");
        auto* fps = player ? player->get_component<polygon_fps_controller>() : nullptr;
        GameObject* rifle_obj = scene.find_by_path("/Player/AimPivot/Assault57");
        assault57* rifle = rifle_obj ? rifle_obj->get_component<assault57>() : nullptr;
        GameObject* axe_pickup = nullptr;
        int cans_at_start = 0, crates_at_start = 0;
        scene.for_each_object([&](GameObject& o) {
            if (o.name() == "Pickup drop_fireaxe") axe_pickup = &o;
            cans_at_start += o.get_component<petrol_can>() != nullptr;
            crates_at_start += o.get_component<destory_simple>() != nullptr;
        });
        if (!fps || !rifle || !axe_pickup) {
            state.SkipWithError("no player, rifle or axe pickup on the default level");
            return;
        }
        InputSystem& input = scene.service<InputSystem>();
        for (int i = 0; i < 50; ++i) {  // the level started and settled
            scene.frame(k_dt);
            idle.frame(k_dt);
        }
        for (int f = 0; f < 500; ++f) {
            const Vector3 at = player->transform().position();
            if (f < 100) {
                look_at(*player, *fps, {3.5f, 0.4f, -10.5f});  // the can stack
            } else if (f < 300) {
                if (GameObject* b = nearest_with<killer_bunny>(scene, at, [](killer_bunny& k) { return k.health >= 0; })) {
                    if (f % 50 == 0) stand_off(*player, *b, 4.0f);
                    const Transform* body = b->transform().find("Body");
                    look_at(*player, *fps, body ? body->position() : b->transform().position());
                }
                if (rifle->magazine_current == 0 && f % 10 == 0) input.push_key(Key::r, true);
                if (f % 10 == 1) input.push_key(Key::r, false);
            } else if (f < 350) {
                if (f == 300) {
                    input.push_mouse_button(0, false);
                    player->transform().set_position(axe_pickup->transform().position() + Vector3{0, -0.78f, -1.2f});
                }
                look_at(*player, *fps, axe_pickup->transform().position());
                if (f == 310) input.push_key(Key::e, true);
                if (f == 312) input.push_key(Key::e, false);
            } else {
                if (GameObject* c = nearest_with<destory_simple>(scene, at, [](destory_simple& d) {
                        return d.game_object().tag() == "wood";
                    })) {
                    if (f % 50 == 0) stand_off(*player, *c, 1.3f);
                    look_at(*player, *fps, c->transform().position());
                }
            }
            if (f == 0 || f == 350) input.push_mouse_button(0, true);
            const long a0 = bench::allocations();
            const double c0 = bench::thread_cpu_seconds();
            scene.frame(k_dt);
            cpu_ms.push_back((bench::thread_cpu_seconds() - c0) * 1e3);
            allocs.push_back(bench::allocations() - a0);
            const double i0 = bench::thread_cpu_seconds();
            idle.frame(k_dt);
            idle_ms.push_back((bench::thread_cpu_seconds() - i0) * 1e3);
            if (f == 349) axe_taken += !fps->assault57_bool;
        }
        int cans_left = 0, crates_left = 0;
        scene.for_each_object([&](GameObject& o) {
            cans_left += o.get_component<petrol_can>() != nullptr;
            if (destory_simple* d = o.get_component<destory_simple>()) {
                ++crates_left;
                props_hurt += d->current_health < d->health;
            }
            if (killer_bunny* k = o.get_component<killer_bunny>()) bunnies_down += k->health < 0;
        });
        cans += cans_at_start - cans_left;
        crates_broken += crates_at_start - crates_left;
        state.ResumeTiming();
    }
    std::vector<double> alloc_d(allocs.begin(), allocs.end());
    const double runs = static_cast<double>(state.iterations());
    state.counters["median_ms"] = bench::median(cpu_ms);
    bench::goal(state, "p99_ms", bench::quantile(cpu_ms, 0.99), bench::at_most, 0.5);
    state.counters["worst_ms"] = bench::quantile(cpu_ms, 1.0);
    state.counters["idle_median_ms"] = bench::median(idle_ms);
    bench::goal(state, "allocations_median", bench::median(alloc_d), bench::at_most, 0);
    bench::goal(state, "allocations_worst", bench::quantile(alloc_d, 1.0), bench::at_most, 10);
    double total = 0;
    int allocating = 0;
    for (long a : allocs) {
        total += static_cast<double>(a);
        allocating += a > 0;
    }
    state.counters["allocations_per_frame"] = total / static_cast<double>(allocs.size());
    state.counters["frames_allocating"] = allocating / runs;
    state.counters["cans_set_off"] = cans / runs;
    state.counters["bunnies_down"] = bunnies_down / runs;
    state.counters["axe_taken"] = axe_taken / runs;
    state.counters["crates_broken"] = crates_broken / runs;
    state.counters["props_hurt"] = props_hurt / runs;
}
BENCHMARK(BM_Firefight)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
