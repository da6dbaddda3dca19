/*
 * Builds and combines the matrices that carry points from an object's space through the world and
 * the camera's view to clip space. In a product such as projection * view * model the rightmost
 * matrix acts first. The initialiser lists are stored by column, so each source line of four
 * numbers is a column of the matrix, not a row.
 */
#include "engine/render/matrix.h"

#include <cmath>

namespace warren {

// Each rotation column is multiplied by one scale component, which gives T * R * S without a
// matrix product. The quaternion is used as it comes and must have unit length, or the rotation is
// distorted. A quarter turn about Y (y = w = 0.707) makes the first column (0, 0, -1), so X turns
// to -Z.
Matrix4 Matrix4::trs(const Vector3& t, const Quaternion& q, const Vector3& s) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    Matrix4 r;
    r.m = {(1 - 2 * (yy + zz)) * s.x, 2 * (xy + wz) * s.x,       2 * (xz - wy) * s.x,       0,
           2 * (xy - wz) * s.y,       (1 - 2 * (xx + zz)) * s.y, 2 * (yz + wx) * s.y,       0,
           2 * (xz + wy) * s.z,       2 * (yz - wx) * s.z,       (1 - 2 * (xx + yy)) * s.z, 0,
           t.x,                       t.y,                       t.z,                       1};
    return r;
}

Matrix4 Matrix4::translation(const Vector3& t) { return trs(t, Quaternion::identity(), Vector3::one()); }
Matrix4 Matrix4::scale(const Vector3& s) { return trs(Vector3::zero(), Quaternion::identity(), s); }

Matrix4 Matrix4::view(const Vector3& position, const Quaternion& rotation) {
    // Inverse of the camera's pose (rotation^-1 * translation^-1), then flip Z.
    Matrix4 inv_rot = trs(Vector3::zero(), rotation.normalized().conjugate(), Vector3::one());
    // The translation acts first, bringing the camera to the origin before its rotation is undone.
    // The rotation was normalised because a conjugate is the inverse only at unit length.
    Matrix4 v = inv_rot * translation(-position);
    // A point 5 metres ahead of the camera comes out at z = -5.
    for (int c = 0; c < 4; ++c) v.at(2, c) = -v.at(2, c);
    return v;
}

// The -1 puts -z into w, so the later division by w shrinks what is far away. Depth runs from -1
// at n to 1 at f: with n = 1 and f = 3 the entries are -2 and -3, so z = -3 gives (6 - 3) / 3 = 1.
// n must be above 0 and differ from f.
Matrix4 Matrix4::perspective(float fov_y_degrees, float aspect, float n, float f) {
    const float t = 1.0f / std::tan(fov_y_degrees * k_deg2rad * 0.5f);
    Matrix4 p;
    p.m = {t / aspect, 0, 0, 0,
           0, t, 0, 0,
           0, 0, (f + n) / (n - f), -1,
           0, 0, 2 * f * n / (n - f), 0};
    return p;
}

// w stays 1, so distance does not change size. With l = 0 and r = 10, x = 0 lands on -1 and x = 10
// on 2 - 1 = 1. Opposite planes must differ, as their differences are divisors.
Matrix4 Matrix4::orthographic(float l, float r, float b, float t, float n, float f) {
    Matrix4 p;
    p.m = {2 / (r - l), 0, 0, 0,
           0, 2 / (t - b), 0, 0,
           0, 0, -2 / (f - n), 0,
           -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
    return p;
}

Matrix4 Matrix4::operator*(const Matrix4& b) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

Vector4 Matrix4::operator*(const Vector4& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3 Matrix4::transform_point(const Vector3& p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // A w this near 0 has no finite image, so the point is returned undivided.
    if (std::fabs(r.w) < 1e-20f) return r.xyz();
    return r.xyz() / r.w;
}

// The length is kept as it comes out, so a scale of 2 doubles it.
Vector3 Matrix4::transform_direction(const Vector3& d) const { return (*this * Vector4(d, 0.0f)).xyz(); }

Matrix4 Matrix4::transposed() const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.at(row, c) = at(c, row);
    return r;
}

Matrix4 Matrix4::inverse() const {
    const auto& a = m;
    std::array<float, 16> inv;
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // inv holds the adjugate at this point. Its row 0 times column 0 of the matrix gives the
    // determinant.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The limit is tiny because the determinant goes with the cube of a uniform scale: 0.001 gives
    // about 1e-9, which must still invert.
    if (std::fabs(det) < 1e-30f) return identity();
    Matrix4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
    return r;
}

}  // namespace warren
