#pragma once
// Keeps, every frame, the world point where an item spawned from the
// inventory is placed: the first collider under the crosshair (the centre of
// the main camera's view) within maxGrabDistance, or, when nothing is there,
// the point maxGrabDistance metres straight ahead, in mid-air. The item's
// pivot goes on that point; nothing lifts it out of the surface.

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace warren {

class CheckRaycast : public Component {
    WARREN_COMPONENT(CheckRaycast)
public:
    // Range of the spawn ray and distance of the fallback point, metres.
    static constexpr float maxGrabDistance = 30;
    // The current spawn point, world space, rewritten each frame.
    Vector3 spawnPos;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void update() override;
};

}  // namespace warren
