// The physics world's queries: rays, sphere overlaps and casts, and the
// batched sweeps of particles. They see the world as of the last step plus
// what was added since (each flushes the world's pending changes first).

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/shape_util.h"

namespace warren {

namespace {

// collide and ignore override the world's setting; use_global follows it. With the setting off,
// collide still gives true and use_global gives false.
bool wants_triggers(QueryTriggers t, bool global) {
    return t == QueryTriggers::collide || (t == QueryTriggers::use_global && global);
}

// Bullet's fast ray test is a few millimetres off on round shapes; where the
// hit is on a sphere or capsule, put it exactly on the surface.
void refine_round(const btCollisionShape* s, const btTransform& pose, const btVector3& from, const btVector3& dir,
                  RaycastHit& h) {
    float radius, half;
    int axis;
    switch (s->getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            radius = static_cast<const btSphereShape*>(s)->getRadius();
            // A sphere is treated as a capsule whose core segment has no length, so one
            // ray_capsule call serves both shapes and the choice of axis makes no difference.
            half = 0;
            axis = 1;
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* c = static_cast<const btCapsuleShape*>(s);
            radius = c->getRadius();
            half = c->getHalfHeight();
            axis = c->getUpAxis();
            break;
        }
        // Other shapes keep the distance, point and normal that Bullet reported.
        default: return;
    }
    // The ray is moved into the shape's own space. The origin takes the whole inverse pose, the
    // direction its rotation alone, since a translation must not bend it. The pose does not scale
    // and dir has unit length, so t is in metres and can be compared with h.distance.
    const btTransform inv = pose.inverse();
    const Vector3 o = from_bt(inv * from), d = from_bt(inv.getBasis() * dir);
    float t;
    Vector3 n;
    if (!shape_util::ray_capsule(o, d, radius, half, axis, t, n)) return;
    // The exact hit may differ from Bullet's by 5 cm at most: 4.003 m against an exact 4.000 m is
    // corrected, 4.2 m against 4.0 m is left as it was.
    if (std::fabs(t - h.distance) > 0.05f) return;  // not the same hit after all
    h.distance = t;
    h.point = from_bt(from + dir * t);
    h.normal = from_bt(pose.getBasis() * to_bt(n));
}

// Ray callback: filters by layer and triggers, keeps the nearest hit or all.
struct RayCallback final : btCollisionWorld::RayResultCallback {
    uint32_t mask = 0;
    bool hit_triggers = true;
    // When null, only the nearest hit is kept, in best. When set, accepted hits are appended here
    // and the closest fraction is not lowered, so surfaces further along the ray are still
    // reported.
    std::vector<RaycastHit>* all = nullptr;
    // from, to and length must describe the same segment: distances are the hit fraction times
    // length, and refine() divides by length to get a unit direction.
    btVector3 from, to;
    float length = 0;
    float min_fraction = 0;  // hits nearer the origin than this are not counted
    RaycastHit best;

    // Replaces Bullet's own group filter. Triggers are told by their no-contact-response flag. The
    // layer has to wait for addSingleResult, because one collision object can carry several
    // colliders and the child that was hit is not known yet.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!hit_triggers && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        return true;
    }

    void refine(const btCollisionObject* o, int child, RaycastHit& h) const {
        const btCollisionShape* s = o->getCollisionShape();
        btTransform pose = o->getWorldTransform();
        if (s->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            auto* cs = static_cast<const btCompoundShape*>(s);
            // Without a valid child index there is no telling which shape was hit, so Bullet's
            // figures stand.
            if (child < 0 || child >= cs->getNumChildShapes()) return;
            // A child's transform is relative to its compound, so it is applied after the object's
            // world pose.
            pose = pose * cs->getChildTransform(child);
            s = cs->getChildShape(child);
        }
        refine_round(s, pose, from, (to - from) / length, h);
    }

    // Returning m_closestHitFraction unchanged turns a hit down without shortening the ray, so a
    // surface behind a filtered one can still be found.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        // For a compound, Bullet puts the child's index in m_triangleIndex. For a mesh the same
        // field holds a triangle number, which refine() does not use, as a mesh is no compound.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PhysicsWorldImpl::collider_of(r.m_collisionObject, child);
        if (!c || !(mask & layer_bit(c->game_object().layer()))) return m_closestHitFraction;
        if (r.m_hitFraction < min_fraction) return m_closestHitFraction;
        btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const btVector3 dir = to - from;
        // A ray that starts inside a solid reports it at fraction 0 from
        // behind; it does not hit what it starts in.
        if (r.m_hitFraction <= 0.0f && n.dot(dir) >= 0.0f) return m_closestHitFraction;
        // Only the nearest is kept: one no nearer than the best so far needs
        // no refining.
        if (!all && m_collisionObject && !(r.m_hitFraction < m_closestHitFraction)) return m_closestHitFraction;
        // The guard keeps a zero normal from being divided by its own length.
        if (n.length2() > 0) n.normalize();
        // Turns the normal to face the ray, as RaycastHit promises. A ray along (0, -10, 0) that
        // meets a normal of (0, -1, 0) has a dot product of 10, so the normal becomes (0, 1, 0).
        if (n.dot(dir) > 0) n = -n;
        RaycastHit h;
        // Fraction 0.25 of a 40 m ray is 10 m. These are Bullet's figures; refine() then replaces
        // them for round shapes, so it has to come after them.
        h.distance = r.m_hitFraction * length;
        h.point = from_bt(from.lerp(to, r.m_hitFraction));
        h.normal = from_bt(n);
        refine(r.m_collisionObject, child, h);
        h.collider = c;
        h.game_object = &c->game_object();
        h.rigidbody = c->attached_rigidbody();
        if (all) {
            all->push_back(h);
            return m_closestHitFraction;
        }
        // The second test admits a first hit at fraction 1, which is also the starting limit and
        // so would fail the strict comparison.
        if (r.m_hitFraction < m_closestHitFraction || !m_collisionObject) {
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            best = h;
        }
        return m_closestHitFraction;
    }
};

// The far end of a ray: at max_distance, or for unlimited rays just past the
// world's bounds, so the hit fraction keeps its precision.
bool ray_end(const btBroadphaseInterface& bp, const Vector3& origin, float max_distance, float& length) {
    // Zero, negative and NaN distances give no ray, and the calling query then reports no hit.
    if (max_distance <= 0 || std::isnan(max_distance)) return false;
    length = max_distance;
    if (!std::isfinite(max_distance)) {
        btVector3 mn, mx;
        bp.getBroadphaseAabb(mn, mx);
        float far = 0;
        // Bits 0, 1 and 2 of i pick the max or min side in x, y and z, which visits the eight
        // corners. From an origin at 0 with bounds of ±50 m the farthest corner is 86.6 m away, so
        // the ray is 87.6 m long.
        for (int i = 0; i < 8; ++i) {
            const btVector3 corner((i & 1) ? mx.x() : mn.x(), (i & 2) ? mx.y() : mn.y(), (i & 4) ? mx.z() : mn.z());
            far = std::fmax(far, (corner - to_bt(origin)).length());
        }
        length = far + 1.0f;
    }
    // Very large bounds or a far origin can overflow the corner distance to infinity, which would
    // give a ray end that is not finite.
    return std::isfinite(length);
}

bool usable_ray(const Vector3& origin, const Vector3& direction, Vector3& unit) {
    if (!origin.is_finite() || !direction.is_finite()) return false;
    const float m = direction.magnitude();
    // Written as a negated comparison so that NaN fails too. The second test catches finite
    // components whose length overflows. A direction of zero or nearly zero has no heading and is
    // refused.
    if (!(m > 1e-12f) || !std::isfinite(m)) return false;
    // With a unit direction, distances come out in metres whatever length the caller passed: (0,
    // 0, 5) becomes (0, 0, 1).
    unit = direction / m;
    return true;
}

}  // namespace

bool PhysicsWorld::raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float max_distance,
                           uint32_t layer_mask, QueryTriggers triggers) {
    Vector3 dir;
    float length;
    if (!usable_ray(origin, direction, dir)) return false;
    // Flushing has to come before ray_end, which reads the broadphase bounds: an unlimited ray
    // must reach colliders that were added since the last step.
    impl_->flush();
    if (!ray_end(impl_->broadphase, origin, max_distance, length)) return false;
    RayCallback cb;
    cb.mask = layer_mask;
    cb.hit_triggers = wants_triggers(triggers, queries_hit_triggers_);
    cb.from = to_bt(origin);
    cb.to = to_bt(origin + dir * length);
    cb.length = length;
    impl_->world.rayTest(cb.from, cb.to, cb);
    // On a miss the caller's hit is left untouched; it is written only when the result is true.
    if (!cb.m_collisionObject) return false;
    hit = cb.best;
    return true;
}

bool PhysicsWorld::raycast(const Vector3& origin, const Vector3& direction, float max_distance, uint32_t layer_mask,
                           QueryTriggers triggers) {
    RaycastHit h;
    return raycast(origin, direction, h, max_distance, layer_mask, triggers);
}

int PhysicsWorld::raycast_all(const Vector3& origin, const Vector3& direction, std::vector<RaycastHit>& out,
                              float max_distance, uint32_t layer_mask, QueryTriggers triggers) {
    // Cleared before the input is checked, so a refused ray leaves an empty list rather than the
    // results of an earlier query.
    out.clear();
    Vector3 dir;
    float length;
    if (!usable_ray(origin, direction, dir)) return 0;
    impl_->flush();
    if (!ray_end(impl_->broadphase, origin, max_distance, length)) return 0;
    RayCallback cb;
    cb.mask = layer_mask;
    cb.hit_triggers = wants_triggers(triggers, queries_hit_triggers_);
    cb.from = to_bt(origin);
    cb.to = to_bt(origin + dir * length);
    cb.length = length;
    cb.all = &out;
    impl_->world.rayTest(cb.from, cb.to, cb);
    // Nearest first; ties by collider id so the order never depends on memory.
    std::sort(out.begin(), out.end(), [](const RaycastHit& x, const RaycastHit& y) {
        if (x.distance != y.distance) return x.distance < y.distance;
        return x.collider->collider_id() < y.collider->collider_id();
    });
    // One hit per collider (a mesh may report several triangles): keep the nearest.
    size_t kept = 0;
    // Compacts in place: kept never passes i, so no unread entry is overwritten. As the list is
    // sorted, the first entry seen for a collider is its nearest. Hits A at 2 m, B at 3 m and A at
    // 5 m become A at 2 m and B at 3 m, and 2 is returned.
    for (size_t i = 0; i < out.size(); ++i) {
        bool seen = false;
        for (size_t k = 0; k < kept && !seen; ++k) seen = out[k].collider == out[i].collider;
        if (!seen) out[kept++] = out[i];
    }
    out.resize(kept);
    return static_cast<int>(kept);
}

std::vector<RaycastHit> PhysicsWorld::raycast_all(const Vector3& origin, const Vector3& direction, float max_distance,
                                                  uint32_t layer_mask, QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    raycast_all(origin, direction, out, max_distance, layer_mask, triggers);
    return out;
}

namespace {

struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
    // The query's own sphere object, used to tell which side of a reported pair is the collider.
    const btCollisionObject* probe = nullptr;
    uint32_t mask = 0;
    bool hit_triggers = true;
    std::vector<Collider*>* out = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!hit_triggers && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        return true;
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // Bullet also reports points a little apart (up to its contact
        // threshold) for shapes whose bounds overlap: only touching counts.
        if (point.getDistance() > 0) return 0;
        // Bullet may pass the pair in either order. The side that is not the probe is the
        // collider, and the child index has to be taken from that same side.
        const bool probe_first = w0->getCollisionObject() == probe;
        Collider* c = PhysicsWorldImpl::collider_of(probe_first ? w1 : w0, probe_first ? i1 : i0);
        if (!c || !(mask & layer_bit(c->game_object().layer()))) return 0;
        // One collider can report several contact points, and several children of one object may
        // each report; the search keeps a collider from being listed twice.
        if (std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
        return 0;
    }
};

}  // namespace

int PhysicsWorld::overlap_sphere(const Vector3& centre, float radius, std::vector<Collider*>& out, uint32_t layer_mask,
                                 QueryTriggers triggers) {
    out.clear();
    // Radius 0 is accepted and works as a point test; negative or non-finite input is logged and
    // yields an empty list.
    if (!centre.is_finite() || !std::isfinite(radius) || radius < 0) {
        Log::error(str("physics: overlap_sphere refused centre ", centre, " radius ", radius));
        return 0;
    }
    impl_->flush();
    // Holds the sphere at 0.1 mm or more, so radius 0 still gives Bullet a shape with some extent.
    btSphereShape sphere(std::fmax(radius, 1e-4f));
    // The probe lives on the stack and is not added to the world. It points to the sphere above,
    // so the sphere has to outlive it.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
    OverlapCallback cb;
    cb.probe = &probe;
    cb.mask = layer_mask;
    cb.hit_triggers = wants_triggers(triggers, queries_hit_triggers_);
    cb.out = &out;
    impl_->world.contactTest(&probe, cb);
    // Sorting by collider id makes the order independent of the order in which Bullet found the
    // pairs.
    std::sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->collider_id() < b->collider_id(); });
    return static_cast<int>(out.size());
}

std::vector<Collider*> PhysicsWorld::overlap_sphere(const Vector3& centre, float radius, uint32_t layer_mask,
                                                    QueryTriggers triggers) {
    std::vector<Collider*> out;
    overlap_sphere(centre, radius, out, layer_mask, triggers);
    return out;
}

namespace {

// Sweep callback: the nearest solid the sphere runs into, filtered by layer,
// triggers and the ignored hierarchy.
struct SphereSweepCallback final : btCollisionWorld::ClosestConvexResultCallback {
    // The base class keeps both ends as m_convexFromWorld and m_convexToWorld; addSingleResult
    // uses them for the direction of travel.
    SphereSweepCallback(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    uint32_t mask = 0;
    bool hit_triggers = true;
    const Transform* ignore = nullptr;
    Collider* collider = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return hit_triggers || !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PhysicsWorldImpl::collider_of(r.m_hitCollisionObject, child);
        if (!c || !(mask & layer_bit(c->game_object().layer()))) return m_closestHitFraction;
        if (ignore && c->transform().is_child_of(*ignore)) return m_closestHitFraction;
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Unlike the ray test, this applies at any fraction. For a move of (0, -5, 0), a floor
        // normal (0, 1, 0) gives -5 and counts, while a wall normal (1, 0, 0) gives 0: the sphere
        // slides along it and the wall is skipped.
        if (n.dot(m_convexToWorld - m_convexFromWorld) >= 0) return m_closestHitFraction;  // moving out of it
        // Set just before the base class stores fraction, point and normal, so all four describe
        // the same hit. No comparison is needed, as Bullet reports only hits within the closest
        // fraction so far.
        collider = c;
        return ClosestConvexResultCallback::addSingleResult(r, true);
    }
};

}  // namespace

bool PhysicsWorld::sphere_cast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                               float max_distance, uint32_t layer_mask, QueryTriggers triggers, const GameObject* ignore) {
    Vector3 dir;
    float length;
    // A radius of 0 is refused here, unlike in overlap_sphere, and nothing is logged.
    if (!usable_ray(origin, direction, dir) || !(radius > 0) || !std::isfinite(radius)) return false;
    impl_->flush();
    if (!ray_end(impl_->broadphase, origin, max_distance, length)) return false;
    const btVector3 from = to_bt(origin), to = to_bt(origin + dir * length);
    SphereSweepCallback cb(from, to);
    cb.mask = layer_mask;
    cb.hit_triggers = wants_triggers(triggers, queries_hit_triggers_);
    cb.ignore = ignore ? &ignore->transform() : nullptr;
    btSphereShape sphere(radius);
    impl_->world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                 btTransform(btQuaternion::getIdentity(), to), cb);
    if (!cb.hasHit() || !cb.collider) return false;
    btVector3 n = cb.m_hitNormalWorld;
    if (n.length2() > 0) n.normalize();
    hit = RaycastHit{};
    // This is how far the sphere's centre travels, not the distance to the contact point. A sphere
    // of radius 0.5 dropped from 3 m above a floor gives about 2.5.
    hit.distance = cb.m_closestHitFraction * length;
    hit.point = from_bt(cb.m_hitPointWorld);
    hit.normal = from_bt(n);
    hit.collider = cb.collider;
    hit.game_object = &cb.collider->game_object();
    hit.rigidbody = cb.collider->attached_rigidbody();
    return true;
}

// ---- batched sweeps -------------------------------------------------------------------

namespace {

// Solid collision objects whose bounds touch a box.
struct CandidateCollector final : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Triggers must be dropped here: the single-object tests in sweep_batch do not call
        // needsCollision, so nothing later would filter them on that path.
        if (!(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) out->push_back(o);
        return true;
    }
};

// The nearest surface a swept sphere meets, filtered like the rays.
struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
    uint32_t mask = 0;
    btVector3 from, to;
    // A null collider in best means that no hit has been accepted.
    SweepHit best;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PhysicsWorldImpl::collider_of(r.m_hitCollisionObject, child);
        if (!c || !(mask & layer_bit(c->game_object().layer()))) return m_closestHitFraction;
        btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const btVector3 dir = to - from;
        if (r.m_hitFraction <= 0.0f && n.dot(dir) >= 0.0f) return m_closestHitFraction;  // leaving what it starts in
        // On equal fractions the earlier hit stays. As sweep_batch sorts its shared candidates by
        // broadphase id, the lower id wins a tie there.
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        if (n.length2() > 0) n.normalize();
        if (n.dot(dir) > 0) n = -n;
        // Lowering the limit lets Bullet discard farther surfaces, also on later candidates, since
        // one callback serves the whole move.
        m_closestHitFraction = r.m_hitFraction;
        best.fraction = r.m_hitFraction;
        // Bullet gives this point in world space despite its name, so it needs no transform.
        best.point = from_bt(r.m_hitPointLocal);
        best.normal = from_bt(n);
        best.collider = c;
        return m_closestHitFraction;
    }
};

bool boxes_touch(const btVector3& amin, const btVector3& amax, const btVector3& bmin, const btVector3& bmax) {
    // Boxes touch unless some axis separates them. Equality counts, so boxes that merely share a
    // face are still tested.
    return amin.x() <= bmax.x() && amax.x() >= bmin.x() && amin.y() <= bmax.y() && amax.y() >= bmin.y() &&
           amin.z() <= bmax.z() && amax.z() >= bmin.z();
}

// A move's ends Bullet can work with: finite and within 10,000 km of the origin.
bool usable_end(const Vector3& v) {
    return v.is_finite() && std::fabs(v.x) <= 1e7f && std::fabs(v.y) <= 1e7f && std::fabs(v.z) <= 1e7f;
}

// Above this many colliders near a batch, each move asks the broadphase itself.
constexpr size_t k_max_shared_candidates = 24;
// Bullet's ray test against a convex shape misses a surface the ray starts
// within about a centimetre of, which is where a bounced particle starts its
// next move; the rays of a batch start this far back along the move, and
// hits behind the move's own start are not counted.
constexpr float k_ray_back_off = 0.05f;

}  // namespace

int PhysicsWorld::sweep_batch(std::span<const Vector3> from, std::span<const Vector3> to, float radius,
                              std::span<SweepHit> hits, uint32_t layer_mask) {
    // The shortest span sets the count; entries of hits beyond it are left as they were.
    const size_t n = std::min({from.size(), to.size(), hits.size()});
    // Reset before any return, so refused, motionless and missing moves all read as fraction 1
    // with no collider.
    for (size_t i = 0; i < n; ++i) hits[i] = SweepHit{};
    if (n == 0) return 0;
    if (!std::isfinite(radius) || radius < 0) {
        Log::error(str("physics: sweep_batch refused radius ", radius));
        return 0;
    }
    impl_->flush();
    // The bounds of every usable move, grown by the radius.
    const btVector3 grow(radius, radius, radius);
    // Rays start k_ray_back_off behind their move, so their shared bounds need that much more
    // margin or a surface near the start could be left out.
    const btVector3 grow_rays(radius + k_ray_back_off, radius + k_ray_back_off, radius + k_ray_back_off);
    // Starts inside out, with lo huge and hi hugely negative, so the first point sets both
    // corners.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        // An unusable move must not stretch the shared box; the loop below skips it by the same
        // test.
        if (!usable_end(from[i]) || !usable_end(to[i])) continue;
        const btVector3 a = to_bt(from[i]), b = to_bt(to[i]);
        lo.setMin(a);
        lo.setMin(b);
        hi.setMax(a);
        hi.setMax(b);
        any = true;
    }
    if (!any) return 0;
    // The list belongs to impl_ so its storage is reused from batch to batch. It is shared state:
    // two batches on one world must not run at the same time.
    std::vector<const btCollisionObject*>& near = impl_->sweep_candidates;
    near.clear();
    CandidateCollector collect;
    collect.out = &near;
    const btVector3& margin = radius <= 0 ? grow_rays : grow;
    impl_->broadphase.aabbTest(lo - margin, hi + margin, collect);
    if (near.empty()) return 0;
    // Bullet's order of the candidates follows its tree; sort them so ties break the same way every run.
    std::sort(near.begin(), near.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
        return a->getBroadphaseHandle()->m_uniqueId < b->getBroadphaseHandle()->m_uniqueId;
    });
    // Up to 24 candidates, each move checks the list directly; from 25 on, each move goes through
    // the world's own tree. The choice is made once for the whole batch.
    const bool shared = near.size() <= k_max_shared_candidates;

    btSphereShape sphere(std::fmax(radius, 1e-4f));
    const btTransform identity = btTransform::getIdentity();
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!usable_end(from[i]) || !usable_end(to[i])) continue;
        const btVector3 a = to_bt(from[i]), b = to_bt(to[i]);
        const float length = (b - a).length();
        // Also protects the divisions by length below.
        if (!(length > 1e-7f)) continue;  // not moving: it meets nothing new
        btVector3 mn = a, mx = a;
        mn.setMin(b);
        mx.setMax(b);
        mn -= grow;
        mx += grow;
        SweepHit& out = hits[i];
        if (radius <= 0) {
            // A move from x 0 to x 2 gives start -0.05, total 2.05 and min_fraction about 0.024. A
            // wall at x 1 is then hit at distance 1.05, and the fraction written below is (1.05 -
            // 0.05) / 2 = 0.5 of the real move.
            const btVector3 start = a - (b - a) * (k_ray_back_off / length);
            const float total = length + k_ray_back_off;
            // The move's box has to include the backed-off start, or boxes_touch could skip an
            // object that the longer ray reaches.
            mn.setMin(start);
            mx.setMax(start);
            RayCallback cb;
            cb.mask = layer_mask;
            cb.hit_triggers = false;
            cb.from = start;
            cb.to = b;
            cb.length = total;
            cb.min_fraction = k_ray_back_off / total;
            if (shared) {
                const btTransform ta(identity.getBasis(), start), tb(identity.getBasis(), b);
                for (const btCollisionObject* o : near) {
                    const btBroadphaseProxy* p = o->getBroadphaseHandle();
                    if (!boxes_touch(mn, mx, p->m_aabbMin, p->m_aabbMax)) continue;
                    // Bullet's signature wants a non-const object, hence the cast. The callback
                    // carries the nearest hit from one candidate to the next.
                    btCollisionWorld::rayTestSingle(ta, tb, const_cast<btCollisionObject*>(o), o->getCollisionShape(),
                                                    o->getWorldTransform(), cb);
                }
            } else {
                impl_->world.rayTest(start, b, cb);
            }
            if (!cb.m_collisionObject) continue;
            out.point = cb.best.point;
            out.normal = cb.best.normal;
            // Measured from the move's own start again. refine() can shift the distance a little
            // after min_fraction was checked, so the result is clamped to 0..1.
            out.fraction = mathf::clamp01((cb.best.distance - k_ray_back_off) / length);
            out.collider = cb.best.collider;
        } else {
            // A sphere starts at the move's real start with no back-off, so its fraction already
            // refers to the move and can be copied as it is.
            SweepCallback cb;
            cb.mask = layer_mask;
            cb.from = a;
            cb.to = b;
            const btTransform ta(identity.getBasis(), a), tb(identity.getBasis(), b);
            if (shared) {
                for (const btCollisionObject* o : near) {
                    const btBroadphaseProxy* p = o->getBroadphaseHandle();
                    if (!boxes_touch(mn, mx, p->m_aabbMin, p->m_aabbMax)) continue;
                    btCollisionWorld::objectQuerySingle(&sphere, ta, tb, const_cast<btCollisionObject*>(o),
                                                        o->getCollisionShape(), o->getWorldTransform(), cb, 0.0f);
                }
            } else {
                impl_->world.convexSweepTest(&sphere, ta, tb, cb, 0.0f);
            }
            if (!cb.best.collider) continue;
            out = cb.best;
        }
        // Counts the moves that met a surface, not the moves that were tested.
        ++count;
    }
    return count;
}

}  // namespace warren
