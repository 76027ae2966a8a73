// Stage drawing under the headless GL device: a fog-marked mesh takes the
// linear fog, an unmarked one keeps its colour, on the clear colour a stage
// script sets.
#include <gtest/gtest.h>

#include <vector>

#include "battle/stage/BGTask.h"
#include "engine/NextShader.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tools/kit/StageWriter.h"

namespace {

constexpr uint32_t kSize = 128;

TEST(StageGl, FogMarkedMeshesTakeTheFogAndOthersDoNot) {
    modeltest::Scene scene(true, kSize);
    ASSERT_TRUE(scene.ok);
    CNextGraphic& g = scene.graphic;
    // The camera sees x -2..2, y -1..3; the boxes stand left and right.
    CNextAffModelManager marked, plain;
    ASSERT_EQ(0, modeltest::Build(marked, &g, kit::StageBox({0.5f, 0.5f, 0.5f}, {-1, 1, 0}, 0xFFFF0000u)));
    ASSERT_EQ(0, modeltest::Build(plain, &g, kit::StageBox({0.5f, 0.5f, 0.5f}, {1, 1, 0}, 0xFFFF0000u)));
    marked.Mesh(0)->fogMark = 1;
    // Every pixel lies past the fog's end: a marked one is all fog.
    const float fog[4] = {StageFogChannel(0), StageFogChannel(255), StageFogChannel(0), 1.0f};
    NextShader::SetFog(0.0f, 0.5f, fog);
    const uint32_t clear = StageClearColour(10, 20, 200);
    std::vector<uint8_t> pixels;
    for (CNextAffModelManager* m : {&marked, &plain}) m->UpdatePose(nullptr, 0, nullptr, 0, false, nullptr);
    g.BeginFrame();
    g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, clear, 1.0f, 0);
    marked.Draw(&g);
    plain.Draw(&g);
    g.EndFrame();
    gfx::Surface* target = g.MainTarget().color.surface;
    ASSERT_TRUE(g.Device()->ReadPixels(target, pixels));
    gfx::SaveScreenshot(g.Device(), target, "stage_fog.png");
    const auto at = [&](uint32_t x, uint32_t y) { return gfxtest::PixelAt(pixels, kSize, x, y) & 0xFFFFFFu; };
    EXPECT_EQ(clear & 0xFFFFFFu, at(4, 4)) << "the clear colour";
    EXPECT_EQ(0x00FF00u, at(kSize / 4, kSize / 2)) << "the marked box in the fog colour";
    const uint32_t p = at(3 * kSize / 4, kSize / 2);
    EXPECT_GT((p >> 16) & 0xFF, 0x40u) << std::hex << p << ": the plain box keeps its red";
    EXPECT_LT((p >> 8) & 0xFF, 0x20u) << std::hex << p;
}

}  // namespace
