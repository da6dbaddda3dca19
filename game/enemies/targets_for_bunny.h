#pragma once
// The registry of what the bunnies hunt: one on the scene object tagged
// "targets". The player registers itself when it is created; the level may
// list more. Bunnies read `bunny_targets` when they refresh their target list.

#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class targets_for_bunny : public Component {
    WARREN_COMPONENT(targets_for_bunny)
public:
    // Registration order; no duplicate check and no removal, so a destroyed
    // target stays listed and reads as none.
    std::vector<Ref<GameObject>> bunny_targets;

    void reflect(Reflector& r) override;

    // Appends `me`. A missing object is refused with a message.
    void Add_Target(GameObject* me);
};

}  // namespace warren
