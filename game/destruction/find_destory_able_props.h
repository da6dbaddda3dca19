#pragma once
// The level's register of things that can be destroyed: one on the scene
// object named "props_active". The designer fills the six lists; every
// killer bunny adds its head to `objs_7` when it is created. Nothing reads
// the lists back.

#include <vector>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace warren {

class find_destory_able_props : public Component {
    WARREN_COMPONENT(find_destory_able_props)
public:
    std::vector<Ref<GameObject>> objs_1, objs_2, objs_3, objs_4, objs_5, objs_6;
    // The bunnies' heads, in the order the bunnies were created; empty at first.
    std::vector<Ref<GameObject>> objs_7;

    void reflect(Reflector& r) override;
};

}  // namespace warren
