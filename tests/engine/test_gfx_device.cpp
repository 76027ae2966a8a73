// The graphics device: state shadow, targets, culling, alpha test, fog and
// geometry paths, on the GL back end under the headless driver and on the
// null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"

using namespace gfx;
using gfxtest::ColorVertex;
using gfxtest::PixelAt;

namespace {

// Gives each test a GL device with a small colour target, a plain colour program and its vertex
// declaration already bound. Tests draw with pre-transformed vertices, so coordinates are pixels
// of target_, and read the result back through Read. The device belongs to ctx_; the surface,
// program and declaration are references that TearDown gives back.
class GlDeviceTest : public ::testing::Test {
protected:
    static constexpr uint32_t kW = 64, kH = 48;

    // A failed assertion here skips the test body but not TearDown, so the members after it are
    // still null when TearDown looks at them.
    void SetUp() override {
        ASSERT_TRUE(ctx_.Open(160, 120)) << ctx_.error;
        dev_ = ctx_.device.get();
        target_ = dev_->CreateRenderTarget(kW, kH, Format::A8R8G8B8, 0);
        ASSERT_NE(nullptr, target_);
        ASSERT_TRUE(dev_->SetRenderTarget(0, target_));
        std::string log;
        program_ = dev_->CreateProgram(gfxtest::kColorVS, gfxtest::kColorFS, &log);
        ASSERT_NE(nullptr, program_) << log;
        decl_ = dev_->CreateVertexDecl(gfxtest::kColorDecl);
        ASSERT_NE(nullptr, decl_);
        dev_->SetProgram(program_);
        dev_->SetVertexDecl(decl_);
    }
    // The program and declaration are unbound first because the device keeps its own reference to
    // what is current. All of this happens before ctx_ is destroyed, so the objects are released
    // while their device still exists.
    void TearDown() override {
        if (dev_) {
            dev_->SetProgram(nullptr);
            dev_->SetVertexDecl(nullptr);
        }
        if (decl_) decl_->Release();
        if (program_) program_->Release();
        if (target_) target_->Release();
    }
    // Takes whole triangles, three vertices each; the division drops a remainder. States, viewport
    // and target are those set at the time of the call.
    void Draw(const std::vector<ColorVertex>& v) {
        dev_->DrawPrimitiveUP(Primitive::TriangleList, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(ColorVertex));
    }
    // A failed read is reported without stopping the test.
    std::vector<uint8_t> Read() {
        std::vector<uint8_t> px;
        EXPECT_TRUE(dev_->ReadPixels(target_, px));
        return px;
    }

    gfxtest::GlContext ctx_;
    Device* dev_ = nullptr;
    Surface* target_ = nullptr;
    Program* program_ = nullptr;
    VertexDecl* decl_ = nullptr;
};

TEST_F(GlDeviceTest, NewTargetsAreClearedAndClearFillsTheViewport) {
    auto px = Read();
    EXPECT_EQ(0u, PixelAt(px, kW, 10, 10)) << "a new render target reads as zero";
    dev_->Clear(kClearTarget, 0xFF102030u, 1.0f, 0);
    // The viewport spans x 8 to 23 and y 4 to 11. The checks below take its two extreme corners
    // and the first pixel past the right and bottom edges, so an error of one pixel shows.
    dev_->SetViewport({8, 4, 16, 8, 0.0f, 1.0f});
    dev_->Clear(kClearTarget, 0xFFFF0000u, 1.0f, 0);
    px = Read();
    EXPECT_EQ(0xFF102030u, PixelAt(px, kW, 0, 0));
    EXPECT_EQ(0xFFFF0000u, PixelAt(px, kW, 8, 4)) << "top-left of the viewport";
    EXPECT_EQ(0xFFFF0000u, PixelAt(px, kW, 23, 11)) << "bottom-right of the viewport";
    EXPECT_EQ(0xFF102030u, PixelAt(px, kW, 24, 11));
    EXPECT_EQ(0xFF102030u, PixelAt(px, kW, 8, 12));
}

TEST_F(GlDeviceTest, PreTransformedQuadCoversExactPixelsTopRowFirst) {
    dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    // Right and bottom are exclusive: columns 4 to 11 and rows 2 to 5 are lit. A target read
    // upside down would have the quad near the bottom of its 48 rows and fail at (4, 2).
    Draw(gfxtest::Quad(4, 2, 12, 6, 0xFF00FF00u));
    auto px = Read();
    EXPECT_EQ(0xFF00FF00u, PixelAt(px, kW, 4, 2));
    EXPECT_EQ(0xFF00FF00u, PixelAt(px, kW, 11, 5));
    EXPECT_EQ(0xFF000000u, PixelAt(px, kW, 3, 2));
    EXPECT_EQ(0xFF000000u, PixelAt(px, kW, 12, 5));
    EXPECT_EQ(0xFF000000u, PixelAt(px, kW, 4, 1));
    EXPECT_EQ(0xFF000000u, PixelAt(px, kW, 4, 6));
    // The clear is not a draw call, so only the quad is counted.
    EXPECT_EQ(1u, dev_->DrawCallCount());
}

TEST_F(GlDeviceTest, CullModeNamesTheScreenWindingThatIsRemoved) {
    // (10,10) -> (40,10) -> (10,40) runs clockwise on a y-down screen.
    std::vector<ColorVertex> cw = {{10, 10, 0, 1, 0xFFFFFFFFu}, {40, 10, 0, 1, 0xFFFFFFFFu}, {10, 40, 0, 1, 0xFFFFFFFFu}};
    // Swapping the last two corners reverses the winding but covers the same area, so pixel (15,
    // 15) lies inside both triangles.
    std::vector<ColorVertex> ccw = {cw[0], cw[2], cw[1]};
    struct Case {
        Cull cull;
        bool cwKept, ccwKept;
    } cases[] = {{Cull::None, true, true}, {Cull::Clockwise, false, true}, {Cull::CounterClockwise, true, false}};
    for (const Case& c : cases) {
        dev_->SetRenderState(RS::CullMode, static_cast<uint32_t>(c.cull));
        for (int w = 0; w < 2; ++w) {
            dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
            Draw(w == 0 ? cw : ccw);
            auto px = Read();
            bool kept = PixelAt(px, kW, 15, 15) == 0xFFFFFFFFu;
            EXPECT_EQ(w == 0 ? c.cwKept : c.ccwKept, kept)
                << "cull " << static_cast<int>(c.cull) << (w == 0 ? " clockwise" : " counter-clockwise");
        }
    }
}

TEST_F(GlDeviceTest, AlphaTestDropsPixelsBelowTheReference) {
    dev_->SetRenderState(RS::AlphaTestEnable, 1);
    dev_->SetRenderState(RS::AlphaFunc, static_cast<uint32_t>(Cmp::Greater));
    // The quad's alpha is 0x40 and the test is strictly greater: 0x40 against 0x40 fails, and 0x3F
    // is the first reference that lets it through.
    struct Case {
        uint32_t ref;
        bool drawn;
    } cases[] = {{0x80, false}, {0x40, false}, {0x3F, true}};
    for (const Case& c : cases) {
        dev_->SetRenderState(RS::AlphaRef, c.ref);
        dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
        Draw(gfxtest::Quad(0, 0, kW, kH, 0x40FF0000u));
        auto px = Read();
        int lit = 0;
        // Counts every pixel of the target, so a partly dropped quad fails as well: the result
        // must be 0 or 64 * 48 = 3072.
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) lit += PixelAt(px, kW, x, y) != 0xFF000000u;
        EXPECT_EQ(c.drawn ? static_cast<int>(kW * kH) : 0, lit) << "alpha 0x40 against reference " << c.ref;
    }
}

TEST_F(GlDeviceTest, LinearFogTintsByDepthAndNeedsTableMode) {
    dev_->SetRenderState(RS::FogEnable, 1);
    dev_->SetRenderState(RS::FogColor, 0xFF00FF00u);
    // Render states are 32-bit integers, so the float distances are passed as their bit patterns.
    dev_->SetRenderState(RS::FogStart, FloatBits(100.0f));
    dev_->SetRenderState(RS::FogEnd, FloatBits(300.0f));
    // The fog weight at depth 200 is (200 - 100) / (300 - 100) = 0.5, which mixes red and green
    // half and half.
    struct Case {
        uint32_t tableMode;
        float depth;
        uint32_t expected;
    } cases[] = {
        {kFogLinear, 1000.0f, 0xFF00FF00u},  // beyond the end: fog colour
        {kFogLinear, 50.0f, 0xFFFF0000u},    // before the start: untouched
        {kFogLinear, 200.0f, 0xFF808000u},   // halfway
        {0, 1000.0f, 0xFFFF0000u},           // fog without table mode: none
    };
    for (const Case& c : cases) {
        dev_->SetRenderState(RS::FogTableMode, c.tableMode);
        dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
        // The depth goes in as its reciprocal in the last argument while z stays 0.5 in each case.
        // The fog must therefore follow the reciprocal and not z.
        Draw(gfxtest::Quad(0, 0, kW, kH, 0xFFFF0000u, 0.5f, 1.0f / c.depth));
        auto px = Read();
        uint32_t got = PixelAt(px, kW, kW / 2, kH / 2);
        // Compared with a tolerance, because the halfway mix may round either way.
        EXPECT_TRUE(gfxtest::Near(c.expected, got)) << "depth " << c.depth << " mode " << c.tableMode << ": expected "
                                                    << gfxtest::Hex(c.expected) << " got " << gfxtest::Hex(got);
    }
}

TEST_F(GlDeviceTest, DepthAndStencilTestsUseTheDepthSurface) {
    Surface* depth = dev_->CreateDepthStencil(kW, kH, Format::D24S8, 0);
    ASSERT_NE(nullptr, depth);
    ASSERT_TRUE(dev_->SetDepthStencil(depth));
    // The depth surface is new, so depth and stencil are given known values before the first test
    // reads them.
    dev_->Clear(kClearTarget | kClearZ | kClearStencil, 0xFF000000u, 1.0f, 0);
    dev_->SetRenderState(RS::ZEnable, 1);
    Draw(gfxtest::Quad(0, 0, 32, kH, 0xFFFF0000u, 0.25f));  // near, left half
    Draw(gfxtest::Quad(0, 0, kW, kH, 0xFF00FF00u, 0.5f));   // far, everywhere
    auto px = Read();
    EXPECT_EQ(0xFFFF0000u, PixelAt(px, kW, 10, 10)) << "the nearer quad stays in front";
    EXPECT_EQ(0xFF00FF00u, PixelAt(px, kW, 40, 10));
    // The blue quad covers everything but must leave depth at 0.25 on the left and 0.5 on the
    // right. The white quad at 0.4 then fails on the left and passes on the right. Had blue stored
    // its 0.9, white would show on both sides.
    dev_->SetRenderState(RS::ZWriteEnable, 0);
    dev_->SetRenderState(RS::ZFunc, static_cast<uint32_t>(Cmp::Always));
    Draw(gfxtest::Quad(0, 0, kW, kH, 0xFF0000FFu, 0.9f));
    dev_->SetRenderState(RS::ZFunc, static_cast<uint32_t>(Cmp::LessEqual));
    dev_->SetRenderState(RS::ZWriteEnable, 1);
    Draw(gfxtest::Quad(0, 0, kW, kH, 0xFFFFFFFFu, 0.4f));
    px = Read();
    EXPECT_EQ(0xFF0000FFu, PixelAt(px, kW, 10, 10)) << "z-write off kept the old depth 0.25";
    EXPECT_EQ(0xFFFFFFFFu, PixelAt(px, kW, 40, 10));
    // The next clear leaves depth as it is, so the depth test has to be off or the old values
    // could still decide which stencil quads are drawn.
    dev_->SetRenderState(RS::ZEnable, 0);

    // Stencil: mark the top rows, then draw only where marked.
    dev_->Clear(kClearTarget | kClearStencil, 0xFF000000u, 1.0f, 0);
    dev_->SetRenderState(RS::StencilEnable, 1);
    dev_->SetRenderState(RS::StencilFunc, static_cast<uint32_t>(Cmp::Always));
    dev_->SetRenderState(RS::StencilRef, 1);
    dev_->SetRenderState(RS::StencilPass, static_cast<uint32_t>(StencilOp::Replace));
    // The marking quad must change only the stencil. With colour writes on, its white would remain
    // in the target and hide what the second quad does.
    dev_->SetRenderState(RS::ColorWriteEnable, 0);
    Draw(gfxtest::Quad(0, 0, kW, 10, 0xFFFFFFFFu));
    dev_->SetRenderState(RS::ColorWriteEnable, 0xF);
    dev_->SetRenderState(RS::StencilFunc, static_cast<uint32_t>(Cmp::Equal));
    dev_->SetRenderState(RS::StencilPass, static_cast<uint32_t>(StencilOp::Keep));
    Draw(gfxtest::Quad(0, 0, kW, kH, 0xFFFFFF00u));
    dev_->SetRenderState(RS::StencilEnable, 0);
    px = Read();
    EXPECT_EQ(0xFFFFFF00u, PixelAt(px, kW, 5, 9)) << "inside the stencil mark";
    EXPECT_EQ(0xFF000000u, PixelAt(px, kW, 5, 10)) << "outside it";
    // Detached first, so the device drops its own reference and the next line gives up the last
    // one held here.
    dev_->SetDepthStencil(nullptr);
    depth->Release();
}

TEST_F(GlDeviceTest, StaticBuffersDrawIndexedAndStretchRectScales) {
    auto quad = gfxtest::Quad(0, 0, 8, 8, 0xFF0000FFu);
    // Quad returns six vertices for two triangles, in which two corners appear twice. These are
    // the four distinct corners, and the indices below rebuild both triangles from them.
    std::vector<ColorVertex> verts = {quad[0], quad[1], quad[2], quad[4]};
    const uint16_t idx[] = {0, 1, 2, 1, 3, 2};
    Buffer* vb = dev_->CreateVertexBuffer(verts.size() * sizeof(ColorVertex), verts.data());
    Buffer* ib = dev_->CreateIndexBuffer(sizeof idx, idx);
    ASSERT_TRUE(vb && ib);
    dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    dev_->SetStreamSource(vb, sizeof(ColorVertex));
    dev_->SetIndices(ib);
    // Six indices make two triangles over four vertices.
    dev_->DrawIndexedPrimitive(Primitive::TriangleList, 0, 0, 4, 0, 2);
    // The buffers are unbound before they are released, so that the device does not go on using
    // them as its current source.
    dev_->SetStreamSource(nullptr, 0);
    dev_->SetIndices(nullptr);
    vb->Release();
    ib->Release();
    auto px = Read();
    EXPECT_EQ(0xFF0000FFu, PixelAt(px, kW, 7, 7));
    EXPECT_EQ(0xFF000000u, PixelAt(px, kW, 8, 8));

    Surface* big = dev_->CreateRenderTarget(kW * 2, kH * 2, Format::X8R8G8B8, 0);
    ASSERT_NE(nullptr, big);
    // An 8 by 8 source goes to a 16 by 16 destination, so each pixel becomes a block of 2 by 2.
    // Point filtering keeps the edges hard, which lets the corners at 16 and 31 be compared
    // exactly.
    Rect src{0, 0, 8, 8}, dst{16, 16, 32, 32};
    EXPECT_TRUE(dev_->StretchRect(target_, &src, big, &dst, Filter::Point));
    std::vector<uint8_t> bp;
    ASSERT_TRUE(dev_->ReadPixels(big, bp));
    EXPECT_EQ(0xFF0000FFu, PixelAt(bp, kW * 2, 16, 16));
    EXPECT_EQ(0xFF0000FFu, PixelAt(bp, kW * 2, 31, 31));
    // The format of this surface has no alpha channel, so the top byte is masked off and only the
    // colour is compared.
    EXPECT_EQ(0u, PixelAt(bp, kW * 2, 32, 32) & 0xFFFFFF);
    EXPECT_EQ(0u, PixelAt(bp, kW * 2, 15, 15) & 0xFFFFFF);
    big->Release();
}

// Unscaled copies between surfaces stored alike (a renderbuffer, a target
// texture, an opaque renderbuffer) take exactly the rectangle asked for.
TEST_F(GlDeviceTest, UnscaledStretchRectCopiesExactlyTheRectangle) {
    // The target is opaque black around the quads while new surfaces read as zero. A copy that
    // took one pixel too many would bring in 0xFF000000 and fail the zero checks below.
    dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    Draw(gfxtest::Quad(4, 4, 12, 10, 0xFF00FF00u));
    Draw(gfxtest::Quad(12, 4, 20, 10, 0x80FF0000u));
    TextureDesc d;
    d.width = kW;
    d.height = kH;
    d.format = Format::A8R8G8B8;
    d.renderTarget = true;
    Texture* tex = dev_->CreateTexture(d);
    ASSERT_NE(nullptr, tex);
    Surface* texSurface = tex->GetSurfaceLevel(0);
    Surface* opaque = dev_->CreateRenderTarget(kW, kH, Format::X8R8G8B8, 0);
    ASSERT_TRUE(texSurface && opaque);
    // Both rectangles are 16 by 6, so nothing is scaled. The change of colour at x = 12 lies 8
    // pixels into the source and must land at 30 + 8 = 38.
    const Rect src{4, 4, 20, 10}, dst{30, 20, 46, 26};
    for (Surface* to : {texSurface, opaque}) {
        // Linear filtering is asked for on purpose: without scaling it must not blend the colours
        // across columns 37 and 38.
        ASSERT_TRUE(dev_->StretchRect(target_, &src, to, &dst, Filter::Linear));
        std::vector<uint8_t> px;
        ASSERT_TRUE(dev_->ReadPixels(to, px));
        EXPECT_EQ(0xFF00FF00u, PixelAt(px, kW, 30, 20));
        EXPECT_EQ(0xFF00FF00u, PixelAt(px, kW, 37, 25));
        EXPECT_EQ(0x80FF0000u, PixelAt(px, kW, 38, 20)) << "alpha copied as it is";
        EXPECT_EQ(0x80FF0000u, PixelAt(px, kW, 45, 25));
        // One pixel beyond each edge of the destination, and (4, 4), where the copy would land if
        // the destination offset were ignored.
        for (auto [x, y] : {std::pair{29, 20}, std::pair{46, 25}, std::pair{30, 19}, std::pair{45, 26}, std::pair{4, 4}})
            EXPECT_EQ(0u, PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y))) << x << ", " << y;
    }
    opaque->Release();
    // GetSurfaceLevel hands out a reference of its own, so the surface and the texture are each
    // released.
    texSurface->Release();
    tex->Release();
}

// What the device knows was written into a colour surface since its last
// whole clear: the viewports of clears and draws, the rectangles of copies.
TEST_F(GlDeviceTest, DrawnAreaGrowsWithClearsDrawsAndCopiesUntilAWholeClear) {
    Surface* other = dev_->CreateRenderTarget(kW, kH, Format::A8R8G8B8, 0);
    ASSERT_NE(nullptr, other);
    const Viewport whole{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH), 0.0f, 1.0f};
    struct Step {
        const char* what;
        std::function<void()> run;
        Rect want;  // empty: nothing since the clear
        uint32_t clear;
    };
    const Rect none{};
    // The steps build on one another: the viewport set in one stays for the next, and the area is
    // the union of what was written so far. A viewport from 30 to 70 is cut at the target's width
    // of 64, so {8, 4, 24, 12} grows to {8, 4, 64, 30}, though the drawn quad is only 4 by 4. The
    // copy then stretches it to {2, 4, 64, 42}.
    const Step steps[] = {
        {"a new target", [] {}, none, 0u},
        {"a whole clear", [&] { dev_->Clear(kClearTarget, 0xFF102030u, 1.0f, 0); }, none, 0xFF102030u},
        {"a clear of a viewport",
         [&] {
             dev_->SetViewport({8, 4, 16, 8, 0.0f, 1.0f});
             dev_->Clear(kClearTarget, 0xFFFF0000u, 1.0f, 0);
         },
         {8, 4, 24, 12}, 0xFF102030u},
        {"a draw in a viewport reaching past the target",
         [&] {
             dev_->SetViewport({30, 20, 40, 10, 0.0f, 1.0f});
             Draw(gfxtest::Quad(0, 0, 4, 4, 0xFFFFFFFFu));
         },
         {8, 4, 64, 30}, 0xFF102030u},
        {"a copy into it",
         [&] {
             const Rect r{0, 0, 2, 2}, at{2, 40, 4, 42};
             dev_->StretchRect(other, &r, target_, &at, Filter::Point);
         },
         {2, 4, 64, 42}, 0xFF102030u},
        {"a whole clear again",
         [&] {
             // The viewport must cover the target again first; otherwise the clear would count as
             // a partial one and add to the area.
             dev_->SetViewport(whole);
             dev_->Clear(kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
         },
         none, 0xFFFFFFFFu},
    };
    for (const Step& step : steps) {
        step.run();
        Rect area{1, 1, 1, 1};
        // No step expects 1 as its clear colour, so an output that was not written is noticed.
        uint32_t clear = 1;
        ASSERT_TRUE(dev_->DrawnArea(target_, &area, &clear)) << step.what;
        const bool empty = area.right <= area.left || area.bottom <= area.top;
        // Only emptiness is checked here, since an empty area may have different coordinates from
        // those of none.
        if (step.want.right <= step.want.left) {
            EXPECT_TRUE(empty) << step.what;
        } else {
            EXPECT_EQ((std::vector<int32_t>{step.want.left, step.want.top, step.want.right, step.want.bottom}),
                      (std::vector<int32_t>{area.left, area.top, area.right, area.bottom}))
                << step.what;
        }
        EXPECT_EQ(step.clear, clear) << step.what;
    }
    // A texture's surface made afresh does not know what the texture holds.
    TextureDesc d;
    d.width = kW;
    d.height = kH;
    d.format = Format::A8R8G8B8;
    d.renderTarget = true;
    Texture* tex = dev_->CreateTexture(d);
    ASSERT_NE(nullptr, tex);
    Surface* s = tex->GetSurfaceLevel(0);
    // Both outputs may be null when only the answer matters.
    EXPECT_FALSE(dev_->DrawnArea(s, nullptr, nullptr));
    s->Release();
    tex->Release();
    other->Release();
}

TEST_F(GlDeviceTest, MultisampledTargetResolvesOnStretch) {
    Surface* ms = dev_->CreateRenderTarget(kW, kH, Format::A8R8G8B8, 4);
    ASSERT_NE(nullptr, ms);
    EXPECT_EQ(4u, ms->Multisample());
    // A target with four samples per pixel cannot be compared pixel by pixel, so it is drawn into
    // here and read only through the resolved copy below.
    ASSERT_TRUE(dev_->SetRenderTarget(0, ms));
    dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    Draw(gfxtest::Quad(0, 0, kW / 2, kH, 0xFFFFFF00u));
    Surface* half = dev_->CreateRenderTarget(kW / 2, kH / 2, Format::A8R8G8B8, 0);
    // Null rectangles stand for the whole surfaces, so this resolves the samples and halves the
    // size in one call. The edge at x = 32 moves to 16; the checks at 2 and 30 stay clear of it,
    // where filtering may mix the colours.
    ASSERT_TRUE(dev_->StretchRect(ms, nullptr, half, nullptr, Filter::Linear));
    std::vector<uint8_t> px;
    ASSERT_TRUE(dev_->ReadPixels(half, px));
    EXPECT_EQ(0xFFFFFF00u, PixelAt(px, kW / 2, 2, 2));
    EXPECT_EQ(0xFF000000u, PixelAt(px, kW / 2, kW / 2 - 2, 2));
    // Puts the fixture's target back before ms is released, so the device no longer holds on to
    // it.
    dev_->SetRenderTarget(0, target_);
    half->Release();
    ms->Release();
}

TEST(GfxVertexElements, ParsesRecordsUpToTheEndMarkerAndRejectsBadOnes) {
    const uint8_t good[] = {0, 0, 0, 0, 2, 0, 0, 0,      // position float3 at 0
                            0, 0, 12, 0, 4, 0, 10, 0,    // colour at 12
                            0, 0, 16, 0, 1, 0, 5, 1,     // texcoord1 float2 at 16
                            0xFF, 0, 0, 0, 17, 0, 0, 0,  // end
                            9, 9, 9, 9, 9, 9, 9, 9};     // never read
    // The input has five records of 8 bytes, but parsing stops at the end marker. The marker
    // itself is kept, so four elements come back.
    std::vector<VertexElement> e;
    ASSERT_TRUE(ParseVertexElements(good, sizeof good, e));
    ASSERT_EQ(4u, e.size());
    EXPECT_EQ(12, e[1].offset);
    EXPECT_EQ(static_cast<uint8_t>(DeclUsage::TexCoord), e[2].usage);
    EXPECT_EQ(1, e[2].usageIndex);
    EXPECT_EQ(7, AttributeLocation(DeclUsage::TexCoord, 1));
    EXPECT_EQ(4, AttributeLocation(DeclUsage::Color, 0));

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"no end marker", {0, 0, 0, 0, 2, 0, 0, 0}},
        {"cut end marker", {0, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0, 0, 0}},
        {"type out of range", {0, 0, 0, 0, 40, 0, 0, 0, 0xFF, 0, 0, 0, 17, 0, 0, 0}},
        {"texcoord index 8", {0, 0, 0, 0, 1, 0, 5, 8, 0xFF, 0, 0, 0, 17, 0, 0, 0}},
        {"second stream", {1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0, 0, 0, 17, 0, 0, 0}},
    };
    // Apart from the two cases about the marker, the inputs end with the same marker as the good
    // one. That leaves the field named in what as the reason for the rejection.
    for (const Bad& b : bad) EXPECT_FALSE(ParseVertexElements(b.bytes.data(), b.bytes.size(), e)) << b.what;
}

TEST(GfxVertexElements, FixedVertexFormatsGiveTheirLayouts) {
    // A position with rhw takes 16 bytes, a plain position or a normal 12, a colour 4 and a pair
    // of texture coordinates 8. The second case is 16 + 4 + 8 = 28 bytes, with three elements and
    // the end marker.
    struct Case {
        uint32_t fvf;
        uint32_t stride;
        size_t elements;  // with the end marker
    } cases[] = {
        {kFvfXyzRhw | (2u << kFvfTexCountShift), 32, 4},
        {kFvfXyzRhw | kFvfDiffuse | (1u << kFvfTexCountShift), 28, 4},
        {kFvfXyzRhw | (5u << kFvfTexCountShift), 56, 7},
        {kFvfXyz | kFvfNormal | kFvfDiffuse | kFvfSpecular, 32, 5},
    };
    for (const Case& c : cases) {
        std::vector<VertexElement> e;
        uint32_t stride = 0;
        ASSERT_TRUE(ElementsFromFvf(c.fvf, e, &stride)) << c.fvf;
        EXPECT_EQ(c.stride, stride) << c.fvf;
        EXPECT_EQ(c.elements, e.size()) << c.fvf;
        EXPECT_TRUE(IsDeclEnd(e.back()));
    }
    std::vector<VertexElement> e;
    uint32_t stride = 0;
    ASSERT_TRUE(ElementsFromFvf(kFvfXyzRhw | kFvfDiffuse | (1u << kFvfTexCountShift), e, &stride));
    // The colour follows the 16 bytes of the position, and the texture coordinates follow its 4
    // bytes at 20.
    EXPECT_EQ(16, e[1].offset);
    EXPECT_EQ(static_cast<uint8_t>(DeclUsage::Color), e[1].usage);
    EXPECT_EQ(20, e[2].offset);
    EXPECT_FALSE(ElementsFromFvf(kFvfXyz | kFvfXyzRhw, e, &stride)) << "two positions";
    EXPECT_FALSE(ElementsFromFvf(0x1000000u, e, &stride)) << "unknown bits";
}

// A long run keeps the latest calls, in order, and a bounded record.
TEST(GfxNullDevice, CallRecordKeepsTheLatestCallsWithinABound) {
    auto dev = CreateNullDevice(64, 64);
    const std::vector<std::string>* calls = dev->RecordedCalls();
    ASSERT_NE(nullptr, calls);
    size_t largest = 0;
    // Makes 400000 records, about three times the upper bound of 131072, so old entries have to be
    // dropped several times. The size is sampled on every pass because it goes down again whenever
    // that happens.
    for (int i = 0; i < 200000; ++i) {
        dev->BeginScene();
        dev->EndScene();
        largest = std::max(largest, calls->size());
    }
    dev->SetRenderState(RS::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    EXPECT_LE(largest, size_t{1} << 17) << "the record stops growing";
    ASSERT_GE(calls->size(), size_t{1} << 16) << "the latest calls stay";
    EXPECT_EQ("SetRenderState 5 5", calls->back());
    // Walks back over the 999 entries before the last one. Odd distances from the end must be
    // EndScene and even ones BeginScene, so a lost or swapped entry breaks the alternation.
    for (size_t i = calls->size() - 1; i-- > calls->size() - 1000;)
        ASSERT_EQ((calls->size() - 1 - i) % 2 == 1 ? "EndScene" : "BeginScene", (*calls)[i]) << i;
    // Clearing empties the same vector, so the pointer taken at the start still serves for the
    // checks that follow.
    dev->ClearRecordedCalls();
    EXPECT_TRUE(calls->empty());
    dev->Present();
    ASSERT_EQ(1u, calls->size());
    EXPECT_EQ("Present", calls->back());
}

TEST(GfxNullDevice, KeepsStatesRecordsCallsAndHoldsTargets) {
    auto dev = CreateNullDevice(320, 240);
    EXPECT_EQ(static_cast<uint32_t>(Cull::CounterClockwise), dev->GetRenderState(RS::CullMode));
    EXPECT_EQ(0xFFFFFFFFu, dev->GetRenderState(RS::BlendFactor));
    EXPECT_EQ(static_cast<uint32_t>(BlendOp::Add), dev->GetRenderState(RS::BlendOp));
    dev->SetRenderState(RS::SrcBlend, static_cast<uint32_t>(Blend::SrcAlpha));
    EXPECT_EQ(static_cast<uint32_t>(Blend::SrcAlpha), dev->GetRenderState(RS::SrcBlend));
    ASSERT_NE(nullptr, dev->RecordedCalls());
    EXPECT_EQ("SetRenderState 5 5", dev->RecordedCalls()->back());

    // GetRenderTarget adds a reference for the caller, which is why back and cur are each released
    // later.
    Surface* back = dev->GetRenderTarget(0);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(320u, back->Width());
    Surface* rt = dev->CreateRenderTarget(64, 32, Format::A8R8G8B8, 0);
    EXPECT_TRUE(dev->SetRenderTarget(0, rt));
    EXPECT_EQ(64, dev->GetViewport().width) << "setting target 0 resets the viewport";
    EXPECT_FALSE(dev->SetRenderTarget(0, nullptr)) << "target 0 cannot be removed";
    // A colour format is refused for a depth surface.
    EXPECT_EQ(nullptr, dev->CreateDepthStencil(16, 16, Format::A8R8G8B8, 0));
    rt->Release();  // still held by the device
    Surface* cur = dev->GetRenderTarget(0);
    EXPECT_EQ(64u, cur->Width());
    cur->Release();
    // Setting the back buffer again makes the device let go of rt, whose last reference it held
    // since the release above.
    EXPECT_TRUE(dev->SetRenderTarget(0, back));
    back->Release();
}

// Only calls that change something count: a repeated state, texture or
// program is free, on the GL and the null device alike.
void CountStateChanges(Device* dev, Program* program) {
    // Counts are taken relative to the start, because the device may have changed states before.
    // The caller must have no current program, or the first SetProgram below might change nothing
    // and the sum would be off.
    const uint32_t start = dev->StateChangeCount();
    const uint32_t zEnable = dev->GetRenderState(RS::ZEnable);
    dev->SetRenderState(RS::ZEnable, zEnable);
    EXPECT_EQ(start, dev->StateChangeCount()) << "the same value again";
    // The opposite of the current value, so that the first call is a change whatever the device
    // starts with; the second call repeats it and must add nothing.
    dev->SetRenderState(RS::ZEnable, zEnable ? 0u : 1u);
    dev->SetRenderState(RS::ZEnable, zEnable ? 0u : 1u);
    EXPECT_EQ(start + 1, dev->StateChangeCount());
    const uint32_t filter = dev->GetSamplerState(0, SS::MinFilter);
    // The value matters only in being different from the current one.
    dev->SetSamplerState(0, SS::MinFilter, filter + 1);
    dev->SetSamplerState(0, SS::MinFilter, filter + 1);
    EXPECT_EQ(start + 2, dev->StateChangeCount());
    dev->SetProgram(program);
    dev->SetProgram(program);
    dev->SetProgram(nullptr);
    // Setting the program and removing it are two changes; the repeat in between is none.
    EXPECT_EQ(start + 4, dev->StateChangeCount());
    dev->SetTexture(1, nullptr);
    EXPECT_EQ(start + 4, dev->StateChangeCount()) << "no texture, and none again";
    // Puts back what was found, so the device can be used further with its former states.
    dev->SetRenderState(RS::ZEnable, zEnable);
    dev->SetSamplerState(0, SS::MinFilter, filter);
}

TEST_F(GlDeviceTest, IdenticalSourcesShareOneProgram) {
    std::string log;
    // The same texts from other buffers: the cache goes by the text.
    const std::string vs = gfxtest::kColorVS, fs = gfxtest::kColorFS;
    Program* again = dev_->CreateProgram(vs.c_str(), fs.c_str(), &log);
    EXPECT_EQ(program_, again) << log;
    // The added line is only a shader comment. It changes the text and not the behaviour, which
    // shows that the lookup compares text.
    const std::string otherFs = fs + "\n// another text\n";
    Program* other = dev_->CreateProgram(vs.c_str(), otherFs.c_str(), &log);
    ASSERT_NE(nullptr, other) << log;
    EXPECT_NE(program_, other);
    // Were the failure remembered without its message, the second attempt would leave the log
    // empty.
    for (int attempt = 0; attempt < 2; ++attempt) {
        log.clear();
        EXPECT_EQ(nullptr, dev_->CreateProgram(vs.c_str(), "not a shader", &log));
        EXPECT_FALSE(log.empty()) << "a failed program is compiled again, and fails again, attempt " << attempt;
    }
    // Asking again for the same text added a reference to the shared program, so it has to be
    // given back before the count is checked.
    again->Release();
    EXPECT_EQ(3u, program_->RefCount()) << "the fixture's reference, the current program's and the cache's";
    other->Release();
    EXPECT_EQ(1u, other->RefCount()) << "the cache keeps a program nobody else holds";
    Program* back = dev_->CreateProgram(vs.c_str(), otherFs.c_str(), &log);
    EXPECT_EQ(other, back) << "and gives it out again";
    ASSERT_NE(nullptr, back);
    dev_->SetProgram(back);
    dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    Draw(gfxtest::Quad(4, 2, 12, 6, 0xFF00FF00u));
    EXPECT_EQ(0xFF00FF00u, PixelAt(Read(), kW, 4, 2)) << "the program kept by the cache draws";
    // Makes the fixture's program current again, so that the device drops its reference to back.
    dev_->SetProgram(program_);
    back->Release();
}

TEST_F(GlDeviceTest, StateChangesCountOnlyWhatChanged) {
    // The fixture has already made program_ current, and the helper needs to start with none.
    dev_->SetProgram(nullptr);
    CountStateChanges(dev_, program_);
}

TEST(GfxNullDevice, StateChangesCountOnlyWhatChanged) {
    auto dev = CreateNullDevice(64, 64);
    std::string log;
    Program* program = dev->CreateProgram("", "", &log);
    // The helper only compares which program is current and draws nothing, so this one is never
    // run.
    CountStateChanges(dev.get(), program);
    program->Release();
}

// Draws from client memory go one after another through the device's stream
// buffer, which wraps many times here; every column must show the colour of
// its own draw, and a draw larger than the whole buffer's half draws too.
TEST_F(GlDeviceTest, ClientMemoryDrawsStayRightAcrossStreamWraps) {
    dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    // The multiplication scatters consecutive numbers over the upper half of each channel and
    // wraps around in 32 bits. The lower halves are set, so no colour equals the black background
    // and a missing draw is seen.
    const auto colour = [](uint32_t i) { return 0xFF000000u | (i * 2654435761u & 0x00F0F0F0u) | 0x0F0F0Fu; };
    // Degenerate triangles make each draw about 120 KB.
    const ColorVertex pad{1, 1, 0, 1, 0};
    // The padding vertices all lie on one point, so their triangles cover no pixels. A draw has 6
    // + 6000 vertices of 20 bytes, and 200 of them send about 24 MB through the buffer.
    std::vector<ColorVertex> v;
    for (uint32_t i = 0; i < 200; ++i) {
        // Draw i fills the one-pixel column i % 64. After 64 draws the columns are used again with
        // new colours.
        v = gfxtest::Quad(static_cast<float>(i % kW), 0, static_cast<float>(i % kW + 1), 8, colour(i));
        v.resize(6 + 3 * 2000, pad);
        Draw(v);
        // Reads back only when a row of columns is complete or at the last draw, so many draws
        // pile up in the buffer between two reads.
        if (i % kW != kW - 1 && i != 199) continue;
        const auto px = Read();
        // i - i % kW is the first draw of this round. At i = 199 the round began at 192, so only
        // columns 0 to 7 are new and the others still show the round before.
        for (uint32_t x = 0; x <= i % kW; ++x)
            ASSERT_EQ(gfxtest::Hex(colour(i - i % kW + x)), gfxtest::Hex(PixelAt(px, kW, x, 4))) << "draw " << i - i % kW + x;
    }
    v = gfxtest::Quad(0, 20, kW, 28, 0xFF3050F0u);
    v.resize(6 + 3 * 80000, pad);  // 4.8 MB
    Draw(v);
    Draw(gfxtest::Quad(0, 30, kW, 31, 0xFFF05030u));  // back in the ring after it
    const auto px = Read();
    EXPECT_EQ(0xFF3050F0u, PixelAt(px, kW, 5, 24));
    EXPECT_EQ(0xFFF05030u, PixelAt(px, kW, 5, 30));
    // The 200 padded draws, the large one and the small one after it.
    EXPECT_EQ(202u, dev_->DrawCallCount());
}

}  // namespace

namespace {

// Multiplies the vertex colour by a uniform, so a white quad shows the value that tint had for its
// own draw. KD_EPILOGUE is used but not defined in this text.
const char* const kListTintFS = R"(
uniform vec4 tint;
in vec4 vColor;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(vColor * tint); }
)";

// Lists drawn from client memory one after another may reach the driver as
// one call: they still land in the order given, each with the states,
// uniforms and targets it was given, and clears and reads in between see
// what came before them.
TEST_F(GlDeviceTest, ClientMemoryListsKeepTheirOrderAndEachItsOwnStates) {
    dev_->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    const uint32_t before = dev_->DrawCallCount();
    Draw(gfxtest::Quad(0, 0, 16, 8, 0xFFFF0000u));
    // Columns 8 to 15 belong to both quads, so their colour tells which was drawn last.
    Draw(gfxtest::Quad(8, 0, 24, 8, 0xFF00FF00u));  // over the first
    // The white quad must come out red under this mask. If it were joined with a neighbour drawn
    // under the full mask, it would come out white.
    dev_->SetRenderState(RS::ColorWriteEnable, 1 | 8);  // red and alpha only
    Draw(gfxtest::Quad(30, 0, 40, 8, 0xFFFFFFFFu));
    dev_->SetRenderState(RS::ColorWriteEnable, 15);
    // Under the former mask blue would be lost and these pixels would turn black instead.
    Draw(gfxtest::Quad(34, 0, 38, 8, 0xFF0000FFu));
    // A clear of part of the target after a list covers it there.
    Draw(gfxtest::Quad(0, 10, kW, 20, 0xFFFFFF00u));
    // The clear must come after the list still waiting to be drawn. If it overtook that list,
    // yellow would cover columns 0 to 7 again.
    dev_->SetViewport(Viewport{0, 10, 8, 10, 0, 1});
    dev_->Clear(kClearTarget, 0xFFFF00FFu, 1.0f, 0);
    dev_->SetViewport(Viewport{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH), 0, 1});
    // Strips are never joined: two of them leave the gap between them.
    for (float x : {0.0f, 20.0f}) {
        // Pixel centres are at whole coordinates, so corners shifted by half a pixel cover columns
        // x to x + 7 and rows 22 to 25. Joining the strips would fill columns 8 to 19 with
        // connecting triangles.
        const ColorVertex strip[4] = {{x - 0.5f, 21.5f, 0, 1, 0xFF00FFFFu}, {x + 7.5f, 21.5f, 0, 1, 0xFF00FFFFu},
                                      {x - 0.5f, 25.5f, 0, 1, 0xFF00FFFFu}, {x + 7.5f, 25.5f, 0, 1, 0xFF00FFFFu}};
        dev_->DrawPrimitiveUP(Primitive::TriangleStrip, 2, strip, sizeof(ColorVertex));
    }
    // Five lists and two strips, counted as they were issued even if several reach the driver
    // together.
    EXPECT_EQ(before + 7, dev_->DrawCallCount()) << "each call counts";
    auto px = Read();
    const struct {
        uint32_t x, y, want;
        const char* what;
    } cases[] = {
        {4, 4, 0xFF000000u | 0xFF0000u, "the first list where the second does not cover it"},
        {12, 4, 0xFF00FF00u, "the second list over the first"},
        {31, 4, 0xFFFF0000u, "the colour mask of its own draw"},
        {35, 4, 0xFF0000FFu, "the mask set back for the next"},
        {4, 15, 0xFFFF00FFu, "the clear after the list"},
        {20, 15, 0xFFFFFF00u, "the list beside the cleared part"},
        {4, 23, 0xFF00FFFFu, "the first strip"},
        {14, 23, 0xFF000000u, "nothing between the strips"},
        {24, 23, 0xFF00FFFFu, "the second strip"},
    };
    for (const auto& c : cases) EXPECT_EQ(gfxtest::Hex(c.want), gfxtest::Hex(PixelAt(px, kW, c.x, c.y))) << c.what;

    // A uniform given a new value between two lists, and the same value again.
    std::string log;
    Program* tinted = dev_->CreateProgram(gfxtest::kColorVS, kListTintFS, &log);
    ASSERT_NE(nullptr, tinted) << log;
    dev_->SetProgram(tinted);
    const int tint = dev_->GetUniformLocation(tinted, "tint");
    ASSERT_GE(tint, 0);
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    dev_->SetUniform(tint, UniformType::Vec4, red, 1);
    Draw(gfxtest::Quad(0, 30, 8, 38, 0xFFFFFFFFu));
    // The list drawn with red may still be waiting, so it has to go out before the uniform
    // changes; otherwise the first quad would turn green too.
    dev_->SetUniform(tint, UniformType::Vec4, green, 1);
    Draw(gfxtest::Quad(8, 30, 16, 38, 0xFFFFFFFFu));
    // An unchanged value need not end the current list, but the quad after it must still be green.
    dev_->SetUniform(tint, UniformType::Vec4, green, 1);
    Draw(gfxtest::Quad(16, 30, 24, 38, 0xFFFFFFFFu));
    // Back to the first program and to this one: it keeps its value.
    dev_->SetProgram(program_);
    Draw(gfxtest::Quad(24, 30, 32, 38, 0xFF0000FFu));
    dev_->SetProgram(tinted);
    dev_->SetUniform(tint, UniformType::Vec4, green, 1);
    Draw(gfxtest::Quad(32, 30, 40, 38, 0xFFFFFFFFu));
    px = Read();
    EXPECT_EQ(gfxtest::Hex(0xFFFF0000u), gfxtest::Hex(PixelAt(px, kW, 4, 34)));
    EXPECT_EQ(gfxtest::Hex(0xFF00FF00u), gfxtest::Hex(PixelAt(px, kW, 12, 34)));
    EXPECT_EQ(gfxtest::Hex(0xFF00FF00u), gfxtest::Hex(PixelAt(px, kW, 20, 34)));
    EXPECT_EQ(gfxtest::Hex(0xFF0000FFu), gfxtest::Hex(PixelAt(px, kW, 28, 34)));
    EXPECT_EQ(gfxtest::Hex(0xFF00FF00u), gfxtest::Hex(PixelAt(px, kW, 36, 34)));
    // The tinted program is replaced as the current one before its reference is given back.
    dev_->SetProgram(program_);
    tinted->Release();
}

}  // namespace
