#pragma once
// HingeJoint: holds this object's RigidBody to the connected body (or to the
// world when none) so that it only turns about one axis through the anchor.
// Anchor and axis are in this object's local space. Destroying the component
// frees the body at the end of the frame; disabling it frees it until enabled.

#include "engine/core/ref.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/component.h"

class btHingeConstraint;

namespace warren {

class RigidBody;
class PhysicsWorld;

class HingeJoint : public Component {
    WARREN_COMPONENT(HingeJoint)
public:
    HingeJoint();
    ~HingeJoint() override;

    const Vector3& anchor() const { return anchor_; }
    void set_anchor(const Vector3& local);
    const Vector3& axis() const { return axis_; }
    void set_axis(const Vector3& local);  // non-zero; any finite length
    // The direction of `v` at unit length, worked out in double so that very
    // short and very long axes (2e-6 m, 3e38 m) keep it; false when v has none.
    static bool unit_axis(const Vector3& v, Vector3& unit);
    RigidBody* connected_body() const { return connected_body_.get(); }
    void set_connected_body(RigidBody* body);
    // Limits in degrees about the axis, from the pose at which the joint was made.
    bool use_limits() const { return use_limits_; }
    void set_limits(bool use, float min_degrees, float max_degrees);
    float min_angle() const { return min_angle_; }
    float max_angle() const { return max_angle_; }

    // Current angle in degrees from the pose at which the joint was made.
    float angle() const;
    bool in_world() const { return constraint_ != nullptr; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldImpl;
    void changed();

    Vector3 anchor_;
    Vector3 axis_{1, 0, 0};
    Ref<RigidBody> connected_body_;
    bool use_limits_ = false;
    float min_angle_ = -90.0f;
    float max_angle_ = 90.0f;

    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btHingeConstraint> constraint_;
    RigidBody* built_a_ = nullptr;
    RigidBody* built_b_ = nullptr;
    bool dirty_ = true;
};

}  // namespace warren
