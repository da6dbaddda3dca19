/*
 * Keeps a rigid body's settings in plain fields and carries them, with forces and motion, to the
 * Bullet body once there is one. A setter checks its value, stores it, then asks the world to
 * apply it in place or to rebuild the body. body_ may be missing while world_ is set, so getters
 * fall back on the fields or the transform, and forces flush the world first. Enabling registers
 * the component with the scene's world; disabling or destroying it takes it out again.
 */
#include "engine/physics/rigid_body.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    if (world_) world_->impl().remove_body(*this);
}

// Flushes the whole world, not just this body; body_ can still be null afterwards when there is no
// world, so callers test it again.
void RigidBody::ensure_built() const {
    if (world_) world_->impl().flush();
}

// ---- settings ----------------------------------------------------------------------

void RigidBody::set_mass(float kg) {
    if (refuse(*this, k_mass_rule, "mass", kg)) return;
    mass_ = kg;
    if (world_) world_->impl().apply_body_settings(*this);
}

void RigidBody::set_drag(float d) {
    if (refuse(*this, k_drag_rule, "drag", d)) return;
    drag_ = d;
    if (world_) world_->impl().apply_body_settings(*this);
}

void RigidBody::set_angular_drag(float d) {
    if (refuse(*this, k_drag_rule, "angular_drag", d)) return;
    angular_drag_ = d;
    if (world_) world_->impl().apply_body_settings(*this);
}

void RigidBody::set_use_gravity(bool g) {
    use_gravity_ = g;
    if (world_) world_->impl().apply_body_settings(*this);
}

void RigidBody::set_kinematic(bool k) {
    // body_changed has the body rebuilt, so setting the same value again must not reach it.
    if (k == is_kinematic_) return;
    is_kinematic_ = k;
    if (world_) world_->impl().body_changed(*this);
}

void RigidBody::set_freeze_rotation(bool f) {
    freeze_rotation_ = f;
    if (body_) {
        // Ends the spin the body has at this moment; unfreezing leaves the velocity as it is.
        if (f) body_->setAngularVelocity(btVector3(0, 0, 0));
        world_->impl().apply_body_settings(*this);
    }
}

void RigidBody::set_collision_detection(CollisionDetectionMode m) {
    if (m == collision_detection_) return;
    collision_detection_ = m;
    if (world_) world_->impl().body_changed(*this);
}

void RigidBody::set_sleep_threshold(float v) {
    if (refuse(*this, k_sleep_rule, "sleep_threshold", v)) return;
    sleep_threshold_ = v;
    if (world_) world_->impl().apply_body_settings(*this);
}

float RigidBody::simulated_mass() const {
    // mass_ can be written through reflection while the component is enabled, past set_mass, so
    // the rule is applied again here; a refused value counts as 1 kg.
    return k_mass_rule.apply(mass_, 1.0f);
}

void RigidBody::set_sleep_angular_threshold(float v) {
    if (refuse(*this, k_sleep_rule, "sleep_angular_threshold", v)) return;
    sleep_angular_threshold_ = v;
    if (world_) world_->impl().apply_body_settings(*this);
}

// ---- motion ------------------------------------------------------------------------

Vector3 RigidBody::velocity() const {
    // Bullet owns the velocity of a built dynamic body; for a kinematic or unbuilt one the stored
    // field is the answer.
    return body_ && !is_kinematic_ ? from_bt(body_->getLinearVelocity()) : velocity_;
}

void RigidBody::set_velocity(const Vector3& v) {
    if (refuse(*this, v.is_finite(), "velocity ", v)) return;
    velocity_ = v;
    if (body_ && !is_kinematic_) {
        body_->setLinearVelocity(to_bt(v));
        // A sleeping body is not simulated, so without waking it the new velocity would move
        // nothing.
        body_->activate(true);
    }
}

Vector3 RigidBody::angular_velocity() const {
    return body_ && !is_kinematic_ ? from_bt(body_->getAngularVelocity()) : angular_velocity_;
}

void RigidBody::set_angular_velocity(const Vector3& w) {
    if (refuse(*this, w.is_finite(), "angular velocity ", w)) return;
    angular_velocity_ = freeze_rotation_ ? Vector3::zero() : w;
    if (body_ && !is_kinematic_) {
        body_->setAngularVelocity(to_bt(angular_velocity_));
        body_->activate(true);
    }
}

Vector3 RigidBody::point_velocity(const Vector3& p) const {
    if (!p.is_finite()) return velocity();
    // Adds the spin's share, w x r, with r measured from the centre of mass. A body at rest that
    // spins at (0, 2, 0) gives a point 3 m along +x of its centre (0, 0, -6).
    return velocity() + Vector3::cross(angular_velocity(), p - world_center_of_mass());
}

Vector3 RigidBody::position() const {
    if (!body_) return transform().position();
    const btTransform& f = body_->getWorldTransform();
    // Bullet's frame sits at the centre of mass, not at the object's origin, so the turned offset
    // is taken off. With centre (0, 1, 0), no rotation and a frame at (0, 5, 0), the object is at
    // (0, 4, 0).
    return from_bt(f.getOrigin()) - from_bt(f.getRotation()) * center_of_mass_;
}

Quaternion RigidBody::rotation() const {
    if (!body_) return transform().rotation();
    return from_bt(body_->getWorldTransform().getRotation());
}

namespace {
void teleport(btRigidBody* body, const Vector3& p, const Quaternion& q, const Vector3& com,
              btDiscreteDynamicsWorld* world) {
    if (!body) return;
    // The reverse of the conversion in RigidBody::position(): from the object's origin to the
    // centre of mass.
    const btTransform frame = to_bt(p + q * com, q);
    body->setWorldTransform(frame);
    // Bullet keeps this pose apart from the world transform; left alone it would still hold the
    // place before the jump.
    body->setInterpolationWorldTransform(frame);
    body->activate(true);
    // Refreshes the broadphase box at once, so queries made before the next step find the body at
    // its new place.
    if (world && body->isInWorld()) world->updateSingleAabb(body);
}
}  // namespace

void RigidBody::set_position(const Vector3& p) {
    if (refuse(*this, p.is_finite(), "position ", p)) return;
    // Drops a pending move_position or move_rotation target, which would otherwise outlive the
    // teleport.
    has_move_target_ = false;
    transform().set_position(p);
    if (!body_) return;
    const Quaternion q = transform().rotation();
    teleport(body_.get(), p, q, center_of_mass_, &world_->bullet());
    // Read back from the transform, since interpolated_pose compares exactly and a parent's
    // transform may round the value given.
    seen_position_ = transform().position();
    seen_rotation_ = q;
    // Both ends of the blend become the new place, so the jump is not drawn as a slide. The
    // rotation's blend goes on.
    previous_position_ = current_position_ = seen_position_;
}

void RigidBody::set_rotation(const Quaternion& q) {
    if (refuse(*this, q.is_finite(), "rotation ", q)) return;
    has_move_target_ = false;
    transform().set_rotation(q);
    if (!body_) return;
    const Vector3 p = transform().position();
    // The turn is about the object's origin, so a centre of mass away from it moves along an arc.
    teleport(body_.get(), p, transform().rotation(), center_of_mass_, &world_->bullet());
    seen_position_ = p;
    seen_rotation_ = transform().rotation();
    previous_rotation_ = current_rotation_ = seen_rotation_;
}

void RigidBody::move_position(const Vector3& p) {
    if (refuse(*this, p.is_finite(), "move_position ", p)) return;
    // The first of the two move calls fills in the other half from the current pose; a later one
    // keeps what is already set, so both can be called in either order.
    if (!has_move_target_) move_target_rotation_ = rotation();
    has_move_target_ = true;
    move_target_position_ = p;
}

void RigidBody::move_rotation(const Quaternion& q) {
    if (refuse(*this, q.is_finite(), "move_rotation ", q)) return;
    if (!has_move_target_) move_target_position_ = position();
    has_move_target_ = true;
    move_target_rotation_ = q.normalized();
}

Vector3 RigidBody::center_of_mass() const {
    ensure_built();
    return center_of_mass_;
}

void RigidBody::set_center_of_mass(const Vector3& local) {
    if (refuse(*this, local.is_finite(), "centre of mass ", local)) return;
    automatic_center_of_mass_ = false;
    center_of_mass_ = local;
    // Bullet's frame is placed at the centre of mass, so a new centre shifts everything laid out
    // relative to it and needs a rebuild.
    if (world_) world_->impl().body_changed(*this);
}

void RigidBody::reset_center_of_mass() {
    automatic_center_of_mass_ = true;
    if (world_) world_->impl().body_changed(*this);
}

Vector3 RigidBody::world_center_of_mass() const {
    ensure_built();
    if (body_) return from_bt(body_->getWorldTransform().getOrigin());
    return transform().position() + transform().rotation() * center_of_mass_;
}

// ---- forces -------------------------------------------------------------------------

void RigidBody::add_force(const Vector3& f, ForceMode mode) {
    if (refuse(*this, f.is_finite(), "force ", f)) return;
    if (is_kinematic_) return;
    // Builds a body still waiting for the next step, so a force given right after it was added is
    // not lost.
    ensure_built();
    if (!body_) return;
    btRigidBody& b = *body_;
    switch (mode) {
        case ForceMode::force: b.applyCentralForce(to_bt(f)); break;
        // Bullet gathers forces until its step, while impulses change the velocity at once. Here 3
        // m/s² on a 2 kg body becomes 6 N.
        case ForceMode::acceleration: b.applyCentralForce(to_bt(f * simulated_mass())); break;
        case ForceMode::impulse: b.applyCentralImpulse(to_bt(f)); break;
        case ForceMode::velocity_change:
            // Added directly: the same change for any mass, with no rounding through it.
            b.setLinearVelocity(b.getLinearVelocity() + to_bt(f) * b.getLinearFactor());
            break;
    }
    b.activate(true);
}

void RigidBody::add_relative_force(const Vector3& f, ForceMode mode) {
    // Checked before the turn, so the error shows the vector as the caller gave it.
    if (refuse(*this, f.is_finite(), "relative force ", f)) return;
    add_force(rotation() * f, mode);
}

void RigidBody::add_force_at_position(const Vector3& f, const Vector3& p, ForceMode mode) {
    if (refuse(*this, f.is_finite() && p.is_finite(), "force ", f, " at ", p)) return;
    if (is_kinematic_) return;
    ensure_built();
    if (!body_) return;
    btRigidBody& b = *body_;
    // The lever arm runs from the centre of mass in world axes. A force (0, 0, 10) acting 2 m
    // along +x of it gives the torque (0, -20, 0).
    const btVector3 rel = to_bt(p) - b.getWorldTransform().getOrigin();
    switch (mode) {
        case ForceMode::force: b.applyForce(to_bt(f), rel); break;
        case ForceMode::acceleration: b.applyForce(to_bt(f * simulated_mass()), rel); break;
        case ForceMode::impulse: b.applyImpulse(to_bt(f), rel); break;
        // Goes through an impulse, unlike in add_force, because the lever arm has to add spin too;
        // the mass factor makes the centre's velocity change by f.
        case ForceMode::velocity_change: b.applyImpulse(to_bt(f * simulated_mass()), rel); break;
    }
    b.activate(true);
}

void RigidBody::add_torque(const Vector3& t, ForceMode mode) {
    if (refuse(*this, t.is_finite(), "torque ", t)) return;
    if (is_kinematic_) return;
    ensure_built();
    if (!body_) return;
    btRigidBody& b = *body_;
    switch (mode) {
        case ForceMode::force: b.applyTorque(to_bt(t)); break;
        case ForceMode::impulse: b.applyTorqueImpulse(to_bt(t)); break;
        case ForceMode::velocity_change:
            b.setAngularVelocity(b.getAngularVelocity() + to_bt(t) * b.getAngularFactor());
            break;
        case ForceMode::acceleration: {
            // Torque that gives this angular acceleration: I·α, with I the world inertia.
            const btMatrix3x3& inv = b.getInvInertiaTensorWorld();
            // A zero determinant means the body cannot turn about some axis, and inverting would
            // divide by zero; no torque is applied then.
            if (inv.determinant() != 0) b.applyTorque(inv.inverse() * to_bt(t));
            break;
        }
    }
    b.activate(true);
}

void RigidBody::add_explosion_force(float force, const Vector3& centre, float radius, float upward_modifier,
                                    ForceMode mode) {
    const bool ok = std::isfinite(force) && centre.is_finite() && std::isfinite(radius) && radius >= 0 &&
                    std::isfinite(upward_modifier);
    if (refuse(*this, ok, "explosion force ", force, " at ", centre, " radius ", radius, " upward ", upward_modifier)) return;
    if (is_kinematic_) return;
    ensure_built();
    const Vector3 com = world_center_of_mass();
    // The body's point nearest the blast: over its colliders, or its centre of mass without any.
    Vector3 nearest = com;
    float d = Vector3::distance(centre, com);
    // The search starts from the centre of mass, so a collider counts only when it is nearer to
    // the blast than that.
    for (Collider* c : colliders_) {
        const Vector3 p = c->closest_point(centre);
        const float dc = Vector3::distance(centre, p);
        if (dc < d) {
            d = dc;
            nearest = p;
        }
    }
    if (radius > 0 && d >= radius) return;
    // Falls off linearly to nothing at the radius: force 100, radius 10 and distance 2.5 give 75.
    // Radius 0 means full strength at any distance.
    const float strength = radius > 0 ? force * (1.0f - d / radius) : force;
    // Lowering the source tilts the push upward without changing the falloff. A blast at the
    // origin, nearest point (3, 0, 0) and modifier 4 push along (0.6, 0.8, 0).
    const Vector3 from = centre - Vector3(0, upward_modifier, 0);
    // A blast inside a collider has its nearest point on itself and so gives no direction; the
    // centre of mass stands in, and straight up when that coincides too.
    Vector3 dir = (d < 1e-6f ? com : nearest) - from;
    dir = dir.sqr_magnitude() < 1e-12f ? Vector3::up() : dir.normalized();
    add_force(dir * strength, mode);
}

bool RigidBody::is_sleeping() const {
    return body_ && body_->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::wake_up() {
    if (body_) body_->activate(true);
}

void RigidBody::sleep() {
    if (!body_ || is_kinematic_ || !may_sleep()) return;
    // Cleared first, so that the body does not resume its old motion when something wakes it.
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->forceActivationState(ISLAND_SLEEPING);
}

void RigidBody::interpolated_pose(float alpha, Vector3& p, Quaternion& q) const {
    const Transform& t = transform();
    p = t.position();
    q = t.rotation();
    // Moved by game code since the step, or not interpolated: where the object is.
    if (!body_ || interpolation_ == RigidbodyInterpolation::none || !(p == seen_position_) || !(q == seen_rotation_))
        return;
    const float a = mathf::clamp01(alpha);
    // Blends between the last two poses, so drawing trails the simulation by up to one step: x
    // from 1 to 2 at alpha 0.25 is drawn at 1.25.
    p = Vector3::lerp(previous_position_, current_position_, a);
    q = Quaternion::slerp(previous_rotation_, current_rotation_, a);
}

// ---- lifecycle -------------------------------------------------------------------------

void RigidBody::reflect(Reflector& r) {
    r.field("mass", mass_).rule(k_mass_rule);
    r.field("drag", drag_).rule(k_drag_rule);
    r.field("angular_drag", angular_drag_).rule(k_drag_rule);
    r.field("use_gravity", use_gravity_);
    r.field("is_kinematic", is_kinematic_);
    r.field("freeze_rotation", freeze_rotation_);
    r.field("interpolation", interpolation_);
    r.field("collision_detection", collision_detection_);
    r.field("sleep_threshold", sleep_threshold_).rule(k_sleep_rule).unit("m/s");
    r.field("sleep_angular_threshold", sleep_angular_threshold_).rule(k_sleep_rule).unit("radians/s");
    r.field("automatic_center_of_mass", automatic_center_of_mass_);
    r.field("center_of_mass", center_of_mass_);
    // The velocities carry no rule here; on_enable resets one that is not finite.
    r.state("velocity", velocity_);
    r.state("angular_velocity", angular_velocity_);
}


void RigidBody::on_enable() {
    // Level data and setters follow the fields' rules; a value written any
    // other way is held to them here, once.
    hold_to_rule(*this, k_mass_rule, mass_, 1.0f, "mass");
    hold_to_rule(*this, k_drag_rule, drag_, 0.0f, "drag");
    hold_to_rule(*this, k_drag_rule, angular_drag_, 0.05f, "angular_drag");
    hold_to_rule(*this, k_sleep_rule, sleep_threshold_, 0.8f, "sleep_threshold");
    hold_to_rule(*this, k_sleep_rule, sleep_angular_threshold_, 1.0f, "sleep_angular_threshold");
    if (!center_of_mass_.is_finite()) {
        Log::error(str(game_object().path(), ": RigidBody.center_of_mass is not finite; using the automatic one"));
        center_of_mass_ = Vector3::zero();
        automatic_center_of_mass_ = true;
    }
    if (!velocity_.is_finite()) velocity_ = Vector3::zero();
    if (!angular_velocity_.is_finite()) angular_velocity_ = Vector3::zero();
    // Registered last, so the world takes over the fields only after the checks above.
    PhysicsWorld::of(scene()).impl().add_body(*this);
}

void RigidBody::on_disable() {
    if (world_) world_->impl().remove_body(*this);
}

void RigidBody::on_destroy() {
    // Tests world_ as on_disable and the destructor do, so each of them can run on a body that is
    // in no world.
    if (world_) world_->impl().remove_body(*this);
}

}  // namespace warren
