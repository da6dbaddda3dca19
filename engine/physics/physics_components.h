#pragma once
// The physics module's components, for the engine's spawn table.

namespace warren {
class ComponentRegistry;
// RigidBody, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider,
// HingeJoint, ConeTwistJoint, CharacterController, KillHeight.
void register_physics_components(ComponentRegistry& r);
}  // namespace warren
