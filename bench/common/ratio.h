#pragma once
// Our code against a baseline, timed in the same process on a shared, noisy
// machine. The two sides run in alternating batches: round k times one batch
// of ours and one of the baseline, ours first on even rounds and the baseline
// first on odd ones, so a change in the machine's load or clock speed during
// the run falls on both sides alike and neither always finds the caches warm.
// Each batch gives one sample per side (seconds per call); vs_baseline is the
// median of ours over the median of the baseline.
//
//   bench::Ratio r;
//   for (auto _ : state) r.round([&] { scene.frame(dt); }, [&] { bare.step(dt); });
//   r.report(state, "ours_ms", "bare_ms", 1e3);

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace warren::bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Seconds per call of `calls` calls of fn.
template <class Fn>
double seconds_per_call(Fn&& fn, int calls = 1) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) fn();
    return std::chrono::duration<double>(Clock::now() - t0).count() / calls;
}

class Ratio {
public:
    // One batch of `calls` calls of each side; returns our seconds per call.
    template <class Ours, class Bare>
    double round(Ours&& ours, Bare&& bare, int calls = 1) {
        double o, b;
        if (ours_.size() % 2 == 0) {
            o = seconds_per_call(ours, calls);
            b = seconds_per_call(bare, calls);
        } else {
            b = seconds_per_call(bare, calls);
            o = seconds_per_call(ours, calls);
        }
        ours_.push_back(o);
        bare_.push_back(b);
        return o;
    }

    // For sides timed by the caller: whether this round times ours first,
    // then the two samples of the round (seconds per call).
    bool ours_first() const { return ours_.size() % 2 == 0; }
    void add(double ours_seconds, double bare_seconds) {
        ours_.push_back(ours_seconds);
        bare_.push_back(bare_seconds);
    }

    double ours() const { return median(ours_); }  // median seconds per call
    double bare() const { return median(bare_); }
    double ratio() const {
        const double b = bare();
        return b > 0 ? ours() / b : 0;
    }
    size_t rounds() const { return ours_.size(); }

    // Counters: the two medians times `unit` (1e3 for ms, 1e6 for µs) and vs_baseline.
    void report(benchmark::State& state, const char* ours_name, const char* bare_name, double unit) const {
        state.counters[ours_name] = ours() * unit;
        state.counters[bare_name] = bare() * unit;
        state.counters["vs_baseline"] = ratio();
    }

private:
    std::vector<double> ours_, bare_;
};

}  // namespace warren::bench
