#pragma once
// A benchmark's goal, checked where it is measured: the figure is reported
// as a counter, and a missed goal is said on standard error in one line
// (the run goes on, so every other figure is still there to read).
//
//   bench::goal(state, "vs_light", game_ms / light_ms, bench::at_most, 1.5);
//
// Also the thread's CPU time, for worst frames that a preemption must not set.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>
#include <algorithm>

namespace warren::bench {

enum class Goal { at_most, at_least };
inline constexpr Goal at_most = Goal::at_most;
inline constexpr Goal at_least = Goal::at_least;

inline bool goal(benchmark::State& state, const std::string& name, double value, Goal kind, double limit) {
    state.counters[name] = value;
    const bool met = kind == Goal::at_most ? value <= limit : value >= limit;
    if (!met)
        std::fprintf(stderr, "goal missed: %s = %g, goal %s %g\n", name.c_str(), value,
                     kind == Goal::at_most ? "at most" : "at least", limit);
    return met;
}

// Seconds of CPU time this thread has used.
inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The q-quantile (0..1) of the samples, by sorting a copy.
inline double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace warren::bench
