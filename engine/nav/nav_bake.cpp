// Baking the navigation mesh. Stages, in order:
//   1. rasterize: every triangle is clipped to the grid's columns and leaves a
//      solid span (bottom, top) in each; overlapping spans merge. A span is
//      walkable when the triangle that makes its top is flat enough.
//   2. filter: a low lip on a walkable floor (a kerb's side) is walkable; a
//      floor with less headroom than the agent's height is not.
//   3. connect: walkable floors of neighbouring columns are connected when the
//      step between them is at most step_height and the agent fits through.
//   4. erode: cells nearer than the agent's radius to an edge (a wall, a
//      drop, the end of the level) are removed; tiny islands too.
//   5. rectangles: the cells are cut into rectangles whose cells are all
//      connected to each other, with portals where rectangles touch.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"

namespace warren {

namespace {

// Sides are numbered 0 for -x, 1 for +x, 2 for -z and 3 for +z. Code below relies on this order:
// side ^ 1 is the opposite side, side < 2 means an X side, and the number is cast straight to
// NavSide.
constexpr int k_dx[4] = {-1, 1, 0, 0};
constexpr int k_dz[4] = {0, 0, -1, 1};
// A link is stored as the neighbour's index within its column, in one byte. build_cells caps a
// column at 254 cells, so real indices end at 253 and cannot be taken for this mark.
constexpr uint8_t k_no_con = 0xff;
// During a bake a cell's poly has three meanings: k_nav_none for still free, this mark for
// removed, or else the index of its rectangle. build_rectangles turns the mark back into
// k_nav_none when it is done.
constexpr uint32_t k_removed = 0xfffffffeu;  // a cell taken away by erosion
// Columns of the grid a bake may use. Each costs about 60 bytes at the peak
// of a bake (spans, cells, their links and the passes' scratch), so this
// bounds a bake near 1 GB; 4096 x 4096 cells cover a level 800 m across at
// the default 0.2 m cells.
constexpr double k_max_columns = 16.0 * 1024 * 1024;
// Serves twice: as the upper limit for the cell_size setting, and in bake as the point beyond
// which no larger size is suggested.
constexpr float k_max_cell_size = 10.0f;  // metres

// Columns of the grid over a footprint of x by z metres.
double grid_columns(double x, double z, double cell) { return (std::ceil(x / cell) + 2) * (std::ceil(z / cell) + 2); }

// 16777216 -> 16.8
double millions(double n) { return std::round(n / 1e5) / 10; }

// The smallest cell size, in centimetres, whose grid over x by z metres fits
// the bound. The search steps by a centimetre, or by a thousandth of the size
// where a centimetre is lost in its rounding (a vertex 1e35 m out).
double fitting_cell_size(double x, double z, double cell) {
    // The column count falls with about the square of the cell size, so the root of the excess
    // gives a close first guess. For 1000 x 1000 m at 0.1 m there are 10002 x 10002 columns, 5.96
    // times the bound; the root 2.442 gives 24.42 cm, rounded up to 0.25 m, and 4002 x 4002
    // columns fit. The loop below covers cases where rounding up and the border cells still push
    // the count over.
    double c = std::ceil(100.0 * cell * std::sqrt(grid_columns(x, z, cell) / k_max_columns)) / 100.0;
    while (grid_columns(x, z, c) > k_max_columns) c = std::max(c + 0.01, c * 1.001);
    return c;
}

// Spans of a column form a list from the lowest up, with gaps between them. Links are indices, not
// pointers, because the vector may move its storage when it grows. The same next field also chains
// the recycled spans.
struct Span {
    float bottom, top;
    uint32_t next;
    bool walkable;
};

// Keeps the part of a convex polygon where sign * (v[axis] - value) >= 0.
int clip_polygon(const Vector3* in, int n, Vector3* out, int axis, float value, float sign) {
    // The output must be a different array from the input. One cut adds at most one corner to a
    // convex polygon, so a triangle cut on four sides has at most 7, well within the 12 that
    // callers provide.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Vector3& a = in[i];
        const Vector3& b = in[(i + 1) % n];
        const float da = sign * (a[axis] - value);
        const float db = sign * (b[axis] - value);
        if (da >= 0) out[m++] = a;
        if ((da >= 0) != (db >= 0)) {
            // The two distances lie on different sides of the cut, so their difference is not
            // zero. With da = 1 and db = -3, t is 0.25, a quarter of the way from a to b.
            const float t = da / (da - db);
            out[m++] = a + (b - a) * t;
        }
    }
    return m;
}

// The finite test is needed on its own, as a NaN fails both comparisons and would otherwise pass
// as good. Both limits are themselves allowed.
bool bad_setting(float v, float lo, float hi) { return !std::isfinite(v) || v < lo || v > hi; }

}  // namespace

// The working state of one bake, whose passes run in the order bake calls them. Each builds on
// what the one before left in the mesh: spans become cells, cells get links, erosion removes
// cells, and the rest become rectangles. After build_cells the spans are gone, so nothing can be
// rasterized any more.
struct NavBaker {
    NavMesh& mesh;
    const NavBakeSettings& s;
    const NavBakeProgress& progress;

    std::vector<uint32_t> heads = {};  // first span per column
    std::vector<Span> spans = {};
    // Head of the chain of recycled spans. Merging frees spans constantly, and reusing them keeps
    // the array from growing with each overlap.
    uint32_t free_span = k_nav_none;
    std::vector<float> ceilings = {};  // per open cell: bottom of the solid above it

    void report(float fraction, std::string_view stage) {
        if (progress) progress(fraction, stage);
    }

    uint32_t new_span(float bottom, float top, bool walkable) {
        uint32_t i;
        // The next free index has to be read before the slot is overwritten below. In the other
        // branch the vector may move, so no reference to a span may be held across this call.
        if (free_span != k_nav_none) {
            i = free_span;
            free_span = spans[i].next;
        } else {
            i = static_cast<uint32_t>(spans.size());
            spans.push_back({});
        }
        spans[i] = {bottom, top, k_nav_none, walkable};
        return i;
    }

    // Adds a solid span to a column, merging it with the spans it overlaps.
    // When two merged tops are within a step of each other the result is
    // walkable if either was; otherwise the higher top decides.
    void add_span(uint32_t column, float bottom, float top, bool walkable) {
        // Walks up the column with prev as the last span wholly below the new one. prev stays put
        // while overlapping spans are absorbed, since it is the place where the merged span is
        // linked in at the end.
        uint32_t prev = k_nav_none;
        uint32_t cur = heads[column];
        while (cur != k_nav_none) {
            Span& c = spans[cur];
            // Both tests are strict, so spans that just touch are merged. A floor resting on a
            // block becomes one solid with no gap of zero height between them.
            if (c.bottom > top) break;
            if (c.top < bottom) {
                prev = cur;
                cur = c.next;
                continue;
            }
            // With a step of 0.3, a walkable span up to 1.0 and an unwalkable one up to 1.2 merge
            // into a walkable one. If the second reaches 2.0 the tops are too far apart and the
            // higher one makes it unwalkable. This must come before top is raised, because it
            // compares the old tops.
            if (std::fabs(c.top - top) <= s.step_height) walkable = walkable || c.walkable;
            else if (c.top > top) walkable = c.walkable;
            bottom = std::min(bottom, c.bottom);
            top = std::max(top, c.top);
            // The link has to be saved first: the next line reuses the field to put the span on
            // the free list.
            const uint32_t next = c.next;
            c.next = free_span;
            free_span = cur;
            if (prev == k_nav_none) heads[column] = next;
            else spans[prev].next = next;
            cur = next;
        }
        const uint32_t n = new_span(bottom, top, walkable);
        spans[n].next = cur;
        if (prev == k_nav_none) heads[column] = n;
        else spans[prev].next = n;
    }

    // Calls emit(column, lowest, highest) for every column the triangle
    // covers. Slivers (a flat face only grazing a column at its border) are
    // left out, so a floor that ends on a cell border does not spill over.
    // The clipping runs in the grid's own coordinates and each cell's area is
    // taken about one of its corners: in world coordinates a cell of a ground
    // a few hundred metres from the origin has products of ~1e5 m² cancelling
    // to its 0.04 m², and float rounding makes whole rows of cells slivers.
    template <class Emit>
    void rasterize_triangle(const Vector3& wa, const Vector3& wb, const Vector3& wc, Emit&& emit) {
        const Vector3 origin(mesh.origin_x_, 0, mesh.origin_z_);
        const Vector3 a = wa - origin, b = wb - origin, c = wc - origin;
        // The length of this normal is twice the triangle's area. The negated test below also
        // drops a NaN length, which a plain "less than" would let through.
        const Vector3 n = Vector3::cross(b - a, c - a);
        const float len = n.magnitude();
        if (!(len > 1e-12f)) return;  // degenerate
        // Within about 0.6 degrees of upright. Such a wall covers almost no ground when seen from
        // above, so the sliver test further down would discard it; this flag exempts it.
        const bool vertical = std::fabs(n.y) / len < 0.01f;
        const float cs = s.cell_size;
        const float min_area = 1e-3f * cs * cs;
        const float minz = std::min({a.z, b.z, c.z}), maxz = std::max({a.z, b.z, c.z});
        // Rounding can put a vertex on the outer border one cell too far, so both ends are clamped
        // to keep the column index inside the grid.
        const int iz0 = std::clamp(static_cast<int>(std::floor(minz / cs)), 0, mesh.depth_ - 1);
        const int iz1 = std::clamp(static_cast<int>(std::floor(maxz / cs)), 0, mesh.depth_ - 1);
        Vector3 tri[3] = {a, b, c};
        // tmp is shared by both levels of clipping. row must survive the whole inner loop, as each
        // cell of the row is cut from it again.
        Vector3 tmp[12], row[12], cell[12];
        for (int iz = iz0; iz <= iz1; ++iz) {
            const float z0 = iz * cs;
            // First keeps what lies at or beyond z0, then what lies at or before z0 + cs, leaving
            // the strip of the triangle inside this row of cells.
            int nr = clip_polygon(tri, 3, tmp, 2, z0, 1.0f);
            nr = clip_polygon(tmp, nr, row, 2, z0 + cs, -1.0f);
            if (nr < 3) continue;
            // The X range is taken from the strip and not from the whole triangle, so a long
            // diagonal triangle visits just the columns it crosses in this row.
            float rminx = row[0].x, rmaxx = row[0].x;
            for (int i = 1; i < nr; ++i) {
                rminx = std::min(rminx, row[i].x);
                rmaxx = std::max(rmaxx, row[i].x);
            }
            const int ix0 = std::clamp(static_cast<int>(std::floor(rminx / cs)), 0, mesh.width_ - 1);
            const int ix1 = std::clamp(static_cast<int>(std::floor(rmaxx / cs)), 0, mesh.width_ - 1);
            for (int ix = ix0; ix <= ix1; ++ix) {
                const float x0 = ix * cs;
                int nc = clip_polygon(row, nr, tmp, 0, x0, 1.0f);
                nc = clip_polygon(tmp, nc, cell, 0, x0 + cs, -1.0f);
                if (nc < 3) continue;
                float lo = cell[0].y, hi = cell[0].y, area2 = 0;
                for (int i = 0; i < nc; ++i) {
                    lo = std::min(lo, cell[i].y);
                    hi = std::max(hi, cell[i].y);
                    const float px = cell[i].x - x0, pz = cell[i].z - z0;
                    const float qx = cell[(i + 1) % nc].x - x0, qz = cell[(i + 1) % nc].z - z0;
                    // Sums the cross products of the corners, giving twice the area seen from
                    // above with a sign that depends on the winding. Hence the absolute value and
                    // the half below. With 0.2 m cells, pieces under 0.00004 m² are dropped.
                    area2 += px * qz - qx * pz;
                }
                if (!vertical && std::fabs(area2) * 0.5f < min_area) continue;
                emit(static_cast<uint32_t>(iz * mesh.width_ + ix), lo, hi);
            }
        }
    }

    // The upward share of the normal is the cosine of the slope, and min_up is the cosine of the
    // steepest slope allowed. With a limit of 45 degrees min_up is 0.707: a 40 degree face has
    // 0.766 and passes, a 50 degree face has 0.643 and does not.
    bool walkable_triangle(const Vector3& a, const Vector3& b, const Vector3& c, float min_up) const {
        const Vector3 n = Vector3::cross(b - a, c - a);
        const float len = n.magnitude();
        // Faces count whichever way they are wound: a one-sided plane is a floor from above.
        return len > 1e-12f && std::fabs(n.y) / len >= min_up;
    }

    // One convex solid: every column it covers is filled from its lowest to
    // its highest point; the face that makes the top decides walkability.
    struct SolidColumn {
        uint32_t column;
        float lo, hi;
        bool walkable;
    };
    // Between two solids this holds k_nav_none throughout. Rather than clearing the whole grid,
    // rasterize_solid resets the columns it touched, so a small solid on a large grid stays cheap.
    std::vector<uint32_t> solid_slot = {};  // per column: index into solid_columns, or none
    std::vector<SolidColumn> solid_columns = {};

    void rasterize_solid(const NavGeometry& g, const NavGeometry::Solid& solid, float min_up) {
        if (solid_slot.empty()) solid_slot.assign(heads.size(), k_nav_none);
        solid_columns.clear();
        for (uint32_t t = solid.first_triangle; t < solid.first_triangle + solid.triangle_count; ++t) {
            const Vector3& a = g.vertices[g.indices[3 * t]];
            const Vector3& b = g.vertices[g.indices[3 * t + 1]];
            const Vector3& c = g.vertices[g.indices[3 * t + 2]];
            // An empty flag list means that no triangle is barred. A flag can only forbid walking:
            // a face that is too steep stays unwalkable even if its flag is set.
            const bool walk = (g.walkable.empty() || g.walkable[t] != 0) && walkable_triangle(a, b, c, min_up);
            // Gathers one range per column over the faces of the solid. Added as separate
            // surfaces, the top and bottom of a 3 m box would leave an open space between them
            // that looks like a room.
            rasterize_triangle(a, b, c, [&](uint32_t column, float lo, float hi) {
                uint32_t& slot = solid_slot[column];
                if (slot == k_nav_none) {
                    slot = static_cast<uint32_t>(solid_columns.size());
                    solid_columns.push_back({column, lo, hi, walk});
                    return;
                }
                SolidColumn& sc = solid_columns[slot];
                sc.lo = std::min(sc.lo, lo);
                // Tops within 0.1 mm count as equal, and then one walkable face is enough. In a
                // box's border column the top and a side both end at the same height, and this
                // keeps the column walkable whichever comes first.
                if (hi > sc.hi + 1e-4f) {
                    sc.hi = hi;
                    sc.walkable = walk;
                } else if (hi >= sc.hi - 1e-4f) {
                    sc.hi = std::max(sc.hi, hi);
                    sc.walkable = sc.walkable || walk;
                }
            });
        }
        // Waits until the last triangle is in, because the lowest and highest points are not known
        // earlier. Resetting the slot here readies the table for the next solid.
        for (const SolidColumn& sc : solid_columns) {
            add_span(sc.column, sc.lo, sc.hi, sc.walkable);
            solid_slot[sc.column] = k_nav_none;
        }
    }

    // A loose triangle fills just its own thickness in each column: the heights it passes through
    // there, which for a level floor is a span of no height. The space below it stays open.
    void rasterize_surface(const NavGeometry& g, uint32_t t, float min_up) {
        const Vector3& a = g.vertices[g.indices[3 * t]];
        const Vector3& b = g.vertices[g.indices[3 * t + 1]];
        const Vector3& c = g.vertices[g.indices[3 * t + 2]];
        const bool walk = (g.walkable.empty() || g.walkable[t] != 0) && walkable_triangle(a, b, c, min_up);
        rasterize_triangle(a, b, c, [&](uint32_t column, float lo, float hi) { add_span(column, lo, hi, walk); });
    }

    void filter_spans() {
        for (uint32_t& head : heads) {
            bool prev_walkable = false;
            float prev_top = 0;
            for (uint32_t i = head; i != k_nav_none; i = spans[i].next) {
                Span& sp = spans[i];
                // The flag from before the change is what the next span sees. With a step of 0.3,
                // a floor at 0 lifts a lip at 0.25 to walkable, but that lip cannot in turn lift
                // another at 0.5, so a wall is not climbed lip by lip.
                const bool was = sp.walkable;
                if (!sp.walkable && prev_walkable && sp.top - prev_top <= s.step_height) sp.walkable = true;
                prev_walkable = was;
                prev_top = sp.top;
            }
            // Runs as a second pass so that lips made walkable above are tested for headroom too.
            // The ceiling is the bottom of the next solid, walkable or not, and the topmost span
            // has open sky.
            for (uint32_t i = head; i != k_nav_none; i = spans[i].next) {
                Span& sp = spans[i];
                const float ceiling = sp.next == k_nav_none ? std::numeric_limits<float>::max() : spans[sp.next].bottom;
                if (ceiling - sp.top < s.agent_height) sp.walkable = false;
            }
        }
    }

    void build_cells() {
        const size_t columns = heads.size();
        // One entry more than there are columns, so the cells of column c run from entry c up to,
        // but not including, entry c + 1. Columns with 1, 0 and 2 floors give 0, 1, 1, 3.
        mesh.column_first_.assign(columns + 1, 0);
        uint32_t count = 0;
        for (size_t c = 0; c < columns; ++c) {
            mesh.column_first_[c] = count;
            uint32_t in_column = 0;
            // Counts from the bottom up and leaves out floors beyond the 254th, which keeps the
            // one-byte links within range. The filling loop stops at the same count through its
            // bound on k.
            for (uint32_t i = heads[c]; i != k_nav_none; i = spans[i].next)
                if (spans[i].walkable && in_column < 254) { ++count; ++in_column; }
        }
        mesh.column_first_[columns] = count;
        mesh.cells_.assign(count, {});
        ceilings.assign(count, 0);
        for (size_t c = 0; c < columns; ++c) {
            uint32_t k = mesh.column_first_[c];
            for (uint32_t i = heads[c]; i != k_nav_none && k < mesh.column_first_[c + 1]; i = spans[i].next) {
                if (!spans[i].walkable) continue;
                mesh.cells_[k].y = spans[i].top;
                mesh.cells_[k].poly = k_nav_none;
                // The ceiling has to be copied now: the spans are freed just below, and
                // connect_cells still needs the headroom.
                ceilings[k] = spans[i].next == k_nav_none ? std::numeric_limits<float>::max() : spans[spans[i].next].bottom;
                ++k;
            }
        }
        // Later passes work on cells alone. Giving the memory back here lowers the peak before the
        // scratch arrays of erosion are made.
        heads.clear();
        heads.shrink_to_fit();
        spans.clear();
        spans.shrink_to_fit();
    }

    void connect_cells() {
        const int w = mesh.width_, d = mesh.depth_;
        auto& cells = mesh.cells_;
        const auto& first = mesh.column_first_;
        for (int iz = 0; iz < d; ++iz) {
            for (int ix = 0; ix < w; ++ix) {
                const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                for (uint32_t c = first[col]; c < first[col + 1]; ++c) {
                    for (int side = 0; side < 4; ++side) {
                        cells[c].con[side] = k_no_con;
                        const int nx = ix + k_dx[side], nz = iz + k_dz[side];
                        if (nx < 0 || nz < 0 || nx >= w || nz >= d) continue;
                        const uint32_t ncol = static_cast<uint32_t>(nz * w + nx);
                        // Of the floors that can be reached, the one nearest in height wins; on an
                        // exact tie the lower one stays, as it is met first.
                        float best = std::numeric_limits<float>::max();
                        for (uint32_t n = first[ncol]; n < first[ncol + 1]; ++n) {
                            const float diff = std::fabs(cells[n].y - cells[c].y);
                            if (diff > s.step_height) continue;
                            // The opening shared by both cells, from the higher floor to the lower
                            // ceiling. Floors at 0 and 0.3 with ceilings at 2.5 and 2.2 leave 1.9
                            // m, enough for an agent of 1.8 m but not for one of 2 m.
                            const float gap = std::min(ceilings[c], ceilings[n]) - std::max(cells[c].y, cells[n].y);
                            if (gap < s.agent_height) continue;
                            if (diff < best) {
                                best = diff;
                                cells[c].con[side] = static_cast<uint8_t>(n - first[ncol]);
                            }
                        }
                    }
                }
            }
        }
        // Keep only connections that hold both ways.
        for (int iz = 0; iz < d; ++iz)
            for (int ix = 0; ix < w; ++ix) {
                const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                for (uint32_t c = first[col]; c < first[col + 1]; ++c)
                    for (int side = 0; side < 4; ++side) {
                        const uint32_t n = mesh.neighbour(c, ix, iz, side);
                        if (n == k_nav_none) continue;
                        // Two cells may prefer different partners when a column has several
                        // floors. Clearing a one-sided link while the scan goes on is harmless to
                        // the others, because a mutual pair passes this test from both ends.
                        if (mesh.neighbour(n, ix + k_dx[side], iz + k_dz[side], side ^ 1) != c) cells[c].con[side] = k_no_con;
                    }
            }
    }

    // Removes cells whose centre is nearer an edge than the agent's radius,
    // measured with a two-pass chamfer distance over the connections.
    void erode() {
        const int w = mesh.width_, d = mesh.depth_;
        auto& cells = mesh.cells_;
        const auto& first = mesh.column_first_;
        // Stands for "no edge found yet". A quarter of the largest float leaves room to add a step
        // without overflowing to infinity.
        const float big = std::numeric_limits<float>::max() * 0.25f;
        const float diag = std::sqrt(2.0f);
        std::vector<float> dist(cells.size(), big);
        for (int iz = 0; iz < d; ++iz)
            for (int ix = 0; ix < w; ++ix) {
                const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                for (uint32_t c = first[col]; c < first[col + 1]; ++c) {
                    // An edge cell: a side or a corner open to a wall or a drop.
                    bool edge = false;
                    for (int sx = 0; sx < 2 && !edge; ++sx) {
                        // If this neighbour is missing, edge is set and the inner loop does not
                        // start, so the corner test there can use nx without checking it again.
                        const uint32_t nx = mesh.neighbour(c, ix, iz, sx);
                        if (nx == k_nav_none) edge = true;
                        for (int sz = 2; sz < 4 && !edge; ++sz)
                            if (mesh.neighbour(c, ix, iz, sz) == k_nav_none || mesh.neighbour(nx, ix + k_dx[sx], iz, sz) == k_nav_none)
                                edge = true;
                    }
                    if (edge) dist[c] = 0;
                }
            }
        // Offers c a shorter way to an edge: through neighbour s1 at a cost of 1 cell, or on
        // through s2 to the diagonal at a cost of 1.414. It follows links only, so no distance
        // passes through a wall or across a drop.
        auto relax = [&](uint32_t c, int ix, int iz, int s1, int s2) {
            const uint32_t n = mesh.neighbour(c, ix, iz, s1);
            if (n == k_nav_none) return;
            dist[c] = std::min(dist[c], dist[n] + 1.0f);
            const uint32_t nn = mesh.neighbour(n, ix + k_dx[s1], iz + k_dz[s1], s2);
            if (nn != k_nav_none) dist[c] = std::min(dist[c], dist[nn] + diag);
        };
        // This pass runs towards +x and +z, so it may use just the neighbours behind it, whose
        // values are already updated. The second pass runs backwards with the mirrored sides.
        // Changing a loop's direction without changing its sides would leave distances too large.
        for (int iz = 0; iz < d; ++iz)
            for (int ix = 0; ix < w; ++ix) {
                const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                for (uint32_t c = first[col]; c < first[col + 1]; ++c) {
                    relax(c, ix, iz, 0, 2);  // -x, then the (-x, -z) diagonal
                    relax(c, ix, iz, 2, 1);  // -z, then the (+x, -z) diagonal
                }
            }
        for (int iz = d - 1; iz >= 0; --iz)
            for (int ix = w - 1; ix >= 0; --ix) {
                const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                for (uint32_t c = first[col]; c < first[col + 1]; ++c) {
                    relax(c, ix, iz, 1, 3);  // +x, then (+x, +z)
                    relax(c, ix, iz, 3, 0);  // +z, then (-x, +z)
                }
            }
        // The radius in cells, less a little so that rounding does not remove a cell exactly at
        // the limit. A radius of 0.5 with 0.2 m cells gives 2.4999: distances 0, 1, 2 and 2.414
        // go, 3 stays. A radius of 0 removes nothing.
        const float keep = s.agent_radius / s.cell_size - 1e-4f;
        // Cells are marked and not taken out of the array, because links and column_first_ refer
        // to them by position.
        for (size_t c = 0; c < cells.size(); ++c)
            if (dist[c] < keep) cells[c].poly = k_removed;
    }

    // Drops connections into removed cells, then islands below the minimum area.
    void prune() {
        const int w = mesh.width_, d = mesh.depth_;
        auto& cells = mesh.cells_;
        const auto& first = mesh.column_first_;
        // Needed twice. The first run stops the flood fill from crossing eroded cells; the second
        // cuts the links inside islands that were then found too small. It looks at both ends, so
        // a removed cell keeps no link of its own either.
        auto unlink_removed = [&] {
            for (int iz = 0; iz < d; ++iz)
                for (int ix = 0; ix < w; ++ix) {
                    const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                    for (uint32_t c = first[col]; c < first[col + 1]; ++c)
                        for (int side = 0; side < 4; ++side) {
                            const uint32_t n = mesh.neighbour(c, ix, iz, side);
                            if (n != k_nav_none && (cells[n].poly == k_removed || cells[c].poly == k_removed))
                                cells[c].con[side] = k_no_con;
                        }
                }
        };
        unlink_removed();

        // Flood-fill islands of cells; the column of each cell is kept beside it.
        std::vector<uint32_t> label(cells.size(), k_nav_none);
        // neighbour() needs the column of a cell as well as its index, and the fill's stack holds
        // only indices.
        std::vector<int> cell_ix(cells.size()), cell_iz(cells.size());
        for (int iz = 0; iz < d; ++iz)
            for (int ix = 0; ix < w; ++ix) {
                const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                for (uint32_t c = first[col]; c < first[col + 1]; ++c) {
                    cell_ix[c] = ix;
                    cell_iz[c] = iz;
                }
            }
        std::vector<uint32_t> stack, members;
        const float cell_area = s.cell_size * s.cell_size;
        uint32_t next_label = 0;
        for (uint32_t c0 = 0; c0 < cells.size(); ++c0) {
            if (cells[c0].poly == k_removed || label[c0] != k_nav_none) continue;
            members.clear();
            stack.assign(1, c0);
            label[c0] = next_label;
            while (!stack.empty()) {
                const uint32_t c = stack.back();
                stack.pop_back();
                members.push_back(c);
                for (int side = 0; side < 4; ++side) {
                    const uint32_t n = mesh.neighbour(c, cell_ix[c], cell_iz[c], side);
                    if (n == k_nav_none || label[n] != k_nav_none) continue;
                    // The label is set when a cell is pushed, not when it is popped. Otherwise a
                    // cell reached from two sides would be stacked and counted twice.
                    label[n] = next_label;
                    stack.push_back(n);
                }
            }
            ++next_label;
            // With 0.2 m cells and a minimum of 1 m², 20 cells make 0.8 m² and are removed, while
            // 30 cells make 1.2 m² and stay. An island of exactly the minimum is kept.
            if (static_cast<float>(members.size()) * cell_area < s.min_island_area)
                for (uint32_t c : members) cells[c].poly = k_removed;
        }
        unlink_removed();
    }

    void build_rectangles() {
        const int w = mesh.width_, d = mesh.depth_;
        auto& cells = mesh.cells_;
        const auto& first = mesh.column_first_;
        const float cs = s.cell_size;
        std::vector<uint32_t> row, next_row;
        // A cell can be taken while it exists, was not removed and belongs to no rectangle yet.
        // This is what keeps rectangles from sharing a cell.
        auto open = [&](uint32_t c) { return c != k_nav_none && cells[c].poly == k_nav_none; };
        for (int iz = 0; iz < d; ++iz) {
            for (int ix = 0; ix < w; ++ix) {
                const uint32_t col = static_cast<uint32_t>(iz * w + ix);
                for (uint32_t c0 = first[col]; c0 < first[col + 1]; ++c0) {
                    if (!open(c0)) continue;
                    // The index the rectangle will have once it is pushed at the end. Cells are
                    // stamped with it beforehand, so no other polygon may be added in between.
                    const uint32_t id = static_cast<uint32_t>(mesh.polys_.size());
                    NavPoly p;
                    p.min_y = p.max_y = cells[c0].y;
                    auto take = [&](uint32_t c) {
                        cells[c].poly = id;
                        p.min_y = std::min(p.min_y, cells[c].y);
                        p.max_y = std::max(p.max_y, cells[c].y);
                    };
                    // Grow along +x as far as the cells stay connected and free.
                    row.assign(1, c0);
                    take(c0);
                    for (int x = ix;; ++x) {
                        const uint32_t n = mesh.neighbour(row.back(), x, iz, 1);
                        if (!open(n)) break;
                        row.push_back(n);
                        take(n);
                    }
                    const int width = static_cast<int>(row.size());
                    // Then add whole rows along +z while every cell links to the
                    // one below it and to its left neighbour in the new row.
                    int height = 1;
                    for (int z = iz;; ++z) {
                        next_row.clear();
                        bool ok = true;
                        for (int i = 0; i < width && ok; ++i) {
                            // Going up from each cell is not enough: the new cells must also link
                            // sideways, or one row could mix two floors that part there. The test
                            // compares the neighbour of the previous new cell with the one reached
                            // from below.
                            const uint32_t up = mesh.neighbour(row[i], ix + i, z, 3);
                            if (!open(up)) ok = false;
                            else if (i > 0 && mesh.neighbour(next_row.back(), ix + i - 1, z + 1, 1) != up) ok = false;
                            else next_row.push_back(up);
                        }
                        if (!ok) break;
                        // Taken only after the whole row has passed, so a row that fails halfway
                        // leaves its cells free. A strip 3 wide with two full rows beyond it and a
                        // gap in the third becomes a 3 x 3 rectangle.
                        for (uint32_t c : next_row) take(c);
                        row.swap(next_row);
                        ++height;
                    }
                    // The upper bounds are exclusive: a start at column 4 with width 3 covers 4, 5
                    // and 6 and ends at 7. A neighbour starting at 7 works out its border with the
                    // same sum, so the two edges agree exactly.
                    p.cx0 = ix;
                    p.cz0 = iz;
                    p.cx1 = ix + width;
                    p.cz1 = iz + height;
                    p.min_x = mesh.origin_x_ + p.cx0 * cs;
                    p.max_x = mesh.origin_x_ + p.cx1 * cs;
                    p.min_z = mesh.origin_z_ + p.cz0 * cs;
                    p.max_z = mesh.origin_z_ + p.cz1 * cs;
                    mesh.polys_.push_back(p);
                }
            }
            if ((iz & 15) == 0) report(0.85f + 0.1f * static_cast<float>(iz) / static_cast<float>(d), "rectangles");
        }
        // Waits until the scan is over, since open() would take a removed cell for a free one.
        // Afterwards k_nav_none alone means that a cell has no polygon.
        for (auto& c : cells)
            if (c.poly == k_removed) c.poly = k_nav_none;
    }

    void build_links() {
        auto& links = mesh.links_;
        const float cs = s.cell_size;
        for (uint32_t pi = 0; pi < mesh.polys_.size(); ++pi) {
            NavPoly& p = mesh.polys_[pi];
            // The links of one rectangle lie together in the shared array, so a start and a count
            // are enough to find them. Links for another rectangle must not be added in between.
            p.first_link = static_cast<uint32_t>(links.size());
            for (int side = 0; side < 4; ++side) {
                const bool along_z = side < 2;  // the X sides run along Z
                const int count = along_z ? p.cz1 - p.cz0 : p.cx1 - p.cx0;
                uint32_t run_to = k_nav_none;
                int run_start = 0;
                // Goes one step past the last cell, where "to" is none, so that a run reaching the
                // corner is closed too. A side of five cells facing A, A, nothing, B, B gives one
                // portal to A over cells 0 to 2 and one to B over 3 to 5.
                for (int i = 0; i <= count; ++i) {
                    uint32_t to = k_nav_none;
                    if (i < count) {
                        const int ix = along_z ? (side == 0 ? p.cx0 : p.cx1 - 1) : p.cx0 + i;
                        const int iz = along_z ? p.cz0 + i : (side == 2 ? p.cz0 : p.cz1 - 1);
                        // A column can hold several floors, so the cell that belongs to this
                        // rectangle has to be looked up first.
                        const uint32_t c = mesh.cell_of(pi, ix, iz);
                        const uint32_t n = c == k_nav_none ? k_nav_none : mesh.neighbour(c, ix, iz, side);
                        if (n != k_nav_none) to = mesh.cells_[n].poly;
                    }
                    if (to != run_to) {
                        if (run_to != k_nav_none) {
                            const float base = along_z ? mesh.origin_z_ : mesh.origin_x_;
                            const int offset = along_z ? p.cz0 : p.cx0;
                            links.push_back({run_to, static_cast<NavSide>(side), base + (offset + run_start) * cs,
                                             base + (offset + i) * cs});
                        }
                        run_to = to;
                        run_start = i;
                    }
                }
            }
            p.link_count = static_cast<uint32_t>(links.size()) - p.first_link;
        }
    }

    // Groups rectangles that can be reached from each other through portals, first numbered as
    // they are found and then renumbered by size. It needs the finished links, and reads the cells
    // through height_at for the sample point.
    void build_islands() {
        auto& polys = mesh.polys_;
        std::vector<uint32_t> label(polys.size(), k_nav_none), stack;
        std::vector<NavIsland> found;
        for (uint32_t p0 = 0; p0 < polys.size(); ++p0) {
            if (label[p0] != k_nav_none) continue;
            NavIsland isl;
            isl.id = static_cast<uint32_t>(found.size());
            float biggest = -1;
            label[p0] = isl.id;
            stack.assign(1, p0);
            while (!stack.empty()) {
                const uint32_t p = stack.back();
                stack.pop_back();
                const NavPoly& poly = polys[p];
                const float a = (poly.max_x - poly.min_x) * (poly.max_z - poly.min_z);
                isl.area += a;
                ++isl.polys;
                // The sample point is the centre of the island's largest rectangle, which keeps it
                // away from narrow strips. Starting from -1 makes the first rectangle count
                // whatever its area.
                if (a > biggest) {
                    biggest = a;
                    const float cx = (poly.min_x + poly.max_x) * 0.5f, cz = (poly.min_z + poly.max_z) * 0.5f;
                    isl.point = {cx, mesh.height_at(p, cx, cz), cz};
                }
                for (const NavLink& l : mesh.links_of(p)) {
                    if (label[l.to] != k_nav_none) continue;
                    label[l.to] = isl.id;
                    stack.push_back(l.to);
                }
            }
            found.push_back(isl);
        }
        // Largest first, so island 0 is the main floor.
        std::vector<uint32_t> order(found.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        // The stable sort leaves islands of equal area in the order they were found, so the same
        // input gives the same numbers.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return found[a].area > found[b].area; });
        std::vector<uint32_t> rank(found.size());
        mesh.islands_.clear();
        for (uint32_t i = 0; i < order.size(); ++i) {
            // The inverse of order: from the old number to the new. Areas 5, 20 and 8 give order
            // 1, 2, 0 and rank 2, 0, 1, which the last loop uses to renumber the rectangles.
            rank[order[i]] = i;
            NavIsland isl = found[order[i]];
            isl.id = i;
            mesh.islands_.push_back(isl);
        }
        for (uint32_t p = 0; p < polys.size(); ++p) polys[p].island = rank[label[p]];
    }
};

// --- Geometry -----------------------------------------------------------------

void NavGeometry::add_triangle(const Vector3& a, const Vector3& b, const Vector3& c, bool can_walk) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    indices.insert(indices.end(), {base, base + 1, base + 2});
    // Triangles put straight into indices may have no flags yet. They are filled in as walkable
    // first, so that the new flag lands at the new triangle's own place; triangle_count() already
    // includes it here, hence the minus one.
    if (walkable.size() + 1 < triangle_count()) walkable.resize(triangle_count() - 1, 1);
    walkable.push_back(can_walk ? 1 : 0);
}

// Triangles added until end_solid form one solid. The shape has to be convex, because baking fills
// each column from its lowest to its highest point and would close up a hollow or an archway.
void NavGeometry::begin_solid() { solid_start_ = static_cast<uint32_t>(triangle_count()); }

void NavGeometry::end_solid() {
    // Without an open solid this does nothing, and a solid that got no triangles is not recorded.
    if (solid_start_ == 0xffffffffu) return;
    const uint32_t end = static_cast<uint32_t>(triangle_count());
    if (end > solid_start_) solids.push_back({solid_start_, end - solid_start_});
    solid_start_ = 0xffffffffu;
}

void NavGeometry::add_box(const Vector3& centre, const Quaternion& rotation, const Vector3& h, bool can_walk) {
    // h holds half the size along each axis, as the corners lie at plus and minus h from the
    // centre. Corner 5 is binary 101: +x, -y, +z.
    Vector3 p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = centre + rotation * Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    // Corner i has +x when bit 0 is set, +y for bit 1, +z for bit 2.
    static constexpr int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    begin_solid();
    for (const auto& f : faces) {
        // Each four-cornered face is split along the diagonal from its first to its third corner.
        add_triangle(p[f[0]], p[f[1]], p[f[2]], can_walk);
        add_triangle(p[f[0]], p[f[2]], p[f[3]], can_walk);
    }
    end_solid();
}

namespace {

// Rings of a capsule (a sphere when a == b) around the axis a -> b: the
// bottom cap round a, the top cap round b. Scaled out so the facets enclose
// the round shape.
void add_round(NavGeometry& g, const Vector3& a, const Vector3& b, float radius, bool can_walk) {
    constexpr int segments = 12, cap_rings = 3;
    // A sphere has no axis, since both ends are the same point, so up is used instead. The helper
    // below is chosen not to be nearly parallel to the axis, where the cross product would shrink
    // towards zero.
    Vector3 axis = (b - a).normalized();
    if (axis.sqr_magnitude() == 0) axis = Vector3::up();
    const Vector3 helper = std::fabs(axis.y) < 0.9f ? Vector3::up() : Vector3::right();
    const Vector3 u = Vector3::cross(helper, axis).normalized();
    const Vector3 v = Vector3::cross(axis, u);
    // Flat facets cut inside a circle drawn through their corners, by the cosine of half a step
    // around the axis and again from ring to ring. Both half steps are 15 degrees here, so the
    // factor is about 1.072 and a radius of 0.5 becomes 0.536.
    const float grow = 1.0f / (std::cos(k_pi / segments) * std::cos(k_pi / (4 * cap_rings)));
    const float r = radius * grow;
    std::vector<std::vector<Vector3>> rings;
    for (int i = 1; i <= 2 * cap_rings; ++i) {
        // Latitude from -90 (exclusive) to 90 (exclusive) through the two equators.
        const bool top = i > cap_rings;
        // Rings 1 to 3 lie at -60, -30 and 0 degrees round a, rings 4 to 6 at 0, 30 and 60 round
        // b. The band between the two equators is the capsule's side; in a sphere they coincide,
        // and rasterize_triangle drops those triangles as degenerate.
        const int k = top ? i - cap_rings - 1 : i;
        const float lat = top ? (k * 90.0f / cap_rings) : (-90.0f + k * 90.0f / cap_rings);
        const Vector3 c = top ? b : a;
        std::vector<Vector3> ring;
        for (int s = 0; s < segments; ++s) {
            const float lon = s * 360.0f / segments * k_deg2rad;
            const float cl = std::cos(lat * k_deg2rad), sl = std::sin(lat * k_deg2rad);
            ring.push_back(c + (u * std::cos(lon) + v * std::sin(lon)) * (r * cl) + axis * (r * sl));
        }
        rings.push_back(std::move(ring));
    }
    const Vector3 bottom = a - axis * r, top = b + axis * r;
    g.begin_solid();
    // Each segment adds a triangle at either tip and two in each band between rings. The modulo
    // joins the last segment to the first and so closes the shape.
    for (int s = 0; s < segments; ++s) {
        const int t = (s + 1) % segments;
        g.add_triangle(bottom, rings.front()[t], rings.front()[s], can_walk);
        g.add_triangle(top, rings.back()[s], rings.back()[t], can_walk);
        for (size_t i = 0; i + 1 < rings.size(); ++i) {
            g.add_triangle(rings[i][s], rings[i][t], rings[i + 1][t], can_walk);
            g.add_triangle(rings[i][s], rings[i + 1][t], rings[i + 1][s], can_walk);
        }
    }
    g.end_solid();
}

}  // namespace

void NavGeometry::add_sphere(const Vector3& centre, float radius, bool can_walk) { add_round(*this, centre, centre, radius, can_walk); }

void NavGeometry::add_capsule(const Vector3& a, const Vector3& b, float radius, bool can_walk) { add_round(*this, a, b, radius, can_walk); }

void NavGeometry::add_mesh(std::span<const Vector3> verts, std::span<const uint32_t> idx, bool can_walk) {
    // The caller's indices count from the start of its own vertices, so they are shifted by the
    // number already held. They are not checked here; bake refuses those out of range.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), verts.begin(), verts.end());
    if (walkable.size() < triangle_count()) walkable.resize(triangle_count(), 1);
    // One or two indices left over at the end are ignored. No solid is opened, since a mesh need
    // not be convex, so its triangles are baked as loose surfaces unless the caller has opened
    // one.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        indices.insert(indices.end(), {base + idx[i], base + idx[i + 1], base + idx[i + 2]});
        walkable.push_back(can_walk ? 1 : 0);
    }
}

bool NavMesh::bake(const NavGeometry& g, const NavBakeSettings& settings, const NavBakeProgress& progress,
                   std::string_view settings_from) {
    // Old contents go before the checks, so a refused bake does not leave the previous mesh in
    // use. On failure the message is both logged and kept in error_.
    clear();
    settings_ = settings;
    auto fail = [&](std::string msg) {
        error_ = "navigation bake: " + (settings_from.empty() ? "" : std::string(settings_from) + ": ") + msg;
        Log::error(error_);
        return false;
    };
    const NavBakeSettings& s = settings;
    if (bad_setting(s.cell_size, 0.01f, k_max_cell_size)) return fail(str("cell_size must be between 0.01 and 10 m, got ", s.cell_size));
    if (bad_setting(s.agent_radius, 0.0f, 100.0f)) return fail(str("agent_radius must be between 0 and 100 m, got ", s.agent_radius));
    if (bad_setting(s.agent_height, 0.01f, 100.0f)) return fail(str("agent_height must be between 0.01 and 100 m, got ", s.agent_height));
    if (bad_setting(s.step_height, 0.0f, 100.0f)) return fail(str("step_height must be between 0 and 100 m, got ", s.step_height));
    if (bad_setting(s.max_slope_degrees, 0.0f, 89.9f))
        return fail(str("max_slope_degrees must be between 0 and 89.9, got ", s.max_slope_degrees));
    if (bad_setting(s.min_island_area, 0.0f, 1e9f)) return fail(str("min_island_area must be 0 or more, got ", s.min_island_area));
    if (g.indices.size() % 3 != 0) return fail(str(g.indices.size(), " indices do not make whole triangles"));
    const size_t triangles = g.triangle_count();
    if (!g.walkable.empty() && g.walkable.size() != triangles)
        return fail(str("walkable flags: ", g.walkable.size(), " given for ", triangles, " triangles"));
    // Runs ahead of the bounds loop and the rasterizer, both of which use the indices to read
    // vertices without checking.
    for (size_t i = 0; i < g.indices.size(); ++i)
        if (g.indices[i] >= g.vertices.size())
            return fail(str("index ", i, " (triangle ", i / 3, ") is ", g.indices[i], ", past the last of ", g.vertices.size(), " vertices"));
    std::vector<uint8_t> in_solid(triangles, 0);
    for (size_t i = 0; i < g.solids.size(); ++i) {
        const auto& sol = g.solids[i];
        // The sum is done in size_t because two 32-bit values could wrap round to a small number
        // and pass.
        if (static_cast<size_t>(sol.first_triangle) + sol.triangle_count > triangles)
            return fail(str("solid ", i, " runs to triangle ", static_cast<size_t>(sol.first_triangle) + sol.triangle_count,
                            ", past the last of ", triangles));
        std::fill(in_solid.begin() + sol.first_triangle, in_solid.begin() + sol.first_triangle + sol.triangle_count, 1);
    }
    // Starts inside out, so the first vertex sets both corners. It goes by the indices, so
    // vertices that no triangle uses neither stretch the grid nor need to be finite.
    Vector3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vector3 hi = -lo;
    for (size_t t = 0; t < g.indices.size(); ++t) {
        const Vector3& v = g.vertices[g.indices[t]];
        if (!v.is_finite()) return fail(str("vertex ", g.indices[t], " of triangle ", t / 3, " is not finite: ", v));
        lo = Vector3::min(lo, v);
        hi = Vector3::max(hi, v);
    }
    // No geometry is a success with an empty mesh. It has to be settled here, as the bounds are
    // still inside out and would give a meaningless grid.
    if (triangles == 0) {
        report_done(progress);
        return true;
    }
    const float cs = s.cell_size;
    // In double, because the distance between two far vertices can exceed what a float holds. The
    // two extra cells below make a border of one on each side, so 10 m at 0.2 m gives 52 columns,
    // and a floor at the level's end has an empty neighbour.
    const double span_x = static_cast<double>(hi.x) - lo.x, span_z = static_cast<double>(hi.z) - lo.z;
    const double w = std::ceil(span_x / cs) + 2;
    const double d = std::ceil(span_z / cs) + 2;
    // Refused before anything the size of the grid is allocated.
    if (w * d > k_max_columns) {
        const std::string over = str("the level spans ", span_x, " x ", span_z, " m: ", w, " x ", d, " cells of ", cs, " m (",
                                     millions(w * d), " million), above the ", millions(k_max_columns), " million a bake may use");
        const double fits = fitting_cell_size(span_x, span_z, cs);
        if (fits > k_max_cell_size)
            return fail(str(over, "; no cell_size up to ", k_max_cell_size,
                            " m fits a level this wide (is a vertex far out?)"));
        return fail(str(over, "; set cell_size to ", fits, " m or more"));
    }
    origin_x_ = lo.x - cs;
    origin_z_ = lo.z - cs;
    width_ = static_cast<int>(w);
    depth_ = static_cast<int>(d);

    NavBaker b{*this, settings_, progress};
    b.heads.assign(static_cast<size_t>(width_) * depth_, k_nav_none);
    b.report(0.0f, "rasterize");
    // The small allowance lets a face at exactly the steepest slope pass in spite of rounding.
    const float min_up = std::cos(s.max_slope_degrees * k_deg2rad) - 1e-6f;
    const size_t every = std::max<size_t>(1, triangles / 64);
    size_t done = 0;
    for (const auto& sol : g.solids) {
        b.rasterize_solid(g, sol, min_up);
        const size_t before = done;
        done += sol.triangle_count;
        // done jumps by a whole solid, so it would rarely hit an exact multiple. Comparing the
        // quotients catches the crossing: with a step of 100, going from 95 to 107 moves from 0 to
        // 1 and reports.
        if (done / every != before / every) b.report(0.6f * static_cast<float>(done) / static_cast<float>(triangles), "rasterize");
    }
    for (uint32_t t = 0; t < triangles; ++t) {
        // Triangles of solids are already in the columns, filled. Adding them again as thin
        // surfaces would apply the walkable rule for merged spans a second time.
        if (in_solid[t]) continue;
        b.rasterize_surface(g, t, min_up);
        if (++done % every == 0) b.report(0.6f * static_cast<float>(done) / static_cast<float>(triangles), "rasterize");
    }
    b.report(0.6f, "filter");
    b.filter_spans();
    b.build_cells();
    b.report(0.65f, "connect");
    b.connect_cells();
    b.report(0.75f, "erode");
    b.erode();
    b.prune();
    b.report(0.85f, "rectangles");
    b.build_rectangles();
    b.build_links();
    b.build_islands();
    report_done(progress);
    return true;
}

// Called on both successful ways out of bake, for an empty level too, but not after a failure. A
// caller therefore sees the fraction reach 1 only when the bake worked.
void NavMesh::report_done(const NavBakeProgress& progress) {
    if (progress) progress(1.0f, "done");
}

}  // namespace warren
