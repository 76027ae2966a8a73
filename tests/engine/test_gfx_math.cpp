// The 3D math library: the published left- and right-handed matrix formulas,
// rotation order, quaternions and viewport projection.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Math3D.h"

using namespace m3d;

namespace {

// Checks the m3d matrix and quaternion functions against values that can be worked out by hand,
// mostly by sending a known point through a matrix and looking at where it lands. ExpectMatNear
// compares two matrices element by element, which lets different routes to the same rotation be
// held against each other. Vectors are rows, so in a product the leftmost matrix acts first.
void ExpectMatNear(const Mat4& a, const Mat4& b, float eps, const char* what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << what << " [" << i << "][" << j << "]";
}

TEST(GfxMath, LookAtAndProjectionsFollowTheRowVectorFormulas) {
    Vec3 eye{1, 2, -5}, at{1, 2, 5}, up{0, 1, 0};
    Mat4 lh = LookAtLH(eye, at, up);
    // Looking along +z from eye: a point 10 ahead lands on +z at 10 - 0.
    Vec3 p = TransformCoord({1, 2, 5}, lh);
    EXPECT_NEAR(0.0f, p.x, 1e-5f);
    EXPECT_NEAR(10.0f, p.z, 1e-5f);
    // This point lies one unit to the right of the eye at the same depth, so its view x is exactly
    // the offset.
    Vec3 r = TransformCoord({2, 2, -5}, lh);
    EXPECT_NEAR(1.0f, r.x, 1e-5f) << "+x stays to the right in a left-handed view";
    Mat4 rh = LookAtRH(eye, at, up);
    EXPECT_NEAR(-10.0f, TransformCoord({1, 2, 5}, rh).z, 1e-5f) << "right-handed views look down -z";
    EXPECT_NEAR(-1.0f, TransformCoord({2, 2, -5}, rh).x, 1e-5f);

    Mat4 pl = PerspectiveFovLH(0.5890501f, 4.0f / 3.0f, 1.0f, 5000.0f);
    EXPECT_NEAR(0.0f, TransformCoord({0, 0, 1}, pl).z, 1e-6f) << "near plane maps to depth 0";
    EXPECT_NEAR(1.0f, TransformCoord({0, 0, 5000}, pl).z, 1e-5f) << "far plane maps to depth 1";
    // This element copies view z into w, which is what makes the later divide shrink distant
    // points.
    EXPECT_FLOAT_EQ(1.0f, pl.m[2][3]);
    Mat4 pr = PerspectiveFovRH(0.5890501f, 4.0f / 3.0f, 1.0f, 5000.0f);
    EXPECT_NEAR(0.0f, TransformCoord({0, 0, -1}, pr).z, 1e-6f);
    EXPECT_NEAR(1.0f, TransformCoord({0, 0, -5000}, pr).z, 1e-5f);
    float ys = 1.0f / std::tan(0.5890501f / 2);
    // The x scale is the y scale divided by the aspect: about 3.30 / 1.333 = 2.47.
    EXPECT_NEAR(ys / (4.0f / 3.0f), pl.m[0][0], 1e-5f);

    Mat4 ol = OrthoLH(256, 128, 1, 11);
    // Half of 256 by 128 at the far plane is the corner of the volume, so all three coordinates
    // come out as 1.
    Vec3 o = TransformCoord({128, 64, 11}, ol);
    EXPECT_NEAR(1.0f, o.x, 1e-6f);
    EXPECT_NEAR(1.0f, o.y, 1e-6f);
    EXPECT_NEAR(1.0f, o.z, 1e-6f);
    EXPECT_NEAR(0.0f, TransformCoord({0, 0, 1}, ol).z, 1e-6f);
    EXPECT_NEAR(1.0f, TransformCoord({0, 0, -11}, OrthoRH(256, 128, 1, 11)).z, 1e-6f);
}

TEST(GfxMath, YawPitchRollAppliesRollThenPitchThenYaw) {
    float yaw = 0.7f, pitch = -0.3f, roll = 1.1f;
    Mat4 m = RotationYawPitchRoll(yaw, pitch, roll);
    ExpectMatNear(RotationZ(roll) * RotationX(pitch) * RotationY(yaw), m, 1e-6f, "composition");
    ExpectMatNear(RotationQuaternion(QuatRotationYawPitchRoll(yaw, pitch, roll)), m, 1e-5f, "quaternion form");
    // Yaw pi/2 turns +z to +x (left-handed, y up).
    Vec3 d = TransformNormal({0, 0, 1}, RotationY(kPi / 2));
    EXPECT_NEAR(1.0f, d.x, 1e-6f);
    EXPECT_NEAR(0.0f, d.z, 1e-6f);
    Quat q = QuatRotationMatrix(m);
    // Matrices are compared instead of quaternions because q and -q describe the same rotation.
    ExpectMatNear(m, RotationQuaternion(q), 1e-5f, "matrix -> quaternion -> matrix");
}

TEST(GfxMath, InverseUndoesAndSingularIsRefused) {
    // Unequal scales and a translation make sure that a mere transpose would not pass as the
    // inverse.
    Mat4 m = RotationYawPitchRoll(0.2f, 0.4f, 0.6f) * Scaling(2, 3, 4) * Translation(5, -6, 7);
    ExpectMatNear(Mat4::Identity(), m * Inverse(m), 1e-5f, "m * inverse(m)");
    // The output starts with a recognisable 1 in m[3][0], which must survive the call: a zero y
    // scale makes the determinant 0.
    Mat4 out = Translation(1, 2, 3);
    EXPECT_FALSE(Inverse(Scaling(1, 0, 1), &out));
    EXPECT_FLOAT_EQ(1.0f, out.m[3][0]) << "a refused inverse leaves the output alone";
}

TEST(GfxMath, SlerpTakesTheShortArcAndExtrapolates) {
    Quat a = QuatRotationAxis({0, 1, 0}, 0.0f);
    Quat b = QuatRotationAxis({0, 1, 0}, 1.0f);
    Quat nb{-b.x, -b.y, -b.z, -b.w};  // the same rotation, other hemisphere
    struct Case {
        float t, angle;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {-0.5f, -0.5f}, {1.5f, 1.5f}};
    for (const Case& c : cases) {
        for (const Quat& target : {b, nb}) {
            // Against nb the dot product with a is negative (w is -cos 0.5), so Slerp has to flip
            // one end or it would take the long way round. A turn by the angle about y moves +z to
            // (sin, 0, cos), which is what the checks read, also for t outside 0 to 1.
            Quat s = Slerp(a, target, c.t);
            Vec3 d = TransformNormal({0, 0, 1}, RotationQuaternion(s));
            EXPECT_NEAR(std::sin(c.angle), d.x, 1e-5f) << "t " << c.t;
            EXPECT_NEAR(std::cos(c.angle), d.z, 1e-5f) << "t " << c.t;
        }
    }
    // Equal inputs have an angle of 0 between them, where dividing by its sine would fail.
    Quat same = Slerp(b, b, 0.3f);
    EXPECT_NEAR(b.y, same.y, 1e-6f) << "parallel quaternions give no NaN";
    EXPECT_FALSE(std::isnan(same.w));
}

TEST(GfxMath, ProjectAndUnprojectThroughAViewport) {
    gfx::Viewport vp{10, 20, 640, 480, 0.0f, 1.0f};
    Mat4 view = LookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    Mat4 proj = PerspectiveFovLH(0.8f, 640.0f / 480.0f, 1.0f, 100.0f);
    Vec3 c = Project({0, 0, 0}, vp, proj, view, Mat4::Identity());
    // The centre includes the viewport's offset: 10 + 640 / 2 = 330 and 20 + 480 / 2 = 260.
    EXPECT_NEAR(330.0f, c.x, 1e-3f) << "the look-at point is the viewport centre";
    EXPECT_NEAR(260.0f, c.y, 1e-3f);
    Vec3 up = Project({0, 1, 0}, vp, proj, view, Mat4::Identity());
    EXPECT_LT(up.y, c.y) << "+y is up on a y-down screen";
    Vec3 w{1.5f, -2.0f, 3.0f};
    // The round trip depends on Project keeping depth in z, since x and y alone would only fix a
    // ray.
    Vec3 back = Unproject(Project(w, vp, proj, view, Mat4::Identity()), vp, proj, view, Mat4::Identity());
    EXPECT_NEAR(w.x, back.x, 1e-3f);
    EXPECT_NEAR(w.y, back.y, 1e-3f);
    EXPECT_NEAR(w.z, back.z, 1e-3f);
}

}  // namespace
