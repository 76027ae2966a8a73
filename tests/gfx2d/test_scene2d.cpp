// One frame of the 2D pipeline through the draw list on GL: sprite passes
// around 1000 sprites of one texture and sprites of every blend kind, a
// rotated sprite with a pivot, a square fade, a wire sphere, a ribbon and the
// screen copy; draw calls counted, pixels checked, the frame saved as PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextPostEffect.h"
#include "engine/NextPrimitive.h"
#include "engine/NextSprite.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"

namespace {

// Builds a scene tree whose priorities set the drawing order, walks it once with UpdateAll and
// DrawAll, then checks the draw-call count and a table of probe pixels. Sprites sit at priorities
// 20 to 40, between a begin at 10 and an end at 50, so they go through the shared batch; the post
// passes come last. A scene object that draws nothing splits the count into a 2D part and a post
// part. What was made from the device is released before the graphics context.
constexpr uint32_t kW = 320, kH = 192;
constexpr uint32_t kBackground = 0xFF404040u;

// The texels share one colour, so filtering inside the texture cannot shift the value a probe
// expects. The upload size is in bytes, four per texel. The caller must release the texture.
INextTex* Solid(CNextGraphic& g, uint32_t w, uint32_t h, uint32_t argb) {
    INextTex* t = g.TexManager()->Create(w, h, 1, gfx::Format::A8R8G8B8, 0, nullptr);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    g.Device()->UploadLevel(t->GetTexture(), 0, px.data(), px.size() * 4);
    return t;
}

// Notes the device's draw-call count when the walk reaches it.
struct CallMark : CNextScene {
    CallMark() : CNextScene(0) { SetEnabled(true); }
    // The device's counter keeps running, so the test subtracts a value taken before the walk.
    // Nothing is drawn here, which keeps the mark from changing the number it records.
    void Draw(CNextGraphic* g) override { calls = g->Device()->DrawCallCount(); }
    uint32_t calls = 0;
};

// Lives on the test's stack, so Release frees nothing and the test releases the texture itself. An
// index other than 0 gives null.
struct OneTexture : INextTexArray {
    INextTex* tex = nullptr;
    INextTex* Get(uint32_t i) override { return i == 0 ? tex : nullptr; }
    uint32_t GetCount() override { return 1; }
    uint32_t Release() override { return 0; }
};

TEST(Scene2d, OneFrameOfPassesSpritesAndPrimitives) {
    // SDL reads this variable when video starts, so it must be set before the window is made. A
    // driver already chosen in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "scene2d", "scene2d", 0));
    CNextGraphic g;
    NextGraphicInit init;
    init.window = &window;
    init.clientWidth = kW;
    init.clientHeight = kH;
    init.renderWidth = kW;
    init.renderHeight = kH;
    init.shadowSize = 64;
    ASSERT_TRUE(g.Init(init));
    ASSERT_TRUE(NextShader::InitSystem(g.Device(), true));
    ASSERT_EQ(0, CNextPrimitive::InitShared(g.Device()));
    // The 1000 sprites of one texture do not fit into 512, so they split into runs of 512 and 488:
    // two draw calls.
    CNextSpriteManager* batch = CNextSpriteManager::Create(&g, 512);
    ASSERT_NE(nullptr, batch);
    g.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};

    INextTex* white = Solid(g, 4, 4, 0xFFFFFFFFu);
    INextTex* grey = Solid(g, 8, 8, 0xFF808080u);
    INextTex* bar = Solid(g, 16, 8, 0xFF00FF00u);
    OneTexture trail;
    trail.tex = Solid(g, 8, 8, 0xFFFFFFFFu);
    CNextSpectrum::SetTextureList(&trail);

    CNextSceneManager head, section;
    head.InsertByPriority(&section, 0);
    CNextSquare background;
    // Moving the edges back by half a pixel puts whole pixels inside: -0.5 to 319.5 covers the
    // pixel positions 0 to 319.
    background.SetRect(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f);
    background.SetColor(kBackground);
    background.SetEnabled(true);
    section.InsertByPriority(&background, 1);
    ScreenCopyManager::Create(&section, 5);
    SpriteBeginEndManager::Create(&section, batch, 10, false);
    // 1000 white 4 x 4 sprites in a grid over the left 200 x 100 pixels.
    std::vector<CNextSprite> many(1000);
    for (int i = 0; i < 1000; ++i) {
        CNextSprite& s = many[static_cast<size_t>(i)];
        s.SetManager(batch);
        s.SetTexture(white);
        // The step of 4 equals the texture size, so neighbours touch without overlapping. i = 999
        // gives column 49 and row 19, thus (198, 78), the second probe.
        s.SetPosition(static_cast<float>(2 + (i % 50) * 4), static_cast<float>(2 + (i / 50) * 4));
        s.SetEnabled(true);
        section.InsertByPriority(&s, 20);
    }
    // Grey sprites of every blend kind along y = 150.
    CNextSprite kinds[5];
    for (int k = 0; k < 5; ++k) {
        kinds[k].SetManager(batch);
        kinds[k].SetTexture(grey);
        kinds[k].SetBlend(k);
        // Steps of 20 leave gaps between the 8-pixel sprites, so each one blends with the plain
        // background alone.
        kinds[k].SetPosition(static_cast<float>(20 + 20 * k), 150);
        kinds[k].SetEnabled(true);
        section.InsertByPriority(&kinds[k], 30);
    }
    // 16 x 8 bar pivoted 8 to the right, turned a quarter about (200, 120).
    CNextSprite turned;
    turned.SetManager(batch);
    turned.SetTexture(bar);
    // 8 is half the bar's length, so the bar reaches out to one side of its position. After the
    // quarter turn the probe at (200, 130) hits it and (210, 120) misses.
    turned.SetCenter(8, 0);
    turned.SetRotation(m3d::kPi / 2);
    turned.SetPosition(200, 120);
    turned.SetEnabled(true);
    section.InsertByPriority(&turned, 40);
    SpriteBeginEndManager::CreateEnd(&section, batch, 50);
    // Half-black fade over the right 60 columns.
    CNextSquare fade;
    fade.SetRect(260 - 0.5f, -0.5f, kW - 0.5f, kH - 0.5f);
    fade.SetColor(0xFF000000u);
    fade.SetAlpha(0.5f);
    fade.SetEnabled(true);
    section.InsertByPriority(&fade, 60);
    CNextSphere sphere;
    ASSERT_EQ(0, sphere.BuildRadius(g.Device(), 12, 0xFFFFFF00u, 10.0f));
    sphere.SetPosition(20, 0, 80);
    sphere.SetEnabled(true);
    section.InsertByPriority(&sphere, 70);
    CNextSpectrum ribbon;
    ASSERT_EQ(0, ribbon.Create(0, 8));
    ribbon.Reset({-30, 10, 60}, {-30, 0, 60});
    for (int i = 1; i <= 16; ++i)
        ribbon.Push({-30.0f + 2.0f * static_cast<float>(i), 10, 60}, {-30.0f + 2.0f * static_cast<float>(i), 0, 60});
    ribbon.SetEnabled(true);
    section.InsertByPriority(&ribbon, 80);

    // The post passes: a white block drawn into the particle surface (quarter
    // pixels 60..69 by 10..19) comes back blurred over (240..279, 40..79);
    // the bloom with its default vector adds nothing and runs no pass.
    CNextPostEffect post;
    post.Init(&g, kW, kH);
    CallMark mark;
    // Priority 84 falls after the ribbon at 80 and before the particle surface at 85, so this
    // reading closes the first group of calls.
    section.InsertByPriority(&mark, 84);
    ASSERT_NE(nullptr, ParticleSurfaceBeginEndManager::Create(&section, &post, 85, 95));
    CNextSquare block;
    block.SetRect(60 - 0.5f, 10 - 0.5f, 70 - 0.5f, 20 - 0.5f);
    block.SetColor(0xFFFFFFFFu);
    block.SetEnabled(true);
    section.InsertByPriority(&block, 88);
    PostEffectManager::Create(&section, &post, 100);

    gfx::Device* d = g.Device();
    g.BeginFrame();
    d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
    // With source-alpha blending, black at alpha 0.5 over 0x40 leaves 0x20, the value probed at
    // (300, 180).
    d->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha));
    d->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha));
    head.UpdateAll(&g);
    // Taken after the clear and the update, so the difference covers DrawAll alone.
    uint32_t before = d->DrawCallCount();
    head.DrawAll(&g);
    uint32_t calls = mark.calls - before;
    uint32_t postCalls = d->DrawCallCount() - mark.calls;
    std::vector<uint8_t> px;
    ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
    EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, "scene2d.png"));
    g.EndFrame();
    std::printf("draw calls per frame: %u, and %u for the post passes\n", calls, postCalls);
    EXPECT_EQ(4u, postCalls) << "the particle surface's block and 3 passes, and no pass of an inert bloom";
    // Background, 2 runs of 512 for the 1000, 5 blend kinds, the turned
    // sprite, the fade, the sphere, the ribbon.
    EXPECT_EQ(12u, calls);
    EXPECT_TRUE(plat::FileExists("scene2d.png"));

    auto at = [&](uint32_t x, uint32_t y) { return gfxtest::PixelAt(px, kW, x, y); };
    struct Case {
        uint32_t x, y, want;
        const char* what;
    } cases[] = {
        {2, 2, 0xFFFFFFFFu, "first of the 1000 sprites"},
        {198, 78, 0xFFFFFFFFu, "last of the 1000 sprites"},
        {230, 30, kBackground, "background"},
        {20, 150, 0xFF808080u, "normal"},
        {40, 150, 0xFFC0C0C0u, "additive: 0x40 + 0x80"},
        {60, 150, 0xFF000000u, "subtractive: 0x40 - 0x80 clamps at 0"},
        {80, 150, 0xFF202020u, "multiply: 0x40 x 0x80"},
        {100, 150, 0xFF808080u, "opaque"},
        {200, 130, 0xFF00FF00u, "turned bar below its position"},
        {210, 120, kBackground, "not beside it, where the unturned bar would be"},
        {300, 180, 0xFF202020u, "the fade halves the background"},
        {230, 60, kBackground, "left of the particle block"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(gfxtest::Near(c.want, at(c.x, c.y))) << c.what << ": want " << gfxtest::Hex(c.want) << " got "
                                                        << gfxtest::Hex(at(c.x, c.y));

    // x = 250 lies inside the blurred block but left of the fade, which starts at 260. The ground
    // there is 0x40, so a red above 0xC0 takes more than 0x80 of added light.
    uint32_t glow = at(250, 60);
    EXPECT_GT((glow >> 16) & 0xFF, 0xC0u) << "the particle block added onto the frame: " << gfxtest::Hex(glow);

    section.Detach();
    post.Release();
    // The list was handed over by address and lives on this stack, so the shared pointer is reset
    // before the test returns.
    CNextSpectrum::SetTextureList(nullptr);
    for (INextTex* t : {white, grey, bar, trail.tex}) t->Release();
    batch->Release();
    CNextPrimitive::ReleaseShared();
    NextShader::ReleasePool();
    g.Release();
}

}  // namespace
