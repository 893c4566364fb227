/*
 * Quaternion maths: conversion to Euler angles, blending between two rotations, and building a
 * rotation from directions. SlerpUnclamped passes nearly equal inputs to Lerp, and RotateTowards
 * is a SlerpUnclamped whose fraction comes from an angle limit. Angles cross the interface in
 * degrees while the trigonometry runs in radians, and no state is kept between calls.
 */
#include "engine/Math.h"

namespace ew {

Vector3 Quaternion::eulerAngles() const {
    // Inverse of q = Ry(yaw) * Rx(pitch) * Rz(roll): read the rotation matrix.
    Quaternion q = normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Matrix elements (row, column) of the rotation.
    float m12 = 2 * (yz - wx);  // row 1, col 2
    // For this rotation order m12 equals -sin(pitch). Rounding can push it slightly past 1, where
    // asin would return NaN.
    float sp = Mathf::Clamp(-m12, -1.0f, 1.0f);
    float pitch = std::asin(sp);
    float yaw, roll;
    // The elements read below all carry a factor cos(pitch). Beyond about 89.7 degrees they are
    // close to zero and atan2 would return noise.
    if (std::fabs(sp) < 0.99999f) {
        float m02 = 2 * (xz + wy);
        float m22 = 1 - 2 * (xx + yy);
        float m10 = 2 * (xy + wz);
        float m11 = 1 - 2 * (xx + zz);
        yaw = std::atan2(m02, m22);
        roll = std::atan2(m10, m11);
    } else {
        // Gimbal lock: put the whole turn into yaw.
        float m00 = 1 - 2 * (yy + zz);
        float m20 = 2 * (xz - wy);
        // With roll fixed at 0 the first matrix column is (cos yaw, 0, -sin yaw), so these two
        // elements are enough.
        yaw = std::atan2(-m20, m00);
        roll = 0;
    }
    // Maps into [0, 360): -30 becomes 330, and a value within 1e-4 of 360 becomes 0, so a tiny
    // negative angle does not read as a full turn.
    auto wrap = [](float deg) {
        float r = std::fmod(deg, 360.0f);
        if (r < 0) r += 360.0f;
        if (r >= 360.0f - 1e-4f) r = 0;
        return r;
    };
    return {wrap(pitch * Mathf::Rad2Deg), wrap(yaw * Mathf::Rad2Deg), wrap(roll * Mathf::Rad2Deg)};
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    a = a.normalized();
    b = b.normalized();
    float d = Dot(a, b);
    if (d < 0) {
        // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal inputs sin(theta) approaches zero, and the weights below divide by it.
    if (d > 0.9995f) return Lerp(a, b, t);
    float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .normalized();
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    // Avoids dividing by zero below. Otherwise a limit of 30 on an angle of 90 gives t = 1/3, and
    // a limit above the angle clamps to 1, so the turn does not overshoot.
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, Mathf::Clamp01(maxDegrees / angle));
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0) return identity();
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-10f) {
        // Looking along `up`: pick any perpendicular right axis.
        r = Vector3::Cross(std::fabs(f.y) < 0.99f ? Vector3::up() : Vector3::forward(), f);
    }
    r = r.normalized();
    Vector3 u = Vector3::Cross(f, r);
    // Columns r, u, f of the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // s is four times the component set to 0.25f * s; the branches choose a large one so the
    // divisions stay accurate. Facing +z with up +y gives trace 3, s = 4, w = 1; facing -z gives
    // trace -1 and the m11 branch yields y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity();
    // Opposite vectors have no usable cross product, so any axis perpendicular to a serves; the
    // second try covers a lying along right.
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // The vector part has length sin(angle) and w is 1 + cos(angle), a ratio of tan(angle / 2). At
    // 90 degrees both are 1 and normalise to 0.7071, the half angle of 45 degrees.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

}  // namespace ew
