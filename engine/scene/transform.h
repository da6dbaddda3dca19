#pragma once
// The pose of a scene object: local position, rotation and scale relative to
// its parent, and world accessors computed through the parent chain.
//
// The world position, rotation and lossy scale are cached: a change of a
// local pose or a parent marks the transform and everything below it stale,
// and the first read after that computes them again (the same way as the
// walk up the chain, so the values are exactly those of the walk). A
// transform that does not move costs a flag test per read.
//
// Watchers hear of moves instead of polling: each watcher of a transform is
// told when its world pose may have changed (the first change after each
// read of the pose), so a mirror of many poses (physics) visits only the ones
// that moved.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/block_pool.h"
#include "engine/core/math.h"

namespace warren {

class GameObject;
class Transform;

// Told when the world pose of the transform it watches may have changed: it
// or a transform above it moved, or it changed parent. Called once per
// change after each read of the pose, from inside the call that made the
// change; the watcher should only note it, and read the pose later.
class TransformWatcher {
public:
    TransformWatcher() = default;
    TransformWatcher(const TransformWatcher&) = delete;
    TransformWatcher& operator=(const TransformWatcher&) = delete;
    virtual void world_pose_changed(Transform& t) = 0;
    Transform* watching() const { return watching_; }

protected:
    ~TransformWatcher();

private:
    friend class Transform;
    Transform* watching_ = nullptr;
    TransformWatcher* next_ = nullptr;
};

enum class Space : uint8_t { self, world };

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& game_object() const { return *owner_; }

    const Vector3& local_position() const { return local_position_; }
    const Quaternion& local_rotation() const { return local_rotation_; }
    const Vector3& local_scale() const { return local_scale_; }
    Vector3 local_euler_angles() const { return local_rotation_.euler_angles(); }
    void set_local_position(const Vector3& p);
    void set_local_rotation(const Quaternion& q);
    // Both at once: the object and what is under it hear of one move.
    void set_local_pose(const Vector3& p, const Quaternion& q);
    void set_local_scale(const Vector3& s);
    void set_local_euler_angles(const Vector3& e) { set_local_rotation(Quaternion::euler(e)); }

    Vector3 position() const {
        refresh_world();
        return world_position_;
    }
    Quaternion rotation() const {
        refresh_world();
        return world_rotation_;
    }
    Vector3 euler_angles() const { return rotation().euler_angles(); }
    // Product of the scales up the chain (no shear).
    Vector3 lossy_scale() const {
        refresh_world();
        return world_scale_;
    }
    void set_position(const Vector3& p);
    void set_rotation(const Quaternion& q);
    void set_euler_angles(const Vector3& e) { set_rotation(Quaternion::euler(e)); }
    void set_position_and_rotation(const Vector3& p, const Quaternion& q);

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    // Local point to world point (position, rotation and scale) and back.
    Vector3 transform_point(const Vector3& p) const;
    Vector3 inverse_transform_point(const Vector3& p) const;
    // Directions: rotation only.
    Vector3 transform_direction(const Vector3& d) const { return rotation() * d; }
    Vector3 inverse_transform_direction(const Vector3& d) const { return rotation().inverse() * d; }
    // Vectors: rotation and scale, no translation.
    Vector3 transform_vector(const Vector3& v) const;
    Vector3 inverse_transform_vector(const Vector3& v) const;

    // Turns by Euler angles (degrees) about the local or the world axes.
    void rotate(const Vector3& euler, Space space = Space::self);
    void rotate(const Vector3& axis, float degrees, Space space = Space::self);
    void translate(const Vector3& offset, Space space = Space::self);
    // Turns about a world point and world axis, moving the position with it.
    void rotate_around(const Vector3& point, const Vector3& axis, float degrees);
    void look_at(const Vector3& target, const Vector3& up = Vector3::up());

    Transform* parent() const { return parent_; }
    // Re-parents; with keep_world the world pose stays where it is. Refuses
    // (and logs) a parent that is this transform or one of its descendants.
    bool set_parent(Transform* parent, bool keep_world = true);
    size_t child_count() const { return children_.size(); }
    Transform& child(size_t i) const { return *children_[i]; }
    using ChildList = block_pool::List<Transform*>;
    const ChildList& children() const { return children_; }
    size_t sibling_index() const;
    // A descendant by a relative path "Arm/Hand", or nullptr.
    Transform* find(std::string_view path) const;
    bool is_child_of(const Transform& other) const;
    Transform& root();

    // Bumped on every change of this transform's local pose or parent; readers
    // that mirror poses (physics, rendering) compare it with what they saw.
    uint32_t version() const { return version_; }
    // Changes whenever the world pose may have changed: this transform's own
    // local pose or parent, or those of any transform above it. Equal values
    // mean the world pose is the same as when the value was read.
    uint32_t world_version() const {
        refresh_world();
        return world_version_;
    }
    // Starts or stops telling `w` about moves (see TransformWatcher). A
    // watcher watches one transform at a time: watching another stops the first.
    void watch(TransformWatcher& w);
    void unwatch(TransformWatcher& w);

private:
    friend class GameObject;
    friend class Scene;
    // After a change of the local pose or the parent.
    void moved();
    // Marks this transform and those below it stale; a stale one's subtree is
    // stale already, so the walk stops there.
    void invalidate_world();
    void refresh_world() const {
        if (world_dirty_) compute_world();
    }
    void compute_world() const;

    GameObject* owner_;
    Transform* parent_ = nullptr;
    ChildList children_;
    Vector3 local_position_;
    Quaternion local_rotation_;
    Vector3 local_scale_ = Vector3::one();
    uint32_t version_ = 0;
    // The cached world pose; a stale transform's ancestors may be fresh, a
    // fresh one's ancestors are always fresh.
    mutable Vector3 world_position_;
    mutable Quaternion world_rotation_;
    mutable Vector3 world_scale_ = Vector3::one();
    mutable uint32_t world_version_ = 1;
    mutable bool world_dirty_ = true;
    TransformWatcher* watchers_ = nullptr;
};

}  // namespace warren
