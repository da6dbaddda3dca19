#pragma once
// A designer field's rule: the numbers it takes. Declared with the field in
// its reflect (see engine/scene/reflect.h) and kept in one place with the
// setters that apply it while the game runs.

#include <cstdint>
#include <limits>
#include <string>

namespace warren {

// The values a number field takes, declared with the field and applied by
// the loader, `--check` and the setters the game calls while it runs:
//
//   r.field("mass", mass_).must_exceed(0).clamp(k_min_mass, k_max_mass).unit("kg");
//
// Three bands, each optional. Outside the allowed band (must_exceed,
// must_be_at_least, must_be_at_most) the engine cannot take the value at
// all: the level is refused, or, where the rule says what happens instead
// (if_refused), the level loads with a warning and the setter that takes
// the field keeps the value it had. Outside the clamp band (clamp, clamp_min,
// clamp_max) it is held to the nearer bound, with a warning that says so.
// Outside the sensible band (range, at_least, above, at_most, below) it is
// warned about and kept: the game gives it a meaning, or at least runs with
// it. A rule shared with a setter is a constant:
//
//   static constexpr FieldRule k_scale_rule = FieldRule{}.must_be_at_least(0).clamp_max(100);
//   r.field("time_scale", time_scale).rule(Clock::k_scale_rule);
//   scale_ = k_scale_rule.apply(s, scale_);
//
// Ints, floats, each element of a vector and each element of a list of them
// follow the field's rule. NaN is never taken.
struct FieldRule {
    static constexpr double k_inf = std::numeric_limits<double>::infinity();
    struct Band {
        double lo = -k_inf, hi = k_inf;
        bool lo_open = false, hi_open = false;  // open: the bound itself is outside
        constexpr bool below(double v) const { return lo_open ? !(v > lo) : !(v >= lo); }
        constexpr bool above(double v) const { return hi_open ? !(v < hi) : !(v <= hi); }
        constexpr bool contains(double v) const { return !below(v) && !above(v); }
        constexpr bool bounded() const { return lo != -k_inf || hi != k_inf; }
    };
    enum class Outcome : uint8_t { ok, warn, clamp, refuse };

    Band allowed, clamped, sensible;
    bool has_also = false;
    double also = 0;                  // one more value the sensible band takes (-1 for "no cap")
    const char* unit_name = nullptr;  // "kg", "s", "m"
    const char* note = nullptr;       // what a value outside the sensible band does
    const char* refused_note = nullptr;  // set: a refused value warns, saying this, and is not taken

    // The sensible band: warned about outside.
    constexpr FieldRule range(double lo, double hi) const { return at_least(lo).at_most(hi); }
    constexpr FieldRule at_least(double lo) const { FieldRule r = *this; r.sensible.lo = lo; r.sensible.lo_open = false; return r; }
    constexpr FieldRule above(double lo) const { FieldRule r = *this; r.sensible.lo = lo; r.sensible.lo_open = true; return r; }
    constexpr FieldRule at_most(double hi) const { FieldRule r = *this; r.sensible.hi = hi; r.sensible.hi_open = false; return r; }
    constexpr FieldRule below(double hi) const { FieldRule r = *this; r.sensible.hi = hi; r.sensible.hi_open = true; return r; }
    constexpr FieldRule or_value(double v) const { FieldRule r = *this; r.has_also = true; r.also = v; return r; }
    // The allowed band: refused outside.
    constexpr FieldRule must_exceed(double lo) const { FieldRule r = *this; r.allowed.lo = lo; r.allowed.lo_open = true; return r; }
    constexpr FieldRule must_be_at_least(double lo) const { FieldRule r = *this; r.allowed.lo = lo; r.allowed.lo_open = false; return r; }
    constexpr FieldRule must_be_at_most(double hi) const { FieldRule r = *this; r.allowed.hi = hi; r.allowed.hi_open = false; return r; }
    // The clamp band: held to its bounds outside.
    constexpr FieldRule clamp_min(double lo) const { FieldRule r = *this; r.clamped.lo = lo; return r; }
    constexpr FieldRule clamp_max(double hi) const { FieldRule r = *this; r.clamped.hi = hi; return r; }
    constexpr FieldRule clamp(double lo, double hi) const { return clamp_min(lo).clamp_max(hi); }
    constexpr FieldRule unit(const char* u) const { FieldRule r = *this; r.unit_name = u; return r; }
    constexpr FieldRule why(const char* what_happens) const { FieldRule r = *this; r.note = what_happens; return r; }
    constexpr FieldRule if_refused(const char* what_happens) const { FieldRule r = *this; r.refused_note = what_happens; return r; }

    constexpr bool empty() const { return !allowed.bounded() && !clamped.bounded() && !sensible.bounded(); }

    // What becomes of `v`; `taken` is set to the value the field then holds
    // (the bound for a clamp, `v` otherwise).
    constexpr Outcome judge(double v, double& taken) const {
        taken = v;
        if (has_also && v == also) return Outcome::ok;
        if (v != v || !allowed.contains(v)) return Outcome::refuse;
        if (clamped.below(v) || clamped.above(v)) {
            taken = clamped.below(v) ? clamped.lo : clamped.hi;
            return Outcome::clamp;
        }
        return sensible.contains(v) ? Outcome::ok : Outcome::warn;
    }
    // Within every band (or the one extra value): what a default must be.
    constexpr bool is_sensible(double v) const {
        double taken = 0;
        return judge(v, taken) == Outcome::ok;
    }
    // Kept as given, perhaps with a warning: neither refused nor clamped.
    constexpr bool takes(double v) const {
        double taken = 0;
        const Outcome o = judge(v, taken);
        return o == Outcome::ok || o == Outcome::warn;
    }
    // For setters the game calls while it runs: the value the field takes,
    // or `current` when the rule refuses `v`.
    template <class T>
    constexpr T apply(T v, T current) const {
        double taken = 0;
        const Outcome o = judge(static_cast<double>(v), taken);
        if (o == Outcome::refuse) return current;
        return o == Outcome::clamp ? static_cast<T>(taken) : v;
    }

    // "above 0 and at most 1000000 kg", "0 to 1, or -1"; for messages.
    std::string describe_sensible() const;
    std::string describe_allowed() const;
    std::string describe_taken() const;  // what takes() keeps: the allowed and clamp bands together
    // The message for `v` (as written) under this rule, "" when it is fine:
    // "expected above 0 kg, got -1" for a refusal, "is 2e+06 kg; expected
    // 0.001 to 100000 kg (it is kept)" for a warning.
    std::string message(double v, const std::string& as_written) const;
};

}  // namespace warren
