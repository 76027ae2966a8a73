// The post effect drawn on the GL device under the headless video driver,
// with pixels read back: bloom with the default vector and with a bright
// pass, the add-surface insets and offset, the heat surfaces alternating,
// and the outline's cut-off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextPostEffect.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/gfxpost/PostTestSupport.h"

namespace {

using P = CNextPostEffect;
using gfxtest::Hex;
using gfxtest::Near;

// Runs the passes of the post effect one at a time: a test paints known colours into surfaces,
// calls a pass, and compares the pixels read back with values worked out by hand. The fixture
// brings up archive, window, graphics context, shaders and post effect in that order, and takes
// the last three down in reverse. Inputs are painted with clears, so no shader has a part in them.
// Positions on the quarter surfaces are a quarter of those on the frame: a mask over 32..96 lands
// on 8..24.
constexpr uint32_t kW = 128, kH = 96;  // quarter: 32 x 24

// A failed ASSERT in SetUp skips the test body, but gtest still calls TearDown, so the releases
// also run after a partial setup.
class PostGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        testDir_ = plat::CurrentDirectory();  // the archive's folder becomes the current one
        // The archive must be serving before post_.Init, which loads its textures from there.
        ASSERT_TRUE(archive_.Start());
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(window_.RegisterAndCreate(nullptr, kW, kH, false, "post", "post", 0));
        NextGraphicInit init;
        init.window = &window_;
        init.clientWidth = kW;
        init.clientHeight = kH;
        init.renderWidth = kW;
        init.renderHeight = kH;
        init.shadowSize = 16;
        ASSERT_TRUE(g_.Init(init));
        ASSERT_TRUE(NextShader::InitSystem(g_.Device(), true));
        g_.Views()->views[0].CurrentViewport() = {0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH), 0, 1};
        ASSERT_EQ(0, post_.Init(&g_, kW, kH));
        ASSERT_TRUE(post_.IsComplete()) << "missing " << post_.MissingParts();
    }
    // The effect's surfaces and the shaders were made on the device, so they go before the context
    // that holds it.
    void TearDown() override {
        post_.Release();
        NextShader::ReleasePool();
        g_.Release();
    }

    gfx::Device* D() { return g_.Device(); }
    // Fills a rectangle of a surface through a clear of that viewport.
    void Paint(CNextSurface* s, int x0, int y0, int x1, int y1, uint32_t argb) {
        // Each Begin needs its End, which takes s off the stack again. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        ASSERT_TRUE(g_.TargetStack().Begin(&g_, s, nullptr, nullptr));
        // x1 and y1 are exclusive: 64 to 128 is 64 pixels wide, columns 64 to 127.
        D()->SetViewport({x0, y0, x1 - x0, y1 - y0, 0, 1});
        D()->Clear(gfx::kClearTarget, argb, 1.0f, 0);
        g_.TargetStack().End(&g_);
    }
    void Paint(CNextSurface* s, uint32_t argb) {
        Paint(s, 0, 0, static_cast<int>(s->width), static_cast<int>(s->height), argb);
    }
    // ASSERT needs a function returning void, hence EXPECT: after a failed read the test goes on
    // with whatever px holds.
    std::vector<uint8_t> Read(CNextSurface* s) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(D()->ReadPixels(s->surface, px));
        return px;
    }
    // The row length comes from s, so px must have been read from that same surface.
    uint32_t At(CNextSurface* s, const std::vector<uint8_t>& px, uint32_t x, uint32_t y) {
        return gfxtest::PixelAt(px, s->width, x, y);
    }

    std::string testDir_;
    posttest::DistortionArchive archive_;
    NextWindow window_;
    CNextGraphic g_;
    CNextPostEffect post_;
};

TEST_F(PostGlTest, BloomWithTheDefaultVectorLeavesTheTargetExactlyAsItWas) {
    g_.BeginFrame();
    CNextSurface* frame = g_.CurrentColor();
    // White (luminance exactly 1, where the bright pass would divide 0 by 0),
    // greys, colours.
    Paint(frame, 0xFF402010u);
    Paint(frame, 0, 0, 64, 48, 0xFFFFFFFFu);
    Paint(frame, 64, 0, 128, 48, 0xFF808080u);
    Paint(frame, 0, 48, 64, 96, 0xFFFF0000u);
    Paint(frame, 70, 60, 100, 90, 0xFF00FFC0u);
    // DrawBloom is handed only the frame, so the quarter copy has to be filled from the painted
    // frame beforehand.
    D()->StretchRect(frame->surface, nullptr, g_.QuarterCopy().surface, nullptr, gfx::Filter::Linear);
    const std::vector<uint8_t> before = Read(frame);
    post_.DrawBloom(&g_, frame);
    const std::vector<uint8_t> after = Read(frame);
    int changed = 0;
    // Tolerance 0 counts a change of a single step. Counting first gives one message instead of up
    // to 128 x 96 = 12288.
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            if (!Near(At(frame, before, x, y), At(frame, after, x, y), 0)) ++changed;
    EXPECT_EQ(0, changed) << "pixels whose colour the default bloom changed";
    g_.EndFrame();
}

// For 0xA0, 160 / 255 = 0.627 and t = (0.627 - 0.5) / (1 - 0.5) = 0.255. The weight 3t^2 - 2t^3 is
// 0.162, which adds 41 to 160 and gives 201, or 0xC9. 0x64 lies below the threshold, so its weight
// is 0 and it must stay as painted.
TEST_F(PostGlTest, BloomAddsTheBrightPassAboveItsThreshold) {
    // x 1, y 0 (no scene), z 1 (the bright part), w 0.5 (threshold).
    const float bloom[4] = {1, 0, 1, 0.5f};
    post_.SetBloomParam(bloom);
    g_.BeginFrame();
    CNextSurface* frame = g_.CurrentColor();
    Paint(frame, 0, 0, 64, 96, 0xFF646464u);   // luminance 0.39: below
    Paint(frame, 64, 0, 128, 96, 0xFFA0A0A0u);  // 0.627: t 0.255, weight 0.162
    D()->StretchRect(frame->surface, nullptr, g_.QuarterCopy().surface, nullptr, gfx::Filter::Linear);
    post_.DrawBloom(&g_, frame);
    const std::vector<uint8_t> px = Read(frame);
    // Both probes, x = 30 and x = 100, keep over 30 pixels from the seam at x = 64, where the
    // scaled-down copy mixes the two greys.
    EXPECT_TRUE(Near(0xFF646464u, At(frame, px, 30, 48))) << Hex(At(frame, px, 30, 48));
    EXPECT_TRUE(Near(0xFFC9C9C9u, At(frame, px, 100, 48))) << "160 + 0.162 x 255: " << Hex(At(frame, px, 100, 48));
    g_.EndFrame();
}

TEST_F(PostGlTest, AddSurfaceInsetsShowTheMiddleAndOffsetsMoveThePicture) {
    CNextSurface* src = &post_.Surface(P::kBloomB);
    CNextSurface* dst = &post_.Surface(P::kBloomA);
    // Four by four cells of 8 x 6 texels, each its own colour.
    auto cell = [](int cx, int cy) {
        // Red encodes the column and green the row, in steps of 60 from 20, so no two cells match:
        // cell (2, 1) is 0xFF8C5080.
        return 0xFF000080u | static_cast<uint32_t>(cx * 60 + 20) << 16 | static_cast<uint32_t>(cy * 60 + 20) << 8;
    };
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx) Paint(src, cx * 8, cy * 6, cx * 8 + 8, cy * 6 + 6, cell(cx, cy));
    const std::vector<uint8_t> source = Read(src);

    // The pass adds to what is there, so only a black target ends up equal to the source.
    Paint(dst, 0xFF000000u);
    // An inset of 0.25 on each side leaves texels 8..23 by 6..17 of the 32 x 24 source, which are
    // cells 1 and 2 both ways. Stretched over the target, each fills 16 x 12 pixels.
    post_.DrawAddSurface(&g_, dst, src, 0, 0, 0xFFFFFFFFu, 0.25f, 0.25f);
    std::vector<uint8_t> px = Read(dst);
    // The middle two by two cells, each over a quarter of the target.
    struct Probe { uint32_t x, y; int cx, cy; };
    // Target (24, 6) reads near source (8 + 24 / 2, 6 + 6 / 2) = (20, 9), which is cell (2, 1).
    // The last two probes sit near the corners, where an outer cell would show if the inset were
    // too small.
    const Probe probes[] = {{8, 6, 1, 1}, {24, 6, 2, 1}, {8, 18, 1, 2}, {24, 18, 2, 2}, {2, 2, 1, 1}, {29, 21, 2, 2}};
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(cell(p.cx, p.cy), At(dst, px, p.x, p.y)))
            << "(" << p.x << ", " << p.y << ") " << Hex(At(dst, px, p.x, p.y)) << " wanted cell " << p.cx << ","
            << p.cy;

    Paint(dst, 0xFF000000u);
    post_.DrawAddSurface(&g_, dst, src, 2, 0, 0xFFFFFFFFu, 0, 0);
    px = Read(dst);
    // The rows fall into cell rows 0, 0, 2 and 3. With the offset of 2, column 5 must show source
    // column 3, while columns 0 and 1 receive nothing and stay black.
    for (uint32_t y : {0u, 3u, 13u, 23u})
        for (uint32_t x = 0; x < 32; ++x) {
            uint32_t want = x < 2 ? 0xFF000000u : At(src, source, x - 2, y);
            EXPECT_TRUE(Near(want, At(dst, px, x, y))) << "(" << x << ", " << y << ") " << Hex(At(dst, px, x, y));
        }
}

TEST_F(PostGlTest, HeatDrawsIntoFThenEThenFAndLeavesTheMaskCleared) {
    CNextSurface* mask = &g_.FullTarget().color;
    Paint(mask, 0xFF000000u);
    // On the quarter surfaces this block covers 8..23 by 6..17, so (16, 12) is its middle and (0,
    // 0) lies 8 columns away from it.
    Paint(mask, 32, 24, 96, 72, 0xFF00FF00u);  // the mask lives in green
    CNextSurface* e = &post_.Surface(P::kHeatE);
    CNextSurface* f = &post_.Surface(P::kHeatF);
    CNextSurface* d = &post_.Surface(P::kHeatMaskD);
    const std::vector<uint8_t> zero(32 * 24 * 4, 0);
    EXPECT_EQ(zero, Read(d)) << "the mask surface starts cleared";

    const float phases[3] = {0.0f, 0.25f, 0.5f};
    // The two surfaces take turns: one call draws into one of them while the other keeps the
    // result of the call before. A new effect starts with F.
    CNextSurface* expected[3] = {f, e, f};
    for (int call = 0; call < 3; ++call) {
        CNextSurface* current = expected[call];
        CNextSurface* previous = current == e ? f : e;
        // Compared after the call, byte for byte, to show that the surface of the call before is
        // left untouched.
        const std::vector<uint8_t> previousBefore = Read(previous);
        g_.BeginFrame();
        Paint(g_.CurrentColor(), 0xFF000000u);
        post_.DrawHeatup(&g_, mask, phases[call]);
        const std::vector<uint8_t> frame = Read(g_.CurrentColor());
        if (call == 0) {
            // The archive changed the current folder, so the path is built from the folder noted
            // in SetUp.
            EXPECT_TRUE(gfx::SaveScreenshot(D(), g_.CurrentColor()->surface, testDir_ + "/post_heat.png"));
        }
        g_.EndFrame();
        const char* name = current == e ? "E" : "F";
        EXPECT_EQ(previousBefore, Read(previous)) << "call " << call << ": only " << name << " is drawn into";
        const std::vector<uint8_t> now = Read(current);
        EXPECT_NE(0u, At(current, now, 16, 12) & 0x00FFFFFFu) << "call " << call << ": haze in " << name;
        EXPECT_EQ(0u, At(current, now, 0, 0)) << "call " << call << ": nothing far from the mask in " << name;
        EXPECT_EQ(zero, Read(d)) << "call " << call << ": the mask surface is cleared for the next call";
        EXPECT_NE(0u, gfxtest::PixelAt(frame, kW, 64, 48) & 0x00FF0000u) << "call " << call << ": haze over the frame";
        // OR-ing in the alpha bits leaves only the colour to be compared, so the frame's alpha
        // does not matter.
        EXPECT_EQ(0xFF000000u, gfxtest::PixelAt(frame, kW, 1, 1) | 0xFF000000u) << "call " << call;
        // The toggle flips once per call: 1 after drawing into F, 0 after drawing into E.
        EXPECT_EQ(call % 2 == 0 ? 1 : 0, post_.HeatToggle()) << "call " << call;
    }
}

// The haze of one masked call fades out over the calls without a mask: by
// the last that runs a pass both heat surfaces are black, so the calls that
// skip every pass show the same frame the passes would.
TEST_F(PostGlTest, HeatWithoutAMaskFadesToBlackBeforeItsPassesStop) {
    CNextSurface* mask = &g_.FullTarget().color;
    Paint(mask, 0xFF000000u);
    Paint(mask, 32, 24, 96, 72, 0xFF00FF00u);
    const std::vector<uint8_t> zero(32 * 24 * 4, 0);
    std::vector<uint8_t> hazeLeft;
    // Call 0 has the mask, calls 1 to kHazeFadeCalls fade without one, and one more call shows
    // that the passes have stopped.
    for (int call = 0; call <= P::kHazeFadeCalls + 1; ++call) {
        g_.BeginFrame();
        Paint(g_.CurrentColor(), 0xFF000000u);
        // Read after the frame is painted, so the difference holds the draws of DrawHeatup alone.
        const uint32_t before = D()->DrawCallCount();
        // The last argument says whether a mask was drawn, so it is true for call 0 only and has
        // to agree with what the mask surface holds.
        post_.DrawHeatup(&g_, mask, 0.1f * static_cast<float>(call), call == 0);
        const uint32_t draws = D()->DrawCallCount() - before;
        const std::vector<uint8_t> frame = Read(g_.CurrentColor());
        g_.EndFrame();
        if (call == 0) Paint(mask, 0xFF000000u);  // no mask from here on
        EXPECT_EQ(call <= P::kHazeFadeCalls ? 6u : 0u, draws) << "call " << call;
        if (call == 1) hazeLeft = frame;
        // Covers the last three calls that run passes and the one that skips them. The frame must
        // be black on both sides of that change, or the haze would visibly jump.
        if (call >= P::kHazeFadeCalls - 2) {
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x)
                    ASSERT_EQ(0xFF000000u, gfxtest::PixelAt(frame, kW, x, y) | 0xFF000000u)
                        << "call " << call << ": haze left at (" << x << ", " << y << ")";
        }
    }
    EXPECT_NE(0u, gfxtest::PixelAt(hazeLeft, kW, 64, 48) & 0x00FFFFFFu) << "the first call without a mask still fades";
    // Calls that skip the passes no longer touch these surfaces, so a remainder here would come
    // back with the next mask.
    EXPECT_EQ(zero, Read(&post_.Surface(P::kHeatE)));
    EXPECT_EQ(zero, Read(&post_.Surface(P::kHeatF)));
}

TEST_F(PostGlTest, OutlineFollowsTheEdgeMapAndStopsWhereItsThirdChannelIsFar) {
    CNextSurface* edgeMap = &g_.FullTarget().color;
    // First channel steps at x = 64; third channel full in the top half.
    Paint(edgeMap, 0, 0, 64, 48, 0xFF0000FFu);
    Paint(edgeMap, 64, 0, 128, 48, 0xFFFF00FFu);
    Paint(edgeMap, 0, 48, 64, 96, 0xFF000000u);
    Paint(edgeMap, 64, 48, 128, 96, 0xFFFF0000u);
    g_.BeginFrame();
    Paint(g_.CurrentColor(), 0xFF808080u);
    // The edge map is not passed in: the outline takes it from the full target painted above.
    post_.DrawEdge(&g_);
    const std::vector<uint8_t> px = Read(g_.CurrentColor());
    g_.EndFrame();
    const uint32_t outline = 0xFF5B5B5Bu;  // (128 / 255) ^ 1.5
    const uint32_t plain = 0xFF808080u;
    struct Probe { uint32_t x, y, want; const char* what; };
    // The step in red lies between columns 63 and 64 and marks one pixel on either side, so column
    // 62 stays plain. At (30, 48) red is 0 above and below, so the change in blue alone draws the
    // outline. Row 47 has full blue itself and is cut off.
    const Probe probes[] = {
        {63, 70, outline, "left of the step"},
        {64, 70, outline, "right of the step"},
        {62, 70, plain, "two pixels from the step"},
        {30, 70, plain, "no gradient"},
        {63, 20, plain, "on the step, third channel above 0.998"},
        {30, 48, outline, "below the third channel's edge"},
        {30, 47, plain, "on that edge, third channel full"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(p.want, gfxtest::PixelAt(px, kW, p.x, p.y)))
            << p.what << " (" << p.x << ", " << p.y << "): " << Hex(gfxtest::PixelAt(px, kW, p.x, p.y));
    // Depth testing has to be on after the pass, for whatever is drawn next.
    EXPECT_EQ(1u, D()->GetRenderState(gfx::RS::ZEnable));
}

// A far clear of the edge map with a fighter drawn on part of it: the
// outline draws only around the fighter, and the frame comes out as when
// the whole edge map counts as drawn; over the far clear alone it draws
// nothing at all.
TEST_F(PostGlTest, OutlineDrawsOnlyWhereTheEdgeMapWasDrawnAfterItsFarClear) {
    CNextSurface* edgeMap = &g_.FullTarget().color;
    const uint32_t far = 0xFFFF00FFu;
    // Paints only the frame and never the edge map, so the map's drawn area stays as the test left
    // it. The same grey start makes the returned frames comparable.
    auto outline = [&] {
        g_.BeginFrame();
        Paint(g_.CurrentColor(), 0xFF808080u);
        const uint32_t before = D()->DrawCallCount();
        post_.DrawEdge(&g_);
        const uint32_t draws = D()->DrawCallCount() - before;
        std::vector<uint8_t> px = Read(g_.CurrentColor());
        g_.EndFrame();
        return std::make_pair(px, draws);
    };
    gfx::Rect area;
    uint32_t clear = 0;

    Paint(edgeMap, far);
    // A clear of the whole surface empties the drawn area and records the clear colour. Right not
    // beyond left means empty.
    ASSERT_TRUE(D()->DrawnArea(edgeMap->surface, &area, &clear));
    EXPECT_EQ(far, clear);
    EXPECT_LE(area.right, area.left);
    const auto [untouched, noDraws] = outline();
    EXPECT_EQ(0u, noDraws);
    for (uint32_t y = 0; y < kH; y += 7)
        for (uint32_t x = 0; x < kW; x += 5) ASSERT_EQ(0xFF808080u, gfxtest::PixelAt(untouched, kW, x, y));

    // A clear of only part of the surface counts as drawing and sets the area to that rectangle.
    Paint(edgeMap, 40, 20, 80, 70, 0xFF000000u);
    ASSERT_TRUE(D()->DrawnArea(edgeMap->surface, &area, &clear));
    EXPECT_EQ((std::vector<int32_t>{40, 20, 80, 70}), (std::vector<int32_t>{area.left, area.top, area.right, area.bottom}));
    area = P::EdgeArea(D(), edgeMap, kW, kH);
    // One pixel wider on each side than the drawn area, since the outline also marks the pixel
    // next to a step.
    EXPECT_EQ((std::vector<int32_t>{39, 19, 81, 71}), (std::vector<int32_t>{area.left, area.top, area.right, area.bottom}));
    const auto [part, partDraws] = outline();
    EXPECT_EQ(1u, partDraws);
    EXPECT_FALSE(Near(0xFF808080u, gfxtest::PixelAt(part, kW, 40, 45))) << "no outline on the fighter's left side";

    // The same edge map, the far colour painted again around the fighter.
    Paint(edgeMap, 0, 0, 128, 20, far);
    Paint(edgeMap, 0, 70, 128, 96, far);
    Paint(edgeMap, 0, 20, 40, 70, far);
    Paint(edgeMap, 80, 20, 128, 70, far);
    area = P::EdgeArea(D(), edgeMap, kW, kH);
    // The extra pixel is clamped to the surface: 0 and 128, not -1 and 129.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 128, 96}), (std::vector<int32_t>{area.left, area.top, area.right, area.bottom}));
    const auto [whole, wholeDraws] = outline();
    EXPECT_EQ(1u, wholeDraws);
    // Equal bytes show that limiting the pass to the drawn area loses no outline pixel.
    EXPECT_TRUE(part == whole) << "the outline differs from the whole frame's";
}

TEST_F(PostGlTest, ParticleSurfaceIsBlurredAndAddedOverTheFrame) {
    CNextSurface* particles = &g_.QuarterTarget().color;
    Paint(particles, 0x00000000u);
    // Scaled up by 4, the block covers 32..95 by 24..71 of the frame.
    Paint(particles, 8, 6, 24, 18, 0xFFFFFFFFu);
    g_.BeginFrame();
    Paint(g_.CurrentColor(), 0xFF200000u);
    post_.DrawParticleSurface(&g_, g_.CurrentColor(), particles);
    const std::vector<uint8_t> px = Read(g_.CurrentColor());
    g_.EndFrame();
    // The middle is far enough inside the block for the blur to keep it white, and white added to
    // the dark red clamps at 255. (4, 4) is 28 columns outside, beyond the blur's reach, and keeps
    // the frame's colour.
    EXPECT_TRUE(Near(0xFFFFFFFFu, gfxtest::PixelAt(px, kW, 64, 48))) << Hex(gfxtest::PixelAt(px, kW, 64, 48));
    EXPECT_TRUE(Near(0xFF200000u, gfxtest::PixelAt(px, kW, 4, 4))) << Hex(gfxtest::PixelAt(px, kW, 4, 4));
}

}  // namespace
