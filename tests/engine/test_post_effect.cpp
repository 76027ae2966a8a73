// The post effect on the null device: what Init makes and Release gives
// back, the pass states of the sixteen techniques, the targets, viewports
// and calls of each operation, and operations skipped when their parts are
// missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextPostEffect.h"
#include "tests/gfxpost/PostTestSupport.h"

namespace {

using P = CNextPostEffect;

// Neither size divides by 4, so the quarter size shows that the remainder is dropped: 1283 / 4 is
// 320.75 and gives 320, and 770 / 4 is 192.5 and gives 192.
constexpr uint32_t kW = 1283, kH = 770;  // quarter: 320 x 192

// The post effect's own debug lines (the loader says what it misses too).
std::vector<std::string> g_debug;
// The debug hook is a plain function without a context pointer, so the lines go into a global,
// which Make empties before use.
int CaptureDebug(const char* text) {
    if (std::string(text).rfind("CNextPostEffect", 0) == 0) g_debug.emplace_back(text);
    return 0;
}

// Turns the gfx enumerations into the plain numbers that the device's state getters return.
uint32_t U(auto v) { return static_cast<uint32_t>(v); }

// Holds the context and the post effect under test. Tests call Make themselves instead of relying
// on SetUp, because several need textures or the effect system left out, and one has to look at
// the state before Init.
class PostNullTest : public ::testing::Test {
protected:
    // textures: whether the archive holds them; effects: whether the effect
    // system has a device to build programs on.
    void Make(bool textures = true, bool effects = true) {
        // The archive has to be running before Init, which loads the distortion textures from it.
        ASSERT_TRUE(archive_.Start(textures));
        NextGraphicInit init;
        init.renderWidth = kW;
        init.renderHeight = kH;
        init.shadowSize = 64;
        ASSERT_TRUE(g_.InitOnDevice(gfx::CreateNullDevice(640, 480), init));
        // InitSystem succeeds even without a device; the lack of one shows only later, when Init
        // tries to build the effect.
        ASSERT_TRUE(NextShader::InitSystem(effects ? g_.Device() : nullptr, false));
        // Operations that put the current view's viewport back take it from here, so it has to
        // cover the whole render size.
        g_.Views()->views[0].CurrentViewport() = {0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH), 0, 1};
        g_debug.clear();
        // The hook surrounds Init alone, so g_debug holds just what Init said. Init returns 0 even
        // when parts are missing; what it could not get is told by MissingParts and the debug
        // line.
        NextDebug::SetHook(&CaptureDebug);
        NextDebug::SetEnabled(true);
        EXPECT_EQ(0, post_.Init(&g_, kW, kH));
        NextDebug::SetEnabled(false);
        NextDebug::RestoreHook();
    }
    void TearDown() override {
        // The post effect gives its surfaces, textures and shader back while the pool and the
        // context still exist.
        post_.Release();
        NextShader::ReleasePool();
        g_.Release();
    }
    gfx::Device* D() { return g_.Device(); }
    const std::vector<std::string>& Calls() { return *D()->RecordedCalls(); }
    // Returns the index of the first recorded call equal to the text, at or after from. The start
    // is clamped to the list's size, so the result of a failed search, npos, can be passed on as
    // the next start: the chain then fails as a whole instead of reading past the end.
    size_t Find(const std::string& call, size_t from = 0) {
        auto& c = Calls();
        auto it = std::find(c.begin() + static_cast<std::ptrdiff_t>(std::min(from, c.size())), c.end(), call);
        return it == c.end() ? std::string::npos : static_cast<size_t>(it - c.begin());
    }

    posttest::DistortionArchive archive_;
    CNextGraphic g_;
    CNextPostEffect post_;
};

TEST_F(PostNullTest, InitMakesClearedQuarterSurfacesTechniquesAndTexturesAndReleaseGivesThemBack) {
    // Written out instead of calling Make, because the texture count and the default bloom values
    // have to be read before Init runs.
    ASSERT_TRUE(archive_.Start());
    NextGraphicInit init;
    init.renderWidth = kW;
    init.renderHeight = kH;
    init.shadowSize = 64;
    ASSERT_TRUE(g_.InitOnDevice(gfx::CreateNullDevice(640, 480), init));
    ASSERT_TRUE(NextShader::InitSystem(g_.Device(), false));
    // The context has textures of its own, so the post effect's eight are counted as a difference.
    const uint32_t texturesBefore = g_.TexManager()->Count();

    EXPECT_EQ(1.0f, post_.BloomParam()[0]);
    EXPECT_EQ(0.0f, post_.BloomParam()[1]);
    EXPECT_EQ(nullptr, post_.Shader());
    D()->ClearRecordedCalls();
    ASSERT_EQ(0, post_.Init(&g_, kW, kH));
    EXPECT_TRUE(post_.IsComplete()) << "missing " << post_.MissingParts();
    EXPECT_EQ(texturesBefore + 8, g_.TexManager()->Count()) << "five surfaces and three textures";

    for (int i = 0; i < P::kSurfaceCount; ++i) {
        CNextSurface& s = post_.Surface(i);
        EXPECT_EQ(CNextSurface::kTexture, s.kind) << "surface " << i;
        EXPECT_EQ(320u, s.width) << "width / 4 by shifting, surface " << i;
        EXPECT_EQ(192u, s.height) << "surface " << i;
        ASSERT_NE(nullptr, s.surface) << "surface " << i;
        EXPECT_EQ(gfx::Format::A8R8G8B8, s.surface->GetFormat()) << "surface " << i;
    }
    // Each new surface is cleared to 0 on its own.
    size_t at = 0;
    for (int i = 0; i < P::kSurfaceCount; ++i) {
        // Each search starts where the last one ended, and at moves past the clear once it is
        // found. Five targets therefore need five clears of their own; one clear cannot count for
        // two surfaces.
        at = Find("SetRenderTarget 0 320x192", at);
        ASSERT_NE(std::string::npos, at) << "surface " << i << " was never a target";
        size_t clear = Find("Clear 1 00000000 1 0", at);
        ASSERT_NE(std::string::npos, clear) << "surface " << i << " was never cleared";
        at = clear + 1;
    }

    NextEffect* fx = post_.Shader()->Effect();
    ASSERT_NE(nullptr, fx);
    EXPECT_EQ(16u, fx->GetDesc().techniques);
    for (int i = 0; i < P::kTechniqueCount; ++i) {
        // Compares each stored handle with a lookup by name, so a name table and an enumeration
        // that drifted apart would show here.
        EXPECT_EQ(fx->GetTechniqueByName(P::kTechniqueNames[i]), post_.TechniqueHandle(i)) << P::kTechniqueNames[i];
        EXPECT_NE(nullptr, post_.TechniqueHandle(i)) << P::kTechniqueNames[i];
    }
    // One past the last of the sixteen techniques, 0 to 15: an index out of range gives null.
    EXPECT_EQ(nullptr, post_.TechniqueHandle(16));
    const uint32_t sizes[3][2] = {{64, 64}, {64, 64}, {256, 4}};
    for (int i = 0; i < P::kTextureCount; ++i) {
        ASSERT_NE(nullptr, post_.DistortionTexture(i)) << P::kTextureFiles[i];
        uint32_t w = 0, h = 0;
        post_.DistortionTexture(i)->GetInfo(&w, &h, nullptr);
        EXPECT_EQ(sizes[i][0], w) << P::kTextureFiles[i];
        EXPECT_EQ(sizes[i][1], h) << P::kTextureFiles[i];
    }

    // Release keeps only the heat toggle.
    g_.BeginFrame();
    // One heat pass turns the toggle from 0 to 1. Only then can the check after Release tell a
    // kept toggle from one set back to 0.
    post_.DrawHeatup(&g_, &g_.FullTarget().color, 0.0f);
    g_.EndFrame();
    ASSERT_EQ(1, post_.HeatToggle());
    const float bloom[4] = {0.5f, 1, 1, 0.5f};
    // Differs from the default 1, 0, 0, 1 in each component, so the checks after Release show that
    // the defaults really were put back.
    post_.SetBloomParam(bloom);
    post_.Release();
    EXPECT_EQ(texturesBefore, g_.TexManager()->Count()) << "every surface and texture given back";
    EXPECT_EQ(nullptr, post_.Shader());
    EXPECT_EQ(nullptr, post_.DistortionTexture(0));
    EXPECT_EQ(nullptr, post_.TechniqueHandle(0));
    EXPECT_EQ(nullptr, post_.Surface(P::kHeatF).surface);
    EXPECT_EQ(1, post_.HeatToggle()) << "the toggle survives Release";
    EXPECT_EQ(1.0f, post_.BloomParam()[0]);
    EXPECT_EQ(0.0f, post_.BloomParam()[1]);
    EXPECT_EQ(0.0f, post_.BloomParam()[2]);
    EXPECT_EQ(1.0f, post_.BloomParam()[3]);
    post_.Release();  // twice is harmless

    ASSERT_EQ(0, post_.Init(&g_, kW, kH));
    EXPECT_EQ(0, post_.HeatToggle()) << "Init starts the toggle at 0";
    EXPECT_EQ(texturesBefore + 8, g_.TexManager()->Count());
}

TEST_F(PostNullTest, EachTechniqueSetsItsStatesAndSamplers) {
    Make();
    struct Case {
        int technique;
        bool blend;
        gfx::Blend src, dst;
        bool alphaTest;
        int samplers;
    };
    using B = gfx::Blend;
    // The columns give the technique, whether it blends, its two blend factors, whether it tests
    // alpha and how many samplers it declares. For techniques that do not blend, the factors are
    // placeholders and are not compared.
    const Case cases[] = {
        {P::kZEdge, true, B::SrcAlpha, B::InvSrcAlpha, true, 2},
        {P::kBrightPass, true, B::One, B::Zero, false, 1},
        {P::kDownScale, false, B::One, B::Zero, false, 1},
        {P::kUpScale, false, B::One, B::Zero, false, 1},
        {P::kCombine, true, B::One, B::One, false, 1},
        {P::kBloomHorizon, true, B::One, B::Zero, false, 1},
        {P::kBloomVertical, true, B::One, B::Zero, false, 1},
        {P::kGaussianBlurH, false, B::One, B::Zero, false, 1},
        {P::kGaussianBlurV, false, B::One, B::Zero, false, 1},
        {P::kGreenChannelCopy, true, B::SrcAlpha, B::InvSrcAlpha, false, 1},
        {P::kBloomVertical2, false, B::One, B::Zero, false, 1},
        {P::kToneMap, false, B::One, B::Zero, false, 1},
        {P::kDofCombine, true, B::SrcAlpha, B::InvSrcAlpha, false, 2},
        {P::kHeatup, false, B::One, B::Zero, false, 3},
        {P::kBlendSurface, true, B::SrcAlpha, B::InvSrcAlpha, false, 1},
        {P::kAddSurface, true, B::SrcAlpha, B::One, false, 1},
    };
    const NextEffectDesc& desc = NextPostEffectDesc();
    ASSERT_EQ(16u, desc.techniques.size());
    for (const Case& c : cases) {
        const char* name = P::kTechniqueNames[c.technique];
        // A state left on by someone else must not leak into the pass.
        D()->SetRenderState(gfx::RS::AlphaTestEnable, c.alphaTest ? 0 : 1);
        D()->SetRenderState(gfx::RS::ZEnable, 1);
        D()->SetRenderState(gfx::RS::FogEnable, 1);
        D()->SetRenderState(gfx::RS::AlphaBlendEnable, c.blend ? 0 : 1);
        post_.DrawPass(&g_, &post_.Surface(P::kBloomA), nullptr, &post_.Surface(P::kBloomB), nullptr, c.technique);
        EXPECT_EQ(0u, D()->GetRenderState(gfx::RS::ZEnable)) << name;
        EXPECT_EQ(0u, D()->GetRenderState(gfx::RS::FogEnable)) << name;
        EXPECT_EQ(c.blend ? 1u : 0u, D()->GetRenderState(gfx::RS::AlphaBlendEnable)) << name;
        if (c.blend) {
            EXPECT_EQ(U(c.src), D()->GetRenderState(gfx::RS::SrcBlend)) << name;
            EXPECT_EQ(U(c.dst), D()->GetRenderState(gfx::RS::DestBlend)) << name;
        }
        if (c.technique != P::kDownScale) {  // the one pass that leaves the alpha test alone
            EXPECT_EQ(c.alphaTest ? 1u : 0u, D()->GetRenderState(gfx::RS::AlphaTestEnable)) << name;
        }
        EXPECT_EQ(name, desc.techniques[static_cast<size_t>(c.technique)].name);
        const NextEffectPassDesc& pass = desc.techniques[static_cast<size_t>(c.technique)].passes[0];
        EXPECT_EQ(static_cast<size_t>(c.samplers), pass.samplers.size()) << name;
    }
    // Read once the loop is over; kZEdge is the one technique in the table that leaves the alpha
    // test on.
    EXPECT_EQ(U(gfx::Cmp::Greater), D()->GetRenderState(gfx::RS::AlphaFunc));

    // The one-source operations read their source through stage 2's texture.
    post_.DrawBloomHorizon(&g_, &post_.Surface(P::kBloomA), &post_.Surface(P::kHeatE));
    EXPECT_EQ(post_.Surface(P::kHeatE).texture->GetTexture(), D()->GetTexture(0)) << "SrcSampler on g_Texture2";
    EXPECT_EQ(U(gfx::Address::Clamp), D()->GetSamplerState(0, gfx::SS::AddressU));
    EXPECT_EQ(U(gfx::Filter::Linear), D()->GetSamplerState(0, gfx::SS::MinFilter));
}

TEST_F(PostNullTest, DrawPassDrawsOneStripIntoItsTargetAndLeavesTheTargetsViewport) {
    Make();
    g_.BeginFrame();
    // An odd viewport set on purpose: if the pass put the previous one back, 10, 20, 50 and 60
    // would turn up in the checks below.
    D()->SetViewport({10, 20, 50, 60, 0, 1});
    D()->ClearRecordedCalls();
    const uint32_t draws = D()->DrawCallCount();
    post_.DrawGaussianBlurH(&g_, &post_.Surface(P::kBloomB), &post_.Surface(P::kBloomA));
    EXPECT_EQ(draws + 1, D()->DrawCallCount());
    // The calls are found one after another, each search starting at an earlier result, which
    // proves their order: target, then viewport, then draw, then the frame's target again.
    // Dropping the depth surface must come after the target but may fall on either side of the
    // viewport. A missing target needs no check of its own, since the later searches then fail
    // too.
    size_t target = Find("SetRenderTarget 0 320x192");
    size_t noDepth = Find("SetDepthStencil 0x0", target);
    size_t viewport = Find("SetViewport 0 0 320 192 0 1", target);
    size_t draw = Find("DrawPrimitiveUP 5 2 32", viewport);
    size_t restored = Find("SetRenderTarget 0 1283x770", draw);
    EXPECT_NE(std::string::npos, noDepth) << "no depth surface for the pass";
    EXPECT_NE(std::string::npos, draw) << "a strip of 2 triangles of 32-byte vertices after the viewport";
    EXPECT_NE(std::string::npos, restored) << "the frame's target again after the pass";
    // The previous viewport is not restored: switching back to the frame's
    // target leaves the whole of it, as every target switch does.
    gfx::Viewport vp = D()->GetViewport();
    EXPECT_EQ(0, vp.x);
    EXPECT_EQ(0, vp.y);
    EXPECT_EQ(static_cast<int32_t>(kW), vp.width);
    EXPECT_EQ(static_cast<int32_t>(kH), vp.height);
    EXPECT_EQ(0, g_.TargetStack().Top()) << "only the frame's own level is left";

    // Bloom and heat put the current view's viewport back.
    post_.DrawBloom(&g_, g_.CurrentColor());
    EXPECT_EQ(static_cast<int32_t>(kW), D()->GetViewport().width) << "after DrawBloom";
    post_.DrawHeatup(&g_, &g_.FullTarget().color, 0.5f);
    EXPECT_EQ(static_cast<int32_t>(kH), D()->GetViewport().height) << "after DrawHeatup";
    g_.EndFrame();
}

TEST_F(PostNullTest, DrawEdgeCopiesTheTargetDrawsAFanAndResetsFiveStates) {
    Make();
    g_.BeginFrame();
    // This takes a reference, which is kept until the end of the test. The count is read after
    // that, so an equal count later means DrawEdge released the one it took itself.
    gfx::Surface* before = D()->GetRenderTarget(0);
    // These three start at values other than those expected after DrawEdge, so their checks cannot
    // pass on leftovers.
    D()->SetRenderState(gfx::RS::StencilEnable, 1);
    D()->SetRenderState(gfx::RS::MultisampleAntialias, 1);
    D()->SetRenderState(gfx::RS::CullMode, U(gfx::Cull::Clockwise));
    const uint32_t refs = before->RefCount();
    D()->ClearRecordedCalls();
    post_.DrawEdge(&g_);
    EXPECT_EQ(refs, before->RefCount()) << "the copy's reference to the target is dropped";
    size_t copy = Find("StretchRect 0 0 1283 770 -> 0 0 1283 770 filter 2");
    EXPECT_NE(std::string::npos, copy) << "the target into the full-size screen copy";
    EXPECT_NE(std::string::npos, Find("DrawPrimitiveUP 6 2 56", copy)) << "a fan of 56-byte vertices";
    // Searched from the start of the record: the pass never sets a target of this size, neither
    // before the copy nor after the draw.
    EXPECT_EQ(std::string::npos, Find("SetRenderTarget 0 1283x770")) << "drawn over the current target as it is";
    EXPECT_EQ(g_.ScreenCopy().texture->GetTexture(), D()->GetTexture(0)) << "RenderTargetSampler: the copy";
    EXPECT_EQ(g_.FullTarget().color.texture->GetTexture(), D()->GetTexture(1)) << "EdgeMapSampler: the edge map";
    EXPECT_EQ(U(gfx::Filter::Point), D()->GetSamplerState(1, gfx::SS::MagFilter));
    EXPECT_EQ(1u, D()->GetRenderState(gfx::RS::ZEnable));
    EXPECT_EQ(U(gfx::Cull::None), D()->GetRenderState(gfx::RS::CullMode));
    EXPECT_EQ(1u, D()->GetRenderState(gfx::RS::AlphaBlendEnable));
    EXPECT_EQ(0u, D()->GetRenderState(gfx::RS::MultisampleAntialias));
    EXPECT_EQ(0u, D()->GetRenderState(gfx::RS::StencilEnable));
    gfx::Surface* after = D()->GetRenderTarget(0);
    EXPECT_EQ(before, after);
    // The second GetRenderTarget took a reference as well, so there are two to give back, even
    // though both pointers name the same surface.
    after->Release();
    before->Release();
    g_.EndFrame();
}

// One row for each public operation, shared by the tests below: the call itself, the draws it
// makes when nothing is missing, and whether it depends on the distortion textures.
struct Operation {
    const char* name;
    std::function<void(CNextPostEffect&, CNextGraphic&)> run;
    uint32_t draws;  // with every part present
    bool needsTextures;
};

CNextSurface* A(P& p) { return &p.Surface(P::kBloomA); }

// The draws add up to 1 + 1 + 4 + 3 + 6 + 1 + 1 + 1 = 18, a total the test of missing targets
// relies on, so a change to a row has to be carried over there.
const Operation kOperations[] = {
    {"DrawPass",
     [](P& p, CNextGraphic& g) { p.DrawPass(&g, A(p), nullptr, &p.Surface(P::kBloomB), nullptr, P::kUpScale); }, 1,
     false},
    {"DrawCombine", [](P& p, CNextGraphic& g) { p.DrawCombine(&g, g.CurrentColor(), nullptr, A(p)); }, 1, false},
    {"DrawBloom",
     [](P& p, CNextGraphic& g) {
         // The default bloom values add nothing and would make DrawBloom skip its passes. These
         // scales and this threshold make it run all four, and they stay set in the post effect
         // afterwards.
         const float lit[4] = {1.0f, 1.0f, 0.5f, 0.5f};
         p.SetBloomParam(lit);
         p.DrawBloom(&g, g.CurrentColor());
     },
     4, false},
    {"DrawParticleSurface",
     [](P& p, CNextGraphic& g) { p.DrawParticleSurface(&g, g.CurrentColor(), &g.QuarterTarget().color); }, 3, false},
    {"DrawHeatup", [](P& p, CNextGraphic& g) { p.DrawHeatup(&g, &g.FullTarget().color, 0.25f); }, 6, true},
    {"DrawEdge", [](P& p, CNextGraphic& g) { p.DrawEdge(&g); }, 1, false},
    {"DrawScreenCopy", [](P& p, CNextGraphic& g) { p.DrawScreenCopy(&g, 1, 2, 0, 0, 0xFFFFFFFFu); }, 1, false},
    {"DrawAddSurface",
     [](P& p, CNextGraphic& g) { p.DrawAddSurface(&g, g.CurrentColor(), A(p), 0, 0, 0xFFFFFFFFu, 0, 0); }, 1, false},
};

TEST_F(PostNullTest, EveryOperationDrawsItsChain) {
    Make();
    g_.BeginFrame();
    for (const Operation& op : kOperations) {
        uint32_t before = D()->DrawCallCount();
        op.run(post_, g_);
        EXPECT_EQ(op.draws, D()->DrawCallCount() - before) << op.name;
        // Level 0 is the frame's own target. A level left behind would send whatever is drawn next
        // into one of the post effect's surfaces.
        EXPECT_EQ(0, g_.TargetStack().Top()) << op.name << " pops what it pushes";
    }
    // The table holds one heat pass, so the toggle has flipped once from the 0 that Init set.
    EXPECT_EQ(1, post_.HeatToggle());
    g_.EndFrame();
}

// The states the add of a skipped chain leaves, as its pass would.
void ExpectAddStates(gfx::Device* d, gfx::Blend src, gfx::Blend dst, const std::string& what) {
    EXPECT_EQ(0u, d->GetRenderState(gfx::RS::ZEnable)) << what;
    EXPECT_EQ(0u, d->GetRenderState(gfx::RS::FogEnable)) << what;
    EXPECT_EQ(1u, d->GetRenderState(gfx::RS::AlphaBlendEnable)) << what;
    EXPECT_EQ(U(src), d->GetRenderState(gfx::RS::SrcBlend)) << what;
    EXPECT_EQ(U(dst), d->GetRenderState(gfx::RS::DestBlend)) << what;
    EXPECT_EQ(0u, d->GetRenderState(gfx::RS::AlphaTestEnable)) << what;
}

// Sets the opposite of what ExpectAddStates looks for. The callers never expect Zero as a blend
// factor, so a state that was not written again cannot pass by chance.
void DirtyStates(gfx::Device* d) {
    d->SetRenderState(gfx::RS::ZEnable, 1);
    d->SetRenderState(gfx::RS::FogEnable, 1);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, 0);
    d->SetRenderState(gfx::RS::SrcBlend, U(gfx::Blend::Zero));
    d->SetRenderState(gfx::RS::DestBlend, U(gfx::Blend::Zero));
    d->SetRenderState(gfx::RS::AlphaTestEnable, 1);
}

TEST_F(PostNullTest, BloomThatCanOnlyAddBlackRunsNoPass) {
    Make();
    struct Case {
        float v[4];
        bool addsNothing;
    };
    // Of the four values, the second scales the blurred colour, the third scales the bright part's
    // alpha and the fourth is the threshold. Bloom can be skipped when the second is 0 and either
    // the third is 0 or the threshold is at least 1, which no alpha up to 1 exceeds. A negative
    // colour scale still changes the picture, so the last row has to run.
    const Case cases[] = {
        {{1, 0, 0, 1}, true},        // the default: no scales
        {{0.5f, 0, 1, 1}, true},     // alpha scale, but a threshold that lets nothing through
        {{0.5f, 0, 1, 1.5f}, true},  // above it too
        {{0.5f, 0, 0, 0.2f}, true},  // a threshold, but no scale
        {{1, 0, 1, 0.5f}, false},    // the bright part's alpha added
        {{1, 0.25f, 0, 1}, false},   // the blurred colour added
        {{1, -0.5f, 0, 1}, false},
    };
    g_.BeginFrame();
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.v[1]) + " " + std::to_string(c.v[2]) + " " + std::to_string(c.v[3]);
        post_.SetBloomParam(c.v);
        EXPECT_EQ(c.addsNothing, post_.BloomAddsNothing()) << what;
        DirtyStates(D());
        const uint32_t before = D()->DrawCallCount();
        post_.DrawBloom(&g_, g_.CurrentColor());
        EXPECT_EQ(c.addsNothing ? 0u : 4u, D()->DrawCallCount() - before) << what;
        // Checked for the skipped chain too: code that draws afterwards must find the same states
        // whether or not the bloom ran.
        ExpectAddStates(D(), gfx::Blend::One, gfx::Blend::One, what);
        EXPECT_EQ(0, g_.TargetStack().Top()) << what;
    }
    g_.EndFrame();
}

TEST_F(PostNullTest, HeatWithoutAMaskRunsUntilTheHazeHasFadedThenSkips) {
    Make();
    CNextSurface* source = &g_.FullTarget().color;
    g_.BeginFrame();
    // drawn, and the draws the call must make
    std::vector<std::pair<bool, uint32_t>> calls = {{false, 0}, {true, 6}};
    for (int i = 0; i < P::kHazeFadeCalls; ++i) calls.push_back({false, 6});
    calls.push_back({false, 0});
    calls.push_back({false, 0});
    calls.push_back({true, 6});
    int32_t toggle = post_.HeatToggle();
    for (size_t i = 0; i < calls.size(); ++i) {
        DirtyStates(D());
        const uint32_t before = D()->DrawCallCount();
        post_.DrawHeatup(&g_, source, 0.5f, calls[i].first);
        EXPECT_EQ(calls[i].second, D()->DrawCallCount() - before) << "call " << i;
        ExpectAddStates(D(), gfx::Blend::SrcAlpha, gfx::Blend::One, "call " + std::to_string(i));
        // The expected value is flipped inside the check, which evaluates it once per call. The
        // toggle changes on skipped calls as well, so the alternation stays in step with the
        // frames.
        EXPECT_EQ(toggle ^= 1, post_.HeatToggle()) << "call " << i << " flips the toggle";
        EXPECT_EQ(0, g_.TargetStack().Top());
    }
    g_.EndFrame();
}

TEST_F(PostNullTest, AParticleSurfaceNothingWasDrawnIntoIsNeitherBlurredNorAdded) {
    Make();
    CNextSceneManager head, section;
    head.InsertByPriority(&section, 0);
    struct Particles : CNextScene {
        Particles() : CNextScene(0) { SetEnabled(true); }
        void Draw(CNextGraphic* g) override {
            if (!draw) return;
            const float v[3][4] = {};
            g->Device()->DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, v, sizeof v[0]);
        }
        bool draw = false;
    } particles;
    ASSERT_NE(nullptr, ParticleSurfaceBeginEndManager::Create(&section, &post_, 10, 20));
    section.InsertByPriority(&particles, 15);
    // The frame with particles is followed by one without, so a note that something was drawn must
    // not carry over from one frame to the next.
    for (bool draw : {false, true, false}) {
        g_.BeginFrame();
        DirtyStates(D());
        particles.draw = draw;
        const uint32_t before = D()->DrawCallCount();
        head.DrawAll(&g_);
        // One draw comes from the particles themselves and three from blurring and adding their
        // surface, as in the table above. An empty surface costs no draw at all.
        EXPECT_EQ(draw ? 1u + 3u : 0u, D()->DrawCallCount() - before) << draw;
        ExpectAddStates(D(), gfx::Blend::SrcAlpha, gfx::Blend::One, draw ? "drawn" : "skipped");
        EXPECT_EQ(static_cast<int32_t>(kW), D()->GetViewport().width) << draw;
        g_.EndFrame();
    }
    // Detached before the scope ends, because particles is destroyed before section and the passes
    // hold a pointer to the post effect, which TearDown releases.
    section.Detach();
}

TEST_F(PostNullTest, WithoutTexturesHeatIsSkippedAndSaidOnce) {
    Make(false);
    // Compared for equality, so the textures have to be the one thing missing; the effect and its
    // techniques must still be there.
    EXPECT_EQ(U(P::kMissingTexture), post_.MissingParts());
    ASSERT_EQ(1u, g_debug.size()) << "one line at Init";
    EXPECT_NE(std::string::npos, g_debug[0].find("distortion textures")) << g_debug[0];
    g_.BeginFrame();
    for (const Operation& op : kOperations) {
        uint32_t before = D()->DrawCallCount();
        op.run(post_, g_);
        // Just the heat row needs the textures and drops to 0; the other rows must draw as many
        // times as before.
        EXPECT_EQ(op.needsTextures ? 0u : op.draws, D()->DrawCallCount() - before) << op.name;
    }
    // Unlike a call skipped because the haze has faded, one skipped for want of textures leaves
    // the toggle alone.
    EXPECT_EQ(0, post_.HeatToggle()) << "a skipped heat pass does not flip the toggle";
    g_.EndFrame();
}

TEST_F(PostNullTest, WithoutAnEffectNothingIsDrawnAndNothingBreaks) {
    Make(true, false);
    // Without the effect there are no techniques either, so several bits are set and each is
    // tested by itself. Init still reports them in a single line.
    EXPECT_TRUE(post_.MissingParts() & P::kMissingEffect);
    EXPECT_TRUE(post_.MissingParts() & P::kMissingTechnique);
    EXPECT_EQ(nullptr, post_.Shader());
    ASSERT_EQ(1u, g_debug.size());
    EXPECT_NE(std::string::npos, g_debug[0].find("the effect")) << g_debug[0];
    g_.BeginFrame();
    const uint32_t before = D()->DrawCallCount();
    for (const Operation& op : kOperations) op.run(post_, g_);
    EXPECT_EQ(before, D()->DrawCallCount());
    EXPECT_EQ(0, g_.TargetStack().Top());
    g_.EndFrame();
}

TEST_F(PostNullTest, MissingTargetsAndSourcesSkipTheirPass) {
    Make();
    g_.BeginFrame();
    const uint32_t before = D()->DrawCallCount();
    // A surface that was never created, so it has nothing to draw into.
    CNextSurface empty;
    CNextSurface* plain = &g_.PlainSurface();  // a surface without a texture cannot be sampled
    post_.DrawPass(&g_, nullptr, nullptr, &post_.Surface(P::kBloomA), nullptr, P::kUpScale);
    post_.DrawPass(&g_, &empty, nullptr, &post_.Surface(P::kBloomA), nullptr, P::kUpScale);
    post_.DrawPass(&g_, &post_.Surface(P::kBloomA), nullptr, plain, nullptr, P::kUpScale);
    post_.DrawPass(&g_, &post_.Surface(P::kBloomA), nullptr, nullptr, nullptr, -1);
    post_.DrawPass(&g_, &post_.Surface(P::kBloomA), nullptr, nullptr, nullptr, P::kTechniqueCount);
    post_.DrawAddSurface(&g_, g_.CurrentColor(), plain, 0, 0, 0xFFFFFFFFu, 0, 0);
    post_.DrawAddSurface(&g_, g_.CurrentColor(), nullptr, 0, 0, 0xFFFFFFFFu, 0, 0);
    post_.DrawParticleSurface(&g_, g_.CurrentColor(), nullptr);
    post_.DrawHeatup(&g_, plain, 0.0f);
    post_.DrawBloom(&g_, nullptr);
    // The whole table runs after the bad calls, to show that they left the post effect usable. The
    // difference of 18 is then the sum of the table's draws, with none from the calls above.
    for (const Operation& op : kOperations) op.run(post_, g_);
    EXPECT_EQ(before + 18u, D()->DrawCallCount()) << "only the table's own operations drew";
    g_.EndFrame();
    // Without a context there is nothing to measure; these calls only have to return without
    // touching the null pointer.
    post_.DrawBloom(nullptr, nullptr);
    post_.DrawEdge(nullptr);
    post_.DrawHeatup(nullptr, nullptr, 0.0f);
    post_.ClearHeatSurfaces(nullptr);
    post_.DrawScreenCopy(nullptr, 0, 0, 0, 0, 0);
}

}  // namespace
