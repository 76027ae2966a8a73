// A battle frame on one GL device and then on a second one in the same
// process: the stage's fog, a 3D effect and a particle burst, with the
// services' shared effects, declarations, buffers and textures made on the
// first device. Nothing of them is released by hand between the two: the
// first graphics context going must take all of it, so the second device
// draws the same frame as the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "battle/GyunBG.h"
#include "battle/stage/BGTask.h"
#include "effects/BGStageEffects.h"
#include "effects/EffectShader.h"
#include "effects/EffectTaskBase.h"
#include "effects/particle/ParticleScene.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/ParticlePackWriter.h"
#include "tools/kit/StageWriter.h"

namespace {

namespace particles = kit::sample_particles;

constexpr uint32_t kDeviceFrameSize = 128;

// A window and its GL graphics context with the shader system and the
// models' shared effect on it, as the game's start makes them. Its end
// releases the context alone.
struct GlContext {
    NextWindow window;
    CNextGraphic graphic;
    bool ok = false;

    GlContext() {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.RegisterAndCreate(nullptr, int(kDeviceFrameSize), int(kDeviceFrameSize), false, "second device", "second device", 0))
            return;
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = kDeviceFrameSize;
        init.clientWidth = init.clientHeight = kDeviceFrameSize;
        init.shadowSize = 64;
        init.window = &window;
        if (!graphic.Init(init)) return;
        if (!NextShader::InitSystem(graphic.Device(), true) || !CNextAffMesh::CreateShared(&graphic)) return;
        // Orthographic, 4 units wide, looking down on the floor at 45 degrees.
        CNextView& v = graphic.Views()->views[0];
        v.aspect = 1.0f;
        v.orthographic = 1;
        v.orthoWidth = v.orthoHeight = 4.0f;
        v.eye = {0, 5, -5};
        v.target = {0, 0, 0};
        v.Apply(true);
        v.CurrentViewport() = gfx::Viewport{0, 0, int32_t(kDeviceFrameSize), int32_t(kDeviceFrameSize), 0.0f, 1.0f};
        graphic.Views()->current = 0;
        ok = true;
    }
};

struct Marks {
    uint32_t fog = 0, floor = 0, burst = 0, clear = 0;
};

// One frame: the floor effect, a fog-marked box and an opaque orange burst.
// The pixels and the colours at the three places.
std::vector<uint8_t> DrawBattleFrame(GlContext& c, Marks* marks) {
    CNextGraphic& g = c.graphic;
    gfx::Device* d = g.Device();
    std::vector<uint8_t> pixels;
    // The resident services the battle loads on its device.
    EXPECT_TRUE(GyunBG::LoadShared(&g, nullptr, 0)) << "the backdrop's effect";
    EXPECT_TRUE(EffectShader::Ensure(&g)) << "the effects' shared shader";
    SetEffectDrawTargets(&g, nullptr);
    const kit::Bytes pack = kit::SampleParticlePack();
    CParticleTask::SetGraphic(&g);
    EXPECT_EQ(particle::TableError::kOk,
              particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), g.TexManager()));
    EXPECT_EQ(1, CParticleTask::CreateShader(d));

    // The stage's fog: every pixel of the box lies past its end.
    const float fog[4] = {StageFogChannel(0), StageFogChannel(255), StageFogChannel(0), 1.0f};
    NextShader::SetFog(0.0f, 0.5f, fog);
    CNextAffModelManager box;
    EXPECT_EQ(0, modeltest::Build(box, &g, kit::StageBox({0.5f, 0.5f, 0.5f}, {-1, -1.5f, 0}, 0xFFFF0000u)));
    box.Mesh(0)->fogMark = 1;
    box.UpdatePose(nullptr, 0, nullptr, 0, false, nullptr);

    // The common set's land (effect 130) as a plain 3D effect over the floor.
    const auto set = kit::EffectSetBuilder::SampleCommon().Build();
    const EffectEntry& entry = set->entries.at(130);
    CNextSceneManager effects, particleScenes;
    auto* instance = new EffectModelInstance(set, &entry, &entry.models.at(0), EffectFactoryRef{});
    auto land = std::make_unique<Effect3DTask>(nullptr, &effects, 0);
    land->InitFromInstance(instance);
    EffectEvent e{};
    e.Reset();
    land->OnEvent(e);
    land->SetFlag(1);
    land->SetPaused(0);

    CParticleTask* task = CParticleTask::Create(nullptr, &particleScenes, 0);
    EXPECT_NE(nullptr, task);
    const m3d::Vec3 burstAt{1, 0, 0};
    if (task) {
        EXPECT_TRUE(task->SpawnAtUnitScale(particles::kBlendFirst + 6, burstAt, {0, 0, 0}, 0)) << "opaque";
        task->LateUpdate();
    }

    const uint32_t clear = StageClearColour(10, 20, 200);
    const uint64_t batches = particle::Stats().batches;
    g.BeginFrame();
    d->Clear(gfx::kClearTarget | gfx::kClearZ, clear, 1.0f, 0);
    effects.UpdateAll(&g);
    effects.DrawAll(&g);
    d->Clear(gfx::kClearZ, 0, 1.0f, 0);  // the box stands on the land
    box.Draw(&g);
    particleScenes.DrawAll(&g);
    g.EndFrame();
    EXPECT_LT(batches, particle::Stats().batches) << "the burst was drawn";
    gfx::Surface* target = g.MainTarget().color.surface;
    EXPECT_TRUE(d->ReadPixels(target, pixels));

    CNextView& v = *g.CurrentView();
    const auto at = [&](const m3d::Vec3& w) {
        const m3d::Vec3 s = m3d::Project(w, gfx::Viewport{0, 0, int32_t(kDeviceFrameSize), int32_t(kDeviceFrameSize), 0, 1}, v.projection,
                                         v.view, m3d::Mat4{});
        return gfxtest::PixelAt(pixels, kDeviceFrameSize, uint32_t(s.x), uint32_t(s.y)) & 0xFFFFFFu;
    };
    marks->clear = clear & 0xFFFFFFu;
    marks->fog = at({-1, -1.5f, 0});
    marks->burst = at(burstAt);
    marks->floor = gfxtest::PixelAt(pixels, kDeviceFrameSize, 3 * kDeviceFrameSize / 4, kDeviceFrameSize / 4) & 0xFFFFFFu;

    delete task;
    land.reset();
    SetEffectDrawTargets(nullptr, nullptr);
    return pixels;
}

TEST(SecondDevice, ABattleFrameDrawsAlikeOnTheFirstDeviceAndOnANewOne) {
    std::vector<uint8_t> first, second;
    Marks a, b;
    {
        GlContext c;
        if (!c.ok) GTEST_SKIP() << "no headless GL device";
        first = DrawBattleFrame(c, &a);
        gfx::SaveScreenshot(c.graphic.Device(), c.graphic.MainTarget().color.surface, "second_device_first.png");
    }
    EXPECT_EQ(nullptr, NextShader::Device()) << "the shader system let the device go";
    EXPECT_EQ(nullptr, NextShader::Shared());
    EXPECT_FALSE(EffectShader::IsReady());
    EXPECT_EQ(nullptr, CNextAffMesh::SharedEffect());
    EXPECT_EQ(nullptr, particle::CParticleResourceManager::Instance().Texture());
    {
        GlContext c;
        ASSERT_TRUE(c.ok) << "a second device";
        second = DrawBattleFrame(c, &b);
        gfx::SaveScreenshot(c.graphic.Device(), c.graphic.MainTarget().color.surface, "second_device_second.png");
    }
    for (const Marks* m : {&a, &b}) {
        SCOPED_TRACE(m == &a ? "first device" : "second device");
        EXPECT_EQ(0x00FF00u, m->fog) << std::hex << m->fog << ": the marked box is all fog";
        EXPECT_NE(m->clear, m->floor) << std::hex << m->floor << ": the land covers the floor";
        EXPECT_GT(m->floor & 0xFF, (m->floor >> 8) & 0xFF) << std::hex << m->floor << ": violet";
        EXPECT_NEAR(255, int(m->burst >> 16 & 0xFF), 14) << std::hex << m->burst << ": the orange burst";
        EXPECT_NEAR(128, int(m->burst >> 8 & 0xFF), 14) << std::hex << m->burst;
        EXPECT_NEAR(64, int(m->burst & 0xFF), 14) << std::hex << m->burst;
    }
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "the same frame on both devices";
}

}  // namespace
