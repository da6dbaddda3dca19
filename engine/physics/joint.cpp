/*
 * Keeps the settings common to all joints and passes their lifecycle to the physics world, which
 * holds the joint between on_enable and on_disable or destruction. Setters store a value, then
 * changed() drops the rest pose and tells the world.
 */
#include "engine/physics/joint.h"

#include <cmath>

#include "engine/physics/bullet_util.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

// Double keeps the squares in range: 3e38 squared is 9e76, which overflows float. On a zero or
// non-finite vector, unit is left untouched.
bool Joint::unit_axis(const Vector3& v, Vector3& unit) {
    if (!v.is_finite()) return false;
    const double x = v.x, y = v.y, z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0)) return false;
    unit = Vector3(static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length));
    return std::fabs(unit.magnitude() - 1.0f) < 1e-4f;
}

Joint::Joint() = default;

Joint::~Joint() {
    if (world_) world_->impl().remove_joint(*this);
}

void Joint::changed() {
    // Without this the rebuilt joint would keep the rest pose of its old anchor, axis or body.
    has_rest_ = false;
    if (world_) world_->impl().joint_changed(*this);
}

void Joint::set_anchor(const Vector3& local) {
    if (refuse(*this, local.is_finite(), "anchor ", local)) return;
    anchor_ = local;
    changed();
}

void Joint::set_axis(const Vector3& local) {
    Vector3 unit;
    if (refuse(*this, unit_axis(local, unit), "axis ", local, " (must be finite and not zero)")) return;
    // Stored as given, not normalized, so axis() returns the caller's length.
    axis_ = local;
    changed();
}

RigidBody* Joint::connected_body() const { return connected_body_.get(); }

void Joint::set_connected_body(RigidBody* body) {
    connected_body_ = Ref<RigidBody>(body);
    changed();
}

void Joint::reflect(Reflector& r) {
    r.field("anchor", anchor_);
    r.field("axis", axis_);
    r.field("connected_body", connected_body_);
}

void Joint::configuration_warnings(std::vector<std::string>& out) const {
    const std::string type = type_name();
    if (!game_object().get_component<RigidBody>()) out.push_back(type + " needs a RigidBody on the same object");
    Vector3 unit;
    // Loaded fields bypass the setters' checks, so bad values are reported here.
    if (!unit_axis(axis_, unit)) out.push_back(str(type, ".axis is ", axis_, "; it must be finite and not zero (it turns about (1, 0, 0))"));
    if (!anchor_.is_finite()) out.push_back(str(type, ".anchor is not finite (it holds at (0, 0, 0))"));
}

void Joint::on_enable() {
    // The pose at enabling becomes the new rest: a hinge re-enabled at 30° then reads 0 there.
    has_rest_ = false;
    PhysicsWorld::of(scene()).impl().add_joint(*this);
}

void Joint::on_disable() {
    if (world_) world_->impl().remove_joint(*this);
}

void Joint::on_destroy() {
    if (world_) world_->impl().remove_joint(*this);
}

}  // namespace warren
