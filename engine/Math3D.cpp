/*
 * Builds, combines and applies the matrices and quaternions that carry a point from object space
 * to viewport pixels and back. The builders start from a default Mat4, which is the identity, so
 * most of them write just the elements that differ. Callers chain results with the matrix product,
 * left factor first, and Transform and its variants apply the chain. Project and Unproject run the
 * whole world, view, projection path and its reverse. No function keeps state, and angles are in
 * radians.
 */
#include "engine/Math3D.h"

#include <cmath>

namespace m3d {

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }

Vec3 Normalize(const Vec3& v) {
    float l = Length(v);
    return l > 0.0f ? v * (1.0f / l) : Vec3{};
}

// t is not clamped, so values outside 0..1 extrapolate; at t = 1 rounding in b - a can leave the
// result slightly off b.
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Vec4 Transform(const Vec4& v, const Mat4& m) {
    Vec4 r;
    r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
    r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
    r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
    r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
    return r;
}

Vec4 Transform(const Vec3& v, const Mat4& m) { return Transform(Vec4{v.x, v.y, v.z, 1.0f}, m); }

Vec3 TransformCoord(const Vec3& v, const Mat4& m) {
    Vec4 r = Transform(v, m);
    // A w of zero has no finite quotient; the zero factor sends finite coordinates to the origin
    // instead of to infinity.
    float inv = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    return {r.x * inv, r.y * inv, r.z * inv};
}

// With w = 0 the translation row drops out. The result keeps the matrix's scale, so a caller that
// needs unit length normalizes it again.
Vec3 TransformNormal(const Vec3& v, const Mat4& m) {
    Vec4 r = Transform(Vec4{v.x, v.y, v.z, 0.0f}, m);
    return {r.x, r.y, r.z};
}

Mat4 Transpose(const Mat4& a) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

Mat4 Translation(float x, float y, float z) {
    Mat4 r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Mat4 Scaling(float x, float y, float z) {
    Mat4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

// A positive angle turns +y toward +z: at a quarter turn row 1 becomes (0, 0, 1, 0). RotationY
// likewise turns +z toward +x, and RotationZ +x toward +y.
Mat4 RotationX(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Mat4 RotationY(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Mat4 RotationZ(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Mat4 RotationYawPitchRoll(float yaw, float pitch, float roll) {
    return RotationZ(roll) * RotationX(pitch) * RotationY(yaw);
}

// Expects a unit quaternion, as nothing here divides by its length. A quarter turn about z, (0, 0,
// 0.707, 0.707), gives m[0][0] = 0 and m[0][1] = 1, matching RotationZ.
Mat4 RotationQuaternion(const Quat& q) {
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0][0] = 1 - 2 * (yy + zz);
    r.m[0][1] = 2 * (xy + wz);
    r.m[0][2] = 2 * (xz - wy);
    r.m[1][0] = 2 * (xy - wz);
    r.m[1][1] = 1 - 2 * (xx + zz);
    r.m[1][2] = 2 * (yz + wx);
    r.m[2][0] = 2 * (xz + wy);
    r.m[2][1] = 2 * (yz - wx);
    r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

namespace {

// z must arrive as a unit vector; y then needs no Normalize, being the cross product of two
// perpendicular unit vectors. The axes fill the columns, and the negated dot products in the
// fourth row move the eye to the origin. An up parallel to z makes x and y zero and the matrix
// singular.
Mat4 LookAt(const Vec3& eye, const Vec3& z, const Vec3& up) {
    Vec3 x = Normalize(Cross(up, z));
    Vec3 y = Cross(z, x);
    Mat4 r;
    r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x; r.m[0][3] = 0;
    r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y; r.m[1][3] = 0;
    r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z; r.m[2][3] = 0;
    r.m[3][0] = -Dot(x, eye);
    r.m[3][1] = -Dot(y, eye);
    r.m[3][2] = -Dot(z, eye);
    r.m[3][3] = 1;
    return r;
}

}  // namespace

Mat4 LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) { return LookAt(eye, Normalize(at - eye), up); }
Mat4 LookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up) { return LookAt(eye, Normalize(eye - at), up); }

// Copies view z into w for the later division and maps depth zn..zf to 0..1. With zn = 1 and zf =
// 5 the terms are 1.25 and -1.25: z = 1 gives 0, and z = 5 gives 5 / 5 = 1. zn and zf must differ.
Mat4 PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    Mat4 r;
    float ys = 1.0f / std::tan(fovY * 0.5f);
    r.m[0][0] = ys / aspect;
    r.m[1][1] = ys;
    r.m[2][2] = zf / (zf - zn);
    r.m[2][3] = 1;
    r.m[3][2] = -zn * zf / (zf - zn);
    r.m[3][3] = 0;
    return r;
}

// The view looks down -z here, so w becomes -z, and z = -zn and z = -zf land on depths 0 and 1.
Mat4 PerspectiveFovRH(float fovY, float aspect, float zn, float zf) {
    Mat4 r;
    float ys = 1.0f / std::tan(fovY * 0.5f);
    r.m[0][0] = ys / aspect;
    r.m[1][1] = ys;
    r.m[2][2] = zf / (zn - zf);
    r.m[2][3] = -1;
    r.m[3][2] = zn * zf / (zn - zf);
    r.m[3][3] = 0;
    return r;
}

// w stays 1, so depth is linear: zn = 1 and zf = 5 give z * 0.25 - 0.25, which is 0 at 1 and 1 at
// 5.
Mat4 OrthoLH(float w, float h, float zn, float zf) {
    Mat4 r;
    r.m[0][0] = 2 / w;
    r.m[1][1] = 2 / h;
    r.m[2][2] = 1 / (zf - zn);
    r.m[3][2] = zn / (zn - zf);
    return r;
}

Mat4 OrthoRH(float w, float h, float zn, float zf) {
    Mat4 r;
    r.m[0][0] = 2 / w;
    r.m[1][1] = 2 / h;
    r.m[2][2] = 1 / (zn - zf);
    r.m[3][2] = zn / (zn - zf);
    return r;
}

float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat Normalize(const Quat& q) {
    float l = std::sqrt(Dot(q, q));
    // Unlike the vector version, zero input becomes the identity rotation, not zero.
    if (l <= 0.0f) return Quat{};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

Quat operator*(const Quat& a, const Quat& b) {
    // Row-vector order: the product applies a first, then b.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Quat QuatRotationAxis(const Vec3& axis, float angle) {
    Vec3 n = Normalize(axis);
    float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

// Multiplies in the same order as RotationYawPitchRoll, so both describe one rotation; change them
// together.
Quat QuatRotationYawPitchRoll(float yaw, float pitch, float roll) {
    return QuatRotationAxis({0, 0, 1}, roll) * QuatRotationAxis({1, 0, 0}, pitch) * QuatRotationAxis({0, 1, 0}, yaw);
}

// Expects a pure rotation, without scale. Each branch solves first for a component known to be at
// least 0.5 in size, which keeps the divisor s (four times that component) at 2 or more. The
// identity has trace 3, so s = 4 and w = 1; a half turn about x has trace -1 and takes the second
// branch, with s = 4, x = 1 and w = 0.
Quat QuatRotationMatrix(const Mat4& a) {
    const auto& m = a.m;
    float trace = m[0][0] + m[1][1] + m[2][2];
    Quat q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m[1][2] - m[2][1]) / s;
        q.y = (m[2][0] - m[0][2]) / s;
        q.z = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        q.w = (m[1][2] - m[2][1]) / s;
        q.x = 0.25f * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[2][0] + m[0][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        q.w = (m[2][0] - m[0][2]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
    } else {
        float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        q.w = (m[0][1] - m[1][0]) / s;
        q.x = (m[2][0] + m[0][2]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
    }
    return q;
}

Quat Slerp(const Quat& a, const Quat& b0, float t) {
    Quat b = b0;
    float d = Dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float s0 = 1.0f - t, s1 = t;
    // Nearly parallel: the linear blend is exact enough and avoids 0 / 0.
    if (1.0f - d > 1e-6f) {
        float theta = std::acos(d > 1.0f ? 1.0f : d);
        float sinTheta = std::sin(theta);
        // The weights keep the turning speed even along the arc: for d = 0 and t = 0.5 both are
        // about 0.707, where a linear blend would use 0.5 and shorten the result.
        s0 = std::sin((1.0f - t) * theta) / sinTheta;
        s1 = std::sin(t * theta) / sinTheta;
    }
    return {s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w};
}

// y is flipped because pixel rows grow downward: on an 800 x 600 viewport at (0, 0), c = (0.5,
// 0.5) lands on (600, 150). Nothing is clipped, so points outside the view also get coordinates.
Vec3 Project(const Vec3& v, const gfx::Viewport& vp, const Mat4& proj, const Mat4& view, const Mat4& world) {
    Vec3 c = TransformCoord(v, world * view * proj);
    return {vp.x + (1.0f + c.x) * vp.width * 0.5f, vp.y + (1.0f - c.y) * vp.height * 0.5f,
            vp.minZ + c.z * (vp.maxZ - vp.minZ)};
}

Vec3 Unproject(const Vec3& v, const gfx::Viewport& vp, const Mat4& proj, const Mat4& view, const Mat4& world) {
    Vec3 c;
    c.x = (v.x - vp.x) * 2.0f / vp.width - 1.0f;
    c.y = 1.0f - (v.y - vp.y) * 2.0f / vp.height;
    float range = vp.maxZ - vp.minZ;
    // A viewport with an empty depth range cannot tell depths apart, so the point is taken at
    // depth 0.
    c.z = range != 0.0f ? (v.z - vp.minZ) / range : 0.0f;
    return TransformCoord(c, Inverse(world * view * proj));
}

}  // namespace m3d
