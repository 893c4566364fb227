/*
 * Small value types and scalar helpers, all in plain floats and passed by value, with no shared
 * state. The interpolation helpers clamp their parameter through Mathf::Clamp01 unless their name
 * says Unclamped, and the vector, quaternion and colour types build on the same helpers. Rotations
 * start from an axis and an angle in AngleAxis; Euler multiplies three of them, and the quaternion
 * products then compose rotations or turn vectors, with the right-hand operand applied first.
 * Near-zero lengths fall back to a zero vector, an identity rotation or the unchanged input, so
 * callers get finite values where a division would blow up.
 */
#pragma once
// Vector, quaternion and colour math with the engine's conventions:
// Y up, Z forward, X right (left-handed), angles in degrees. Euler angles (pitch x, yaw y, roll z) are
// applied Z first, then X, then Y, so q = yaw * pitch * roll, and pitch +90 looks straight down.
#include <cmath>
#include <cstdint>
#include <limits>

namespace ew {

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// Compared with a squared length in ProjectOnPlane (a length of 0.001) but with a plain length in
// Quaternion::normalized, so changing it moves two different cut-offs.
inline constexpr float Epsilon = 1e-6f;
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

// Expects lo <= hi. NaN fails both comparisons and comes back as NaN.
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
// t outside 0..1 stops at the ends: Lerp(10, 20, 1.5) is 20.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// Also works on a descending range: InverseLerp(10, 0, 2.5) is -7.5 / -10 = 0.75. An empty range
// gives 0 instead of dividing by zero.
inline float InverseLerp(float a, float b, float v) {
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
}
// Rounds to the nearest integer; halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline int RoundToInt(float v) {
    // nearbyint follows the current floating-point rounding mode; ties go to even because that is
    // the default mode. The result must fit an int.
    return static_cast<int>(std::nearbyint(v));
}
// Rounds towards minus infinity, unlike a plain cast: -1.5 gives -2, where the cast gives -1.
inline int FloorToInt(float v) {
    return static_cast<int>(std::floor(v));
}
inline int CeilToInt(float v) {
    return static_cast<int>(std::ceil(v));
}
// floor, not truncation, brings negatives into range: Repeat(-30, 360) is -30 + 360 = 330. The
// clamp absorbs rounding error, so the result can equal length itself. length must be above zero.
inline float Repeat(float t, float length) {
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// Folds a sawtooth of twice the length into a triangle wave: PingPong(7, 5) wraps to 7 within 10,
// then 5 - |7 - 5| = 3.
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
// Returns the target itself once it is within reach, so repeated calls land on it exactly and do
// not oscillate around it.
inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Shortest signed difference between two angles in degrees, in (-180, 180].
inline float DeltaAngle(float current, float target) {
    // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it is 340, which becomes -20.
    // Exactly 180 stays positive.
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}
// The result is not wrapped: LerpAngle(350, 10, 1) is 370, not 10.
inline float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}
// Eases with 3t² - 2t³, whose slope is zero at both ends. From 0 to 10 at t = 0.25 the weight is
// 0.15625, giving 1.5625.
inline float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
// The tolerance is relative, with an absolute floor of 8e-6 that takes over for magnitudes below
// 8. Near 1000 it is about 0.001.
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1e-6f * 8.0f);
}
inline bool IsFinite(float v) {
    return std::isfinite(v);
}
}  // namespace Mathf

// Equality is exact per component, and division does not check for a zero divisor.
struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    static constexpr Vector2 zero() { return {0, 0}; }
    static constexpr Vector2 one() { return {1, 1}; }
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector2&) const = default;
    float magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    // Lengths up to 1e-5 give the zero vector, so a caller that needs a real direction must test
    // for zero.
    Vector2 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? *this / m : zero();
    }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    // Scales both components alike, which keeps the direction: (3, 4) limited to 2.5 is scaled by
    // 0.5 to (1.5, 2).
    static Vector2 ClampMagnitude(Vector2 v, float max) {
        float m = v.magnitude();
        return m > max && m > 0 ? v * (max / m) : v;
    }
};
inline constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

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

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector3&) const = default;

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const {
        float m = magnitude();
        return m > 1e-5f ? *this / m : zero();
    }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // With these axes right × up gives forward; swapping the operands flips the sign.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
        Vector3 d = target - current;
        float m = d.magnitude();
        // The zero test matters when maxDelta is negative and current is already at the target:
        // without it the next line would divide by zero.
        if (m <= maxDelta || m == 0.0f) return target;
        return current + d / m * maxDelta;
    }
    static Vector3 ClampMagnitude(Vector3 v, float max) {
        float m = v.magnitude();
        // m > 0 guards the division when max is negative and v is zero.
        return m > max && m > 0 ? v * (max / m) : v;
    }
    // Dividing by the squared length means the normal need not be a unit vector: (1, 2, 0) with
    // normal (0, 2, 0) loses (0, 2, 0) and leaves (1, 0, 0). A near-zero normal defines no plane,
    // so v comes back unchanged.
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 normal) {
        float sq = normal.sqrMagnitude();
        if (sq < Mathf::Epsilon) return v;
        return v - normal * (Dot(v, normal) / sq);
    }
    // Unsigned angle in degrees between two directions.
    static float Angle(Vector3 from, Vector3 to) {
        float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denom < 1e-15f) return 0.0f;
        // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN;
        // the clamp prevents that.
        return std::acos(Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Works per component, so the result may be neither input. fmin ignores a NaN when the other
    // operand is a number.
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    }
};
inline constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

// The default is the identity. Equality compares components, so q and -q are unequal although they
// stand for the same rotation.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    constexpr bool operator==(const Quaternion&) const = default;

    // Not commutative: a * b turns by b first, then by a.
    constexpr Quaternion operator*(Quaternion q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Rotates a vector.
    Vector3 operator*(Vector3 v) const {
        // Expanded form of q·v·q⁻¹ that holds only for unit quaternions. For 90 degrees around Y,
        // forward (0, 0, 1) gets t = (1.414, 0, 0), then adds (1, 0, 0) and (0, 0, -1), ending at
        // right (1, 0, 0).
        Vector3 u{x, y, z};
        Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * w + Vector3::Cross(u, t);
    }

    // The axis may have any length, but one too short to normalise gives the identity. Sine and
    // cosine take half the angle because the product applies the quaternion on both sides of the
    // vector.
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        Vector3 n = axis.normalized();
        if (n.sqrMagnitude() == 0) return identity();
        float h = degrees * Mathf::Deg2Rad * 0.5f;
        float s = std::sin(h);
        return {n.x * s, n.y * s, n.z * s, std::cos(h)};
    }
    // Rotation by z degrees around Z, then x around X, then y around Y.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg) {
        // The rightmost factor acts first, so reordering these changes the resulting rotation.
        return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) *
               AngleAxis(zDeg, Vector3::forward());
    }
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }

    // Euler angles (degrees, each in [0, 360)) that Euler() turns back into this rotation.
    Vector3 eulerAngles() const;

    Quaternion normalized() const {
        float m = std::sqrt(x * x + y * y + z * z + w * w);
        if (m < Mathf::Epsilon) return identity();
        return {x / m, y / m, z / m, w / m};
    }
    static constexpr float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // The conjugate divided by the squared length, so it also inverts quaternions that are not
    // unit length.
    static constexpr Quaternion Inverse(Quaternion q) {
        float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (n == 0) return identity();
        return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
    }
    // Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b) {
        // fabs treats q and -q as one rotation and so picks the shorter way round; fmin keeps
        // rounding from taking acos out of its domain.
        float d = std::fmin(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
        // The dot product is the cosine of half the angle, hence the doubling. Angles under
        // roughly 0.16 degrees read as 0.
        return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
    }
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t) {
        return SlerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees);
    // Rotation whose forward (Z) axis points along `forward` and whose up is as close to `up` as possible.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
};

// Arithmetic covers alpha as well and does not clamp: white() * 0.5f is also half transparent, and
// sums can exceed 1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    // Not the pure (1, 1, 0), so comparing with that fails.
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr bool operator==(const Color&) const = default;
    static Color Lerp(Color a, Color b, float t) {
        t = Mathf::Clamp01(t);
        return a + (b - a) * t;
    }
    // From 0-255 channel values.
    static constexpr Color FromBytes(int r, int g, int b, int a = 255) {
        // Values outside 0-255 are not clamped; 51 maps to 0.2.
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
};

}  // namespace ew
