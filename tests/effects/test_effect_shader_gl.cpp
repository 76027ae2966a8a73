// The shared effect shader through the GL driver: every technique draws
// its colour formula on its own layout, a particle scene is one draw call,
// the stencil modes pass where the fighters' marks allow, a masked effect
// model follows the battle's mask selector, and a palette-drawn model takes
// its colours from the palette row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "EffectTestUtil.h"
#include "actor/HitDetect.h"
#include "app/BattleState.h"
#include "effects/Effect3DTask.h"
#include "effects/EffectScene.h"
#include "effects/EffectSetFile.h"
#include "effects/EffectShader.h"
#include "effects/EffectTaskGroup.h"
#include "effects/SmfMotion.h"
#include "engine/NextGraphic.h"
#include "engine/NextBone.h"
#include "engine/NextMesh.h"
#include "engine/NextModel.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/AcbWriter.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/SmfWriter.h"

using namespace fxtest;

namespace {

// The target is a quarter of the 1280 x 768 render space in both directions, so render-space
// points such as (320, 192) land on whole pixels. Both sizes also divide by 8: the middle-half
// quad has its edges exactly at x 80 and 240, y 48 and 144, and the probe points in the tests
// count on that.
constexpr uint32_t kW = 320, kH = 192;

// The layout of the screen technique: x and y are target pixels, already projected, with rhw 1.
// World and view matrices have no part in where such a vertex lands.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// Four floats, one packed colour and two floats: 16 + 4 + 8 bytes. The size is handed to
// DrawPrimitiveUP as the stride, so a new field or padding would shift each vertex after the
// first.
static_assert(sizeof(ScreenVertex) == 28);
// The layout for the techniques that transform their position. It has no rhw, and z is a real
// input: depth for the ordinary techniques, sample spacing for the blur.
struct WorldVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(WorldVertex) == 24);

// Builds a fresh window, graphic and effect shader for each test. A test draws between Begin and
// End; End hands back the finished frame as bytes, from which the tests probe single pixels. Tests
// that mark the stencil do so after Begin, because Begin clears it.
class ShaderGl : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video starts, so it has to be set before the window is
        // made. A driver already named in the environment wins, which allows a run on a real
        // display.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "effects", "effects", 0));
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = init.renderWidth = kW;
        init.clientHeight = init.renderHeight = kH;
        init.shadowSize = 64;
        ASSERT_TRUE(g.Init(init));
        // The order matters: the shader system needs the device that g.Init made, and the effect
        // shader is built on both. A failed ASSERT here skips the test body, though gtest still
        // calls TearDown.
        ASSERT_TRUE(NextShader::InitSystem(g.Device(), true));
        ASSERT_TRUE(EffectShader::Create(&g));
        d = g.Device();
        g.Views()->current = 0;
        CNextView& view = g.Views()->views[0];
        view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        // With identity matrices a world quad from -0.5 to 0.5 covers the same pixels as the
        // screen quad: (-0.5 + 1) / 2 * 320 = 80 on the left and 240 on the right.
        view.aspect = float(kW) / float(kH);
        // World positions are clip positions until a test sets a camera.
        view.projection = view.viewProjection = m3d::Mat4::Identity();
    }
    // Runs before the fixture's members are destroyed, so the shared shader is let go while the
    // device it was made on still exists. It also leaves no shader behind for a following test
    // that expects none.
    void TearDown() override { EffectShader::Release(); }

    // Makes a one-level texture filled with a single colour. The caller holds the reference it
    // returns and either releases it or hands it on to a scene.
    INextTex* Solid(uint32_t w, uint32_t h, uint32_t argb) {
        INextTex* t = g.TexManager()->Create(w, h, 1, gfx::Format::A8R8G8B8, 0, nullptr);
        std::vector<uint32_t> px(size_t(w) * h, argb);
        d->UploadLevel(t->GetTexture(), 0, px.data(), px.size() * 4);
        return t;
    }
    // 256 x 256, rows of 16 texels: row 3 red, the others green.
    INextTex* Palette() {
        INextTex* t = g.TexManager()->Create(256, 256, 1, gfx::Format::A8R8G8B8, 0, nullptr);
        // Palette row n covers texel rows 16n to 16n + 15, so row 3 is y 48 to 63. One colour
        // across the whole width means that a lookup tells which row was read, whatever the index
        // in the model's texture.
        std::vector<uint32_t> px(256 * 256, 0xFF00FF00u);
        for (uint32_t y = 48; y < 64; ++y)
            for (uint32_t x = 0; x < 256; ++x) px[y * 256 + x] = 0xFFFF0000u;
        d->UploadLevel(t->GetTexture(), 0, px.data(), px.size() * 4);
        return t;
    }

    // Starts a frame on opaque black, depth 1 and stencil 0. The stencil tests rely on that 0 for
    // columns without a mark, and the probes outside a quad expect that black.
    void Begin(uint32_t clearFlags = gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil) {
        g.BeginFrame();
        d->Clear(clearFlags, 0xFF000000u, 1.0f, 0);
    }
    // Pixels are read back before EndFrame, while the drawn frame is still in the main target. The
    // checks are EXPECT, not ASSERT: an ASSERT cannot return from a function with a result, and
    // EndFrame must run even if the read fails, or the next Begin would open a frame inside this
    // one.
    std::vector<uint8_t> End(const char* png = nullptr) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
        if (png) {
            EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, png));
        }
        g.EndFrame();
        return px;
    }

    // The middle half of the target as two triangles of the technique's layout.
    void DrawQuad(int32_t technique, uint32_t colour) {
        // The screen layout needs pixels, so the middle half is spelled out from the target's
        // size: x 80 to 240, y 48 to 144. The clip-space quad below covers the same rectangle,
        // which lets one pair of probe points serve both layouts.
        if (technique == EffectShader::k2DUV) {
            const float x0 = kW / 4.0f, x1 = 3 * kW / 4.0f, y0 = kH / 4.0f, y1 = 3 * kH / 4.0f;
            const ScreenVertex v[6] = {{x0, y0, 0.5f, 1, colour, 0, 0}, {x1, y0, 0.5f, 1, colour, 1, 0},
                                       {x1, y1, 0.5f, 1, colour, 1, 1}, {x0, y0, 0.5f, 1, colour, 0, 0},
                                       {x1, y1, 0.5f, 1, colour, 1, 1}, {x0, y1, 0.5f, 1, colour, 0, 1}};
            d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, v, sizeof(ScreenVertex));
            return;
        }
        const float z = technique == EffectShader::kBlur ? 0.0f : 0.5f;  // the blur's z is its spacing
        // Clip space has y up and the texture has v down, so the corners at y +0.5 take v 0. That
        // edge comes out at pixel row (1 - 0.5) / 2 * 192 = 48.
        const WorldVertex v[6] = {{-0.5f, 0.5f, z, colour, 0, 0},  {0.5f, 0.5f, z, colour, 1, 0},
                                  {0.5f, -0.5f, z, colour, 1, 1},  {-0.5f, 0.5f, z, colour, 0, 0},
                                  {0.5f, -0.5f, z, colour, 1, 1},  {-0.5f, -0.5f, z, colour, 0, 1}};
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, v, sizeof(WorldVertex));
    }

    // Pixel columns [x0, x1) of the whole height get stencil value ref.
    void MarkStencil(float x0, float x1, uint32_t ref) {
        using gfx::RS;
        // The test passes everywhere and replaces the stored value with ref, so the quad writes
        // its mark whatever was there. Colour writes are off, which keeps the marks out of the
        // picture that is compared later.
        d->SetRenderState(RS::StencilEnable, 1);
        d->SetRenderState(RS::StencilFunc, uint32_t(gfx::Cmp::Always));
        d->SetRenderState(RS::StencilPass, uint32_t(gfx::StencilOp::Replace));
        d->SetRenderState(RS::StencilRef, ref);
        d->SetRenderState(RS::StencilWriteMask, 255);
        d->SetRenderState(RS::ColorWriteEnable, 0);
        EffectScene s;
        s.technique = EffectShader::k2DUV;
        // A failed ASSERT returns from this helper alone; the calling test goes on with its marks
        // missing. Here and in the tests the calls nest: EffectShader::BeginPass, then Begin and
        // BeginPass of the shader, the draw, and the three ends in reverse.
        ASSERT_TRUE(EffectShader::BeginPass(s, nullptr, &g));
        NextShader* fx = EffectShader::Shader();
        uint32_t passes = 0;
        fx->Begin(&passes);
        fx->BeginPass(0);
        // Pixel centres lie on integers: the rows reach a pixel past each edge.
        const float y0 = -1.0f, y1 = float(kH) + 1.0f;
        const ScreenVertex v[6] = {{x0, y0, 0.5f, 1, ~0u, 0, 0}, {x1, y0, 0.5f, 1, ~0u, 1, 0},
                                   {x1, y1, 0.5f, 1, ~0u, 1, 1}, {x0, y0, 0.5f, 1, ~0u, 0, 0},
                                   {x1, y1, 0.5f, 1, ~0u, 1, 1}, {x0, y1, 0.5f, 1, ~0u, 0, 1}};
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, v, sizeof(ScreenVertex));
        fx->EndPass();
        fx->End();
        EffectShader::EndPass(&g);
        // Colour writes must come back on or the draw that follows would leave the target black.
        // The test is switched off as well, which is what stencil mode 0 later relies on.
        // Function, reference and write mask stay as set here, so a later stencil user has to set
        // its own.
        d->SetRenderState(RS::ColorWriteEnable, 0xF);
        d->SetRenderState(RS::StencilPass, uint32_t(gfx::StencilOp::Keep));
        d->SetRenderState(RS::StencilEnable, 0);
    }

    NextWindow window;
    CNextGraphic g;
    gfx::Device* d = nullptr;
};

// Builds an opaque colour. The parts are not masked, so each must be 0 to 255; a larger one would
// spill into its neighbour.
uint32_t Argb(uint32_t r, uint32_t gr, uint32_t b) { return 0xFF000000u | r << 16 | gr << 8 | b; }

}  // namespace

// Needs no device, so it runs without the fixture. Indices outside the table, here 11 and -1, give
// -1 instead of a layout.
TEST(EffectShaderTables, LayoutsByTechnique) {
    struct Case {
        int32_t technique, declaration;
    } cases[] = {{0, EffectShader::kScreenDecl},    {4, EffectShader::kWorldDecl}, {7, EffectShader::kBillboardDecl},
                 {8, EffectShader::kBillboardDecl}, {1, EffectShader::kWorldDecl}, {10, EffectShader::kWorldDecl},
                 {11, -1},                          {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(c.declaration, EffectShader::DeclarationOf(c.technique)) << c.technique;
    EXPECT_STREQ("TechSparkleEffectMul", EffectShader::TechniqueName(8));
    EXPECT_STREQ("TechEffectBlur", EffectShader::TechniqueName(10));
    // Holds in any test order because the fixture's TearDown releases the shader.
    EXPECT_FALSE(EffectShader::SelectTechnique(1, nullptr)) << "no shader, nothing selected";
}

// Draws one quad per technique with the same inputs and compares its centre with a value worked
// out by hand. Techniques 7 and 8 are left out of the cases: they use the billboard layout, which
// DrawQuad does not build, and the particle scene test draws billboards.
TEST_F(ShaderGl, EveryTechniqueDrawsItsColourFormula) {
    for (int32_t i = 0; i < EffectShader::kTechniqueCount; ++i)
        EXPECT_NE(nullptr, EffectShader::TechniqueHandle(i)) << EffectShader::TechniqueName(i);
    INextTex* grey = Solid(8, 8, 0xFF808080u);
    INextTex* screen = Solid(8, 8, 0xFF40C0FFu);
    INextTex* palette = Palette();
    // Vertex (1, 0, 1, 1), multiply (1, 1, 0.5, 1), add (0, 0.25, 0, 0).
    const uint32_t vertex = 0xFFFF00FFu;
    // For 0 to 3 the result is texture x vertex x multiply + add: red 128, green 128 x 0 + 0.25 x
    // 255 = 64, blue 128 x 0.5 = 64. For 4 to 6 the palette's red takes the texture's place,
    // giving 255, 64, 0. The refraction ignores multiply and add: (64, 192, 255) x (1, 0, 1). The
    // smear also ignores the vertex colour: alpha 128 / 255 halves the frame to 32, 96, 128.
    struct Case {
        int32_t technique;
        uint32_t want;
    } cases[] = {
        {0, Argb(128, 64, 64)},  {1, Argb(128, 64, 64)},  {2, Argb(128, 64, 64)},  {3, Argb(128, 64, 64)},
        {4, Argb(255, 64, 0)},   {5, Argb(255, 64, 0)},   {6, Argb(255, 64, 0)},
        // The refraction: the frame behind x the vertex colour; the smear: the
        // frame's average at the texel's blue as alpha, over black.
        {9, Argb(64, 0, 255)},   {10, Argb(32, 96, 128)},
    };
    for (const Case& c : cases) {
        Begin();
        EffectScene s;
        // One reference for the scene of this turn, so that the one from Solid is still there for
        // the Release after the loop.
        grey->AddRef();
        s.texture = grey;
        s.technique = c.technique;
        s.blend = 0;
        s.mul[2] = 0.5f;
        s.add[1] = 0.25f;
        ASSERT_TRUE(EffectShader::BeginPass(s, nullptr, &g)) << c.technique;
        NextShader* fx = EffectShader::Shader();
        // Row 3 of the palette, as a model with palette row 3 asks for.
        const float anime[4] = {0.0f, (3 * 16 + 8) / 256.0f, 0, 0};
        // The palette, screen and bone inputs are set for each technique, whether it reads them or
        // not, which keeps the cases alike. They are set before the shader's Begin and BeginPass,
        // so the pass starts with them in place.
        fx->SetFloatArray(SEMID_ARGV4, anime, 4);
        fx->SetTexture(SEMID_TEX_STAGE5, palette->GetTexture());
        fx->SetTexture(SEMID_TEX_STAGE6, screen->GetTexture());
        // The skinned technique: one bone, the identity.
        const m3d::Mat4 identity = m3d::Mat4::Identity();
        fx->SetMatrixArray(SEMID_MAT_WORLDMATRIXARRAY, &identity, 1);
        fx->SetMatrix(SEMID_MAT_VIEWPROJECTION, identity);
        fx->SetMatrix(SEMID_MAT_WORLD, identity);
        fx->SetInt(SEMID_BONE_NUM, 0);
        uint32_t passes = 0;
        fx->Begin(&passes);
        ASSERT_EQ(0, fx->BeginPass(0));
        DrawQuad(c.technique, vertex);
        fx->EndPass();
        fx->End();
        EffectShader::EndPass(&g);
        const std::vector<uint8_t> px = End(c.technique == 4 ? "effect_shader_palette.png" : nullptr);
        // The centre lies inside the quad and (5, 5) outside the rectangle that starts at (80,
        // 48). The second probe catches a technique that fills the whole target. The tolerance of
        // 3 covers rounding in the byte and float conversions.
        const uint32_t centre = gfxtest::PixelAt(px, kW, kW / 2, kH / 2);
        const uint32_t outside = gfxtest::PixelAt(px, kW, 5, 5);
        EXPECT_TRUE(gfxtest::Near(c.want, centre, 3))
            << EffectShader::TechniqueName(c.technique) << ": " << gfxtest::Hex(centre);
        EXPECT_TRUE(gfxtest::Near(0xFF000000u, outside)) << EffectShader::TechniqueName(c.technique);
    }
    grey->Release();
    screen->Release();
    palette->Release();
}

TEST_F(ShaderGl, AParticleSceneIsOneDrawCallInEitherTechniqueAndPass) {
    INextTex* grey = Solid(8, 8, 0xFF808080u);
    // Mind the flag's sense: passFlag 1 draws the shader's pass 0 and passFlag 0 its pass 1. In
    // pass 1 the texture's colour drops out, leaving vertex x multiply + add: red 255, green 0 +
    // 64, blue 255 x 0.5 = 128.
    struct Case {
        int32_t additive, passFlag;
        uint32_t want;
        const char* what;
    } cases[] = {
        {1, 1, Argb(128, 64, 64), "adding, pass 0: the texture's colours"},
        {0, 1, Argb(128, 64, 64), "multiplying at full alpha, pass 0"},
        {1, 0, Argb(255, 64, 128), "pass 1: the vertex colour in the texture's shape"},
    };
    for (const Case& c : cases) {
        EffectParticleScene scene;
        grey->AddRef();
        scene.texture = grey;
        scene.blend = 0;
        scene.additive = c.additive;
        scene.passFlag = c.passFlag;
        scene.mul[2] = 0.5f;
        scene.add[1] = 0.25f;
        constexpr int32_t kQuads = 40;
        // AllocQuads returns a primitive count, not a quad count: 40 quads have 160 vertices, and
        // one strip of 160 vertices has 158 triangles. Keeping them in one strip is what lets the
        // scene go out in a single draw.
        ASSERT_EQ(kQuads * 4 - 2, scene.AllocQuads(kQuads));
        // One quad of 1 x 1 about the centre (the projection is the
        // identity, so that is the middle half of the target); the others
        // are small and stacked behind it.
        BillboardQuad::Set(&scene.Quads()[0], 0, 0, 0.5f, 1.0f, 1.0f, 1.0f, 0xFFFF00FFu);
        for (int32_t q = 1; q < kQuads; ++q)
            BillboardQuad::Set(&scene.Quads()[q], 0, 0, 0.6f, 0.1f, 0.1f, 1.0f, 0xFFFF00FFu);
        const float centre[3] = {0, 0, 0};
        scene.SetTransform(1.0f, centre, kQuads, 0, nullptr);
        Begin();
        // The device's counter keeps running, so the test compares it before and after. It is read
        // after Begin, which leaves the frame's setup out of the difference.
        const uint32_t before = d->DrawCallCount();
        scene.Draw(&g);
        EXPECT_EQ(1u, d->DrawCallCount() - before) << c.what;
        const std::vector<uint8_t> px = End();
        // The small quads reach 0.05 x 160 = 8 pixels sideways and about 5 up and down from the
        // centre. Ten pixels off in both directions, the probe sees the large quad alone, so
        // blending with the stack cannot change the colour.
        const uint32_t mid = gfxtest::PixelAt(px, kW, kW / 2 + 10, kH / 2 + 10);
        EXPECT_TRUE(gfxtest::Near(c.want, mid, 3)) << c.what << ": " << gfxtest::Hex(mid);
        EXPECT_TRUE(gfxtest::Near(0xFF000000u, gfxtest::PixelAt(px, kW, kW / 8, kH / 2))) << c.what;
        // The quad's corner is at (80, 48), so this probe at (83, 51) lies just inside it. A quad
        // whose corners were scaled or offset wrongly could still cover the middle but would miss
        // this point.
        EXPECT_TRUE(gfxtest::Near(c.want, gfxtest::PixelAt(px, kW, kW / 4 + 3, kH / 4 + 3), 3))
            << c.what << ": the corner offsets reach the quad's top left";
    }
    // Nothing to draw: no texture, or no quads.
    EffectParticleScene empty;
    empty.AllocQuads(4);
    // The count is set by hand, so the missing texture is what stops this draw.
    empty.quadCount = 4;
    Begin();
    const uint32_t before = d->DrawCallCount();
    empty.Draw(&g);
    EXPECT_EQ(0u, d->DrawCallCount() - before);
    End();
    grey->Release();
}

// Marks four columns with different stencil values, draws white over the whole target under one
// mode and counts lit samples per column. The marks lie on both sides of the modes' references, 32
// and 128, so a wrong reference or comparison changes which columns light up.
TEST_F(ShaderGl, StencilModesPassWhereTheMarksAllow) {
    INextTex* white = Solid(8, 8, 0xFFFFFFFFu);
    // Four columns of stencil 0, 16, 64 and 200.
    const uint32_t marks[4] = {0, 16, 64, 200};
    // The reference stands on the left of the comparison. In mode 2, 32 > 0 and 32 > 16 pass while
    // 32 > 64 and 32 > 200 fail, so the first two columns are drawn.
    struct Case {
        int32_t mode;
        bool columns[4];
    } cases[] = {
        {0, {true, true, true, true}},     // no test
        {1, {true, false, false, false}},  // 0 equal
        {2, {true, true, false, false}},   // 32 greater
        {3, {true, true, true, false}},    // 128 greater
        {9, {true, false, false, false}},  // 0 greater-or-equal
    };
    for (const Case& c : cases) {
        Begin();
        // Marking comes first because MarkStencil changes the stencil states and ends with the
        // test off. A mode set before it would be lost, and mode 0 needs that off state, as no
        // call is made for it.
        for (int i = 0; i < 4; ++i) MarkStencil(i * kW / 4.0f, (i + 1) * kW / 4.0f, marks[i]);
        if (c.mode != 0) EffectModel::SetStencilMode(d, c.mode);
        EffectScene s;
        white->AddRef();
        s.texture = white;
        s.technique = EffectShader::k2DUV;
        s.blend = 0;
        ASSERT_TRUE(EffectShader::BeginPass(s, nullptr, &g));
        NextShader* fx = EffectShader::Shader();
        uint32_t passes = 0;
        fx->Begin(&passes);
        fx->BeginPass(0);
        const float x0 = -1.0f, x1 = float(kW) + 1.0f, y0 = -1.0f, y1 = float(kH) + 1.0f;
        const ScreenVertex v[6] = {{x0, y0, 0.5f, 1, ~0u, 0, 0}, {x1, y0, 0.5f, 1, ~0u, 1, 0},
                                   {x1, y1, 0.5f, 1, ~0u, 1, 1}, {x0, y0, 0.5f, 1, ~0u, 0, 0},
                                   {x1, y1, 0.5f, 1, ~0u, 1, 1}, {x0, y1, 0.5f, 1, ~0u, 0, 1}};
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, v, sizeof(ScreenVertex));
        fx->EndPass();
        fx->End();
        EffectShader::EndPass(&g);
        // The mode's render states outlive the pass, so the test is switched off by hand before
        // the frame is read and the next case begins.
        d->SetRenderState(gfx::RS::StencilEnable, 0);
        const std::vector<uint8_t> px = End(c.mode == 3 ? "effect_stencil_mode3.png" : nullptr);
        for (int col = 0; col < 4; ++col) {
            // Samples every fourth pixel and stays two pixels clear of the column's edges, where
            // rounding could put a pixel on either side.
            uint32_t lit = 0;
            for (uint32_t y = 0; y < kH; y += 4)
                for (uint32_t x = col * kW / 4 + 2; x < (col + 1) * kW / 4 - 2; x += 4)
                    if ((gfxtest::PixelAt(px, kW, x, y) & 0xFFu) > 0x80u) ++lit;
            // The number of samples the loops visit: 48 rows times (80 - 4 + 3) / 4 = 19 columns,
            // 912 in all. A column must be lit in full or not at all; one that is partly covered
            // fails either way.
            const uint32_t all = (kH / 4) * ((kW / 4 - 4 + 3) / 4);
            EXPECT_EQ(c.columns[col] ? all : 0u, lit) << "mode " << c.mode << ", column " << col;
        }
    }
    white->Release();
}

TEST_F(ShaderGl, AMaskedModelFollowsTheSelectorAndAPaletteModelItsRow) {
    ASSERT_TRUE(CNextAffMesh::CreateShared(&g));
    CNextView& view = g.Views()->views[0];
    view.eye = m3d::Vec3(0.0f, 0.0f, -20.0f);
    view.target = m3d::Vec3(0.0f, 0.0f, 0.0f);
    // Works out the view's matrices from eye and target and so replaces the identity matrices from
    // SetUp. The Project call below has to come after it.
    view.Apply(true);
    // The draw target is shared by the effects, not held by one of them. It must be in place
    // before the effects are made and is set back to null at the end, because g goes away with the
    // fixture.
    SetEffectDrawTargets(&g, nullptr);

    EffectSetBuilder b;
    // Masked to the fighter of side 0 (mask mode 1): red added over the cube.
    const int32_t masked = b.AddPlain3D("", 100, 4.0f, EffectDefFlag::MaskPlayer, 0xFF000000u);
    const int32_t painted = b.AddPlain3D("", 100, 4.0f, 0, 0xFF000000u);
    b.Entry(painted).models[0].extraObject = b.AddExtraObject(Palette());
    // The same model keyed by its motion's palette track to row 3.
    SmfMotion rowThree;
    {
        kit::SmfDesc k;
        // Both ends of the track hold row 3, so the result does not depend on the frame at which
        // the model is sampled.
        k.Key(SmfTrack::Palette, 0, 0.0f, 0, 0, 0, 3).Key(SmfTrack::Palette, 40, 0.0f, 0, 0, 0, 3);
        const kit::Bytes image = kit::WriteSmf(k);
        ASSERT_TRUE(rowThree.Load(image.data(), image.size()));
    }
    const int32_t keyed = b.AddPlain3D("", 100, 4.0f, 0, 0xFF000000u);
    {
        EffectModelDef& d = b.Entry(keyed).models[0];
        d.extraObject = b.AddExtraObject(Palette());
        d.motion = 0;
        d.motionFrames = {40.0f};
        d.keyframes = {&rowThree};
    }
    CNextSceneManager head;
    // The pixel where the world origin lands. The effects are made there, so the probes follow the
    // camera instead of assuming the middle of the target.
    const m3d::Vec3 p = m3d::Project(m3d::Vec3{0, 0, 0}, view.CurrentViewport(), view.projection, view.view,
                                     m3d::Mat4::Identity());
    const uint32_t cx = uint32_t(p.x), cy = uint32_t(p.y);
    // One game frame and its picture. The effects step first, then the frame is cleared and
    // marked, and the models are updated and drawn last. The marks have to lie between the clear
    // and the draw, or the mask would test against 0 everywhere.
    auto frame = [&](Fx& fx) {
        fx.Frame();
        Begin();
        // The left half of the target carries no mark, the right half 200.
        MarkStencil(float(kW / 2), float(kW), 200);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        return End();
    };
    {
        Fx fx(b.Build());
        fx.factory->SetTarget(fx.manager, &head);
        EffectEvent e = fx.Event(masked);
        // The model itself is black on a black ground; this added red is what makes it visible to
        // the probes.
        e.colour[1] = 0x00FF0000u;
        ASSERT_NE(nullptr, fx.Make(e));
        // (selector, left of the centre drawn, right drawn): selector 0 and
        // mask mode 1 test nothing; 1 gives stencil mode 3 (128 greater than
        // the mark); 2 tests nothing.
        struct Case {
            int32_t selector;
            bool left, right;
        } cases[] = {{0, true, true}, {1, true, false}, {2, true, true}};
        for (const Case& c : cases) {
            // Resets the whole battle state before each selector, so that a case starts from the
            // same state and not from the one before.
            InitBattleState();
            GetBattleState().maskSelector = c.selector;
            const std::vector<uint8_t> px = frame(fx);
            auto red = [&](uint32_t x) { return ((gfxtest::PixelAt(px, kW, x, cy) >> 16) & 0xFFu) > 0xA0u; };
            EXPECT_EQ(c.left, red(cx - 8)) << "selector " << c.selector;
            EXPECT_EQ(c.right, red(cx + 8)) << "selector " << c.selector;
        }
        InitBattleState();
        // The effects share one spot on the screen, so the old one has to be gone before the next
        // is made. Two frames are run after the kill and before the next Make.
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();

        // The palette model: its black texture reads the palette's first
        // colour of row 0 (green), then of row 3 (red).
        IEffect* pe = fx.Make(painted);
        ASSERT_NE(nullptr, pe);
        std::vector<uint8_t> px = frame(fx);
        EXPECT_TRUE(gfxtest::Near(0xFF00FF00u, gfxtest::PixelAt(px, kW, cx, cy), 3))
            << gfxtest::Hex(gfxtest::PixelAt(px, kW, cx, cy));
        EXPECT_TRUE(gfxtest::Near(0xFF000000u, gfxtest::PixelAt(px, kW, 3, 3)));
        // The cast is unchecked. It fits an entry with a single 3D model; an entry with several
        // members gives an EffectTaskGroup instead, and its parts must be fetched one by one.
        auto* model = static_cast<Effect3DTask*>(pe)->GetInstance();
        ASSERT_NE(nullptr, model);
        // Changed on the live model without making it again: the row is read at draw time, so the
        // next picture already shows row 3.
        model->Model().paletteRow = 3;
        px = frame(fx);
        EXPECT_TRUE(gfxtest::Near(0xFFFF0000u, gfxtest::PixelAt(px, kW, cx, cy), 3))
            << gfxtest::Hex(gfxtest::PixelAt(px, kW, cx, cy));
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();

        // The keyed model takes row 3 from its data, nothing set by hand.
        IEffect* ke = fx.Make(keyed);
        ASSERT_NE(nullptr, ke);
        for (int i = 0; i < 3; ++i) px = frame(fx);
        auto* keyedModel = static_cast<Effect3DTask*>(ke)->GetInstance();
        ASSERT_NE(nullptr, keyedModel);
        EXPECT_EQ(3, keyedModel->Model().paletteRow);
        // The middle of row 3 again, 56 / 256, the same value the technique test passes to the
        // shader by hand.
        EXPECT_FLOAT_EQ(0.21875f, keyedModel->Model().PaletteRowCoord());
        EXPECT_TRUE(gfxtest::Near(0xFFFF0000u, gfxtest::PixelAt(px, kW, cx, cy), 3))
            << "the keyed row's colour: " << gfxtest::Hex(gfxtest::PixelAt(px, kW, cx, cy));
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();
    }
    SetEffectDrawTargets(nullptr, nullptr);
    CNextAffMesh::DestroyShared();
}

// Draws one model under two quite different cameras and expects it at the same pixels, then checks
// that the draw has put the camera's matrix back.
TEST_F(ShaderGl, AScreenModeModelDrawsAtItsRenderSpacePointWhateverTheCamera) {
    ASSERT_TRUE(CNextAffMesh::CreateShared(&g));
    CNextView& view = g.Views()->views[0];
    SetEffectDrawTargets(&g, nullptr);
    EffectSetBuilder b;
    const int32_t cube = b.AddPlain3D("", 100, 40.0f, 0, 0xFF000000u);
    EffectModelDef& def = b.Entry(cube).models[0];
    def.positionMode = 1;
    def.offset[0] = 320.0f, def.offset[1] = 192.0f, def.offset[2] = 0.0f;
    CNextSceneManager head;
    {
        Fx fx(b.Build());
        fx.factory->SetTarget(fx.manager, &head);
        // The render space (1280 x 768, the middle at (0, 0), y up) over
        // this target: (320, 192) is pixel (240, 48), the half size 10 pixels.
        const uint32_t px0 = kW / 2 + 320 * kW / 1280, py0 = kH / 2 - 192 * kH / 768, half = 40 * kW / 1280;
        // The second camera is far off, raised and turned. A position or size that still depended
        // on the view would move or shrink the cube away from the probes.
        struct Eye {
            m3d::Vec3 eye, target;
        } eyes[] = {{{0, 0, -20}, {0, 0, 0}}, {{300, 80, -500}, {-40, 10, 0}}};
        EffectEvent e = fx.Event(cube);
        e.colour[1] = 0x00FF0000u;
        ASSERT_NE(nullptr, fx.Make(e));
        for (const Eye& v : eyes) {
            view.eye = v.eye;
            view.target = v.target;
            view.Apply(true);
            // Copied before the draw, since a screen-mode model draws with another projection in
            // the shared view. The later memcmp is bytewise, so the matrix must be put back as it
            // was and not merely recalculated to something close.
            const m3d::Mat4 cameraViewProjection = view.viewProjection;
            fx.Frame();
            Begin();
            head.UpdateAll(&g);
            head.DrawAll(&g);
            const std::vector<uint8_t> px = End(v.eye.x == 0 ? "effects_screen_mode_3d.png" : nullptr);
            auto red = [&](uint32_t x, uint32_t y) { return ((gfxtest::PixelAt(px, kW, x, y) >> 16) & 0xFFu) > 0xA0u; };
            // With a half size of 10, offsets of 7 must be red and offsets of 14 must not. The gap
            // of a few pixels leaves room for rounding at the edges and still pins down both place
            // and size.
            struct Case {
                int32_t dx, dy;
                bool inside;
            } cases[] = {{0, 0, true},  {int32_t(half) - 3, int32_t(half) - 3, true}, {-int32_t(half) + 3, 0, true},
                         {int32_t(half) + 4, 0, false}, {0, -int32_t(half) - 4, false}};
            for (const Case& c : cases)
                EXPECT_EQ(c.inside, red(uint32_t(int32_t(px0) + c.dx), uint32_t(int32_t(py0) + c.dy)))
                    << "eye " << v.eye.x << ": (" << c.dx << ", " << c.dy << ")";
            EXPECT_FALSE(red(kW / 2, kH / 2)) << "nothing at the world origin";
            EXPECT_EQ(0, std::memcmp(&cameraViewProjection, &g.Views()->views[0].viewProjection, sizeof(m3d::Mat4)))
                << "the camera comes back after the draw";
        }
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();
    }
    SetEffectDrawTargets(nullptr, nullptr);
    CNextAffMesh::DestroyShared();
}

// Walks the shared shader through made, made again, released, made by a draw and failed to make.
// The order of the steps is the test: each relies on the state the one before has left.
TEST_F(ShaderGl, ReleaseFreesAllThreeLayoutsAndTheNextDrawMakesItAfresh) {
    for (int32_t i = 0; i < EffectShader::kDeclCount; ++i) EXPECT_NE(nullptr, EffectShader::Decl(i)) << i;
    ASSERT_TRUE(EffectShader::Create(&g)) << "a second Create releases the first shader";
    EXPECT_NE(nullptr, EffectShader::Decl(EffectShader::kBillboardDecl));
    EffectShader::Release();
    EXPECT_FALSE(EffectShader::IsReady());
    for (int32_t i = 0; i < EffectShader::kDeclCount; ++i) EXPECT_EQ(nullptr, EffectShader::Decl(i)) << i;
    EXPECT_FALSE(EffectShader::SelectTechnique(1, nullptr)) << "no graphic, no shader";
    EXPECT_FALSE(EffectShader::IsReady());
    EffectParticleScene scene;
    // The reference from Solid passes to the scene, so unlike the other tests there is no AddRef
    // and no Release here.
    scene.texture = Solid(8, 8, 0xFFFFFFFFu);
    scene.AllocQuads(1);
    // AllocQuads makes room but does not set the count to draw. Quad and count are both filled in,
    // so that a missing shader is the one thing left for Draw to deal with.
    BillboardQuad::Set(&scene.Quads()[0], 0, 0, 0.5f, 1.0f, 1.0f, 1.0f, ~0u);
    scene.quadCount = 1;
    Begin();
    const uint32_t calls = d->DrawCallCount();
    scene.Draw(&g);
    EXPECT_EQ(calls + 1, d->DrawCallCount()) << "the first draw makes the shader again";
    End();
    EXPECT_TRUE(EffectShader::IsReady());
    for (int32_t i = 0; i < EffectShader::kDeclCount; ++i) EXPECT_NE(nullptr, EffectShader::Decl(i)) << i;
    // The shader was ready just before, so the IsReady check after this shows that a failed Create
    // also drops the old shader and does not leave it in use.
    EXPECT_FALSE(EffectShader::Create(nullptr)) << "no device";
    EXPECT_FALSE(EffectShader::IsReady());
}

// Sends a model with a bending motion through the set writer and reader, then reads the angle of
// its bone while it plays. The second part makes the effect again to check that reused models do
// not carry the motion over to the wrong member.
TEST_F(ShaderGl, AModelEffectPlaysItsRecordsSkeletalMotionFromTheSetFiles) {
    SetEffectDrawTargets(&g, nullptr);
    EffectSetBuilder b;
    const int32_t n = b.AddEntry(1);
    EffectModelDef& def = b.AddModel(n, "bar");
    def.modelImage = b.AddModelImage(kit::SkinnedBar());
    def.motion = 0;
    def.endMode = EffectEndMode::Loop;
    EffectModelMotion bend;
    bend.motionFile = b.AddMotionImage(kit::BendMotion());
    def.motionTable = {bend};
    // A second member of the same model that stands still.
    EffectModelDef& still = b.AddModel(n, "bar");
    // The first model is fetched again by index: adding the second may have moved the list's
    // storage, so def should not be used past that point. Both members name the same image.
    still.modelImage = b.Entry(n).models[0].modelImage;
    kit::EffectSetFiles files;
    std::string error;
    ASSERT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
    EffectSetFile::Images in;
    // Images holds plain pointers into files.base, so files has to stay alive for as long as in is
    // read from.
    in.base = files.base.data();
    in.baseSize = files.base.size();
    auto set = EffectSetFile::Read(in, g.TexManager(), &error);
    ASSERT_NE(nullptr, set) << error;
    ASSERT_EQ(1u, set->motionImages.size());
    ASSERT_EQ(1u, set->entries[0].models[0].motionFrames.size());
    EXPECT_FLOAT_EQ(30.0f, set->entries[0].models[0].motionFrames[0]) << "the motion's length from its header";
    CNextSceneManager head;
    {
        Fx fx(set);
        fx.factory->SetTarget(fx.manager, &head);
        // Gives the 3D task of one group member, or null if the effect is no group, the index is
        // past the end or the part is of another kind. The inner g hides the fixture's graphic.
        auto member = [](IEffect* group, int32_t i) -> Effect3DTask* {
            auto* g = dynamic_cast<EffectTaskGroup*>(group);
            IEffect* part = g && i < g->GetPartCount() ? g->GetPart(i) : nullptr;
            return part ? dynamic_cast<Effect3DTask*>(part->AsTask()) : nullptr;
        };
        IEffect* group = fx.Make(0);
        Effect3DTask* e = member(group, 0);
        ASSERT_NE(nullptr, e);
        EffectModelInstance* inst = e->GetInstance();
        ASSERT_NE(nullptr, inst);
        ASSERT_NE(nullptr, inst->DrawModel());
        CNextKinetic& k = inst->DrawModel()->Kinetic();
        const int32_t tip = k.FindBone("tip");
        ASSERT_GE(tip, 0);
        // The tip turns 0 to 90 degrees about z over the motion's 30 frames:
        // its x axis leans from +x toward +y.
        float lean[3] = {};
        const int32_t at[3] = {1, 15, 29};
        for (int32_t f = 0, i = 0; f < 30 && i < 3; ++f) {
            fx.Frame();
            // The y part of the bone's x axis is the sine of its turn: about 0 at the start, about
            // 0.71 near frame 15 (45 degrees) and close to 1 at frame 29. Sampling stops before
            // frame 30, where the looping motion would start over.
            if (f + 1 == at[i]) lean[i++] = k.GetWorldMatrix(uint32_t(tip))->m[0][1];
        }
        EXPECT_NEAR(0.0f, lean[0], 0.1f);
        EXPECT_GT(lean[1], 0.5f);
        EXPECT_GT(lean[2], lean[1]);
        EXPECT_EQ(0, k.GetMotionIndex());
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();
        // Spawned again, the members reuse the two drawn copies: the still
        // one never keeps the motion the other left on its copy.
        IEffect* again = fx.Make(0);
        fx.Frame();
        int32_t stillSeen = 0;
        for (int32_t i = 0; i < 2; ++i) {
            Effect3DTask* t = member(again, i);
            if (!t || !t->GetInstance() || !t->GetInstance()->DrawModel()) continue;
            // The member number is asked for and not taken from i, and it tells which one should
            // be animated: member 0 has the motion, member 1 has none.
            const bool animated = t->GetInstance()->GetMember() == 0;
            EXPECT_EQ(animated, t->GetInstance()->DrawModel()->Kinetic().GetCurrentMotion() != nullptr)
                << "member " << t->GetInstance()->GetMember();
            if (!animated) ++stillSeen;
        }
        // Members without a drawn model are skipped above, so this count makes sure that the still
        // one was really checked.
        EXPECT_EQ(1, stillSeen);
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();
    }
    SetEffectDrawTargets(nullptr, nullptr);
}

// Runs the hit pass over two effects whose collision spheres come from their motion records. It is
// repeated for a set prepared with the graphic present and for one prepared without it.
TEST_F(ShaderGl, AModelEffectsAttackSetHitsAnotherEffectsBodyInTheHitPass) {
    SetEffectDrawTargets(&g, nullptr);
    // Entry 0 carries an attack sphere of radius 2 on its bar's tip, entry
    // 1 a body sphere of radius 2 on its root; both play the bend motion.
    EffectSetBuilder b;
    const int32_t bar = b.AddModelImage(kit::SkinnedBar());
    const int32_t bend = b.AddMotionImage(kit::BendMotion());
    const int32_t attackSet = b.AddCollisionImage(kit::WriteAcb({{"tip", 0, 2.0f, 0, 0, 0}}));
    const int32_t bodySet = b.AddCollisionImage(kit::WriteAcb({{"root", 0, 2.0f, 0, 0, 0}}));
    for (int32_t list : {0, 1}) {
        const int32_t n = b.AddEntry(1);
        EffectModelDef& def = b.AddModel(n, list == 0 ? "swing" : "target");
        def.modelImage = bar;
        def.motion = 0;
        def.endMode = EffectEndMode::Loop;
        EffectModelMotion record;
        record.motionFile = bend;
        // List 0 is the attack set and list 1 the body set. An entry fills one of them and leaves
        // the other unset, which is why the checks below expect a null body on the swing and a
        // null attack on the target.
        record.collisionImage[list] = list == 0 ? attackSet : bodySet;
        def.motionTable = {record};
    }
    kit::EffectSetFiles files;
    std::string error;
    ASSERT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
    EffectSetFile::Images in;
    in.base = files.base.data();
    in.baseSize = files.base.size();
    auto set = EffectSetFile::Read(in, g.TexManager(), &error);
    ASSERT_NE(nullptr, set) << error;
    // The same set made ready before the graphic was there: its collision
    // sets, made without the model's bones, are bound to them once the
    // model is built.
    std::shared_ptr<const EffectSetDesc> early = EffectSetFile::Read(in, g.TexManager(), &error);
    ASSERT_NE(nullptr, early) << error;
    // The target is taken away just for PrepareSlots, so the slots are made with no graphic to
    // build models on, and is put back before the first effect is spawned.
    SetEffectDrawTargets(nullptr, nullptr);
    early->PrepareSlots();
    SetEffectDrawTargets(&g, nullptr);
    CNextSceneManager head;
    // (target x, attack switched on, sides, hit): the tip stands one unit
    // above the swing's root, so spheres of 2 touch below 4 units apart.
    struct Case {
        const char* what;
        float targetX;
        bool active;
        int32_t targetSide;
        bool hit;
    } cases[] = {
        {"close", 2.0f, true, 1, true},
        {"just touching", 3.8f, true, 1, true},
        {"out of reach", 4.5f, true, 1, false},
        {"close but not attacking", 2.0f, false, 1, false},
        {"close on the same side", 2.0f, true, 0, false},
    };
    for (const auto& source : {std::shared_ptr<const EffectSetDesc>(set), early})
    for (const Case& c : cases) {
        SCOPED_TRACE(source == early ? "made ready before the graphic" : "made ready with the graphic");
        // CheckAllHits walks this shared chain, so it is emptied before each case's effects are
        // made; one left from an earlier case could hit or be hit.
        CharaChain::Reset();
        Fx fx(source);
        fx.factory->SetTarget(fx.manager, &head);
        EffectEvent ea = fx.Event(0);
        ea.side = 0;
        EffectEvent eb = fx.Event(1);
        eb.side = c.targetSide;
        eb.position[0] = c.targetX;
        auto* swing = dynamic_cast<Effect3DTask*>(fx.Make(ea)->AsTask());
        auto* target = dynamic_cast<Effect3DTask*>(fx.Make(eb)->AsTask());
        ASSERT_NE(nullptr, swing);
        ASSERT_NE(nullptr, target);
        // The collision spheres follow the bones, so the effects run for two frames before their
        // collisions are looked at and tested.
        fx.Frame();
        fx.Frame();
        ASSERT_NE(nullptr, swing->GetAttackCollision()) << c.what;
        EXPECT_EQ(nullptr, swing->GetBodyCollision()) << "its record names no body set";
        ASSERT_NE(nullptr, target->GetBodyCollision()) << c.what;
        EXPECT_EQ(nullptr, target->GetAttackCollision());
        // Set by hand after the frames and right before the hit pass. Without this bit a sphere
        // that overlaps the target lands no hit, as the fourth case shows.
        if (c.active) swing->actionFlag.Set(0x20);
        CheckAllHits(GetCharaChainHead());
        EXPECT_EQ(c.hit ? 1 : 0, swing->hitLanded) << c.what;
        EXPECT_EQ(c.hit ? 1 : 0, target->wasHit) << c.what;
        if (c.hit) {
            EXPECT_EQ(target, swing->landedHit.other) << c.what;
            EXPECT_EQ(0, swing->actionFlag.Test(0x20) ? 1 : 0) << "one landed hit ends the attack";
        }
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();
    }
    SetEffectDrawTargets(nullptr, nullptr);
}
