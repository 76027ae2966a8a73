// The graphics context on the null device (targets, frame, letterbox
// arithmetic, target stack) and the camera views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/NextGraphic.h"

namespace {

// Drives CNextGraphic on a null device that records its calls, so target sizes, bindings and the
// final copy can be asserted without drawing a pixel. MakeInit supplies the settings, and a
// context has to go through InitOnDevice before a test begins a frame or pushes a target. CopyLine
// then runs an empty frame and picks the copy out of the recorded text. The GfxView tests need no
// context: they set a CNextView's eye, target or angles, call Apply, and read the matrices that it
// rebuilt.
NextGraphicInit MakeInit(uint32_t rw, uint32_t rh) {
    NextGraphicInit i;
    i.renderWidth = rw;
    i.renderHeight = rh;
    i.renderFormat = gfx::Format::X8R8G8B8;
    i.shadowSize = 256;
    return i;
}

// The StretchRect into the back buffer that CopyToBackBuffer made, and
// whether the back buffer was cleared first.
std::string CopyLine(CNextGraphic& g, bool* cleared) {
    g.Device()->ClearRecordedCalls();
    g.BeginFrame();
    g.EndFrame();
    // The recording is emptied again after the frame, so a Clear issued by BeginFrame or EndFrame
    // cannot be mistaken for the letterbox clear.
    g.Device()->ClearRecordedCalls();
    g.CopyToBackBuffer();
    *cleared = false;
    // Stays empty when no StretchRect was recorded, which then fails the caller's comparison; of
    // several, the last one is kept.
    std::string line;
    for (const std::string& c : *g.Device()->RecordedCalls()) {
        // rfind with position 0 can only match at the start of the string, which makes it a prefix
        // test.
        if (c.rfind("Clear", 0) == 0) *cleared = true;
        if (c.rfind("StretchRect", 0) == 0) line = c;
    }
    return line;
}

TEST(GfxGraphic, InitMakesEveryTargetAtItsSize) {
    CNextGraphic g;
    ASSERT_TRUE(g.InitOnDevice(gfx::CreateNullDevice(1024, 768), MakeInit(1280, 720)));
    EXPECT_EQ(1280u, g.RenderWidth());
    EXPECT_EQ(720u, g.RenderHeight());
    EXPECT_EQ(1024u, g.BackBufferWidth());
    EXPECT_EQ(CNextSurface::kTexture, g.MainTarget().color.kind);
    EXPECT_EQ(CNextSurface::kDepth, g.MainTarget().depth.kind);
    // The quarter target takes a quarter of each side: 1280 / 4 = 320 and 720 / 4 = 180.
    EXPECT_EQ(320u, g.QuarterTarget().color.width);
    EXPECT_EQ(180u, g.QuarterTarget().depth.height);
    EXPECT_EQ(256u, g.ShadowMap().width);
    EXPECT_EQ(gfx::Format::R32F, g.ShadowMap().surface->GetFormat());
    EXPECT_EQ(CNextSurface::kPlain, g.PlainSurface().kind);
    EXPECT_EQ(1280u, g.ScreenCopy().width);
    EXPECT_EQ(320u, g.QuarterCopy().width);
    ASSERT_NE(nullptr, g.TexManager());
    EXPECT_EQ(6u, g.TexManager()->Count()) << "main, shadow, quarter, full and the two screen copies are textures";
    EXPECT_NE(nullptr, g.LightManager());
    ASSERT_NE(nullptr, g.Views());
    EXPECT_EQ(0, g.CreateOnDevice(gfx::CreateNullDevice(8, 8))) << "a second Create returns 0";
    EXPECT_EQ(1024u, g.BackBufferWidth()) << "and changes nothing";

    // The surface bound before the frame is kept for comparison with the one bound after it. Each
    // surface obtained from GetRenderTarget in this test is paired with a Release.
    gfx::Surface* back = g.Device()->GetRenderTarget(0);
    g.BeginFrame();
    gfx::Surface* during = g.Device()->GetRenderTarget(0);
    EXPECT_EQ(g.MainTarget().color.surface, during) << "frames draw into the main target";
    EXPECT_EQ(&g.MainTarget().color, g.CurrentColor());
    during->Release();
    // Resolving has to come between BeginFrame and EndFrame: it moves the current target from the
    // main one to the plain surface, with the full target's depth and multisampling off.
    g.ResolveFrame();
    EXPECT_EQ(&g.PlainSurface(), g.CurrentColor());
    EXPECT_EQ(&g.FullTarget().depth, g.CurrentDepth());
    EXPECT_EQ(0u, g.Device()->GetRenderState(gfx::RS::MultisampleAntialias));
    g.EndFrame();
    gfx::Surface* after = g.Device()->GetRenderTarget(0);
    EXPECT_EQ(back, after) << "the back buffer is target 0 again after the frame";
    EXPECT_EQ(-1, g.TargetStack().Top());
    after->Release();
    back->Release();
}

// Bars come from fitting the picture inside the back buffer. For 1280x720 on 1024x768 the height
// is 1024 * 720 / 1280 = 576, leaving (768 - 576) / 2 = 96 lines above and below, hence 96 to 672.
// For 1024x768 on 1280x720 the width is 960, leaving 160 at each side. Only the letterbox case
// also trims one pixel from each source edge, and a clear is expected only where bars remain.
TEST(GfxGraphic, CopyToBackBufferKeepsTheAspect) {
    struct Case {
        uint32_t rw, rh, bw, bh;
        bool noLetterbox;
        const char* stretch;
        bool cleared;
    } cases[] = {
        {1280, 720, 1024, 768, false, "StretchRect 1 1 1279 719 -> 0 96 1024 672 filter 2", true},  // letterbox
        {1280, 720, 1920, 1080, false, "StretchRect 0 0 1280 720 -> 0 0 1920 1080 filter 2", false},
        {1024, 768, 1280, 720, false, "StretchRect 0 0 1024 768 -> 160 0 1120 720 filter 2", true},  // pillarbox
        {640, 480, 1024, 768, false, "StretchRect 0 0 640 480 -> 0 0 1024 768 filter 2", false},
        {1280, 720, 1024, 768, true, "StretchRect 0 0 1280 720 -> 0 0 1024 768 filter 2", false},
    };
    for (const Case& c : cases) {
        CNextGraphic g;
        ASSERT_TRUE(g.InitOnDevice(gfx::CreateNullDevice(c.bw, c.bh), MakeInit(c.rw, c.rh)));
        g.SetNoLetterbox(c.noLetterbox);
        bool cleared = false;
        EXPECT_EQ(c.stretch, CopyLine(g, &cleared)) << c.rw << "x" << c.rh << " on " << c.bw << "x" << c.bh;
        EXPECT_EQ(c.cleared, cleared) << c.rw << "x" << c.rh << " on " << c.bw << "x" << c.bh;
    }
}

TEST(GfxGraphic, TargetStackRestoresInReverseAndRefusesBeyondItsLevels) {
    CNextGraphic g;
    ASSERT_TRUE(g.InitOnDevice(gfx::CreateNullDevice(64, 64), MakeInit(64, 64)));
    gfx::Device* d = g.Device();
    // One surface more than the stack has levels, so the last can serve as the push that must
    // fail.
    CNextSurface s[NextRenderTargetStack::kLevels + 1];
    for (int i = 0; i <= NextRenderTargetStack::kLevels; ++i)
        ASSERT_EQ(0, s[i].Create(CNextSurface::kPlain, &g, 8 + i, 8, gfx::Format::A8R8G8B8, 0));
    NextRenderTargetStack& st = g.TargetStack();
    for (int i = 0; i < NextRenderTargetStack::kLevels; ++i) EXPECT_TRUE(st.Begin(&g, &s[i], nullptr, nullptr)) << i;
    EXPECT_FALSE(st.Begin(&g, &s[NextRenderTargetStack::kLevels], nullptr, nullptr)) << "a 17th level is refused";
    gfx::Surface* top = d->GetRenderTarget(0);
    EXPECT_EQ(s[NextRenderTargetStack::kLevels - 1].surface, top) << "a refused push changes nothing";
    top->Release();
    // Popping level i has to bring back the surface pushed at i - 1. The loop ends at 1 because
    // level 0 has no pushed surface below it; that pop follows separately.
    for (int i = NextRenderTargetStack::kLevels - 1; i >= 1; --i) {
        EXPECT_TRUE(st.End(&g));
        gfx::Surface* cur = d->GetRenderTarget(0);
        EXPECT_EQ(s[i - 1].surface, cur) << "after popping level " << i;
        cur->Release();
    }
    EXPECT_TRUE(st.End(&g));
    EXPECT_FALSE(st.End(&g)) << "an end on the empty stack is refused";

    // With the stack empty again, one push now carries colour, depth and view together. No depth
    // was bound beforehand, so End has to leave none bound.
    CNextView v;
    v.CurrentViewport() = gfx::Viewport{4, 4, 16, 16, 0.0f, 1.0f};
    CNextSurface depth;
    ASSERT_EQ(0, depth.Create(CNextSurface::kDepth, &g, 32, 32, gfx::Format::D24S8, 0));
    ASSERT_TRUE(st.Begin(&g, &s[0], &depth, &v));
    EXPECT_EQ(16, d->GetViewport().width) << "the view's viewport is set";
    gfx::Surface* ds = d->GetDepthStencil();
    EXPECT_EQ(depth.surface, ds);
    ds->Release();
    st.End(&g);
    EXPECT_EQ(nullptr, d->GetDepthStencil());

    CNextSurface sized;
    EXPECT_EQ(0, sized.Create(7, nullptr, 12, 34, gfx::Format::A8R8G8B8, 0)) << "other kinds only record the size";
    EXPECT_EQ(34u, sized.height);
    EXPECT_EQ(nullptr, sized.surface);
    // Refused requests return -1: a zero width, a colour format for a depth surface, and a depth
    // format for a texture.
    EXPECT_EQ(-1, sized.Create(CNextSurface::kPlain, &g, 0, 8, gfx::Format::A8R8G8B8, 0));
    EXPECT_EQ(-1, sized.Create(CNextSurface::kDepth, &g, 8, 8, gfx::Format::A8R8G8B8, 0));
    EXPECT_EQ(-1, sized.Create(CNextSurface::kTexture, &g, 8, 8, gfx::Format::D24S8, 0));
}

constexpr float kTwoPi = 2.0f * m3d::kPi;

TEST(GfxView, NewViewLooksAlongZWithTheDefaultProjection) {
    CNextView v;
    EXPECT_EQ(1, v.leftHanded);
    EXPECT_FLOAT_EQ(0.5890501f, v.fov);
    EXPECT_FLOAT_EQ(4.0f / 3.0f, v.aspect);
    EXPECT_FLOAT_EQ(1.0f, v.nearPlane);
    EXPECT_FLOAT_EQ(5000.0f, v.farPlane);
    EXPECT_FLOAT_EQ(0.0f, v.pitch);
    EXPECT_FLOAT_EQ(0.0f, v.yaw);
    EXPECT_EQ(640, v.CurrentViewport().width);
    EXPECT_EQ(480, v.CurrentViewport().height);
    // Expected values are built from the math library with row vectors, so the combined matrix is
    // view * projection, in that order.
    m3d::Mat4 expectView = m3d::LookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    m3d::Mat4 expectProj = m3d::PerspectiveFovLH(0.5890501f, 4.0f / 3.0f, 1.0f, 5000.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(expectView.Data()[i], v.view.Data()[i]);
        EXPECT_FLOAT_EQ(expectProj.Data()[i], v.projection.Data()[i]);
        EXPECT_FLOAT_EQ((expectView * expectProj).Data()[i], v.viewProjection.Data()[i]);
    }
    // The billboard is the camera's orientation without translation.
    v.eye = {3, 4, 5};
    v.target = {4, 4, 5};
    v.Apply(true);
    EXPECT_FLOAT_EQ(0.0f, v.billboard.m[0][3]);
    // The view's m[0][3] is 0 for a look-at matrix, so this requires a zero x translation in the
    // billboard's last row.
    EXPECT_FLOAT_EQ(0.0f, v.billboard.m[3][0] - v.view.m[0][3]);
    m3d::Vec3 forward = m3d::TransformNormal({0, 0, 1}, v.billboard);
    EXPECT_NEAR(1.0f, forward.x, 1e-6f) << "the billboard turns +z towards the target";
}

TEST(GfxView, AnglesFromEyeAndTargetStayWithinATurn) {
    struct Case {
        m3d::Vec3 target;
        float pitch, yaw;
    } cases[] = {
        {{0, 0, 1}, 0.0f, 0.0f},
        {{0, 0, -1}, m3d::kPi, m3d::kPi},                 // straight behind
        {{-1, 0, 1}, 0.0f, kTwoPi - m3d::kPi / 4},        // left: negative yaw wrapped
        {{1, 0, 1}, 0.0f, m3d::kPi / 4},
        {{0, -1, 1}, kTwoPi - m3d::kPi / 4, 0.0f},        // below: negative pitch wrapped
    };
    for (const Case& c : cases) {
        CNextView v;
        v.eye = {0, 0, 0};
        v.target = c.target;
        // Set beforehand so that the check at the end of the loop proves Apply(true) cleared it.
        v.anglesSet = 1;
        v.Apply(true);
        EXPECT_NEAR(c.pitch, v.pitch, 1e-5f) << c.target.x << "," << c.target.y << "," << c.target.z;
        EXPECT_NEAR(c.yaw, v.yaw, 1e-5f) << c.target.x << "," << c.target.y << "," << c.target.z;
        // The range is half open: a negative angle gains a full turn, so -pi/4 becomes 7pi/4, and
        // a full turn itself must not appear.
        EXPECT_GE(v.yaw, 0.0f);
        EXPECT_LT(v.yaw, kTwoPi);
        EXPECT_GE(v.pitch, 0.0f);
        EXPECT_LT(v.pitch, kTwoPi);
        EXPECT_EQ(0, v.anglesSet);
    }
}

TEST(GfxView, ApplyFromAnglesPlacesTheTargetOneUnitAway) {
    CNextView v;
    v.eye = {10, 2, -3};
    v.pitch = 0.0f;
    v.yaw = 0.0f;
    // With false the angles are the input and the target is the result: from z = -3, yaw 0 puts it
    // at z = -2.
    v.Apply(false);
    EXPECT_NEAR(10.0f, v.target.x, 1e-6f);
    EXPECT_NEAR(2.0f, v.target.y, 1e-6f);
    EXPECT_NEAR(-2.0f, v.target.z, 1e-6f);
    v.yaw = m3d::kPi / 2;
    v.Apply(false);
    EXPECT_NEAR(11.0f, v.target.x, 1e-5f) << "yaw a quarter turn looks along +x";
    v.orthographic = 1;
    v.Apply(false);
    EXPECT_FLOAT_EQ(2.0f / 256.0f, v.projection.m[0][0]);
    // Only the sign tells the two conventions apart here: near 1 and far 5000 give 1 / (1 - 5000)
    // = -1/4999, where the left-handed form is positive.
    v.leftHanded = 0;
    v.Apply(false);
    EXPECT_FLOAT_EQ(1.0f / (1.0f - 5000.0f), v.projection.m[2][2]) << "right-handed orthographic";
}

TEST(GfxView, ViewportStackIsBoundedAndCopiesKeepEveryField) {
    CNextView v;
    // The initial 640x480 viewport occupies index 0, so seven pushes with widths 1 to 7 fill the
    // stack.
    for (int i = 1; i < CNextView::kViewportCount; ++i) EXPECT_TRUE(v.PushViewport({0, 0, i, i, 0, 1})) << i;
    EXPECT_FALSE(v.PushViewport({0, 0, 99, 99, 0, 1})) << "a ninth viewport is refused";
    EXPECT_EQ(7, v.CurrentViewport().width);
    // Copied while the stack is full; the pops that follow on v must not reach the copy, whose
    // width stays 7.
    CNextView copy = v;
    EXPECT_EQ(7, copy.ViewportIndex());
    for (int i = 1; i < CNextView::kViewportCount; ++i) EXPECT_TRUE(v.PopViewport());
    EXPECT_FALSE(v.PopViewport()) << "the last viewport stays";
    EXPECT_EQ(640, v.CurrentViewport().width);
    EXPECT_EQ(7, copy.CurrentViewport().width);

    NextViewSet set;
    set.current = 7;
    EXPECT_EQ(&set.views[2], &set.Current()) << "the index is clamped on use";
    set.current = -3;
    EXPECT_EQ(&set.views[0], &set.Current());

    auto dev = gfx::CreateNullDevice(64, 64);
    v.SetTransforms(dev.get());
    float m[16];
    dev->GetTransform(gfx::Transform::Projection, m);
    EXPECT_FLOAT_EQ(v.projection.m[0][0], m[0]);
    // The viewport arrives unclipped, although the device was created only 64 wide.
    EXPECT_EQ(640, dev->GetViewport().width);
}

}  // namespace
