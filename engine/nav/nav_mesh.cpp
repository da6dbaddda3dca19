// Queries on a baked navigation mesh: locating points, heights, moving over
// the surface, A* over the rectangles and straightening through portals.

#include "engine/nav/nav_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"

namespace warren {

namespace {

// Offsets to the neighbouring column, indexed by side in the order of NavSide (-X, +X, -Z, +Z).
// The con array of a cell and the side numbers used in height_at follow the same order, so they
// must change together.
constexpr int k_dx[4] = {-1, 1, 0, 0};
constexpr int k_dz[4] = {0, 0, -1, 1};
constexpr float k_inf = std::numeric_limits<float>::max();

float dist_xz(float ax, float az, float bx, float bz) {
    const float dx = bx - ax, dz = bz - az;
    return std::sqrt(dx * dx + dz * dz);
}

// 2D cross product in the XZ plane; positive when b lies to the left of a
// (as seen from above, facing along a).
float cross_xz(float ax, float az, float bx, float bz) { return ax * bz - az * bx; }

// Squared distance from p to the box of a rectangle (Y between its lowest and highest floor).
float box_distance_sq(const NavPoly& p, const Vector3& v) {
    // Each axis contributes only its overshoot beyond the box, so a point inside gives 0. The
    // height range is that of the whole rectangle, which makes this an estimate on a sloping one;
    // it only ranks rectangles against each other.
    const float dx = v.x < p.min_x ? p.min_x - v.x : (v.x > p.max_x ? v.x - p.max_x : 0.0f);
    const float dz = v.z < p.min_z ? p.min_z - v.z : (v.z > p.max_z ? v.z - p.max_z : 0.0f);
    const float dy = v.y < p.min_y ? p.min_y - v.y : (v.y > p.max_y ? v.y - p.max_y : 0.0f);
    return dx * dx + dy * dy + dz * dz;
}

// The portal end points of a link, left and right as seen when crossing it.
void portal_ends(const NavPoly& p, const NavLink& l, float& lx, float& lz, float& rx, float& rz) {
    lx = rx = p.min_x;
    lz = rz = p.min_z;
    // Left depends on the direction of crossing: going towards +X it is the higher Z, going
    // towards +Z the lower X. This must agree with the sign of cross_xz, because straighten tells
    // the two sides of its funnel apart by it.
    switch (l.side) {
        case NavSide::pos_x: lx = rx = p.max_x; lz = l.hi; rz = l.lo; break;
        case NavSide::neg_x: lx = rx = p.min_x; lz = l.lo; rz = l.hi; break;
        case NavSide::pos_z: lz = rz = p.max_z; lx = l.lo; rx = l.hi; break;
        case NavSide::neg_z: lz = rz = p.min_z; lx = l.hi; rx = l.lo; break;
    }
}

}  // namespace

// Measured in three dimensions, so climbing counts. The loop starts at the second corner, so a
// path with no corner or a single one has length 0.
float NavPath::length() const {
    float sum = 0;
    for (size_t i = 1; i < corners.size(); ++i) sum += Vector3::distance(corners[i - 1], corners[i]);
    return sum;
}

// The bake settings are kept. Zero width and depth make cell_of refuse every column before it
// reads the emptied offsets.
void NavMesh::clear() {
    error_.clear();
    width_ = depth_ = 0;
    origin_x_ = origin_z_ = 0;
    column_first_.clear();
    cells_.clear();
    polys_.clear();
    links_.clear();
    islands_.clear();
}

float NavMesh::area() const {
    float a = 0;
    for (const NavIsland& i : islands_) a += i.area;
    return a;
}

// A column can hold several floors stacked above each other, so its cells are scanned for the one
// that belongs to the rectangle. Columns outside the grid give k_nav_none.
uint32_t NavMesh::cell_of(uint32_t poly, int ix, int iz) const {
    if (ix < 0 || iz < 0 || ix >= width_ || iz >= depth_) return k_nav_none;
    const uint32_t col = static_cast<uint32_t>(iz * width_ + ix);
    for (uint32_t c = column_first_[col]; c < column_first_[col + 1]; ++c)
        if (cells_[c].poly == poly) return c;
    return k_nav_none;
}

// The stored connection is a layer within the neighbouring column, so it is added to that column's
// first cell. (ix, iz) must be the column that holds `cell`. The neighbour's own column is not
// range-checked here: a connection other than 0xff has to point inside the grid.
uint32_t NavMesh::neighbour(uint32_t cell, int ix, int iz, int side) const {
    const uint8_t con = cells_[cell].con[side];
    if (con == 0xff) return k_nav_none;
    const int nx = ix + k_dx[side], nz = iz + k_dz[side];
    return column_first_[static_cast<uint32_t>(nz * width_ + nx)] + con;
}

bool NavMesh::contains_xz(uint32_t poly, float x, float z) const {
    const NavPoly& p = polys_[poly];
    // Widened by a tenth of a millimetre, so a point on a shared edge counts as inside both
    // rectangles despite rounding. Height is not looked at.
    constexpr float e = 1e-4f;
    return x >= p.min_x - e && x <= p.max_x + e && z >= p.min_z - e && z <= p.max_z + e;
}

float NavMesh::height_at(uint32_t poly, float x, float z) const {
    const NavPoly& p = polys_[poly];
    const float fx = cell_x(x), fz = cell_z(z);
    // A point on the upper edge falls into the first cell past the rectangle, so it is pulled
    // back: with cells 2 to 4 (cx1 = 5) and fx = 5.0, floor gives 5 and the clamp 4. The offset
    // from that cell's centre is then 0.5.
    const int ix = std::clamp(static_cast<int>(std::floor(fx)), p.cx0, p.cx1 - 1);
    const int iz = std::clamp(static_cast<int>(std::floor(fz)), p.cz0, p.cz1 - 1);
    const uint32_t c = cell_of(poly, ix, iz);
    if (c == k_nav_none) return p.min_y;
    // Bilinear between this cell's centre and its connected neighbours' on
    // the side of the point, so ramps and steps come out smooth.
    const float tx = std::clamp(fx - (static_cast<float>(ix) + 0.5f), -0.5f, 0.5f);
    const float tz = std::clamp(fz - (static_cast<float>(iz) + 0.5f), -0.5f, 0.5f);
    // Side numbers, not signs: 1 and 0 are +X and -X, 3 and 2 are +Z and -Z. They index both
    // k_dx/k_dz and the cell's connections.
    const int sx = tx >= 0 ? 1 : 0, sz = tz >= 0 ? 3 : 2;
    const float h0 = cells_[c].y;
    const uint32_t nx = neighbour(c, ix, iz, sx);
    const uint32_t nz = neighbour(c, ix, iz, sz);
    const float hx = nx != k_nav_none ? cells_[nx].y : h0;
    const float hz = nz != k_nav_none ? cells_[nz].y : h0;
    // The diagonal cell has no direct connection, so it is reached by way of the X neighbour, or
    // failing that the Z neighbour. When neither leads there, its height is extended as a plane
    // from the other three.
    uint32_t nxz = nx != k_nav_none ? neighbour(nx, ix + k_dx[sx], iz, sz) : k_nav_none;
    if (nxz == k_nav_none && nz != k_nav_none) nxz = neighbour(nz, ix, iz + k_dz[sz], sx);
    const float hxz = nxz != k_nav_none ? cells_[nxz].y : hx + hz - h0;
    const float ax = std::fabs(tx), az = std::fabs(tz);
    // The weights run from 0 at the cell's centre to 0.5 at its edge. With h0 = 1.0 and hx = 1.2,
    // a quarter cell towards X gives 1.05, and the edge gives 1.1 from either cell, so the height
    // does not jump there. A missing neighbour counts as h0, which keeps the floor level towards a
    // wall.
    const float a = h0 + (hx - h0) * ax;
    const float b = hz + (hxz - hz) * ax;
    return a + (b - a) * az;
}

// Nearest as seen from above: X and Z are clamped to the bounds, and the height of v plays no
// part.
Vector3 NavMesh::closest_point_in_poly(uint32_t poly, const Vector3& v) const {
    const NavPoly& p = polys_[poly];
    const float x = std::clamp(v.x, p.min_x, p.max_x);
    const float z = std::clamp(v.z, p.min_z, p.max_z);
    return {x, height_at(poly, x, z), z};
}

NavLocation NavMesh::locate(const Vector3& v, float horizontal_extent, float vertical_extent) const {
    NavLocation best;
    // The extents are tested in negated form so that a NaN extent is refused as well as a negative
    // one.
    if (empty() || !v.is_finite() || !(horizontal_extent >= 0) || !(vertical_extent >= 0)) return best;
    const float cs = settings_.cell_size;
    const int cx = static_cast<int>(std::floor(cell_x(v.x)));
    const int cz = static_cast<int>(std::floor(cell_z(v.z)));
    // Rings of columns are searched outwards from the one holding v; 0.9 m with 0.2 m cells gives
    // 4.5, rounded up to 5 rings so that the rim is covered.
    const int rings = static_cast<int>(std::ceil(horizontal_extent / cs));
    float best_score = k_inf;
    uint32_t best_cell = k_nav_none;
    float best_x = 0, best_z = 0;
    const float h2 = horizontal_extent * horizontal_extent;
    for (int r = 0; r <= rings; ++r) {
        // Columns of ring r are at least (r - 1) cells away.
        if (best_cell != k_nav_none) {
            const float near = static_cast<float>(r - 1) * cs;
            // A score includes the height difference, so a ring whose horizontal distance alone
            // reaches the best score cannot improve on it. With 0.2 m cells and a best of 0.03,
            // ring 2 is at least 0.2 m away, 0.04 squared, and the search ends. A best on a floor
            // well above or below keeps it going longer.
            if (r > 0 && near > 0 && near * near >= best_score) break;
        }
        for (int iz = cz - r; iz <= cz + r; ++iz) {
            if (iz < 0 || iz >= depth_) continue;
            const bool edge_row = iz == cz - r || iz == cz + r;
            // Only the outline of the ring is visited: its first and last rows in full, the rows
            // between at their two ends. For r = 2 the middle row steps by 4, from cx - 2 to cx +
            // 2.
            for (int ix = cx - r; ix <= cx + r; ix += (edge_row || r == 0) ? 1 : 2 * r) {
                if (ix < 0 || ix >= width_) continue;
                const uint32_t col = static_cast<uint32_t>(iz * width_ + ix);
                const float x0 = origin_x_ + ix * cs, z0 = origin_z_ + iz * cs;
                const float px = std::clamp(v.x, x0, x0 + cs), pz = std::clamp(v.z, z0, z0 + cs);
                const float dh = (px - v.x) * (px - v.x) + (pz - v.z) * (pz - v.z);
                // The rings are square; this cuts their corners back to a true radius.
                if (dh > h2) continue;
                for (uint32_t c = column_first_[col]; c < column_first_[col + 1]; ++c) {
                    // Cells without a rectangle are floor that the bake removed, so they can never
                    // be an answer.
                    if (cells_[c].poly == k_nav_none) continue;
                    const float dy = cells_[c].y - v.y;
                    if (std::fabs(dy) > vertical_extent) continue;
                    const float score = dh + dy * dy;
                    if (score < best_score) {
                        best_score = score;
                        best_cell = c;
                        best_x = px;
                        best_z = pz;
                    }
                }
            }
        }
    }
    if (best_cell == k_nav_none) return best;
    best.poly = cells_[best_cell].poly;
    // Keep the point inside its rectangle (the cell square lies within it).
    const NavPoly& p = polys_[best.poly];
    best_x = std::clamp(best_x, p.min_x, p.max_x);
    best_z = std::clamp(best_z, p.min_z, p.max_z);
    // The final height is the smoothed one, so it can differ a little from the cell height that
    // was scored and held against vertical_extent.
    best.point = {best_x, height_at(best.poly, best_x, best_z), best_z};
    return best;
}

NavLocation NavMesh::nearest(const Vector3& v) const {
    if (empty() || !v.is_finite()) return {};
    // The grid search around the point is tried first, since the fallback measures every rectangle
    // of the mesh. The fallback has no distance limit, so a non-empty mesh and a finite point
    // always give a result.
    NavLocation near = locate(v, 1.0f, settings_.agent_height);
    if (near.valid()) return near;
    uint32_t best = 0;
    float best_d = k_inf;
    for (uint32_t i = 0; i < polys_.size(); ++i) {
        const float d = box_distance_sq(polys_[i], v);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return {best, closest_point_in_poly(best, v)};
}

NavLocation NavMesh::nearest_on_island(const Vector3& v, uint32_t island) const {
    if (empty() || !v.is_finite()) return {};
    NavLocation near = locate(v, 1.0f, settings_.agent_height);
    // A hit on another island is no use, even when it is closer, and leads to the scan restricted
    // to the island asked for. An island number that no rectangle carries gives an invalid
    // location.
    if (near.valid() && polys_[near.poly].island == island) return near;
    uint32_t best = k_nav_none;
    float best_d = k_inf;
    for (uint32_t i = 0; i < polys_.size(); ++i) {
        if (polys_[i].island != island) continue;
        const float d = box_distance_sq(polys_[i], v);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    if (best == k_nav_none) return {};
    return {best, closest_point_in_poly(best, v)};
}

// Walks from rectangle to rectangle in X and Z, following links only, so the result stays
// connected to `from`; the height of `to` is ignored. An invalid start or a target that is not
// finite returns `from` unchanged.
NavLocation NavMesh::move_along_surface(const NavLocation& from, const Vector3& to, std::vector<uint32_t>* visited) const {
    if (visited) visited->clear();
    if (!from.valid() || from.poly >= polys_.size()) return from;
    uint32_t poly = from.poly;
    if (visited) visited->push_back(poly);
    float px = from.point.x, pz = from.point.z;
    float tx = to.x, tz = to.z;
    if (!std::isfinite(tx) || !std::isfinite(tz)) return from;
    // Each pass crosses one portal or meets one edge. The limit bounds the work of a very long
    // move, which then ends at the last point reached, short of the target.
    for (int iter = 0; iter < 32; ++iter) {
        const NavPoly& p = polys_[poly];
        if (tx >= p.min_x && tx <= p.max_x && tz >= p.min_z && tz <= p.max_z) {
            px = tx;
            pz = tz;
            break;
        }
        // The side through which the move leaves this rectangle first.
        const float dx = tx - px, dz = tz - pz;
        float t = k_inf;
        int side = -1;
        auto consider = [&](float tt, int s) {
            if (tt < t) {
                t = tt;
                side = s;
            }
        };
        // The smallest fraction of the remaining move is the side crossed first. From x = 1
        // towards x = -1 with min_x = 0, the fraction is (0 - 1) / -2 = 0.5. Only sides the target
        // lies beyond are considered, and at least one is, since the test above failed.
        if (tx < p.min_x) consider(dx != 0 ? (p.min_x - px) / dx : 0.0f, 0);
        if (tx > p.max_x) consider(dx != 0 ? (p.max_x - px) / dx : 0.0f, 1);
        if (tz < p.min_z) consider(dz != 0 ? (p.min_z - pz) / dz : 0.0f, 2);
        if (tz > p.max_z) consider(dz != 0 ? (p.max_z - pz) / dz : 0.0f, 3);
        t = std::clamp(t, 0.0f, 1.0f);
        const float ex = std::clamp(px + dx * t, p.min_x, p.max_x);
        const float ez = std::clamp(pz + dz * t, p.min_z, p.max_z);
        const float along = side < 2 ? ez : ex;
        uint32_t next = k_nav_none;
        // A side can have portals along only part of it, so the crossing point has to fall within
        // one. The small margin keeps rounding at a portal's end from turning it into a wall.
        for (const NavLink& l : links_of(poly))
            if (static_cast<int>(l.side) == side && along >= l.lo - 1e-4f && along <= l.hi + 1e-4f) {
                next = l.to;
                break;
            }
        // The point advances to the edge in both cases. If there is no portal, the target is then
        // pulled back onto that edge: heading for (-1, 3) past min_x = 0 becomes heading for (0,
        // 3), and the next pass uses up the rest of the move along Z.
        px = ex;
        pz = ez;
        if (next != k_nav_none) {
            poly = next;
            if (visited) visited->push_back(poly);
        } else {
            // A wall or a drop: slide along it.
            if (side == 0) tx = p.min_x;
            else if (side == 1) tx = p.max_x;
            else if (side == 2) tz = p.min_z;
            else tz = p.max_z;
        }
    }
    // Height is looked up once, at the final point, because the walk itself needs only X and Z.
    return {poly, {px, height_at(poly, px, pz), pz}};
}

// Each call builds a fresh NavQuery and so allocates its node array again; repeated searches
// should keep a NavQuery of their own.
NavPath NavMesh::find_path(const Vector3& start, const Vector3& end) const {
    NavQuery q(*this);
    return q.find_path(start, end);
}

// Runs the whole search. A partial path counts as unreachable, and that includes a destination too
// far from the mesh for resolve_end to accept.
bool NavMesh::reachable(const Vector3& a, const Vector3& b) const {
    return find_path(a, b).status == NavPathStatus::complete;
}

std::vector<std::string> NavMesh::check_warnings() const {
    std::vector<std::string> out;
    if (empty()) {
        out.push_back("navigation mesh is empty: no walkable surface for an agent of radius " +
                      str(settings_.agent_radius) + " m and height " + str(settings_.agent_height) + " m");
        return out;
    }
    if (islands_.size() > 1) {
        std::string msg = str("navigation mesh is split into ", islands_.size(), " islands that cannot reach each other; the largest has ",
                              islands_[0].area, " m2 at ", islands_[0].point);
        // At most six islands are named, the largest included; with 8 islands the message ends in
        // "and 2 more".
        const size_t shown = std::min<size_t>(islands_.size(), 6);
        for (size_t i = 1; i < shown; ++i) msg += str(i == 1 ? "; others: " : ", ", islands_[i].area, " m2 at ", islands_[i].point);
        if (shown < islands_.size()) msg += str(" and ", islands_.size() - shown, " more");
        out.push_back(msg);
    }
    return out;
}

void NavMesh::debug_lines(std::vector<NavLine>& out) const {
    constexpr float lift = 0.05f;
    constexpr uint32_t edge = 0x30c0ffffu, portal = 0x30ff6080u;
    for (uint32_t i = 0; i < polys_.size(); ++i) {
        const NavPoly& p = polys_[i];
        auto at = [&](float x, float z) { return Vector3{x, height_at(i, x, z) + lift, z}; };
        const Vector3 a = at(p.min_x, p.min_z), b = at(p.max_x, p.min_z), c = at(p.max_x, p.max_z), d = at(p.min_x, p.max_z);
        // Sides with no portal are the mesh's edge; the rest are drawn once, by
        // the rectangle on their -X / -Z side, in the portal colour.
        const Vector3 corners[4][2] = {{d, a}, {b, c}, {a, b}, {c, d}};
        for (int side = 0; side < 4; ++side) {
            bool has_portal = false;
            // A single portal anywhere along a side is enough for the whole side to be drawn as a
            // portal.
            for (const NavLink& l : links_of(i)) has_portal = has_portal || static_cast<int>(l.side) == side;
            if (!has_portal) out.push_back({corners[side][0], corners[side][1], edge});
            else if (side == 1 || side == 3) out.push_back({corners[side][0], corners[side][1], portal});
        }
    }
}

// ---------------------------------------------------------------------------

NavQuery::NavQuery(const NavMesh& mesh) : mesh_(&mesh) {}

// A* in which a rectangle's position is the point where the search entered it, so costs are
// distances between portal points rather than between centres. The result is a good corridor, not
// a proven shortest path; straighten then finds the corners inside it.
NavPathStatus NavQuery::find_corridor(const NavLocation& start, const NavLocation& end, std::vector<uint32_t>& corridor,
                                      uint32_t max_nodes) {
    corridor.clear();
    last_expanded_ = 0;
    const auto polys = mesh_->polys();
    if (!start.valid() || !end.valid() || start.poly >= polys.size() || end.poly >= polys.size()) return NavPathStatus::none;
    if (nodes_.size() != polys.size()) {
        nodes_.assign(polys.size(), {});
        stamp_ = 0;
    }
    // Raising the stamp makes every node of earlier searches out of date without touching the
    // array. When the counter wraps to 0, old stamps could match again, so they are all zeroed and
    // counting restarts at 1; 0 is the stamp of a node never used.
    if (++stamp_ == 0) {
        for (Node& n : nodes_) n.stamp = 0;
        stamp_ = 1;
    }
    if (start.poly == end.poly) {
        corridor.push_back(start.poly);
        return NavPathStatus::complete;
    }
    const float ex = end.point.x, ez = end.point.z;
    auto push = [&](uint32_t poly, float f) {
        heap_.push_back({f, poly});
        // The standard heap keeps the largest element on top, so the comparison is reversed to
        // bring up the lowest f. The pop below must use the same order.
        std::push_heap(heap_.begin(), heap_.end(), [](const Open& a, const Open& b) { return a.f > b.f; });
    };
    heap_.clear();
    Node& s = nodes_[start.poly];
    s = {};
    s.stamp = stamp_;
    s.px = start.point.x;
    s.pz = start.point.z;
    s.f = dist_xz(s.px, s.pz, ex, ez);
    push(start.poly, s.f);
    // The reached rectangle whose entry point is nearest the end, kept as the place to stop if the
    // end itself is not reached.
    uint32_t best = start.poly;
    float best_h = s.f;
    bool found = false;
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), [](const Open& a, const Open& b) { return a.f > b.f; });
        const Open top = heap_.back();
        heap_.pop_back();
        Node& n = nodes_[top.poly];
        // An improved rectangle is pushed again instead of being moved within the heap, so older
        // entries for it surface later with a higher f, or after it was closed.
        if (n.closed || top.f > n.f) continue;  // a stale entry
        n.closed = true;
        if (top.poly == end.poly) {
            found = true;
            break;
        }
        // Reaching the end is tested first, so popping it does not use up the budget.
        if (++last_expanded_ > max_nodes) break;
        const NavPoly& p = polys[top.poly];
        for (const NavLink& l : mesh_->links_of(top.poly)) {
            // Enter the neighbour where the line towards the end crosses the
            // portal, or at the portal's end nearest to that line.
            float qx, qz;
            if (l.side == NavSide::neg_x || l.side == NavSide::pos_x) {
                qx = l.side == NavSide::neg_x ? p.min_x : p.max_x;
                const float dx = ex - n.px;
                float cz = n.pz;
                if (std::fabs(dx) > 1e-6f) {
                    const float t = (qx - n.px) / dx;
                    // From (0, 0) towards (10, 5), a portal at x = 4 gives t = 0.4 and z = 2; if
                    // it spans 0 to 1, the entry point is clamped to z = 1. A negative t means the
                    // portal lies away from the end, and the current z is kept. Capping t at 1
                    // stops the line at the end point.
                    if (t >= 0) cz = n.pz + (ez - n.pz) * std::min(t, 1.0f);
                }
                qz = std::clamp(cz, l.lo, l.hi);
            } else {
                qz = l.side == NavSide::neg_z ? p.min_z : p.max_z;
                const float dz = ez - n.pz;
                float cx = n.px;
                if (std::fabs(dz) > 1e-6f) {
                    const float t = (qz - n.pz) / dz;
                    if (t >= 0) cx = n.px + (ex - n.px) * std::min(t, 1.0f);
                }
                qx = std::clamp(cx, l.lo, l.hi);
            }
            const bool is_end = l.to == end.poly;
            float g = n.g + dist_xz(n.px, n.pz, qx, qz);
            const float h = dist_xz(qx, qz, ex, ez);
            // Inside the last rectangle the rest of the way is a straight line, so it is added to
            // the cost at once. Different portals into it are then compared by the whole length of
            // the route.
            if (is_end) g += h;
            Node& m = nodes_[l.to];
            if (m.stamp != stamp_) {
                m = {};
                m.stamp = stamp_;
                m.g = k_inf;
            }
            // Only a strictly cheaper route is taken. The start has cost 0 and so is never given a
            // parent, which is what ends the walk back at the bottom.
            if (g >= m.g) continue;
            m.g = g;
            m.f = is_end ? g : g + h;
            m.parent = top.poly;
            m.px = qx;
            m.pz = qz;
            // A cheaper route reopens a rectangle that was already expanded, so that the saving is
            // passed on to its neighbours when it is popped again.
            m.closed = false;
            push(l.to, m.f);
            if (h < best_h) {
                best_h = h;
                best = l.to;
            }
        }
    }
    const uint32_t last = found ? end.poly : best;
    // Parents lead from the last rectangle back to the start, hence the reversal afterwards.
    // Without the end, whether the budget or the open list ran out, the corridor leads to `best`.
    for (uint32_t p = last; p != k_nav_none; p = nodes_[p].parent) {
        corridor.push_back(p);
        if (corridor.size() > polys.size()) break;  // never loops; a guard all the same
    }
    std::reverse(corridor.begin(), corridor.end());
    return found ? NavPathStatus::complete : NavPathStatus::partial;
}

NavLocation NavQuery::resolve_end(const NavLocation& start, const Vector3& end, bool* complete) const {
    const NavBakeSettings& s = mesh_->settings();
    NavLocation e = mesh_->locate(end, 1.0f, s.agent_height);
    if (!e.valid()) e = mesh_->nearest(end);
    bool ok = e.valid();
    if (ok) {
        // The mesh is held back from walls by the agent's radius, so a destination beside a wall
        // must still count as reached. With the default settings the allowance is 0.4 + 0.3 +
        // 0.001, about 0.7 m.
        const float tol = s.agent_radius + 1.5f * s.cell_size + 1e-3f;
        ok = dist_xz(e.point.x, e.point.z, end.x, end.z) <= tol && std::fabs(e.point.y - end.y) <= s.agent_height;
    }
    if (e.valid() && start.valid()) {
        const uint32_t island = mesh_->polys()[start.poly].island;
        // No corridor can lead to another island, so the end moves to the nearest point of the
        // start's own. The result is then incomplete however short that move was.
        if (mesh_->polys()[e.poly].island != island) {
            e = mesh_->nearest_on_island(end, island);
            ok = false;
        }
    }
    if (complete) *complete = ok;
    return e;
}

NavPath NavQuery::find_path(const Vector3& start, const Vector3& end) {
    NavPath path;
    if (!start.is_finite() || !end.is_finite()) return path;
    NavLocation s = mesh_->locate(start, 1.0f, mesh_->settings().agent_height);
    // A start off the mesh is moved to the nearest point anywhere, and the path begins there, not
    // at the position passed in.
    if (!s.valid()) s = mesh_->nearest(start);
    if (!s.valid()) return path;
    bool complete = false;
    const NavLocation e = resolve_end(s, end, &complete);
    std::vector<uint32_t> corridor;
    const NavPathStatus st = find_corridor(s, e, corridor);
    if (st == NavPathStatus::none) return path;
    path.corners.push_back(s.point);
    std::vector<Vector3> corners;
    straighten(s.point, e.point, corridor, corners);
    path.corners.insert(path.corners.end(), corners.begin(), corners.end());
    // Both must hold: the search reached its end, and that end was close enough to the destination
    // asked for.
    path.status = (st == NavPathStatus::complete && complete) ? NavPathStatus::complete : NavPathStatus::partial;
    return path;
}

// Funnel method: from an apex, the left and right sides are narrowed portal by portal for as long
// as a straight line still fits through. When one side crosses the other, the end of the crossed
// side becomes a corner and the next apex.
bool NavQuery::straighten(const Vector3& start, const Vector3& end, std::span<const uint32_t> corridor,
                          std::vector<Vector3>& corners, size_t max_corners, bool heights) const {
    corners.clear();
    if (corridor.empty()) {
        corners.push_back(end);
        return true;
    }
    const auto polys = mesh_->polys();
    // Portal i (1..n-1) leads from corridor[i-1] into corridor[i]; portal 0
    // is the start and portal n the end. A broken corridor ends early, at
    // the point of its last good rectangle nearest the end.
    size_t n = corridor.size();
    Vector3 goal = end;
    auto link_between = [&](uint32_t a, uint32_t b) -> const NavLink* {
        // Two rectangles may share more than one link; the widest is taken. Null means that they
        // do not touch.
        const NavLink* widest = nullptr;
        for (const NavLink& l : mesh_->links_of(a))
            if (l.to == b && (!widest || l.hi - l.lo > widest->hi - widest->lo)) widest = &l;
        return widest;
    };
    // Cutting n at the first gap turns that portal into the goal, so the lookups below never meet
    // a missing link.
    for (size_t i = 1; i < n; ++i)
        if (!link_between(corridor[i - 1], corridor[i])) {
            n = i;
            goal = mesh_->closest_point_in_poly(corridor[i - 1], end);
            break;
        }
    auto portal = [&](size_t i, float& lx, float& lz, float& rx, float& rz) {
        if (i == 0) {
            lx = rx = start.x;
            lz = rz = start.z;
        } else if (i >= n) {
            lx = rx = goal.x;
            lz = rz = goal.z;
        } else {
            portal_ends(polys[corridor[i - 1]], *link_between(corridor[i - 1], corridor[i]), lx, lz, rx, rz);
        }
    };
    auto add = [&](float x, float z, size_t portal_index) {
        // A corner equal to the last one is dropped. False here means only that there is room for
        // more; true means that max_corners has been reached.
        if (!corners.empty() && corners.back().x == x && corners.back().z == z) return false;
        const uint32_t poly = corridor[std::min(portal_index, n - 1)];
        corners.push_back({x, heights ? mesh_->height_at(poly, x, z) : start.y, z});
        return max_corners != 0 && corners.size() >= max_corners;
    };
    float ax = start.x, az = start.z;  // apex
    float lx = ax, lz = az, rx = ax, rz = az;
    // The portal at which each side was last narrowed, so that the scan can resume from there once
    // that side's end becomes the apex.
    size_t apex = 0, left = 0, right = 0;
    size_t guard = 0;
    // Every new corner sends i back to an earlier portal, so the number of passes is bounded
    // separately from i.
    for (size_t i = 1; i <= n && guard < 64 * (n + 4); ++i, ++guard) {
        float plx = 0, plz = 0, prx = 0, prz = 0;
        portal(i, plx, plz, prx, prz);
        // Tighten the right side.
        if (cross_xz(rx - ax, rz - az, prx - ax, prz - az) >= 0) {
            const bool apex_is_right = ax == rx && az == rz;
            // A side still at the apex has no direction yet, so any portal end is accepted.
            // Otherwise the new right end must stay right of the left side. With the apex at (0,
            // 0) and left at (-1, 2), a right end at (-3, 4) gives a cross product of -4 + 6 = 2,
            // so it has crossed and (-1, 2) is a corner.
            if (apex_is_right || cross_xz(lx - ax, lz - az, prx - ax, prz - az) < 0) {
                rx = prx;
                rz = prz;
                right = i;
            } else {
                // The right side crossed the left: the left end is a corner.
                if (add(lx, lz, left)) return false;
                // The funnel collapses onto the new apex, and the loop's increment carries on with
                // the portal after the one that gave the corner.
                ax = rx = lx;
                az = rz = lz;
                apex = right = left;
                i = apex;
                continue;
            }
        }
        // Tighten the left side.
        if (cross_xz(lx - ax, lz - az, plx - ax, plz - az) <= 0) {
            const bool apex_is_left = ax == lx && az == lz;
            if (apex_is_left || cross_xz(rx - ax, rz - az, plx - ax, plz - az) > 0) {
                lx = plx;
                lz = plz;
                left = i;
            } else {
                if (add(rx, rz, right)) return false;
                ax = lx = rx;
                az = lz = rz;
                apex = left = right;
                i = apex;
                continue;
            }
        }
    }
    // The goal replaces a last corner at the same X and Z rather than repeating it, so the list
    // ends with the goal's own height even when `heights` is off.
    if (!corners.empty() && corners.back().x == goal.x && corners.back().z == goal.z) corners.back() = goal;
    else corners.push_back(goal);
    (void)apex;
    // True also for a corridor cut at a gap, where the last corner is the substitute goal and not
    // `end`.
    return true;
}

}  // namespace warren
