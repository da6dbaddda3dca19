#pragma once
// A laser pointer: each frame while its object is active it casts a ray of
// unlimited length from `originShooting` along that object's forward axis
// (rays pass over layer 2) and puts `point`, the dot, and then
// `start_laser` on the hit, facing along the surface normal. A ray into the
// sky leaves both where they were. A LineRenderer on the emitter, if it has
// one, is drawn as the beam from the emitter to the dot. Placed on a laser
// part, it stops when the part is hidden.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class laser_script : public Component {
    WARREN_COMPONENT(laser_script)
public:
    Ref<GameObject> point;           // the dot
    Ref<GameObject> originShooting;  // the emitter
    Ref<GameObject> start_laser;     // placed on the hit with the dot

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void update() override;
};

}  // namespace warren
