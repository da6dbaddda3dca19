#pragma once
// Seeded random numbers. Integer ranges are closed ([lo, hi], both ends
// included) and float ranges are uniform over closed intervals, so the same
// seed gives the same game on every run.

#include <cstdint>

#include "engine/core/math.h"

namespace warren {

class Random {
public:
    explicit Random(uint64_t seed = 1) { set_seed(seed); }
    void set_seed(uint64_t seed);
    uint64_t seed() const { return seed_; }

    uint32_t next_u32();
    // Uniform integer in [lo, hi]; lo > hi swaps them.
    int32_t range(int32_t lo, int32_t hi);
    // Uniform float in [lo, hi].
    float range(float lo, float hi);
    // Uniform float in [0, 1].
    float value();
    Vector3 inside_unit_sphere();
    Vector3 on_unit_sphere();

private:
    uint64_t seed_ = 1;
    uint64_t state_[2] = {0, 0};
};

}  // namespace warren
