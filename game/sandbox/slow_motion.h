#pragma once
// Desktop slow motion: while Q is held the game runs at a quarter of its
// speed. Each frame it rewrites the time scale (0.25 held, 1 otherwise) and
// the physics step (time scale x 0.02 s), so physics keeps fifty steps per
// real second and any other change of the time scale lasts at most a frame.
// With enableSloMo off it touches nothing.

#include "engine/scene/component.h"

namespace warren {

class SlowMotion : public Component {
    WARREN_COMPONENT(SlowMotion)
public:
    bool enableSloMo = true;

    static constexpr float slow_scale = 0.25f;
    static constexpr float normal_step = 0.02f;  // seconds of physics step at time scale 1

    void reflect(Reflector& r) override;
    void update() override;
};

}  // namespace warren
