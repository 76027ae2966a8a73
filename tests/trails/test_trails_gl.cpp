// Headless GL frames of the trails on the kit's pack, read back and saved:
// a ribbon swept by a moving bone, a flame on a still one, and bolts
// crawling to a bone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/trail/TrackEffect.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextView.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/models/ModelTestSupport.h"
#include "tests/trails/TrailTestSupport.h"
#include "tools/kit/TrailPackWriter.h"

using trailtest::Bones;
using trailtest::Desc;

namespace {

// Side of the square target. At() projects into a viewport of the same size, so both have to use
// this constant.
constexpr uint32_t kSize = 256;

struct Rgb {
    uint32_t r, g, b;
    uint32_t Sum() const { return r + g + b; }
};
// Takes the colour as alpha, red, green, blue from the top byte down and drops alpha: 0xFF3366CC
// gives 51, 102, 204.
Rgb Split(uint32_t c) { return {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }

struct GlTrails : ::testing::Test {
    std::unique_ptr<modeltest::Scene> scene;
    CNextSceneManager head;
    // Stays null when SetUp skips for want of a GL device. TearDown runs even then, and deleting
    // null does nothing.
    CTrackEffectManager* manager = nullptr;
    Bones bones;

    void SetUp() override {
        scene = std::make_unique<modeltest::Scene>(true, kSize);
        if (!scene->ok) GTEST_SKIP() << "no headless GL device";
        ASSERT_TRUE(bones.ok);
        CNextView& v = *scene->graphic.CurrentView();
        v.orthographic = 0;
        // The camera looks along z at the plane the bones move in, centred on height 3; the aspect
        // of 1 matches the square target.
        v.eye = {0, 3, -30};
        v.target = {0, 3, 0};
        v.aspect = 1.0f;
        v.Apply(true);
        CTrackResourceManager::SetGraphic(&scene->graphic);
        const kit::Bytes pack = kit::TrailPack();
        CTrackResourceManager::CreateTextureFrom(pack.data(), pack.size());
        ASSERT_NE(nullptr, CTrackResourceManager::Texture(3));
        ASSERT_EQ(1, CTrackResourceManager::CreateShader(scene->Device()));
        // A fixed seed gives the same random shapes on each run, which the pixel checks depend on.
        RandomSeed(21);
        manager = CTrackEffectManager::Create(nullptr, &head, 0);
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override {
        // Deleted here, while the scene list, the bones and the device it was working with still
        // exist.
        delete manager;
        CTrackResourceManager::ReleaseShader();
        CTrackResourceManager::Release();
        CTrackResourceManager::SetGraphic(nullptr);
    }
    // Frame i puts the bones at from + step * i, so a zero step holds them still while the trails
    // go on updating.
    void Run(int frames, const m3d::Vec3& from, const m3d::Vec3& step) {
        for (int i = 0; i < frames; ++i) {
            bones.Place(from + step * float(i));
            manager->MarkAllRunning();
            manager->UpdateGroups();
        }
    }
    std::vector<uint8_t> Frame(const std::string& png) {
        CNextGraphic& g = scene->graphic;
        std::vector<uint8_t> pixels;
        g.BeginFrame();
        // Opaque black makes an untouched pixel add up to 0, which is what the "below 10" checks
        // rely on.
        g.Device()->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        const uint64_t batches = TrackStats().batches;
        head.DrawAll(&g);
        EXPECT_LT(batches, TrackStats().batches) << "a batch was drawn";
        g.EndFrame();
        gfx::Surface* target = g.MainTarget().color.surface;
        EXPECT_TRUE(g.Device()->ReadPixels(target, pixels));
        gfx::SaveScreenshot(g.Device(), target, plat::CurrentDirectory() + "/" + png);
        return pixels;
    }
    // The pixel under a world point.
    Rgb At(const std::vector<uint8_t>& px, const m3d::Vec3& p, int dx = 0, int dy = 0) {
        const CNextView& v = *scene->graphic.CurrentView();
        const m3d::Vec3 s = m3d::Project(p, gfx::Viewport{0, 0, int32_t(kSize), int32_t(kSize), 0, 1}, v.projection,
                                         v.view, m3d::Mat4{});
        // Clamped to the image, so a point off screen reads the nearest edge pixel instead of
        // running past the buffer.
        const int x = std::clamp(int(s.x) + dx, 0, int(kSize) - 1), y = std::clamp(int(s.y) + dy, 0, int(kSize) - 1);
        return Split(gfxtest::PixelAt(px, kSize, uint32_t(x), uint32_t(y)));
    }
    // The brightest pixel within r of a world point.
    uint32_t Brightest(const std::vector<uint8_t>& px, const m3d::Vec3& p, int r) {
        uint32_t best = 0;
        // The search covers a square, not a circle: r = 35 looks at 71 by 71 pixels.
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) best = std::max(best, At(px, p, dx, dy).Sum());
        return best;
    }
};

}  // namespace

TEST_F(GlTrails, RibbonSweptByTheBone) {
    TrackEffectDesc d = Desc(4, &bones.kinetic);
    d.density = 5.0f;
    manager->CreateTrack(d);
    // Nine frames carry the bones from x = -4 to x = 4. The point at x = 0 is thus mid-sweep, and
    // x = -9 lies five units short of its start.
    Run(9, {-4, 0, 0}, {1, 0, 0});
    const std::vector<uint8_t> px = Frame("trails_ribbon.png");
    const Rgb inside = At(px, {0, 5, 0});
    EXPECT_GT(inside.Sum(), 200u) << "the swept area between the bones";
    EXPECT_GE(inside.b, inside.r) << "a blue-white gradient";
    EXPECT_LT(At(px, {0, -4, 0}).Sum(), 10u) << "below the base bone";
    EXPECT_LT(At(px, {-9, 5, 0}).Sum(), 10u) << "before the sweep began";
}

TEST_F(GlTrails, FlameOnAStillBone) {
    TrackEffectDesc d = Desc(0, &bones.kinetic);
    manager->CreateTrack(d);
    Run(6, {0, 0, 0}, {0, 0, 0});
    const std::vector<uint8_t> px = Frame("trails_flame.png");
    const Rgb c = At(px, {0, 1, 0});
    EXPECT_GT(c.r, 150u) << "red-orange over the bone";
    // The margin is added to blue because the channels are unsigned: red minus blue would wrap to
    // a huge number when blue is larger.
    EXPECT_GT(c.r, c.b + 60) << "more red than blue";
    EXPECT_LT(At(px, {-8, 10, 0}).Sum(), 10u) << "clear away from the flame";
}

TEST_F(GlTrails, BoltsReachTheBone) {
    TrackEffectDesc d = Desc(2, &bones.kinetic);
    d.textureRow = 0;
    manager->CreateTrack(d);
    // Height 3 is the camera's target, so the bone sits at the middle of the image and the search
    // square fits inside it.
    Run(4, {0, 3, 0}, {0, 0, 0});
    const std::vector<uint8_t> px = Frame("trails_bolt.png");
    // A bolt's tip circles its target within a couple of units (35 pixels).
    EXPECT_GT(Brightest(px, {0, 3, 0}, 35), 300u) << "the bolts end at the bone";
    EXPECT_LT(At(px, {0, 12, 0}).Sum(), 10u) << "clear above";
    uint32_t lit = 0;
    // Only the sum of the channels matters, so their byte order plays no part.
    for (size_t i = 0; i + 3 < px.size(); i += 4) lit += (px[i] + px[i + 1] + px[i + 2]) > 150 ? 1 : 0;
    EXPECT_GT(lit, 40u) << "bolt bodies";
    EXPECT_LT(lit, kSize * kSize / 4) << "thin lines, not a fill";
}
