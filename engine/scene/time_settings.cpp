#include "engine/scene/time_settings.h"

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

void TimeSettings::reflect(Reflector& r) {
    r.field("fixed_delta", fixed_delta).rule(k_fixed_delta_rule);
    r.field("time_scale", time_scale).rule(k_time_scale_rule);
    r.field("maximum_frame_time", maximum_frame_time).rule(k_maximum_frame_time_rule);
    r.field("target_frame_rate", target_frame_rate).rule(k_target_frame_rate_rule);
}

// A level's values were checked against these rules when it loaded (a value
// out of range was named there, at its line), so only what they take reaches
// the clock, with no second message.
void TimeSettings::awake() {
    Clock& clock = scene().time();
    clock.set_fixed_delta(k_fixed_delta_rule.apply(fixed_delta, clock.fixed_delta()));
    clock.set_scale(k_time_scale_rule.apply(time_scale, clock.scale()));
    clock.set_maximum_delta(k_maximum_frame_time_rule.apply(maximum_frame_time, clock.maximum_delta()));
    clock.set_target_frame_rate(k_target_frame_rate_rule.apply(target_frame_rate, clock.target_frame_rate()));
}

}  // namespace warren
