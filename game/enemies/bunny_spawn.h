#pragma once
// The bunny spawner: its direct children are the spawn points. Its counter
// goes down by one every physics step, switched on or not; switched on and
// below 0, it is reset to `spawn_ticks` and a copy of the `killer_bunny`
// template appears at a random spawn point, turned as the spawner is. So a
// running spawner makes one bunny every spawn_ticks + 1 steps, without end.

#include <cstdint>

#include "engine/core/ref.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class bunny_spawn : public Component {
    WARREN_COMPONENT(bunny_spawn)
public:
    bool start_bunny_spawn = false;
    Ref<GameObject> killer_bunny;     // the template copied
    int32_t spawn_ticks = 0;          // what the counter is reset to after a spawn
    int32_t spawn_ticks_current = 0;  // physics steps left, less one
    bool in_spawn = false;            // blocks spawning; nothing sets it

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void fixed_update() override;
};

}  // namespace warren
