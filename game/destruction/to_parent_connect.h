#pragma once
// On each pane object of a door that can be hit: passes damage dealt to the
// pane on to the door's destroy_object as glass damage, unchanged. Keeps no
// state; an empty aim_object, or one without a destroy_object, takes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class to_parent_connect : public Component {
    WARREN_COMPONENT(to_parent_connect)
public:
    Ref<GameObject> aim_object;  // the door with the destroy_object

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

    void hitted_glass(int32_t dmg);
};

}  // namespace warren
