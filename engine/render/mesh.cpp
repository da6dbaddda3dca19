/*
 * Builds triangle meshes in code, recomputes their derived data and checks them for consistency.
 * The builders add vertices with vertex() and join them with triangle(), directly or through
 * lathe() and disc(), and finish by computing the bounds. triangle() settles the winding, so a
 * builder may list corners in either order as long as the right normals are already in the mesh. A
 * constructed mesh takes a new id, while assignment keeps the id and raises the version.
 * primitive() puts a mutex-guarded, process-wide cache in front of the builders, and its callers
 * share the meshes it returns.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "engine/core/log.h"

namespace warren {

namespace {
// Atomic, so meshes made on different threads still get different ids. Counting starts at 1, so no
// mesh is given id 0.
std::atomic<uint64_t> g_next_mesh_id{1};

// Adds a vertex and returns its index.
uint32_t vertex(Mesh& m, const Vector3& p, const Vector3& n, const Vector2& uv) {
    // The three arrays grow together, so one index serves all of them. validate() rejects normals
    // or uvs whose count differs from the positions.
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
    return static_cast<uint32_t>(m.positions.size() - 1);
}

// Appends a triangle, turning it if its winding disagrees with its normals.
void triangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    // Swapping b and c reverses the cross product. For example, quad() passes (-h, -h), (h, -h),
    // (h, h) with normals along -Z; the cross product points along +Z, the dot product is
    // negative, and the triangle is stored as a, c, b. A triangle without area gives 0 and keeps
    // its order.
    const Vector3 face = Vector3::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    const Vector3 n = m.normals[a] + m.normals[b] + m.normals[c];
    if (Vector3::dot(face, n) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// A ring-and-segment surface of revolution about Y: profile(t) gives (radius,
// height, normal radial part, normal y part) for t in [0, 1] from bottom to top.
template <class Profile>
void lathe(Mesh& m, int segments, int rings, float v0, float v1, Profile profile) {
    // Indices are counted from here, so the mesh may already hold other geometry.
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (int r = 0; r <= rings; ++r) {
        const float t = static_cast<float>(r) / rings;
        float radius, y, nr, ny;
        profile(t, radius, y, nr, ny);
        // The cosine of a quarter turn in floats is tiny but not zero. Without the snap the
        // vertices of a pole would differ slightly, and the position tests below would not
        // recognise them as one point.
        if (std::fabs(radius) < 1e-6f) radius = 0;  // the poles meet in one point
        // One vertex more than there are segments: the first and last lie on the same seam but
        // carry u = 0 and u = 1. Sharing one vertex would squeeze the whole texture backwards into
        // the last segment.
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / segments;
            const float a = u * 2.0f * k_pi;
            const float ca = std::cos(a), sa = std::sin(a);
            vertex(m, {radius * ca, y, radius * sa}, Vector3(nr * ca, ny, nr * sa).normalized(), {u, v0 + (v1 - v0) * t});
        }
    }
    const uint32_t row = static_cast<uint32_t>(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // i0 and i1 lie on ring r, i2 and i3 above them on ring r + 1. With 32 segments a row
            // is 33 vertices, so ring 1, segment 2 has i0 = base + 35 and i2 = base + 68.
            const uint32_t i0 = base + r * row + s, i1 = i0 + 1, i2 = i0 + row, i3 = i2 + 1;
            // Skip the degenerate triangles at the poles.
            if (m.positions[i0] != m.positions[i1]) triangle(m, i0, i1, i3);
            if (m.positions[i2] != m.positions[i3]) triangle(m, i0, i3, i2);
        }
}

// A flat disc at height y facing up (ny = 1) or down (ny = -1).
void disc(Mesh& m, float radius, float y, float ny, int segments) {
    // A fan around the centre, with rim vertices of its own because a side wall's rim has other
    // normals. Both facings use the same corner order; triangle() turns the one that disagrees
    // with ny. The uvs cut a circle out of the middle of the texture.
    const uint32_t centre = vertex(m, {0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
        const float a = static_cast<float>(s) / segments * 2.0f * k_pi;
        vertex(m, {radius * std::cos(a), y, radius * std::sin(a)}, {0, ny, 0},
               {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int s = 0; s < segments; ++s) triangle(m, centre, centre + 1 + s, centre + 2 + s);
}
}  // namespace

Mesh::Mesh() : id_(g_next_mesh_id++) {}
// The coarse mesh is left out, and the version may start again at 0 because the id is new.
// Declaring the copy operations suppresses the implicit moves, so a std::move of a Mesh also ends
// here and copies the arrays.
Mesh::Mesh(const Mesh& o)
    : name(o.name), positions(o.positions), normals(o.normals), uvs(o.uvs), indices(o.indices), submeshes(o.submeshes),
      bounds_min(o.bounds_min), bounds_max(o.bounds_max), id_(g_next_mesh_id++) {}
// The id stays, so the higher version is what tells a cache keyed by id that the contents changed.
// Assigning a mesh to itself changes nothing and keeps its coarse version.
Mesh& Mesh::operator=(const Mesh& o) {
    if (this != &o) {
        coarse = nullptr;  // the coarse version was of the old arrays
        name = o.name;
        positions = o.positions;
        normals = o.normals;
        uvs = o.uvs;
        indices = o.indices;
        submeshes = o.submeshes;
        bounds_min = o.bounds_min;
        bounds_max = o.bounds_max;
        ++version_;
    }
    return *this;
}

Mesh::Submesh Mesh::submesh(size_t i) const {
    // The empty list must be handled first, since size() - 1 would wrap around. With two
    // submeshes, i = 5 gives submesh 1.
    if (submeshes.empty()) return {0, static_cast<uint32_t>(indices.size())};
    return submeshes[std::min(i, submeshes.size() - 1)];
}

void Mesh::recalculate_bounds() {
    if (positions.empty()) {
        bounds_min = bounds_max = Vector3::zero();
        return;
    }
    // Starts from a real vertex, not from zero: a mesh lying between x = 5 and x = 6 would
    // otherwise get bounds from 0 to 6.
    bounds_min = bounds_max = positions[0];
    for (const Vector3& p : positions) {
        bounds_min = Vector3::min(bounds_min, p);
        bounds_max = Vector3::max(bounds_max, p);
    }
}

void Mesh::recalculate_normals() {
    // Tolerates meshes that have not been validated: a triangle with an index past the vertices is
    // passed over, as are one or two indices left at the end.
    normals.assign(positions.size(), Vector3::zero());
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // The length of the cross product is twice the triangle's area, so it is summed without
        // normalizing. A right triangle with 2 m legs adds a vector of length 4, one with 1 m legs
        // a vector of length 1.
        const Vector3 n = Vector3::cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) n = n.normalized();
    ++version_;
}

std::string Mesh::validate() const {
    // Stops at the first fault. Normals and uvs may be missing altogether, but when present there
    // must be one per vertex.
    if (indices.size() % 3 != 0) return str(indices.size(), " indices is not a whole number of triangles");
    if (!normals.empty() && normals.size() != positions.size())
        return str(normals.size(), " normals for ", positions.size(), " vertices");
    if (!uvs.empty() && uvs.size() != positions.size()) return str(uvs.size(), " uvs for ", positions.size(), " vertices");
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= positions.size())
            return str("index ", i, " is ", indices[i], ", past the last vertex ", positions.size() - 1);
    // The sum is widened to size_t because it could wrap in 32 bits: 4294967292 + 6 would become 2
    // and pass as a small range.
    for (size_t i = 0; i < submeshes.size(); ++i)
        if (submeshes[i].first_index % 3 != 0 || submeshes[i].index_count % 3 != 0 ||
            static_cast<size_t>(submeshes[i].first_index) + submeshes[i].index_count > indices.size())
            return str("submesh ", i, " is not a whole run of triangles within the ", indices.size(), " indices");
    for (size_t i = 0; i < positions.size(); ++i)
        if (!positions[i].is_finite()) return str("vertex ", i, " is not a finite number");
    return {};
}

Mesh Mesh::box(const Vector3& size) {
    Mesh m;
    m.name = "box";
    const Vector3 h = size * 0.5f;
    // One face per axis direction: normal n, and two axes u, v spanning it.
    const Vector3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    // Each face gets four vertices of its own, 24 in all, since a shared corner could hold only
    // one normal and the edges would look rounded.
    for (const auto& f : faces) {
        const Vector3 n = f[0], u = f[1], v = f[2];
        // Picks a corner of the cube from -1 to 1, then scales it by the half size. For size (2,
        // 4, 6), corner(-1, -1) of the +X face is (1, -1, 1), which becomes (1, -2, 3).
        auto corner = [&](float su, float sv) {
            return Vector3::scale(n + u * su + v * sv, h);
        };
        const uint32_t a = vertex(m, corner(-1, -1), n, {0, 0});
        const uint32_t b = vertex(m, corner(1, -1), n, {1, 0});
        const uint32_t c = vertex(m, corner(1, 1), n, {1, 1});
        const uint32_t d = vertex(m, corner(-1, 1), n, {0, 1});
        triangle(m, a, b, c);
        triangle(m, a, c, d);
    }
    m.recalculate_bounds();
    return m;
}

Mesh Mesh::sphere(float radius, int segments, int rings) {
    Mesh m;
    m.name = "sphere";
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    lathe(m, segments, rings, 0, 1, [radius](float t, float& r, float& y, float& nr, float& ny) {
        const float phi = (t - 0.5f) * k_pi;  // -90 to 90 degrees of latitude
        r = radius * std::cos(phi);
        y = radius * std::sin(phi);
        nr = std::cos(phi);
        ny = std::sin(phi);
    });
    m.recalculate_bounds();
    return m;
}

Mesh Mesh::capsule(float radius, float height, int segments, int cap_rings) {
    Mesh m;
    m.name = "capsule";
    segments = std::max(segments, 3);
    cap_rings = std::max(cap_rings, 1);
    // What is left of half the height once the cap is taken off. At 2 m tall and 0.5 m radius it
    // is 0.5; when the height is at most twice the radius it is 0 and the shape is a sphere.
    const float half_body = std::max(height * 0.5f - radius, 0.0f);
    // Bottom cap, body, top cap: one continuous profile.
    const int rings = cap_rings * 2 + 1;
    lathe(m, segments, rings, 0, 1, [&](float t, float& r, float& y, float& nr, float& ny) {
        // Recovers the ring number that lathe() divided into t; rounding absorbs the float error.
        // With 8 cap rings, rings 0 to 8 form the bottom cap and 9 to 17 the top one. Rings 8 and
        // 9 are both at latitude 0 but around different centres, so the strip between them is the
        // straight body.
        const int i = static_cast<int>(std::lround(t * rings));
        float phi;
        float centre;
        if (i <= cap_rings) {
            phi = (-0.5f + 0.5f * static_cast<float>(i) / cap_rings) * k_pi;
            centre = -half_body;
        } else {
            phi = 0.5f * static_cast<float>(i - cap_rings - 1) / cap_rings * k_pi;
            centre = half_body;
        }
        r = radius * std::cos(phi);
        y = centre + radius * std::sin(phi);
        nr = std::cos(phi);
        ny = std::sin(phi);
    });
    m.recalculate_bounds();
    return m;
}

Mesh Mesh::cylinder(float radius, float height, int segments) {
    Mesh m;
    m.name = "cylinder";
    segments = std::max(segments, 3);
    const float h = height * 0.5f;
    lathe(m, segments, 1, 0, 1, [&](float t, float& r, float& y, float& nr, float& ny) {
        r = radius;
        y = -h + t * height;
        nr = 1;
        ny = 0;
    });
    // The discs bring their own rims with vertical normals, which keeps the edge between side and
    // cap sharp.
    disc(m, radius, h, 1, segments);
    disc(m, radius, -h, -1, segments);
    m.recalculate_bounds();
    return m;
}

Mesh Mesh::plane(float size, int divisions) {
    Mesh m;
    m.name = "plane";
    divisions = std::max(divisions, 1);
    // Divisions are at least 1 by now, so this cannot divide by zero. The defaults give 1 m steps,
    // 11 x 11 vertices and 200 triangles.
    const float step = size / divisions;
    for (int z = 0; z <= divisions; ++z)
        for (int x = 0; x <= divisions; ++x)
            vertex(m, {-size * 0.5f + x * step, 0, -size * 0.5f + z * step}, {0, 1, 0},
                   {static_cast<float>(x) / divisions, static_cast<float>(z) / divisions});
    const uint32_t row = static_cast<uint32_t>(divisions + 1);
    for (int z = 0; z < divisions; ++z)
        for (int x = 0; x < divisions; ++x) {
            const uint32_t i0 = z * row + x;
            triangle(m, i0, i0 + 1, i0 + row + 1);
            triangle(m, i0, i0 + row + 1, i0 + row);
        }
    m.recalculate_bounds();
    return m;
}

Mesh Mesh::quad(float size) {
    Mesh m;
    m.name = "quad";
    const float h = size * 0.5f;
    const Vector3 n{0, 0, -1};
    const uint32_t a = vertex(m, {-h, -h, 0}, n, {0, 0});
    const uint32_t b = vertex(m, {h, -h, 0}, n, {1, 0});
    const uint32_t c = vertex(m, {h, h, 0}, n, {1, 1});
    const uint32_t d = vertex(m, {-h, h, 0}, n, {0, 1});
    triangle(m, a, b, c);
    triangle(m, a, c, d);
    m.recalculate_bounds();
    return m;
}

const std::vector<std::string>& Mesh::primitive_names() {
    static const std::vector<std::string> names{"box", "cube", "sphere", "capsule", "cylinder", "plane", "quad"};
    return names;
}

std::shared_ptr<Mesh> Mesh::primitive(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Mesh>, std::less<>> cache;
    // Held while the mesh is built too, so two threads asking for the same new name cannot both
    // build it.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<Mesh> m;
    // The round ones with a coarse version of about a quarter of the triangles.
    auto coarse = [](Mesh c) {
        c.name += " (coarse)";
        return std::make_shared<const Mesh>(std::move(c));
    };
    if (name == "box" || name == "cube") m = std::make_shared<Mesh>(box());
    else if (name == "sphere") {
        // The coarse mesh is attached after make_shared, because copying the built mesh into the
        // shared one would drop it. The full sphere has 960 triangles and the coarse one 224.
        m = std::make_shared<Mesh>(sphere());
        m->coarse = coarse(sphere(0.5f, 16, 8));
    } else if (name == "capsule") {
        m = std::make_shared<Mesh>(capsule());
        m->coarse = coarse(capsule(0.5f, 2.0f, 12, 4));
    } else if (name == "cylinder") {
        m = std::make_shared<Mesh>(cylinder());
        m->coarse = coarse(cylinder(0.5f, 2.0f, 12));
    }
    else if (name == "plane") m = std::make_shared<Mesh>(plane());
    else if (name == "quad") m = std::make_shared<Mesh>(quad());
    else return nullptr;
    // Gives "cube" its own name in place of the builder's "box". The two names are separate cache
    // entries holding separate meshes.
    m->name = std::string(name);
    cache.emplace(std::string(name), m);
    return m;
}

}  // namespace warren
