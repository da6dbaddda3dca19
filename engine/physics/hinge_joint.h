#pragma once
// HingeJoint: holds this object's RigidBody to the connected body (or to the
// world when none) so that it only turns about one axis through the anchor.
// Anchor and axis are in this object's local space (see Joint for when it is
// built and freed).

#include "engine/physics/joint.h"

namespace warren {

class HingeJoint : public Joint {
    WARREN_COMPONENT(HingeJoint)
public:
    HingeJoint();
    ~HingeJoint() override;

    // Limits in degrees about the axis, from the joint's rest pose.
    bool use_limits() const { return use_limits_; }
    void set_limits(bool use, float min_degrees, float max_degrees);
    float min_angle() const { return min_angle_; }
    float max_angle() const { return max_angle_; }

    // Current angle in degrees from the joint's rest pose.
    float angle() const;

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

protected:
    Quaternion local_frame(const Vector3& unit_axis) const override;
    std::unique_ptr<btTypedConstraint> make_constraint(btRigidBody& a, btRigidBody& b, const btTransform& frame_a,
                                                       const btTransform& frame_b) const override;

private:
    // Limits that min <= max, both finite: the hinge turns freely otherwise.
    bool limits_usable() const;

    bool use_limits_ = false;
    float min_angle_ = -90.0f;
    float max_angle_ = 90.0f;
};

}  // namespace warren
