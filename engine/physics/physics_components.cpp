/*
 * Adds the module's concrete component types to a registry. The type is the template argument of
 * add, hence the include of each component's header here; a component left out of this list is not
 * registered by this function.
 */
#include "engine/physics/physics_components.h"

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/cone_twist_joint.h"
#include "engine/physics/hinge_joint.h"
#include "engine/physics/kill_height.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/sphere_collider.h"
#include "engine/scene/registry.h"

namespace warren {

void register_physics_components(ComponentRegistry& r) {
    r.add<RigidBody>();
    r.add<BoxCollider>();
    r.add<SphereCollider>();
    r.add<CapsuleCollider>();
    r.add<MeshCollider>();
    r.add<HingeJoint>();
    r.add<ConeTwistJoint>();
    r.add<CharacterController>();
    r.add<KillHeight>();
}

}  // namespace warren
