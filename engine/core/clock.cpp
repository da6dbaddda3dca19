/*
 * Turns real frame times into limited, scaled deltas and adds them up, one frame behind, into the
 * running times.
 */
#include "engine/core/clock.h"

#include <cmath>

#include "engine/core/log.h"

namespace warren {

void Clock::begin_frame(float unscaled_seconds) {
    if (!std::isfinite(unscaled_seconds) || unscaled_seconds < 0) unscaled_seconds = 0;
    if (unscaled_seconds > maximum_delta_) unscaled_seconds = maximum_delta_;
    if (frame_count_ > 0) {
        // Adds the previous frame's delta, so time() is this frame's start: frames of 0.1 and 0.2
        // s begin at 0 and 0.1.
        time_ += delta_;
        unscaled_time_ += unscaled_delta_;
    }
    unscaled_delta_ = unscaled_seconds;
    // Scaled after the cut; a scale set mid-frame counts from the next frame.
    delta_ = unscaled_seconds * scale_;
    ++frame_count_;
}

void Clock::set_fixed_delta(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        Log::warning(str("physics step length ", seconds, " refused; keeping ", fixed_delta_));
        return;
    }
    fixed_delta_ = seconds;
}

void Clock::set_scale(float s) {
    if (!std::isfinite(s) || s < 0) {
        Log::warning(str("time scale ", s, " refused; keeping ", scale_));
        return;
    }
    scale_ = s;
}

void Clock::set_maximum_delta(float seconds) {
    if (std::isfinite(seconds) && seconds > 0) maximum_delta_ = seconds;
}

}  // namespace warren
