/*
 * Holds the bake settings a designer edits on an object and turns them into the NavBakeSettings
 * that Navigation::bake uses.
 */
#include "engine/nav/nav_mesh_surface.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/reflect.h"

namespace warren {

// walkable_layers is not part of the result; Navigation::bake reads it separately and passes it to
// the geometry source.
NavBakeSettings NavMeshSurface::settings() const {
    NavBakeSettings s;
    s.agent_radius = agent_radius;
    s.agent_height = agent_height;
    s.step_height = step_height;
    s.max_slope_degrees = max_slope;
    s.cell_size = cell_size;
    s.min_island_area = min_island_area;
    return s;
}

void NavMeshSurface::reflect(Reflector& r) {
    r.field("agent_radius", agent_radius).range(0, 100).unit("m");
    r.field("agent_height", agent_height).range(0.01, 100).unit("m");
    r.field("step_height", step_height).range(0, 100).unit("m");
    // Kept below 90 degrees, where a surface would be vertical.
    r.field("max_slope", max_slope).range(0, 89.9).unit("degrees");
    r.field("cell_size", cell_size).range(0.01, 10).unit("m");
    r.field("min_island_area", min_island_area).range(0, 1e9).unit("square metres");
    r.field("walkable_layers", walkable_layers);
}

void NavMeshSurface::configuration_warnings(std::vector<std::string>& out) const {
    // A mask of 0 has no layer bit set, whereas the default -1 has all 32.
    if (walkable_layers == 0) out.push_back("NavMeshSurface.walkable_layers is 0: nothing can be walked on");
}

}  // namespace warren
