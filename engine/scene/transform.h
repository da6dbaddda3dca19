#pragma once
// The pose of a scene object: local position, rotation and scale relative to
// its parent, and world accessors computed through the parent chain.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace warren {

class GameObject;

enum class Space : uint8_t { self, world };

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& game_object() const { return *owner_; }

    const Vector3& local_position() const { return local_position_; }
    const Quaternion& local_rotation() const { return local_rotation_; }
    const Vector3& local_scale() const { return local_scale_; }
    Vector3 local_euler_angles() const { return local_rotation_.euler_angles(); }
    void set_local_position(const Vector3& p);
    void set_local_rotation(const Quaternion& q);
    void set_local_scale(const Vector3& s);
    void set_local_euler_angles(const Vector3& e) { set_local_rotation(Quaternion::euler(e)); }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 euler_angles() const { return rotation().euler_angles(); }
    // Product of the scales up the chain (no shear).
    Vector3 lossy_scale() const;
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
    const std::vector<Transform*>& children() const { return children_; }
    size_t sibling_index() const;
    // A descendant by a relative path "Arm/Hand", or nullptr.
    Transform* find(std::string_view path) const;
    bool is_child_of(const Transform& other) const;
    Transform& root();

    // Bumped on every change of this transform's local pose or parent; readers
    // that mirror poses (physics, rendering) compare it with what they saw.
    uint32_t version() const { return version_; }

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 local_position_;
    Quaternion local_rotation_;
    Vector3 local_scale_ = Vector3::one();
    uint32_t version_ = 0;
};

}  // namespace warren
