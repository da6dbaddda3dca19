#pragma once
// Joint: what every joint shares. It holds this object's RigidBody to the
// connected body (or to the world when none) at an anchor, with an axis; both
// are in this object's local space. The joint is built once both bodies are in
// the world and rebuilt whenever one of them is (a switch between kinematic
// and dynamic, a new centre of mass), keeping the rest pose it was first made
// at: the connected body's pose relative to this one when the joint was
// enabled or last changed. Destroying the component frees the body at the end
// of the frame; disabling it frees it until enabled.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/refusal.h"
#include "engine/scene/component.h"

class btRigidBody;
class btTransform;
class btTypedConstraint;

namespace warren {

class RigidBody;
class PhysicsWorld;

class Joint : public Component {
public:
    static constexpr const char* static_type_name = "Joint";

    ~Joint() override;

    const Vector3& anchor() const { return anchor_; }
    void set_anchor(const Vector3& local);
    const Vector3& axis() const { return axis_; }
    void set_axis(const Vector3& local);  // non-zero; any finite length
    // The direction of `v` at unit length, worked out in double so that very
    // short and very long axes (2e-6 m, 3e38 m) keep it; false when v has none.
    static bool unit_axis(const Vector3& v, Vector3& unit);
    RigidBody* connected_body() const;  // nullptr: held to the world
    void set_connected_body(RigidBody* body);

    bool in_world() const { return constraint_ != nullptr; }

    void reflect(Reflector& r) override;  // anchor, axis, connected_body
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

protected:
    Joint();
    // The joint's own axes in this object's local space, given the unit axis:
    // each kind of joint lays the axis where its Bullet constraint wants it.
    virtual Quaternion local_frame(const Vector3& unit_axis) const = 0;
    // The Bullet constraint between a and b (b may be Bullet's fixed body, at
    // the world origin), with the joint's frame in each body's frame.
    virtual std::unique_ptr<btTypedConstraint> make_constraint(btRigidBody& a, btRigidBody& b, const btTransform& frame_a,
                                                               const btTransform& frame_b) const = 0;
    btTypedConstraint* constraint() const { return constraint_.get(); }
    // After a change of anchor, axis or connected body: rebuilt before the
    // next step, at a rest pose taken again.
    void changed();

private:
    friend struct PhysicsWorldImpl;

    Vector3 anchor_;
    Vector3 axis_{1, 0, 0};
    Ref<RigidBody> connected_body_;

    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btTypedConstraint> constraint_;
    RigidBody* built_a_ = nullptr;
    RigidBody* built_b_ = nullptr;
    bool dirty_ = true;
    // The joint's frame in the connected body's object space (in the world
    // when none), taken at the first build after a change.
    bool has_rest_ = false;
    Vector3 rest_position_;
    Quaternion rest_rotation_;
};

}  // namespace warren
