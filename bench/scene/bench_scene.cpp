// Per-frame costs of the scene: dispatching update handlers, resuming timed
// sequences, what an idle frame allocates, and the look-ups game code makes
// (operations by name, bindings, delayed calls, components by type). Ratios
// are taken against a baseline measured in the same process, the two timed in
// alternating batches (bench/common/ratio.h), and reported as `vs_baseline`;
// allocations are every heap allocation of the process
// (bench/common/alloc_counter.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "bench/common/ratio.h"
#include "engine/scene/reflect.h"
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

// ---- look-ups ---------------------------------------------------------------------

// The direct virtual call every look-up below is measured against.
class Pokeable : public Component {
public:
    virtual void poke() = 0;
};

class Callee : public Pokeable {
    WARREN_COMPONENT(Callee)
public:
    long count = 0;
    void poke() override { ++count; }
    void ping() { ++count; }
    void add(int n) { count += n; }
    void reflect(Reflector& r) override {
        r.operation("reset", this, &Callee::ping);  // a few neighbours to look past
        r.operation("add", this, &Callee::add);
        r.operation("ping", this, &Callee::ping);
    }
};

constexpr int k_callees = 1000;

struct Callees {
    Scene scene;
    std::vector<Callee*> all;
    std::vector<Pokeable*> bases;
    Callees() {
        for (int i = 0; i < k_callees; ++i) all.push_back(&scene.create_object("c").add_component<Callee>());
        bases.assign(all.begin(), all.end());
    }
    // One poke of each through a base pointer, not inlined away.
    void virtual_round() {
        for (Pokeable* p : bases) p->poke();
        benchmark::ClobberMemory();
    }
};

// Runs `round` (one call on each of the k_callees components) against the
// virtual-call round, and counts what 100 rounds allocate.
template <class Round>
void report_against_virtual(benchmark::State& state, Callees& c, Round round) {
    auto base_round = [&] { c.virtual_round(); };
    for (int i = 0; i < 20; ++i) { round(); base_round(); }
    const long before = bench::allocations();
    for (int i = 0; i < 100; ++i) round();
    const long allocations = bench::allocations() - before;
    bench::Ratio ratio;
    for (auto _ : state) ratio.round(round, base_round);
    state.counters["vs_baseline"] = ratio.ratio();
    state.counters["virtual_ns_per_call"] = ratio.bare() * 1e9 / k_callees;
    state.counters["ns_per_call"] = ratio.ours() * 1e9 / k_callees;
    state.counters["allocations_per_call"] = static_cast<double>(allocations) / (100.0 * k_callees);
}

// An operation found in its type's table by name and called: what a delayed
// call by name does when it is set, and a binding on its first call.
void BM_OperationByName(benchmark::State& state) {
    Callees c;
    static const OperationArg none;
    report_against_virtual(state, c, [&] {
        for (Callee* callee : c.all) find_operation(*callee, "ping")->call(*callee, none);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_OperationByName)->Unit(benchmark::kMicrosecond);

// A level binding ("Callee.add", arg 1) to each component, called.
void BM_BindingCall(benchmark::State& state) {
    Callees c;
    std::vector<Binding> bindings;
    for (Callee* callee : c.all) {
        Binding b;
        b.target = Ref<GameObject>(callee->game_object());
        b.component = "Callee";
        b.operation = "add";
        b.args.resize(1);
        b.args[0].kind = ArgKind::integer;
        b.args[0].i = 1;
        bindings.push_back(std::move(b));
    }
    report_against_virtual(state, c, [&] {
        for (const Binding& b : bindings) b.invoke();
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_BindingCall)->Unit(benchmark::kMicrosecond);

// invoke("ping", 0) on each component and the frame that calls them all:
// set, kept by the scheduler, called. `vs_closure` compares it with a
// delayed call of a closure (a coroutine and a std::function per call).
void BM_DelayedCallByName(benchmark::State& state) {
    Callees c;
    auto by_name = [&] {
        for (Callee* callee : c.all) callee->invoke("ping", 0.0f);
        c.scene.frame(0.001f);
    };
    auto closure = [&] {
        for (Callee* callee : c.all) callee->invoke([callee] { callee->ping(); }, 0.0f);
        c.scene.frame(0.001f);
    };
    for (int i = 0; i < 20; ++i) closure();
    bench::Ratio against_closure;
    for (int i = 0; i < 51; ++i) against_closure.round(by_name, closure);
    report_against_virtual(state, c, by_name);
    state.counters["vs_closure"] = against_closure.ratio();
    state.counters["left_pending"] = static_cast<double>(c.scene.sequences().running_count());
}
BENCHMARK(BM_DelayedCallByName)->Unit(benchmark::kMicrosecond);

// get_component<T> on objects of eight components, against the scan with
// dynamic_cast it replaced; T is the last one's own type or its base class.
template <int N>
class Filler : public Component {
public:
    static constexpr const char* static_type_name = "Filler";
    const char* type_name() const override { return static_type_name; }
};
class Sought : public Pokeable {
    WARREN_COMPONENT(Sought)
public:
    void poke() override {}
};

template <class T>
T* scan_with_dynamic_cast(const GameObject& o) {
    for (const auto& c : o.components())
        if (!c->is_destroying())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
void get_component_against_scan(benchmark::State& state) {
    Scene scene;
    std::vector<GameObject*> objects;
    for (int i = 0; i < k_callees; ++i) {
        GameObject& o = scene.create_object("o");
        o.add_component<Filler<0>>(), o.add_component<Filler<1>>(), o.add_component<Filler<2>>();
        o.add_component<Filler<3>>(), o.add_component<Filler<4>>(), o.add_component<Filler<5>>();
        o.add_component<Filler<6>>();
        o.add_component<Sought>();
        objects.push_back(&o);
    }
    long found = 0;
    auto ours = [&] {
        for (GameObject* o : objects) found += o->get_component<T>() != nullptr;
        benchmark::ClobberMemory();
    };
    auto scan = [&] {
        for (GameObject* o : objects) found += scan_with_dynamic_cast<T>(*o) != nullptr;
        benchmark::ClobberMemory();
    };
    for (int i = 0; i < 20; ++i) { ours(); scan(); }
    bench::Ratio ratio;
    for (auto _ : state) ratio.round(ours, scan);
    state.counters["vs_baseline"] = ratio.ratio();
    state.counters["scan_ns_per_lookup"] = ratio.bare() * 1e9 / k_callees;
    state.counters["ns_per_lookup"] = ratio.ours() * 1e9 / k_callees;
    benchmark::DoNotOptimize(found);
}
void BM_GetComponentOwnType(benchmark::State& state) { get_component_against_scan<Sought>(state); }
void BM_GetComponentBaseClass(benchmark::State& state) { get_component_against_scan<Pokeable>(state); }
BENCHMARK(BM_GetComponentOwnType)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetComponentBaseClass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
