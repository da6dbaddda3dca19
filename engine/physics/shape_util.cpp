/*
 * Geometry of a capsule centred on the origin with its straight part along x, y or z; a
 * half-segment of 0 makes it a sphere. The work is done with the capsule upright on Y: to_y_axis
 * turns input into that frame and from_y_axis turns results back. ray_capsule uses capsule_closest
 * to tell whether a ray starts inside, then tries the straight part and both end spheres.
 */
#include "engine/physics/shape_util.h"

#include <array>
#include <cmath>
#include <limits>

namespace warren::shape_util {

// Cyclic shifts rather than swaps, so triangle winding survives. For axis 0, (1, 2, 3) becomes (2,
// 3, 1), and to_y_axis turns it back.
Vector3 from_y_axis(const Vector3& v, int axis) {
    if (axis == 0) return {v.y, v.z, v.x};
    if (axis == 2) return {v.z, v.x, v.y};
    return v;
}

Vector3 to_y_axis(const Vector3& v, int axis) {
    if (axis == 0) return {v.z, v.x, v.y};
    if (axis == 2) return {v.y, v.z, v.x};
    return v;
}

// Appends to out without clearing it. A radius of 0 adds no triangles.
void capsule_triangles(float r, float hs, int axis, std::vector<Vector3>& out) {
    // Rings from the bottom pole to the top pole; the two middle rings sit
    // at the ends of the straight part.
    constexpr int segments = 12;
    constexpr int half_rings = 3;
    // (y, ring radius), on the stack: a collider's size is checked each time it is placed.
    std::array<std::pair<float, float>, 2 * (half_rings + 1)> rings;
    for (int i = 0; i <= half_rings; ++i) {
        const float a = -0.5f * k_pi + 0.5f * k_pi * static_cast<float>(i) / half_rings;
        rings[static_cast<size_t>(i)] = {-hs + r * std::sin(a), r * std::cos(a)};
    }
    for (int i = 0; i <= half_rings; ++i) {
        const float a = 0.5f * k_pi * static_cast<float>(i) / half_rings;
        rings[static_cast<size_t>(half_rings + 1 + i)] = {hs + r * std::sin(a), r * std::cos(a)};
    }
    auto at = [&](size_t ring, int s) {
        const float a = 2.0f * k_pi * static_cast<float>(s % segments) / segments;
        const auto [y, rr] = rings[ring];
        return from_y_axis(Vector3(rr * std::cos(a), y, rr * std::sin(a)), axis);
    };
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        // In a sphere the two middle rings coincide, and the strip between them would have no
        // area.
        if (rings[i].first == rings[i + 1].first && rings[i].second == rings[i + 1].second) continue;
        for (int s = 0; s < segments; ++s) {
            const Vector3 a = at(i, s), b = at(i, s + 1), c = at(i + 1, s + 1), d = at(i + 1, s);
            // At a pole the ring is a single point, so only one triangle of each quad has area.
            // Both are wound so that (second - first) × (third - first) points outward.
            if (rings[i].second > 0) {
                out.push_back(a); out.push_back(c); out.push_back(b);
            }
            if (rings[i + 1].second > 0) {
                out.push_back(a); out.push_back(d); out.push_back(c);
            }
        }
    }
}

Vector3 capsule_closest(const Vector3& p, float r, float hs, int axis) {
    const Vector3 q = to_y_axis(p, axis);
    const Vector3 on_segment(0, mathf::clamp(q.y, -hs, hs), 0);
    const Vector3 d = q - on_segment;
    const float m = d.magnitude();
    // An inside point comes back unchanged, which ray_capsule tests by equality. This also keeps m
    // = 0 away from the division.
    if (m <= r) return p;
    return from_y_axis(on_segment + d * (r / m), axis);
}

namespace {
// Entry of a ray into a sphere at c; false when it misses or starts inside.
bool ray_sphere(const Vector3& o, const Vector3& d, const Vector3& c, float r, float& t) {
    const Vector3 m = o - c;
    const float b = Vector3::dot(m, d);
    const float cc = Vector3::dot(m, m) - r * r;
    if (cc <= 0) return false;
    if (b > 0) return false;
    const float disc = b * b - cc;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}
}  // namespace

bool ray_capsule(const Vector3& o_in, const Vector3& d_in, float r, float hs, int axis, float& t, Vector3& n) {
    const Vector3 o = to_y_axis(o_in, axis), d = to_y_axis(d_in, axis);
    if (capsule_closest(o, r, hs, 1) == o) return false;  // starts inside
    bool found = false;
    t = std::numeric_limits<float>::infinity();
    // The straight part: a cylinder about y, between -hs and hs.
    const float a = d.x * d.x + d.z * d.z;
    // A ray along the axis has a near 0 and can only enter through an end sphere.
    if (hs > 0 && a > 1e-12f) {
        const float b = o.x * d.x + o.z * d.z;
        const float c = o.x * o.x + o.z * o.z - r * r;
        const float disc = b * b - a * c;
        if (disc >= 0) {
            const float tc = (-b - std::sqrt(disc)) / a;
            const float y = o.y + d.y * tc;
            if (tc >= 0 && y >= -hs && y <= hs) {
                t = tc;
                found = true;
            }
        }
    }
    for (float end : {-hs, hs}) {
        float ts;
        if (ray_sphere(o, d, Vector3(0, end, 0), r, ts) && ts < t) {
            const float y = o.y + d.y * ts;
            // Only the outer half of each end sphere is surface. With r = 1 and hs = 2, a ray from
            // (0, 5, 0) straight down meets the lower sphere at y = -1, which is rejected, and the
            // upper one at y = 3, giving t = 2.
            if ((end < 0 && y <= -hs) || (end > 0 && y >= hs) || hs == 0) {
                t = ts;
                found = true;
            }
        }
    }
    if (!found) return false;
    const Vector3 p = o + d * t;
    const Vector3 axis_point(0, mathf::clamp(p.y, -hs, hs), 0);
    n = from_y_axis((p - axis_point).normalized(), axis);
    return true;
}

float capsule_volume(float r, float hs) { return k_pi * r * r * (2.0f * hs) + 4.0f / 3.0f * k_pi * r * r * r; }

}  // namespace warren::shape_util
