// Effects: the shared pool, semantics, techniques, fog values, and passes
// drawn on the GL back end (states, uniforms in the row-vector convention,
// 4x3 matrix arrays, sampler bindings).
#include <gtest/gtest.h>

#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/DdsWriter.h"

using T = NextParamType;

namespace {

// Each parameter row gives name, semantic, type, element count, shared flag and defaults. Two rows
// are shared and g_Own is not, so one description covers both pooled and per-effect storage. First
// has one pass and Second has two, which lets a pass count tell them apart.
NextEffectDesc TintEffect(std::vector<float> tintDefault = {0, 0, 0, 0}) {
    // The default of 9 must differ from the pool's fog colour of 1, so that reading back 1 proves
    // the pooled value won over this one.
    return {{{"g_FogColor", "SEMID_FOGCOLOR", T::Float4, 1, true, {9, 9, 9, 9}},
             {"g_Tint", "SEMID_ADDCOLOR", T::Float4, 1, true, tintDefault},
             {"g_Own", "SEMID_MULCOLOR", T::Float4, 1, false, {}}},
            {{"First", {{"P0", nullptr, nullptr, {{gfx::RS::AlphaBlendEnable, 1}}, {}}}},
             {"Second", {{"P0", nullptr, nullptr, {}, {}}, {"P1", nullptr, nullptr, {}, {}}}}}};
}

class EffectTest : public ::testing::Test {
protected:
    // Runs before each test body. InitSystem puts the shared effect into the pool, so its
    // parameters are already there when a test creates its first effect; a failed ASSERT here
    // skips the body.
    void SetUp() override {
        dev_ = gfx::CreateNullDevice(64, 64);
        ASSERT_TRUE(NextShader::InitSystem(dev_.get(), false));
    }
    // The pool goes first and the device after it: dev_ is a fixture member and is destroyed only
    // after TearDown returns. Effects local to a test body are gone before either.
    void TearDown() override { NextShader::ReleasePool(); }
    std::unique_ptr<gfx::Device> dev_;
};

TEST_F(EffectTest, SharedParametersAreOneValueAcrossEffects) {
    NextShader a, b;
    // Creation order matters here. a brings 0.25 and b brings 0.75 for the same shared name, and
    // the later check expects a's value from b.
    ASSERT_EQ(0, a.CreateFromMemory(TintEffect({0.25f, 0, 0, 0})));
    ASSERT_EQ(0, b.CreateFromMemory(TintEffect({0.75f, 0, 0, 0})));
    float v[4];
    // The shared effect came first, so its defaults seed the pool.
    ASSERT_EQ(0, b.GetFloatArray(SEMID_FOGCOLOR, v, 4));
    EXPECT_FLOAT_EQ(1.0f, v[0]);
    ASSERT_EQ(0, b.GetFloatArray(SEMID_ADDCOLOR, v, 4));
    EXPECT_FLOAT_EQ(0.25f, v[0]) << "the first effect that declares a name seeds it";

    // Alpha 0.5 differs from the seeded alpha of 0, so reading component 3 through b shows that
    // the write arrived.
    const float red[4] = {1, 0, 0, 0.5f};
    ASSERT_EQ(0, a.SetFloatArray(SEMID_ADDCOLOR, red, 4));
    ASSERT_EQ(0, b.GetFloatArray(SEMID_ADDCOLOR, v, 4));
    EXPECT_FLOAT_EQ(0.5f, v[3]) << "set on one effect, seen in another";
    // Both effects declare g_Own, so both calls succeed, yet b still reads the 0 that an empty
    // default list gives.
    ASSERT_EQ(0, a.SetFloatArray(SEMID_MULCOLOR, red, 4));
    ASSERT_EQ(0, b.GetFloatArray(SEMID_MULCOLOR, v, 4));
    EXPECT_FLOAT_EQ(0.0f, v[0]) << "a parameter not declared shared stays per effect";

    // The pool matches by name and then compares types: g_Tint is already there as Float4, so
    // declaring it as Float2 makes the whole creation fail.
    NextEffectDesc clash = {{{"g_Tint", "", T::Float2, 1, true, {}}}, {}};
    NextShader c;
    EXPECT_EQ(-1, c.CreateFromMemory(clash)) << "a shared name of another type is refused";
}

TEST_F(EffectTest, AbsentSemanticAnswersMinusOneAndChangesNothing) {
    NextShader a;
    ASSERT_EQ(0, a.CreateFromMemory(TintEffect()));
    const float one[4] = {1, 1, 1, 1};
    m3d::Mat4 m;
    EXPECT_EQ(-1, a.SetFloatArray(SEMID_ALPHA, one, 4));
    EXPECT_EQ(-1, a.SetMatrix(SEMID_MAT_WORLD, m));
    EXPECT_EQ(-1, a.SetTexture(SEMID_TEX_DIFFUSE, nullptr));
    EXPECT_EQ(-1, a.SetParam(SEMID_COUNT, one, 16)) << "numbers beyond the table";
    EXPECT_EQ(-1, a.SetParam(-1, one, 16));
    EXPECT_EQ(nullptr, a.Handle(SEMID_ALPHA));
    // The 7s are a marker: a failed get has to leave the caller's buffer as it was.
    float v[4] = {7, 7, 7, 7};
    EXPECT_EQ(-1, a.GetFloatArray(SEMID_ALPHA, v, 4));
    EXPECT_FLOAT_EQ(7.0f, v[0]);

    // A released wrapper has no effect (the GL test makes one whose program
    // fails to build).
    NextShader broken;
    // Creation has to succeed first, so that the failures below come from Release. TintEffect does
    // declare SEMID_FOGCOLOR, and setting it would otherwise return 0.
    ASSERT_EQ(0, broken.CreateFromMemory(TintEffect()));
    broken.Release();
    // Begin returns 0 even without an effect but overwrites the 5 with 0, so a caller looping over
    // the count draws nothing.
    uint32_t passes = 5;
    EXPECT_EQ(0, broken.Begin(&passes));
    EXPECT_EQ(0u, passes) << "no effect: no passes";
    EXPECT_EQ(-1, broken.SetFloatArray(SEMID_FOGCOLOR, one, 4));
    EXPECT_EQ(-1, broken.BeginPass(0));
}

TEST_F(EffectTest, TechniquesByIndexAndNameAndPassStates) {
    NextShader a;
    ASSERT_EQ(0, a.CreateFromMemory(TintEffect()));
    ASSERT_NE(nullptr, a.TechniqueHandle(0));
    ASSERT_NE(nullptr, a.TechniqueHandle(1));
    for (int i = 2; i < NextShader::kTechniqueSlots; ++i) EXPECT_EQ(nullptr, a.TechniqueHandle(i)) << i;
    EXPECT_EQ(a.TechniqueHandle(1), a.Effect()->GetTechniqueByName("Second"));
    EXPECT_EQ(nullptr, a.Effect()->GetTechniqueByName("Third"));
    // The technique is chosen before Begin because Begin reports the pass count of the current
    // one: 2 for Second, then 1 for First.
    a.SetTechnique(a.TechniqueHandle(1));
    uint32_t passes = 0;
    a.Begin(&passes);
    EXPECT_EQ(2u, passes);
    a.End();
    a.SetTechnique(a.TechniqueHandle(0));
    a.Begin(&passes);
    EXPECT_EQ(1u, passes);
    EXPECT_EQ(0, a.BeginPass(0));
    EXPECT_EQ(1u, dev_->GetRenderState(gfx::RS::AlphaBlendEnable)) << "pass states reach the device";
    // First has only pass 0, so index 1 is out of range.
    EXPECT_EQ(-1, a.BeginPass(1));
    a.EndPass();
    a.End();
    // b is built from the same description as a, so its technique differs only in its owner. The
    // refused call leaves a on First, the technique set last.
    NextShader b;
    ASSERT_EQ(0, b.CreateFromMemory(TintEffect()));
    a.SetTechnique(b.TechniqueHandle(1));
    EXPECT_EQ(a.TechniqueHandle(0), a.CurrentTechnique()) << "another effect's technique is refused";
}

TEST_F(EffectTest, SharedEffectDefaultsAndFogValues) {
    NextShader* s = NextShader::Shared();
    ASSERT_NE(nullptr, s);
    float v[4] = {};
    // Before SetFog the range is (1.25, 0). Read as x + y * distance, that stays above 1 at every
    // distance.
    ASSERT_EQ(0, s->GetFloatArray(SEMID_FOGRANGE, v, 2));
    EXPECT_FLOAT_EQ(1.25f, v[0]);
    EXPECT_FLOAT_EQ(0.0f, v[1]);
    ASSERT_EQ(0, s->GetFloatArray(SEMID_MATERIAL_UVANIME, v, 4));
    EXPECT_FLOAT_EQ(1.0f, v[2]);
    EXPECT_FLOAT_EQ(1.0f, v[3]);
    EXPECT_NE(nullptr, s->Handle(SEMID_MAT_WORLDMATRIXARRAY));
    EXPECT_EQ(nullptr, s->Handle(SEMID_ALPHA));
    EXPECT_NE(nullptr, s->Effect()->GetParameterBySemantic("semid_dofrange")) << "semantics ignore case";

    const float white[4] = {1, 1, 1, 1};
    // The pair stored is end / (end - start) and -1 / (end - start): 300 / 200 = 1.5 and -1 / 200
    // = -0.005. Then x + y * distance gives 1 at distance 100 and 0 at 300.
    NextShader::SetFog(100.0f, 300.0f, white);
    ASSERT_EQ(0, s->GetFloatArray(SEMID_FOGRANGE, v, 2));
    EXPECT_FLOAT_EQ(1.5f, v[0]);
    EXPECT_FLOAT_EQ(-0.005f, v[1]);
    // Render states are 32-bit words, so the fog distances are kept as float bit patterns and must
    // be converted back before comparing.
    EXPECT_EQ(100.0f, gfx::BitsFloat(dev_->GetRenderState(gfx::RS::FogStart)));
    EXPECT_EQ(300.0f, gfx::BitsFloat(dev_->GetRenderState(gfx::RS::FogEnd)));
    EXPECT_EQ(0xFFFFFFFFu, dev_->GetRenderState(gfx::RS::FogColor));
    EXPECT_EQ(gfx::kFogLinear, dev_->GetRenderState(gfx::RS::FogTableMode));
    float start, end, col[4];
    NextShader::GetFog(&start, &end, col);
    EXPECT_EQ(100.0f, start);
    EXPECT_EQ(300.0f, end);

    // Input is r, g, b, a and the word is packed as ARGB. Each channel is clamped to 0..1, scaled
    // by 255, raised by 0.5 and truncated: 0.5 gives 128.0, so 128, and 0.2 gives 51.5, so 51.
    // Values of -1 and 2 clamp to 0 and 255.
    struct Case {
        float c[4];
        uint32_t word;
    } cases[] = {{{0.5f, -1.0f, 2.0f, 0.2f}, 0x338000FFu},  // a 51, r 128, g 0, b 255
                 {{0.0f, 1.0f, 0.999f, 1.0f}, 0xFF00FFFFu},
                 {{0.001f, 0.002f, 0.003f, 0.0f}, 0x00000101u}};  // 0.755, 1.01, 1.265 truncated
    for (const Case& c : cases) EXPECT_EQ(c.word, NextShader::ColorWord(c.c)) << gfxtest::Hex(c.word);
}

// Drawn through the GL back end.
const char* kWvpVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aBones;
uniform mat4 mWorldViewProj;
uniform mat3x4 mWorldMatrixArray[4];
uniform int g_UseBones;
void main() {
    vec4 p = vec4(aPos, 1.0);
    if (g_UseBones != 0) p = vec4(p * mWorldMatrixArray[int(aBones.x)], 1.0);
    gl_Position = p * mWorldViewProj;
}
)";
// The texture is sampled at one fixed point, so the whole triangle has a single colour, the
// product of tint and texel.
const char* kTintFS = R"(
uniform vec4 g_Tint;
uniform sampler2D sDiffuse;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(g_Tint * texture(sDiffuse, vec2(0.5))); }
)";

TEST(GfxEffectGl, PassesUploadRowVectorMatricesSharedValuesAndTextures) {
    gfxtest::GlContext ctx;
    ASSERT_TRUE(ctx.Open(64, 64)) << ctx.error;
    gfx::Device* dev = ctx.device.get();
    ASSERT_TRUE(NextShader::InitSystem(dev, true));
    gfx::Surface* rt = dev->CreateRenderTarget(32, 32, gfx::Format::A8R8G8B8, 0);
    dev->SetRenderTarget(0, rt);
    // A Float4x3 element feeds a GLSL mat3x4, three columns of four. In p * M each result
    // component is the dot product of p with one column, so the translation sits in the columns'
    // fourth entries. The sampler row ties sDiffuse to the tDiffuse parameter at stage 3.
    NextEffectDesc desc = {
        {{"mWorldViewProj", "SEMID_MAT_WORLDVIEWPROJECTION", T::Float4x4, 1, false, {}},
         {"mWorldMatrixArray", "SEMID_MAT_WORLDMATRIXARRAY", T::Float4x3, 4, false, {}},
         {"g_UseBones", "SEMID_BONE_NUM", T::Int, 1, false, {}},
         {"g_Tint", "SEMID_ADDCOLOR", T::Float4, 1, true, {}},
         {"tDiffuse", "SEMID_TEX_DIFFUSE", T::Texture, 1, false, {}}},
        {{"Draw",
          {{"P0", kWvpVS, kTintFS, {{gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}},
            {{"sDiffuse", "tDiffuse", 3, gfx::Filter::Point, gfx::Filter::Point}}}}}}};
    NextShader fx, other;
    ASSERT_EQ(0, fx.CreateFromMemory(desc));
    ASSERT_EQ(0, other.CreateFromMemory(TintEffect()));
    // A 1x1 grey texture through the texture manager.
    INextTexManager* mgr = CNextTexManager::Create(dev);
    kit::DdsDesc dd;
    dd.width = dd.height = 1;
    const uint8_t texel[4] = {0x80, 0x80, 0x80, 0xFF};
    kit::Bytes file = kit::WriteDds(dd, texel, 4);
    INextTex* tex = mgr->LoadFromMemory(file.data(), file.size(), "grey", false);
    ASSERT_NE(nullptr, tex);
    EXPECT_EQ(0, fx.SetTexture(SEMID_TEX_DIFFUSE, tex->GetTexture()));
    const float tint[4] = {1, 1, 0, 1};
    EXPECT_EQ(0, other.SetFloatArray(SEMID_ADDCOLOR, tint, 4)) << "set through another effect of the pool";

    // Offsets follow struct V: 12 bytes of position, then four index bytes. The indices reach the
    // shader at location 2 unnormalised, so a byte of 2 arrives as 2.0 and selects matrix 2.
    const gfx::VertexElement decl[] = {
        {0, 0, static_cast<uint8_t>(gfx::DeclType::Float3), 0, static_cast<uint8_t>(gfx::DeclUsage::Position), 0},
        {0, 12, static_cast<uint8_t>(gfx::DeclType::UByte4), 0, static_cast<uint8_t>(gfx::DeclUsage::BlendIndices), 0},
        gfx::kDeclEnd};
    gfx::VertexDecl* vd = dev->CreateVertexDecl(decl);
    dev->SetVertexDecl(vd);
    struct V {
        float x, y, z;
        uint8_t bone[4];
    };
    // A small triangle at the origin; the matrices move it.
    V tri[3] = {{-0.1f, -0.1f, 0.5f, {2, 0, 0, 0}}, {0.1f, -0.1f, 0.5f, {2, 0, 0, 0}}, {0.0f, 0.1f, 0.5f, {2, 0, 0, 0}}};
    // Draws one frame and returns the mean position of the pixels that are not black, or -1, -1
    // when nothing was drawn. The colour returned is that of the last such pixel, which is enough
    // for a flat triangle.
    auto drawAndFind = [&](int* cx, int* cy) {
        dev->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
        uint32_t passes = 0;
        fx.Begin(&passes);
        EXPECT_EQ(1u, passes);
        fx.BeginPass(0);
        dev->DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, tri, sizeof(V));
        fx.EndPass();
        fx.End();
        std::vector<uint8_t> px;
        EXPECT_TRUE(dev->ReadPixels(rt, px));
        long sx = 0, sy = 0, n = 0;
        uint32_t colour = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint32_t c = gfxtest::PixelAt(px, 32, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                // Alpha is masked off because the clear colour is opaque black; otherwise the
                // background would count as drawn.
                if ((c & 0xFFFFFF) != 0) sx += x, sy += y, ++n, colour = c;
            }
        *cx = n ? static_cast<int>(sx / n) : -1;
        *cy = n ? static_cast<int>(sy / n) : -1;
        return colour;
    };
    // Translation in the fourth row moves to the right and up on screen.
    fx.SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, m3d::Translation(0.5f, 0.5f, 0.0f));
    int cx, cy;
    // On the 32-pixel target, clip x 0.5 lands at (0.5 + 1) / 2 * 32 = 24 and clip y 0.5 at (1 -
    // 0.5) / 2 * 32 = 8. g_UseBones is still 0, so the bone matrices play no part.
    uint32_t colour = drawAndFind(&cx, &cy);
    EXPECT_NEAR(24, cx, 1);
    EXPECT_NEAR(8, cy, 1) << "clip y +0.5 is in the upper half (row 0 at the top)";
    EXPECT_TRUE(gfxtest::Near(0xFF808000u, colour)) << "tint x grey texel, got " << gfxtest::Hex(colour);

    // Bone 2 of the 4x3 array moves it left instead.
    m3d::Mat4 bones[4] = {m3d::Mat4{}, m3d::Mat4{}, m3d::Translation(-1.0f, 0.0f, 0.0f), m3d::Mat4{}};
    // The bone moves x by -1 and the world-view-projection matrix then adds 0.5, giving clip x
    // -0.5 and column 8. The row stays at 8.
    EXPECT_EQ(0, fx.SetMatrixArray(SEMID_MAT_WORLDMATRIXARRAY, bones, 4));
    EXPECT_EQ(0, fx.SetInt(SEMID_BONE_NUM, 1));
    drawAndFind(&cx, &cy);
    EXPECT_NEAR(8, cx, 1);
    EXPECT_NEAR(8, cy, 1);

    dev->SetVertexDecl(nullptr);
    dev->SetProgram(nullptr);
    dev->SetTexture(3, nullptr);
    vd->Release();
    fx.Release();
    other.Release();
    tex->Release();
    mgr->Release();
    rt->Release();

    // Program variants picked by an int parameter at BeginPass.
    const char* flatVS = R"(
layout(location = 0) in vec4 aPos;
void main() { gl_Position = KD_PRETRANSFORMED(aPos); }
)";
    const char* redFS = "out vec4 o; void main() { o = KD_EPILOGUE(vec4(1, 0, 0, 1)); }";
    const char* greenFS = "out vec4 o; void main() { o = KD_EPILOGUE(vec4(0, 1, 0, 1)); }";
    // The pass has no programs of its own, only a list of pairs and the name of the int parameter
    // that indexes it.
    NextEffectDesc variants = {{{"g_Count", "SEMID_BONE_NUM", T::Int, 1, false, {}}},
                               {{"V", {{"P0", nullptr, nullptr, {}, {}, {{flatVS, redFS}, {flatVS, greenFS}}, "g_Count"}}}}};
    NextShader pick;
    ASSERT_EQ(0, pick.CreateFromMemory(variants));
    gfx::VertexDecl* cd = dev->CreateVertexDecl(gfxtest::kColorDecl);
    dev->SetVertexDecl(cd);
    rt = dev->CreateRenderTarget(8, 8, gfx::Format::A8R8G8B8, 0);
    dev->SetRenderTarget(0, rt);
    // The index is clamped to the list: 5 falls back to the last pair, green, and -2 to the first,
    // red.
    struct Case {
        int32_t count;
        uint32_t colour;
    } cases[] = {{0, 0xFFFF0000u}, {1, 0xFF00FF00u}, {5, 0xFF00FF00u}, {-2, 0xFFFF0000u}};
    for (const Case& c : cases) {
        // The parameter must be set before BeginPass, which is where the variant is picked.
        pick.SetInt(SEMID_BONE_NUM, c.count);
        uint32_t passes = 0;
        pick.Begin(&passes);
        pick.BeginPass(0);
        // The quad covers the whole 8x8 target, so each round overwrites the previous colour and
        // needs no clear.
        auto q = gfxtest::Quad(0, 0, 8, 8, 0);
        dev->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, q.data(), sizeof q[0]);
        pick.EndPass();
        pick.End();
        std::vector<uint8_t> px;
        ASSERT_TRUE(dev->ReadPixels(rt, px));
        EXPECT_EQ(c.colour, gfxtest::PixelAt(px, 8, 4, 4)) << "variant parameter " << c.count;
    }
    dev->SetVertexDecl(nullptr);
    dev->SetProgram(nullptr);
    cd->Release();
    rt->Release();
    pick.Release();

    NextShader bad;
    NextEffectDesc broken = {{}, {{"T", {{"P", "not glsl", "at all", {}, {}}}}}};
    EXPECT_EQ(-1, bad.CreateFromMemory(broken)) << "a program that does not build fails the effect";
    uint32_t passes = 3;
    bad.Begin(&passes);
    EXPECT_EQ(0u, passes);
    // This test has no fixture to do it, so the pool is released here, while ctx still holds the
    // device.
    NextShader::ReleasePool();
}

}  // namespace
