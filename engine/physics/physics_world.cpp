#include "engine/physics/physics_world.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/block_pool.h"
#include "engine/core/log.h"
#include "engine/core/sort.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/physics_world_impl.h"
#include "engine/physics/rigid_body.h"

namespace warren {

namespace {

// Bullet's bodies, shapes, broadphase proxies, joints and the contact lists it
// empties and refills every step are made and freed with every shell thrown;
// they take blocks from the pool as the scene's objects do. Bullet frees with
// the pointer alone, so each block starts with its size (16 bytes, which keep
// the 16-byte alignment Bullet asks for). Installed by the initialiser below,
// before main and so before Bullet allocates anything, and never changed: a
// block from the plain heap given to bullet_free would be read wrongly.
constexpr size_t k_bullet_header = 16;

// A request for 100 bytes takes 116 from the pool, writes 100 at the front and returns the address
// 16 bytes in. bullet_free steps back the same 16 bytes, reads 100 and gives 116 back, so both
// must use the same header size.
void* bullet_alloc(size_t size) {
    char* block = static_cast<char*>(block_pool::take(size + k_bullet_header));
    *reinterpret_cast<size_t*>(block) = size;
    return block + k_bullet_header;
}

void bullet_free(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - k_bullet_header;
    block_pool::give(block, *reinterpret_cast<size_t*>(block) + k_bullet_header);
}

// The install call returns nothing, so the comma expression supplies the value for the constant.
// Nothing reads the constant; it exists to run the call during static initialisation.
[[maybe_unused]] const bool k_bullet_memory_pooled = (btAlignedAllocSetCustom(bullet_alloc, bullet_free), true);

// A kinematic body that game code moves frame after frame (a bunny's bones,
// a door) stands in the broadphase in a box this much larger than itself
// (metres), which moves only when the body leaves it: the broadphase then
// looks for the body's neighbours once in several frames rather than every
// frame. Every pair it finds is still tested exactly, so nothing touches
// sooner or later and rays hit what they hit before.
constexpr float k_kinematic_bounds_margin = 0.25f;

// Points closer than this (metres) count as touching; Bullet keeps points a
// little apart too, for stable stacking.
constexpr float k_touch_distance = 0.01f;

// Order does not matter: colliders 7 and 3 give the same key as 3 and 7, with 3 in the upper half
// and 7 in the lower. Each id has to fit in 32 bits for the halves to stay apart.
uint64_t pair_key(const Collider* a, const Collider* b) {
    uint64_t x = a->collider_id(), y = b->collider_id();
    if (x > y) std::swap(x, y);
    return (x << 32) | y;
}

// Folds the upper half of the key into the lower bits, because PairSet picks a slot from the low
// bits alone. Without it, the pairs that share the larger id would start at the same slot and
// probe through one another.
uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
}

// Friction and bounciness of each new contact point from the two colliders'
// materials. Bullet calls it for objects flagged CF_CUSTOM_MATERIAL_CALLBACK.
bool combine_materials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                       const btCollisionObjectWrapper* w1, int, int index1) {
    // The index arguments name a compound's child, so each part of a body brings its own material
    // instead of one for the whole body.
    const Collider* a = PhysicsWorldImpl::collider_of(w0, index0);
    const Collider* b = PhysicsWorldImpl::collider_of(w1, index1);
    if (!a || !b) return false;
    const PhysicMaterial& ma = a->material();
    const PhysicMaterial& mb = b->material();
    cp.m_combinedFriction = PhysicMaterial::combine(ma.friction, ma.friction_combine, mb.friction, mb.friction_combine);
    cp.m_combinedRestitution =
        PhysicMaterial::combine(ma.bounciness, ma.bounce_combine, mb.bounciness, mb.bounce_combine);
    return true;
}

// The limit is on the squared distance: 1e-12 square metres means points less than a micrometre
// apart.
bool near_equal(const Vector3& a, const Vector3& b) { return (a - b).sqr_magnitude() < 1e-12f; }

}  // namespace

float PhysicMaterial::combine(float a, PhysicMaterialCombine ca, float b, PhysicMaterialCombine cb) {
    // The enumerators are declared in order of priority, so the greater one wins. Friction 0.6
    // with average against 0 with minimum picks minimum and gives 0. Reordering the enum would
    // change these results.
    switch (ca > cb ? ca : cb) {
        case PhysicMaterialCombine::average: return 0.5f * (a + b);
        case PhysicMaterialCombine::minimum: return std::fmin(a, b);
        case PhysicMaterialCombine::multiply: return a * b;
        case PhysicMaterialCombine::maximum: return std::fmax(a, b);
    }
    // Reached only if the enum holds a value outside its four names; it then counts as average.
    return 0.5f * (a + b);
}

// ---- PairSet ----------------------------------------------------------------------

void PairSet::clear() {
    if (count_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), Slot{0, -1});
    count_ = 0;
}

// Starts at 1024 slots and doubles from there, which keeps the size a power of two as the masks in
// insert and contains require. The entries are inserted again because their slots depend on the
// size. References handed out by insert are invalid afterwards.
void PairSet::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, -1});
    count_ = 0;
    for (const Slot& s : old)
        if (s.key) {
            bool inserted;
            insert(s.key, inserted).value = s.value;
        }
}

// Finds the key or claims the first free slot after its hash, stepping linearly and wrapping at
// the end. A new entry starts with value -1. Key 0 marks a free slot and so must not be inserted.
// The returned reference holds only until the next insert, which may grow the table.
PairSet::Slot& PairSet::insert(uint64_t key, bool& inserted) {
    // Keeps the table at most half full: with 1024 slots, the call that finds 512 entries computes
    // 1026 and grows first. The free slots this leaves are also what ends the probe loops here and
    // in contains.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const size_t m = slots_.size() - 1;
    for (size_t i = mix(key) & m;; i = (i + 1) & m) {
        Slot& s = slots_[i];
        if (s.key == key) {
            inserted = false;
            return s;
        }
        if (s.key == 0) {
            s.key = key;
            s.value = -1;
            ++count_;
            inserted = true;
            return s;
        }
    }
}

// Follows the same probe path as insert; a free slot ends the search, since insert would have used
// it. Entries are never removed singly, only by clear, so no gap can hide a key further along.
bool PairSet::contains(uint64_t key) const {
    if (slots_.empty()) return false;
    const size_t m = slots_.size() - 1;
    for (size_t i = mix(key) & m;; i = (i + 1) & m) {
        const Slot& s = slots_[i];
        if (s.key == key) return true;
        if (s.key == 0) return false;
    }
}

// ---- the world --------------------------------------------------------------------------

PhysicsWorldImpl::PhysicsWorldImpl(PhysicsWorld& o) : owner(o) {
    // Static colliders keep their boxes unless moved (we refresh those ourselves).
    world.setForceUpdateAllAabbs(false);
    world.setGravity(to_bt(o.gravity()));
    gContactAddedCallback = combine_materials;
    begun.reserve(64);
    sweep_candidates.reserve(64);  // what a sweep or a particle's path may meet, found anew each query
}

// Works on copies of the lists, because each remove call erases from the list it would be walking.
// Joints go first, as their constraints refer to the bodies; colliders go next, while the bodies
// they detach from still exist.
PhysicsWorldImpl::~PhysicsWorldImpl() {
    // Components outlive a world only if the scene is torn down in an odd
    // order; leave them without Bullet objects rather than dangling.
    for (Joint* j : std::vector<Joint*>(joints)) remove_joint(*j);
    for (Collider* c : std::vector<Collider*>(colliders)) remove_collider(*c);
    for (RigidBody* b : std::vector<RigidBody*>(bodies)) remove_body(*b);
}

// For a compound the child index selects the part, and an index outside its children gives null.
// For any other shape the index is ignored, so a mesh's triangle number can be passed without
// harm. The answer is the pointer place_collider stored on the shape.
Collider* PhysicsWorldImpl::collider_of(const btCollisionObject* o, int child_index) {
    if (!o) return nullptr;
    const btCollisionShape* s = o->getCollisionShape();
    if (!s) return nullptr;
    if (s->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        auto* cs = static_cast<const btCompoundShape*>(s);
        if (child_index < 0 || child_index >= cs->getNumChildShapes()) return nullptr;
        s = cs->getChildShape(child_index);
    }
    return static_cast<Collider*>(s->getUserPointer());
}

Collider* PhysicsWorldImpl::collider_of(const btCollisionObjectWrapper* w, int child_index) {
    // The wrapper's shape is the leaf (a compound's child); triangles of a
    // mesh are made on the fly and carry no pointer, so fall back to the object.
    if (void* p = w->getCollisionShape()->getUserPointer()) return static_cast<Collider*>(p);
    return collider_of(w->getCollisionObject(), child_index);
}

// ---- registration -----------------------------------------------------------------------

void PhysicsWorldImpl::add_body(RigidBody& b) {
    b.world_ = &owner;
    b.index_in_world_ = static_cast<uint32_t>(bodies.size());
    bodies.push_back(&b);
    b.shape_dirty_ = true;
    structure_dirty = order_dirty = true;
    // Colliders below it may belong to it now (every one, active or not).
    auto recheck = [this](auto& self, const GameObject& o) -> void {
        for (const auto& comp : o.components())
            if (Collider* c = component_cast<Collider>(comp.get()))
                if (c->world_ == &owner) c->recheck_ = true;
        for (const Transform* t : o.transform().children()) self(self, t->game_object());
    };
    recheck(recheck, b.game_object());
    joints_wait_for(b);
}

// Leaves no pointer to the body behind in joints, colliders or the write order. Its colliders
// become dirty, so the next flush gives them to another body above them or places them on their
// own.
void PhysicsWorldImpl::remove_body(RigidBody& b) {
    take_body_out(b);
    for (Joint* j : joints)
        if (j->built_a_ == &b || j->built_b_ == &b) drop_joint(*j);
    for (Collider* c : b.colliders_) {
        c->body_ = nullptr;
        c->child_index_ = -1;
        c->dirty_ = true;
    }
    b.colliders_.clear();
    for (Collider* c : colliders)
        if (c->body_ == &b) {  // triggers that followed it
            c->body_ = nullptr;
            c->dirty_ = true;
        }
    // Covers a body that was already out of Bullet's world, for which take_body_out returned
    // without reading anything. The velocity stays in the component for a later return to a world.
    if (b.body_ && !b.body_->isKinematicObject()) {
        b.velocity_ = from_bt(b.body_->getLinearVelocity());
        b.angular_velocity_ = from_bt(b.body_->getAngularVelocity());
    }
    // The body goes before the compound, because it still points at that shape.
    b.body_.reset();
    b.compound_.reset();
    bodies.erase(std::find(bodies.begin(), bodies.end(), &b));
    // Erasing shifted the later bodies down by one, so the stored indices are renumbered to match
    // the list.
    for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->index_in_world_ = static_cast<uint32_t>(i);
    write_order.erase(std::remove(write_order.begin(), write_order.end(), &b), write_order.end());
    b.world_ = nullptr;
    structure_dirty = order_dirty = true;
}

// Each entry into the world brings a fresh id. A collider that leaves and returns therefore
// matches no pair recorded under its old id, and touching the same thing again counts as a new
// contact.
void PhysicsWorldImpl::add_collider(Collider& c) {
    c.world_ = &owner;
    c.id_ = next_collider_id++;
    c.dirty_ = true;
    colliders.push_back(&c);
    c.transform().watch(c.move_watch_);
    structure_dirty = true;
}

void PhysicsWorldImpl::remove_collider(Collider& c) {
    // Detaching comes first, while the collision object or the body's compound may still point at
    // the shape freed on the next line.
    detach_collider(c);
    c.shape_.reset();
    colliders.erase(std::find(colliders.begin(), colliders.end(), &c));
    if (Transform* t = c.move_watch_.watching()) t->unwatch(c.move_watch_);
    // sync_in walks the moved list without checking who is still in the world, so a queued
    // collider has to be taken out here.
    if (c.move_queued_) {
        moved.erase(std::find(moved.begin(), moved.end(), &c));
        c.move_queued_ = false;
    }
    c.world_ = nullptr;
    c.id_ = 0;
    structure_dirty = true;
}

void PhysicsWorldImpl::collider_changed(Collider& c) {
    // Out of Bullet first, so nothing points at the old shape; rebuilt at the next flush.
    detach_collider(c);
    c.shape_.reset();
    c.dirty_ = true;
    structure_dirty = true;
}

// The flag admits each collider to the queue once, however often it moves between two steps.
// sync_in clears it when it takes the entry.
void PhysicsWorldImpl::collider_moved(Collider& c) {
    // A solid part of a body moves with the body in Bullet: the body's own
    // write-back has nothing for it to do.
    if (writing_back && c.body_ && !c.object_) return;
    if (c.move_queued_) return;
    c.move_queued_ = true;
    moved.push_back(&c);
}

void PhysicsWorldImpl::add_joint(Joint& j) {
    j.world_ = &owner;
    j.dirty_ = true;
    joints.push_back(&j);
    structure_dirty = true;
}

// The joint's links are cut before it leaves the list, so neither body keeps it in joints_.
void PhysicsWorldImpl::remove_joint(Joint& j) {
    drop_joint(j);
    joints.erase(std::find(joints.begin(), joints.end(), &j));
    j.world_ = nullptr;
}

// Drops the constraint at once but builds the new one at the next flush, so several changes in a
// row cost one rebuild.
void PhysicsWorldImpl::joint_changed(Joint& j) {
    drop_joint(j);
    j.dirty_ = true;
    structure_dirty = true;
}

// The body leaves Bullet's world until the next flush; taking it out saves its velocity, which
// rebuild_body hands back.
void PhysicsWorldImpl::body_changed(RigidBody& b) {
    take_body_out(b);
    b.shape_dirty_ = true;
    structure_dirty = true;
}

// ---- building ------------------------------------------------------------------------------

// A body destroyed this frame still carries its colliders until its farewell
// takes it out of the world at the end of the frame.
RigidBody* PhysicsWorldImpl::find_owner(const Collider& c) const {
    if (!c.may_join_body()) return nullptr;
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        for (const auto& comp : t->game_object().components()) {
            auto* rb = dynamic_cast<RigidBody*>(comp.get());
            if (rb && rb->world_ == &owner) return rb;
        }
    }
    return nullptr;
}

// Does nothing for a body that is not in Bullet's world, so callers need not check. The Bullet
// object is kept for rebuild_body to reuse.
void PhysicsWorldImpl::take_body_out(RigidBody& b) {
    if (!b.body_ || !b.body_->isInWorld()) return;
    // A body that was kinematic in Bullet (its flag may have just changed)
    // keeps the velocity of its moves, which sync_in worked out.
    if (!b.body_->isKinematicObject()) {
        b.velocity_ = from_bt(b.body_->getLinearVelocity());
        b.angular_velocity_ = from_bt(b.body_->getAngularVelocity());
    }
    // Constraints hold references to the Bullet body and are removed before it. Marking them dirty
    // makes the next flush build them again once the body is back.
    for (Joint* j : joints)
        if (j->built_a_ == &b || j->built_b_ == &b) {
            drop_joint(*j);
            j->dirty_ = true;
        }
    world.removeRigidBody(b.body_.get());
    structure_dirty = true;
}

// Undoes place_collider in any of its forms: an object of its own, a part of a body, or a trigger
// that follows a body. The shape itself stays, so a collider that only changes owner need not
// build it again.
void PhysicsWorldImpl::detach_collider(Collider& c) {
    if (c.object_) {
        world.removeCollisionObject(c.object_.get());
        c.object_.reset();
    }
    if (c.body_) {
        RigidBody& b = *c.body_;
        auto it = std::find(b.colliders_.begin(), b.colliders_.end(), &c);
        if (it != b.colliders_.end()) {
            // The body's shape still points at this collider's: take the body
            // out until the next flush builds it again without it.
            b.colliders_.erase(it);
            take_body_out(b);
            b.shape_dirty_ = true;
            structure_dirty = true;
        }
        c.body_ = nullptr;
    }
    c.child_index_ = -1;
}

// Gives the collider its shape if needed and then one of two roles. A solid collider under a body
// is only added to the body's list, and rebuild_body puts its shape to use. Triggers, characters
// and colliders without a body get a collision object of their own. The collider must have been
// detached first, or it would be listed twice.
void PhysicsWorldImpl::place_collider(Collider& c, RigidBody* body) {
    const Vector3 scale = c.transform().lossy_scale();
    c.seen_world_version_ = c.transform().world_version();
    // The scale is built into the shape, so a new scale needs a new shape. The old one is freed
    // before make_shape runs, which the mesh collider relies on when it replaces the arrays that
    // shape reads.
    if (!c.shape_ || !(c.built_scale_ == scale)) {
        c.shape_.reset();
        c.built_scale_ = scale;
        // Oversized colliders get no shape, and this flag lets sync_in try again once their scale
        // changes.
        c.too_large_ = !c.size_fits(scale);
        if (!c.too_large_) c.shape_ = c.make_shape(scale);
        if (c.shape_) c.shape_->setUserPointer(&c);
    }
    if (!c.shape_) return;  // unusable data or size, already reported
    c.body_ = body;
    if (body && !c.is_trigger_) {
        body->colliders_.push_back(&c);
        take_body_out(*body);
        body->shape_dirty_ = true;
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c.shape_.get());
    obj->setUserPointer(&c);
    obj->setUserIndex(kind_collider);
    obj->setFriction(c.material_.friction);
    obj->setRestitution(c.material_.bounciness);
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    int group, mask;
    // Four kinds of standalone object follow, differing in flags and in what they are paired with.
    // Characters are tested first, so one keeps its own groups whatever its trigger flag says.
    if (dynamic_cast<CharacterController*>(&c)) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_CHARACTER_OBJECT;
        group = groups::character;
        mask = groups::character_mask;
        obj->setActivationState(DISABLE_DEACTIVATION);
    } else if (c.is_trigger_ && body) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        group = groups::body_trigger;
        mask = groups::all;
        // Bullet skips a pair in which both objects are inactive. Keeping this trigger awake means
        // that it still notices a sleeping body it is carried into.
        obj->setActivationState(DISABLE_DEACTIVATION);
    } else if (c.is_trigger_) {
        flags |= btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        group = groups::static_trigger;
        mask = groups::static_trigger_mask;
        obj->setActivationState(ISLAND_SLEEPING);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        group = groups::fixed;
        mask = groups::fixed_mask;
        obj->setActivationState(ISLAND_SLEEPING);
    }
    obj->setCollisionFlags(flags);
    Vector3 p;
    Quaternion q;
    c.shape_world_pose(p, q);
    obj->setWorldTransform(to_bt(p, q));
    obj->setInterpolationWorldTransform(obj->getWorldTransform());
    // Recorded so that refresh_standalone sees no change until the collider really moves.
    c.seen_position_ = p;
    c.seen_rotation_ = q;
    c.object_ = std::move(obj);
    world.addCollisionObject(c.object_.get(), group, mask);
}

// Gathers the body's parts, settles the centre of mass, makes the shape and inertia, and puts the
// body back into Bullet with its saved velocity. It runs from flush after the colliders are
// placed, since it needs their shapes. The existing btRigidBody is reused when there is one.
void PhysicsWorldImpl::rebuild_body(RigidBody& b) {
    b.shape_dirty_ = false;
    take_body_out(b);
    Transform& t = b.transform();
    const Vector3 pos = t.position();
    const Quaternion rot = t.rotation();
    const Quaternion inv = rot.inverse();

    // Each collider's pose relative to the body's object, in metres.
    std::vector<BodyPart>& parts = body_parts;  // the world's, reused by every rebuild
    parts.clear();
    parts.reserve(b.colliders_.size());
    float total_volume = 0;
    Vector3 weighted;
    for (Collider* c : b.colliders_) {
        Vector3 cp;
        Quaternion cq;
        c->shape_world_pose(cp, cq);
        BodyPart part{c, inv * (cp - pos), (inv * cq).normalized()};
        parts.push_back(part);
        const float v = c->volume(c->built_scale_);
        total_volume += v;
        weighted += part.p * v;
    }
    // The centre is the average of the part positions weighted by volume: volume 1 at x 0 and
    // volume 3 at x 4 give (0 + 12) / 4 = 3. If the volumes sum to zero it is the plain average,
    // and without parts it is the object's origin. A centre set by hand is left alone.
    if (b.automatic_center_of_mass_) {
        if (total_volume > 0) b.center_of_mass_ = weighted / total_volume;
        else if (!parts.empty()) {
            Vector3 sum;
            for (const BodyPart& p : parts) sum += p.p;
            b.center_of_mass_ = sum / static_cast<float>(parts.size());
        } else b.center_of_mass_ = Vector3::zero();
    }
    const Vector3 com = b.center_of_mass_;

    // One collider centred on the centre of mass needs no compound.
    btCollisionShape* shape = &empty_shape;
    std::unique_ptr<btCompoundShape> compound;
    if (parts.size() == 1 && near_equal(parts[0].p, com) && Quaternion::angle(parts[0].q, Quaternion::identity()) < 1e-3f) {
        shape = parts[0].c->shape_.get();
        parts[0].c->child_index_ = -1;
    } else if (!parts.empty()) {
        // Bullet places a body by its centre of mass, so the children are shifted by -com. More
        // than 8 parts make the compound keep a tree of its children, so that it need not test
        // each one. The offsets are stored for sync_in to compare with later.
        compound = std::make_unique<btCompoundShape>(parts.size() > 8, static_cast<int>(parts.size()));
        for (size_t i = 0; i < parts.size(); ++i) {
            compound->addChildShape(to_bt(parts[i].p - com, parts[i].q), parts[i].c->shape_.get());
            parts[i].c->child_index_ = static_cast<int>(i);
            parts[i].c->local_offset_ = parts[i].p - com;
            parts[i].c->local_rotation_ = parts[i].q;
        }
        shape = compound.get();
    }

    btVector3 inertia(0, 0, 0);
    const float mass = b.is_kinematic_ ? 0.0f : b.simulated_mass();
    if (!b.is_kinematic_) {
        // An empty shape has no extent to compute inertia from, and zero inertia would leave the
        // body unable to turn. 0.1 times the mass equals a solid ball of radius 0.5 m: 0.4 * m *
        // 0.25.
        if (shape == &empty_shape) inertia = btVector3(1, 1, 1) * (0.1f * mass);
        else shape->calculateLocalInertia(mass, inertia);
    }

    // Object pose to Bullet pose: the origin moves to the centre of mass and the rotation stays.
    // write_back applies the reverse.
    const btTransform frame = to_bt(pos + rot * com, rot);
    if (!b.body_) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = frame;
        b.body_ = std::make_unique<btRigidBody>(info);
        // Starting with both poses equal keeps the first interpolated frame from blending in a
        // pose the body never had.
        b.previous_position_ = b.current_position_ = pos;
        b.previous_rotation_ = b.current_rotation_ = rot;
    } else {
        b.body_->setCollisionShape(shape);
        b.body_->setMassProps(mass, inertia);
        b.body_->setWorldTransform(frame);
    }
    b.compound_ = std::move(compound);  // frees the old compound after the body stopped pointing at it
    btRigidBody& body = *b.body_;
    body.setInterpolationWorldTransform(frame);
    body.setUserPointer(&b);
    body.setUserIndex(kind_body);
    int flags = body.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    // Bullet marks a body of mass 0 as static by itself. A kinematic body has mass 0 here, so that
    // flag is cleared before the kinematic one is set; clearing both also frees a body that has
    // just become dynamic.
    flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.is_kinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body.setCollisionFlags(flags);
    if (parts.size() == 1 && shape != &empty_shape) {
        body.setFriction(parts[0].c->material_.friction);
        body.setRestitution(parts[0].c->material_.bounciness);
    }

    // Continuous detection: a swept sphere a little smaller than the body's
    // thinnest side, used once the body moves more than half of that per step.
    if (b.collision_detection_ == CollisionDetectionMode::continuous && shape != &empty_shape) {
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        const btVector3 e = mx - mn;
        // A body 1 by 1 by 0.2 m gives thin 0.2, so sweeping begins above 0.1 m per step with a
        // sphere of radius 0.08. The floor of 0.01 keeps both values above zero for flat shapes,
        // as a threshold of 0 turns the sweep off.
        const float thin = std::fmax(0.01f, std::fmin(e.x(), std::fmin(e.y(), e.z())));
        body.setCcdMotionThreshold(thin * 0.5f);
        body.setCcdSweptSphereRadius(thin * 0.4f);
    } else {
        body.setCcdMotionThreshold(0);
        body.setCcdSweptSphereRadius(0);
    }

    apply_body_settings(b);
    if (b.is_kinematic_) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.forceActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(&body, groups::kinematic, groups::kinematic_mask);
    } else {
        // Restores what take_body_out saved, so a rebuild in mid-flight does not stop the body.
        // The sleep timer restarts as well, and the body has to come to rest again before it
        // sleeps.
        body.setLinearVelocity(to_bt(b.velocity_));
        body.setAngularVelocity(to_bt(b.angular_velocity_));
        body.forceActivationState(b.may_sleep() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
        body.setDeactivationTime(0);
        world.addRigidBody(&body, groups::dynamic, groups::all);
    }
    if (!b.use_gravity_ || b.is_kinematic_) body.setGravity(btVector3(0, 0, 0));
    // Matches the pose just given to Bullet; the next sync_in would otherwise take the difference
    // for a move by game code.
    b.seen_position_ = pos;
    b.seen_rotation_ = rot;
    b.seen_world_version_ = t.world_version();
    b.kinematic_since_ = owner.scene().time().time();
    b.kinematic_frame_ = owner.scene().frame_count();
    // flush handles joints after bodies, so those marked here are rebuilt in the same flush.
    joints_wait_for(b);
}

// A body that joins or is rebuilt is taken up by the joints still waiting for
// one and by those built on it. Joints between other bodies stay as they are:
// rebuilding them would wake what they hold and reset their solver's warm
// start every time a shell or a crate comes into the world.
void PhysicsWorldImpl::joints_wait_for(RigidBody& b) {
    for (Joint* j : joints)
        if (!j->constraint_ || j->built_a_ == &b || j->built_b_ == &b) j->dirty_ = true;
}

// Pushes mass, drag, sleep and gravity settings to an existing Bullet body without taking it out
// of the world. A body not built yet is skipped, because rebuild_body calls this once it exists.
void PhysicsWorldImpl::apply_body_settings(RigidBody& b) {
    if (!b.body_) return;
    btRigidBody& body = *b.body_;
    if (!b.is_kinematic_) {
        btVector3 inertia(0, 0, 0);
        btCollisionShape* shape = body.getCollisionShape();
        const float mass = b.simulated_mass();
        if (shape == &empty_shape) inertia = btVector3(1, 1, 1) * (0.1f * mass);
        else shape->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
    }
    // Drag d per second: Bullet damps by (1 - k)^dt, so k = 1 - e^-d gives v·e^(-d·t).
    body.setDamping(1.0f - std::exp(-b.drag_), 1.0f - std::exp(-b.angular_drag_));
    // A factor of zero cancels the turning that contacts, joints and torques would cause, while
    // movement stays free.
    body.setAngularFactor(b.freeze_rotation_ ? btVector3(0, 0, 0) : btVector3(1, 1, 1));
    body.setSleepingThresholds(b.sleep_threshold_, b.sleep_angular_threshold_);
    int flags = body.getFlags();
    if (b.use_gravity_) flags &= ~BT_DISABLE_WORLD_GRAVITY;
    else flags |= BT_DISABLE_WORLD_GRAVITY;
    body.setFlags(flags);
    body.setGravity(b.use_gravity_ && !b.is_kinematic_ ? world.getGravity() : btVector3(0, 0, 0));
    // The forced call is needed because Bullet's ordinary setter will not change a state of
    // DISABLE_DEACTIVATION. The second branch brings a body back to normal sleeping when the
    // setting allows it again.
    if (b.is_kinematic_ || !b.may_sleep()) body.forceActivationState(DISABLE_DEACTIVATION);
    else if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
    // A sleeping body would not feel the new settings until something else woke it.
    body.activate(true);
}

// Can be called on a joint that was never built; there is then nothing to undo. The dirty flag is
// left alone, so the caller decides whether the joint is to be built again.
void PhysicsWorldImpl::drop_joint(Joint& j) {
    if (j.constraint_) {
        world.removeConstraint(j.constraint_.get());
        j.constraint_.reset();
        // A body that slept held by the joint moves on its own from the next step.
        for (RigidBody* b : {j.built_a_, j.built_b_})
            if (b && b->body_) b->body_->activate(true);
    }
    auto unlink = [&j](RigidBody* b) {
        if (b) b->joints_.erase(std::remove(b->joints_.begin(), b->joints_.end(), &j), b->joints_.end());
    };
    unlink(j.built_a_);
    unlink(j.built_b_);
    j.built_a_ = j.built_b_ = nullptr;
}

// Makes the constraint once both bodies are in Bullet's world; until then it returns with no
// constraint. joints_wait_for marks such joints dirty again whenever a body comes in, which is
// what makes clearing the flag on the first line correct.
void PhysicsWorldImpl::build_joint(Joint& j) {
    j.dirty_ = false;
    drop_joint(j);
    RigidBody* a = j.game_object().get_component<RigidBody>();
    if (!a || a->world_ != &owner || !a->body_ || !a->body_->isInWorld()) {
        if (!a) Log::error(str(j.game_object().path(), ": ", j.type_name(), " needs a RigidBody on the same object"));
        return;  // built when the body comes into the world
    }
    RigidBody* b = j.connected_body_.get();
    if (j.connected_body_.index() != 0 && !b) return;  // its connected body is gone: it holds nothing
    if (b && (b->world_ != &owner || !b->body_ || !b->body_->isInWorld())) return;
    if (b == a) {
        Log::error(str(j.game_object().path(), ": ", j.type_name(), " is connected to its own body"));
        return;
    }
    Transform& t = j.transform();
    Vector3 local_axis = Vector3::right();
    Joint::unit_axis(j.axis_, local_axis);
    // A single non-finite anchor would spread through the constraint to both bodies, so the
    // object's origin is used instead.
    const Vector3 anchor = j.anchor_.is_finite() ? j.anchor_ : Vector3::zero();
    // The joint's own frame in the world: its axes come from the object's rotation and the local
    // axis, its origin is the anchor.
    const btTransform joint_world(to_bt(t.rotation() * j.local_frame(local_axis)), to_bt(t.transform_point(anchor)));
    // A body's Bullet frame is its object's pose moved to the centre of mass.
    auto in_body = [](const RigidBody& r, const btTransform& in_object) {
        return btTransform(btQuaternion::getIdentity(), to_bt(-r.center_of_mass_)) * in_object;
    };
    auto object_pose = [](const RigidBody& r) { return to_bt(r.transform().position(), r.transform().rotation()); };
    const btTransform frame_a = in_body(*a, object_pose(*a).inverse() * joint_world);
    // The rest pose, in the connected body's object space (the world's
    // without one), outlives rebuilds of either body: a ragdoll's bones made
    // dynamic in any pose keep the limits they were laid out with.
    if (!j.has_rest_) {
        const btTransform rest = b ? object_pose(*b).inverse() * joint_world : joint_world;
        j.rest_position_ = from_bt(rest.getOrigin());
        j.rest_rotation_ = from_bt(rest.getRotation());
        j.has_rest_ = true;
    }
    const btTransform rest = to_bt(j.rest_position_, j.rest_rotation_);
    // Side a is measured from the current pose and side b from the stored rest pose. If the bodies
    // have moved apart since, the constraint pulls them toward the original layout instead of
    // adopting the present one.
    const btTransform frame_b = b ? in_body(*b, rest) : rest;
    // Without a connected body the far side is Bullet's fixed body, so the joint holds to a point
    // in the world.
    j.constraint_ = j.make_constraint(*a->body_, b ? *b->body_ : btTypedConstraint::getFixedBody(), frame_a, frame_b);
    // The true switches off collisions between the two linked bodies, which often overlap at the
    // joint.
    world.addConstraint(j.constraint_.get(), true);
    j.built_a_ = a;
    j.built_b_ = b;
    a->joints_.push_back(&j);
    if (b) b->joints_.push_back(&j);
    a->body_->activate(true);
    if (b) b->body_->activate(true);
}

// Applies the pending structural changes. The order matters: a collider's placing marks its body,
// a body's rebuild marks its joints, and a joint needs both bodies in the world. Queries and steps
// both begin with it, so with nothing dirty it costs one version check and one flag test.
void PhysicsWorldImpl::flush() {
    // An object moved to another parent may have left its body or come under
    // one: every collider looks again for the body above it.
    if (const uint64_t hv = owner.scene().hierarchy_version(); hv != seen_hierarchy) {
        seen_hierarchy = hv;
        for (Collider* c : colliders) c->recheck_ = true;
        structure_dirty = order_dirty = true;
    }
    if (!structure_dirty) return;
    // Cleared before the work, so that a change raised during it is kept for the next flush.
    structure_dirty = false;
    for (size_t i = 0; i < colliders.size(); ++i) {
        Collider& c = *colliders[i];
        if (!c.dirty_ && !c.recheck_) continue;
        c.recheck_ = false;
        RigidBody* body = find_owner(c);
        // A recheck that finds the same body leaves the collider where it is, so reparenting
        // elsewhere in the scene does not rebuild it.
        if (!c.dirty_ && body == c.body_) continue;
        detach_collider(c);
        c.dirty_ = false;
        place_collider(c, body);
    }
    for (RigidBody* b : bodies)
        if (b->shape_dirty_ || !b->body_ || !b->body_->isInWorld()) rebuild_body(*b);
    for (Joint* j : joints)
        if (j->dirty_) build_joint(*j);
    if (order_dirty) {
        order_dirty = false;
        for (RigidBody* b : bodies) {
            b->depth_ = 0;
            for (const Transform* t = b->transform().parent(); t; t = t->parent()) ++b->depth_;
        }
        // Parents come before children. Writing a parent's pose moves its children too, so a child
        // body has to be written afterwards to end up at its own simulated pose. The stable sort
        // keeps bodies of equal depth in the order they joined.
        write_order = bodies;
        // In the world's own scratch: bodies join and leave with every shell.
        stable_sort_by_key(write_order, [](const RigidBody* r) { return r->depth_; }, write_order_sort);
    }
}

// ---- the step ------------------------------------------------------------------------------

void PhysicsWorldImpl::refresh_standalone(Collider& c, bool force) {
    if (!c.object_) return;
    Vector3 p;
    Quaternion q;
    c.shape_world_pose(p, q);
    if (!force && p == c.seen_position_ && q == c.seen_rotation_) return;
    c.seen_position_ = p;
    c.seen_rotation_ = q;
    c.object_->setWorldTransform(to_bt(p, q));
    // Bullet refreshes only active objects by itself here, so a static one would keep its old
    // bounds and be missed at its new place.
    world.updateSingleAabb(c.object_.get());
}

void PhysicsWorldImpl::move_kinematic_bounds(btRigidBody& body) {
    btVector3 lo, hi;
    body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
    const btVector3 touch(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    lo -= touch;
    hi += touch;
    const auto* proxy = static_cast<const btDbvtProxy*>(body.getBroadphaseHandle());
    if (!proxy || !proxy->leaf) {
        world.updateSingleAabb(&body);
        return;
    }
    const btDbvtVolume& held = proxy->leaf->volume;
    const btVector3 &held_lo = held.Mins(), &held_hi = held.Maxs();
    if (held_lo.x() <= lo.x() && held_lo.y() <= lo.y() && held_lo.z() <= lo.z() && hi.x() <= held_hi.x() &&
        hi.y() <= held_hi.y() && hi.z() <= held_hi.z())
        return;  // still inside the box it stands in
    const btVector3 margin(k_kinematic_bounds_margin, k_kinematic_bounds_margin, k_kinematic_bounds_margin);
    broadphase.setAabb(body.getBroadphaseHandle(), lo - margin, hi + margin, &dispatcher);
}

void PhysicsWorldImpl::sync_in(float step_seconds) {
    const uint64_t frame_now = owner.scene().frame_count();
    const double now = owner.scene().time().time();
    for (RigidBody* rb : bodies) {
        RigidBody& b = *rb;
        if (!b.body_) continue;
        Transform& t = b.transform();
        b.pre_step_velocity_ = from_bt(b.body_->getLinearVelocity());
        // Not moved since physics last wrote or read it: nothing to push.
        bool changed = b.has_move_target_ || t.world_version() != b.seen_world_version_;
        Vector3 p;
        Quaternion q;
        if (changed) {
            p = b.has_move_target_ ? b.move_target_position_ : t.position();
            q = b.has_move_target_ ? b.move_target_rotation_ : t.rotation();
            if (p == b.seen_position_ && q == b.seen_rotation_) {
                if (!b.has_move_target_) b.seen_world_version_ = t.world_version();
                changed = false;
            }
        }
        if (!changed) {
            if (b.is_kinematic_ && b.kinematic_frame_ != frame_now) {
                // A whole frame went by without a move: it stands still.
                b.velocity_ = b.angular_velocity_ = Vector3::zero();
                b.kinematic_since_ = now;
                b.kinematic_frame_ = frame_now;
            }
            continue;
        }
        const btTransform frame = to_bt(p + q * b.center_of_mass_, q);
        btRigidBody& body = *b.body_;
        if (b.is_kinematic_) {
            // Bullet turns the move from the last pose into a velocity for the
            // step, so what is in the way gets pushed. The body's own velocity
            // is the move over the time it took: a move_position over the
            // step; a transform that game code sets once a frame over the
            // frames since its last move, so it gets its true speed however
            // many steps the frames have. A body made dynamic goes on at it.
            const double since = now - b.kinematic_since_;
            const btScalar over = static_cast<btScalar>(b.has_move_target_ || !(since > 0) ? step_seconds : since);
            btVector3 linear, angular;
            const btTransform from = to_bt(b.seen_position_ + b.seen_rotation_ * b.center_of_mass_, b.seen_rotation_);
            btTransformUtil::calculateVelocity(from, frame, over, linear, angular);
            b.velocity_ = from_bt(linear);
            b.angular_velocity_ = b.freeze_rotation_ ? Vector3::zero() : from_bt(angular);
            b.kinematic_since_ = now;
            b.kinematic_frame_ = frame_now;
            body.setWorldTransform(frame);
            move_kinematic_bounds(body);
        } else {
            body.setWorldTransform(frame);
            body.setInterpolationWorldTransform(frame);
            body.activate(true);
            b.previous_position_ = b.current_position_ = p;
            b.previous_rotation_ = b.current_rotation_ = q;
            world.updateSingleAabb(&body);
        }
        if (b.has_move_target_) {
            // The object follows its body at once; reading it back keeps the
            // comparison exact.
            t.set_position_and_rotation(p, q);
            b.has_move_target_ = false;
        }
        b.seen_position_ = t.position();
        b.seen_rotation_ = t.rotation();
        b.seen_world_version_ = t.world_version();
    }
    // Only the colliders that heard of a move: one that stays put costs nothing.
    for (size_t k = 0; k < moved.size(); ++k) {
        Collider* c = moved[k];
        c->move_queued_ = false;
        const Transform& t = c->transform();
        if (!c->object_ && !c->body_) {  // not placed; one too large tries again at a new scale
            if (c->too_large_ && !(t.lossy_scale() == c->built_scale_)) collider_changed(*c);
            continue;
        }
        const uint32_t version = t.world_version();
        if (version == c->seen_world_version_) continue;
        if (!(t.lossy_scale() == c->built_scale_)) {
            collider_changed(*c);  // rebuilt at its new size by the flush below
            continue;
        }
        refresh_standalone(*c, false);
        c->seen_world_version_ = version;
    }
    moved.clear();
    // Child colliders of a body that game code moved relative to the body.
    for (RigidBody* b : bodies) {
        if (!b->compound_ || !b->body_ || !b->body_->isInWorld()) continue;
        const Vector3 pos = b->transform().position();
        const Quaternion inv = b->transform().rotation().inverse();
        bool moved = false;
        for (Collider* c : b->colliders_) {
            if (&c->game_object() == &b->game_object() || c->child_index_ < 0) continue;
            // Moving the body moves its child colliders' transforms too, so
            // an unchanged version means an unchanged offset.
            const uint32_t version = c->transform().world_version();
            if (version == c->seen_offset_version_) continue;
            c->seen_offset_version_ = version;
            Vector3 cp;
            Quaternion cq;
            c->shape_world_pose(cp, cq);
            const Vector3 lp = inv * (cp - pos) - b->center_of_mass_;
            const Quaternion lq = (inv * cq).normalized();
            if (near_equal(lp, c->local_offset_) && Quaternion::angle(lq, c->local_rotation_) < 1e-3f) continue;
            c->local_offset_ = lp;
            c->local_rotation_ = lq;
            b->compound_->updateChildTransform(c->child_index_, to_bt(lp, lq), false);
            moved = true;
        }
        if (moved) {
            b->compound_->recalculateLocalAabb();
            world.updateSingleAabb(b->body_.get());
        }
    }
    flush();
}

void PhysicsWorldImpl::check_bodies() {
    for (RigidBody* rb : bodies) {
        RigidBody& b = *rb;
        if (!b.body_ || !b.body_->isInWorld()) continue;
        btRigidBody& body = *b.body_;
        const btTransform& f = body.getWorldTransform();
        const Vector3 p = from_bt(f.getOrigin()), v = from_bt(body.getLinearVelocity()), w = from_bt(body.getAngularVelocity());
        const Quaternion q = from_bt(f.getRotation());
        if (p.is_finite() && q.is_finite() && v.is_finite() && w.is_finite()) continue;
        b.warn_once("non-finite step", "came out of the physics step at ", p, " turned ", q, " moving at ", v, " m/s and ", w,
                    " rad/s; it is put back where it was, at rest");
        // The object still holds the pose from before the step.
        const btTransform frame = to_bt(b.seen_position_ + b.seen_rotation_ * b.center_of_mass_, b.seen_rotation_);
        body.setWorldTransform(frame);
        body.setInterpolationWorldTransform(frame);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
        body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
        body.clearForces();
        world.updateSingleAabb(&body);
    }
}

// Copies the simulated poses to the Transforms, parents first, and shifts the interpolation pair
// along by one step. Sleeping and kinematic bodies are not written; their current pose is the one
// last seen. The writing_back flag keeps collider_moved from queueing solid parts for moves made
// here.
void PhysicsWorldImpl::write_back() {
    writing_back = true;
    for (RigidBody* rb : write_order) {
        RigidBody& b = *rb;
        if (!b.body_) continue;
        btRigidBody& body = *b.body_;
        b.previous_position_ = b.current_position_;
        b.previous_rotation_ = b.current_rotation_;
        if (!b.is_kinematic_ && body.isActive()) {
            const btTransform& f = body.getWorldTransform();
            const Quaternion q = from_bt(f.getRotation());
            // Undoes the shift to the centre of mass: a Bullet origin at (0,5,0) with the centre
            // at (0,1,0) and no rotation puts the object at (0,4,0).
            const Vector3 p = from_bt(f.getOrigin()) - q * b.center_of_mass_;
            Transform& t = b.transform();
            t.set_position_and_rotation(p, q);
            // Read back from the Transform because a parent's pose can round the value. The
            // comparison in sync_in is exact and needs what the Transform really returns.
            b.seen_position_ = t.position();
            b.seen_rotation_ = t.rotation();
            b.seen_world_version_ = t.world_version();
        }
        b.current_position_ = b.seen_position_;
        b.current_rotation_ = b.seen_rotation_;
        if (b.is_kinematic_) continue;
        b.velocity_ = from_bt(body.getLinearVelocity());
        b.angular_velocity_ = from_bt(body.getAngularVelocity());
    }
    writing_back = false;
}

// Turns Bullet's contact points into pairs of colliders and records those that did not touch in
// the step before. current_pairs holds all touching pairs, begun only the new ones with their
// points. A pair that parts for one step counts as new when it meets again.
void PhysicsWorldImpl::collect_contacts() {
    std::swap(previous_pairs, current_pairs);
    current_pairs.clear();
    begun.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // One manifold covers two whole objects. If either is a compound, its points can belong to
        // different child colliders, so the pair is looked up for each point; otherwise the first
        // lookup serves the whole manifold.
        const bool per_point = o0->getCollisionShape()->getShapeType() == COMPOUND_SHAPE_PROXYTYPE ||
                               o1->getCollisionShape()->getShapeType() == COMPOUND_SHAPE_PROXYTYPE;
        Collider* ca = nullptr;
        Collider* cb = nullptr;
        PairSet::Slot* slot = nullptr;
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            // Bullet keeps points that are near but not yet touching; those more than a centimetre
            // apart do not count.
            if (pt.getDistance() > k_touch_distance) continue;
            if (per_point || !slot) {
                ca = collider_of(o0, pt.m_index0);
                cb = collider_of(o1, pt.m_index1);
                if (!ca || !cb) continue;
                if (ca->body_ && ca->body_ == cb->body_) continue;  // a body's trigger inside the body itself
                bool inserted;
                slot = &current_pairs.insert(pair_key(ca, cb), inserted);
                if (inserted && !previous_pairs.contains(slot->key)) {
                    // The slot holds the pair's index in begun, so that points from other
                    // manifolds find the same record. It stays -1 for a pair that touched before,
                    // and the test below then skips its points.
                    slot->value = static_cast<int32_t>(begun.size());
                    BegunPair& bp = begun.emplace_back();
                    bp.a = ca;
                    bp.b = cb;
                    bp.count = 0;
                }
            }
            if (slot->value < 0) continue;
            BegunPair& bp = begun[static_cast<size_t>(slot->value)];
            // Points beyond the eighth are dropped, along with their share of the impulse, so a
            // wide contact reports a part of the total.
            if (bp.count >= Collision::k_max_points) continue;
            const bool flip = bp.a != ca;  // this manifold has the pair the other way round
            BegunPair::Point& out = bp.points[bp.count++];
            // Halfway between the points on the two surfaces, which differ by the separation.
            out.position = from_bt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            // Bullet's normal points from its second object to its first. Negating it when the
            // manifold is flipped makes it point from bp.b toward bp.a in each stored point.
            out.normal = from_bt(flip ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
            out.separation = pt.getDistance();
            out.impulse = pt.getAppliedImpulse();
        }
    }
}

namespace {

// To the collider's object, then to its body's object when that is another.
template <class Fn>
void send_to(Collider& to, Fn fn) {
    GameObject& o = to.game_object();
    RigidBody* rb = to.attached_rigidbody();
    Scene::deliver(o, fn);
    if (rb && &rb->game_object() != &o) Scene::deliver(rb->game_object(), fn);
}

void send_collision(Collider& to, const Collision& c) {
    send_to(to, [&c](Component& comp) { comp.on_collision_enter(c); });
}

void send_trigger(Collider& to, Collider& other) {
    send_to(to, [&other](Component& comp) { comp.on_trigger_enter(other); });
}

}  // namespace

// Reports each new pair to both sides. If either collider is a trigger, both get the trigger
// event, without points or impulse; otherwise one Collision is filled for side a, delivered, then
// mirrored for side b. It only reads begun, which keeps its contents until the next
// collect_contacts.
void PhysicsWorldImpl::dispatch_contacts() {
    // Handlers may add or remove colliders; the records hold what they need.
    auto pre_velocity = [](Collider* c) {
        RigidBody* rb = c->body_;
        // A collider without a body does not move, so it counts as having zero velocity.
        return rb ? rb->pre_step_velocity_ : Vector3::zero();
    };
    const size_t n = begun.size();
    for (size_t i = 0; i < n; ++i) {
        const BegunPair& bp = begun[i];
        Collider& a = *bp.a;
        Collider& b = *bp.b;
        if (a.is_trigger_ || b.is_trigger_) {
            send_trigger(a, b);
            send_trigger(b, a);
            continue;
        }
        Collision c;
        c.point_count = bp.count;
        Vector3 impulse;
        for (int k = 0; k < bp.count; ++k) {
            c.points[static_cast<size_t>(k)] = ContactPoint{bp.points[k].position, bp.points[k].normal, bp.points[k].separation, &a, &b};
            // Each normal points toward a, so the sum is the push on a: 2 and 3 N·s along an
            // upward normal give 5 up. Side b later receives the opposite, 5 down.
            impulse += bp.points[k].normal * bp.points[k].impulse;
        }
        c.collider = &b;
        c.rigidbody = b.attached_rigidbody();
        c.game_object = &b.game_object();
        c.this_collider = &a;
        // A crate falling at 6 m/s onto a static floor, as side a, gets 0 - (-6) = 6 upward; the
        // floor gets the negative.
        c.relative_velocity = pre_velocity(&b) - pre_velocity(&a);
        c.impulse = impulse;
        send_collision(a, c);
        // Mirrors the same points for the other side: normals turn round and the collider pointers
        // change places, while position and separation are the same from both sides.
        for (int k = 0; k < c.point_count; ++k) {
            ContactPoint& p = c.points[static_cast<size_t>(k)];
            p.normal = -p.normal;
            std::swap(p.this_collider, p.other_collider);
        }
        c.collider = &a;
        c.rigidbody = a.attached_rigidbody();
        c.game_object = &a.game_object();
        c.this_collider = &b;
        c.relative_velocity = -c.relative_velocity;
        c.impulse = -impulse;
        send_collision(b, c);
    }
}

// ---- PhysicsWorld -------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(&scene), impl_(std::make_unique<PhysicsWorldImpl>(*this)) {
#ifdef WARREN_CHECK_BODIES
    checks_bodies_ = true;
#endif
}

PhysicsWorld::~PhysicsWorld() = default;

btDiscreteDynamicsWorld& PhysicsWorld::bullet() const { return impl_->world; }

// Refuses a non-finite vector and keeps the old gravity. Bullet stores gravity per body and passes
// a new world value only to active ones, so the bodies are updated here one by one and woken; a
// sleeping crate would otherwise ignore the change.
void PhysicsWorld::set_gravity(const Vector3& g) {
    if (!g.is_finite()) {
        Log::error(str("physics: non-finite gravity ", g, " refused"));
        return;
    }
    gravity_ = g;
    impl_->world.setGravity(to_bt(g));
    for (RigidBody* b : impl_->bodies)
        if (b->body_ && b->use_gravity_ && !b->is_kinematic_) {
            b->body_->setGravity(to_bt(g));
            b->body_->activate(true);
        }
}

// Brings Bullet up to date with the Transforms outside a step. Queries alone do not: a ray cast
// right after a Transform was moved can still find the collider at its old place unless this ran
// first. Kinematic moves are taken in here too, with the fixed step as their time where none has
// passed.
void PhysicsWorld::sync_transforms() {
    impl_->flush();
    impl_->sync_in(scene_->time().fixed_delta());
}

float PhysicsWorld::interpolation_alpha() const { return scene_->physics_alpha(); }

// Runs one step in a fixed order: build what changed, push poses in, simulate, repair, copy poses
// out, gather contacts. A step of zero, below zero, NaN or infinity is ignored. Game code is not
// told of contacts here; after_physics_step does that.
void PhysicsWorld::physics_step(Scene&, float step) {
    if (!(step > 0.0f) || !std::isfinite(step)) return;
    PhysicsWorldImpl& w = *impl_;
    w.flush();
    w.sync_in(step);
    const auto t0 = std::chrono::steady_clock::now();
    // Zero substeps makes Bullet advance once by exactly `step`, without its own accumulator or
    // clock. Only this call is timed.
    w.world.stepSimulation(step, 0, step);
    bullet_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (checks_bodies_) w.check_bodies();
    w.write_back();
    w.collect_contacts();
    ++step_count_;
}

void PhysicsWorld::after_physics_step(Scene&) { impl_->dispatch_contacts(); }

int PhysicsWorld::touching_pairs() const { return static_cast<int>(impl_->current_pairs.size()); }
int PhysicsWorld::pairs_begun_last_step() const { return static_cast<int>(impl_->begun.size()); }

// Counts each collider at most once: a character before a trigger before a static one. Solid
// colliders owned by a body are left out, being part of the body count. Ownership comes from
// find_owner, so the answer is right even before the next flush has placed a new collider.
PhysicsBodyCount PhysicsWorld::body_count() const {
    PhysicsBodyCount n;
    n.rigid_bodies = static_cast<int>(impl_->bodies.size());
    for (const RigidBody* b : impl_->bodies)
        if (b->bullet_body() && b->bullet_body()->isInWorld() && !b->bullet_body()->isActive()) ++n.sleeping;
    for (const Collider* c : impl_->colliders) {
        if (dynamic_cast<const CharacterController*>(c)) ++n.characters;
        else if (c->is_trigger()) ++n.triggers;
        else if (!impl_->find_owner(*c)) ++n.static_colliders;
    }
    return n;
}

}  // namespace warren
