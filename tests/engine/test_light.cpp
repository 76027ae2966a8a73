/*
 * Checks how a light turns its angles or its target into a direction, a position and a view, and
 * how the manager packs its lights into flat float arrays. A light's fields are only inputs:
 * UpdateMatrices has to run before direction and matrices follow them, and the manager's Update
 * before the packed arrays do. Positions and directions take three floats a light and diffuse
 * colours four, so light i starts at 3 * i or 4 * i. Inputs that define no direction must leave
 * earlier results in place.
 */
#include "engine/NextLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void ExpectVec(const m3d::Vec3& expected, const m3d::Vec3& got, const char* what) {
    EXPECT_NEAR(expected.x, got.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, got.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, got.z, 1e-5f) << what;
}

// A NaN compares unequal to everything, itself included, so the elements are tested with isfinite
// rather than against expected values.
bool AllFinite(const m3d::Mat4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m.m[r][c])) return false;
    return true;
}

TEST(Light, DefaultLightPointsAlongZFromBehind) {
    CNextLightManager manager;
    for (int i = 0; i < CNextLightManager::kLightCount; ++i) {
        const CNextLight& l = manager.Light(i);
        ExpectVec({0, 0, 1}, l.direction, "direction");
        ExpectVec({0, 0, -15}, l.position, "position");
        // The view looks at the origin: it lies 15 units ahead on the view's z.
        ExpectVec({0, 0, 15}, m3d::TransformCoord({0, 0, 0}, l.view), "origin in view space");
        EXPECT_FLOAT_EQ(-15.0f, manager.Positions()[3 * i + 2]);
        EXPECT_FLOAT_EQ(1.0f, manager.Directions()[3 * i + 2]);
        // The packed float and the packed colour must agree: 0x10 is 16, so each colour channel is
        // 16/255.
        EXPECT_FLOAT_EQ(16.0f / 255.0f, manager.Diffuse()[4 * i]);
        EXPECT_EQ(0xFF101010u, l.diffuseArgb);
    }
    EXPECT_FLOAT_EQ(1.0f, manager.Ambient()[0]);
}

TEST(Light, AnglesTurnTheDirection) {
    CNextLight l;
    l.yaw = m3d::kPi / 2;  // +z turns to +x about y
    l.UpdateMatrices();
    ExpectVec({1, 0, 0}, l.direction, "yaw 90");
    // In angle mode the position is derived: 15 units back from the origin against the direction.
    ExpectVec({-15, 0, 0}, l.position, "opposite the direction");
    l.yaw = 0;
    l.pitch = 0.5f;
    l.UpdateMatrices();
    ExpectVec({0, -std::sin(0.5f), std::cos(0.5f)}, l.direction, "pitch about x");
}

TEST(Light, PositionAndTarget) {
    CNextLight l;
    l.mode = CNextLight::kModeTarget;
    l.position = {0, 0, -5};
    l.target = {3, 0, -1};
    l.UpdateMatrices();
    // Target minus position is (3, 0, 4), of length 5, so the direction is (0.6, 0, 0.8) and the
    // target lies 5 units ahead in the view.
    ExpectVec({0.6f, 0, 0.8f}, l.direction, "normalised");
    EXPECT_FLOAT_EQ(-5.0f, l.world.m[3][2]);
    ExpectVec({0, 0, 5}, m3d::TransformCoord(l.target, l.view), "the target lies ahead");

    // On its target the light keeps what it had.
    const m3d::Mat4 view = l.view;
    // The difference is now zero and cannot be normalised, so the update must leave direction and
    // view alone.
    l.target = l.position;
    l.UpdateMatrices();
    ExpectVec({0.6f, 0, 0.8f}, l.direction, "previous direction kept");
    EXPECT_EQ(0, std::memcmp(&view, &l.view, sizeof view)) << "previous view kept";

    // Straight down along the up vector: no NaN in the view.
    l.target = {0, -10, -5};
    l.UpdateMatrices();
    ExpectVec({0, -1, 0}, l.direction, "down");
    EXPECT_TRUE(AllFinite(l.view));

    int32_t modes[] = {2, -1};
    for (int32_t m : modes) {
        CNextLight o;
        o.mode = m;
        // A yaw of 1 would turn the direction if an unknown mode were treated as angle mode.
        o.yaw = 1.0f;
        o.UpdateMatrices();
        ExpectVec({0, 0, 1}, o.direction, "an unknown mode changes nothing");
    }
}

TEST(Light, FreshLightsOnTheirTargetsHaveTheDefaultDirection) {
    // All three lights at game start: target mode with position = target = 0.
    CNextLightManager manager;
    for (int i = 0; i < CNextLightManager::kLightCount; ++i) manager.Light(i).mode = CNextLight::kModeTarget;
    manager.Update();
    for (int i = 0; i < CNextLightManager::kLightCount; ++i) {
        EXPECT_EQ(0.0f, manager.Directions()[3 * i]) << i;
        EXPECT_EQ(0.0f, manager.Directions()[3 * i + 1]) << i;
        EXPECT_EQ(1.0f, manager.Directions()[3 * i + 2]) << i;
        EXPECT_TRUE(AllFinite(manager.Light(i).view)) << i;
    }
}

TEST(Light, PackedAmbientComesFromLightZeroAndCopiesUpdate) {
    CNextLightManager a;
    a.Light(1).ambient = {0.1f, 0.2f, 0.3f, 0.4f};
    a.Update();
    EXPECT_EQ(1.0f, a.Ambient()[0]) << "light 1's ambient is not packed";
    a.Light(0).ambient = {0.5f, 0.25f, 0.125f, 1};
    a.Light(2).diffuse = {1, 0, 0, 1};
    a.Light(2).yaw = m3d::kPi / 2;
    CNextLightManager b;
    // Update has not run on a since its last changes, so b can show them only if assignment packs
    // again. Index 8 is light 2's red (4 * 2) and index 6 its x (3 * 2).
    b = a;  // copies the lights, then packs
    EXPECT_EQ(0.5f, b.Ambient()[0]);
    EXPECT_EQ(1.0f, b.Diffuse()[8]);
    EXPECT_NEAR(1.0f, b.Directions()[6], 1e-5f);
    CNextLightManager c(a);
    EXPECT_EQ(0.25f, c.Ambient()[1]);
}

}  // namespace
