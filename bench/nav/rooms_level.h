#pragma once
// The navigation benchmarks' level: 100 m x 100 m of 10 m rooms joined by
// 2.5 m doors, with 60 pillars, as geometry to bake (bench/nav, bench/enemies).

#include <algorithm>

#include "engine/core/random.h"
#include "engine/nav/nav_mesh.h"

namespace warren::bench {

inline void wall(NavGeometry& g, float x0, float z0, float x1, float z1) {
    g.add_box({(x0 + x1) * 0.5f, 1.25f, (z0 + z1) * 0.5f}, Quaternion::identity(),
              {std::max(0.15f, (x1 - x0) * 0.5f), 1.25f, std::max(0.15f, (z1 - z0) * 0.5f)});
}

inline NavGeometry rooms_level() {
    NavGeometry g;
    g.add_box({0, -0.1f, 0}, Quaternion::identity(), {50, 0.1f, 50});
    constexpr float door = 2.5f;
    for (int i = 1; i < 10; ++i) {
        const float line = -50.0f + 10.0f * i;
        for (int j = 0; j < 10; ++j) {
            const float a = -50.0f + 10.0f * j, mid = a + 5.0f;
            // A wall along X at z = line, and one along Z at x = line, each with a door in the middle.
            wall(g, a, line, mid - door / 2, line);
            wall(g, mid + door / 2, line, a + 10.0f, line);
            wall(g, line, a, line, mid - door / 2);
            wall(g, line, mid + door / 2, line, a + 10.0f);
        }
    }
    Random rng(7);
    for (int k = 0; k < 60; ++k) {
        const float x = -48.0f + 96.0f * rng.value(), z = -48.0f + 96.0f * rng.value();
        g.add_box({x, 1.0f, z}, Quaternion::identity(), {0.4f, 1.0f, 0.4f});
    }
    return g;
}

}  // namespace warren::bench
