#include "engine/input/frame_rate_cap.h"

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

void FrameRateCap::start() {
    // A level's value out of range was named at its line; the clock keeps its own.
    Clock& clock = scene().time();
    clock.set_target_frame_rate(Clock::k_target_frame_rate_rule.apply(target_frame_rate, clock.target_frame_rate()));
}

void FrameRateCap::reflect(Reflector& r) { r.field("target_frame_rate", target_frame_rate).rule(Clock::k_target_frame_rate_rule); }

}  // namespace warren
