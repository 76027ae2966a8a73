// Effects drawn through the GL driver: a world effect lands on the
// projected pixel of its position in view 0, a screen effect with
// "ADJUSTPOS" on its layout-scaled point, a "BB" cube shows the camera its
// square face from two views; pixels checked, the frames saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "EffectTestUtil.h"
#include "effects/EffectTask.h"
#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextPass.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"

using namespace fxtest;

namespace {

// The window and the render target share this size, so a projected point is a pixel of the
// read-back image, and kW is also the row length passed to PixelAt.
constexpr uint32_t kW = 1280, kH = 768;

// The texture has one level filled with a single ARGB value. The caller holds the reference from
// Create and must Release it once nothing draws with it.
INextTex* Solid(CNextGraphic& g, uint32_t w, uint32_t h, uint32_t argb) {
    INextTex* t = g.TexManager()->Create(w, h, 1, gfx::Format::A8R8G8B8, 0, nullptr);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    g.Device()->UploadLevel(t->GetTexture(), 0, px.data(), px.size() * 4);
    return t;
}

}  // namespace

// The expected place of the world effect comes from projecting its position with the same view the
// driver drew with, while the screen effect's comes from the layout scale alone. One frame holds
// both, in different colours, so neither can pass for the other.
TEST(EffectsGl, WorldAndScreenEffectsLandOnTheirPixels) {
    // This must run before the window is created, because SDL picks its video driver when video
    // starts. A driver already named in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "effects", "effects", 0));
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
    CNextSpriteManager* batch = CNextSpriteManager::Create(&g, 64);
    ASSERT_NE(nullptr, batch);
    CNextView& view = g.Views()->views[0];
    g.Views()->current = 0;
    view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
    view.aspect = float(kW) / float(kH);
    // The camera looks at (6, 10, 0) while the effect stands at (0, 7, 0), so a draw that ignored
    // the camera would miss the projected pixel.
    view.eye = m3d::Vec3(20.0f, 30.0f, -80.0f);
    view.target = m3d::Vec3(6.0f, 10.0f, 0.0f);
    view.Apply(true);
    SetEffectDrawTargets(&g, batch);
    EffectLayout::Init();

    INextTex* red = Solid(g, 16, 16, 0xFFFF0000u);
    INextTex* green = Solid(g, 16, 16, 0xFF00FF00u);
    EffectSetBuilder b;
    const int32_t world = b.AddPlain2D("", 100, 16, 16);
    b.Entry(world).sprites[0].textures = {red};
    b.Entry(world).sprites[0].textureSizes = {16, 16};
    const int32_t screen = b.AddPlain2D("", 100, 16, 16, EffectEntryFlag::AdjustPos);
    EffectSpriteDef& sd = b.Entry(screen).sprites[0];
    // The offset is given in unscaled layout units: x 680 times 0.941176 gives about 640, and y
    // 200 stays 200.
    sd.positionMode = 1;
    sd.offsetX = 680.0f;
    sd.offsetY = 200.0f;
    sd.textures = {green};
    sd.textureSizes = {16, 16};

    CNextSceneManager head, section;
    head.InsertByPriority(&section, 0);
    // Begin at priority 10 and end at 50 bracket the effects made below at 20 and 21. An effect
    // with a priority outside that range would not be drawn between the batch's begin and end.
    SpriteBeginEndManager::Create(&section, batch, 10, false);
    SpriteBeginEndManager::CreateEnd(&section, batch, 50);
    {
        // The inner scope ends the effects and their factory before the textures and the batch
        // they use are released below.
        Fx fx(b.Build());
        fx.factory->SetTarget(fx.manager, &section);
        EffectEvent we = fx.Event(world);
        we.position[0] = 0.0f, we.position[1] = 7.0f, we.position[2] = 0.0f;
        we.priority = 20;
        ASSERT_NE(nullptr, fx.Make(we));
        EffectEvent se = fx.Event(screen);
        se.priority = 21;
        ASSERT_NE(nullptr, fx.Make(se));
        fx.Frame();

        gfx::Device* d = g.Device();
        g.BeginFrame();
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        std::vector<uint8_t> px;
        // The pixels are read from the main target's own colour surface before EndFrame, so the
        // checks don't depend on how the frame is shown in the window.
        ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
        EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, "effects_2d.png"));
        g.EndFrame();

        const m3d::Vec3 p = m3d::Project(m3d::Vec3{0.0f, 7.0f, 0.0f}, view.CurrentViewport(), view.projection,
                                         view.view, m3d::Mat4::Identity());
        const uint32_t cx = uint32_t(p.x), cy = uint32_t(p.y);
        auto at = [&](uint32_t x, uint32_t y) { return gfxtest::PixelAt(px, kW, x, y); };
        // The screen point (680, 200) scaled by the layout (0.941176, 1).
        const uint32_t sx = uint32_t(680.0f * EffectLayout::ScaleX()), sy = 200;
        // The sprites are 16 pixels wide, so they reach 8 from their centre. Samples 6 away are
        // inside with 2 pixels to spare, and samples 12 away are outside by 4, which absorbs the
        // truncation to whole pixels.
        struct Case {
            uint32_t x, y, want;
            const char* what;
        } cases[] = {
            {cx, cy, 0xFFFF0000u, "centre of the world effect"},
            {cx - 6, cy - 6, 0xFFFF0000u, "inside, top left"},
            {cx + 6, cy + 6, 0xFFFF0000u, "inside, bottom right"},
            {cx + 12, cy, 0xFF000000u, "right of the world effect"},
            {cx, cy - 12, 0xFF000000u, "above the world effect"},
            {sx, sy, 0xFF00FF00u, "centre of the screen effect"},
            {sx + 6, sy - 6, 0xFF00FF00u, "inside the screen effect"},
            {sx + 12, sy, 0xFF000000u, "right of the screen effect"},
            {680 + 10, sy, 0xFF000000u, "where the unscaled point would draw"},
        };
        for (const Case& c : cases)
            EXPECT_TRUE(gfxtest::Near(c.want, at(c.x, c.y)))
                << c.what << " at (" << c.x << ", " << c.y << "): " << gfxtest::Hex(at(c.x, c.y));
        EXPECT_NE(cx, 640u) << "the camera is off-centre, so the projection is tested";
    }
    // The targets point at locals of this test, so they are cleared before the batch is released
    // and the graphic goes out of scope.
    SetEffectDrawTargets(nullptr, nullptr);
    red->Release();
    green->Release();
    batch->Release();
}

// One effect is kept alive while the camera moves, and samples are placed along the camera's own
// axes. The same table of inside and outside points must then hold for both eyes.
TEST(EffectsGl, ABillboardCubeFacesTheCameraFromTwoViews) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "effects", "effects", 0));
    CNextGraphic g;
    NextGraphicInit init;
    init.window = &window;
    init.clientWidth = init.renderWidth = kW;
    init.clientHeight = init.renderHeight = kH;
    init.shadowSize = 64;
    ASSERT_TRUE(g.Init(init));
    ASSERT_TRUE(NextShader::InitSystem(g.Device(), true));
    // The shared mesh data is created after the graphic and shaders are up, and is paired with
    // DestroyShared at the end, while the graphic still exists.
    ASSERT_TRUE(CNextAffMesh::CreateShared(&g));
    CNextView& view = g.Views()->views[0];
    g.Views()->current = 0;
    view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
    view.aspect = float(kW) / float(kH);
    SetEffectDrawTargets(&g, nullptr);

    EffectSetBuilder b;
    const int32_t cube = b.AddPlain3D("", 100, 2.0f, EffectDefFlag::BB, 0xFF000000u);
    CNextSceneManager head;
    {
        Fx fx(b.Build());
        fx.factory->SetTarget(fx.manager, &head);
        EffectEvent e = fx.Event(cube);
        e.position[0] = 0.0f, e.position[1] = 7.0f, e.position[2] = 0.0f;
        e.colour[1] = 0x00FF0000u;  // red added over the black cube, whatever the lights
        ASSERT_NE(nullptr, fx.Make(e));
        // The front view alone proves little, since an unturned cube looks square from there too.
        // From the side eye an unturned cube would reach about 2.8 units along the right axis and
        // cover the sample at 2.5 that must stay black.
        struct Eye {
            m3d::Vec3 eye;
            const char* png;
        } eyes[] = {{{0.0f, 7.0f, -60.0f}, "effects_bb_front.png"}, {{45.0f, 30.0f, -35.0f}, "effects_bb_side.png"}};
        for (const Eye& v : eyes) {
            view.eye = v.eye;
            view.target = m3d::Vec3(0.0f, 7.0f, 0.0f);
            view.Apply(true);
            fx.Frame();
            gfx::Device* d = g.Device();
            g.BeginFrame();
            d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
            head.UpdateAll(&g);
            head.DrawAll(&g);
            std::vector<uint8_t> px;
            ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
            EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, v.png));
            g.EndFrame();

            // The face toward the camera spans the view's right and up axes
            // by the half size, 2 units nearer than the centre.
            const m3d::Vec3 right{view.view.m[0][0], view.view.m[1][0], view.view.m[2][0]};
            // The view matrix is used with row vectors, so the camera's world axes are read down
            // its columns, not along its rows.
            const m3d::Vec3 up{view.view.m[0][1], view.view.m[1][1], view.view.m[2][1]};
            // The third column points away from the eye, hence the minus signs. For the front eye
            // this gives (0, 0, -1), which puts the near face at z = -2.
            const m3d::Vec3 back{-view.view.m[0][2], -view.view.m[1][2], -view.view.m[2][2]};
            auto onScreen = [&](float r, float u) {
                // The 7 appears only in y because the cube's centre is (0, 7, 0).
                const m3d::Vec3 w{right.x * r + up.x * u + back.x * 2.0f, 7.0f + right.y * r + up.y * u + back.y * 2.0f,
                                  right.z * r + up.z * u + back.z * 2.0f};
                const m3d::Vec3 p = m3d::Project(w, view.CurrentViewport(), view.projection, view.view,
                                                 m3d::Mat4::Identity());
                return gfxtest::PixelAt(px, kW, uint32_t(p.x), uint32_t(p.y));
            };
            // Only the red channel is tested: the cleared background has none, and the threshold
            // leaves room for shading.
            auto red = [](uint32_t argb) { return ((argb >> 16) & 0xFFu) > 0xA0u; };
            // With a half size of 2, samples at 1.7 lie inside and those at 2.5 outside. The four
            // corner samples also check the roll: a face turned by 45 degrees about the view axis
            // would miss them.
            struct Case {
                float r, u;
                bool inside;
            } cases[] = {{0, 0, true},         {1.7f, 1.7f, true},  {-1.7f, 1.7f, true},  {1.7f, -1.7f, true},
                         {-1.7f, -1.7f, true}, {2.5f, 0, false},    {-2.5f, 0, false},    {0, 2.5f, false},
                         {0, -2.5f, false},    {2.5f, 2.5f, false}, {-2.5f, -2.5f, false}};
            for (const Case& c : cases)
                EXPECT_EQ(c.inside, red(onScreen(c.r, c.u)))
                    << v.png << ": (" << c.r << ", " << c.u << ") " << gfxtest::Hex(onScreen(c.r, c.u));
        }

        // A scene torn down under a live effect releases its drawn copy; the
        // next effect of that model, in the next scene, still draws.
        head.Detach();
        fx.manager->KillAll();
        // The killed effect must be gone before the next one is made, so the manager is stepped
        // after KillAll and Alive is checked.
        fx.Frame();
        fx.Frame();
        ASSERT_FALSE(fx.Alive());
        CNextSceneManager next;
        fx.factory->SetTarget(fx.manager, &next);
        // The same event is reused, so the model, position and added red match the first effect
        // and only the scene differs.
        ASSERT_NE(nullptr, fx.Make(e));
        fx.Frame();
        gfx::Device* d = g.Device();
        g.BeginFrame();
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        next.UpdateAll(&g);
        next.DrawAll(&g);
        std::vector<uint8_t> px;
        ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
        g.EndFrame();
        // The camera still stands at the side eye and looks straight at the cube's centre. The
        // near face covers that point, so projecting the centre is enough here.
        const m3d::Vec3 p = m3d::Project(m3d::Vec3{0.0f, 7.0f, 0.0f}, view.CurrentViewport(), view.projection, view.view,
                                         m3d::Mat4::Identity());
        const uint32_t centre = gfxtest::PixelAt(px, kW, uint32_t(p.x), uint32_t(p.y));
        EXPECT_GT((centre >> 16) & 0xFFu, 0xA0u) << gfxtest::Hex(centre);
        // The second scene is declared after fx and is destroyed before it, so its effect is ended
        // here while the scene still exists.
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();
    }
    SetEffectDrawTargets(nullptr, nullptr);
    CNextAffMesh::DestroyShared();
}
