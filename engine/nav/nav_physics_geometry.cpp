/*
 * Walks the scene's objects and appends the world triangles of their fixed colliders to the
 * geometry for a bake.
 */
#include "engine/nav/nav_physics_geometry.h"

#include <vector>

#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/scene.h"

namespace warren {

void gather_static_colliders(Scene& scene, NavGeometry& out, uint32_t walkable_layers) {
    std::vector<Vector3> triangles;
    scene.for_each_object([&](GameObject& o) {
        if (!o.active_in_hierarchy()) return;
        // With a mask of 5 (binary 101), layer 2 gives 1 and is walkable; layer 1 gives 0, yet its
        // triangles are still added, marked as not walkable.
        const bool walk = ((walkable_layers >> o.layer()) & 1u) != 0;
        for (Collider* c : o.get_components<Collider>()) {
            if (!c->is_active_and_enabled() || c->is_trigger()) continue;
            // A body that moved away would leave its shape behind in the baked mesh.
            if (c->attached_rigidbody() || o.get_component_in_parent<RigidBody>()) continue;  // it moves
            if (dynamic_cast<CharacterController*>(c)) continue;
            triangles.clear();
            c->world_triangles(triangles);
            // Boxes, spheres and capsules are convex: solids. A mesh is only a surface.
            const bool solid = dynamic_cast<MeshCollider*>(c) == nullptr;
            if (solid) out.begin_solid();
            // Testing i + 2 copes with an empty list, where size() - 2 would wrap around to a huge
            // number.
            for (size_t i = 0; i + 2 < triangles.size(); i += 3) out.add_triangle(triangles[i], triangles[i + 1], triangles[i + 2], walk);
            if (solid) out.end_solid();
        }
    });
}

}  // namespace warren
