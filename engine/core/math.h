/*
 * Small value types for positions, directions and rotations, with most of the arithmetic inline.
 * Scalar helpers come first, the vectors build on them, and quaternions build on the
 * three-component vector. Public angles are in degrees and are turned into radians just before a
 * trigonometric call. Inputs too short to have a direction yield a fixed fallback, zero for
 * vectors and the identity for rotations, instead of a division by zero. Rotating a vector assumes
 * a unit quaternion, and nothing here renormalises one implicitly after a product.
 */
#pragma once
// Vectors and rotations. Y is up, Z is forward, X is right; distances in
// metres, angles in degrees. Quaternions use the standard formulas, so a
// positive rotation about X tilts the forward axis down ("Euler x grows when
// the view tilts down"). Euler angles apply in the order Z, then X, then Y.

#include <cmath>
#include <cstdint>
#include <ostream>

namespace warren {

inline constexpr float k_pi = 3.14159265358979323846f;
inline constexpr float k_deg2rad = k_pi / 180.0f;
inline constexpr float k_rad2deg = 180.0f / k_pi;

namespace mathf {
// A NaN v fails both comparisons and comes back as NaN. The low bound is tested first, so lo must
// not exceed hi.
inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerp_unclamped(float a, float b, float t) { return a + (b - a) * t; }
// Returns the target itself once it is within reach, so repeated steps land on it exactly and do
// not oscillate around it. A negative max_delta steps away from the target.
inline float move_towards(float current, float target, float max_delta) {
    if (std::fabs(target - current) <= max_delta) return target;
    return current + (target > current ? max_delta : -max_delta);
}
// Wraps an angle in degrees into [0, 360).
inline float wrap360(float deg) {
    // fmod keeps the sign of its first argument, so -90 stays -90 here and becomes 270 on the next
    // line.
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Adding 360 to a tiny negative remainder such as -1e-9 rounds to exactly 360, which the
    // half-open range excludes; this brings it back to 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}
// Shortest signed difference from a to b in degrees, in (-180, 180].
inline float delta_angle(float a, float b) {
    // From 350 to 10 the raw difference -340 wraps to 20. From 10 to 350 it is 340, which becomes
    // -20. Exactly 180 stays positive.
    float d = wrap360(b - a);
    return d > 180.0f ? d - 360.0f : d;
}
inline bool is_finite(float v) { return std::isfinite(v); }
}  // namespace mathf

// Screen positions (pixels or normalised), joystick values, UV coordinates.
struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const Vector2& o) const = default;
    float sqr_magnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqr_magnitude()); }
    Vector2 normalized() const {
        float m = magnitude();
        // Lengths up to 1e-5 count as zero, so the result is either about unit length or exactly
        // zero.
        return m > 1e-5f ? *this / m : Vector2{};
    }
    bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    constexpr bool operator==(const Vector3& o) const = default;
    // 0 is x and 1 is y; every other index falls through to z, so callers must keep i within 0 to
    // 2.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float sqr_magnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqr_magnitude()); }
    // Unit vector, or zero for a (near) zero vector.
    Vector3 normalized() const {
        float m = magnitude();
        // A zero result doubles as the sign for "no direction": angle_axis tests for it to fall
        // back to the identity.
        return m > 1e-5f ? *this / m : zero();
    }
    bool is_finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    static float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order matters, as swapping the arguments flips the sign. With these axes right cross up
    // gives forward.
    static Vector3 cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vector3 scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }
    static Vector3 lerp(const Vector3& a, const Vector3& b, float t) { return lerp_unclamped(a, b, mathf::clamp01(t)); }
    static Vector3 lerp_unclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
    static Vector3 move_towards(const Vector3& current, const Vector3& target, float max_delta) {
        Vector3 d = target - current;
        float m = d.magnitude();
        // The first test also covers coinciding points when max_delta is zero or more. The second
        // guards the division below when max_delta is negative.
        if (m <= max_delta || m == 0.0f) return target;
        return current + d / m * max_delta;
    }
    // Unsigned angle between two vectors in degrees, 0 when either is zero.
    static float angle(const Vector3& a, const Vector3& b) {
        // One root of the product of both squared lengths gives the same denominator as
        // multiplying two magnitudes.
        float den = std::sqrt(a.sqr_magnitude() * b.sqr_magnitude());
        if (den < 1e-15f) return 0.0f;
        // Rounding can push the quotient of parallel vectors slightly past 1, where acos would
        // return NaN, hence the clamp.
        return std::acos(mathf::clamp(dot(a, b) / den, -1.0f, 1.0f)) * k_rad2deg;
    }
    // The normal need not be unit length, because the division by its squared length cancels the
    // scale. Projecting (3, 4, 0) on (0, 2, 0) gives 8 / 4 = 2 times the normal, which is (0, 4,
    // 0).
    static Vector3 project(const Vector3& v, const Vector3& on_normal) {
        float s = on_normal.sqr_magnitude();
        return s < 1e-15f ? zero() : on_normal * (dot(v, on_normal) / s);
    }
    // With a near-zero normal the projection is zero, so v comes back unchanged.
    static Vector3 project_on_plane(const Vector3& v, const Vector3& normal) { return v - project(v, normal); }
    // fmin and fmax return the other operand when one is NaN, so a NaN component on one side does
    // not spread.
    static Vector3 min(const Vector3& a, const Vector3& b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
    static Vector3 max(const Vector3& a, const Vector3& b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
};

inline constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
inline std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

// The default value is the identity, not all zeros. Negating all four components gives the same
// rotation, yet operator== compares components and calls the two different.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    constexpr bool operator==(const Quaternion& o) const = default;

    static Quaternion angle_axis(float degrees, const Vector3& axis) {
        Vector3 n = axis.normalized();
        // Without an axis the result would be (0, 0, 0, cos h), which is not a unit quaternion for
        // most angles.
        if (n.sqr_magnitude() == 0.0f) return identity();
        // A quaternion stores half the angle. 90 degrees about up gives about (0, 0.707, 0,
        // 0.707), which turns forward into right.
        float h = degrees * k_deg2rad * 0.5f;
        float s = std::sin(h);
        return {n.x * s, n.y * s, n.z * s, std::cos(h)};
    }
    // Rotation from Euler angles in degrees, applied Z first, then X, then Y.
    static Quaternion euler(float ex, float ey, float ez) {
        // The rightmost factor acts first, so this order of factors is what makes Z come before X
        // and X before Y.
        return angle_axis(ey, Vector3::up()) * angle_axis(ex, Vector3::right()) * angle_axis(ez, Vector3::forward());
    }
    static Quaternion euler(const Vector3& e) { return euler(e.x, e.y, e.z); }

    // Euler angles in degrees, each in [0, 360), such that euler(result) is this rotation.
    Vector3 euler_angles() const;

    // The rotation whose forward axis points along `forward` and whose up axis
    // is as near `up` as it can be. A zero forward gives the identity.
    static Quaternion look_rotation(const Vector3& forward, const Vector3& up = Vector3::up());
    // The smallest rotation that turns direction `from` into direction `to`.
    static Quaternion from_to_rotation(const Vector3& from, const Vector3& to);

    // a * b rotates by b first and then by a, and the order cannot be swapped in general. Rounding
    // errors add up over long chains of products, so a rotation that is updated repeatedly needs
    // normalized() now and then.
    Quaternion operator*(const Quaternion& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y,
                w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w,
                w * b.w - x * b.x - y * b.y - z * b.z};
    }
    Vector3 operator*(const Vector3& v) const {
        // v' = v + 2w(q×v) + 2 q×(q×v)
        Vector3 q{x, y, z};
        // Holds 2(q×v), which both remaining terms share, so two cross products are enough. The
        // formula is a pure rotation only when the quaternion has unit length.
        Vector3 t = Vector3::cross(q, v) * 2.0f;
        return v + t * w + Vector3::cross(q, t);
    }
    // Equals the inverse only for a unit quaternion; inverse() also handles other lengths.
    Quaternion conjugate() const { return {-x, -y, -z, w}; }
    Quaternion inverse() const {
        // This is the squared length, without a root: (0, 0, 0, 2) gives n = 4 and an inverse w of
        // 0.5, and the product of the two is the identity.
        float n = x * x + y * y + z * z + w * w;
        if (n < 1e-20f) return identity();
        return {-x / n, -y / n, -z / n, w / n};
    }
    Quaternion normalized() const {
        float n = std::sqrt(x * x + y * y + z * z + w * w);
        if (n < 1e-20f) return identity();
        return {x / n, y / n, z / n, w / n};
    }
    bool is_finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }

    static float dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Angle in degrees between two rotations.
    static float angle(const Quaternion& a, const Quaternion& b) {
        // The absolute value treats q and -q as the same rotation and so picks the shorter way
        // round. The cap at 1 keeps acos within its domain.
        float d = std::fmin(std::fabs(dot(a.normalized(), b.normalized())), 1.0f);
        // acos is very steep near 1, so rounding in the dot product would show up as a false angle
        // between equal rotations. The cutoff makes differences below about 0.16 degrees read as
        // 0.
        return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * k_rad2deg;
    }
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, float t) { return slerp_unclamped(a, b, mathf::clamp01(t)); }
    static Quaternion slerp_unclamped(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion rotate_towards(const Quaternion& from, const Quaternion& to, float max_degrees);

    // These three turn the fixed world axes by this rotation, so they are unit length only if the
    // quaternion is.
    Vector3 forward() const { return *this * Vector3::forward(); }
    Vector3 up() const { return *this * Vector3::up(); }
    Vector3 right() const { return *this * Vector3::right(); }
};

inline std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    return os << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}

}  // namespace warren
