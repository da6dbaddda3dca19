#pragma once
// How a level's navigation mesh is baked: the agent size it is baked for and
// which layers may be walked on. Put one on any object of the level; without
// one the defaults of NavBakeSettings hold and every layer is walkable.
// Colliders on other layers still block, but are never walked on.

#include <cstdint>

#include "engine/nav/nav_mesh.h"
#include "engine/scene/component.h"

namespace warren {

class NavMeshSurface : public Component {
    WARREN_COMPONENT(NavMeshSurface)
public:
    float agent_radius = NavBakeSettings{}.agent_radius;
    float agent_height = NavBakeSettings{}.agent_height;
    float step_height = NavBakeSettings{}.step_height;
    float max_slope = NavBakeSettings{}.max_slope_degrees;
    float cell_size = NavBakeSettings{}.cell_size;
    float min_island_area = NavBakeSettings{}.min_island_area;
    int32_t walkable_layers = -1;  // bit per layer; -1 is every layer

    NavBakeSettings settings() const;
    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
};

}  // namespace warren
