// Blend presets and the model cull word, drawn on the GL back end, and the
// model texture sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/NextAffTexture.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/DdsWriter.h"

using gfx::RS;

namespace {

// Draws with the GL back end into a small target and reads the pixels back, so blend kinds and
// cull words are judged by their visible result. The fixture owns the target, program and vertex
// declaration that its tests share; Mix computes the expected colour on the CPU for the blend
// test. The cull test brings its own effect and declaration and looks only at whether pixels were
// lit. The remaining tests use the null device to check the exact render states and the reference
// counts of texture sets.
class GlRenderTest : public ::testing::Test {
protected:
    static constexpr uint32_t kW = 32, kH = 32;
    void SetUp() override {
        ASSERT_TRUE(ctx_.Open(64, 64)) << ctx_.error;
        dev_ = ctx_.device.get();
        rt_ = dev_->CreateRenderTarget(kW, kH, gfx::Format::A8R8G8B8, 0);
        dev_->SetRenderTarget(0, rt_);
        std::string log;
        prog_ = dev_->CreateProgram(gfxtest::kColorVS, gfxtest::kColorFS, &log);
        ASSERT_NE(nullptr, prog_) << log;
        decl_ = dev_->CreateVertexDecl(gfxtest::kColorDecl);
    }
    void TearDown() override {
        // Program and declaration are unbound first, so the device no longer points at them when
        // they are released.
        dev_->SetProgram(nullptr);
        dev_->SetVertexDecl(nullptr);
        // Still null if SetUp stopped at the program assertion.
        if (decl_) decl_->Release();
        if (prog_) prog_->Release();
        if (rt_) rt_->Release();
    }
    // The blend quads span the whole target, so the pixel at (16, 16) is well away from their
    // edges.
    uint32_t Centre() {
        std::vector<uint8_t> px;
        EXPECT_TRUE(dev_->ReadPixels(rt_, px));
        return gfxtest::PixelAt(px, kW, kW / 2, kH / 2);
    }
    gfxtest::GlContext ctx_;
    gfx::Device* dev_ = nullptr;
    gfx::Surface* rt_ = nullptr;
    gfx::Program* prog_ = nullptr;
    gfx::VertexDecl* decl_ = nullptr;
};

uint32_t Mix(uint32_t s, uint32_t d, double (*f)(double s, double d, double a)) {
    double a = (s >> 24) / 255.0;
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        double v = f(((s >> sh) & 0xFF) / 255.0, ((d >> sh) & 0xFF) / 255.0, a);
        // Clamped as the colour target would be: kBlendSub drives red to 64 - 96.4, which becomes
        // 0, and kBlendAdd takes blue just past 255.
        v = std::clamp(v, 0.0, 1.0);
        out |= static_cast<uint32_t>(std::lround(v * 255.0)) << sh;
    }
    return out;
}

TEST_F(GlRenderTest, BlendKindsOverAKnownDestination) {
    const uint32_t dst = 0xFF4080C0u, src = 0x80C04080u;
    // kBlendYakikomi squares the destination and ignores the source. kBlendAddHarf scales the
    // destination by 128/255, the 0x80 blend factor.
    struct Case {
        int32_t kind;
        double (*f)(double s, double d, double a);
    } cases[] = {
        {kBlendNormal, [](double s, double d, double a) { return s * a + d * (1 - a); }},
        {kBlendAdd, [](double s, double d, double a) { return s * a + d; }},
        {kBlendSub, [](double s, double d, double a) { return d - s * a; }},
        {kBlendMul, [](double s, double d, double) { return d * s; }},
        {kBlendYakikomi, [](double, double d, double) { return d * d; }},
        {kBlendAddHarf, [](double s, double d, double a) { return s * a + d * (128.0 / 255.0); }},
        {kBlendNone, [](double s, double d, double a) { return s * a + d * (1 - a); }},
    };
    dev_->SetProgram(prog_);
    dev_->SetVertexDecl(decl_);
    // Blending stays enabled for every case, so kBlendNone is expected to give the same mix as
    // kBlendNormal and not a plain overwrite.
    dev_->SetRenderState(RS::AlphaBlendEnable, 1);
    for (const Case& c : cases) {
        // The blend operation outlives a case, and kBlendAdd does not set it. Resetting each time
        // keeps the reverse subtraction of kBlendSub away from the kinds that follow.
        NextRender::ResetBlendMode(dev_);
        dev_->Clear(gfx::kClearTarget, dst, 1.0f, 0);
        NextRender::SetBlendMode(dev_, c.kind);
        auto q = gfxtest::Quad(0, 0, kW, kH, src);
        dev_->DrawPrimitiveUP(gfx::Primitive::TriangleList, 2, q.data(), sizeof q[0]);
        uint32_t expected = Mix(src, dst, c.f), got = Centre();
        EXPECT_TRUE(gfxtest::Near(expected, got)) << "kind " << c.kind << ": expected " << gfxtest::Hex(expected)
                                                  << " got " << gfxtest::Hex(got);
    }
}

// A 3D triangle drawn with the model cull word, through an effect.
const char* k3dVS = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 mWorldViewProj;
void main() { gl_Position = vec4(aPos, 1.0) * mWorldViewProj; }
)";
// White over the black clear lets any nonzero colour count as a covered pixel.
const char* kWhiteFS = R"(
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(vec4(1.0)); }
)";

TEST_F(GlRenderTest, ModelCullWordKeepsFrontFacesOfMirroredAndPlainModels) {
    // The effect system has to be up before an effect is created, and its pool is released only
    // after the effect at the end.
    ASSERT_TRUE(NextShader::InitSystem(dev_, false));
    NextShader fx;
    NextEffectDesc desc = {{{"mWorldViewProj", "SEMID_MAT_WORLDVIEWPROJECTION", NextParamType::Float4x4, 1, false, {}}},
                           {{"T", {{"P", k3dVS, kWhiteFS, {}, {}}}}}};
    ASSERT_EQ(0, fx.CreateFromMemory(desc));
    const gfx::VertexElement decl[] = {
        {0, 0, static_cast<uint8_t>(gfx::DeclType::Float3), 0, static_cast<uint8_t>(gfx::DeclUsage::Position), 0},
        gfx::kDeclEnd};
    gfx::VertexDecl* vd = dev_->CreateVertexDecl(decl);
    dev_->SetVertexDecl(vd);
    CNextView view;
    view.eye = {0, 0, -5};
    view.target = {0, 0, 0};
    view.aspect = 1.0f;
    view.Apply(true);
    // Seen by the camera this runs clockwise: the front face of a model
    // authored for the left-handed convention.
    const float tri[9] = {-1, 1, 0, 1, -1, 0, -1, -1, 0};
    // A scale of -1 in x reverses the winding on screen, so words 1 and 2 swap roles between the
    // plain and the mirrored model. Word 0 culls neither.
    struct Case {
        const char* what;
        float scaleX;
        int32_t word;
        bool visible;
    } cases[] = {
        {"plain model, word 2", 1.0f, 2, true},
        {"plain model, word 1", 1.0f, 1, false},
        {"mirrored model, word 1", -1.0f, 1, true},
        {"mirrored model, word 2", -1.0f, 2, false},
        {"plain model, word 0", 1.0f, 0, true},
        {"mirrored model, word 0", -1.0f, 0, true},
    };
    for (const Case& c : cases) {
        dev_->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
        dev_->SetRenderState(RS::CullMode, static_cast<uint32_t>(NextRender::CullModeOf(c.word)));
        // The model scale stands on the left so that it acts before the camera. The matrix is set
        // before Begin and is addressed by its semantic, not by the parameter's name.
        fx.SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, m3d::Scaling(c.scaleX, 1, 1) * view.viewProjection);
        uint32_t passes = 0;
        fx.Begin(&passes);
        fx.BeginPass(0);
        dev_->DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, tri, 12);
        fx.EndPass();
        fx.End();
        std::vector<uint8_t> px;
        ASSERT_TRUE(dev_->ReadPixels(rt_, px));
        // The triangle covers 2 of about 9.2 square units in view at distance 5, roughly 220 of
        // 1024 pixels if the view fills the target. A limit of 20 thus separates drawn from culled
        // without depending on edge pixels.
        int lit = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) lit += (gfxtest::PixelAt(px, kW, x, y) & 0xFFFFFF) != 0;
        EXPECT_EQ(c.visible, lit > 20) << c.what << " (" << lit << " pixels)";
    }
    dev_->SetVertexDecl(nullptr);
    vd->Release();
    fx.Release();
    NextShader::ReleasePool();
}

// All steps run on one device and build on the states left by the step before, so their order
// matters: the reverse subtraction set first must still be there after kBlendAdd, and go only with
// the reset.
TEST(GfxRender, BlendStatesFollowTheTable) {
    auto dev = gfx::CreateNullDevice(8, 8);
    auto src = [&] { return static_cast<gfx::Blend>(dev->GetRenderState(RS::SrcBlend)); };
    auto dst = [&] { return static_cast<gfx::Blend>(dev->GetRenderState(RS::DestBlend)); };
    auto op = [&] { return static_cast<gfx::BlendOp>(dev->GetRenderState(RS::BlendOp)); };
    NextRender::SetBlendMode(dev.get(), kBlendSub);
    EXPECT_EQ(gfx::BlendOp::RevSubtract, op());
    NextRender::SetBlendMode(dev.get(), kBlendAdd);
    EXPECT_EQ(gfx::Blend::One, dst());
    EXPECT_EQ(gfx::BlendOp::RevSubtract, op()) << "add does not set the operation";
    NextRender::ResetBlendMode(dev.get());
    EXPECT_EQ(gfx::BlendOp::Add, op());
    EXPECT_EQ(gfx::Blend::One, dst()) << "reset leaves the factors";
    EXPECT_EQ(0xFFFFFFFFu, dev->GetRenderState(RS::BlendFactor));
    NextRender::SetBlendMode(dev.get(), kBlendAddHarf);
    EXPECT_EQ(0x80808080u, dev->GetRenderState(RS::BlendFactor));
    NextRender::SetBlendMode(dev.get(), kBlendNormal);
    EXPECT_EQ(0x80808080u, dev->GetRenderState(RS::BlendFactor)) << "only addharf sets the factor";
    // The factors are saved because kBlendNone is defined here by equality with kBlendNormal.
    gfx::Blend normal[2] = {src(), dst()};
    NextRender::SetBlendMode(dev.get(), kBlendNone);
    EXPECT_EQ(normal[0], src());
    EXPECT_EQ(normal[1], dst());
    // Comparing the number of recorded calls catches a state being set even if it were set to the
    // value it already had.
    size_t calls = dev->RecordedCalls()->size();
    NextRender::SetBlendMode(dev.get(), 7);
    NextRender::SetBlendMode(dev.get(), -1);
    EXPECT_EQ(calls, dev->RecordedCalls()->size()) << "other kinds change nothing";
    NextRender::SetBlendMode(static_cast<gfx::Device*>(nullptr), kBlendAdd);  // no device: nothing
}

TEST(GfxAffTexture, SetsHoldTheirTexturesUntilTheLastShare) {
    auto dev = gfx::CreateNullDevice(8, 8);
    INextTexManager* mgr = CNextTexManager::Create(dev.get());
    kit::DdsDesc d;
    const uint8_t texel[4] = {1, 2, 3, 4};
    kit::Bytes file = kit::WriteDds(d, texel, 4);
    INextTex* a = mgr->LoadFromMemory(file.data(), file.size(), "a", false);
    INextTex* b = mgr->LoadFromMemory(file.data(), file.size(), "b", false);
    CNextAffTexture* s1 = CNextAffTexture::Create();
    CNextAffTexture* s2 = CNextAffTexture::Create();
    // Slots 0 and 2 of the first set hold a and b, while the second set holds only a. Once the
    // loader's references are gone, these sets are what keeps the textures alive.
    s1->SetTextures(a, nullptr, b, nullptr, 7);
    s2->SetTextures(a, nullptr, nullptr, nullptr, 0);
    // The loader drops its own references.
    a->Release();
    b->Release();
    EXPECT_EQ(a, s1->GetTexture(0));
    EXPECT_EQ(nullptr, s1->GetTexture(1)) << "a slot without a texture";
    // There are four slots, so 4 and -1 lie just outside and give null.
    EXPECT_EQ(nullptr, s1->GetTexture(4));
    EXPECT_EQ(nullptr, s1->GetTexture(-1));
    EXPECT_EQ(7, s1->Prefix());
    // A new set starts with one share, so the count runs 2, 1, 0. At 1 both textures must remain;
    // at 0 the set gives up its textures, and s1 is not used again.
    EXPECT_EQ(2, s1->AddShare());  // a copy of the model takes the set
    EXPECT_EQ(1, s1->ReleaseShare());
    EXPECT_EQ(2u, mgr->Count());
    EXPECT_EQ(0, s1->ReleaseShare());
    EXPECT_EQ(1u, mgr->Count()) << "b went with the set; a is still held by the other set";
    INextTex* still = mgr->Find("a");
    EXPECT_EQ(a, still);
    // Find handed out a reference of its own; without this release a would outlive the second set
    // and the final count would not reach 0.
    still->Release();
    EXPECT_EQ(0, s2->ReleaseShare());
    EXPECT_EQ(0u, mgr->Count());
    mgr->Release();
}

}  // namespace
