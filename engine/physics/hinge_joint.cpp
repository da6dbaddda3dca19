#include "engine/physics/hinge_joint.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

bool HingeJoint::unit_axis(const Vector3& v, Vector3& unit) {
    if (!v.is_finite()) return false;
    const double x = v.x, y = v.y, z = v.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0)) return false;
    unit = Vector3(static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length));
    return std::fabs(unit.magnitude() - 1.0f) < 1e-4f;
}

HingeJoint::HingeJoint() = default;

HingeJoint::~HingeJoint() {
    if (world_) world_->impl().remove_joint(*this);
}

void HingeJoint::changed() {
    if (world_) world_->impl().joint_changed(*this);
}

void HingeJoint::set_anchor(const Vector3& local) {
    if (!local.is_finite()) {
        Log::error(str(game_object().path(), ": HingeJoint refused anchor ", local));
        return;
    }
    anchor_ = local;
    changed();
}

void HingeJoint::set_axis(const Vector3& local) {
    Vector3 unit;
    if (!unit_axis(local, unit)) {
        Log::error(str(game_object().path(), ": HingeJoint refused axis ", local, " (must be finite and not zero)"));
        return;
    }
    axis_ = local;
    changed();
}

void HingeJoint::set_connected_body(RigidBody* body) {
    connected_body_ = Ref<RigidBody>(body);
    changed();
}

void HingeJoint::set_limits(bool use, float mn, float mx) {
    if (!std::isfinite(mn) || !std::isfinite(mx) || mn > mx) {
        Log::error(str(game_object().path(), ": HingeJoint refused limits ", mn, "..", mx));
        return;
    }
    use_limits_ = use;
    min_angle_ = mn;
    max_angle_ = mx;
    if (constraint_) {
        if (use) constraint_->setLimit(mn * k_deg2rad, mx * k_deg2rad);
        else constraint_->setLimit(1.0f, -1.0f);  // low above high: free
    } else {
        changed();
    }
}

float HingeJoint::angle() const {
    if (!constraint_) return 0.0f;
    return constraint_->getHingeAngle() * k_rad2deg;
}

void HingeJoint::reflect(Reflector& r) {
    r.field("anchor", anchor_);
    r.field("axis", axis_);
    r.field("connected_body", connected_body_);
    r.field("use_limits", use_limits_);
    r.field("min_angle", min_angle_);
    r.field("max_angle", max_angle_);
}

void HingeJoint::configuration_warnings(std::vector<std::string>& out) const {
    if (!game_object().get_component<RigidBody>()) out.push_back("HingeJoint needs a RigidBody on the same object");
    Vector3 unit;
    if (!unit_axis(axis_, unit)) out.push_back("HingeJoint.axis must be finite and not zero");
    if (!anchor_.is_finite()) out.push_back("HingeJoint.anchor is not finite");
    if (use_limits_ && !(min_angle_ <= max_angle_)) out.push_back("HingeJoint.min_angle is above max_angle");
}

void HingeJoint::on_enable() {
    if (Vector3 unit; !unit_axis(axis_, unit)) {
        Log::error(str(game_object().path(), ": HingeJoint.axis is ", axis_, "; using (1, 0, 0)"));
        axis_ = Vector3::right();
    }
    if (!anchor_.is_finite()) {
        Log::error(str(game_object().path(), ": HingeJoint.anchor is not finite; using (0, 0, 0)"));
        anchor_ = Vector3::zero();
    }
    if (!(std::isfinite(min_angle_) && std::isfinite(max_angle_) && min_angle_ <= max_angle_)) {
        Log::error(str(game_object().path(), ": HingeJoint limits ", min_angle_, "..", max_angle_, " are unusable; no limits"));
        use_limits_ = false;
        min_angle_ = -90.0f;
        max_angle_ = 90.0f;
    }
    PhysicsWorld::of(scene()).impl().add_joint(*this);
}

void HingeJoint::on_disable() {
    if (world_) world_->impl().remove_joint(*this);
}

void HingeJoint::on_destroy() {
    if (world_) world_->impl().remove_joint(*this);
}

}  // namespace warren
