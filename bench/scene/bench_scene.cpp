// Per-frame costs of the scene: dispatching update handlers, resuming timed
// sequences, and what an idle frame allocates. Ratios are taken against a
// baseline measured in the same process and reported as `vs_baseline`.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/scene/scene.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counting replacement of the global allocator (malloc underneath, so the
// matching deletes below use free).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace warren;

class Ticker : public Component {
    WARREN_COMPONENT(Ticker)
public:
    int ticks = 0;
    void update() override { ++ticks; }
};

class Waiter : public Component {
    WARREN_COMPONENT(Waiter)
public:
    long resumes = 0;
    Sequence loop() {
        for (;;) {
            co_await wait_next_frame();
            ++resumes;
        }
    }
};

template <class Fn>
double median_seconds(int runs, Fn fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto a = std::chrono::steady_clock::now();
        fn();
        auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double>(b - a).count());
    }
    std::nth_element(t.begin(), t.begin() + runs / 2, t.end());
    return t[runs / 2];
}

constexpr int k_count = 10000;

// 10,000 components' update through the scene's frame against a bare loop of
// the same virtual calls.
void BM_UpdateDispatch(benchmark::State& state) {
    Scene scene;
    std::vector<Component*> bare;
    for (int i = 0; i < k_count; ++i) bare.push_back(&scene.create_object("t").add_component<Ticker>());
    scene.frame(0.001f);  // starts everything
    auto bare_loop = [&] {
        for (Component* c : bare) c->update();
        benchmark::ClobberMemory();
    };
    auto frame = [&] { scene.frame(0.001f); };
    for (int i = 0; i < 20; ++i) { bare_loop(); frame(); }
    const double base = median_seconds(101, bare_loop);
    const double ours = median_seconds(101, frame);
    for (auto _ : state) frame();
    state.counters["vs_baseline"] = ours / base;
    state.counters["bare_ns_per_call"] = base * 1e9 / k_count;
    state.counters["ns_per_component"] = ours * 1e9 / k_count;
}
BENCHMARK(BM_UpdateDispatch)->Unit(benchmark::kMicrosecond);

// 10,000 sequences that each wait one frame, resumed every frame.
void BM_SequenceResume(benchmark::State& state) {
    Scene scene;
    std::vector<Waiter*> waiters;
    for (int i = 0; i < k_count; ++i) {
        Waiter& w = scene.create_object("w").add_component<Waiter>();
        w.start_sequence(w.loop());
        waiters.push_back(&w);
    }
    for (int i = 0; i < 5; ++i) scene.frame(0.001f);
    long before = 0;
    for (Waiter* w : waiters) before += w->resumes;
    const double per_frame = median_seconds(51, [&] { scene.frame(0.001f); });
    long frames = 0;
    for (auto _ : state) {
        scene.frame(0.001f);
        ++frames;
    }
    long after = 0;
    for (Waiter* w : waiters) after += w->resumes;
    state.counters["ns_per_resume"] = per_frame * 1e9 / k_count;
    state.counters["resumes_per_frame"] = static_cast<double>(after - before) / static_cast<double>(frames + 51);
}
BENCHMARK(BM_SequenceResume)->Unit(benchmark::kMicrosecond);

// A frame with nothing to do: 1,000 objects, some with update handlers,
// nothing created or destroyed. Counts heap allocations per frame.
void BM_IdleFrameAllocations(benchmark::State& state) {
    Scene scene;
    for (int i = 0; i < 1000; ++i) {
        GameObject& o = scene.create_object("idle");
        if (i % 2) o.add_component<Ticker>();
    }
    for (int i = 0; i < 10; ++i) scene.frame(0.02f);  // physics steps included
    const long before = g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        scene.frame(0.02f);
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(std::max(1L, frames));
}
BENCHMARK(BM_IdleFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
