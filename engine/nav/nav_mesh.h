#pragma once
// The navigation mesh: where an agent of a given size can walk. It is baked
// from a triangle soup (the level's static colliders) through a grid of cells:
// every column of the grid keeps the walkable floors stacked in it, floors
// that an agent can step between are connected, cells nearer a wall or a drop
// than the agent's radius are removed, and what is left is cut into
// axis-aligned rectangles ("polys"). A rectangle is convex seen from above,
// so paths are searched over rectangles (A*) and straightened through the
// portals between them. Heights come from the cells, so ramps and steps are
// followed smoothly.
//
// Y is up; distances in metres, angles in degrees.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace warren {

inline constexpr uint32_t k_nav_none = 0xffffffffu;

struct NavBakeSettings {
    float agent_radius = 0.4f;        // kept clear of walls and drops, metres
    float agent_height = 1.8f;        // headroom needed, metres
    float step_height = 0.4f;         // highest step climbed, metres
    float max_slope_degrees = 45.0f;  // steepest surface walked on
    float cell_size = 0.2f;           // horizontal grid cell, metres: finer is slower
    float min_island_area = 1.0f;     // walkable patches smaller than this (m²) are dropped
};

// Called during a bake with the fraction done (0..1) and the stage's name.
using NavBakeProgress = std::function<void(float fraction, std::string_view stage)>;

// Sides of a rectangle, in the order -X, +X, -Z, +Z.
enum class NavSide : uint8_t { neg_x = 0, pos_x = 1, neg_z = 2, pos_z = 3 };

// A walkable rectangle. Bounds are in world metres; cells [cx0, cx1) × [cz0, cz1).
struct NavPoly {
    float min_x = 0, min_z = 0, max_x = 0, max_z = 0;
    float min_y = 0, max_y = 0;
    int32_t cx0 = 0, cz0 = 0, cx1 = 0, cz1 = 0;
    uint32_t first_link = 0, link_count = 0;
    uint32_t island = 0;  // 0 is the largest island

    Vector3 centre() const { return {(min_x + max_x) * 0.5f, (min_y + max_y) * 0.5f, (min_z + max_z) * 0.5f}; }
};

// A portal from one rectangle to its neighbour `to`: along `side`, from `lo`
// to `hi` on the other horizontal axis (Z for the X sides, X for the Z sides).
struct NavLink {
    uint32_t to = k_nav_none;
    NavSide side = NavSide::neg_x;
    float lo = 0, hi = 0;
};

// A point on the mesh and the rectangle it lies in; poly is k_nav_none when
// nothing was found.
struct NavLocation {
    uint32_t poly = k_nav_none;
    Vector3 point;
    bool valid() const { return poly != k_nav_none; }
};

enum class NavPathStatus { none, partial, complete };

// Corners of a straightened path, from the start to the end (both included).
// Partial: the destination was off the mesh or out of reach, and the path
// ends at the nearest point that can be reached.
struct NavPath {
    std::vector<Vector3> corners;
    NavPathStatus status = NavPathStatus::none;
    float length() const;
};

struct NavIsland {
    uint32_t id = 0;
    float area = 0;        // m²
    uint32_t polys = 0;
    Vector3 point;         // a point on it, for messages
};

// A debug line in world space; colour is 0xRRGGBBAA.
struct NavLine {
    Vector3 a, b;
    uint32_t colour = 0xffffffffu;
};

// What a bake reads: triangles in world space. Triangles between
// begin_solid() and end_solid() close one convex volume (a box, a hull):
// the grid is filled from its lowest to its highest face in every column it
// covers. Other triangles are surfaces (a terrain, a concave mesh). A
// triangle that is not walkable still blocks, but is never walked on.
struct NavGeometry {
    struct Solid {
        uint32_t first_triangle = 0, triangle_count = 0;
    };
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;  // three per triangle
    std::vector<uint8_t> walkable;  // one per triangle
    std::vector<Solid> solids;

    size_t triangle_count() const { return indices.size() / 3; }
    void add_triangle(const Vector3& a, const Vector3& b, const Vector3& c, bool can_walk = true);
    void begin_solid();
    void end_solid();
    // Convex solids: a box turned by `rotation`; a sphere; a capsule between
    // the centres of its end spheres. Round shapes are faceted, a little larger
    // than the real shape rather than smaller.
    void add_box(const Vector3& centre, const Quaternion& rotation, const Vector3& half_extents, bool can_walk = true);
    void add_sphere(const Vector3& centre, float radius, bool can_walk = true);
    void add_capsule(const Vector3& a, const Vector3& b, float radius, bool can_walk = true);
    // A surface of triangles (not a solid), each index triple one triangle.
    void add_mesh(std::span<const Vector3> vertices, std::span<const uint32_t> indices, bool can_walk = true);

private:
    uint32_t solid_start_ = 0xffffffffu;
};

class NavMesh {
public:
    // Returns false on bad input (a NaN vertex, an index out of range, a
    // setting out of range, a solid past the end, a level too wide for its
    // cell size), with error() saying which one and where; the mesh is then
    // empty. No triangles at all give an empty mesh and true. `settings_from`
    // names where the settings came from ("/Level: NavMeshSurface") in those
    // messages.
    bool bake(const NavGeometry& geometry, const NavBakeSettings& settings, const NavBakeProgress& progress = {},
              std::string_view settings_from = {});

    void clear();
    bool empty() const { return polys_.empty(); }
    const std::string& error() const { return error_; }
    const NavBakeSettings& settings() const { return settings_; }
    std::span<const NavPoly> polys() const { return polys_; }
    std::span<const NavLink> links() const { return links_; }
    std::span<const NavLink> links_of(uint32_t poly) const {
        return {links_.data() + polys_[poly].first_link, polys_[poly].link_count};
    }
    float area() const;  // walkable m²

    // The mesh point nearest `p` within the given extents (horizontal radius,
    // vertical distance), or an invalid location.
    NavLocation locate(const Vector3& p, float horizontal_extent = 1.0f, float vertical_extent = 2.0f) const;
    // The nearest mesh point anywhere (invalid only on an empty mesh).
    NavLocation nearest(const Vector3& p) const;
    // The nearest point on one island.
    NavLocation nearest_on_island(const Vector3& p, uint32_t island) const;
    // The point of a rectangle nearest to p, on its surface.
    Vector3 closest_point_in_poly(uint32_t poly, const Vector3& p) const;
    bool contains_xz(uint32_t poly, float x, float z) const;
    // Surface height inside a rectangle at (x, z), smoothed across neighbouring cells.
    float height_at(uint32_t poly, float x, float z) const;

    // Moves from `from` towards `to` over the surface, sliding along the edge
    // where the mesh ends. Returns where it got to. `visited` (optional)
    // receives the rectangles passed through, the first being from.poly.
    NavLocation move_along_surface(const NavLocation& from, const Vector3& to,
                                   std::vector<uint32_t>* visited = nullptr) const;

    // Convenience searches with their own scratch (see NavQuery for reuse).
    NavPath find_path(const Vector3& start, const Vector3& end) const;
    bool reachable(const Vector3& a, const Vector3& b) const;

    uint32_t island_count() const { return static_cast<uint32_t>(islands_.size()); }
    // Islands by area, largest first.
    std::span<const NavIsland> islands() const { return islands_; }
    // What `warren --check` should say about this mesh: empty, or split into
    // islands that cannot reach each other. Empty when all is well.
    std::vector<std::string> check_warnings() const;

    // Outlines of the rectangles (and, in another colour, their portals),
    // lifted a little above the surface.
    void debug_lines(std::vector<NavLine>& out) const;

    // Grid access, for the search code.
    float cell_size() const { return settings_.cell_size; }

private:
    friend struct NavBaker;
    static void report_done(const NavBakeProgress& progress);
    struct Cell {
        float y = 0;                    // floor height
        uint32_t poly = k_nav_none;     // none: removed by erosion or too small an island
        uint8_t con[4] = {0xff, 0xff, 0xff, 0xff};  // layer in the neighbouring column per side
    };
    // The cell of `poly` in column (ix, iz), or k_nav_none.
    uint32_t cell_of(uint32_t poly, int ix, int iz) const;
    uint32_t neighbour(uint32_t cell, int ix, int iz, int side) const;
    float cell_x(float x) const { return (x - origin_x_) / settings_.cell_size; }
    float cell_z(float z) const { return (z - origin_z_) / settings_.cell_size; }

    NavBakeSettings settings_;
    std::string error_;
    float origin_x_ = 0, origin_z_ = 0;
    int width_ = 0, depth_ = 0;
    std::vector<uint32_t> column_first_;  // width*depth + 1 offsets into cells_
    std::vector<Cell> cells_;
    std::vector<NavPoly> polys_;
    std::vector<NavLink> links_;
    std::vector<NavIsland> islands_;
};

// Scratch for path searches over one mesh; reuse it to search without
// allocating. Not shared between threads.
class NavQuery {
public:
    explicit NavQuery(const NavMesh& mesh);

    // A* from start.poly to end.poly: the rectangles passed through, start
    // first. Complete when end.poly was reached; partial when the search
    // stopped at `max_nodes` expansions (the corridor then leads to the
    // rectangle nearest the end); none when start or end is invalid.
    NavPathStatus find_corridor(const NavLocation& start, const NavLocation& end, std::vector<uint32_t>& corridor,
                                uint32_t max_nodes = 0xffffffffu);

    // A full search from any point to any point. The start and end are put on
    // the mesh; an end on another island, or off the mesh, leads to the
    // nearest reachable point.
    NavPath find_path(const Vector3& start, const Vector3& end);

    // Where `end` leads for an agent at `start`: on the mesh, on start's
    // island. `complete` is false when it had to move far from `end`.
    NavLocation resolve_end(const NavLocation& start, const Vector3& end, bool* complete) const;

    // Corners of the straightened path from `start` through `corridor` to
    // `end` (start not included, end included), at most max_corners of them
    // (0: all). Returns true when the list runs to the end, false when it
    // stopped at max_corners. A corridor whose rectangles do not touch ends
    // at its last good rectangle.
    // Without `heights` the corners' Y is left at the start's (cheaper, for steering).
    bool straighten(const Vector3& start, const Vector3& end, std::span<const uint32_t> corridor,
                    std::vector<Vector3>& corners, size_t max_corners = 0, bool heights = true) const;

    const NavMesh& mesh() const { return *mesh_; }
    // Rectangles expanded by the last find_corridor.
    uint32_t last_expanded() const { return last_expanded_; }

private:
    struct Node {
        float g = 0, f = 0;
        uint32_t parent = k_nav_none;
        uint32_t stamp = 0;
        bool closed = false;
        float px = 0, pz = 0;  // where the search entered this rectangle
    };
    struct Open {
        float f;
        uint32_t poly;
    };
    const NavMesh* mesh_;
    std::vector<Node> nodes_;
    std::vector<Open> heap_;
    uint32_t stamp_ = 0;
    uint32_t last_expanded_ = 0;
};

}  // namespace warren
