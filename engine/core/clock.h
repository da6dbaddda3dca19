#pragma once
// The frame clock. Scaled time drives gameplay, waits of timed sequences and
// the physics steps; the unscaled values are for menus and the frame cap.

#include <cstdint>

#include "engine/core/field_rule.h"

namespace warren {

class Clock {
public:
    // Called by the scene at the start of each frame with the real frame time
    // in seconds. Negative or non-finite values count as 0; a frame longer
    // than maximum_delta() is cut to it, so a stall never floods the physics.
    void begin_frame(float unscaled_seconds);

    // Scaled frame time in seconds; inside a physics step, the step length.
    float delta() const { return in_fixed_step_ ? fixed_delta_ : delta_; }
    float unscaled_delta() const { return unscaled_delta_; }
    // Scaled seconds since the scene began (at the start of this frame).
    double time() const { return time_; }
    double unscaled_time() const { return unscaled_time_; }
    uint64_t frame_count() const { return frame_count_; }

    // What the setters below take; a level's TimeSettings declares its
    // fields with the same rules. Past the clamps a step, a scale or a frame
    // is so long that one frame's motion overflows a float.
    static constexpr FieldRule k_fixed_delta_rule = FieldRule{}.must_exceed(0).clamp_max(1).range(0.001, 0.1).unit("s");
    static constexpr FieldRule k_scale_rule = FieldRule{}.must_be_at_least(0).clamp_max(100).at_most(10);
    static constexpr FieldRule k_maximum_delta_rule = FieldRule{}.must_exceed(0).clamp_max(1).unit("s");
    // The frame rate of a level (TimeSettings, FrameRateCap): a value out of
    // range is named and the clock keeps its own.
    static constexpr FieldRule k_target_frame_rate_rule =
        FieldRule{}.must_exceed(0).or_value(-1).unit("frames per second").if_refused("the clock keeps its own");

    // Physics step length in scaled seconds (default 0.02). Values <= 0 or
    // non-finite are refused and keep the old value; above 1 s is clamped.
    float fixed_delta() const { return fixed_delta_; }
    void set_fixed_delta(float seconds);

    float scale() const { return scale_; }
    // Negative or non-finite scales are refused; 0 pauses gameplay and
    // physics; above 100 is clamped.
    void set_scale(float s);

    // Frames per second the window loop holds to; -1 means as fast as it can.
    int target_frame_rate() const { return target_frame_rate_; }
    void set_target_frame_rate(int fps) { target_frame_rate_ = fps <= 0 ? -1 : fps; }

    float maximum_delta() const { return maximum_delta_; }
    // Values <= 0 or non-finite are refused; above 1 s is clamped.
    void set_maximum_delta(float seconds);

    // Set by the scene while it runs the physics-step handlers.
    bool in_fixed_step() const { return in_fixed_step_; }
    void set_in_fixed_step(bool v) { in_fixed_step_ = v; }

private:
    float delta_ = 0, unscaled_delta_ = 0;
    double time_ = 0, unscaled_time_ = 0;
    uint64_t frame_count_ = 0;
    float fixed_delta_ = 0.02f;
    float scale_ = 1.0f;
    int target_frame_rate_ = -1;
    float maximum_delta_ = 1.0f / 3.0f;
    bool in_fixed_step_ = false;
};

}  // namespace warren
