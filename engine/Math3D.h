// Single-precision 3D math in the engine's convention: row vectors,
// row-major matrices (translation in the fourth row), left-handed by default,
// quaternions stored x, y, z, w. v * M transforms a point; A * B applies A
// first.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/gfx.h"

namespace m3d {

constexpr float kPi = 3.14159265358979323846f;

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float* Data() { return &m[0][0]; }
    const float* Data() const { return &m[0][0]; }
    static Mat4 Identity() { return Mat4{}; }
};

// The product, dot and inverse are defined below, in the header, so that
// the battle's per-frame maths inlines; their operations keep one order.
inline Mat4 operator*(const Mat4& a, const Mat4& b);

inline float Dot(const Vec3& a, const Vec3& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
float Length(const Vec3& v);
// A zero vector stays zero.
Vec3 Normalize(const Vec3& v);
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);

// (x, y, z, 1) * M.
Vec4 Transform(const Vec3& v, const Mat4& m);
Vec4 Transform(const Vec4& v, const Mat4& m);
// Transform followed by the division by w.
Vec3 TransformCoord(const Vec3& v, const Mat4& m);
// Direction: (x, y, z, 0) * M.
Vec3 TransformNormal(const Vec3& v, const Mat4& m);

Mat4 Transpose(const Mat4& m);
// False (and m unchanged in *out) when m is singular.
inline bool Inverse(const Mat4& m, Mat4* out, float* determinant = nullptr);
inline Mat4 Inverse(const Mat4& m);  // identity when singular

Mat4 Translation(float x, float y, float z);
Mat4 Scaling(float x, float y, float z);
Mat4 RotationX(float angle);
Mat4 RotationY(float angle);
Mat4 RotationZ(float angle);
// Roll about z, then pitch about x, then yaw about y.
Mat4 RotationYawPitchRoll(float yaw, float pitch, float roll);
Mat4 RotationQuaternion(const Quat& q);

Mat4 LookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
Mat4 LookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up);
Mat4 PerspectiveFovLH(float fovY, float aspect, float zn, float zf);
Mat4 PerspectiveFovRH(float fovY, float aspect, float zn, float zf);
Mat4 OrthoLH(float w, float h, float zn, float zf);
Mat4 OrthoRH(float w, float h, float zn, float zf);

float Dot(const Quat& a, const Quat& b);
Quat Normalize(const Quat& q);
Quat operator*(const Quat& a, const Quat& b);  // rotation a, then b
Quat QuatRotationYawPitchRoll(float yaw, float pitch, float roll);
Quat QuatRotationAxis(const Vec3& axis, float angle);
Quat QuatRotationMatrix(const Mat4& m);
// Takes the short arc (b negated when the dot product is negative); a
// fraction outside 0..1 extrapolates along the same arc.
Quat Slerp(const Quat& a, const Quat& b, float t);

// Object space to viewport pixels (x, y) and depth (z), and back.
Vec3 Project(const Vec3& v, const gfx::Viewport& vp, const Mat4& proj, const Mat4& view, const Mat4& world);
Vec3 Unproject(const Vec3& v, const gfx::Viewport& vp, const Mat4& proj, const Mat4& view, const Mat4& world);

// -- inline definitions ------------------------------------------------------

inline Mat4 operator*(const Mat4& a, const Mat4& b) {
#if defined(__SSE__)
    // A row of the product is x0 * b0 + x1 * b1 + x2 * b2 + x3 * b3 over the
    // rows of b, four lanes at once: each lane adds in the order the scalar
    // sums below do, so the results are the same bits.
    const __m128 b0 = _mm_loadu_ps(b.m[0]), b1 = _mm_loadu_ps(b.m[1]);
    const __m128 b2 = _mm_loadu_ps(b.m[2]), b3 = _mm_loadu_ps(b.m[3]);
    Mat4 r;
    for (int i = 0; i < 4; ++i) {
        __m128 s = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0);
        s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
        s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
        _mm_storeu_ps(r.m[i], s);
    }
    return r;
#else
    // Each element read once into a register (the skeletons multiply
    // thousands of these a frame); the sums keep their order, so the
    // results are the same bits.
    const float b00 = b.m[0][0], b01 = b.m[0][1], b02 = b.m[0][2], b03 = b.m[0][3];
    const float b10 = b.m[1][0], b11 = b.m[1][1], b12 = b.m[1][2], b13 = b.m[1][3];
    const float b20 = b.m[2][0], b21 = b.m[2][1], b22 = b.m[2][2], b23 = b.m[2][3];
    const float b30 = b.m[3][0], b31 = b.m[3][1], b32 = b.m[3][2], b33 = b.m[3][3];
    Mat4 r;
    {
        const float x0 = a.m[0][0], x1 = a.m[0][1], x2 = a.m[0][2], x3 = a.m[0][3];
        r.m[0][0] = x0 * b00 + x1 * b10 + x2 * b20 + x3 * b30;
        r.m[0][1] = x0 * b01 + x1 * b11 + x2 * b21 + x3 * b31;
        r.m[0][2] = x0 * b02 + x1 * b12 + x2 * b22 + x3 * b32;
        r.m[0][3] = x0 * b03 + x1 * b13 + x2 * b23 + x3 * b33;
    }
    {
        const float x0 = a.m[1][0], x1 = a.m[1][1], x2 = a.m[1][2], x3 = a.m[1][3];
        r.m[1][0] = x0 * b00 + x1 * b10 + x2 * b20 + x3 * b30;
        r.m[1][1] = x0 * b01 + x1 * b11 + x2 * b21 + x3 * b31;
        r.m[1][2] = x0 * b02 + x1 * b12 + x2 * b22 + x3 * b32;
        r.m[1][3] = x0 * b03 + x1 * b13 + x2 * b23 + x3 * b33;
    }
    {
        const float x0 = a.m[2][0], x1 = a.m[2][1], x2 = a.m[2][2], x3 = a.m[2][3];
        r.m[2][0] = x0 * b00 + x1 * b10 + x2 * b20 + x3 * b30;
        r.m[2][1] = x0 * b01 + x1 * b11 + x2 * b21 + x3 * b31;
        r.m[2][2] = x0 * b02 + x1 * b12 + x2 * b22 + x3 * b32;
        r.m[2][3] = x0 * b03 + x1 * b13 + x2 * b23 + x3 * b33;
    }
    {
        const float x0 = a.m[3][0], x1 = a.m[3][1], x2 = a.m[3][2], x3 = a.m[3][3];
        r.m[3][0] = x0 * b00 + x1 * b10 + x2 * b20 + x3 * b30;
        r.m[3][1] = x0 * b01 + x1 * b11 + x2 * b21 + x3 * b31;
        r.m[3][2] = x0 * b02 + x1 * b12 + x2 * b22 + x3 * b32;
        r.m[3][3] = x0 * b03 + x1 * b13 + x2 * b23 + x3 * b33;
    }
    return r;
#endif
}

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline bool Inverse(const Mat4& a, Mat4* out, float* determinant) {
    const float* m = a.Data();
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (determinant) *determinant = det;
    if (det == 0.0f || !std::isfinite(det)) return false;
    float s = 1.0f / det;
    float* o = out->Data();
    for (int i = 0; i < 16; ++i) o[i] = inv[i] * s;
    return true;
}

inline Mat4 Inverse(const Mat4& m) {
    Mat4 r;
    if (!Inverse(m, &r)) return Mat4{};
    return r;
}

}  // namespace m3d
