#pragma once
// RigidBody: makes its object (and the colliders on it and below it, down to
// the next RigidBody) one simulated body. Without colliders it still falls
// and takes forces, but touches nothing.
//
// The object's transform and the body stay in step both ways: after each
// physics step a dynamic body writes its pose to the transform; a transform
// moved by game code reaches the body at the start of the next step (a
// dynamic body is teleported and keeps its velocity, a kinematic body is
// moved there over the step and pushes dynamic bodies out of its way).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/refusal.h"
#include "engine/scene/component.h"

class btRigidBody;
class btCompoundShape;

namespace warren {

class Collider;
class Joint;
class PhysicsWorld;

class RigidBody : public Component {
    WARREN_COMPONENT(RigidBody)
public:
    static constexpr bool unique_per_object = true;  // one body per object: two would each move the same transform
    RigidBody();
    ~RigidBody() override;

    // ---- settings (designer fields) ---------------------------------------------
    // What each takes, from a level and from its setter alike. A mass of 0
    // or less would make a body Bullet leaves where it is.
    static constexpr FieldRule k_mass_rule = FieldRule{}.must_exceed(0).clamp(k_min_mass, k_max_mass).unit("kg");
    static constexpr FieldRule k_drag_rule = FieldRule{}.clamp_min(0).unit("per second");
    static constexpr FieldRule k_sleep_rule = FieldRule{}.clamp_min(0);
    float mass() const { return mass_; }                  // kg, k_min_mass to k_max_mass (default 1)
    void set_mass(float kg);
    // The mass Bullet is given: mass() under its rule.
    float simulated_mass() const;
    float drag() const { return drag_; }                  // linear damping per second, >= 0
    void set_drag(float d);
    float angular_drag() const { return angular_drag_; }  // per second, >= 0 (default 0.05)
    void set_angular_drag(float d);
    bool use_gravity() const { return use_gravity_; }
    void set_use_gravity(bool g);
    bool is_kinematic() const { return is_kinematic_; }
    void set_kinematic(bool k);
    bool freeze_rotation() const { return freeze_rotation_; }
    void set_freeze_rotation(bool f);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void set_interpolation(RigidbodyInterpolation i) { interpolation_ = i; }
    CollisionDetectionMode collision_detection() const { return collision_detection_; }
    void set_collision_detection(CollisionDetectionMode m);
    // A body whose speed stays below sleep_threshold (m/s, default 0.8) and
    // whose angular speed stays below sleep_angular_threshold (rad/s, default
    // 1.0) for two seconds, together with everything it rests on or against,
    // falls asleep: it is not simulated until something hits or moves it.
    // 0 in either keeps it awake.
    float sleep_threshold() const { return sleep_threshold_; }
    void set_sleep_threshold(float v);
    float sleep_angular_threshold() const { return sleep_angular_threshold_; }
    void set_sleep_angular_threshold(float v);
    bool may_sleep() const { return sleep_threshold_ > 0 && sleep_angular_threshold_ > 0; }

    // ---- motion -------------------------------------------------------------------
    // m/s in world space. A kinematic body moves at the speed of its moves:
    // a move_position over the physics step; a transform set by game code (a
    // pose driver, an agent moving its parent) over the game time since the
    // frame of its last move; 0 once a frame goes by without one. Made
    // dynamic, it goes on at that velocity.
    Vector3 velocity() const;
    void set_velocity(const Vector3& v);
    // rad/s about world axes.
    Vector3 angular_velocity() const;
    void set_angular_velocity(const Vector3& w);
    // Velocity of a world point fixed to the body, m/s.
    Vector3 point_velocity(const Vector3& world_point) const;

    // The pose of the object as physics sees it. set_position / set_rotation
    // teleport the body and its object at once.
    Vector3 position() const;
    Quaternion rotation() const;
    void set_position(const Vector3& p);
    void set_rotation(const Quaternion& q);
    // For kinematic bodies: move there during the next step, pushing dynamic
    // bodies on the way. A dynamic body is teleported at the next step.
    void move_position(const Vector3& p);
    void move_rotation(const Quaternion& q);

    // Centre of mass: by default the volume-weighted centre of the colliders.
    // Local to the object; set_center_of_mass fixes it until reset.
    Vector3 center_of_mass() const;
    void set_center_of_mass(const Vector3& local);
    void reset_center_of_mass();
    Vector3 world_center_of_mass() const;

    // ---- forces -----------------------------------------------------------------------
    // Ignored by kinematic bodies. Each wakes the body.
    void add_force(const Vector3& f, ForceMode mode = ForceMode::force);
    void add_relative_force(const Vector3& local_f, ForceMode mode = ForceMode::force);
    // At a world point: also turns the body about its centre of mass.
    void add_force_at_position(const Vector3& f, const Vector3& world_point, ForceMode mode = ForceMode::force);
    void add_torque(const Vector3& t, ForceMode mode = ForceMode::force);
    // A blast at `centre`. The body's point nearest the centre, at distance d,
    // takes force × (1 − d / radius) along the line from the centre to that
    // point (full at the centre, nothing at or beyond the radius; radius 0
    // means full strength at any distance), applied at the centre of mass.
    // upward_modifier lowers the centre by that many metres for the direction
    // only, so the blast lifts what it hits. A centre inside the body pushes
    // from the centre toward the centre of mass (straight up if they coincide).
    void add_explosion_force(float force, const Vector3& centre, float radius, float upward_modifier = 0.0f,
                             ForceMode mode = ForceMode::force);

    bool is_sleeping() const;
    void wake_up();
    void sleep();

    // The pose the renderer draws: the last step's pose, or for interpolated
    // bodies the blend of the last two steps by alpha (PhysicsWorld::interpolation_alpha()).
    void interpolated_pose(float alpha, Vector3& position, Quaternion& rotation) const;

    // Colliders that make up this body (solid ones; triggers follow it separately).
    const block_pool::List<Collider*>& attached_colliders() const { return colliders_; }

    void reflect(Reflector& r) override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    // In the world (enabled, active, awake).
    bool in_world() const { return world_ != nullptr; }
    btRigidBody* bullet_body() const { return body_.get(); }

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldImpl;

    void ensure_built() const;

    // designer fields
    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angular_drag_ = 0.05f;
    bool use_gravity_ = true;
    bool is_kinematic_ = false;
    bool freeze_rotation_ = false;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::none;
    CollisionDetectionMode collision_detection_ = CollisionDetectionMode::discrete;
    float sleep_threshold_ = 0.8f;
    float sleep_angular_threshold_ = 1.0f;
    bool automatic_center_of_mass_ = true;
    Vector3 center_of_mass_;  // local; computed unless set

    // state
    Vector3 velocity_, angular_velocity_;  // kept while out of the world; mirrored after each step
    Vector3 pre_step_velocity_;            // before the last step, for contact reports
    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCompoundShape> compound_;
    // Pooled: a body is built with every shell thrown.
    block_pool::List<Collider*> colliders_;
    block_pool::List<Joint*> joints_;
    uint32_t index_in_world_ = 0;
    int depth_ = 0;                        // object depth in the hierarchy: parents write back first
    Vector3 seen_position_;                // object pose when physics last wrote or read it
    Quaternion seen_rotation_;
    uint32_t seen_world_version_ = 0;      // the transform's world version at that pose (0: unknown)
    Vector3 previous_position_, current_position_;  // object poses of the last two steps
    Quaternion previous_rotation_, current_rotation_;
    double kinematic_since_ = 0;       // game time of the frame of the kinematic body's last move (or stillness)
    uint64_t kinematic_frame_ = 0;     // the frame in which that was seen
    bool has_move_target_ = false;
    Vector3 move_target_position_;
    Quaternion move_target_rotation_;
    bool shape_dirty_ = true;
};

}  // namespace warren
