/*
 * Turns Joint's anchor and axis into a Bullet hinge with optional angle limits. Fields and callers
 * use degrees, Bullet uses radians, so each crossing converts. Limits are read when the constraint
 * is built and pushed into a live one when they change.
 */
#include "engine/physics/hinge_joint.h"

#include <cmath>

#include "engine/physics/bullet_util.h"
#include "engine/scene/game_object.h"

namespace warren {

HingeJoint::HingeJoint() = default;
HingeJoint::~HingeJoint() = default;

bool HingeJoint::limits_usable() const {
    return std::isfinite(min_angle_) && std::isfinite(max_angle_) && min_angle_ <= max_angle_;
}

void HingeJoint::set_limits(bool use, float mn, float mx) {
    // Equal limits pass; a refused call leaves all three fields as they were, even when use is
    // false.
    if (refuse(*this, std::isfinite(mn) && std::isfinite(mx) && mn <= mx, "limits ", mn, "..", mx)) return;
    use_limits_ = use;
    min_angle_ = mn;
    max_angle_ = mx;
    // Edits the live hinge rather than calling changed(), so the rest pose that angles are
    // measured from is kept.
    if (auto* hinge = static_cast<btHingeConstraint*>(constraint())) {
        if (use) hinge->setLimit(mn * k_deg2rad, mx * k_deg2rad);
        else hinge->setLimit(1.0f, -1.0f);  // low above high: free
    }
}

float HingeJoint::angle() const {
    auto* hinge = static_cast<btHingeConstraint*>(constraint());
    return hinge ? hinge->getHingeAngle() * k_rad2deg : 0.0f;
}

// An up hint parallel to the axis would leave no square direction, so axes within about 26° of y
// use right instead.
Quaternion HingeJoint::local_frame(const Vector3& unit_axis) const {
    // Bullet's hinge turns about the frame's z; x and y may lie anywhere square to it.
    return Quaternion::look_rotation(unit_axis, std::fabs(unit_axis.y) < 0.9f ? Vector3::up() : Vector3::right());
}

std::unique_ptr<btTypedConstraint> HingeJoint::make_constraint(btRigidBody& a, btRigidBody& b, const btTransform& frame_a,
                                                               const btTransform& frame_b) const {
    auto hinge = std::make_unique<btHingeConstraint>(a, b, frame_a, frame_b);
    // reflect() can load limits that set_limits would refuse, hence the second check.
    if (use_limits_ && limits_usable()) hinge->setLimit(min_angle_ * k_deg2rad, max_angle_ * k_deg2rad);
    return hinge;
}

void HingeJoint::reflect(Reflector& r) {
    Joint::reflect(r);
    r.field("use_limits", use_limits_);
    r.field("min_angle", min_angle_);
    r.field("max_angle", max_angle_);
}

void HingeJoint::configuration_warnings(std::vector<std::string>& out) const {
    Joint::configuration_warnings(out);
    if (use_limits_ && !limits_usable()) out.push_back("HingeJoint.min_angle is above max_angle; the hinge turns freely");
}

}  // namespace warren
