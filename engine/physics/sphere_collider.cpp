/*
 * Gives Bullet a sphere and answers geometry queries about it as a capsule with no straight part.
 * Shape, volume, closest point and triangles all size themselves through scaled_radius. A setter
 * that refuses a value keeps the old one and skips shape_changed.
 */
#include "engine/physics/sphere_collider.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/shape_util.h"

namespace warren {

void SphereCollider::set_center(const Vector3& c) {
    if (refuse(*this, c.is_finite(), "center ", c)) return;
    center_ = c;
    shape_changed();
}

void SphereCollider::set_radius(float r) {
    if (refuse(*this, k_size_rule.takes(r) && r <= k_max_collider_size, "radius ", r, " (0 to ", k_max_collider_size, " m)")) return;
    radius_ = r;
    shape_changed();
}

// Absolute values make a mirrored scale count by its size: radius 0.5 at scale (1, -3, 2) gives
// 1.5.
float SphereCollider::scaled_radius(const Vector3& s) const {
    return radius_ * std::fmax(std::fabs(s.x), std::fmax(std::fabs(s.y), std::fabs(s.z)));
}

std::unique_ptr<btCollisionShape> SphereCollider::make_shape(const Vector3& scale) {
    // Checked again here because reflect reaches the fields without going through the setters.
    if (!k_size_rule.takes(radius_) || !center_.is_finite()) {
        Log::error(str(game_object().path(), ": SphereCollider has radius ", radius_, " and center ", center_,
                       "; it stays out of the world"));
        return nullptr;
    }
    // The floor keeps a zero radius or zero scale from giving Bullet a sphere of no size.
    return std::make_unique<btSphereShape>(std::fmax(scaled_radius(scale), 1e-4f));
}

float SphereCollider::volume(const Vector3& scale) const {
    const float r = scaled_radius(scale);
    return 4.0f / 3.0f * k_pi * r * r * r;
}

// center_ is not added, so p and the result are relative to the sphere's centre.
Vector3 SphereCollider::closest_local(const Vector3& p, const Vector3& scale) const {
    return shape_util::capsule_closest(p, scaled_radius(scale), 0.0f, 1);
}

void SphereCollider::local_triangles(const Vector3& scale, std::vector<Vector3>& out) const {
    shape_util::capsule_triangles(scaled_radius(scale), 0.0f, 1, out);
}

void SphereCollider::reflect(Reflector& r) {
    Collider::reflect(r);
    r.field("center", center_);
    r.field("radius", radius_).rule(k_size_rule);
}

}  // namespace warren
