/*
 * Keeps a slider's number inside its range, whichever way it arrives. The two ends are worked out
 * afresh from min_value and max_value on each call, and clamped builds on them; awake and
 * set_value both store what clamped returns. The warnings use the same functions, so the start
 * value they name is the one awake picks.
 */
#include "engine/ui/ui_slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

namespace {
bool finite(float f) { return std::isfinite(f); }
}  // namespace

// One end that is not finite turns both ends into 0, so lowest never exceeds highest, which
// std::clamp requires.
float UISlider::lowest() const { return finite(min_value) && finite(max_value) ? std::min(min_value, max_value) : 0.0f; }
float UISlider::highest() const { return finite(min_value) && finite(max_value) ? std::max(min_value, max_value) : 0.0f; }

float UISlider::clamped(float v) const {
    const float lo = lowest(), hi = highest();
    v = std::clamp(v, lo, hi);
    if (whole_numbers) {
        // Rounding may step out of a range with fractional ends: stay inside.
        float w = std::round(v);
        // From 0.4 to 2.6, 2.6 rounds to 3 and comes back to 2. From 0.2 to 0.8, 0.5 rounds to 1,
        // then floor gives 0, which is below the range, so 0.5 stays.
        if (w < lo) w = std::ceil(lo);
        if (w > hi) w = std::floor(hi);
        if (w >= lo && w <= hi) v = w;  // a range holding no whole number keeps v
    }
    return v;
}

void UISlider::set_value(float v) {
    if (!finite(v)) {
        Log::warning(str(game_object().path(), ": UISlider: value ", v, " is not a number; keeping ", value));
        return;
    }
    value = clamped(v);
}

void UISlider::awake() {
    const float start = finite(value) ? clamped(value) : lowest();
    // NaN differs from every number, so it is recorded here too and can still be reported after
    // value is replaced.
    if (start != value) woke_outside_ = value;
    value = start;
}

void UISlider::reflect(Reflector& r) {
    r.field("label", label);
    reflect_rect(r);
    r.field("min_value", min_value);
    r.field("max_value", max_value);
    r.field("value", value);
    r.field("whole_numbers", whole_numbers);
    r.operation("set_value", this, &UISlider::set_value);
}

void UISlider::configuration_warnings(std::vector<std::string>& out) const {
    UIElement::configuration_warnings(out);
    if (!finite(min_value) || !finite(max_value)) {
        out.push_back(str("min_value and max_value must be numbers (", min_value, ", ", max_value, "); the range is 0 to 0"));
        return;
    }
    if (min_value > max_value)
        out.push_back(str("min_value ", min_value, " is above max_value ", max_value, "; the range runs from ",
                          max_value, " to ", min_value));
    // Before awake the level's value is still in `value`; after, awake kept it.
    const float given = woke_outside_ ? *woke_outside_ : value;
    if (!finite(given) || given < lowest() || given > highest())
        out.push_back(str("value ", given, " is outside ", lowest(), " to ", highest(), "; it starts at ",
                          finite(given) ? clamped(given) : lowest()));
}

}  // namespace warren
