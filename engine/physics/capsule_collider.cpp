/*
 * Builds a capsule's Bullet shape, volume, closest point and triangles from its radius, total
 * height and axis. Each of these first calls scaled(), which yields a radius and the half length
 * of the straight part, and then hands both to Bullet or shape_util. Setters refuse bad values and
 * call shape_changed() only after storing a good one.
 */
#include "engine/physics/capsule_collider.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/shape_util.h"

namespace warren {

void CapsuleCollider::set_center(const Vector3& c) {
    if (refuse(*this, c.is_finite(), "center ", c)) return;
    center_ = c;
    shape_changed();
}

void CapsuleCollider::set_radius(float r) {
    if (refuse(*this, k_size_rule.takes(r) && r <= k_max_collider_size, "radius ", r, " (0 to ", k_max_collider_size, " m)")) return;
    radius_ = r;
    shape_changed();
}

void CapsuleCollider::set_height(float h) {
    if (refuse(*this, k_size_rule.takes(h) && h <= k_max_collider_size, "height ", h, " (0 to ", k_max_collider_size, " m)")) return;
    height_ = h;
    shape_changed();
}

void CapsuleCollider::set_direction(int32_t axis) {
    if (refuse(*this, k_direction_rule.takes(axis), "direction ", axis, " (0 = x, 1 = y, 2 = z)")) return;
    direction_ = axis;
    shape_changed();
}

// The larger of the two cross scales widens the radius, since a capsule stays round. With radius
// 0.5, height 2, direction 1 and scale (2, 1, 1), r is 1 and hs is max(0, 1 - 1) = 0, a sphere.
void CapsuleCollider::scaled(const Vector3& s, float& r, float& hs) const {
    // An axis out of range falls back to y, which keeps the indexing of s valid.
    const int a = direction_ >= 0 && direction_ <= 2 ? direction_ : 1;
    const float along = std::fabs(s[a]);
    const float across = std::fmax(std::fabs(s[(a + 1) % 3]), std::fabs(s[(a + 2) % 3]));
    r = radius_ * across;
    hs = std::fmax(0.0f, 0.5f * height_ * along - r);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::make_shape(const Vector3& scale) {
    if (!k_size_rule.takes(radius_) || !k_size_rule.takes(height_) || !center_.is_finite() ||
        !k_direction_rule.takes(direction_)) {
        Log::error(str(game_object().path(), ": CapsuleCollider has radius ", radius_, ", height ", height_,
                       ", direction ", direction_, " and center ", center_, "; it stays out of the world"));
        return nullptr;
    }
    float r, hs;
    scaled(scale, r, hs);
    // Raised only after hs is worked out, so a zero radius does not alter the straight part.
    r = std::fmax(r, 1e-4f);
    // Bullet takes the full length between the cap centres, without the caps, hence twice hs.
    if (direction_ == 0) return std::make_unique<btCapsuleShapeX>(r, 2.0f * hs);
    if (direction_ == 2) return std::make_unique<btCapsuleShapeZ>(r, 2.0f * hs);
    return std::make_unique<btCapsuleShape>(r, 2.0f * hs);
}

float CapsuleCollider::volume(const Vector3& scale) const {
    float r, hs;
    scaled(scale, r, hs);
    return shape_util::capsule_volume(r, hs);
}

Vector3 CapsuleCollider::closest_local(const Vector3& p, const Vector3& scale) const {
    float r, hs;
    scaled(scale, r, hs);
    return shape_util::capsule_closest(p, r, hs, direction_);
}

void CapsuleCollider::local_triangles(const Vector3& scale, std::vector<Vector3>& out) const {
    float r, hs;
    scaled(scale, r, hs);
    shape_util::capsule_triangles(r, hs, direction_, out);
}

// Values arriving here skip the setters, so make_shape() tests them again.
void CapsuleCollider::reflect(Reflector& r) {
    Collider::reflect(r);
    r.field("center", center_);
    r.field("radius", radius_).rule(k_size_rule);
    r.field("height", height_).rule(k_size_rule);
    r.field("direction", direction_).rule(k_direction_rule);
}

}  // namespace warren
