/*
 * Keeps scaled and unscaled time side by side, moved on by one begin_frame() per frame. The
 * setters pass values through the field rules and keep what those return.
 */
#include "engine/core/clock.h"

#include <cmath>

#include "engine/core/log.h"

namespace warren {

void Clock::begin_frame(float unscaled_seconds) {
    if (!std::isfinite(unscaled_seconds) || unscaled_seconds < 0) unscaled_seconds = 0;
    if (unscaled_seconds > maximum_delta_) unscaled_seconds = maximum_delta_;
    // Adds the previous frame's length, so time() is the start of this frame: after frames of 0.02
    // and 0.03 it reads 0.02.
    if (frame_count_ > 0) {
        time_ += delta_;
        unscaled_time_ += unscaled_delta_;
    }
    unscaled_delta_ = unscaled_seconds;
    // Scaled after the cap: at scale 2, a capped 0.25 s gives 0.5.
    delta_ = unscaled_seconds * scale_;
    ++frame_count_;
}

void Clock::set_fixed_delta(float seconds) {
    const float taken = k_fixed_delta_rule.apply(seconds, fixed_delta_);
    // NaN differs from everything, so it warns too.
    if (taken != seconds) Log::warning(str("physics step length ", seconds, " s: ", k_fixed_delta_rule.message(seconds, str(seconds)),
                                           taken == fixed_delta_ ? str("; keeping ", fixed_delta_, " s") : ""));
    fixed_delta_ = taken;
}

void Clock::set_scale(float s) {
    const float taken = k_scale_rule.apply(s, scale_);
    if (taken != s) Log::warning(str("time scale ", s, ": ", k_scale_rule.message(s, str(s)),
                                     taken == scale_ ? str("; keeping ", scale_) : ""));
    scale_ = taken;
}

void Clock::set_maximum_delta(float seconds) { maximum_delta_ = k_maximum_delta_rule.apply(seconds, maximum_delta_); }

}  // namespace warren
