/*
 * Checks how camera path images are loaded and how their key tracks are sampled by frame. Images
 * come from the kit's writers and are loaded either in place or as a copy. Loading in place
 * rewrites the caller's bytes once and marks them, so a test that needs an untouched image builds
 * a new one. The remaining tests patch single header words to provoke a rejection, or build tracks
 * whose values between keys can be worked out by hand.
 */
#include "engine/NextCameraMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tools/kit/MotionWriter.h"

namespace {

TEST(CameraMotion, LoadRelocatesOnceAndTakesTheHeader) {
    kit::Bytes img = kit::CameraPath();
    NextCameraMotion a;
    ASSERT_EQ(0, a.Load(img.data(), img.size(), false));
    EXPECT_EQ(0, std::memcmp(img.data(), "cam ", 4));
    EXPECT_STREQ("path", a.GetName());
    EXPECT_EQ(60u, a.GetLength());
    const kit::Bytes once = img;
    NextCameraMotion b;
    ASSERT_EQ(0, b.Load(img.data(), img.size(), false)) << "a marked image loads again";
    EXPECT_EQ(once, img) << "and is not changed";
    EXPECT_FLOAT_EQ(3.0f, b.GetPosition(30).x);

    kit::Bytes fresh = kit::CameraPath();
    NextCameraMotion c;
    ASSERT_EQ(0, c.Load(fresh.data(), fresh.size(), true));
    EXPECT_EQ(0, std::memcmp(fresh.data(), "CAM ", 4)) << "a copy leaves the caller's bytes";
    c.Clear();
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_EQ(0u, c.GetLength());
}

TEST(CameraMotion, MalformedImagesAreRejected) {
    const kit::Bytes good = kit::CameraPath();
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t size;
    };
    // The magic case flips one bit of the first letter, which gives "cAM ", neither the fresh "CAM
    // " nor the marked "cam ". SIZE_MAX in at means no patch, so only the size passed to Load
    // differs.
    const Case cases[] = {
        {"wrong magic", 0, 0x204D4143u ^ 0x20u, good.size()},
        {"short header", SIZE_MAX, 0, 99},
        {"target keys past the end", 48, 3, good.size()},
        {"target offset past the end", 76, static_cast<uint32_t>(good.size()), good.size()},
        {"distance count huge", 68, 0x80000000u, good.size()},
        {"angle offset wraps", 84, 0xFFFFFFFCu, good.size()},
    };
    for (const Case& c : cases) {
        kit::Bytes img = good;
        if (c.at != SIZE_MAX) kit::SetU32(img, c.at, c.value);
        // Taken after the patch, so the comparison below shows that a rejected image is neither
        // relocated nor marked.
        const kit::Bytes before = img;
        NextCameraMotion m;
        EXPECT_EQ(-1, m.Load(img.data(), c.size, false)) << c.what;
        EXPECT_FALSE(m.IsLoaded()) << c.what;
        EXPECT_EQ(before, img) << c.what;
    }
    // Track 0 is never read: its list is not checked.
    kit::Bytes img = good;
    kit::SetU32(img, 44, 1000);
    NextCameraMotion m;
    EXPECT_EQ(0, m.Load(img.data(), img.size(), false));
}

TEST(CameraMotion, DefaultsWithoutKeys) {
    kit::Bytes img = kit::CameraPath();
    NextCameraMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    EXPECT_EQ(1.5707964f, m.GetAngle(10));
    m3d::Vec3 eye, up;
    m.GetAxes(10, &eye, &up);
    // No rotation: the second row is +y, the third +z, at distance 100.
    EXPECT_FLOAT_EQ(-100.0f, eye.y);
    EXPECT_FLOAT_EQ(0.0f, eye.x);
    EXPECT_FLOAT_EQ(100.0f, up.z);

    NextCameraMotion empty;
    EXPECT_FLOAT_EQ(1.5707964f, empty.GetAngle(0));
    EXPECT_FLOAT_EQ(0.0f, empty.GetPosition(0).x);
}

TEST(CameraMotion, SamplingTracks) {
    kit::CamTracks t;
    t.target = {{10, 1, 0, 0}, {20, 3, 0, 0}, {40, 7, 0, 0}};
    t.angle = {{0, 0.5f}, {0, 0.9f}};  // ends at frame 0
    t.distance = {{0, 10}, {20, 30}};
    // A quaternion holds the sine and cosine of half the angle, so 45 degrees here encode a turn
    // of 90.
    const float s = std::sin(0.78539816f), c = std::cos(0.78539816f);
    t.rotation = {{0, 0, 0, 0, 1}, {20, s, 0, 0, c}};  // 0 to 90 degrees about x
    kit::Bytes img = kit::WriteCam("t", 40, t);
    NextCameraMotion m;
    ASSERT_EQ(0, m.Load(img.data(), img.size(), false));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float frame;
        float x;
        const char* what;
    };
    // Frame 15 is halfway from 10 to 20, so x is halfway from 1 to 3; frame 30 gives 3 + (7 - 3) /
    // 2 = 5. NaN fails every ordered comparison, yet the first key must come back.
    const Case cases[] = {
        {10, 1, "first key"},
        {15, 2, "between"},
        {30, 5, "second segment"},
        {40, 7, "exactly the last key"},
        {41, 1, "one past it starts over"},
        {5, 1, "before the first key"},
        {-5, 1, "negative frame"},
        {nan, 1, "NaN frame"},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.x, m.GetPosition(k.frame).x, 1e-5f) << k.what;
    for (float f : {0.0f, 7.0f, -1.0f}) EXPECT_EQ(0.5f, m.GetAngle(f)) << "a list ending at frame 0 holds its first key, frame " << f;
    m3d::Vec3 eye, up;
    m.GetAxes(10, &eye, &up);  // 45 degrees about x, distance 20
    // The distance at frame 10 is 10 + (30 - 10) / 2 = 20. eye is minus the second row times that
    // and up is the third row times that, so up is not of unit length.
    const float r = std::sqrt(0.5f) * 20.0f;
    EXPECT_NEAR(-r, eye.y, 1e-3f);
    EXPECT_NEAR(-r, eye.z, 1e-3f);
    EXPECT_NEAR(-r, up.y, 1e-3f);
    EXPECT_NEAR(r, up.z, 1e-3f);
}

}  // namespace
