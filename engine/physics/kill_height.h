#pragma once
// KillHeight: puts its object back where it started once it falls below
// `height` (world y, metres), so a player who leaves the level, or a crate
// knocked over the edge, comes back instead of falling for ever.
//
// start() records the object's world pose. Each physics step (fixed_update,
// before the world steps) an object below the height is put back: through
// its CharacterController (teleported, its fall speed gone) or its RigidBody
// (teleported, velocity and spin zeroed), so physics follows at once; an
// object with neither is simply moved.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace warren {

class KillHeight : public Component {
    WARREN_COMPONENT(KillHeight)
public:
    float height = -20;  // metres, world y

    // Puts the object back at its start now.
    void respawn();
    // Times it was put back since it started.
    int32_t respawns() const { return respawns_; }
    const Vector3& start_position() const { return start_position_; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void start() override;
    void fixed_update() override;

private:
    Vector3 start_position_;
    Quaternion start_rotation_;
    int32_t respawns_ = 0;
};

}  // namespace warren
