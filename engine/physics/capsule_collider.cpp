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
    if (refuse(*this, r >= 0 && r <= k_max_collider_size, "radius ", r, " (0 to ", k_max_collider_size, " m)")) return;
    radius_ = r;
    shape_changed();
}

void CapsuleCollider::set_height(float h) {
    if (refuse(*this, h >= 0 && h <= k_max_collider_size, "height ", h, " (0 to ", k_max_collider_size, " m)")) return;
    height_ = h;
    shape_changed();
}

void CapsuleCollider::set_direction(int32_t axis) {
    if (refuse(*this, axis >= 0 && axis <= 2, "direction ", axis, " (0 = x, 1 = y, 2 = z)")) return;
    direction_ = axis;
    shape_changed();
}

void CapsuleCollider::scaled(const Vector3& s, float& r, float& hs) const {
    const int a = direction_ >= 0 && direction_ <= 2 ? direction_ : 1;
    const float along = std::fabs(s[a]);
    const float across = std::fmax(std::fabs(s[(a + 1) % 3]), std::fabs(s[(a + 2) % 3]));
    r = radius_ * across;
    hs = std::fmax(0.0f, 0.5f * height_ * along - r);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::make_shape(const Vector3& scale) {
    if (!(std::isfinite(radius_) && radius_ >= 0 && std::isfinite(height_) && height_ >= 0) || !center_.is_finite() ||
        direction_ < 0 || direction_ > 2) {
        Log::error(str(game_object().path(), ": CapsuleCollider has radius ", radius_, ", height ", height_,
                       ", direction ", direction_, " and center ", center_, "; it stays out of the world"));
        return nullptr;
    }
    float r, hs;
    scaled(scale, r, hs);
    r = std::fmax(r, 1e-4f);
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

void CapsuleCollider::reflect(Reflector& r) {
    Collider::reflect(r);
    r.field("center", center_);
    r.field("radius", radius_).at_least(0).unit("m");
    r.field("height", height_).at_least(0).unit("m");
    r.field("direction", direction_).range(0, 2).why("0 is x, 1 y and 2 z");
}

}  // namespace warren
