#include "engine/physics/cone_twist_joint.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/physics/bullet_util.h"
#include "engine/scene/game_object.h"

namespace warren {

namespace {

// A joint's pose split as Bullet's cone twist splits it: this body's joint
// frame seen from the other's is a swing of the twist axis (x) along the
// shortest arc, after a twist about that axis.
struct Split {
    btQuaternion b;      // the other body's joint frame, world
    btQuaternion swing;  // both in the other's joint frame
    btQuaternion twist;
};

Split split(const btConeTwistConstraint& c, const btTransform& ta, const btTransform& tb) {
    Split out;
    const btQuaternion qa = ta.getRotation() * c.getAFrame().getRotation();
    out.b = tb.getRotation() * c.getBFrame().getRotation();
    const btQuaternion q = (out.b.inverse() * qa).normalized();
    const btVector3 x(1, 0, 0);
    out.swing = shortestArcQuat(x, quatRotate(q, x).normalized()).normalized();
    out.twist = (out.swing.inverse() * q).normalized();
    return out;
}

// Bullet's cone twist turns a limit on once the body is past it, so a bone
// that turns fast would pass its limit for a whole step, by as far as it
// turns in that step (20° at 18 rad/s and 50 steps a second), before being
// brought back. Like a speculative contact, this adds a limit row one step
// ahead: when the swing or twist would pass its limit within the coming step
// and Bullet's own row is not on, the row lets the body turn up to the limit
// and no further.
class LookAheadConeTwist final : public btConeTwistConstraint {
public:
    LookAheadConeTwist(btRigidBody& a, btRigidBody& b, const btTransform& frame_a, const btTransform& frame_b, btScalar step)
        : btConeTwistConstraint(a, b, frame_a, frame_b), step_(step) {}

    void getInfo1(btConstraintInfo1* info) override {
        btConeTwistConstraint::getInfo1(info);
        base_rows_ = info->m_numConstraintRows;
        extra_ = 0;
        const btTransform& ta = getRigidBodyA().getCenterOfMassTransform();
        const btTransform& tb = getRigidBodyB().getCenterOfMassTransform();
        btTransform pa, pb;  // where the bodies would be after the step, turning as they do now
        btTransformUtil::integrateTransform(ta, getRigidBodyA().getLinearVelocity(), getRigidBodyA().getAngularVelocity(), step_, pa);
        btTransformUtil::integrateTransform(tb, getRigidBodyB().getLinearVelocity(), getRigidBodyB().getAngularVelocity(), step_, pb);
        const Split now = split(*this, ta, tb), then = split(*this, pa, pb);
        if (!getSolveSwingLimit()) {
            // Bullet leaves the axis and limit as they were for a swing of (almost) nothing.
            btScalar angle_then = 0, limit_then = getSwingSpan1(), angle_now = 0, limit_now = getSwingSpan1();
            btVector3 axis_then(0, 0, 0), axis_now(0, 0, 0);
            computeConeLimitInfo(then.swing, angle_then, axis_then, limit_then);
            computeConeLimitInfo(now.swing, angle_now, axis_now, limit_now);
            if (angle_then > limit_then) {
                adjustSwingAxisToUseEllipseNormal(axis_then);
                add(quatRotate(now.b, -axis_then), limit_then - angle_now * (axis_now.dot(axis_then) >= 0 ? 1 : -1));
            }
        }
        if (!getSolveTwistLimit()) {
            btScalar angle_then = 0, angle_now = 0;
            btVector3 axis_then(0, 0, 0), axis_now(0, 0, 0);
            computeTwistLimitInfo(then.twist, angle_then, axis_then);
            computeTwistLimitInfo(now.twist, angle_now, axis_now);
            if (angle_then > getTwistSpan())
                add(quatRotate(now.b, -axis_then), getTwistSpan() - angle_now * (axis_now.dot(axis_then) >= 0 ? 1 : -1));
        }
        info->m_numConstraintRows += extra_;
        info->nub -= extra_;
    }

    void getInfo2(btConstraintInfo2* info) override {
        btConeTwistConstraint::getInfo2(info);
        if (info->fps > 0) step_ = 1 / info->fps;
        for (int i = 0; i < extra_; ++i) {
            const int row = (base_rows_ + i) * info->rowskip;
            for (int k = 0; k < 3; ++k) {
                info->m_J1angularAxis[row + k] = rows_[i].axis[k];
                info->m_J2angularAxis[row + k] = -rows_[i].axis[k];
            }
            // Turning back along the axis at no less than -room per step:
            // it may come up to the limit, not past it.
            info->m_constraintError[row] = -rows_[i].room * info->fps;
            info->m_lowerLimit[row] = 0;
            info->m_upperLimit[row] = SIMD_INFINITY;
        }
    }

private:
    void add(const btVector3& axis, btScalar room) {
        rows_[extra_++] = {axis, std::max<btScalar>(room, 0)};
    }

    struct Row {
        btVector3 axis;  // world, turning this body back toward the rest pose
        btScalar room;   // radians left before the limit
    };
    btScalar step_;
    int base_rows_ = 0;
    int extra_ = 0;
    Row rows_[2];
};

}  // namespace

ConeTwistJoint::ConeTwistJoint() = default;
ConeTwistJoint::~ConeTwistJoint() = default;

float ConeTwistJoint::held_limit(float degrees, float default_degrees) {
    return k_limit_rule.apply(degrees, default_degrees);
}

static bool limit_in_range(float degrees) { return ConeTwistJoint::k_limit_rule.takes(degrees); }  // false for NaN

void ConeTwistJoint::set_swing_limits(float d1, float d2) {
    if (refuse(*this, limit_in_range(d1) && limit_in_range(d2), "swing limits ", d1, ", ", d2, " (each must be 0..180 degrees)"))
        return;
    swing_limit_1_ = d1;
    swing_limit_2_ = d2;
    apply_limits();
}

void ConeTwistJoint::set_twist_limit(float d) {
    if (refuse(*this, limit_in_range(d), "twist limit ", d, " (must be 0..180 degrees)")) return;
    twist_limit_ = d;
    apply_limits();
}

void ConeTwistJoint::give_limits(btConeTwistConstraint& cone) const {
    // Bullet makes a cone narrower than its fix threshold a hinge or a weld
    // with rules of its own; a cone of half a degree holds as fast and keeps
    // one set of rules for every limit.
    constexpr float narrowest = 0.5f * k_deg2rad;
    cone.setFixThresh(0.5f * narrowest);
    cone.setLimit(std::max(held_limit(swing_limit_1_, k_default_swing) * k_deg2rad, narrowest),
                  std::max(held_limit(swing_limit_2_, k_default_swing) * k_deg2rad, narrowest),
                  held_limit(twist_limit_, k_default_twist) * k_deg2rad);
}

void ConeTwistJoint::apply_limits() const {
    auto* cone = static_cast<btConeTwistConstraint*>(constraint());
    if (!cone) return;
    give_limits(*cone);
    cone->getRigidBodyA().activate(true);
    cone->getRigidBodyB().activate(true);
}

void ConeTwistJoint::angles(float& swing, float& twist) const {
    swing = twist = 0.0f;
    auto* cone = static_cast<const btConeTwistConstraint*>(constraint());
    if (!cone) return;
    const Split now = split(*cone, cone->getRigidBodyA().getWorldTransform(), cone->getRigidBodyB().getWorldTransform());
    swing = static_cast<float>(now.swing.getAngle()) * k_rad2deg;  // the shortest arc: 0..180
    float t = 2.0f * std::atan2(static_cast<float>(now.twist.x()), static_cast<float>(now.twist.w()));
    if (t > k_pi) t -= 2.0f * k_pi;
    if (t < -k_pi) t += 2.0f * k_pi;
    twist = t * k_rad2deg;
}

float ConeTwistJoint::swing_angle() const {
    float swing, twist;
    angles(swing, twist);
    return swing;
}

float ConeTwistJoint::twist_angle() const {
    float swing, twist;
    angles(swing, twist);
    return twist;
}

Quaternion ConeTwistJoint::local_frame(const Vector3& x) const {
    // Bullet twists about the frame's x and limits the tilt toward its y by
    // the first swing span, toward its z by the second.
    const Vector3 hint = std::fabs(x.y) <= std::fabs(x.z) ? Vector3::up() : Vector3::forward();
    const Vector3 y = (hint - x * Vector3::dot(x, hint)).normalized();
    const Vector3 z = Vector3::cross(x, y);
    return Quaternion::look_rotation(z, y);
}

std::unique_ptr<btTypedConstraint> ConeTwistJoint::make_constraint(btRigidBody& a, btRigidBody& b, const btTransform& frame_a,
                                                                   const btTransform& frame_b) const {
    auto cone = std::make_unique<LookAheadConeTwist>(a, b, frame_a, frame_b, time().fixed_delta());
    give_limits(*cone);
    return cone;
}

void ConeTwistJoint::reflect(Reflector& r) {
    Joint::reflect(r);
    r.field("swing_limit_1", swing_limit_1_).rule(k_limit_rule);
    r.field("swing_limit_2", swing_limit_2_).rule(k_limit_rule);
    r.field("twist_limit", twist_limit_).rule(k_limit_rule);
}


}  // namespace warren
