#pragma once
// The frame-rate cap of the touch-controls kit: when it starts, it sets the
// frame rate the window holds to (the clock's target_frame_rate) once, and
// never again; whatever changes the target later keeps its change. It starts
// after every awake of the level, so it wins over a TimeSettings of the same
// level. Headless runs keep their fixed frame time: only the window waits.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace warren {

class FrameRateCap : public Component {
    WARREN_COMPONENT(FrameRateCap)
public:
    int32_t target_frame_rate = 90;  // frames per second, above 0; -1 for as fast as the display lets it

    void start() override;
    void reflect(Reflector& r) override;
};

}  // namespace warren
