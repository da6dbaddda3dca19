#pragma once
// Navigation geometry from a scene's static colliders: every collider that
// is active, not a trigger, not part of a rigid body and not a character
// controller. Boxes, spheres and capsules become solids; mesh colliders
// surfaces. Surfaces of objects outside `walkable_layers` block but are never
// walked on. This is the Navigation's default geometry source.

#include <cstdint>

#include "engine/nav/nav_mesh.h"

namespace warren {

class Scene;

void gather_static_colliders(Scene& scene, NavGeometry& out, uint32_t walkable_layers);

}  // namespace warren
