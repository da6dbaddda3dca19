/*
 * Spreads a seed over two state words and derives integers, floats and vectors from next_u32. Each
 * draw advances that state, so a seed repeats its results just when the same calls come in the
 * same order; the rejection loops use a varying number of draws.
 */
#include "engine/core/random.h"

namespace warren {

namespace {
uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void Random::set_seed(uint64_t seed) {
    seed_ = seed;
    uint64_t x = seed;
    state_[0] = splitmix64(x);
    state_[1] = splitmix64(x);
}

// xorshift128+: fast, small state, identical on every platform.
uint32_t Random::next_u32() {
    uint64_t s1 = state_[0];
    const uint64_t s0 = state_[1];
    state_[0] = s0;
    s1 ^= s1 << 23;
    state_[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return static_cast<uint32_t>((state_[1] + s0) >> 32);
}

int32_t Random::range(int32_t lo, int32_t hi) {
    if (lo > hi) { int32_t t = lo; lo = hi; hi = t; }
    // Widening to 64 bits lets the full int32 range give a span of 2^32 without overflow.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    // Rejection keeps every value equally likely.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    // For a span of 10 the limit is 4294967290, so the top six raw values are drawn again;
    // otherwise 0 to 5 would come up slightly more often.
    do { r = next_u32(); } while (span <= (uint64_t{1} << 32) && r >= limit);
    return static_cast<int32_t>(static_cast<int64_t>(lo) + static_cast<int64_t>(r % span));
}

float Random::value() { return static_cast<float>(static_cast<double>(next_u32()) / 4294967295.0); }

float Random::range(float lo, float hi) {
    float v = lo + (hi - lo) * value();
    // Rounding may step just outside; keep the interval closed.
    if (lo <= hi) return mathf::clamp(v, lo, hi);
    return mathf::clamp(v, hi, lo);
}

Vector3 Random::inside_unit_sphere() {
    for (;;) {
        // Braces fix the order of the three draws as x, y, z, which function arguments would not.
        Vector3 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        if (v.sqr_magnitude() <= 1.0f) return v;
    }
}

Vector3 Random::on_unit_sphere() {
    for (;;) {
        Vector3 v = inside_unit_sphere();
        float m = v.magnitude();
        if (m > 1e-3f) return v / m;
    }
}

}  // namespace warren
