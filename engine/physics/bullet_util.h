#pragma once
// Inside the physics module only: conversions between our math types and
// Bullet's, the collision groups, and the private access the world needs.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/math.h"

namespace warren {

inline btVector3 to_bt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform to_bt(const Vector3& p, const Quaternion& q) { return btTransform(to_bt(q), to_bt(p)); }
inline Vector3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quaternion from_bt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Broadphase groups. Each object's mask lists the groups it pairs with; a
// pair forms only when each side's mask holds the other's group.
namespace groups {
inline constexpr int dynamic = 1;
inline constexpr int fixed = 2;           // static solids
inline constexpr int kinematic = 4;
inline constexpr int static_trigger = 16;
inline constexpr int character = 32;
inline constexpr int body_trigger = 64;   // triggers that follow a body
inline constexpr int all = -1;
inline constexpr int fixed_mask = dynamic | body_trigger;
inline constexpr int kinematic_mask = dynamic | static_trigger | body_trigger;
inline constexpr int static_trigger_mask = dynamic | kinematic | character | body_trigger;
inline constexpr int character_mask = dynamic | static_trigger | body_trigger;
}  // namespace groups

// User index of our collision objects: what their user pointer is.
enum ObjectKind : int { kind_body = 1, kind_collider = 2 };

}  // namespace warren
