// Single-precision 3D math in the engine's convention: row vectors,
// row-major matrices (translation in the fourth row), left-handed by default,
// quaternions stored x, y, z, w. v * M transforms a point; A * B applies A
// first.
#pragma once

#include <cstdint>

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

Mat4 operator*(const Mat4& a, const Mat4& b);

float Dot(const Vec3& a, const Vec3& b);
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
bool Inverse(const Mat4& m, Mat4* out, float* determinant = nullptr);
Mat4 Inverse(const Mat4& m);  // identity when singular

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

}  // namespace m3d
