// Primitives: squares, wire spheres and after-image ribbons on the null
// device, and a square fade drawn on GL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextTex.h"
#include "tests/engine/test_gfx_util.h"

namespace {

// Builds a graphic over the null device for each test, so that drawing can be checked from the
// calls the device records, without a window or pixels.
class PrimitiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = 320;
        init.renderHeight = 240;
        init.shadowSize = 64;
        // The graphic comes first because the shader system and the shared primitive resources are
        // both set up on its device.
        ASSERT_TRUE(g_.InitOnDevice(gfx::CreateNullDevice(320, 240), init));
        ASSERT_TRUE(NextShader::InitSystem(g_.Device(), false));
        ASSERT_EQ(0, CNextPrimitive::InitShared(g_.Device()));
    }
    void TearDown() override {
        // Takes things down in the reverse order of SetUp: the shared resources and the shader
        // pool go while their device still exists.
        CNextPrimitive::ReleaseShared();
        NextShader::ReleasePool();
        g_.Release();
    }
    // Keeps the recorded calls that begin with "Draw" and drops the rest, so state changes do not
    // disturb the counts. Passing 0 to rfind makes it test the start of the text only.
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        for (const std::string& c : *g_.Device()->RecordedCalls())
            if (c.rfind("Draw", 0) == 0) out.push_back(c);
        return out;
    }
    CNextGraphic g_;
};

TEST_F(PrimitiveTest, SharedEffectHasItsSixTechniquesAndThreeDeclarations) {
    ASSERT_NE(nullptr, CNextPrimitive::Effect());
    for (int i = 0; i < CNextPrimitive::kTechniqueCount; ++i)
        EXPECT_NE(nullptr, CNextPrimitive::TechniqueHandle(i)) << CNextPrimitive::kTechniqueNames[i];
    // Vertex sizes in bytes. The first two declarations end in a 4-byte element and the third in
    // an 8-byte one, so the last elements start at 16, 12 and 16.
    const uint16_t strides[3] = {20, 16, 24};
    for (int i = 0; i < CNextPrimitive::kDeclCount; ++i) {
        gfx::VertexDecl* d = CNextPrimitive::Declaration(i);
        ASSERT_NE(nullptr, d);
        const auto& e = d->Elements();
        // Indexes size - 2 because the final entry closes the list and is not a vertex element.
        EXPECT_EQ(strides[i] - (i == 2 ? 8 : 4), e[e.size() - 2].offset) << "last element of declaration " << i;
    }
    // TearDown releases the shared resources once more after this, so a second release has to be
    // harmless.
    CNextPrimitive::ReleaseShared();
    EXPECT_EQ(nullptr, CNextPrimitive::Effect());
    EXPECT_EQ(nullptr, CNextPrimitive::TechniqueHandle(0));
}

TEST_F(PrimitiveTest, SquareDrawsOneStripUnlessEveryAlphaIsZero) {
    CNextSquare sq;
    EXPECT_FALSE(sq.IsEnabled());
    sq.SetRectXYWH(10, 20, 30, 40);
    // Corner 3 is bottom right: 10 + 30 = 40 across and 20 + 40 = 60 down.
    EXPECT_FLOAT_EQ(40.0f, sq.Vertices()[3].x);
    EXPECT_FLOAT_EQ(60.0f, sq.Vertices()[3].y);
    EXPECT_FLOAT_EQ(20.0f, sq.Vertices()[1].y) << "strip order TL, TR, BL, BR";
    EXPECT_FLOAT_EQ(1.0f, sq.Vertices()[2].rhw);
    sq.SetColor(0x00FF0000u);
    g_.Device()->ClearRecordedCalls();
    sq.Draw(&g_);
    EXPECT_TRUE(Draws().empty()) << "all alpha 0: nothing";
    // Only corner 2 gets an alpha here. One corner above zero is enough for the square to be
    // drawn, and 0.5 * 255 = 127.5 is cut to 127, or 0x7F, with the colour bits kept.
    sq.SetAlpha(0.5f, 2);
    EXPECT_EQ(0x7FFF0000u, sq.Vertices()[2].color) << "0.5 stores 127";
    sq.Draw(&g_);
    ASSERT_EQ(1u, Draws().size());
    // Primitive type 5 is a triangle strip; four corners make 2 triangles, with 20 bytes per
    // vertex.
    EXPECT_EQ("DrawPrimitiveUP 5 2 20", Draws()[0]);
    sq.SetAlphaByte(0xFF);
    EXPECT_EQ(0xFFFF0000u, sq.Vertices()[0].color);
    sq.SetAlpha(-3.0f);
    EXPECT_EQ(0x00FF0000u, sq.Vertices()[1].color) << "below 0 is 0";
}

TEST_F(PrimitiveTest, SphereSlicesAreBoundedAndDrawAsOneLineStrip) {
    // Each case gives the slices asked for and the number really used: requests below 6 are raised
    // to 6 and those above 255 are cut to 255.
    struct Case {
        int slices;
        uint32_t n;
    } cases[] = {{3, 6}, {6, 6}, {16, 16}, {255, 255}, {400, 255}};
    for (const Case& c : cases) {
        CNextSphere s;
        ASSERT_EQ(0, s.Build(g_.Device(), c.slices, 0xFFFFFFFFu, 10.0f)) << c.slices;
        // The limit of 255 follows from 16-bit indices: 255 * 256 = 65280 vertices fit in 65536,
        // while 256 slices would need 256 * 257 = 65792.
        EXPECT_EQ(c.n * (c.n + 1), s.VertexCount()) << c.slices << " slices";
        // A line strip has one line fewer than it has indices, so 6 slices take 4 * 36 = 144
        // indices and make 143 lines.
        EXPECT_EQ(4 * c.n * c.n - 1, s.LineCount()) << c.slices << " slices";
        EXPECT_LE(s.VertexCount(), 65536u) << "16-bit indices reach every vertex";
    }
    CNextSphere s;
    EXPECT_EQ(-1, s.Build(nullptr, 8, 0, 1));
    ASSERT_EQ(0, s.BuildRadius(g_.Device(), 8, 0xFF00FF00u, 5.0f));
    s.SetScale(2, 3, 4);
    s.SetPosition(7, 8, 9);
    // Turns the depth test off for this sphere's draw only; the last check sees that Draw leaves
    // it on for whatever is drawn next.
    s.zEnable = 0;
    g_.Device()->ClearRecordedCalls();
    s.Draw(&g_);
    ASSERT_EQ(1u, Draws().size());
    // Type 3 is a line strip. Eight slices give 8 * 9 = 72 vertices and 4 * 64 - 1 = 255 lines, so
    // this 255 is a line count and not the slice limit.
    EXPECT_EQ("DrawIndexedPrimitive 3 0 72 0 255", Draws()[0]);
    // Scale sits on the diagonal and position in the fourth row, and the position is not
    // multiplied by the scale.
    EXPECT_FLOAT_EQ(2.0f, s.World().m[0][0]);
    EXPECT_FLOAT_EQ(9.0f, s.World().m[3][2]);
    EXPECT_EQ(1u, g_.Device()->GetRenderState(gfx::RS::ZEnable)) << "z test on again afterwards";
}

// A one-member texture list.
struct OneTexture : INextTexArray {
    // Borrowed, not owned: Release below frees nothing, and the test that fills this in releases
    // the texture itself.
    INextTex* tex = nullptr;
    INextTex* Get(uint32_t i) override { return i == 0 ? tex : nullptr; }
    uint32_t GetCount() override { return 1; }
    uint32_t Release() override { return 0; }
};

TEST_F(PrimitiveTest, RibbonFollowsItsPushesAndSpansUFromZeroToOne) {
    CNextSpectrum r;
    EXPECT_EQ(-1, r.Create(0, 2)) << "a capacity below 3 is refused";
    EXPECT_EQ(nullptr, r.Vertices());
    r.Push({1, 2, 3}, {4, 5, 6});  // refused quietly
    g_.Device()->ClearRecordedCalls();
    r.Draw(&g_);
    EXPECT_TRUE(Draws().empty()) << "nothing before a successful Create";

    // The strip holds one top and one bottom vertex per step, top at 2 * i and bottom at 2 * i +
    // 1, so it has 2 * steps vertices.
    const int cap = 4, steps = cap * CNextSpectrum::kStepsPerSegment;
    ASSERT_EQ(0, r.Create(0, cap));
    // Reset puts the whole strip on one point pair yet counts it as a single filled point, so the
    // first strip after it has no stretch from stale positions.
    r.Reset({0, 10, 0}, {0, 0, 0});
    EXPECT_EQ(1, r.Filled());
    for (int i = 0; i < steps; ++i) {
        const NextTexColorVertex& t = r.Vertices()[2 * i];
        const NextTexColorVertex& b = r.Vertices()[2 * i + 1];
        ASSERT_NEAR(10.0f, t.y, 1e-4) << "after a reset one point pair, step " << i;
        ASSERT_NEAR(0.0f, b.y, 1e-4);
        ASSERT_EQ(0.0f, t.u);
        ASSERT_EQ(1.0f, b.v);
        ASSERT_EQ(0xFF00A0FFu, t.color);
        ASSERT_EQ(0xFF0000FFu, b.color);
    }
    // Along x: 0 (the reset) then 1, 2, 3.
    for (int k = 1; k < cap; ++k) r.Push({static_cast<float>(k), 10, 0}, {static_cast<float>(k), 0, 0});
    // The reset point and three pushes make four points, which just fills the capacity.
    EXPECT_EQ(cap, r.Filled());
    const NextTexColorVertex* v = r.Vertices();
    EXPECT_NEAR(0.0f, v[0].x, 1e-4) << "the strip starts at the oldest point";
    EXPECT_NEAR(3.0f, v[2 * (steps - 1)].x, 1e-4) << "and ends at the newest";
    // The number of steps is even, so no step falls exactly halfway. The mean of the two steps
    // around the middle stands in for it.
    EXPECT_NEAR(1.5f, (v[2 * (steps / 2 - 1)].x + v[2 * (steps / 2)].x) / 2, 0.05) << "through the middle";
    // The push before last had 3 filled of 4: its first segment stays at u 0.
    EXPECT_EQ(0.0f, v[0].u);
    EXPECT_NEAR(1.0f, v[2 * (steps - 1)].u, 1e-4) << "the filled part spans u 0..1";
    for (int i = 1; i < steps; ++i) ASSERT_GE(v[2 * i].u, v[2 * (i - 1)].u) << "u never goes back, step " << i;
    // A fifth point pushes out the oldest, so the strip now runs on to x = 4.
    r.Push({4, 10, 0}, {4, 0, 0});
    EXPECT_EQ(cap, r.Filled()) << "the count stops at the capacity";
    EXPECT_NEAR(1.0f, r.Vertices()[2 * (steps - 1)].u, 1e-4);
    // The push that brought the count to capacity still left the first u at 0; only this next one
    // moves it to a single step, 1 / steps. The last stays at 1.
    EXPECT_NEAR(1.0f / steps, r.Vertices()[0].u, 1e-5) << "now every segment takes part";

    // Drawing needs the texture list's member; the offset does not stick.
    g_.Device()->ClearRecordedCalls();
    // Large enough that an offset added to the stored vertices would show at once in the check of
    // x = 4 after the draw.
    r.offset = m3d::Vec3(100, 0, 0);
    CNextSpectrum::SetTextureList(nullptr);
    r.Draw(&g_);
    EXPECT_TRUE(Draws().empty()) << "no texture list: nothing";
    OneTexture list;
    list.tex = g_.TexManager()->Create(4, 4, 1, gfx::Format::A8R8G8B8, 0, nullptr);
    CNextSpectrum::SetTextureList(&list);
    // Numbers count from 0, so 1 is already past the end of a list with one member.
    r.textureNumber = 1;
    r.Draw(&g_);
    EXPECT_TRUE(Draws().empty()) << "a number beyond the list: nothing";
    r.textureNumber = 0;
    r.blend = 1;
    r.Draw(&g_);
    ASSERT_EQ(1u, Draws().size());
    // With a capacity of 4 this is 64 * 4 - 2 = 254 triangles, which a strip makes from 256
    // vertices of 24 bytes.
    EXPECT_EQ("DrawPrimitiveUP 5 " + std::to_string(64 * cap - 2) + " 24", Draws()[0]);
    EXPECT_EQ(static_cast<uint32_t>(gfx::Blend::One), g_.Device()->GetRenderState(gfx::RS::DestBlend)) << "blend kind add";
    EXPECT_NEAR(4.0f, r.Vertices()[2 * (steps - 1)].x, 1e-4) << "offset not kept in the vertices";
    // The list is set for the class and not for one ribbon, so it must be cleared before the local
    // list goes out of scope, or a later draw would follow a dangling pointer.
    CNextSpectrum::SetTextureList(nullptr);
    list.tex->Release();
}

TEST(PrimitiveGl, SquareFadeBlendsOverTheTarget) {
    gfxtest::GlContext ctx;
    ASSERT_TRUE(ctx.Open(64, 64)) << ctx.error;
    gfx::Device* dev = ctx.device.get();
    ASSERT_TRUE(NextShader::InitSystem(dev, false));
    ASSERT_EQ(0, CNextPrimitive::InitShared(dev));
    gfx::Surface* rt = dev->CreateRenderTarget(32, 32, gfx::Format::A8R8G8B8, 0);
    dev->SetRenderTarget(0, rt);
    dev->Clear(gfx::kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
    // The square draws through a graphic; here one over the GL device.
    CNextGraphic g;
    // Ownership of the device moves into the graphic, but the object stays where it is, so the raw
    // pointer dev remains good until g.Release.
    ASSERT_EQ(0, g.CreateOnDevice(std::move(ctx.device)));
    CNextSquare sq;
    // Edges lie half a pixel before the pixel centres at whole coordinates, so -0.5 to 15.5 covers
    // columns 0 to 15 exactly and leaves 16 alone.
    sq.SetRect(-0.5f, -0.5f, 15.5f, 31.5f);  // the left half
    sq.SetColor(0xFF000000u);
    sq.SetAlpha(0.5f);
    dev->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha));
    dev->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha));
    sq.Draw(&g);
    std::vector<uint8_t> px;
    ASSERT_TRUE(dev->ReadPixels(rt, px));
    // Black at alpha 127 over white leaves 255 * (1 - 127 / 255) = 128, or 0x80, in each colour
    // channel.
    EXPECT_TRUE(gfxtest::Near(0xFF808080u, gfxtest::PixelAt(px, 32, 8, 16))) << gfxtest::Hex(gfxtest::PixelAt(px, 32, 8, 16));
    EXPECT_TRUE(gfxtest::Near(0xFF808080u, gfxtest::PixelAt(px, 32, 15, 0)));
    EXPECT_EQ(0xFFFFFFFFu, gfxtest::PixelAt(px, 32, 16, 16)) << "right half untouched";
    // The target, the shared resources and the shaders all belong to the device, so they go before
    // the graphic that now owns it.
    rt->Release();
    CNextPrimitive::ReleaseShared();
    NextShader::ReleasePool();
    g.Release();
}

}  // namespace
