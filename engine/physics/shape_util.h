#pragma once
// Inside the physics module only: tessellation and closest points of the
// round shapes, shared by the sphere, capsule and character colliders.

#include <vector>

#include "engine/core/math.h"

namespace warren::shape_util {

// A capsule along local Y: half_segment is half the straight part (0 for a sphere).
void capsule_triangles(float radius, float half_segment, int axis, std::vector<Vector3>& out);
Vector3 capsule_closest(const Vector3& p, float radius, float half_segment, int axis);
float capsule_volume(float radius, float half_segment);
// Where a ray from o along unit d first enters the capsule (a sphere when
// half_segment is 0), both in the capsule's frame: distance t >= 0 and the
// outward normal. False when it misses or starts inside.
bool ray_capsule(const Vector3& o, const Vector3& d, float radius, float half_segment, int axis, float& t, Vector3& n);
// Puts the Y component of v onto `axis` (0 = x, 1 = y, 2 = z), keeping a right-handed frame.
Vector3 from_y_axis(const Vector3& v, int axis);
Vector3 to_y_axis(const Vector3& v, int axis);

}  // namespace warren::shape_util
