/*
 * Builds, combines, inverts and applies 4x4 transforms. Elements are stored column by column, so
 * (row, c) is m[row + 4 * c] and the translation sits in m[12] to m[14]. Vectors stand on the
 * right, so in a product A * B the transform B acts first. The determinant and the inverse share
 * one cofactor routine, and the projections map the visible volume to -1 to 1 on each axis.
 */
#include "engine/Matrix4x4.h"

#include <cmath>

namespace ew {

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
    Matrix4x4 r;
    // Each element is a row of this matrix times a column of b. The sums go into a separate
    // matrix, so multiplying a matrix by itself works.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(row, k) * b(k, c);
            r(row, c) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// The full transform with the perspective divide, as projections need it. A w of 0 has no finite
// result, so the undivided coordinates are returned.
Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    if (r.w == 0.0f) return r.xyz();
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// Skips w altogether, which is right only when the bottom row is 0, 0, 0, 1, as in matrices from
// TRS().
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves out the translation, as a direction has no position. The length still changes with scale.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// For a pure rotation this is also the inverse.
Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) r(c, row) = (*this)(row, c);
    return r;
}

namespace {
// Cofactor expansion (the classic MESA gluInvertMatrix layout), in double for accuracy.
void Cofactors(const std::array<float, 16>& a, double inv[16]) {
    double m[16];
    for (int i = 0; i < 16; ++i) m[i] = a[i];
    // The cofactors are stored already transposed, so dividing every entry by the determinant
    // gives the inverse.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}
}  // namespace

float Matrix4x4::determinant() const {
    double inv[16];
    Cofactors(m, inv);
    // The first column times the matching row of cofactors; TryInverse() expands the same way.
    return static_cast<float>(m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12]);
}

// Returns false for a singular matrix and then leaves out untouched. All results are computed
// before the first write, so out may be this same matrix.
bool Matrix4x4::TryInverse(Matrix4x4& out) const {
    double inv[16];
    Cofactors(m, inv);
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Singular relative to the size of the entries (a uniform scale s has det s^4).
    double scale = 0;
    // The largest entry sets the yardstick, so large or small units alone do not make a matrix
    // singular. Scale() by 0.001 has largest entry 1 and determinant 1e-9, well above the limit of
    // 1e-12. The fmax() call skips NaN, which the finite check on the determinant catches instead.
    for (float v : m) scale = std::fmax(scale, std::fabs(static_cast<double>(v)));
    if (!std::isfinite(det) || scale == 0 || std::fabs(det) <= 1e-12 * scale * scale * scale * scale)
        return false;
    for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(inv[i] / det);
    return true;
}

Matrix4x4 Matrix4x4::inverse() const {
    Matrix4x4 r;
    // A singular matrix yields all zeros; use TryInverse() where the caller has to notice that.
    if (!TryInverse(r)) return zero();
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r = identity();
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    // The formulas below hold for unit quaternions only; another length would distort the result.
    q = q.normalized();
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 r = identity();
    // A turn of 90 degrees about y has y and w at 0.707, which makes (0, 2) equal 1 and (2, 0)
    // equal -1, so +z turns to +x.
    r(0, 0) = 1 - 2 * (y * y + z * z);
    r(0, 1) = 2 * (x * y - z * w);
    r(0, 2) = 2 * (x * z + y * w);
    r(1, 0) = 2 * (x * y + z * w);
    r(1, 1) = 1 - 2 * (x * x + z * z);
    r(1, 2) = 2 * (y * z - x * w);
    r(2, 0) = 2 * (x * z - y * w);
    r(2, 1) = 2 * (y * z + x * w);
    r(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    // Only the diagonal is written, so this depends on a new matrix starting out as zeros.
    Matrix4x4 r;
    r(0, 0) = s.x;
    r(1, 1) = s.y;
    r(2, 2) = s.z;
    r(3, 3) = 1;
    return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Matrix4x4 r = Rotate(q);
    // Scaling the columns of the rotation equals Rotate(q) * Scale(s) without a full product. A
    // point is therefore scaled first, then rotated, then moved.
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= s.x;
        r(row, 1) *= s.y;
        r(row, 2) *= s.z;
    }
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    return r;
}

// The planes must differ and aspect must not be 0. With near 1 and far 3, (2, 2) is -2 and (2, 3)
// is -3, so z = -1 ends at -1 and z = -3 at 1 after the divide.
Matrix4x4 Matrix4x4::Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
    double f = 1.0 / std::tan(static_cast<double>(fovDegrees) * Mathf::Deg2Rad * 0.5);
    double n = zNear, fa = zFar;
    Matrix4x4 r;
    r(0, 0) = static_cast<float>(f / aspect);
    r(1, 1) = static_cast<float>(f);
    r(2, 2) = static_cast<float>(-(fa + n) / (fa - n));
    r(2, 3) = static_cast<float>(-2.0 * fa * n / (fa - n));
    // Makes w equal to -z, the distance in front of a camera looking along -z, so dividing by w
    // shrinks far things.
    r(3, 2) = -1;
    return r;
}

// Opposite bounds must differ, as each pair is a divisor. With left -2 and right 6 the x scale is
// 0.25 and the offset -0.5, so -2 maps to -1 and 6 to 1. The bottom row stays that of identity, so
// w remains 1 and size does not depend on depth.
Matrix4x4 Matrix4x4::Orthographic(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r = identity();
    r(0, 0) = 2 / (right - left);
    r(1, 1) = 2 / (top - bottom);
    r(2, 2) = -2 / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

}  // namespace ew
