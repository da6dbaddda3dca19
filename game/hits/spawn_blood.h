#pragma once
// A spray of blood boxes: small bodies thrown out of this object in a random
// fan when blood_spawining is called (a level binding: a key, a button, an
// animation event). For each box in list order it draws seven numbers from
// the scene's Random, always in this order:
//   1. puts it on its parent's origin (local position 0),
//   2. adds three offsets x, y, z, each in [-0.05, 0.05] m, to its world position,
//   3. sets its body's velocity to this object's world position (the
//      position vector itself: a spray standing at the world origin starts
//      its boxes at rest),
//   4. activates it,
//   5. draws f in [0, power],
//   6. draws three offsets x, y, z in [-angle, angle] and adds them to the
//      local forward axis (0, 0, 1); turned by this object's rotation (not
//      scaled, not normalised) that is d,
//   7. adds the impulse f × d (newton-seconds) to its body.
// A box without a body is still placed and activated, and its seven numbers
// are still drawn, so the rest of the spray is the same as with it.

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class spawn_blood : public Component {
    WARREN_COMPONENT(spawn_blood)
public:
    Ref<GameObject> recyle_particles_performance;  // the object tagged "rycle", found when created; not used after
    std::vector<Ref<GameObject>> blood_boxes;      // each with a RigidBody
    float angle = 0;  // largest offset added to each axis of the throw direction
    float power = 0;  // largest impulse factor, newton-seconds per unit of direction

    void blood_spawining();

    void reflect(Reflector& r) override;
    // Boxes that are none, templates, or without a movable body; a negative power.
    void configuration_warnings(std::vector<std::string>& out) const override;
    void awake() override;
};

}  // namespace warren
