/*
 * Checks, stores and scales a triangle mesh, and hands it to Bullet as a static shape. set_mesh
 * and make_shape both run mesh_problem, since the vertex and index fields can also be filled
 * through reflect without passing set_mesh. Bullet reads the triangles in place, so the scaled
 * copy in baked_ has to live as long as the shape built on it. The closest-point and triangle
 * queries work from the unscaled vertices and apply the scale themselves.
 */
#include "engine/physics/mesh_collider.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/bullet_util.h"
#include "engine/physics/rigid_body.h"
#include "engine/scene/game_object.h"

namespace warren {

// The scaled copy of the mesh that Bullet's triangle shape reads from.
struct MeshCollider::Baked {
    std::vector<float> vertices;  // x, y, z per vertex
    std::vector<int> indices;
    btTriangleIndexVertexArray array;
};

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

// Returns true when the mesh is unusable and, if `why` is given, stores the first fault found. An
// empty mesh passes, because 0 is a multiple of 3; callers test for that case themselves. Passing
// means that each index can be used on vertices_ unchecked.
bool MeshCollider::mesh_problem(std::string* why) const {
    auto fail = [why](std::string s) {
        if (why) *why = std::move(s);
        return true;
    };
    if (indices_.size() % 3 != 0) return fail(str(indices_.size(), " indices, not a multiple of 3"));
    for (size_t i = 0; i < vertices_.size(); ++i)
        if (!vertices_[i].is_finite()) return fail(str("vertex ", i, " is not finite"));
    for (size_t i = 0; i < indices_.size(); ++i)
        if (indices_[i] < 0 || static_cast<size_t>(indices_[i]) >= vertices_.size())
            return fail(str("index ", i, " is ", indices_[i], ", outside 0..", static_cast<int>(vertices_.size()) - 1));
    return false;
}

// Swaps the new data in before checking it, since mesh_problem reads the members. On refusal a
// second swap restores the old mesh, and shape_changed is not called.
bool MeshCollider::set_mesh(std::vector<Vector3> vertices, std::vector<int32_t> indices) {
    std::swap(vertices_, vertices);
    std::swap(indices_, indices);
    std::string why;
    if (mesh_problem(&why)) {
        Log::error(str(game_object().path(), ": MeshCollider refused a mesh: ", why));
        std::swap(vertices_, vertices);
        std::swap(indices_, indices);
        return false;
    }
    shape_changed();
    return true;
}

// Returns null for a broken or an empty mesh, and the collider then has no shape. The caller must
// have dropped the previous shape already, because replacing baked_ frees the arrays that shape
// pointed into.
std::unique_ptr<btCollisionShape> MeshCollider::make_shape(const Vector3& scale) {
    std::string why;
    if (mesh_problem(&why)) {
        Log::error(str(game_object().path(), ": MeshCollider has a broken mesh (", why, "); it stays out of the world"));
        return nullptr;
    }
    if (indices_.empty()) return nullptr;  // nothing to collide with yet
    auto baked = std::make_unique<Baked>();
    baked->vertices.reserve(vertices_.size() * 3);
    for (const Vector3& v : vertices_) {
        const Vector3 s = Vector3::scale(v, scale);
        baked->vertices.insert(baked->vertices.end(), {s.x, s.y, s.z});
    }
    baked->indices.assign(indices_.begin(), indices_.end());
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(baked->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(baked->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = static_cast<int>(vertices_.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(baked->vertices.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    baked->array.addIndexedMesh(part, PHY_INTEGER);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(&baked->array, true);
    baked_ = std::move(baked);  // the old shape, if any, no longer reads its data
    return shape;
}

namespace {
// Closest point to p on triangle abc.
Vector3 closest_on_triangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Vector3::dot(ab, ap), d2 = Vector3::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const Vector3 bp = p - b;
    const float d3 = Vector3::dot(ab, bp), d4 = Vector3::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const Vector3 cp = p - c;
    const float d5 = Vector3::dot(ab, cp), d6 = Vector3::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float den = 1.0f / (va + vb + vc);
    return a + ab * (vb * den) + ac * (vc * den);
}
}  // namespace

// Tries each triangle and keeps the smallest squared distance, so the cost grows with the mesh.
// With no usable triangle it returns p itself, which reads as distance zero.
Vector3 MeshCollider::closest_local(const Vector3& p, const Vector3& scale) const {
    if (mesh_problem(nullptr) || indices_.empty()) return p;
    Vector3 best = p;
    float best_d = k_infinity;
    for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
        const Vector3 q = closest_on_triangle(p, Vector3::scale(vertices_[indices_[i]], scale),
                                              Vector3::scale(vertices_[indices_[i + 1]], scale),
                                              Vector3::scale(vertices_[indices_[i + 2]], scale));
        const float d = (q - p).sqr_magnitude();
        if (d < best_d) {
            best_d = d;
            best = q;
        }
    }
    return best;
}

void MeshCollider::local_triangles(const Vector3& scale, std::vector<Vector3>& out) const {
    if (mesh_problem(nullptr)) return;
    for (int32_t i : indices_) out.push_back(Vector3::scale(vertices_[static_cast<size_t>(i)], scale));
}

void MeshCollider::reflect(Reflector& r) {
    Collider::reflect(r);
    r.field("vertices", vertices_);
    r.field("indices", indices_);
}

void MeshCollider::configuration_warnings(std::vector<std::string>& out) const {
    Collider::configuration_warnings(out);
    std::string why;
    if (mesh_problem(&why)) out.push_back("MeshCollider: " + why);
    if (game_object().get_component_in_parent<RigidBody>())
        out.push_back("MeshCollider under a RigidBody stays static; give the body box, sphere or capsule colliders");
}

}  // namespace warren
