#include "engine/physics/character_controller.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/shape_util.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace warren {

namespace {

// Whether a collision object belongs to the character's own object or below
// it (what it carries: a weapon, a sensor); the capsule never meets those.
bool carried(const btCollisionObject* o, const Transform* root) {
    // The user pointer is untyped, so the user index must pick the cast. An object with another
    // index has no owner here and counts as an obstacle.
    const Component* owner = nullptr;
    if (o->getUserIndex() == kind_collider) owner = static_cast<const Collider*>(o->getUserPointer());
    else if (o->getUserIndex() == kind_body) owner = static_cast<const RigidBody*>(o->getUserPointer());
    return owner && owner->transform().is_child_of(*root);
}

// Motion still left after the last pass is dropped, which bounds the work in a tight corner.
constexpr int k_slide_iterations = 4;
constexpr int k_push_out_iterations = 4;

// Nearest hit of a swept capsule, passing over our own capsule, triggers and
// surfaces the sweep moves away from.
struct SweepCallback final : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const Transform* root, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), root_(root), dir_(to - from) {}
    // This replaces Bullet's own group and mask test, so a sweep is stopped by objects whatever
    // their groups; what filters is the no-response flag of triggers and carried().
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) && !carried(o, root_);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Returning the closest fraction so far drops this hit without shortening the sweep.
        // Moving along (1, 0, 0), a floor with normal (0, 1, 0) gives 0 and is passed over, so a
        // capsule can walk along what it rests on.
        if (n.dot(dir_) >= 0) return m_closestHitFraction;  // moving away from it
        return ClosestConvexResultCallback::addSingleResult(r, true);
    }
    const Transform* root_;
    btVector3 dir_;
};

// Deepest overlap of the capsule with solid things.
struct PenetrationCallback final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    const Transform* root = nullptr;
    // Starting at 0 means that points merely touching or still apart never set a push.
    float deepest = 0;  // negative distance
    btVector3 push{0, 0, 0};
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != probe && !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) && !carried(o, root);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float d = cp.getDistance();
        // One contact, the deepest, is kept per test; push_out() resolves it and tests again,
        // since that push may clear or cause others.
        if (d < deepest) {
            deepest = d;
            // The normal points from the second object to the first.
            push = w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

}  // namespace

// One move of the capsule through the world, in world space.
struct CharacterController::Mover {
    btDiscreteDynamicsWorld& world;
    const btConvexShape& shape;
    const Transform* root;  // the character's object
    float skin;
    float min_ground_y;  // normal.y at or above this is ground
    // Gathers bits over all the sweeps of one try, so a second try needs its own cleared copy.
    uint8_t flags = 0;

    struct Hit {
        bool hit = false;
        float distance = 0;  // how far the capsule can go before touching, skin kept
        Vector3 normal;
    };

    Hit sweep(const Vector3& from, const Vector3& motion) const {
        Hit h;
        const float len = motion.magnitude();
        if (len < 1e-6f) return h;
        const btVector3 a = to_bt(from), b = to_bt(from + motion);
        SweepCallback cb(root, a, b);
        // Both ends use the identity rotation: the capsule stays upright however the object is
        // turned.
        world.convexSweepTest(&shape, btTransform(btQuaternion::getIdentity(), a), btTransform(btQuaternion::getIdentity(), b), cb);
        if (!cb.hasHit()) return h;
        h.hit = true;
        // The skin is taken off along the motion and never turns into a step back: a hit at
        // fraction 0.5 of a 1 m sweep with skin 0.02 allows 0.48 m, and one closer than the skin
        // allows 0.
        h.distance = std::fmax(0.0f, cb.m_closestHitFraction * len - skin);
        btVector3 n = cb.m_hitNormalWorld;
        // A zero normal cannot be normalized, so it stays zero.
        if (n.length2() > 0) n.normalize();
        h.normal = from_bt(n);
        return h;
    }

    // Moves along `motion`, sliding along what it hits. Steep surfaces act as
    // walls: the slide along them never climbs.
    Vector3 slide(Vector3 pos, Vector3 motion, bool vertical) {
        // Each pass goes up to the next surface, removes the part of the remaining motion that
        // points into it and carries on with the rest.
        for (int i = 0; i < k_slide_iterations; ++i) {
            const float len = motion.magnitude();
            if (len < 1e-6f) break;
            const Hit h = sweep(pos, motion);
            if (!h.hit) return pos + motion;
            const Vector3 dir = motion / len;
            pos += dir * std::fmin(h.distance, len);
            const bool ground = h.normal.y >= min_ground_y;
            if (ground) flags |= collided_below;
            else if (h.normal.y < -0.5f) flags |= collided_above;
            else flags |= collided_sides;
            // Sliding on after landing would make a falling character creep down walkable slopes.
            if (vertical && ground) break;  // landed
            Vector3 n = h.normal;
            if (!ground && !vertical) {
                // With normal (-0.8, 0.6, 0) and motion (1, 0, 1), the flattened normal (-1, 0, 0)
                // leaves (0, 0, 1). The full normal would leave (0.36, 0.48, 1) and climb the
                // wall.
                n.y = 0;  // a wall: slide sideways, never up it
                n = n.normalized();
                // A flat ceiling has nothing left once its y is removed, so there is no direction
                // to slide in.
                if (n.sqr_magnitude() == 0) break;
            }
            Vector3 rest = dir * (len - std::fmin(h.distance, len));
            // Ground keeps its full normal, so walking turns uphill: motion (1, 0, 0) against
            // (-0.6, 0.8, 0) becomes (0.64, 0.48, 0).
            rest -= n * Vector3::dot(rest, n);
            motion = rest;
        }
        return pos;
    }

    // The move made one way: up by `lift` (less where something is above; the
    // move's own rise `up` is part of it), across, sliding along walls, then
    // down by the move's own drop, what the lift added and, while it walks on
    // the ground, `snap` more so small drops keep it on the ground.
    Vector3 rise_across_drop(Vector3 pos, float up, float lift, const Vector3& across, float down, float snap) {
        float stepped = 0;
        if (lift > 0) {
            const Hit h = sweep(pos, Vector3(0, lift, 0));
            const float rise = h.hit ? std::fmin(h.distance, lift) : lift;
            // Only a cut in the move's own rise is reported as a hit above; a ceiling that merely
            // limits the step lift is not.
            if (h.hit && rise < up) flags |= collided_above;
            // What was raised beyond the move's own rise has to be given back by the drop. With up
            // 0.2, lift 0.5 and nothing above, 0.3 is added to the drop and the net rise stays
            // 0.2.
            stepped = std::fmax(0.0f, rise - up);
            pos.y += rise;
        }
        if (across.sqr_magnitude() > 1e-12f) pos = slide(pos, across, false);
        const float drop = down + stepped;
        if (drop + snap > 0) {
            const Hit h = sweep(pos, Vector3(0, -(drop + snap), 0));
            // The sweep looks further down than the move falls, but the extra reach is used only
            // to land on walkable ground. With drop 0.01 and snap 0.3, a stair 0.2 m lower is
            // stepped onto.
            if (h.hit && h.normal.y >= min_ground_y) {
                pos.y -= std::fmin(h.distance, drop + snap);
                flags |= collided_below;
            } else if (h.hit && h.distance < drop) {
                // Steep ground: slide down along it.
                pos = slide(pos, Vector3(0, -drop, 0), true);
            } else {
                // With nothing in the way, or steep ground only within the snap range, the capsule
                // falls by its own drop and no more.
                pos.y -= drop;
            }
        }
        return pos;
    }

    // Pushes the capsule out of solid geometry it starts in.
    Vector3 push_out(Vector3 pos) const {
        // The probe is a local object that is not added to the world; it borrows the collider's
        // shape for the tests.
        btCollisionObject probe;
        probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
        for (int i = 0; i < k_push_out_iterations; ++i) {
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(pos)));
            PenetrationCallback cb;
            cb.probe = &probe;
            cb.root = root;
            world.contactTest(&probe, cb);
            // Overlaps of less than 0.1 mm are left alone, so rounding does not use up the passes.
            if (cb.deepest > -1e-4f) break;
            // The extra quarter of the skin leaves a small gap, so the next test does not find the
            // same contact: 0.05 deep with skin 0.02 moves 0.055.
            pos += from_bt(cb.push) * (-cb.deepest + 0.25f * skin);
        }
        return pos;
    }
};

CharacterController::CharacterController() = default;
CharacterController::~CharacterController() = default;

// ---- settings ------------------------------------------------------------------------

void CharacterController::set_height(float h) {
    if (refuse(*this, k_size_rule, "height", h)) return;
    height_ = h;
    shape_changed();
}
void CharacterController::set_radius(float r) {
    if (refuse(*this, k_size_rule, "radius", r)) return;
    radius_ = r;
    shape_changed();
}
void CharacterController::set_center(const Vector3& c) {
    if (refuse(*this, c.is_finite(), "center ", c)) return;
    center_ = c;
    shape_changed();
}
void CharacterController::set_slope_limit(float d) {
    if (refuse(*this, k_slope_limit_rule, "slope_limit", d)) return;
    slope_limit_ = d;
}
void CharacterController::set_step_offset(float m) {
    if (refuse(*this, k_distance_rule, "step_offset", m)) return;
    step_offset_ = m;
}
void CharacterController::set_skin_width(float m) {
    if (refuse(*this, k_distance_rule, "skin_width", m)) return;
    skin_width_ = m;
}
void CharacterController::set_min_move_distance(float m) {
    if (refuse(*this, k_distance_rule, "min_move_distance", m)) return;
    min_move_distance_ = m;
}

// ---- shape ------------------------------------------------------------------------------

namespace {
// The capsule stands along y, so only the x and z scales widen it, the larger one winning. Height
// 2 and radius 0.5 at scale (1, 2, 1) give r = 0.5 and hs = 1.5.
void capsule_size(float height, float radius, const Vector3& scale, float& r, float& hs) {
    r = radius * std::fmax(std::fabs(scale.x), std::fabs(scale.z));
    hs = std::fmax(0.0f, 0.5f * height * std::fabs(scale.y) - r);
}
}  // namespace

std::unique_ptr<btCollisionShape> CharacterController::make_shape(const Vector3& scale) {
    if (!(std::isfinite(height_) && height_ > 0 && std::isfinite(radius_) && radius_ > 0) || !center_.is_finite()) {
        Log::error(str(game_object().path(), ": CharacterController has height ", height_, ", radius ", radius_,
                       " and center ", center_, "; it stays out of the world"));
        return nullptr;
    }
    float r, hs;
    capsule_size(height_, radius_, scale, r, hs);
    // The floor of 1 mm keeps a capsule at zero scale from losing its thickness. Bullet wants the
    // length of the straight part, hence twice the half segment.
    return std::make_unique<btCapsuleShape>(std::fmax(r, 1e-3f), 2.0f * hs);
}

float CharacterController::volume(const Vector3& scale) const {
    float r, hs;
    capsule_size(height_, radius_, scale, r, hs);
    return shape_util::capsule_volume(r, hs);
}

Vector3 CharacterController::closest_local(const Vector3& p, const Vector3& scale) const {
    float r, hs;
    capsule_size(height_, radius_, scale, r, hs);
    return shape_util::capsule_closest(p, r, hs, 1);
}

void CharacterController::local_triangles(const Vector3& scale, std::vector<Vector3>& out) const {
    float r, hs;
    capsule_size(height_, radius_, scale, r, hs);
    shape_util::capsule_triangles(r, hs, 1, out);
}

// The offset turns and scales with the object, though the capsule itself stays upright.
Vector3 CharacterController::capsule_center() const { return transform().transform_point(center_); }

// ---- moving --------------------------------------------------------------------------------

uint8_t CharacterController::move(const Vector3& motion) {
    // A refused motion changes nothing and hands back the flags of the last move.
    if (refuse(*this, motion.is_finite(), "move ", motion)) return flags_;
    PhysicsWorld* w = world();
    if (!w) return flags_;
    PhysicsWorldImpl& impl = w->impl();
    impl.flush();
    // Tested after flush(), so the move works with the shape and object as they are once the world
    // is up to date.
    if (!shape_ || !object_) return flags_;
    const float dt = time().delta();
    Transform& t = transform();
    const Vector3 start_object = t.position();
    // The comparison is exact on purpose: any direct change of the position since the last move,
    // however small, turns ground snapping off for this one.
    const bool was_grounded = is_grounded() && last_valid_ && start_object == last_position_;

    // The cast holds because make_shape() here builds a btCapsuleShape, which is convex. The small
    // margin on the cosine lets a slope exactly at the limit count as ground: 45 degrees gives
    // about 0.7070.
    Mover m{impl.world, static_cast<const btConvexShape&>(*shape_), &t, skin_width_,
            std::cos(slope_limit_ * k_deg2rad) - 1e-4f};
    // Taken once, before anything moves, and subtracted at the end; Mover works on the capsule's
    // centre while the transform holds the object's position.
    const Vector3 offset = capsule_center() - start_object;
    Vector3 pos = m.push_out(start_object + offset);

    // At the default minimum of 0 even a zero motion goes through, so a standing character still
    // looks for ground below it.
    if (motion.magnitude() >= min_move_distance_) {
        const Vector3 across(motion.x, 0, motion.z);
        const float up = std::fmax(motion.y, 0.0f);
        const float down = std::fmax(-motion.y, 0.0f);
        // Rising moves get no snap, otherwise the start of a jump would be pulled back to the
        // floor.
        const float snap = was_grounded && up == 0 ? step_offset_ : 0.0f;
        const float length = across.magnitude();
        const Vector3 pos0 = pos;
        // Measures how far a try got along the wanted horizontal direction, so sliding sideways
        // does not count: wanting (1, 0, 0) and ending at (0.4, 0, 0.5) from the start is 0.4.
        auto progress = [&](const Vector3& p) { return length > 0 ? Vector3::dot(p - pos0, across) / length : 0.0f; };
        // First at the height it is at; then, if something stopped it short,
        // lifted by the step offset over what it walked into. The lifted try
        // is kept only when it got further: lifted, a capsule under a lintel
        // or a low beam would touch it with its top and stop there, though it
        // could walk on below it.
        pos = m.rise_across_drop(pos0, up, up, across, down, snap);
        if (length > 1e-6f && step_offset_ > 0 && progress(pos) < length - 1e-5f) {
            // The second try starts from the same place with clean flags, so contacts of the
            // losing try are not reported. At a 0.2 m kerb with step offset 0.3, the first try
            // stops at its face and the lifted one passes over it and comes down on top.
            Mover lifted = m;
            lifted.flags = 0;
            const Vector3 p = lifted.rise_across_drop(pos0, up, up + step_offset_, across, down, snap);
            if (progress(p) > progress(pos) + 1e-5f) {
                pos = p;
                m.flags = lifted.flags;
            }
        }
    }

    flags_ = m.flags;
    grounded_ = (flags_ & collided_below) != 0;
    t.set_position(pos - offset);
    // Read back from the transform rather than taken from pos, because the next move compares it
    // exactly and the transform may round what it stores.
    last_position_ = t.position();
    last_valid_ = true;
    // Measured from the distance really covered, push-out included, so walking into a wall gives
    // less than was asked for. A zero time step gives zero instead of a division by it.
    velocity_ = dt > 0 ? (last_position_ - start_object) / dt : Vector3::zero();
    impl.refresh_standalone(*this, true);
    return flags_;
}

uint8_t CharacterController::simple_move(const Vector3& velocity) {
    if (refuse(*this, velocity.is_finite(), "simple_move ", velocity)) return flags_;
    PhysicsWorld* w = world();
    if (!w) return flags_;
    const float dt = time().delta();
    const float g = -w->gravity().y;  // m/s² downward
    // The speed grows before the move: with gravity 9.81 and a step of 0.02 s, the first step
    // falls at 0.196 m/s, about 4 mm. On the ground this small push down each step is what finds
    // the floor again.
    fall_speed_ += g * dt;
    const uint8_t f = move(Vector3(velocity.x * dt, -fall_speed_ * dt, velocity.z * dt));
    if (f & collided_below) fall_speed_ = 0;
    return f;
}

void CharacterController::teleport(const Vector3& position) {
    if (refuse(*this, position.is_finite(), "teleport ", position)) return;
    transform().set_position(position);
    fall_speed_ = 0;
    velocity_ = Vector3::zero();
    flags_ = 0;
    // Stops the next move from snapping down to ground near the new place, even if that is exactly
    // where the last move ended.
    last_valid_ = false;
    if (PhysicsWorld* w = world()) w->impl().refresh_standalone(*this, true);
}

// ---- lifecycle -------------------------------------------------------------------------------

void CharacterController::reflect(Reflector& r) {
    Collider::reflect(r);
    r.field("height", height_).rule(k_size_rule);
    r.field("radius", radius_).rule(k_size_rule);
    r.field("center", center_);
    r.field("slope_limit", slope_limit_).rule(k_slope_limit_rule);
    r.field("step_offset", step_offset_).rule(k_distance_rule);
    r.field("skin_width", skin_width_).rule(k_distance_rule);
    r.field("min_move_distance", min_move_distance_).rule(k_distance_rule);
    r.state("velocity", velocity_);
    r.state("fall_speed", fall_speed_);
    r.state("is_grounded", grounded_);
}

void CharacterController::on_enable() {
    // Level data and setters follow the fields' rules; a value written any
    // other way is held to them here, once, so the sweeps never see a NaN.
    hold_to_rule(*this, k_slope_limit_rule, slope_limit_, 45.0f, "slope_limit");
    hold_to_rule(*this, k_distance_rule, step_offset_, 0.3f, "step_offset");
    hold_to_rule(*this, k_distance_rule, skin_width_, 0.02f, "skin_width");
    hold_to_rule(*this, k_distance_rule, min_move_distance_, 0.0f, "min_move_distance");
    if (!std::isfinite(fall_speed_)) fall_speed_ = 0;
    Collider::on_enable();
}

void CharacterController::configuration_warnings(std::vector<std::string>& out) const {
    Collider::configuration_warnings(out);
    // The fields one by one follow their rules; these are about two together.
    if (height_ < 2 * radius_) out.push_back("CharacterController.height is below twice its radius; it acts as a sphere");
    if (step_offset_ > height_) out.push_back("CharacterController.step_offset is above its height");
}

}  // namespace warren
