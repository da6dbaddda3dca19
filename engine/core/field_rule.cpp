/*
 * Turns a field rule, and a value held against it, into the words a designer reads. Each band
 * description goes through one formatter, which picks the phrasing and places the unit, and bands
 * that act together are intersected first. The message for a value starts from judge(), so its
 * text follows the same outcome that apply() acts on.
 */
#include "engine/core/field_rule.h"

#include "engine/core/log.h"

namespace warren {

namespace {

// A bound as written in a rule: 1e-06, 0.5, 1000000.
std::string bound_text(double v) { return str(v); }

// A null or empty unit leaves the text unchanged, with no trailing space.
std::string with_unit(std::string text, const char* unit) {
    if (unit && *unit) text += std::string(" ") + unit;
    return text;
}

// Two closed finite ends read as "0 to 1 kg"; an open or missing end switches to phrases like
// "above 0 and below 5 kg". The unit appears once, after the last bound.
std::string describe_band(const FieldRule::Band& b, const char* unit) {
    const bool lo = b.lo != -FieldRule::k_inf, hi = b.hi != FieldRule::k_inf;
    if (lo && hi && !b.lo_open && !b.hi_open) return with_unit(bound_text(b.lo) + " to " + bound_text(b.hi), unit);
    std::string out;
    if (lo) out = with_unit((b.lo_open ? "above " : "at least ") + bound_text(b.lo), hi ? nullptr : unit);
    if (hi) out += (lo ? " and " : "") + with_unit((b.hi_open ? "below " : "at most ") + bound_text(b.hi), unit);
    return out.empty() ? "any number" : out;
}

}  // namespace

namespace {

// The tighter side of two bands, side by side.
FieldRule::Band within(FieldRule::Band a, const FieldRule::Band& b) {
    // On equal bounds the open one wins, since it also shuts out the bound itself.
    if (b.lo > a.lo || (b.lo == a.lo && b.lo_open)) a.lo = b.lo, a.lo_open = b.lo_open;
    if (b.hi < a.hi || (b.hi == a.hi && b.hi_open)) a.hi = b.hi, a.hi_open = b.hi_open;
    return a;
}

}  // namespace

std::string FieldRule::describe_sensible() const {
    std::string out = describe_band(within(within(sensible, clamped), allowed), unit_name);
    // judge() accepts this value before it looks at the bands, so it is listed even when it lies
    // outside them.
    if (has_also) out += ", or " + bound_text(also);
    return out;
}

std::string FieldRule::describe_allowed() const { return describe_band(allowed, unit_name); }

std::string FieldRule::describe_taken() const { return describe_band(within(clamped, allowed), unit_name); }

std::string FieldRule::message(double v, const std::string& as_written) const {
    double taken = 0;
    switch (judge(v, taken)) {
        case Outcome::ok: return "";
        case Outcome::refuse: {
            std::string out = "expected " + (allowed.bounded() ? describe_allowed() : std::string("a number"));
            if (has_also) out += ", or " + bound_text(also);
            out += ", got " + as_written;
            return refused_note ? out + "; " + refused_note : out;
        }
        case Outcome::clamp:
            return "is " + with_unit(as_written, unit_name) + "; it takes " + describe_band(clamped, unit_name) +
                   ", so it is clamped to " + with_unit(bound_text(taken), unit_name);
        case Outcome::warn:
            return "is " + with_unit(as_written, unit_name) + "; expected " + describe_sensible() + " (" +
                   (note ? note : "it is kept") + ")";
    }
    return "";
}

}  // namespace warren
