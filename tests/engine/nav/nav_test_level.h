#pragma once
// A small level for the navigation tests, built from solid boxes and wedges:
//   floor     30 x 30 m, top at y = 0
//   wall      along x = 0 (0.3 m thick, 2.5 m high) with a gap at z 2..3.6
//   step      x 4..8, z -8..-4, 0.3 m high (climbable)
//   plateau   x 4..10, z 6..12, 1.5 m high, reached by a ramp (17°) from z = 1;
//             its other sides are drops
//   mesa      x -12..-8, z 8..12, 2 m high, with a 59° ramp: too steep
//   table     x -10..-6, z -10..-6, a slab at y 1.0..1.2: no headroom under it

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/nav/nav_mesh.h"

namespace warren::test {

inline void box(NavGeometry& g, Vector3 lo, Vector3 hi) { g.add_box((lo + hi) * 0.5f, Quaternion::identity(), (hi - lo) * 0.5f); }

inline void quad(NavGeometry& g, Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
    g.add_triangle(a, b, c);
    g.add_triangle(a, c, d);
}

// A wedge over x0..x1 rising along +z from (z0, y = 0) to (z1, y = h).
inline void wedge_z(NavGeometry& g, float x0, float x1, float z0, float z1, float h) {
    g.begin_solid();
    quad(g, {x0, 0, z0}, {x0, h, z1}, {x1, h, z1}, {x1, 0, z0});
    quad(g, {x0, 0, z1}, {x0, h, z1}, {x1, h, z1}, {x1, 0, z1});
    quad(g, {x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1});
    g.add_triangle({x0, 0, z0}, {x0, 0, z1}, {x0, h, z1});
    g.add_triangle({x1, 0, z0}, {x1, 0, z1}, {x1, h, z1});
    g.end_solid();
}

// A wedge over z0..z1 rising along -x from (x1, y = 0) to (x0, y = h).
inline void wedge_neg_x(NavGeometry& g, float x0, float x1, float z0, float z1, float h) {
    g.begin_solid();
    quad(g, {x1, 0, z0}, {x0, h, z0}, {x0, h, z1}, {x1, 0, z1});
    quad(g, {x0, 0, z0}, {x0, h, z0}, {x0, h, z1}, {x0, 0, z1});
    quad(g, {x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1});
    g.add_triangle({x0, 0, z0}, {x1, 0, z0}, {x0, h, z0});
    g.add_triangle({x0, 0, z1}, {x1, 0, z1}, {x0, h, z1});
    g.end_solid();
}

inline NavGeometry small_level() {
    NavGeometry g;
    box(g, {-15, -0.2f, -15}, {15, 0, 15});
    box(g, {-0.15f, 0, -15}, {0.15f, 2.5f, 2});
    box(g, {-0.15f, 0, 3.6f}, {0.15f, 2.5f, 15});
    box(g, {4, 0, -8}, {8, 0.3f, -4});
    box(g, {4, 0, 6}, {10, 1.5f, 12});
    wedge_z(g, 5, 9, 1, 6, 1.5f);
    box(g, {-12, 0, 8}, {-8, 2, 12});
    wedge_neg_x(g, -8, -6.8f, 8, 12, 2);
    box(g, {-10, 1.0f, -10}, {-6, 1.2f, -6});
    return g;
}

// An open floor of the given size centred on the origin.
inline NavGeometry open_floor(float size) {
    NavGeometry g;
    box(g, {-size / 2, -0.2f, -size / 2}, {size / 2, 0, size / 2});
    return g;
}

}  // namespace warren::test
