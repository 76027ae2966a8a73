// Headless GL frames of the flame aura with the kit's textures: the boss's
// own aura after 60 duel frames (saved as PNG), lit around every emitter
// bone; the screen copy sampled upright by the technique of the mask-pass
// flag and ignored by the other; and single flames whose colour is their
// atlas cell's times their gradation row's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/PlayerModel.h"
#include "actor/PlayerTask.h"
#include "engine/NextGraphic.h"
#include "engine/NextModel.h"
#include "fighters/DNFire.h"
#include "fighters/DNight.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/fighter_fx/FxTestSupport.h"
#include "tests/support/ServedArchive.h"
#include "tools/duel/DuelHarness.h"
#include "tools/kit/FlameArt.h"

namespace {

// Side of the square render target in pixels. Screen projects with it and At indexes rows by it,
// so the scene must be created at this same size.
constexpr uint32_t kSize = 256;

struct Rgb {
    int r, g, b;
    int Sum() const { return r + g + b; }
};
// Unpacks 0xAARRGGBB and drops the alpha: 0xFFFF0000 gives r 255, g 0, b 0.
Rgb Split(uint32_t c) { return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)}; }

struct GlAura : ::testing::Test {
    std::string dir = plat::CurrentDirectory();  // before the served data moves us
    std::unique_ptr<modeltest::Scene> scene;

    void SetUp() override {
        scene = std::make_unique<modeltest::Scene>(true, kSize);
        if (!scene->ok) GTEST_SKIP() << "no headless GL device";
    }
    // Runs after a skipped SetUp too, and before the scene member is destroyed, so the aura's
    // resources are released while the graphic they were loaded with still exists.
    void TearDown() override { DNFireTask::ReleaseResources(); }
    CNextGraphic& G() { return scene->graphic; }
    CNextView& View() { return G().Views()->views[0]; }
    // The screen copy: top half red, bottom half blue (or all black).
    void MarkScreenCopy(bool mark) {
        // The ASSERT below leaves only this helper, not the test that called it. Frame would go on
        // and draw with an unmarked copy.
        gfx::Device* d = G().Device();
        CNextSurface& copy = G().QuarterCopy();
        ASSERT_NE(nullptr, copy.surface);
        // The reference taken here is given back by the Release below, once the target is bound
        // again.
        gfx::Surface* main = d->GetRenderTarget(0);
        const gfx::Viewport full = d->GetViewport();
        d->SetRenderTarget(0, copy.surface);
        const int32_t w = static_cast<int32_t>(copy.width), h = static_cast<int32_t>(copy.height);
        // The clear is confined to the viewport, which is how one surface gets two colours. The
        // second half takes h - h / 2 rows so that an odd height is covered too: 45 rows split
        // into 22 and 23.
        d->SetViewport({0, 0, w, h / 2, 0.0f, 1.0f});
        d->Clear(gfx::kClearTarget, mark ? 0xFFFF0000u : 0xFF000000u, 1.0f, 0);
        d->SetViewport({0, h / 2, w, h - h / 2, 0.0f, 1.0f});
        d->Clear(gfx::kClearTarget, mark ? 0xFF0000FFu : 0xFF000000u, 1.0f, 0);
        d->SetRenderTarget(0, main);
        if (main) main->Release();
        // Restored after the target, so the saved viewport holds whatever the target change did to
        // it.
        d->SetViewport(full);
    }
    // Draws one frame of the aura over black and returns its pixels. The aura is not advanced, so
    // repeated calls on one scene show the same flames and differ only by the copy or the
    // technique.
    std::vector<uint8_t> Frame(DNFireScene& aura, bool markCopy, const char* png = nullptr) {
        std::vector<uint8_t> pixels;
        G().BeginFrame();
        MarkScreenCopy(markCopy);
        G().Device()->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, 0xFF000000u, 1.0f, 0);
        // Counted after the clears, so that the difference below holds the aura's own draw alone.
        const uint32_t draws = G().Device()->DrawCallCount();
        aura.Draw(&G());
        EXPECT_EQ(draws + 1, G().Device()->DrawCallCount()) << "one draw";
        G().EndFrame();
        gfx::Surface* target = G().MainTarget().color.surface;
        EXPECT_TRUE(G().Device()->ReadPixels(target, pixels));
        if (png) gfx::SaveScreenshot(G().Device(), target, dir + "/" + png);
        return pixels;
    }
    // World position to pixel position. The world matrix is the identity because the points passed
    // in are already in world space; LookAt must have run first, since the view's current matrices
    // are used.
    m3d::Vec3 Screen(const m3d::Vec3& p) {
        const CNextView& v = View();
        return m3d::Project(p, gfx::Viewport{0, 0, int32_t(kSize), int32_t(kSize), 0, 1}, v.projection, v.view,
                            m3d::Mat4{});
    }
    // Clamps to the image, so a sampling window that reaches over the edge repeats border pixels
    // instead of reading outside the buffer.
    Rgb At(const std::vector<uint8_t>& px, int x, int y) {
        x = std::clamp(x, 0, int(kSize) - 1), y = std::clamp(y, 0, int(kSize) - 1);
        return Split(gfxtest::PixelAt(px, kSize, uint32_t(x), uint32_t(y)));
    }
    // A square orthographic view, span world units wide: with span 4, one unit covers 256 / 4 = 64
    // pixels, at every depth.
    void LookAt(float cx, float cy, float span) {
        CNextView& v = View();
        v.orthographic = 1;
        v.orthoWidth = v.orthoHeight = span;
        v.eye = {cx, cy, -200};
        v.target = {cx, cy, 0};
        v.farPlane = 1000.0f;
        v.Apply(true);
    }
};

// Renders one frozen moment three times: with the marked copy, with a black copy, and marked again
// under the other technique. Comparing the frames pixel by pixel isolates what the screen copy
// contributes.
TEST_F(GlAura, TheBossBurnsAroundItsBonesAndSamplesTheScreenUpright) {
    duel::DuelConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.servedPaths.push_back("data/common");
    config.character[0] = 0;
    config.character[1] = 14;
    duel::DuelHarness harness(config);
    std::string error;
    ASSERT_TRUE(harness.Start(&error)) << error;
    // Loaded only after the harness has started, because the textures come from the data/common
    // path it serves.
    ASSERT_EQ(1, DNFireTask::LoadResources(&G()));
    ASSERT_NE(nullptr, DNFireTask::AtlasTexture()) << "dnfire.dds from data/common";
    ASSERT_NE(nullptr, DNFireTask::GradationTexture());
    ASSERT_NE(nullptr, DNFireTask::Effect());
    ASSERT_NE(nullptr, DNFireTask::Declaration());
    // Lets the flames build up. No step follows, so the bones and flames stay put for the
    // measurements below.
    for (int i = 0; i < 60; ++i) harness.Step();
    PlayerTask& boss = *harness.Fighter(1);
    auto* aura = dynamic_cast<DNFireTask*>(dynamic_cast<DNight&>(boss).fire);
    ASSERT_NE(nullptr, aura);
    ASSERT_GT(aura->PrimitiveCount(), 30);
    ASSERT_EQ(1, aura->MaskPass()) << "the boss glows: its mask pass is on";
    const CNextKinetic& bones = boss.GetModelManager()->Kinetic();

    // Frame the emitter bones.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    std::vector<m3d::Vec3> at;
    for (const DNight::AuraEmitter& e : DNight::kAuraEmitterTable) {
        const m3d::Mat4* w = bones.GetWorldMatrix(static_cast<uint32_t>(e.bone));
        ASSERT_NE(nullptr, w) << e.bone;
        // Row 3 of the world matrix holds the bone's translation.
        at.push_back({w->m[3][0], w->m[3][1], w->m[3][2]});
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], k ? at.back().y : at.back().x);
            hi[k] = std::max(hi[k], k ? at.back().y : at.back().x);
        }
    }
    // Twice the larger extent plus a margin of 30, so flames that leave the bones stay in view.
    // Extents of 12 and 20 give 70; the floor of 10 keeps the span at 50 or more.
    const float span = std::max({hi[0] - lo[0], hi[1] - lo[1], 10.0f}) * 2.0f + 30.0f;
    LookAt((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, span);

    const std::vector<uint8_t> marked = Frame(aura->Scene(), true, "dnfire_boss.png");
    const std::vector<uint8_t> plain = Frame(aura->Scene(), false);
    // Clearing the model's heat-up switches the aura to the technique without the mask pass; it is
    // set back once the frame is taken.
    dynamic_cast<DNight&>(boss).model->heatUp = 0;
    ASSERT_STREQ("TechSkipMask", aura->TechniqueName());
    const std::vector<uint8_t> skip = Frame(aura->Scene(), true, "dnfire_boss_skipmask.png");
    dynamic_cast<DNight&>(boss).model->heatUp = 1;

    // Lit around every emitter's bone (the newest flames sit on it).
    for (size_t i = 0; i < at.size(); ++i) {
        const m3d::Vec3 s = Screen(at[i]);
        int best = 0;
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -10; dx <= 10; ++dx) best = std::max(best, At(plain, int(s.x) + dx, int(s.y) + dy).Sum());
        // The brightest pixel of a 21 by 21 window counts, as a flame need not cover the bone's
        // exact pixel. The sum runs to 765.
        EXPECT_GT(best, 60) << "emitter " << i << " on bone " << DNight::kAuraEmitterTable[i].bone;
    }
    // What the marked copy added: red in the top half, blue in the bottom.
    long added[2][2] = {};  // [bottom][red, blue]
    int lit = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const Rgb a = At(marked, int(x), int(y)), b = At(plain, int(x), int(y));
            // Pixels the aura hardly touches would only dilute the comparison.
            if (b.Sum() < 30) continue;
            ++lit;
            const int half = y >= kSize / 2 ? 1 : 0;
            // Signed differences, so rounding noise in both directions largely cancels out.
            added[half][0] += a.r - b.r;
            added[half][1] += a.b - b.b;
            const Rgb c = At(skip, int(x), int(y));
            ASSERT_LE(std::abs(c.Sum() - b.Sum()), 6) << "the other technique ignores the copy at " << x << "," << y;
        }
    }
    // Without enough lit pixels the per-pixel checks above would pass with nothing tested.
    ASSERT_GT(lit, 100);
    // The floor of 1 keeps the bound positive when the other channel gained nothing or lost: a
    // blue sum of -3 still demands more than 4 of red.
    EXPECT_GT(added[0][0], 4 * std::max(added[0][1], 1L)) << "top half: red from the copy's top";
    EXPECT_GT(added[1][1], 4 * std::max(added[1][0], 1L)) << "bottom half: blue from the copy's bottom";
}

// One flame per colour index, each on a bar of its own: the flame's centre
// shows its atlas cell's colour times its gradation row's.
TEST_F(GlAura, FlameColoursAreTheCellTimesTheGradationRow) {
    // Generated textures replace the duel's data here, so each cell's and row's colour can be
    // asked from the same kit functions.
    kdtest::ServedArchive archive("dnfire_gl");
    ASSERT_TRUE(archive.Add("data/common/dnfire.dds", kit::FlameAtlasDds()));
    ASSERT_TRUE(archive.Add("data/common/dnfiregrd.dds", kit::FlameGradationDds()));
    ASSERT_TRUE(archive.Add("data/common/heatnoise.dds", kit::HeatNoiseDds()));
    ASSERT_TRUE(archive.Start());
    ASSERT_EQ(1, DNFireTask::LoadResources(&G()));
    ASSERT_NE(nullptr, DNFireTask::AtlasTexture());
    LookAt(0.0f, 1.0f, 4.0f);
    constexpr int32_t kBank = 2;
    for (int c = 0; c < 4; ++c) {
        fxtest::Bar bar(&G());
        ASSERT_TRUE(bar.ok);
        bar.Pose(0.0f, -1.5f + static_cast<float>(c));
        DNFireTask task(nullptr, 0);
        task.AddEmitter(fxtest::kRoot, c, 0.04f);
        task.SetColorBank(kBank);
        // A single step on a fresh task, so the flame read below is the emitter's first.
        task.Simulate(bar.Bones(), {0, 0, 0}, false);
        const DNFlame& f = task.Emitter(0).flames[0];
        ASSERT_TRUE(f.alive);
        // The black copy keeps the screen's colour out of the measured flame.
        const std::vector<uint8_t> px = Frame(task.Scene(), false);
        const m3d::Vec3 s = Screen(f.drawn);
        // Rows count downwards, so this samples three pixels above the flame's drawn point.
        const Rgb got = At(px, int(s.x), int(s.y) - 3);
        const uint32_t cell = kit::FlameCellColour(static_cast<uint32_t>(f.frame));
        // Each bank spans four rows, one per colour index: colour 3 in bank 2 reads row 11.
        const uint32_t row = kit::FlameGradationColour(static_cast<uint32_t>(c + 4 * kBank));
        // Brightness falls linearly to half over the flame's life: progress 0.2 leaves 0.9.
        const float dim = 1.0f - 0.5f * f.progress;
        auto channel = [&](int shift) {
            // Cell 200, row 128 and dim 0.9 give 200 / 255 * 128 / 255 * 0.9 * 255, about 90.
            return int(std::lround(((cell >> shift) & 0xFF) / 255.0f * ((row >> shift) & 0xFF) / 255.0f * dim * 255.0f));
        };
        EXPECT_NEAR(channel(16), got.r, 12) << "colour " << c << " cell " << f.frame;
        EXPECT_NEAR(channel(8), got.g, 12) << "colour " << c << " cell " << f.frame;
        EXPECT_NEAR(channel(0), got.b, 12) << "colour " << c << " cell " << f.frame;
    }
}

}  // namespace
