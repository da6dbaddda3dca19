/*
 * Joins a shape's own geometry to the physics world. Setters and transform moves only notify the
 * world implementation, which does the rebuilding and placing. Geometry queries go through one
 * path: the pose comes from shape_world_pose, the derived class answers in its own centred, scaled
 * frame, and the result is carried back to world space. The same triangles give the bounds and the
 * size limit. Enabling registers the collider, and disabling, destroying or destructing it takes
 * it out if world_ is still set.
 */
#include "engine/physics/collider.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

Collider::Collider() { move_watch_.collider = this; }

void Collider::MoveWatch::world_pose_changed(Transform&) {
    if (collider->world_) collider->world_->impl().collider_moved(*collider);
}

Collider::~Collider() {
    if (world_) world_->impl().remove_collider(*this);
}

void Collider::set_trigger(bool t) {
    if (t == is_trigger_) return;
    is_trigger_ = t;
    shape_changed();
}

void Collider::set_material(const PhysicMaterial& m) {
    // A true result means the value was refused, so the old material stays whole.
    if (refuse(*this, m.usable(), "material with friction ", m.friction, " and bounciness ", m.bounciness,
               " (both must be finite and 0 or more)"))
        return;
    material_ = m;
    // Null unless the collider has a Bullet object of its own; material_ keeps the value either
    // way.
    if (object_) {
        object_->setFriction(m.friction);
        object_->setRestitution(m.bounciness);
    }
}

RigidBody* Collider::attached_rigidbody() const {
    // Pending changes may alter which body owns this collider, so they are applied before body_ is
    // read.
    if (world_) world_->impl().flush();
    return body_;
}

void Collider::shape_changed() {
    if (world_) world_->impl().collider_changed(*this);
}

void Collider::shape_world_pose(Vector3& position, Quaternion& rotation) const {
    const Transform& t = transform();
    position = t.transform_point(local_center());
    rotation = stays_upright() ? Quaternion::identity() : t.rotation();
}

namespace {
// Mirrored axes count by their length: (-2, 1, 1) becomes (2, 1, 1).
Vector3 abs_scale(const Vector3& s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }
}  // namespace

Vector3 Collider::closest_point(const Vector3& p) const {
    if (!p.is_finite()) return p;
    Vector3 pos;
    Quaternion rot;
    shape_world_pose(pos, rot);
    // Only rotation and position are undone here; scale is passed on, since closest_local works on
    // the scaled shape.
    const Vector3 local = rot.inverse() * (p - pos);
    return pos + rot * closest_local(local, abs_scale(transform().lossy_scale()));
}

void Collider::world_triangles(std::vector<Vector3>& out) const {
    Vector3 pos;
    Quaternion rot;
    shape_world_pose(pos, rot);
    // The caller's list may already hold vertices; only those appended from here on are in the
    // shape's frame and need transforming.
    const size_t first = out.size();
    local_triangles(abs_scale(transform().lossy_scale()), out);
    for (size_t i = first; i < out.size(); ++i) out[i] = pos + rot * out[i];
}

float Collider::size_across(const Vector3& scale) const {
    // Asked each time a collider is placed; the corner list keeps its storage.
    thread_local std::vector<Vector3> tri;
    tri.clear();
    local_triangles(abs_scale(scale), tri);
    if (tri.empty()) return 0;
    Vector3 mn = tri[0], mx = tri[0];
    for (const Vector3& v : tri) {
        // One overflowed or NaN vertex makes the whole size infinite, which fails the limit check.
        if (!v.is_finite()) return k_infinity;
        mn = Vector3::min(mn, v);
        mx = Vector3::max(mx, v);
    }
    // Corners (-1, -3, -1) and (1, 3, 1) give sides 2, 6, 2, so the result is 6.
    const Vector3 d = mx - mn;
    return std::fmax(d.x, std::fmax(d.y, d.z));
}

bool Collider::size_fits(const Vector3& scale) const {
    const float across = size_across(scale);
    if (across <= k_max_collider_size) {
        // Fitting again re-arms the warning, so a later oversize scale is reported anew.
        forget_warned("too large");
        return true;
    }
    warn_once("too large", "at the scale ", scale, " it is ", across, " m across, above the ", k_max_collider_size,
              " m a collider may be; it stays out of the world until it fits");
    return false;
}

void Collider::world_bounds(Vector3& mn, Vector3& mx) const {
    std::vector<Vector3> tri;
    world_triangles(tri);
    Vector3 pos;
    Quaternion rot;
    shape_world_pose(pos, rot);
    // Starting at the centre means a shape without triangles yields a zero-size box there.
    mn = mx = pos;
    for (const Vector3& v : tri) {
        mn = Vector3::min(mn, v);
        mx = Vector3::max(mx, v);
    }
}

void Collider::reflect(Reflector& r) {
    r.field("is_trigger", is_trigger_);
    r.field("material", material_);
}

void Collider::configuration_warnings(std::vector<std::string>& out) const {
    // Said here, where the message can say which file and line, rather than
    // when the world builds the shape.
    const Vector3 scale = transform().lossy_scale();
    // Written as a negated <= so that a NaN size is reported too.
    if (const float across = size_across(scale); !(across <= k_max_collider_size)) {
        out.push_back(str("at the scale ", scale, " it is ", across, " m across, above the ", k_max_collider_size,
                          " m a collider may be; it stays out of the world"));
        // Shares its key with size_fits, which then stays silent about the same problem.
        mark_warned("too large");
    }
}

void Collider::on_enable() {
    // A level's values passed the material's rule; one written any other way is checked here.
    if (!material_.usable()) {
        Log::error(str(game_object().path(), ": ", type_name(), ".material has friction ", material_.friction,
                       " and bounciness ", material_.bounciness, "; using the default material"));
        // Replaced before add_collider, so the world never receives the unusable values from here.
        material_ = PhysicMaterial{};
    }
    PhysicsWorld::of(scene()).impl().add_collider(*this);
}

void Collider::on_disable() {
    if (world_) world_->impl().remove_collider(*this);
}

void Collider::on_destroy() {
    if (world_) world_->impl().remove_collider(*this);
}

}  // namespace warren
