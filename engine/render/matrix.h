#pragma once
// 4x4 matrices for the renderer, column-major like OpenGL wants them:
// m[c * 4 + r] is row r of column c. Points are columns: p' = M * p.

#include <array>

#include "engine/core/math.h"

namespace warren {

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Vector3 xyz() const { return {x, y, z}; }
};

struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 identity() { return {}; }
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    const float* data() const { return m.data(); }

    // Translation, then rotation, then scale applied to a point: T * R * S.
    static Matrix4 trs(const Vector3& t, const Quaternion& r, const Vector3& s);
    static Matrix4 translation(const Vector3& t);
    static Matrix4 scale(const Vector3& s);

    // The world-to-view matrix of a camera at `position` looking along the
    // rotation's forward axis. Our world is left-handed (Z forward); the view
    // space is OpenGL's (the camera looks down -Z), so Z is flipped here.
    static Matrix4 view(const Vector3& position, const Quaternion& rotation);
    // OpenGL perspective projection: vertical field of view in degrees,
    // aspect = width / height, clip planes in metres.
    static Matrix4 perspective(float fov_y_degrees, float aspect, float near_clip, float far_clip);
    static Matrix4 orthographic(float left, float right, float bottom, float top, float near_clip, float far_clip);

    Matrix4 operator*(const Matrix4& b) const;
    Vector4 operator*(const Vector4& v) const;
    Vector3 transform_point(const Vector3& p) const;  // w = 1, divides by w
    Vector3 transform_direction(const Vector3& d) const;  // w = 0
    Vector3 translation_part() const { return {m[12], m[13], m[14]}; }
    Matrix4 transposed() const;
    // General inverse; a singular matrix gives the identity.
    Matrix4 inverse() const;
};

}  // namespace warren
