#pragma once
// Plain types shared by the physics world and its components: layer masks,
// force modes, ray hits, contact records and surface materials.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/game_object.h"
#include "engine/scene/reflect.h"

namespace warren {

class Collider;
class RigidBody;
class GameObject;

// ---- layers ----------------------------------------------------------------
// Bit n of a mask stands for layer n (0..31).
inline constexpr uint32_t k_all_layers = 0xffffffffu;
// What rays test unless told otherwise: every layer but "ignore raycast" (2).
inline constexpr uint32_t k_default_raycast_layers = ~(1u << k_ignore_raycast_layer);
inline constexpr uint32_t layer_bit(int layer) { return 1u << (layer & 31); }

inline constexpr float k_infinity = std::numeric_limits<float>::infinity();

// ---- what Bullet can simulate ------------------------------------------------
// Bullet works in floats: beyond these its inverse masses, inertias and
// bounding boxes overflow or vanish and the bodies' state turns NaN. A body
// weighs k_min_mass to k_max_mass kg (from about 1e7 kg the inverse mass is
// below the solver's epsilon, and it drops the body's contacts and joints: it
// falls through the floor); a collider's size times its world scale is at most
// k_max_collider_size metres across each way (thinner sides than 0.1 mm are
// held at 0.1 mm).
inline constexpr float k_min_mass = 1e-6f;
inline constexpr float k_max_mass = 1e6f;
inline constexpr float k_max_collider_size = 1e5f;

// ---- settings enums ----------------------------------------------------------

// How add_force reads its vector, with m the mass and dt the step length:
//   force            newtons, acting over the next step      dv = F dt / m
//   impulse          newton-seconds, at once                  dv = F / m
//   velocity_change  metres per second, at once, mass ignored dv = F
//   acceleration     m/s², over the next step, mass ignored   dv = F dt
enum class ForceMode : uint8_t { force, impulse, velocity_change, acceleration };

// none: the object sits at the pose of the last step. interpolate: the
// renderer draws it between the last two steps (see RigidBody::interpolated_pose).
enum class RigidbodyInterpolation : uint8_t { none, interpolate };

// continuous sweeps fast bodies between steps so they do not tunnel through
// thin walls; discrete tests only the pose at each step.
enum class CollisionDetectionMode : uint8_t { discrete, continuous };

// How the values of the two surfaces in contact are combined.
enum class PhysicMaterialCombine : uint8_t { average, minimum, multiply, maximum };

// Whether a query counts trigger colliders: as the world's queries_hit_triggers
// setting says, always, or never.
enum class QueryTriggers : uint8_t { use_global, collide, ignore };

// Bits returned by CharacterController::move and simple_move.
enum CollisionFlags : uint8_t {
    collided_none = 0,
    collided_sides = 1,
    collided_above = 2,
    collided_below = 4,
};

template <> struct EnumNames<ForceMode> {
    static std::vector<std::string> names() { return {"force", "impulse", "velocity_change", "acceleration"}; }
};
template <> struct EnumNames<RigidbodyInterpolation> {
    static std::vector<std::string> names() { return {"none", "interpolate"}; }
};
template <> struct EnumNames<CollisionDetectionMode> {
    static std::vector<std::string> names() { return {"discrete", "continuous"}; }
};
template <> struct EnumNames<PhysicMaterialCombine> {
    static std::vector<std::string> names() { return {"average", "minimum", "multiply", "maximum"}; }
};

// ---- surface material ----------------------------------------------------------

// The surface of a collider. Friction 0 is ice; 1 is rubber on concrete.
// Bounciness 0 stops dead, 1 bounces back at full speed.
struct PhysicMaterial {
    static constexpr const char* type_label = "physic material";
    static constexpr const char* asset_kind = "physic_material";

    float friction = 0.6f;
    float bounciness = 0.0f;
    PhysicMaterialCombine friction_combine = PhysicMaterialCombine::average;
    PhysicMaterialCombine bounce_combine = PhysicMaterialCombine::average;

    // What friction and bounciness take: a level's negative value is held to 0.
    static constexpr FieldRule k_rule = FieldRule{}.clamp_min(0);
    bool usable() const { return k_rule.takes(friction) && k_rule.takes(bounciness); }

    void reflect(Reflector& r) {
        r.field("friction", friction).rule(k_rule);
        r.field("bounciness", bounciness).rule(k_rule);
        r.field("friction_combine", friction_combine);
        r.field("bounce_combine", bounce_combine);
    }
    bool operator==(const PhysicMaterial&) const = default;

    // The value for a pair of surfaces; when the two ask for different
    // combines the one later in the list (average < minimum < multiply <
    // maximum) wins.
    static float combine(float a, PhysicMaterialCombine ca, float b, PhysicMaterialCombine cb);
};

// ---- query results ----------------------------------------------------------------

// One hit of a ray. The pointers are good for the frame in which the query
// ran; keep Refs if the hit must outlive it.
struct RaycastHit {
    Vector3 point;          // world position of the hit
    Vector3 normal;         // surface normal at the hit, unit length, facing the ray
    float distance = 0;     // metres from the ray's origin
    Collider* collider = nullptr;
    GameObject* game_object = nullptr;  // the collider's object
    RigidBody* rigidbody = nullptr;     // the body the collider belongs to, if any
    Transform* transform() const { return game_object ? &game_object->transform() : nullptr; }
};

// Where one move of a batch (PhysicsWorld::sweep_batch) first meets a solid
// surface. Good for the frame in which the query ran, like RaycastHit.
struct SweepHit {
    Vector3 point;              // on the surface, world
    Vector3 normal;             // surface normal, unit length, facing the move
    float fraction = 1;         // of the way from the move's start when it meets the surface, 0..1
    Collider* collider = nullptr;  // none: the move meets nothing
};

// One point of a contact, as seen from the side that receives it.
struct ContactPoint {
    Vector3 point;               // world position
    Vector3 normal;              // unit, pointing from the other collider toward this one
    float separation = 0;        // metres; negative while the two overlap
    Collider* this_collider = nullptr;
    Collider* other_collider = nullptr;
};

// What on_collision_enter receives: the other side and the contact points.
// It lives on the stack of the dispatch; copy what you need to keep.
struct Collision {
    static constexpr int k_max_points = 8;

    Collider* collider = nullptr;        // the other collider
    RigidBody* rigidbody = nullptr;      // the other collider's body, if any
    GameObject* game_object = nullptr;   // the other collider's object
    Collider* this_collider = nullptr;   // ours
    Vector3 relative_velocity;           // other side's velocity minus ours before the step, m/s
    Vector3 impulse;                     // total impulse the solver applied to us, N·s
    std::array<ContactPoint, k_max_points> points{};
    int point_count = 0;

    std::span<const ContactPoint> contacts() const { return {points.data(), static_cast<size_t>(point_count)}; }
    int contact_count() const { return point_count; }
    const ContactPoint& contact(int i) const { return points[static_cast<size_t>(i)]; }
    Transform* transform() const { return game_object ? &game_object->transform() : nullptr; }
};

}  // namespace warren
