#pragma once
// Collider: the shape of an object for physics. A collider joins the nearest
// RigidBody on its object or above it (the body becomes a compound of all its
// colliders); with no body above, it is static. Triggers report
// on_trigger_enter instead of colliding. Disabling the component or its
// object takes the collider out of the world until it is enabled again;
// destroying it takes it out at the end of the frame.
//
// Sizes are in the object's local space and scale with its lossy scale.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/refusal.h"
#include "engine/scene/component.h"

class btCollisionShape;
class btCollisionObject;

namespace warren {

class RigidBody;
class PhysicsWorld;

class Collider : public Component {
public:
    static constexpr const char* static_type_name = "Collider";
    // A shape's sides and radii: a level's negative one is named at its line,
    // and the shape stays out of the world.
    static constexpr FieldRule k_size_rule = FieldRule{}.must_be_at_least(0).unit("m").if_refused("it stays out of the world");

    Collider();
    ~Collider() override;

    bool is_trigger() const { return is_trigger_; }
    void set_trigger(bool t);
    const PhysicMaterial& material() const { return material_; }
    // Takes effect for contacts that begin after the call.
    void set_material(const PhysicMaterial& m);

    // The body this collider belongs to (nearest RigidBody above it that is
    // in the world), or nullptr for a static collider.
    RigidBody* attached_rigidbody() const;

    // World point of the collider nearest to p (p itself when inside).
    Vector3 closest_point(const Vector3& p) const;
    // World bounding box.
    void world_bounds(Vector3& min, Vector3& max) const;
    // Appends the collider's surface as world-space triangles, three vertices
    // each (round shapes are tessellated coarsely); for navigation baking.
    void world_triangles(std::vector<Vector3>& out) const;

    // Stable id in the world while it is in the world (0 when not).
    uint32_t collider_id() const { return id_; }
    bool in_world() const { return world_ != nullptr; }

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

protected:
    // ---- what each shape provides ----------------------------------------------
    // The Bullet shape at this lossy scale, centred on the collider's centre
    // (the caller places it). nullptr with a message when the data is unusable.
    virtual std::unique_ptr<btCollisionShape> make_shape(const Vector3& scale) = 0;
    // The shape's centre in object space (before scale).
    virtual Vector3 local_center() const = 0;
    // Volume at this scale, m³, for the centre of mass of compound bodies.
    virtual float volume(const Vector3& scale) const = 0;
    // Point of the shape nearest to p, both in the shape's own frame (centred, scaled).
    virtual Vector3 closest_local(const Vector3& p, const Vector3& scale) const = 0;
    // Triangles in the shape's own frame (centred, scaled).
    virtual void local_triangles(const Vector3& scale, std::vector<Vector3>& out) const = 0;
    // Mesh colliders are always static, character controllers stand alone.
    virtual bool may_join_body() const { return true; }
    // Character capsules stay upright whatever the object's rotation.
    virtual bool stays_upright() const { return false; }

    // Call after changing a size, centre or mesh: the shape is rebuilt before
    // the next step or query.
    void shape_changed();
    // Whether the shape at this lossy scale is at most k_max_collider_size
    // across each way; when not, says so once (a collider that
    // configuration_warnings already reported is not reported again).
    bool size_fits(const Vector3& scale) const;
    // The largest side, metres, of the shape's box in its own frame at this
    // lossy scale (infinite when that overflows).
    float size_across(const Vector3& scale) const;

    PhysicsWorld* world() const { return world_; }
    // World pose of the shape's centre (object pose with the centre offset).
    void shape_world_pose(Vector3& position, Quaternion& rotation) const;

private:
    friend class PhysicsWorld;
    friend struct PhysicsWorldImpl;
    friend class CharacterController;

    bool is_trigger_ = false;
    PhysicMaterial material_;

    PhysicsWorld* world_ = nullptr;
    uint32_t id_ = 0;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> object_;  // standalone (static, trigger, character) colliders
    RigidBody* body_ = nullptr;                  // the body it is part of (solid colliders) or follows (triggers)
    int child_index_ = -1;                       // in the body's compound, or -1
    Vector3 built_scale_{1, 1, 1};
    Vector3 seen_position_;                      // world pose of the shape when last pushed into Bullet
    Quaternion seen_rotation_;
    uint32_t seen_world_version_ = 0;            // the transform's world version when last placed or checked (0: never)
    uint32_t seen_offset_version_ = 0;           // likewise, for its offset inside the body
    Vector3 local_offset_;                       // body-local centre when part of a body
    Quaternion local_rotation_;
    bool dirty_ = true;     // to be (re)built and placed
    bool too_large_ = false;  // out of the world: too large at its built scale (tried again when the scale changes)
    bool recheck_ = false;  // a body came or went above it: is it still part of the same one?
    bool move_queued_ = false;  // on the world's list of colliders to look at before the next step

    // While in a world: hears of moves of its transform or one above it, and
    // puts the collider on the world's list (a collider that stays put is
    // never looked at).
    struct MoveWatch final : TransformWatcher {
        Collider* collider = nullptr;
        void world_pose_changed(Transform&) override;
    };
    MoveWatch move_watch_;
};

}  // namespace warren
