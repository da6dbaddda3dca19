#include "engine/scene/time_settings.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

bool positive(float v) { return std::isfinite(v) && v > 0; }
bool frame_rate_ok(int32_t fps) { return fps > 0 || fps == -1; }

}  // namespace

void TimeSettings::reflect(Reflector& r) {
    r.field("fixed_delta", fixed_delta);
    r.field("time_scale", time_scale);
    r.field("maximum_frame_time", maximum_frame_time);
    r.field("target_frame_rate", target_frame_rate);
}

// Runs after awake, so the clock's values named here are the ones kept.
void TimeSettings::configuration_warnings(std::vector<std::string>& out) const {
    const Clock& clock = time();
    if (!positive(fixed_delta))
        out.push_back(str("fixed_delta is ", fixed_delta, "; it must be above 0 seconds (the physics step stays ",
                          clock.fixed_delta(), " s)"));
    if (!positive(time_scale))
        out.push_back(str("time_scale is ", time_scale, "; it must be above 0 (the scale stays ", clock.scale(), ")"));
    if (!positive(maximum_frame_time))
        out.push_back(str("maximum_frame_time is ", maximum_frame_time, "; it must be above 0 seconds (it stays ",
                          clock.maximum_delta(), " s)"));
    if (!frame_rate_ok(target_frame_rate))
        out.push_back(str("target_frame_rate is ", target_frame_rate,
                          "; it must be above 0 frames per second, or -1 for no cap (it stays ",
                          clock.target_frame_rate(), ")"));
}

void TimeSettings::awake() {
    // Only values in range reach the clock: a bad one is reported once, by
    // the warnings above, not again by the clock's own refusal.
    Clock& clock = scene().time();
    if (positive(fixed_delta)) clock.set_fixed_delta(fixed_delta);
    if (positive(time_scale)) clock.set_scale(time_scale);
    if (positive(maximum_frame_time)) clock.set_maximum_delta(maximum_frame_time);
    if (frame_rate_ok(target_frame_rate)) clock.set_target_frame_rate(target_frame_rate);
}

}  // namespace warren
