// Navigation benchmarks on a 100 m x 100 m level of 10 m rooms joined by
// doors, with pillars.
//
// BM_NavCrowd: N NavMeshAgent components, each given a new destination near
// a moving target every frame, moved through the scene's frame, against a
// bare NavCrowd of the same agents driven directly with the same
// destinations (the two timed in alternating batches, bench/common/ratio.h).
// Reports our median milliseconds per frame (goal: at most 2 ms for 1,000
// agents on one core, avoidance included), the bare crowd's, vs_baseline
// (goal: at most 1.2), heap allocations per agent per frame through the
// components (goal: 0; the bare crowd's too), full path searches per frame (goal: never above the
// crowd's budget, whatever N), and how far the two crowds' agents ended up
// apart (0: both sides did the same work).
//
// BM_NavBake: baking the level; its median milliseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "bench/nav/rooms_level.h"
#include "engine/core/random.h"
#include "engine/nav/nav_crowd.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/navigation.h"
#include "engine/scene/scene.h"

namespace warren {
namespace {

const NavMesh& level_mesh() {
    static NavMesh mesh = [] {
        NavMesh m;
        m.bake(bench::rooms_level(), NavBakeSettings{});
        return m;
    }();
    return mesh;
}

Vector3 target_at(int frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    const float a = t * 3.0f / 30.0f;  // 3 m/s round a 30 m circle
    return {30.0f * std::cos(a), 0, 30.0f * std::sin(a)};
}

void BM_NavCrowd(benchmark::State& state) {
    const NavMesh& mesh = level_mesh();
    const int n = static_cast<int>(state.range(0));
    const float dt = 1.0f / 60.0f;

    // Ours: the agents as components on objects of a scene with its own bake of the level.
    Scene scene;
    Navigation& nav = Navigation::of(scene);
    nav.bake(bench::rooms_level(), NavBakeSettings{});
    std::vector<NavMeshAgent*> agents;
    // Bare: the same agents in a crowd of their own.
    NavCrowd crowd(mesh);
    std::vector<NavAgentId> ids;
    std::vector<Vector3> offsets;
    Random rng(11);
    for (int i = 0; i < n; ++i) {
        const Vector3 p = mesh.nearest({-49.0f + 98.0f * rng.value(), 0, -49.0f + 98.0f * rng.value()}).point;
        GameObject& o = scene.create_object("Agent");
        o.transform().set_position(p);
        agents.push_back(&o.add_component<NavMeshAgent>());
        ids.push_back(crowd.add(p));
        const float a = rng.value() * 2.0f * k_pi, r = 1.0f + 4.0f * rng.value();
        offsets.push_back({r * std::cos(a), 0, r * std::sin(a)});
    }
    int frame = 0;
    long allocations = 0, bare_allocations = 0;
    auto ours = [&] {
        const long before = bench::allocations();
        const Vector3 target = target_at(frame);
        for (int i = 0; i < n; ++i) agents[static_cast<size_t>(i)]->set_destination(target + offsets[static_cast<size_t>(i)]);
        scene.frame(dt);
        allocations += bench::allocations() - before;
    };
    auto bare = [&] {
        const long before = bench::allocations();
        const Vector3 target = target_at(frame);
        for (int i = 0; i < n; ++i) crowd.set_destination(ids[static_cast<size_t>(i)], target + offsets[static_cast<size_t>(i)]);
        crowd.update(dt);
        bare_allocations += bench::allocations() - before;
    };
    // Let the first searches drain and the crowds close in before measuring.
    for (; frame < 600; ++frame) {
        ours();
        bare();
    }

    bench::Ratio ratio;
    uint64_t searches = 0, repairs = 0;
    uint32_t max_searches = 0;
    allocations = bare_allocations = 0;
    for (auto _ : state) {
        state.SetIterationTime(ratio.round(ours, bare));
        searches += crowd.stats().full_searches;
        repairs += crowd.stats().repairs;
        max_searches = std::max(max_searches, crowd.stats().full_searches);
        ++frame;
    }
    float apart = 0;
    for (int i = 0; i < n; ++i)
        apart = std::max(apart, Vector3::distance(agents[static_cast<size_t>(i)]->transform().position(),
                                                  crowd.position(ids[static_cast<size_t>(i)])));
    const double frames = static_cast<double>(ratio.rounds());
    ratio.report(state, "ours_ms", "bare_ms", 1e3);
    state.counters["allocations_per_agent_frame"] = static_cast<double>(allocations) / (frames * n);
    state.counters["allocations_per_agent_frame_bare"] = static_cast<double>(bare_allocations) / (frames * n);
    state.counters["full_searches_per_frame"] = static_cast<double>(searches) / frames;
    state.counters["full_searches_max"] = max_searches;
    state.counters["search_budget"] = crowd.settings().max_searches_per_update;
    state.counters["repairs_per_frame"] = static_cast<double>(repairs) / frames;
    state.counters["max_apart_m"] = apart;
}
BENCHMARK(BM_NavCrowd)->Arg(250)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_NavBake(benchmark::State& state) {
    const NavGeometry g = bench::rooms_level();
    const NavBakeSettings settings;
    std::vector<double> times;
    for (auto _ : state) {
        const double t = bench::seconds_per_call([&] {
            NavMesh mesh;
            mesh.bake(g, settings);
            benchmark::DoNotOptimize(mesh.polys().data());
        });
        times.push_back(t);
        state.SetIterationTime(t);
    }
    state.counters["bake_ms_median"] = bench::median(times) * 1e3;
}
BENCHMARK(BM_NavBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
