/*
 * Converts quaternions to Euler angles, builds them from directions and interpolates between them.
 * The builders deal with zero, parallel and opposite directions first, since the general formulas
 * break down there. Interpolation negates one end when the dot product is negative: q and -q are
 * the same rotation, and the flip takes the shorter way round.
 */
#include "engine/core/math.h"

#include <algorithm>

namespace warren {

Vector3 Quaternion::euler_angles() const {
    // With R = Ry * Rx * Rz: m12 = -sin x, m02 = sin y cos x, m22 = cos y cos x,
    // m10 = cos x sin z, m11 = cos x cos z.
    Quaternion q = normalized();
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float m12 = 2.0f * (yz - wx);
    const float m02 = 2.0f * (xz + wy);
    const float m22 = 1.0f - 2.0f * (xx + yy);
    const float m10 = 2.0f * (xy + wz);
    const float m11 = 1.0f - 2.0f * (xx + zz);
    // Rounding can push the sine just past 1, where asin would return NaN.
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    float ex, ey, ez;
    // Near a vertical view cos x approaches zero and takes both arguments of each atan2 with it,
    // so y and z can no longer be told apart. The threshold lies about 0.26 degrees from vertical.
    if (std::fabs(sx) < 0.99999f) {
        ex = std::asin(sx);
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: z and y turn about the same axis; put it all in y.
        const float m00 = 1.0f - 2.0f * (yy + zz);
        const float m20 = 2.0f * (xz - wy);
        ex = sx > 0 ? k_pi / 2 : -k_pi / 2;
        ey = std::atan2(-m20, m00);
        ez = 0.0f;
    }
    return {mathf::wrap360(ex * k_rad2deg), mathf::wrap360(ey * k_rad2deg), mathf::wrap360(ez * k_rad2deg)};
}

Quaternion Quaternion::look_rotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = forward.normalized();
    if (f.sqr_magnitude() == 0.0f) return identity();
    Vector3 r = Vector3::cross(up, f);
    // A zero up vector also gives a zero cross product and lands here.
    if (r.sqr_magnitude() < 1e-10f) {
        // Forward is parallel to up: turn from the world forward instead.
        return from_to_rotation(Vector3::forward(), f);
    }
    r = r.normalized();
    Vector3 u = Vector3::cross(f, r);
    // Columns of the rotation matrix are r, u, f.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    Quaternion q;
    float trace = m00 + m11 + m22;
    // Each branch picks a component that cannot be near zero and makes s four times its size,
    // which keeps the divisions accurate. The identity has trace 3, so s is 4 and w is 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::from_to_rotation(const Vector3& from, const Vector3& to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a.sqr_magnitude() == 0.0f || b.sqr_magnitude() == 0.0f) return identity();
    float d = Vector3::dot(a, b);
    if (d < -0.999999f) {
        // Opposite directions: half a turn about any axis perpendicular to a.
        Vector3 axis = Vector3::cross(Vector3::right(), a);
        // When a lies along X the first cross product vanishes, so the up axis takes over.
        if (axis.sqr_magnitude() < 1e-6f) axis = Vector3::cross(Vector3::up(), a);
        return angle_axis(180.0f, axis);
    }
    Vector3 c = Vector3::cross(a, b);
    // For unit inputs the length of c is sin and w is 1 + cos, which share the factor 2 cos(half
    // angle); normalising removes it and leaves the half-angle quaternion. At 90 degrees both are
    // 1 and become 0.707.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::slerp_unclamped(const Quaternion& a, const Quaternion& b_in, float t) {
    Quaternion b = b_in;
    float d = dot(a, b);
    if (d < 0) { b = {-b.x, -b.y, -b.z, -b.w}; d = -d; }
    // Nearly equal rotations make sin(th) tiny and the weights below inaccurate, so they are
    // blended linearly.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}.normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Quaternion Quaternion::lerp(const Quaternion& a, const Quaternion& b_in, float t) {
    t = mathf::clamp01(t);
    Quaternion b = dot(a, b_in) < 0 ? Quaternion{-b_in.x, -b_in.y, -b_in.z, -b_in.w} : b_in;
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}.normalized();
}

Quaternion Quaternion::rotate_towards(const Quaternion& from, const Quaternion& to, float max_degrees) {
    float a = angle(from, to);
    // angle() gives exactly 0 for nearly equal rotations, so this also guards the division. With
    // 90 degrees to go and a limit of 30, t is 1/3; the cap at 1 stops the turn at the target.
    if (a == 0.0f) return to;
    return slerp_unclamped(from, to, std::fmin(1.0f, max_degrees / a));
}

}  // namespace warren
