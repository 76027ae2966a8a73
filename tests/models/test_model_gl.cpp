// Whole frames of models under the headless GL device: the skinned bar at
// frames 0, 15 and 30 of its bending motion (saved as PNG in this folder of
// the build tree), the textured cube, and the brightness switch of the
// "mul" blend kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/NextLight.h"
#include "engine/NextPass.h"
#include "engine/NextRender.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tools/kit/MotionWriter.h"

namespace {

constexpr uint32_t kSize = 256;
constexpr uint32_t kBlack = 0xFF000000u;

struct Frame {
    modeltest::Scene scene{true, kSize};
    std::vector<uint8_t> pixels;

    // Clears to the colour, draws the models, reads the frame back and, with
    // a name, saves it.
    bool Draw(std::initializer_list<CNextAffModelManager*> models, uint32_t clear, const char* shot) {
        CNextGraphic& g = scene.graphic;
        g.BeginFrame();
        g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, clear, 1.0f, 0);
        for (CNextAffModelManager* m : models) m->Draw(&g);
        g.EndFrame();
        gfx::Surface* target = g.MainTarget().color.surface;
        bool ok = g.Device()->ReadPixels(target, pixels);
        if (ok && shot) ok = gfx::SaveScreenshot(g.Device(), target, shot);
        return ok;
    }
    // The pixel of a world point on the z = 0 plane: the camera sees
    // x -2..2 and y -1..3.
    uint32_t At(float x, float y) const {
        const auto px = static_cast<uint32_t>((x / 4.0f + 0.5f) * kSize);
        const auto py = static_cast<uint32_t>((0.5f - (y - 1.0f) / 4.0f) * kSize);
        return gfxtest::PixelAt(pixels, kSize, px, py);
    }
};

bool IsRed(uint32_t c) {
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 200 && g < 80 && b < 80;
}

TEST(ModelGl, SkinnedBarBendsWithItsMotion) {
    Frame f;
    ASSERT_TRUE(f.scene.ok) << "no headless GL device";
    CNextAffModelManager bar;
    const kit::Bytes file = kit::SkinnedBar();
    ASSERT_EQ(0, modeltest::Build(bar, &f.scene.graphic, file));
    kit::Bytes motion = kit::BendMotion();
    ASSERT_EQ(0, bar.Kinetic().GetData()->AddMotion(motion.data(), motion.size(), true));
    bar.Kinetic().SelectMotion(0);
    for (int frame : {0, 15, 30}) {
        bar.UpdatePose(nullptr, static_cast<float>(frame), nullptr, 0, false, nullptr);
        const std::string shot = "models_bar_f" + std::to_string(frame) + ".png";
        ASSERT_TRUE(f.Draw({&bar}, kBlack, shot.c_str())) << frame;
        // The motion turns the tip bone about +z from 0 to 90 degrees over
        // frames 0 to 30; the tip half swings from straight up to -x.
        const float a = 1.5707964f * static_cast<float>(frame) / 30.0f;
        const float dx = -std::sin(a), dy = std::cos(a);
        for (float along : {0.5f, 0.9f}) {
            const uint32_t c = f.At(dx * along, 1.0f + dy * along);
            EXPECT_TRUE(IsRed(c)) << "frame " << frame << ", tip half at " << along << ": " << gfxtest::Hex(c);
        }
        EXPECT_TRUE(IsRed(f.At(0.0f, 0.5f))) << "frame " << frame << ": the root half stands still";
        if (frame > 0) {
            EXPECT_EQ(kBlack, f.At(0.0f, 1.9f)) << "frame " << frame << ": the tip has left the top";
        }
        if (frame < 30) {
            EXPECT_EQ(kBlack, f.At(-0.9f, 1.0f)) << "frame " << frame << ": the tip is not down yet";
        }
    }
}

TEST(ModelGl, CopyDrawsItsOwnPoseAfterTheSourceIsGone) {
    Frame f;
    ASSERT_TRUE(f.scene.ok) << "no headless GL device";
    auto source = std::make_unique<CNextAffModelManager>();
    ASSERT_EQ(0, modeltest::Build(*source, &f.scene.graphic, kit::SkinnedBar()));
    kit::Bytes motion = kit::BendMotion();
    ASSERT_EQ(0, source->Kinetic().GetData()->AddMotion(motion.data(), motion.size(), true));
    CNextAffModelManager copy;
    ASSERT_EQ(1, source->CopyFrom(&copy));
    copy.Kinetic().SelectMotion(0);
    source.reset();
    copy.UpdatePose(nullptr, 30.0f, nullptr, 0, false, nullptr);
    ASSERT_TRUE(f.Draw({&copy}, kBlack, "models_copy_f30.png"));
    EXPECT_TRUE(IsRed(f.At(-0.9f, 1.0f))) << gfxtest::Hex(f.At(-0.9f, 1.0f));
    EXPECT_EQ(kBlack, f.At(0.0f, 1.9f));
}

TEST(ModelGl, TexturedCubeShowsItsChecker) {
    Frame f;
    ASSERT_TRUE(f.scene.ok) << "no headless GL device";
    CNextAffModelManager cube;
    ASSERT_EQ(0, modeltest::Build(cube, &f.scene.graphic, kit::TexturedCube()));
    cube.scale = {2, 2, 2};
    cube.position = {0, 1, 0};
    cube.Mesh(0)->pointSample = 1;
    cube.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    // Ambient light alone: the texels come out as stored.
    CNextLightManager* lights = f.scene.graphic.LightManager();
    ASSERT_NE(nullptr, lights);
    for (int i = 0; i < CNextLightManager::kLightCount; ++i) lights->Light(i).diffuse = {0, 0, 0, 1};
    lights->Update();
    ASSERT_TRUE(f.Draw({&cube}, kBlack, "models_cube.png"));
    // The face toward the camera spans x and y -1..1 around (0, 1); its 4 x 4
    // checker alternates white and blue texels of half a unit.
    int white = 0, blue = 0;
    for (float y : {0.25f, 0.75f, 1.25f, 1.75f})
        for (float x : {-0.75f, -0.25f, 0.25f, 0.75f}) {
            const uint32_t c = f.At(x, y);
            if (gfxtest::Near(0xFFFFFFFFu, c, 24)) ++white;
            if (gfxtest::Near(0xFF2040C0u, c, 24)) ++blue;
        }
    EXPECT_EQ(8, white);
    EXPECT_EQ(8, blue);
    EXPECT_EQ(kBlack, f.At(-1.5f, 1.0f)) << "beside the cube";
}

// Over a white background, a magenta plane drawn with blend kind "mul"
// keeps its colour when the brightness term is off for its draw (at half
// brightness it would come out at half); a white plane of kind "none" after
// it shows the brightness again.
TEST(ModelGl, MulBlendDrawsWithoutBrightness) {
    Frame f;
    ASSERT_TRUE(f.scene.ok) << "no headless GL device";
    kit::NxbModel k = kit::LandPlaneModel();
    k.meshes[0].bounds.flags = 0;
    CNextAffModelManager mul, plain;
    for (CNextAffModelManager* m : {&mul, &plain}) {
        ASSERT_EQ(0, modeltest::Build(*m, &f.scene.graphic, kit::WriteNxb(k)));
        m->pitch = -1.5707964f;  // stands the plane up, facing the camera
    }
    mul.position = {-1, 1, 0};
    plain.position = {1, 1, 0};
    mul.Mesh(0)->ownBlend = 1;
    mul.Mesh(0)->blendKind = kBlendMul;
    for (CNextAffModelManager* m : {&mul, &plain}) {
        m->scale = {0.25f, 1, 0.25f};
        m->UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
        m->Mesh(0)->mulColor = {1 / 0.5f, 1 / 0.5f, 1 / 0.5f, 1};  // grey 0x80 doubled to white
    }
    mul.Mesh(0)->mulColor = {2, 1, 2, 1};
    const float bloom[4] = {0.5f, 0, 0, 0};
    BGBrightnessSetter::Apply(BGBrightnessSetter::MeshEffect(), bloom, BGBrightnessSetter::kSet);
    ASSERT_TRUE(f.Draw({&mul, &plain}, 0xFFFFFFFFu, "models_brightness.png"));
    EXPECT_TRUE(gfxtest::Near(0xFFFF80FFu, f.At(-1.0f, 1.0f), 6)) << "mul: " << gfxtest::Hex(f.At(-1.0f, 1.0f));
    EXPECT_TRUE(gfxtest::Near(0xFF808080u, f.At(1.0f, 1.0f), 6)) << "none: " << gfxtest::Hex(f.At(1.0f, 1.0f));
}

}  // namespace

namespace {

// The land pass writes depth into the full and quarter targets with colour
// writes off; the frame's own draw afterwards still shows the plane.
TEST(ModelGl, LandPassLeavesColourWritesOn) {
    Frame f;
    ASSERT_TRUE(f.scene.ok) << "no headless GL device";
    CNextAffModelManager land;
    ASSERT_EQ(0, modeltest::Build(land, &f.scene.graphic, kit::LandPlane()));
    ASSERT_TRUE(land.Land());
    land.pitch = -1.5707964f;
    land.position = {0, 1, 0};
    land.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    CNextGraphic& g = f.scene.graphic;
    const uint64_t before = CNextAffMesh::Counters().primitives;
    g.BeginFrame();
    land.Update(&g);
    EXPECT_EQ(before + 4, CNextAffMesh::Counters().primitives) << "two triangles into each of two targets";
    EXPECT_EQ(0, g.Views()->current) << "the view index comes back";
    EXPECT_EQ(0xFu, g.Device()->GetRenderState(gfx::RS::ColorWriteEnable));
    g.EndFrame();
    ASSERT_TRUE(f.Draw({&land}, kBlack, "models_land.png"));
    EXPECT_TRUE(gfxtest::Near(0xFF808080u, f.At(0.0f, 1.0f), 8)) << gfxtest::Hex(f.At(0.0f, 1.0f));
}

}  // namespace

namespace {

// The shadow map holds depths seen from the light (view 2). Cleared to a
// depth in front of the bar, the bar lies in shadow and comes out darker;
// a map of 0 (as made) casts nothing.
TEST(ModelGl, ShadowMapDarkensWhatLiesBehindIt) {
    Frame f;
    ASSERT_TRUE(f.scene.ok) << "no headless GL device";
    CNextGraphic& g = f.scene.graphic;
    CNextView& light = g.Views()->views[2];
    light = g.Views()->views[0];
    light.nearPlane = 1.0f;
    light.farPlane = 9.0f;  // the bar, 5 units away, at light depth 0.5
    light.Apply(true);
    CNextLightManager* lights = g.LightManager();
    ASSERT_NE(nullptr, lights);
    for (int i = 0; i < CNextLightManager::kLightCount; ++i) lights->Light(i).diffuse = {0, 0, 0, 1};
    lights->Update();  // ambient alone, so the shadow's factor shows as it is
    CNextAffModelManager bar;
    ASSERT_EQ(0, modeltest::Build(bar, &g, kit::SkinnedBar()));
    uint32_t red[2] = {};
    for (int shadowed = 0; shadowed < 2; ++shadowed) {
        ASSERT_TRUE(g.TargetStack().Begin(&g, &g.ShadowMap(), nullptr, nullptr));
        g.Device()->SetViewport({0, 0, static_cast<int32_t>(g.ShadowMap().width),
                                 static_cast<int32_t>(g.ShadowMap().height), 0.0f, 1.0f});
        g.Device()->Clear(gfx::kClearTarget, shadowed ? 0x00100000u : 0u, 1.0f, 0);  // red 16/255
        ASSERT_TRUE(g.TargetStack().End(&g));
        ASSERT_TRUE(f.Draw({&bar}, kBlack, shadowed ? "models_shadow.png" : nullptr));
        red[shadowed] = (f.At(0.0f, 0.5f) >> 16) & 0xFF;
    }
    EXPECT_GT(red[0], 240u) << "no shadow";
    EXPECT_NEAR(0.6 * red[0], red[1], 8.0) << "in shadow";
}

}  // namespace
