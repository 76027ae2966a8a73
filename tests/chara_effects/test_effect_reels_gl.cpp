// The fighters' model effects (and Hime's poppy strip) drawn through the GL driver from the kit's
// sets, one reel a set (assassin, hime, ninja, yusya, souryo): each effect
// stands in its own column and shows there in the colours of its model;
// the frames are saved as "<set>_reel.png".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chara_effects/CharaModelEffects.h"
#include "effects/EffectSetFile.h"
#include "effects/EffectShader.h"
#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/projectiles/ProjectileTestUtil.h"
#include "tools/kit/CharaEffectArt.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/PooledEffectArt.h"
#include "tools/kit/ProjectileSets.h"

namespace {

constexpr uint32_t kW = 1280, kH = 768;
// World units between neighbouring column centres. Columns are centred on x = 0, so two effects
// stand at -5.5 and 5.5, and four at -16.5, -5.5, 5.5 and 16.5.
constexpr float kSpacing = 11.0f;

struct ReelItem {
    int32_t effect;
    float lookY;  // where on the model to look, above its origin
    // The box reaches this far each way from its centre pixel, so 30 gives 61 x 61 pixels.
    int32_t half = 30;  // of the box looked in, in pixels
    // The test compares with a strict greater-than: at 40, the effect needs at least 41 lit
    // pixels.
    int32_t least = 40;  // lit pixels it needs
};

struct Reel {
    const char* name;
    int32_t chara;
    // A function rather than a built set, so the static table holds only pointers and each set is
    // built inside its own test.
    kit::EffectSetBuilder (*set)();
    std::vector<ReelItem> items;
    int32_t frames;  // steps before the picture
};

kit::EffectSetBuilder AssassinSet() {
    kit::EffectSetBuilder b = kit::SampleAssassinSet();
    kit::AddAssassinModelEntries(b);
    return b;
}
kit::EffectSetBuilder NinjaSet() { return kit::SampleProjectileSet(8); }
// The reel looks at entries 22 and 24 only; the dragon put in 27 is part of the set but gets no
// column.
kit::EffectSetBuilder YusyaSet() {
    kit::EffectSetBuilder b = kit::EffectSetBuilder::SampleFighter();
    kit::SetDragonEntry(b, 27);
    kit::AddYusyaModelEntries(b);
    return b;
}
kit::EffectSetBuilder SouryoSet() {
    kit::EffectSetBuilder b = kit::SampleSouryoSet();
    kit::AddSouryoModelEntries(b);
    return b;
}

// Items fill the columns from left to right. The assassin's effect 3 has its own limits: a 201 x
// 201 box that needs more than 20 lit pixels, where the others keep the defaults.
const Reel kReels[] = {
    {"assassin", 4, &AssassinSet, {{9, 1.6f}, {7, 1.5f}, {11, 9.5f}, {3, -2.0f, 100, 20}}, 40},
    {"hime", 1, &kit::SampleHimeSet, {{16, 0.0f}, {12, 11.0f}}, 40},
    {"ninja", 8, &NinjaSet, {{11, 0.0f}, {16, -2.0f}, {19, 0.0f}}, 2},
    {"yusya", 0, &YusyaSet, {{22, 0.0f}, {24, 0.0f}}, 30},
    {"souryo", 2, &SouryoSet, {{0, 0.0f}, {4, 0.0f}, {6, 6.0f}}, 2},
};

class EffectReel : public ::testing::TestWithParam<Reel> {};

TEST_P(EffectReel, EachEffectShowsInItsColumn) {
    const Reel& reel = GetParam();
    // SDL reads this variable when its video starts, so it must be set before the window is
    // created. A driver already chosen in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "reel", "reel", 0));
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
    // The camera looks straight along z at the plane z = 0, where the effects are placed, so their
    // columns are spread across the picture. The same view is used later to find each effect's
    // pixels.
    view.eye = m3d::Vec3(0.0f, 7.0f, -40.0f);
    view.target = m3d::Vec3(0.0f, 7.0f, 0.0f);
    view.Apply(true);
    SetEffectDrawTargets(&g, nullptr);
    ASSERT_TRUE(EffectShader::Create(&g));

    // Declared outside the block below so that it outlives fx, whose factory is given its address.
    CNextSceneManager head;
    {
        // Through the set's files, as the game reads them, so its sprites
        // have their textures.
        kit::EffectSetFiles files;
        std::string error;
        ASSERT_TRUE(kit::WriteEffectSet(reel.set(), &files, &error)) << error;
        // These are bare pointers into the buffers of files, which must therefore stay alive and
        // unchanged until Read returns.
        EffectSetFile::Images in;
        in.base = files.base.data();
        in.baseSize = files.base.size();
        in.colour = files.colours[0].data();
        in.colourSize = files.colours[0].size();
        in.script = files.script.data();
        in.scriptSize = files.script.size();
        std::shared_ptr<EffectSetDesc> set = EffectSetFile::Read(in, g.TexManager(), &error);
        ASSERT_NE(nullptr, set) << error;
        projtest::Pfx fx(set, reel.chara);
        fx.factory->SetTarget(fx.manager, &head);
        const int32_t n = int32_t(reel.items.size());
        std::vector<float> xs;
        for (int32_t i = 0; i < n; ++i) {
            // With three items, i = 0, 1, 2 gives (0 - 1) x 11 = -11, then 0, then 11. The values
            // are kept in xs because the pixel check needs the same centres.
            const float x = (float(i) - float(n - 1) / 2.0f) * kSpacing;
            xs.push_back(x);
            EffectEvent e = fx.Event(reel.items[size_t(i)].effect);
            e.position[0] = x;
            e.position[1] = 5.0f;
            e.facing = 1;
            e.side = 2;  // no battle mask
            IEffect* made = fx.Make(e);
            ASSERT_NE(nullptr, made) << reel.name << " " << reel.items[size_t(i)].effect;
            // Its place is where it stays (a companion's hover point).
            made->SetPosition(x, 5.0f, 0.0f);
        }
        for (int32_t f = 0; f < reel.frames; ++f) fx.Frame();

        gfx::Device* d = g.Device();
        g.BeginFrame();
        // Opaque black adds nothing to the brightness sum below, so every lit pixel comes from
        // something drawn.
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        std::vector<uint8_t> px;
        ASSERT_TRUE(d->ReadPixels(g.MainTarget().color.surface, px));
        EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, std::string(reel.name) + "_reel.png"));
        g.EndFrame();

        // Lit pixels in a box around each effect's spot, and none halfway
        // between the columns.
        auto litAround = [&](float x, float y, int32_t half) {
            // Turns a point on the z = 0 plane into pixel coordinates with the matrices of the
            // view that drew the frame.
            const m3d::Vec3 p = m3d::Project(m3d::Vec3{x, y, 0.0f}, view.CurrentViewport(), view.projection,
                                             view.view, m3d::Mat4::Identity());
            int32_t lit = 0;
            for (int32_t dy = -half; dy <= half; ++dy)
                for (int32_t dx = -half; dx <= half; ++dx) {
                    const int32_t sx = int32_t(p.x) + dx, sy = int32_t(p.y) + dy;
                    // Pixels outside the picture are skipped and so count as unlit; this also
                    // keeps the lookup inside the buffer.
                    if (sx < 0 || sy < 0 || sx >= int32_t(kW) || sy >= int32_t(kH)) continue;
                    const uint32_t c = gfxtest::PixelAt(px, kW, uint32_t(sx), uint32_t(sy));
                    // Adds red, green and blue and ignores alpha. A grey of 30, 30, 30 sums to 90
                    // and is not lit; 31, 30, 30 is.
                    if (((c >> 16) & 0xFFu) + ((c >> 8) & 0xFFu) + (c & 0xFFu) > 90u) ++lit;
                }
            return lit;
        };
        for (int32_t i = 0; i < n; ++i) {
            const ReelItem& it = reel.items[size_t(i)];
            // lookY is added to the 5.0 at which every effect was placed: the assassin's 11, with
            // 9.5, is looked for at y = 14.5.
            EXPECT_GT(litAround(xs[size_t(i)], 5.0f + it.lookY, it.half), it.least)
                << reel.name << " effect " << it.effect << " shows in its column";
        }
        // This box is half a spacing to the left of the first column and 11 units below the
        // effects' height: with three columns, at x = -16.5, y = -6. Not one of its 13 x 13 pixels
        // may be lit.
        EXPECT_EQ(0, litAround(xs.front() - kSpacing * 0.5f, -6.0f, 6)) << "the background stays dark";
        // The effects are ended while the device, the shared mesh and head still exist. The
        // closing brace then destroys fx and the set before the shared resources are released.
        fx.manager->KillAll();
        fx.Frame();
        fx.Frame();
    }
    // Undoes the setup in reverse order. The draw targets hold the address of the local g, so they
    // are cleared before it goes out of scope.
    SetEffectDrawTargets(nullptr, nullptr);
    EffectShader::Release();
    CNextAffMesh::DestroyShared();
}

// Uses the reel's name as the test's suffix in place of an index. GoogleTest requires such names
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sets, EffectReel, ::testing::ValuesIn(kReels),
                         [](const ::testing::TestParamInfo<Reel>& i) { return std::string(i.param.name); });

}  // namespace
