#pragma once
// A static triangle mesh (level geometry). It never joins a rigid body: a
// MeshCollider below a RigidBody stays static and says so in the level check.
// Vertices are in object space; indices take three per triangle.

#include <cstdint>
#include <vector>

#include "engine/physics/collider.h"

namespace warren {

class MeshCollider : public Collider {
    WARREN_COMPONENT(MeshCollider)
public:
    MeshCollider();
    ~MeshCollider() override;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<int32_t>& indices() const { return indices_; }
    // Replaces the mesh; non-finite vertices or indices out of range are refused.
    bool set_mesh(std::vector<Vector3> vertices, std::vector<int32_t> indices);

    void reflect(Reflector& r) override;
    void configuration_warnings(std::vector<std::string>& out) const override;

protected:
    std::unique_ptr<btCollisionShape> make_shape(const Vector3& scale) override;
    Vector3 local_center() const override { return {}; }
    float volume(const Vector3& scale) const override { return 0.0f; }
    Vector3 closest_local(const Vector3& p, const Vector3& scale) const override;
    void local_triangles(const Vector3& scale, std::vector<Vector3>& out) const override;
    bool may_join_body() const override { return false; }

private:
    bool mesh_problem(std::string* why) const;
    std::vector<Vector3> vertices_;
    std::vector<int32_t> indices_;
    struct Baked;
    std::unique_ptr<Baked> baked_;  // scaled vertex copy the Bullet mesh points into
};

}  // namespace warren
