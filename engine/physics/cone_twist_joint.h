#pragma once
// ConeTwistJoint: a ball-and-socket joint for ragdolls. It holds this
// object's RigidBody to the connected body (or to the world when none) at the
// anchor; the body turns about the anchor every way, but its twist axis stays
// within a cone about where it lay at the joint's rest pose, and its twist
// about that axis within ±twist_limit. Anchor and axis are in this object's
// local space (see Joint for when it is built and freed).
//
// The cone may be an ellipse: swing_limit_1 is how far the axis may tilt
// toward the object's local y axis, or toward its local z axis when the twist
// axis lies nearer y than z (a leg or spine along y swings forward by
// swing_limit_1); swing_limit_2 is the tilt square to that. Limits are
// degrees, 0..180: 0 holds that way fast (within half a degree), 180 leaves
// it free. The limits look one physics step ahead, so a bone struck hard
// stops at its limit instead of passing it for a step.

#include "engine/physics/joint.h"

class btConeTwistConstraint;

namespace warren {

class ConeTwistJoint : public Joint {
    WARREN_COMPONENT(ConeTwistJoint)
public:
    ConeTwistJoint();
    ~ConeTwistJoint() override;

    float swing_limit_1() const { return swing_limit_1_; }
    float swing_limit_2() const { return swing_limit_2_; }
    void set_swing_limits(float degrees_1, float degrees_2);  // each 0..180
    float twist_limit() const { return twist_limit_; }
    void set_twist_limit(float degrees);                       // 0..180

    // Degrees from the rest pose, while in the world (0 when not): how far
    // the twist axis has tilted (0..180) and how far the body has turned
    // about it (-180..180).
    float swing_angle() const;
    float twist_angle() const;

    // What each limit takes, from a level and from its setter alike.
    static constexpr FieldRule k_limit_rule = FieldRule{}.clamp(0, 180).unit("degrees");
    // A limit as the joint uses it: held to its rule (a NaN is the default).
    static float held_limit(float degrees, float default_degrees);

    void reflect(Reflector& r) override;

protected:
    Quaternion local_frame(const Vector3& unit_axis) const override;
    std::unique_ptr<btTypedConstraint> make_constraint(btRigidBody& a, btRigidBody& b, const btTransform& frame_a,
                                                       const btTransform& frame_b) const override;

private:
    static constexpr float k_default_swing = 45.0f;
    static constexpr float k_default_twist = 45.0f;
    void give_limits(btConeTwistConstraint& cone) const;  // the held limits, in radians
    void apply_limits() const;                             // to the built constraint, if any
    void angles(float& swing, float& twist) const;

    float swing_limit_1_ = k_default_swing;
    float swing_limit_2_ = k_default_swing;
    float twist_limit_ = k_default_twist;
};

}  // namespace warren
