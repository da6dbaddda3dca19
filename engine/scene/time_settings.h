#pragma once
// The clock of a level: put one on any object to set, when the level loads
// (in awake), the physics step length, the time scale, the longest frame the
// clock accepts and the frame rate the window holds to. Without one the
// clock keeps its defaults (0.02 s steps, scale 1, frames cut to 1/3 s, no
// frame cap). A value out of range is named by the load's configuration
// warnings and leaves the clock's own value in place.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace warren {

class TimeSettings : public Component {
    WARREN_COMPONENT(TimeSettings)
public:
    float fixed_delta = 0.02f;                // seconds of scaled time per physics step, > 0
    float time_scale = 1.0f;                  // scaled seconds per real second, > 0
    float maximum_frame_time = 1.0f / 3.0f;   // seconds; a longer frame is cut to this, > 0
    int32_t target_frame_rate = -1;           // frames per second, > 0; -1 for as fast as it can

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
};

}  // namespace warren
