// Headless GL frames of the particle system read back: one burst per blend
// kind over a grey ramp, points, a depth-sorted pair; and a run of spawns
// whose per-frame hashes match on the null device and on GL at two window
// sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects/particle/ParticleScene.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/particles/ParticleTestSupport.h"

namespace {

constexpr uint32_t kSize = 128;
namespace sp = kit::sample_particles;

struct Channels {
    uint32_t r, g, b;
};
Channels Split(uint32_t c) { return {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }

// Sixteen vertical strips of grey 0, 16, ..., 240 (the centre strip 128).
void GreyRamp(gfx::Device* d) {
    for (uint32_t i = 0; i < 16; ++i) {
        // Clear fills only the current viewport, so narrowing it to 8 pixels paints one strip.
        // Strip 8 starts at x = 64 with grey 8 x 16 = 128, which puts the centre pixel on a known
        // grey.
        d->SetViewport(gfx::Viewport{int32_t(i * kSize / 16), 0, int32_t(kSize / 16), int32_t(kSize), 0, 1});
        const uint32_t g = i * 16;
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u | g << 16 | g << 8 | g, 1.0f, 0);
    }
    // Without the full viewport the particles would be drawn into the last strip.
    d->SetViewport(gfx::Viewport{0, 0, int32_t(kSize), int32_t(kSize), 0, 1});
}

struct GlParticles : ::testing::Test {
    std::unique_ptr<modeltest::Scene> scene;
    CNextSceneManager head;
    CParticleTask* task = nullptr;

    void SetUp() override {
        scene = std::make_unique<modeltest::Scene>(true, kSize);
        // The skip ends SetUp early but TearDown still runs, which is why task starts as null:
        // deleting null does nothing.
        if (!scene->ok) GTEST_SKIP() << "no headless GL device";
        CParticleTask::SetGraphic(&scene->graphic);
        ASSERT_EQ(particle::TableError::kOk,
                  particle::CParticleResourceManager::Instance().BuildFrom(
                      pack.data(), pack.size(), scene->graphic.TexManager()));
        ASSERT_NE(nullptr, particle::CParticleResourceManager::Instance().Texture());
        ASSERT_EQ(1, CParticleTask::CreateShader(scene->graphic.Device()));
        task = CParticleTask::Create(nullptr, &head, 0);
        ASSERT_NE(nullptr, task);
    }
    void TearDown() override {
        // The order runs from user to used: the task, the shader, the pack's resources, and the
        // graphic pointer last. The scene that owns the device is destroyed only after TearDown.
        delete task;
        CParticleTask::ReleaseShader();
        CParticleTask::ReleaseResources();
        CParticleTask::SetGraphic(nullptr);
    }
    // Draws one frame through the scene list that the task was created with and returns the pixels
    // of the main target. Callers run LateUpdate first; a frame in which no batch is drawn fails
    // the check inside.
    std::vector<uint8_t> Frame(bool ramp, const std::string& png) {
        CNextGraphic& g = scene->graphic;
        std::vector<uint8_t> pixels;
        g.BeginFrame();
        if (ramp) GreyRamp(g.Device());
        else g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        const uint64_t batches = particle::Stats().batches;
        head.DrawAll(&g);
        EXPECT_LT(batches, particle::Stats().batches) << "a batch was drawn";
        g.EndFrame();
        gfx::Surface* target = g.MainTarget().color.surface;
        EXPECT_TRUE(g.Device()->ReadPixels(target, pixels));
        gfx::SaveScreenshot(g.Device(), target, plat::CurrentDirectory() + "/" + png);
        return pixels;
    }
    kit::Bytes pack = kit::SampleParticlePack();
};

TEST_F(GlParticles, OneBurstPerBlendKindOverAGreyRamp) {
    // The burst is orange (255, 128, 64) at full alpha at its centre; the
    // grey under the centre is 128.
    struct Expect {
        uint32_t r, g, b;
    };
    // Worked per channel from the burst and grey 128, clamped to 0 and 255. Add: 255 + 128 and 128
    // + 128 clamp to 255, 64 + 128 = 192. Reverse subtract: 128 - 255 clamps to 0, 128 - 128 = 0,
    // 128 - 64 = 64. Multiply: 128 x 128 / 255 is about 64. Half the grey is 64, so the sixth kind
    // gives 128 + 64 = 192 and 64 + 64 = 128.
    const Expect expected[7] = {
        {255, 128, 64},   // alpha: the burst
        {255, 255, 192},  // add
        {0, 0, 64},       // reverse subtract: grey minus burst
        {128, 64, 32},    // multiply by the burst
        {64, 64, 64},     // grey times itself
        {255, 192, 128},  // burst plus half the grey
        {255, 128, 64},   // opaque
    };
    for (int k = 0; k < 7; ++k) {
        const ParticleWorkHandle h = task->SpawnAtUnitScale(sp::kBlendFirst + k, {0, 1, 0}, {0, 0, 0}, 0);
        ASSERT_TRUE(h);
        task->LateUpdate();
        const std::vector<uint8_t> pixels = Frame(true, "particles_blend" + std::to_string(k) + ".png");
        const Channels c = Split(gfxtest::PixelAt(pixels, kSize, kSize / 2, kSize / 2));
        EXPECT_NEAR(expected[k].r, c.r, 14) << "kind " << k;
        EXPECT_NEAR(expected[k].g, c.g, 14) << "kind " << k;
        EXPECT_NEAR(expected[k].b, c.b, 14) << "kind " << k;
        // x = 128 / 16 + 2 = 10 lies in strip 1, pixels 8 to 15, whose grey is 16, or 0x10. The
        // alpha is forced to 0xFF so that only the colour is compared.
        EXPECT_EQ(0xFF101010u, gfxtest::PixelAt(pixels, kSize, kSize / 16 + 2, 4) | 0xFF000000u)
            << "kind " << k << ": the ramp outside the burst";
        // Ends the burst by hand. The first update releases the work and the second removes the
        // scene it leaves empty; otherwise this burst would still be in the list for the next
        // kind.
        CParticleTask::Resolve(h)->alive = 0;
        task->LateUpdate();
        task->LateUpdate();
        EXPECT_EQ(0u, task->SceneCount());
    }
}

TEST_F(GlParticles, PointsDrawOnePixelEach) {
    const ParticleWorkHandle h = task->SpawnAtUnitScale(sp::kPoints, {0, 1, 0}, {0, 0, 0}, 0);
    ASSERT_TRUE(h);
    task->LateUpdate();
    const std::vector<uint8_t> pixels = Frame(false, "particles_points.png");
    uint32_t lit = 0, outside = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const Channels c = Split(gfxtest::PixelAt(pixels, kSize, x, y));
            if (c.r < 100) continue;
            ++lit;
            // The sphere has radius 0.2 of a 4-unit view: 6.4 pixels.
            const int dx = int(x) - int(kSize / 2), dy = int(y) - int(kSize / 2);
            if (dx * dx + dy * dy > 8 * 8) ++outside;
        }
    // Several points may fall on the same pixel, so lit can be well below 200. A count above 200
    // would mean that some point covers more than one pixel.
    EXPECT_GT(lit, 40u) << "most of the 200 points show";
    EXPECT_LE(lit, 200u) << "one pixel each at most";
    EXPECT_EQ(0u, outside);
}

// Two half-transparent white quads at the same place, the near one first in
// slot order: sorted back to front both show (0.75 white); drawn unsorted
// the far one would fail the depth test (0.5).
TEST_F(GlParticles, DepthSortedPairBlendsBackToFront) {
    delete task;
    // TearDown deletes task again, so it must be null in case an ASSERT below fails before the new
    // task exists.
    task = nullptr;
    CParticleTask::ReleaseResources();
    kit::ParticlePackWriter w;
    w.SetTexture(kit::ParticleAtlasDds());
    kit::ParticleLook l;
    l.flags = 0x4000 | 0x4 | 0x8;
    l.startColour = l.midColour = l.endColour = 0x80FFFFFFu;
    l.startSizeMax[0] = l.startSizeMax[1] = l.startSizeMin[0] = l.startSizeMin[1] = 0.3f;
    l.uv[0] = 780.0f / 1024, l.uv[1] = 530.0f / 1024, l.uv[2] = 800.0f / 1024, l.uv[3] = 550.0f / 1024;  // opaque
    w.AddLook(l);
    kit::ParticleShape s;
    s.flags = 0x2 | 0x40 | 0x8 | 0x100 | 0x40000000 | 0x80000000ull;  // ordered rim of plane XZ, kept in order
    s.radius = 1.0f;
    // Half a turn, so that slot 0 lies on the near side, as checked below. With the far quad in
    // slot 0 an unsorted draw would pass as well.
    s.angleOffset = 3.14159265f;
    w.AddShape(s);
    w.AddMotion({});
    w.AddGroup(ptest::Group(2, 30));
    const kit::Bytes two = w.Build();
    ASSERT_EQ(particle::TableError::kOk, particle::CParticleResourceManager::Instance().BuildFrom(
                                             two.data(), two.size(), scene->graphic.TexManager()));
    ASSERT_EQ(1, CParticleTask::CreateShader(scene->graphic.Device()));
    task = CParticleTask::Create(nullptr, &head, 0);
    CParticleWork* work = CParticleTask::Resolve(task->SpawnAtUnitScale(0, {0, 1, 0}, {0, 0, 0}, 0));
    ASSERT_NE(nullptr, work);
    task->LateUpdate();
    EXPECT_LT(work->root->Particle(0).move.P.z, work->root->Particle(1).move.P.z) << "slot 0 is the near one";
    const std::vector<uint8_t> pixels = Frame(false, "particles_sorted.png");
    const Channels c = Split(gfxtest::PixelAt(pixels, kSize, kSize / 2, kSize / 2));
    // Alpha 0x80 is about a half. Over black the first quad gives 0.5 and the second 0.5 + 0.5 x
    // 0.5 = 0.75, or 191 of 255. One quad alone would give 128, far outside the tolerance.
    EXPECT_NEAR(191u, c.g, 12) << "both quads blended";
    EXPECT_EQ(1u, work->root->ActiveSlot(0)) << "the far one drawn first";
}

// ---------------------------------------------------------------------------
// Determinism
// ---------------------------------------------------------------------------

// A render space of 1280 x 768 on a window (GL) or the null device.
struct Screen {
    // Members are destroyed in reverse order, so declaring the window first keeps it alive until
    // the graphic that uses it is gone.
    NextWindow window;
    CNextGraphic graphic;
    bool ok = false;
    Screen(bool gl, int w, int h) {
        NextGraphicInit init;
        // The render size is fixed and only the client size follows w and h. The view below takes
        // its aspect and viewport from the render size too, so screen-point spawns land in the
        // same place at any window size.
        init.renderWidth = 1280, init.renderHeight = 768;
        init.clientWidth = uint32_t(w), init.clientHeight = uint32_t(h);
        init.shadowSize = 64;
        if (gl) {
            if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
            if (!window.RegisterAndCreate(nullptr, w, h, false, "particles", "particles", 0)) return;
            init.window = &window;
            if (!graphic.Init(init)) return;
        } else if (!graphic.InitOnDevice(gfx::CreateNullDevice(uint32_t(w), uint32_t(h)), init)) {
            return;
        }
        if (!NextShader::InitSystem(graphic.Device(), true)) return;
        CNextView& v = graphic.Views()->views[0];
        v.eye = {0, 2, -8};
        v.target = {0, 1, 0};
        v.aspect = 1280.0f / 768.0f;
        v.Apply(true);
        v.CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0, 1};
        graphic.Views()->current = 0;
        ok = true;
    }
    // The destructor body runs before the members are destroyed, so the shader pool is released
    // while the device still exists.
    ~Screen() { NextShader::ReleasePool(); }
};

std::vector<uint64_t> RunSpawns(Screen& screen, const kit::Bytes& pack) {
    CParticleTask::SetGraphic(&screen.graphic);
    particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), screen.graphic.TexManager());
    CParticleTask::CreateShader(screen.graphic.Device());
    CNextSceneManager head;
    // Seed and draw counter are set before the task is created, so every run starts from the same
    // random state.
    RandomSeed(77);
    SetRandomDrawCounter(0);
    CParticleTask* task = CParticleTask::Create(nullptr, &head, 0);
    std::vector<uint64_t> hashes;
    for (int f = 0; f < 600; ++f) {
        const int32_t record = f % sp::kCount;
        // The periods 7, 11 and 13 share no factor, so the three kinds of spawn meet in changing
        // combinations over the 600 frames. Here x steps from -2 to 2 as f % 5 goes from 0 to 4.
        if (f % 7 == 0) task->SpawnAt(record, {float(f % 5) - 2.0f, 1, 0}, {0.1f, 0.2f * f, 0.3f}, {1, 1.5f, 1}, f % 3);
        if (f % 11 == 3) {
            m3d::Mat4 m = m3d::RotationY(0.01f * f) * m3d::Translation(0, 0.5f, 1);
            task->SpawnWithMatrix(sp::kLooping, m, 1, f % 4, true, true);
        }
        if (f % 13 == 5) NextCamera::ScreenToWorld(sp::kSpawned[f % 12], 100.0f + f, 300.0f, 2);
        task->LateUpdate();
        screen.graphic.BeginFrame();
        head.DrawAll(&screen.graphic);
        screen.graphic.EndFrame();
        // The hash is taken after the draw, so a change that drawing makes to the hashed state
        // shows up as well.
        hashes.push_back(task->Hash());
    }
    delete task;
    CParticleTask::ReleaseShader();
    CParticleTask::ReleaseResources();
    CParticleTask::SetGraphic(nullptr);
    return hashes;
}

TEST(ParticleDeterminism, SameHashesOnNullDeviceAndGlAtTwoSizes) {
    const kit::Bytes pack = kit::SampleParticlePack();
    std::vector<uint64_t> reference;
    {
        // Each Screen lives in a block of its own, so its shaders and device are gone before the
        // next one is made.
        Screen null(false, 640, 480);
        ASSERT_TRUE(null.ok);
        reference = RunSpawns(null, pack);
    }
    ASSERT_EQ(600u, reference.size());
    // Guards against a hash that stays the same, which would let the comparisons below pass
    // without proving anything.
    EXPECT_NE(reference[10], reference[300]) << "the run moves";
    {
        Screen again(false, 640, 480);
        EXPECT_EQ(reference, RunSpawns(again, pack)) << "twice on the null device";
    }
    // 640 x 384 has the 5:3 shape of the render space and 320 x 240 is 4:3, so both a plain scale
    // and a changed shape are covered.
    for (const auto& [w, h] : {std::pair{640, 384}, std::pair{320, 240}}) {
        Screen gl(true, w, h);
        if (!gl.ok) GTEST_SKIP() << "no headless GL device";
        const std::vector<uint64_t> got = RunSpawns(gl, pack);
        ASSERT_EQ(reference.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(reference[i], got[i]) << "frame " << i << " on GL at " << w << " x " << h;
    }
}

}  // namespace
