/*
 * Holds the bake values edited on a level object and turns them into the NavBakeSettings that
 * Navigation::bake passes to the mesh. The layer mask travels apart from them: bake reads
 * walkable_layers directly and hands it to the geometry source. Both are read only when a bake
 * runs, so a later edit needs another bake to take effect.
 */
#include "engine/nav/nav_mesh_surface.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/reflect.h"

namespace warren {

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
    r.field("agent_radius", agent_radius);
    r.field("agent_height", agent_height);
    r.field("step_height", step_height);
    r.field("max_slope", max_slope);
    r.field("cell_size", cell_size);
    r.field("min_island_area", min_island_area);
    r.field("walkable_layers", walkable_layers);
}

void NavMeshSurface::configuration_warnings(std::vector<std::string>& out) const {
    auto check = [&](const char* name, float v, float lo, float hi) {
        // The bounds themselves pass: a max_slope of 89.9 is accepted and 90 is reported.
        if (!std::isfinite(v) || v < lo || v > hi) out.push_back(str("NavMeshSurface.", name, " is ", v, ", expected ", lo, " to ", hi));
    };
    check("agent_radius", agent_radius, 0, 100);
    check("agent_height", agent_height, 0.01f, 100);
    check("step_height", step_height, 0, 100);
    check("max_slope", max_slope, 0, 89.9f);
    check("cell_size", cell_size, 0.01f, 10);
    check("min_island_area", min_island_area, 0, 1e9f);
    if (walkable_layers == 0) out.push_back("NavMeshSurface.walkable_layers is 0: nothing can be walked on");
}

}  // namespace warren
