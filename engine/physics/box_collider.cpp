/*
 * Turns a box's stored centre and size into a Bullet shape, a volume, a closest point and
 * triangles. The setters refuse bad values, keeping the old ones, and report accepted changes
 * through shape_changed(). The geometry methods all start from half_extents(), so they agree on
 * scale, and work relative to the box's centre without adding center_.
 */
#include "engine/physics/box_collider.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/bullet_util.h"

namespace warren {

namespace {
// Absolute values let a mirrored object keep positive extents: size 2 at scale -3 gives 3.
Vector3 half_extents(const Vector3& size, const Vector3& scale) {
    return {std::fabs(size.x * scale.x) * 0.5f, std::fabs(size.y * scale.y) * 0.5f, std::fabs(size.z * scale.z) * 0.5f};
}
bool size_ok(const Vector3& s) {
    return Collider::k_size_rule.takes(s.x) && Collider::k_size_rule.takes(s.y) && Collider::k_size_rule.takes(s.z);
}
}  // namespace

void BoxCollider::set_center(const Vector3& c) {
    if (refuse(*this, c.is_finite(), "center ", c)) return;
    center_ = c;
    shape_changed();
}

void BoxCollider::set_size(const Vector3& s) {
    const bool fits = s.x <= k_max_collider_size && s.y <= k_max_collider_size && s.z <= k_max_collider_size;
    if (refuse(*this, size_ok(s) && fits, "size ", s, " (each side 0 to ", k_max_collider_size, " m)")) return;
    size_ = s;
    shape_changed();
}

std::unique_ptr<btCollisionShape> BoxCollider::make_shape(const Vector3& scale) {
    // Checked again because reflect() hands out the fields directly, past the setters.
    if (!size_ok(size_) || !center_.is_finite()) {
        Log::error(str(game_object().path(), ": BoxCollider has size ", size_, " and center ", center_,
                       "; it stays out of the world"));
        return nullptr;
    }
    // A flat side still gets some thickness: size 0 becomes a half extent of 0.0001.
    const Vector3 h = Vector3::max(half_extents(size_, scale), Vector3(1e-4f, 1e-4f, 1e-4f));
    // A unit cube keeps the 0.04 cap; a pane 0.01 thick has half extent 0.005 and gets 0.00125.
    auto box = std::make_unique<btBoxShape>(to_bt(h));
    // Bullet keeps its margin inside the box; thin boxes (glass) need a thinner one.
    box->setMargin(std::fmin(0.04f, 0.25f * std::fmin(h.x, std::fmin(h.y, h.z))));
    return box;
}

float BoxCollider::volume(const Vector3& scale) const {
    const Vector3 h = half_extents(size_, scale);
    return 8.0f * h.x * h.y * h.z;
}

Vector3 BoxCollider::closest_local(const Vector3& p, const Vector3& scale) const {
    const Vector3 h = half_extents(size_, scale);
    return {mathf::clamp(p.x, -h.x, h.x), mathf::clamp(p.y, -h.y, h.y), mathf::clamp(p.z, -h.z, h.z)};
}

void BoxCollider::local_triangles(const Vector3& scale, std::vector<Vector3>& out) const {
    const Vector3 h = half_extents(size_, scale);
    // Each bit of the corner index picks the positive side of one axis: 6 is -x, +y, +z.
    auto v = [&h](int i) { return Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z); };
    // Two triangles per face; (b - a) × (c - a) points out of the box.
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces) {
        // The last two corners are swapped because the table lists each face in the opposite
        // winding.
        out.push_back(v(f[0])); out.push_back(v(f[2])); out.push_back(v(f[1]));
        out.push_back(v(f[0])); out.push_back(v(f[3])); out.push_back(v(f[2]));
    }
}

void BoxCollider::reflect(Reflector& r) {
    Collider::reflect(r);
    r.field("center", center_);
    r.field("size", size_).rule(k_size_rule);
}

}  // namespace warren
