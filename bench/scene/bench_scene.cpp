// Per-frame costs of the scene: dispatching update handlers, resuming timed
// sequences, and what an idle frame allocates. Ratios are taken against a
// baseline measured in the same process, the two timed in alternating
// batches (bench/common/ratio.h), and reported as `vs_baseline`; allocations
// are every heap allocation of the process (bench/common/alloc_counter.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "engine/scene/scene.h"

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
    bench::Ratio ratio;
    for (auto _ : state) ratio.round(frame, bare_loop);
    state.counters["vs_baseline"] = ratio.ratio();
    state.counters["bare_ns_per_call"] = ratio.bare() * 1e9 / k_count;
    state.counters["ns_per_component"] = ratio.ours() * 1e9 / k_count;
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
    std::vector<double> times;
    for (auto _ : state) times.push_back(bench::seconds_per_call([&] { scene.frame(0.001f); }));
    long after = 0;
    for (Waiter* w : waiters) after += w->resumes;
    state.counters["ns_per_resume"] = bench::median(times) * 1e9 / k_count;
    state.counters["resumes_per_frame"] = static_cast<double>(after - before) / static_cast<double>(times.size());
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
    const long before = bench::allocations();
    long frames = 0;
    for (auto _ : state) {
        scene.frame(0.02f);
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        static_cast<double>(bench::allocations() - before) / static_cast<double>(std::max(1L, frames));
}
BENCHMARK(BM_IdleFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
