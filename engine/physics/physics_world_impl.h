#pragma once
// Inside the physics module only: the world's Bullet objects, its registry
// of bodies, colliders and joints, and the contact tracker.

#include <cstdint>
#include <vector>

#include "engine/core/sort.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/physics_world.h"

namespace warren {

class Collider;
class RigidBody;
class Joint;

// Open-addressing set of collider pairs (key 0 is empty), each with a value.
// Keeps its storage between steps, so a steady scene allocates nothing.
class PairSet {
public:
    struct Slot {
        uint64_t key;
        int32_t value;
    };
    void clear();
    Slot& insert(uint64_t key, bool& inserted);
    bool contains(uint64_t key) const;
    size_t size() const { return count_; }

private:
    void grow();
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// A pair that began touching in the last step, with its points as seen from `a`.
struct BegunPair {
    Collider* a = nullptr;
    Collider* b = nullptr;
    struct Point {
        Vector3 position, normal;  // normal from b toward a
        float separation;
        float impulse;
    };
    Point points[Collision::k_max_points];
    int count = 0;
};

struct PhysicsWorldImpl {
    explicit PhysicsWorldImpl(PhysicsWorld& owner);
    ~PhysicsWorldImpl();

    PhysicsWorld& owner;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btCompoundShape empty_shape{false, 0};  // what a body with no colliders is made of

    std::vector<RigidBody*> bodies;     // in the order they came into the world
    std::vector<Collider*> colliders;   // likewise
    std::vector<Joint*> joints;
    std::vector<RigidBody*> write_order;  // bodies, parents before children
    SortScratch<RigidBody*> write_order_sort;
    // A body's colliders as rebuild_body lays them out: each one's pose
    // relative to the body's object, in metres.
    struct BodyPart {
        Collider* c;
        Vector3 p;
        Quaternion q;
    };
    std::vector<BodyPart> body_parts;
    std::vector<Collider*> moved;         // colliders whose world pose may have changed since the last sync
    bool structure_dirty = false;  // something to build before the next step or query
    bool writing_back = false;     // inside write_back: the bodies' own moves
    bool order_dirty = false;
    uint64_t seen_hierarchy = 0;  // the scene's hierarchy version the colliders were placed for
    uint32_t next_collider_id = 1;

    std::vector<const btCollisionObject*> sweep_candidates;  // scratch of sweep_batch
    PairSet previous_pairs, current_pairs;
    std::vector<BegunPair> begun;

    // ---- registration by the components --------------------------------------------
    void add_body(RigidBody& b);
    void remove_body(RigidBody& b);
    void add_collider(Collider& c);
    void remove_collider(Collider& c);
    void collider_changed(Collider& c);  // shape, trigger flag
    void collider_moved(Collider& c);    // its transform or one above it moved
    void add_joint(Joint& j);
    void remove_joint(Joint& j);
    void joint_changed(Joint& j);
    // Mass, damping, gravity, freeze: applied in place, no rebuild.
    void apply_body_settings(RigidBody& b);
    // Kinematic flag, centre of mass, detection mode: the body is rebuilt.
    void body_changed(RigidBody& b);

    // ---- the step ---------------------------------------------------------------------
    void flush();    // builds what changed since the last step or query
    void sync_in(float step_seconds);  // transforms moved by game code -> Bullet
    // A moved kinematic body's broadphase box, grown only when the body leaves it.
    void move_kinematic_bounds(btRigidBody& body);
    void check_bodies();  // the world's checks_bodies
    void write_back();
    void collect_contacts();
    void dispatch_contacts();

    // ---- helpers ------------------------------------------------------------------------
    RigidBody* find_owner(const Collider& c) const;
    void detach_collider(Collider& c);
    void place_collider(Collider& c, RigidBody* owner);
    void take_body_out(RigidBody& b);  // out of Bullet, joints too
    void rebuild_body(RigidBody& b);
    void build_joint(Joint& j);
    void drop_joint(Joint& j);
    void joints_wait_for(RigidBody& b);  // marks the joints a joining or rebuilt body concerns
    void refresh_standalone(Collider& c, bool force);

    // The collider behind a collision object and, for compound bodies, a child index.
    static Collider* collider_of(const btCollisionObject* o, int child_index);
    static Collider* collider_of(const btCollisionObjectWrapper* w, int child_index);
};

}  // namespace warren
