#pragma once
// The physics world of a scene, on Bullet. One per scene, made on first use:
//   PhysicsWorld& physics = PhysicsWorld::of(scene);
//
// Each physics step (Scene::frame calls it after every fixed_update):
//   physics_step: pushes the transforms that game code moved into Bullet
//     (dynamic bodies are teleported, kinematic ones are moved so that they
//     push what is in their way), steps Bullet once by the step length, and
//     writes the poses of moving dynamic bodies back to their objects;
//   after_physics_step: on_collision_enter / on_trigger_enter for every pair
//     of colliders that began touching in that step.
//
// Queries see the world as of the last step plus the colliders and bodies
// added since; transforms moved by game code since the last step reach the
// queries only after sync_transforms() or the next step.
//
// No NaN or infinite value reaches Bullet: every setter refuses one with a
// message naming the object and keeps the old value. Nor do finite values
// Bullet's floats cannot take (see k_max_mass and k_max_collider_size).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/scene.h"

class btDiscreteDynamicsWorld;

namespace warren {

class Collider;
struct PhysicsWorldImpl;

// What a physics world holds, for read-outs such as the F3 overlay.
struct PhysicsBodyCount {
    int rigid_bodies = 0;      // dynamic and kinematic
    int sleeping = 0;          // of the rigid bodies: at rest, not simulated until something wakes them
    int static_colliders = 0;  // solid colliders with no body above them: walls, floors, props that never move
    int triggers = 0;
    int characters = 0;        // character controllers
    int colliders() const { return static_colliders + triggers + characters; }
};

class PhysicsWorld final : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static PhysicsWorld& of(Scene& scene) { return scene.service<PhysicsWorld>(); }

    // ---- settings --------------------------------------------------------------
    // m/s², default (0, -9.81, 0).
    Vector3 gravity() const { return gravity_; }
    void set_gravity(const Vector3& g);
    // Whether queries with QueryTriggers::use_global count trigger colliders (default true).
    bool queries_hit_triggers() const { return queries_hit_triggers_; }
    void set_queries_hit_triggers(bool v) { queries_hit_triggers_ = v; }
    // Whether every body's pose and velocities are checked to be finite after
    // each step. A body whose state is not is put back where it was before
    // the step, at rest, and said once with its object's path. On in the
    // sanitizer build (WARREN_CHECK_BODIES), off otherwise.
    bool checks_bodies() const { return checks_bodies_; }
    void set_checks_bodies(bool on) { checks_bodies_ = on; }

    // ---- queries -----------------------------------------------------------------
    // The nearest hit along the ray within max_distance metres (unlimited by
    // default) on the layers of layer_mask. A zero or non-finite direction, or
    // a non-finite origin, has no hit. A ray that starts inside a collider does
    // not hit that collider. The direction need not be unit length.
    bool raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float max_distance = k_infinity,
                 uint32_t layer_mask = k_default_raycast_layers, QueryTriggers triggers = QueryTriggers::use_global);
    bool raycast(const Vector3& origin, const Vector3& direction, float max_distance = k_infinity,
                 uint32_t layer_mask = k_default_raycast_layers, QueryTriggers triggers = QueryTriggers::use_global);

    // Every hit along the ray (one per collider), nearest first.
    std::vector<RaycastHit> raycast_all(const Vector3& origin, const Vector3& direction, float max_distance = k_infinity,
                                        uint32_t layer_mask = k_default_raycast_layers,
                                        QueryTriggers triggers = QueryTriggers::use_global);
    // The same into the caller's vector (cleared first; keeps its storage, so a
    // reused vector allocates nothing). Returns the number of hits.
    int raycast_all(const Vector3& origin, const Vector3& direction, std::vector<RaycastHit>& out,
                    float max_distance = k_infinity, uint32_t layer_mask = k_default_raycast_layers,
                    QueryTriggers triggers = QueryTriggers::use_global);

    // The first collider that a sphere of `radius` metres meets when its centre
    // moves from `origin` along `direction`, within max_distance metres, on
    // the layers of layer_mask. hit.distance is how far the centre travels
    // before the sphere touches, hit.point the point of touch and hit.normal
    // the surface there, facing the sphere. Colliders on `ignore` or below it
    // are passed over (a character's own body), and so is whatever the sphere
    // starts in and moves out of. A zero direction, a radius not above zero or
    // a non-finite value has no hit.
    bool sphere_cast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                     float max_distance = k_infinity, uint32_t layer_mask = k_default_raycast_layers,
                     QueryTriggers triggers = QueryTriggers::use_global, const GameObject* ignore = nullptr);

    // Every collider touching or inside the sphere, each once, in a stable order.
    // The default mask is every layer.
    std::vector<Collider*> overlap_sphere(const Vector3& centre, float radius, uint32_t layer_mask = k_all_layers,
                                          QueryTriggers triggers = QueryTriggers::use_global);
    int overlap_sphere(const Vector3& centre, float radius, std::vector<Collider*>& out, uint32_t layer_mask = k_all_layers,
                       QueryTriggers triggers = QueryTriggers::use_global);

    // Many short moves at once (particles between two updates): hits[i] tells
    // where a point (radius 0) or a sphere of `radius` metres going from
    // from[i] to to[i] first meets a solid collider on the layers of
    // layer_mask. Triggers are never met, nor is a collider a move starts
    // inside; a move with an end that is not finite or lies beyond 10,000 km
    // meets nothing. The colliders near the whole batch are looked up once, so moves
    // that come near nothing cost next to nothing; a batch spread over many
    // colliders looks each move up on its own instead. Allocates nothing once
    // the world's scratch has grown. Returns the number of moves that hit.
    int sweep_batch(std::span<const Vector3> from, std::span<const Vector3> to, float radius, std::span<SweepHit> hits,
                    uint32_t layer_mask = k_default_raycast_layers);

    // Pushes transforms moved by game code into Bullet now instead of at the
    // next step (queries right after a teleport).
    void sync_transforms();

    // ---- stepping ------------------------------------------------------------------
    void physics_step(Scene& scene, float step_seconds) override;
    void after_physics_step(Scene& scene) override;
    int order() const override { return 100; }  // after input and game systems

    // Fraction of a step that has passed since the last one, in [0, 1): what
    // the renderer blends interpolated bodies by.
    float interpolation_alpha() const;
    uint64_t step_count() const { return step_count_; }
    // Wall-clock seconds spent inside Bullet's own step since the world was
    // made: what benchmarks set beside the game logic of the same frames.
    double bullet_step_seconds() const { return bullet_seconds_; }
    // Pairs of colliders touching after the last step, and how many of them began in it.
    int touching_pairs() const;
    int pairs_begun_last_step() const;
    // Rigid bodies and the colliders that stand on their own, as of now
    // (what was added since the last step counts too).
    PhysicsBodyCount body_count() const;

    // ---- for the physics components, tests and benchmarks -------------------------------
    btDiscreteDynamicsWorld& bullet() const;
    Scene& scene() const { return *scene_; }

    PhysicsWorldImpl& impl() const { return *impl_; }

private:
    Scene* scene_;
    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    bool queries_hit_triggers_ = true;
    bool checks_bodies_ = false;
    uint64_t step_count_ = 0;
    double bullet_seconds_ = 0;
    std::unique_ptr<PhysicsWorldImpl> impl_;  // last: it reads the settings above when made
};

}  // namespace warren
