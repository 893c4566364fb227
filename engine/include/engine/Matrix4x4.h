#pragma once
// 4×4 matrices for the renderer and the camera, plus the two small types they need (Vector4, Ray).
//
// Storage is column-major (`m[column * 4 + row]`), so `data()` can be handed to OpenGL as is
// (glUniformMatrix4fv(location, 1, GL_FALSE, matrix.data())). Points are column vectors: `A * B` applies
// B first, then A, and `MultiplyPoint(p)` computes A·(p, 1).
//
// Conventions of the engine (see Math.h): the world is left-handed (Y up, Z forward, X right). The
// camera's view matrix (Camera::worldToCameraMatrix) flips Z so that view space is OpenGL's (looking down
// −Z), and Perspective()/Orthographic() are OpenGL's projections (clip-space depth −1..1). A mesh whose
// front faces are wound clockwise when seen from the front — the convention of the engine's content — is
// therefore drawn with glFrontFace(GL_CW).
#include <array>

#include "engine/Math.h"

namespace ew {

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Vector3 xyz() const { return {x, y, z}; }
    constexpr bool operator==(const Vector4&) const = default;
};

// A half-line: origin and a unit direction (constructors normalise the direction they are given).
struct Ray {
    Vector3 origin;
    Vector3 direction = Vector3::forward();
    Ray() = default;
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Matrix4x4 {
  public:
    // All zeros; use identity() for the identity.
    constexpr Matrix4x4() = default;
    // From the 16 values in column-major order.
    explicit constexpr Matrix4x4(const std::array<float, 16>& columnMajor) : m(columnMajor) {}

    static constexpr Matrix4x4 identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
    static constexpr Matrix4x4 zero() { return {}; }

    // Element access by row and column (0-based).
    constexpr float& operator()(int row, int column) { return m[column * 4 + row]; }
    constexpr float operator()(int row, int column) const { return m[column * 4 + row]; }
    const float* data() const { return m.data(); }
    float* data() { return m.data(); }
    Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    Vector4 GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }

    Matrix4x4 operator*(const Matrix4x4& b) const;
    Vector4 operator*(Vector4 v) const;
    bool operator==(const Matrix4x4&) const = default;

    // A·(p, 1) divided by the resulting w (a projective transform of a point). When w is 0 the
    // undivided x, y, z are returned.
    Vector3 MultiplyPoint(Vector3 p) const;
    // A·(p, 1) for affine matrices (no division; the bottom row is ignored). Faster than MultiplyPoint.
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    // A·(v, 0): rotation and scale only.
    Vector3 MultiplyVector(Vector3 v) const;

    Matrix4x4 transpose() const;
    float determinant() const;
    // The inverse; the zero matrix when the matrix is singular (|determinant| below 1e-12 of its scale).
    Matrix4x4 inverse() const;
    // The inverse into `out`; false (and `out` untouched) when singular.
    bool TryInverse(Matrix4x4& out) const;

    // Builders. TRS = Translate(t) * Rotate(r) * Scale(s): scale first, then rotation, then translation,
    // the same as Transform::TransformPoint for one level.
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // OpenGL perspective projection (as gluPerspective): vertical field of view in degrees, width/height
    // aspect, near and far distances (> 0). Maps view-space z = −near to −1 and z = −far to +1; the clip
    // w is −z (the distance in front of the eye).
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);
    // OpenGL orthographic projection (as glOrtho).
    static Matrix4x4 Orthographic(float left, float right, float bottom, float top, float zNear, float zFar);

    // Column-major values.
    std::array<float, 16> m{};
};

}  // namespace ew
