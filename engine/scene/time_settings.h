#pragma once
// The clock of a level: put one on any object to set, when the level loads
// (in awake), the physics step length, the time scale, the longest frame the
// clock accepts and the frame rate the window holds to. Without one the
// clock keeps its defaults (0.02 s steps, scale 1, frames cut to 1/3 s, no
// frame cap). Each field follows the rule of the clock's setter for it: a
// value the clock cannot take is refused or clamped when the level loads.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/scene/component.h"

namespace warren {

class TimeSettings : public Component {
    WARREN_COMPONENT(TimeSettings)
public:
    float fixed_delta = 0.02f;                // seconds of scaled time per physics step, > 0, at most 1
    float time_scale = 1.0f;                  // scaled seconds per real second, > 0, at most 100
    float maximum_frame_time = 1.0f / 3.0f;   // seconds; a longer frame is cut to this, > 0, at most 1
    int32_t target_frame_rate = -1;           // frames per second, > 0; -1 for as fast as it can

    // The clock's rules; a level's value the clock cannot take is named at
    // its line and the clock keeps its own, and a level starts unpaused.
    static constexpr FieldRule k_fixed_delta_rule = Clock::k_fixed_delta_rule.if_refused("the clock keeps its own step");
    static constexpr FieldRule k_time_scale_rule = Clock::k_scale_rule.must_exceed(0).if_refused("the clock keeps its own scale");
    static constexpr FieldRule k_maximum_frame_time_rule = Clock::k_maximum_delta_rule.if_refused("the clock keeps its own");
    static constexpr FieldRule k_target_frame_rate_rule = Clock::k_target_frame_rate_rule;

    void reflect(Reflector& r) override;
    void awake() override;
};

}  // namespace warren
