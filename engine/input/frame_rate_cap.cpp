#include "engine/input/frame_rate_cap.h"

#include "engine/core/log.h"
#include "engine/scene/reflect.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

bool frame_rate_ok(int32_t fps) { return fps > 0 || fps == -1; }

}  // namespace

void FrameRateCap::start() {
    // A value out of range was named by the load's warnings; the clock keeps its own.
    if (frame_rate_ok(target_frame_rate)) scene().time().set_target_frame_rate(target_frame_rate);
}

void FrameRateCap::reflect(Reflector& r) { r.field("target_frame_rate", target_frame_rate); }

void FrameRateCap::configuration_warnings(std::vector<std::string>& out) const {
    if (!frame_rate_ok(target_frame_rate))
        out.push_back(str("FrameRateCap: target_frame_rate is ", target_frame_rate,
                          "; it must be above 0 frames per second, or -1 for no cap (the clock keeps its own)"));
}

}  // namespace warren
