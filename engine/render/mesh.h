#pragma once
// Triangle meshes: positions, normals and texture coordinates per vertex,
// three indices per triangle. The procedural primitives have the sizes level
// designers expect: a 1 m box, a sphere 1 m across, a capsule and a cylinder
// 2 m tall and 1 m across (along Y), a 10 m plane facing up, and a 1 m quad
// facing -Z (towards a camera that looks along +Z at it).
//
// Winding: for every triangle (a, b, c), cross(b - a, c - a) points out of the
// front face, the same way as the vertex normals.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace warren {

class Mesh {
public:
    static constexpr const char* asset_kind = "meshes";

    Mesh();
    // A copy is a new mesh to the GPU (its own id).
    Mesh(const Mesh& o);
    Mesh& operator=(const Mesh& o);

    std::string name;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector2> uvs;
    std::vector<uint32_t> indices;
    // Ranges of `indices` drawn with one material each; none means one
    // submesh of every index.
    struct Submesh {
        uint32_t first_index = 0, index_count = 0;
    };
    std::vector<Submesh> submeshes;
    size_t submesh_count() const { return submeshes.empty() ? 1 : submeshes.size(); }
    // Submesh i, clamped to the last one.
    Submesh submesh(size_t i) const;

    size_t vertex_count() const { return positions.size(); }
    size_t triangle_count() const { return indices.size() / 3; }
    // Local bounds; valid after recalculate_bounds (the builders call it).
    Vector3 bounds_min, bounds_max;
    void recalculate_bounds();
    // Smooth normals from the triangles (area-weighted).
    void recalculate_normals();
    // Call after changing the arrays so the renderer uploads them again.
    void mark_changed() { ++version_; }
    uint32_t version() const { return version_; }
    // Unique for the life of the process; the GPU side caches by it.
    uint64_t id() const { return id_; }

    // The same shape in fewer triangles, drawn in its place where the render
    // quality asks for coarse meshes (DrawQuality::coarse_meshes); none draws
    // this one. The round primitives have one; a copy has none, since its
    // arrays are its own to change.
    std::shared_ptr<const Mesh> coarse;

    // Empty when it is consistent, else what is wrong ("index 7 out of range").
    std::string validate() const;

    // Procedural meshes. The shared primitive of a name ("box", "cube",
    // "sphere", "capsule", "cylinder", "plane", "quad"), made once per
    // process; nullptr for an unknown name.
    static std::shared_ptr<Mesh> primitive(std::string_view name);
    static const std::vector<std::string>& primitive_names();

    static Mesh box(const Vector3& size = Vector3::one());
    static Mesh sphere(float radius = 0.5f, int segments = 32, int rings = 16);
    static Mesh capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int cap_rings = 8);
    static Mesh cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    static Mesh plane(float size = 10.0f, int divisions = 10);
    static Mesh quad(float size = 1.0f);

private:
    uint64_t id_;
    uint32_t version_ = 0;
};

}  // namespace warren
