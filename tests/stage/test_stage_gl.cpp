// Stage drawing under the headless GL device: a fog-marked mesh takes the
// linear fog, an unmarked one keeps its colour, on the clear colour a stage
// script sets; the darkness land leaves the fighters' stencil marks alone.
#include <gtest/gtest.h>

#include <vector>

#include "battle/stage/BGTask.h"
#include "effects/BGStageEffects.h"
#include "effects/EffectTaskBase.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/stage/StageTestUtil.h"
#include "tools/kit/EffectSetBuilder.h"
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

// A stage's own script sets the frame's clear colour and its linear fog:
// the sky takes the colour, and of two fog-marked boxes the one nearer than
// the fog's start keeps its red while the one past its end is all fog.
TEST(StageGl, TheStageScriptsClearColourAndFogOnFarPixels) {
    modeltest::Scene scene(true, kSize);
    ASSERT_TRUE(scene.ok);
    CNextGraphic& g = scene.graphic;
    // The battle's set-up turns the linear fog on; the stage script sets
    // its range and colour.
    const float white[4] = {1, 1, 1, 1};
    NextShader::SetFog(0.0f, 3000.0f, white);
    kit::StageSpec spec;
    spec.stageScript = stagetest::Compile(R"(
Initialize { _SetCharaState(6, 10, 20, 200, 0); _SetCharaStateF(1, 6, 8, 0, 0); _SetCharaStateF(2, 0, 255, 0, 0); NextActionSet("Stand0", 0); }
Action "Stand0" { loop { WaitCount(1000); } }
)");
    stagetest::BuiltStage stage(StageKind::Town, kit::WriteStage(spec));
    ASSERT_TRUE(stage.built);
    ASSERT_NE(nullptr, stage.stage->GetStageScript());
    stage.Frame();
    const uint32_t clear = GetApplication()->GetClearColor();
    float start = 0, end = 0, colour[4] = {};
    NextShader::GetFog(&start, &end, colour);
    EXPECT_EQ(6.0f, start);
    EXPECT_EQ(8.0f, end);
    EXPECT_EQ(1.0f, colour[1]);
    EXPECT_EQ(StageClearColour(10, 20, 200), clear);
    // A perspective camera 5 before z = 0 (the fog runs on view depth): the
    // near box 5 away, the far one 10.
    CNextView& v = *g.CurrentView();
    v.orthographic = 0;
    v.eye = {0, 1, -5};
    v.target = {0, 1, 0};
    v.Apply(true);
    CNextAffModelManager nearBox, farBox;
    ASSERT_EQ(0, modeltest::Build(nearBox, &g, kit::StageBox({0.5f, 0.5f, 0.5f}, {1, 1, 0}, 0xFFFF0000u)));
    ASSERT_EQ(0, modeltest::Build(farBox, &g, kit::StageBox({0.5f, 0.5f, 0.5f}, {-1, 1, 5}, 0xFFFF0000u)));
    nearBox.Mesh(0)->fogMark = farBox.Mesh(0)->fogMark = 1;
    for (CNextAffModelManager* m : {&nearBox, &farBox}) m->UpdatePose(nullptr, 0, nullptr, 0, false, nullptr);
    std::vector<uint8_t> pixels;
    g.BeginFrame();
    g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, clear, 1.0f, 0);
    nearBox.Draw(&g);
    farBox.Draw(&g);
    g.EndFrame();
    gfx::Surface* target = g.MainTarget().color.surface;
    ASSERT_TRUE(g.Device()->ReadPixels(target, pixels));
    gfx::SaveScreenshot(g.Device(), target, "stage_script_fog.png");
    const auto at = [&](uint32_t x, uint32_t y) { return gfxtest::PixelAt(pixels, kSize, x, y) & 0xFFFFFFu; };
    EXPECT_EQ(clear & 0xFFFFFFu, at(4, 4)) << "the script's clear colour";
    const auto pixelOf = [&](const m3d::Vec3& w) {
        const m3d::Vec3 s = m3d::Project(w, gfx::Viewport{0, 0, int32_t(kSize), int32_t(kSize), 0, 1}, v.projection,
                                         v.view, m3d::Mat4{});
        return at(uint32_t(s.x), uint32_t(s.y));
    };
    const uint32_t far = pixelOf({-1, 1, 4.5f});
    EXPECT_EQ(0x00FF00u, far) << std::hex << far << ": the far box is fog";
    const uint32_t p = pixelOf({1, 1, -0.5f});
    EXPECT_GT((p >> 16) & 0xFF, 0x40u) << std::hex << p << ": the near box keeps its red";
    EXPECT_LT((p >> 8) & 0xFF, 0x20u) << std::hex << p;
    NextShader::SetFog(0.0f, 3000.0f, white);
}

// The common set's darkness land (effect 130) over a red box that stands for
// a fighter: the box is drawn first and marks the stencil as a fighter's
// layer pass does; the land lies nearer the camera than the box. The land's
// effect keeps off the marks; the plain 3D effect of the same model covers
// them (the marks alone decide).
TEST(StageGl, TheDarknessLandIsNotDrawnOverAFightersStencilMarks) {
    modeltest::Scene scene(true, kSize);
    ASSERT_TRUE(scene.ok);
    CNextGraphic& g = scene.graphic;
    SetEffectDrawTargets(&g, nullptr);
    // Looking down on the floor at 45 degrees; the land fills the view.
    CNextView& v = *g.CurrentView();
    v.eye = {0, 5, -5};
    v.target = {0, 0, 0};
    v.Apply(true);
    const auto set = kit::EffectSetBuilder::SampleCommon().Build();
    ASSERT_GT(set->entries.size(), 130u);
    const EffectEntry& entry = set->entries[130];
    ASSERT_EQ(1u, entry.models.size());
    CNextAffModelManager fighter;
    ASSERT_EQ(0, modeltest::Build(fighter, &g, kit::StageBox({0.5f, 0.5f, 0.5f}, {-1, -1.5f, 0}, 0xFFFF0000u)));
    fighter.UpdatePose(nullptr, 0, nullptr, 0, false, nullptr);
    const m3d::Vec3 s = m3d::Project({-1, -1.5f, 0}, gfx::Viewport{0, 0, int32_t(kSize), int32_t(kSize), 0, 1},
                                     v.projection, v.view, m3d::Mat4{});
    const uint32_t clear = StageClearColour(0, 255, 0);
    struct Case {
        bool land;
        bool fighterShows;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        CNextSceneManager head;
        auto* instance = new EffectModelInstance(set, &entry, &entry.models[0], EffectFactoryRef{});
        ASSERT_NE(nullptr, instance->DrawModel());
        std::unique_ptr<Effect3DTask> effect(c.land ? new BGDarknessLandEffect(nullptr, &head, 0)
                                                    : new Effect3DTask(nullptr, &head, 0));
        effect->InitFromInstance(instance);
        EffectEvent e{};
        e.Reset();
        effect->OnEvent(e);
        effect->SetFlag(1);
        effect->SetPaused(0);
        ASSERT_TRUE(instance->Model().shown) << c.land;
        std::vector<uint8_t> pixels;
        g.BeginFrame();
        gfx::Device* d = g.Device();
        d->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, clear, 1.0f, 0);
        d->SetRenderState(gfx::RS::StencilEnable, 1);
        d->SetRenderState(gfx::RS::StencilFunc, uint32_t(gfx::Cmp::Always));
        d->SetRenderState(gfx::RS::StencilRef, 0x80);
        d->SetRenderState(gfx::RS::StencilWriteMask, 0xFF);
        d->SetRenderState(gfx::RS::StencilPass, uint32_t(gfx::StencilOp::Replace));
        fighter.Draw(&g);
        d->SetRenderState(gfx::RS::StencilEnable, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        g.EndFrame();
        gfx::Surface* target = g.MainTarget().color.surface;
        ASSERT_TRUE(d->ReadPixels(target, pixels));
        gfx::SaveScreenshot(d, target, c.land ? "stage_darkness_land.png" : "stage_plain_land.png");
        const auto at = [&](uint32_t x, uint32_t y) { return gfxtest::PixelAt(pixels, kSize, x, y) & 0xFFFFFFu; };
        const uint32_t box = at(uint32_t(s.x), uint32_t(s.y));
        const bool red = ((box >> 16) & 0xFF) > 0x60 && ((box >> 8) & 0xFF) < 0x20;
        EXPECT_EQ(c.fighterShows, red) << std::hex << box << (c.land ? ": the land" : ": the plain effect");
        // Away from the box the land covers the clear colour: violet.
        const uint32_t floor = at(3 * kSize / 4, kSize / 4);
        EXPECT_NE(clear & 0xFFFFFFu, floor) << std::hex << floor;
        EXPECT_GT(floor & 0xFF, (floor >> 8) & 0xFF) << std::hex << floor << ": more blue than green";
        effect.reset();
    }
    SetEffectDrawTargets(nullptr, nullptr);
}

}  // namespace
