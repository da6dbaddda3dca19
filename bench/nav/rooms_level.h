#pragma once
// The navigation benchmarks' level: 100 m x 100 m of 10 m rooms joined by
// 2.5 m doors, with 60 pillars, as geometry to bake (bench/nav, bench/enemies).

#include <algorithm>

#include "engine/core/random.h"
#include "engine/nav/nav_mesh.h"

namespace warren::bench {

// Calls add_box(centre, half_extents) for the floor, every wall and every
// pillar (all axis-aligned), so a benchmark can make the same level's
// colliders as well as its navigation.
template <class AddBox>
void rooms_boxes(AddBox&& add_box) {
    auto wall = [&](float x0, float z0, float x1, float z1) {
        add_box(Vector3{(x0 + x1) * 0.5f, 1.25f, (z0 + z1) * 0.5f},
                Vector3{std::max(0.15f, (x1 - x0) * 0.5f), 1.25f, std::max(0.15f, (z1 - z0) * 0.5f)});
    };
    add_box(Vector3{0, -0.1f, 0}, Vector3{50, 0.1f, 50});
    constexpr float door = 2.5f;
    for (int i = 1; i < 10; ++i) {
        const float line = -50.0f + 10.0f * i;
        for (int j = 0; j < 10; ++j) {
            const float a = -50.0f + 10.0f * j, mid = a + 5.0f;
            // A wall along X at z = line, and one along Z at x = line, each with a door in the middle.
            wall(a, line, mid - door / 2, line);
            wall(mid + door / 2, line, a + 10.0f, line);
            wall(line, a, line, mid - door / 2);
            wall(line, mid + door / 2, line, a + 10.0f);
        }
    }
    Random rng(7);
    for (int k = 0; k < 60; ++k) {
        const float x = -48.0f + 96.0f * rng.value(), z = -48.0f + 96.0f * rng.value();
        add_box(Vector3{x, 1.0f, z}, Vector3{0.4f, 1.0f, 0.4f});
    }
}

inline NavGeometry rooms_level() {
    NavGeometry g;
    rooms_boxes([&](const Vector3& c, const Vector3& h) { g.add_box(c, Quaternion::identity(), h); });
    return g;
}

}  // namespace warren::bench
