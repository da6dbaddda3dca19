// Navigation benchmarks on a 100 m x 100 m level of 10 m rooms joined by
// doors, with pillars.
//
// BM_NavCrowd: N agents, each given a new destination near a moving target
// every frame. Reports the median milliseconds of navigation per frame
// (goal: at most 2 ms for 1,000 agents on one core, avoidance included), full
// path searches per frame (goal: never above the crowd's budget, whatever N),
// and vs_baseline: our median frame over the median frame of a bare loop that
// moves every agent straight towards its destination at the same speed.
//
// BM_NavBake: baking the level; vs_baseline against a bare pass that only
// visits every grid column each triangle covers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/core/random.h"
#include "engine/nav/nav_crowd.h"

namespace warren {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void wall(NavGeometry& g, float x0, float z0, float x1, float z1) {
    g.add_box({(x0 + x1) * 0.5f, 1.25f, (z0 + z1) * 0.5f}, Quaternion::identity(),
              {std::max(0.15f, (x1 - x0) * 0.5f), 1.25f, std::max(0.15f, (z1 - z0) * 0.5f)});
}

NavGeometry rooms_level() {
    NavGeometry g;
    g.add_box({0, -0.1f, 0}, Quaternion::identity(), {50, 0.1f, 50});
    constexpr float door = 2.5f;
    for (int i = 1; i < 10; ++i) {
        const float line = -50.0f + 10.0f * i;
        for (int j = 0; j < 10; ++j) {
            const float a = -50.0f + 10.0f * j, mid = a + 5.0f;
            // A wall along X at z = line, and one along Z at x = line, each with a door in the middle.
            wall(g, a, line, mid - door / 2, line);
            wall(g, mid + door / 2, line, a + 10.0f, line);
            wall(g, line, a, line, mid - door / 2);
            wall(g, line, mid + door / 2, line, a + 10.0f);
        }
    }
    Random rng(7);
    for (int k = 0; k < 60; ++k) {
        const float x = -48.0f + 96.0f * rng.value(), z = -48.0f + 96.0f * rng.value();
        g.add_box({x, 1.0f, z}, Quaternion::identity(), {0.4f, 1.0f, 0.4f});
    }
    return g;
}

const NavMesh& level_mesh() {
    static NavMesh mesh = [] {
        NavMesh m;
        m.bake(rooms_level(), NavBakeSettings{});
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
    NavCrowd crowd(mesh);
    Random rng(11);
    std::vector<NavAgentId> ids;
    std::vector<Vector3> offsets, bare;
    for (int i = 0; i < n; ++i) {
        const Vector3 p{-49.0f + 98.0f * rng.value(), 0, -49.0f + 98.0f * rng.value()};
        ids.push_back(crowd.add(mesh.nearest(p).point));
        const float a = rng.value() * 2.0f * k_pi, r = 1.0f + 4.0f * rng.value();
        offsets.push_back({r * std::cos(a), 0, r * std::sin(a)});
        bare.push_back(crowd.position(ids.back()));
    }
    const float dt = 1.0f / 60.0f, speed = NavAgentParams{}.speed;
    int frame = 0;
    auto nav_frame = [&] {
        const Vector3 target = target_at(frame);
        for (int i = 0; i < n; ++i) crowd.set_destination(ids[static_cast<size_t>(i)], target + offsets[static_cast<size_t>(i)]);
        crowd.update(dt);
    };
    auto bare_frame = [&] {
        const Vector3 target = target_at(frame);
        for (int i = 0; i < n; ++i) {
            Vector3& p = bare[static_cast<size_t>(i)];
            p = Vector3::move_towards(p, target + offsets[static_cast<size_t>(i)], speed * dt);
        }
        benchmark::DoNotOptimize(bare.data());
    };
    // Let the first searches drain and the crowd close in before measuring.
    for (; frame < 600; ++frame) nav_frame();

    std::vector<double> nav_times, bare_times;
    uint64_t searches = 0, repairs = 0;
    uint32_t max_searches = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        nav_frame();
        const double nav = seconds_since(t0);
        const auto t1 = Clock::now();
        bare_frame();
        const double base = seconds_since(t1);
        state.SetIterationTime(nav);
        nav_times.push_back(nav);
        bare_times.push_back(base);
        searches += crowd.stats().full_searches;
        repairs += crowd.stats().repairs;
        max_searches = std::max(max_searches, crowd.stats().full_searches);
        ++frame;
    }
    const double frames = static_cast<double>(nav_times.size());
    const double nav_med = median(nav_times), bare_med = median(bare_times);
    state.counters["nav_ms_median"] = nav_med * 1e3;
    state.counters["bare_us_median"] = bare_med * 1e6;
    state.counters["vs_baseline"] = bare_med > 0 ? nav_med / bare_med : 0;
    state.counters["full_searches_per_frame"] = static_cast<double>(searches) / frames;
    state.counters["full_searches_max"] = max_searches;
    state.counters["search_budget"] = crowd.settings().max_searches_per_update;
    state.counters["repairs_per_frame"] = static_cast<double>(repairs) / frames;
}
BENCHMARK(BM_NavCrowd)->Arg(250)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_NavBake(benchmark::State& state) {
    const NavGeometry g = rooms_level();
    const NavBakeSettings settings;
    std::vector<double> bake_times, bare_times;
    std::vector<uint32_t> touched;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        NavMesh mesh;
        mesh.bake(g, settings);
        benchmark::DoNotOptimize(mesh.polys().data());
        bake_times.push_back(seconds_since(t0));

        // The bare pass: visit each column under each triangle's bounds.
        const auto t1 = Clock::now();
        const float cs = settings.cell_size;
        const int w = static_cast<int>(std::ceil(100.0f / cs)) + 2;
        touched.assign(static_cast<size_t>(w) * w, 0);
        for (size_t t = 0; t < g.triangle_count(); ++t) {
            const Vector3& a = g.vertices[g.indices[3 * t]];
            const Vector3& b = g.vertices[g.indices[3 * t + 1]];
            const Vector3& c = g.vertices[g.indices[3 * t + 2]];
            const int x0 = std::clamp(static_cast<int>((std::min({a.x, b.x, c.x}) + 50.0f) / cs), 0, w - 1);
            const int x1 = std::clamp(static_cast<int>((std::max({a.x, b.x, c.x}) + 50.0f) / cs), 0, w - 1);
            const int z0 = std::clamp(static_cast<int>((std::min({a.z, b.z, c.z}) + 50.0f) / cs), 0, w - 1);
            const int z1 = std::clamp(static_cast<int>((std::max({a.z, b.z, c.z}) + 50.0f) / cs), 0, w - 1);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) ++touched[static_cast<size_t>(z) * w + x];
        }
        benchmark::DoNotOptimize(touched.data());
        bare_times.push_back(seconds_since(t1));
        state.SetIterationTime(bake_times.back());
    }
    const double bake_med = median(bake_times), bare_med = median(bare_times);
    state.counters["bake_ms_median"] = bake_med * 1e3;
    state.counters["vs_baseline"] = bare_med > 0 ? bake_med / bare_med : 0;
}
BENCHMARK(BM_NavBake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace warren

BENCHMARK_MAIN();
