// The wizard's charge aura at levels 2 and 3 and a mine in its white flash,
// drawn through the GL driver as kit cubes: each lands in the colour its
// state gives it; the frame is saved as "wizard_charge_mine.png".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chara_effects/WizardEffects.h"
#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/projectiles/ProjectileTestUtil.h"

namespace {

// The window, render target and viewport all take this size, so a point projected through the
// viewport is also a pixel position in the frame read back, with kW as its row length.
constexpr uint32_t kW = 1280, kH = 768;

// Entries 0..33: the mine (9) and the aura (33) black kit cubes, so only
// the colour the effects add shows.
std::shared_ptr<const EffectSetDesc> DrawSet() {
    kit::EffectSetBuilder b;
    // Every number from 0 to 33 gets an entry, 34 in all, so that 9 and 33 can be asked for by
    // number; the others are plain 2D fillers.
    for (int32_t i = 0; i <= 33; ++i) {
        const std::string k = std::to_string(i);
        if (i == 9 || i == 33) b.AddPlain3D(k.c_str(), 0, 3.0f, 0, 0xFF000000u);
        else b.AddPlain2D(k.c_str(), 12, 8.0f, 8.0f);
    }
    return b.Build();
}

}  // namespace

TEST(WizardGl, ChargeLevelsAndAMineFlash) {
    // A driver already chosen in the environment wins; otherwise the offscreen one is set, before
    // the window is created.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "wizard", "wizard", 0));
    CNextGraphic g;
    NextGraphicInit init;
    init.window = &window;
    init.clientWidth = init.renderWidth = kW;
    init.clientHeight = init.renderHeight = kH;
    init.shadowSize = 64;
    ASSERT_TRUE(g.Init(init));
    ASSERT_TRUE(NextShader::InitSystem(g.Device(), true));
    ASSERT_TRUE(CNextAffMesh::CreateShared(&g));
    CNextView& view = g.Views()->views[0];
    g.Views()->current = 0;
    view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
    view.aspect = float(kW) / float(kH);
    // Eye and target share y = 7, the height the effects are placed at, so the camera looks level
    // at the row.
    view.eye = m3d::Vec3(0.0f, 7.0f, -60.0f);
    view.target = m3d::Vec3(0.0f, 7.0f, 0.0f);
    view.Apply(true);
    SetEffectDrawTargets(&g, nullptr);

    // Declared outside the inner scope so that it outlives fx, whose factory is given a pointer to
    // it.
    CNextSceneManager head;
    {
        projtest::Pfx fx(DrawSet(), 3);
        fx.factory->SetTarget(fx.manager, &head);
        auto at = [&](int32_t n, float x) {
            EffectEvent e = fx.Event(n);
            e.position[0] = x;
            e.position[1] = 7.0f;
            e.side = 2;  // no battle mask
            return e;
        };
        // The same three x values place the effects and later pick the pixels to sample.
        const float xs[3] = {-12.0f, 0.0f, 12.0f};
        auto* blue = fx.MakeAs<WizardChargeLevelEffect>(at(33, xs[0]));
        auto* red = fx.MakeAs<WizardChargeLevelEffect>(at(33, xs[1]));
        auto* mine = fx.MakeAs<WiMineFieldEffect>(at(9, xs[2]));
        ASSERT_TRUE(blue && red && mine);
        // Both auras come from entry 33, so the level in args[0] is the only thing that tells them
        // apart.
        for (auto [aura, level] : {std::pair{blue, 2}, std::pair{red, 3}}) {
            EffectMessage m;
            m.type = 0;
            m.args[0] = level;
            aura->SendMessage(m);
        }
        fx.Frames(60);
        ASSERT_EQ(WizardChargeLevelEffect::kCharged, red->GetState());
        // Started after the 60 charging frames, so the flash is only three frames old when the
        // picture is taken.
        mine->AddFlash(0, 30, 10);
        fx.Frames(3);

        gfx::Device* d = g.Device();
        g.BeginFrame();
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        std::vector<uint8_t> px;
        ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
        EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, "wizard_charge_mine.png"));
        g.EndFrame();

        // The sampled point sits at z = -3, toward the eye at z = -60; the projected position is
        // cut to whole pixels.
        auto centre = [&](float x) {
            const m3d::Vec3 p = m3d::Project(m3d::Vec3{x, 7.0f, -3.0f}, view.CurrentViewport(), view.projection,
                                             view.view, m3d::Mat4::Identity());
            return gfxtest::PixelAt(px, kW, uint32_t(p.x), uint32_t(p.y));
        };
        // Shift 16 gives red, 8 green and 0 blue.
        auto ch = [](uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; };
        const uint32_t b = centre(xs[0]), r = centre(xs[1]), w = centre(xs[2]);
        // A relative test: with red at 0x30 (48), blue must be above 68.
        EXPECT_GT(ch(b, 0), ch(b, 16) + 20) << "level 2 is blue " << gfxtest::Hex(b);
        EXPECT_GT(ch(r, 16), 0xA0u) << "level 3 is red " << gfxtest::Hex(r);
        // The low blue is what separates red from white, which would pass the red test alone.
        EXPECT_LT(ch(r, 0), 0x40u) << gfxtest::Hex(r);
        EXPECT_GT(ch(w, 16), 0xA0u) << "the flash is white " << gfxtest::Hex(w);
        EXPECT_GT(ch(w, 8), 0xA0u) << gfxtest::Hex(w);
        EXPECT_GT(ch(w, 0), 0xA0u) << gfxtest::Hex(w);
        fx.manager->KillAll();
        fx.Frames(2);
    }
    SetEffectDrawTargets(nullptr, nullptr);
    CNextAffMesh::DestroyShared();
}
