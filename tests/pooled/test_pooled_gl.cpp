// The pooled effects through the GL driver, one picture: rainbow and
// two-colour sparkles, soft glints in colour 1, a five-strip claw mark, a
// spiral, sword rays, the gathering back fire and the ship's light cone;
// each cell checked by its pixels, and one draw call a particle scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PooledTestUtil.h"
#include "chara_effects/CharaEffectFactories.h"
#include "chara_effects/DnightEffects.h"
#include "effects/EffectShader.h"
#include "effects/EffectTaskBase.h"
#include "effects/pooled/NailMark.h"
#include "effects/pooled/ShipLightCone.h"
#include "effects/pooled/SparkleDrops.h"
#include "effects/pooled/SpiralFire.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/PooledEffectArt.h"

namespace {

// Split four by two, the picture gives cells of 320 by 384 pixels, or 32 by 38.4 world units.
constexpr uint32_t kW = 1280, kH = 768;
// The view shows 128 x 76.8 world units: ten pixels a unit, y up.
constexpr float kUnits = 128.0f;
constexpr float kPx = float(kW) / kUnits;

// Window, driver, sprite batch and scene tree for one picture. The constructor returns at the
// first step that fails and leaves ok false, so a test must check ok before it uses anything else
// here.
struct Gl {
    NextWindow window;
    CNextGraphic g;
    CNextSpriteManager* batch = nullptr;
    CNextSceneManager head, section;
    std::vector<INextTex*> textures;
    bool ok = false;

    Gl() {
        // Must run before the window is created. A driver already named in the environment is
        // kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.RegisterAndCreate(nullptr, int(kW), int(kH), false, "pooled", "pooled", 0)) return;
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = int(kW);
        init.clientHeight = int(kH);
        init.renderWidth = kW;
        init.renderHeight = kH;
        init.shadowSize = 64;
        // Each of these steps needs the device that Init made, so their order is fixed.
        if (!g.Init(init) || !NextShader::InitSystem(g.Device(), true)) return;
        if (CNextPrimitive::InitShared(g.Device()) != 0) return;
        batch = CNextSpriteManager::Create(&g, 256);
        if (!batch) return;
        CNextView& view = g.Views()->views[0];
        g.Views()->current = 0;
        view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        view.orthographic = 1;
        view.orthoWidth = kUnits;
        // 128 * 768 / 1280 = 76.8, the same shape as the window, so a world unit covers ten pixels
        // both ways.
        view.orthoHeight = kUnits * float(kH) / float(kW);
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        view.aspect = float(kW) / float(kH);
        // The eye looks straight at (64, 38.4), the middle of the view, so world x runs from 0 to
        // 128 and y from 0 to 76.8 over the picture. The plane z = 0, where the cells lie, is 100
        // units away and well between the near and far planes.
        view.eye = m3d::Vec3(kUnits / 2, view.orthoHeight / 2, -100.0f);
        view.target = m3d::Vec3(kUnits / 2, view.orthoHeight / 2, 0.0f);
        view.Apply(true);
        // The effects draw through these pointers and are not handed g or batch one by one. The
        // destructor sets them back to null before both go.
        SetEffectDrawTargets(&g, batch);
        // Effects are put into section; being a child of head, it is reached by the UpdateAll and
        // DrawAll calls in Draw.
        head.InsertByPriority(&section, 0);
        ok = true;
    }
    // This body runs before the members are destroyed, so the shader, the textures and the batch
    // are given back while the window and the device in g still exist.
    ~Gl() {
        EffectShader::Release();
        SetEffectDrawTargets(nullptr, nullptr);
        for (INextTex* t : textures) t->Release();
        if (batch) batch->Release();
    }

    // A loaded texture is remembered and released by the destructor, so callers must not release
    // the pointer they get. A failed load returns null and is not remembered.
    INextTex* Load(const kit::Bytes& dds) {
        INextTex* t = g.TexManager()->LoadFromMemory(dds.data(), dds.size(), nullptr, false);
        if (t) textures.push_back(t);
        return t;
    }

    // Every entry keyed by its number, the pictures of the given ones made
    // into textures.
    std::shared_ptr<const EffectSetDesc> Textured(kit::EffectSetBuilder b, std::initializer_list<int32_t> drawn) {
        // The builder came in by value, so the renaming and the textures below stay out of the
        // caller's copy. Entry 37, for example, gets the name "37" on its sprites and models.
        for (int32_t n = 0; n < b.Count(); ++n) {
            for (EffectSpriteDef& d : b.Entry(n).sprites) d.name = ActionKey{std::to_string(n).c_str()};
            for (EffectModelDef& d : b.Entry(n).models) d.name = ActionKey{std::to_string(n).c_str()};
        }
        for (int32_t n : drawn) {
            const kit::EffectPartSource* src = b.FindSource(n);
            if (!src || !src->texture) continue;
            // The main picture goes first and the further ones follow in their order, so a
            // picture's place in the list is its texture index.
            std::vector<kit::Bytes> images = {src->texture(0)};
            for (const auto& more : src->moreTextures) images.push_back(more(0));
            std::vector<INextTex*> list;
            std::vector<int32_t> sizes;
            for (const kit::Bytes& img : images) {
                INextTex* t = Load(img);
                uint32_t w = 0, h = 0;
                if (t) t->GetInfo(&w, &h, nullptr);
                // Pushed even when the load failed, with size 0 by 0, so the pictures after it
                // keep their index.
                list.push_back(t);
                // The sizes are a flat list of width and height pairs: pictures of 128 x 64 and 32
                // x 32 give 128, 64, 32, 32.
                sizes.push_back(int32_t(w));
                sizes.push_back(int32_t(h));
            }
            for (EffectSpriteDef& d : b.Entry(n).sprites) {
                d.textures = list;
                d.textureSizes = sizes;
            }
        }
        return b.Build();
    }

    // Draws one frame and returns its pixels; the same picture is also saved under the name given.
    // The scene tree is updated before it is drawn, and the target is read before EndFrame.
    std::vector<uint8_t> Draw(const char* png) {
        gfx::Device* d = g.Device();
        g.BeginFrame();
        // Opaque black, so any pixel that LightIn counts was lit by an effect.
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        std::vector<uint8_t> px;
        d->ReadPixels(g.MainTarget().color.surface, px);
        gfx::SaveScreenshot(d, g.MainTarget().color.surface, png);
        g.EndFrame();
        return px;
    }
};

// Sums over a rectangle's lit pixels: how many there are, their channel totals, and how many lean
// clearly to red, green or blue.
struct Light {
    int32_t count = 0;
    int64_t r = 0, g = 0, b = 0;
    int32_t redish = 0, greenish = 0, blueish = 0;
};

// Measures the pixels from x0, y0 up to but not including x1, y1, so neighbouring cells share
// none. A pixel (200, 100, 40) counts as redish, since red leads both others by more than 30. A
// yellow (200, 190, 20) adds to count and the totals but to no hue.
Light LightIn(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
    Light l;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = gfxtest::PixelAt(px, kW, uint32_t(x), uint32_t(y));
            const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            // Nearly black pixels are left out of the totals too, so a faint haze does not pass
            // for an effect.
            if (r + g + b < 60) continue;
            ++l.count;
            l.r += r, l.g += g, l.b += b;
            if (r > g + 30 && r > b + 30) ++l.redish;
            if (g > r + 30 && g > b + 30) ++l.greenish;
            if (b > r + 30 && b > g + 30) ++l.blueish;
        }
    return l;
}

// Cell (column, row) of four by two: its centre in world units.
m3d::Vec3 CellCentre(int c, int r) {
    // Cell (1, 0) has its centre at x = 1.5 * 32 = 48 and y = 76.8 - 0.5 * 38.4 = 57.6. The
    // subtraction is there because row 0 is the top one while world y runs up.
    const float w = kUnits / 4.0f, h = kUnits * float(kH) / float(kW) / 2.0f;
    return {(float(c) + 0.5f) * w, kUnits * float(kH) / float(kW) - (float(r) + 0.5f) * h, 0.0f};
}

// The pixel side of CellCentre: cell (1, 0) covers x 320 to 639 and y 0 to 383, with its middle at
// (480, 192), which is the world point (48, 57.6). Both must use the same four by two split, or an
// effect would be measured in the wrong cell.
Light CellLight(const std::vector<uint8_t>& px, int c, int r) {
    const int w = int(kW) / 4, h = int(kH) / 2;
    return LightIn(px, c * w, r * h, (c + 1) * w, (r + 1) * h);
}

}  // namespace

TEST(PooledGl, TheReelOfPooledEffects) {
    Gl gl;
    ASSERT_TRUE(gl.ok);
    RegisterCharaEffectModules();
    kit::EffectSetBuilder common = cfx::CommonSet();
    kit::AddPooledCommonEntries(common);
    cfx::Fx fx(gl.Textured(common, {37, 38, 57, 52, 83}), false);
    EffectFactory* dnight = EffectFactory::CreateByIndex(10, fx.manager, &gl.section);
    EffectFactory* assassin = EffectFactory::CreateByIndex(4, fx.manager, &gl.section);
    ASSERT_TRUE(dnight && assassin);
    // The factories read their entries from the bound set, so both are bound before the first
    // CreateFromEvent below.
    dnight->Resource().Bind(gl.Textured(kit::SampleDnightSet(), {1, 2, 11}));
    assassin->Resource().Bind(gl.Textured(kit::SampleAssassinSet(), {1}));

    // An event in the middle of a cell. With timeSwitch 0 it has no length of its own, which keeps
    // the effect alive for the picture; the claw mark below overrides this.
    auto event = [&](int32_t n, int c, int r) {
        EffectEvent e = fx.Event(n);
        const m3d::Vec3 at = CellCentre(c, r);
        e.position[0] = at.x, e.position[1] = at.y, e.position[2] = at.z;
        e.priority = 10;
        e.facing = 1;
        e.timeSwitch = 0;
        return e;
    };
    // Top row: the rainbow, red to blue, soft green glints, the claw mark.
    EffectEvent rainbow = event(37, 0, 0);
    for (float& s : rainbow.scale) s = 14.0f;
    EffectEvent twoColour = event(37, 1, 0);
    for (float& s : twoColour.scale) s = 14.0f;
    // The same entry 37 as the rainbow; what differs is this parameter and the two colours, a red
    // and a blue.
    twoColour.exParam[3] = 1.0f;
    twoColour.colour[0] = 0xFFFF2020u;
    twoColour.colour[1] = 0xFF2020FFu;
    EffectEvent soft = event(38, 2, 0);
    for (float& s : soft.scale) s = 14.0f;
    soft.exParam[2] = 6.0f;
    soft.exParam[3] = 3.0f;
    // Pure green in colour 1 alone; the check on l2 then tells whether this colour reached the
    // glints.
    soft.colour[1] = 0xFF00FF00u;
    auto* s0 = dynamic_cast<SparkleDropEffect*>(CommonEffectFactory::Spawn(rainbow, fx.manager, &gl.section));
    auto* s1 = dynamic_cast<SparkleDropEffect*>(CommonEffectFactory::Spawn(twoColour, fx.manager, &gl.section));
    auto* s2 = dynamic_cast<SoftSparkleDropEffect*>(CommonEffectFactory::Spawn(soft, fx.manager, &gl.section));
    ASSERT_TRUE(s0 && s1 && s2);
    EffectEvent claw = event(0, 3, 0);
    claw.effectNo = 1;
    // Starts 12 units left of the cell's middle at x = 112. Moving 6 units a frame through a
    // fade-in of 5, the path recorded runs from about 100 to 124 and so lies centred in the cell.
    claw.position[0] -= 12.0f;
    claw.velocity[0] = 6.0f;
    for (float& s : claw.scale) s = 5.0f;
    claw.timeSwitch = 1, claw.length = 30, claw.fadeIn = 5, claw.fadeOut = 10;
    auto* mark = dynamic_cast<NailMarkEffect*>(assassin->CreateFromEvent(claw));
    ASSERT_NE(nullptr, mark);
    // Bottom row: the spiral, the sword rays, the back fire (and the cone).
    EffectEvent sp = event(1, 0, 1);
    sp.position[0] -= 12.0f;
    sp.exParam[1] = 1.0f;
    for (float& s : sp.scale) s = 1.5f;
    sp.colour[0] = 0xFFFFC040u;
    sp.colour[1] = 0x80FF2000u;
    EffectEvent ray = event(2, 1, 1);
    ray.position[0] -= 8.0f;
    ray.exParam[3] = 14.0f;
    for (float& s : ray.scale) s = 3.0f;
    ray.colour[0] = 0xFFFFA060u;
    ray.colour[1] = 0x40FF8040u;
    EffectEvent back = event(11, 2, 1);
    auto* spiral = dynamic_cast<SpiralParticleEffect*>(dnight->CreateFromEvent(sp));
    auto* rays = dynamic_cast<SwordRayParticleEffect*>(dnight->CreateFromEvent(ray));
    auto* fire = dynamic_cast<DnightBackCollectFireEffect*>(dnight->CreateFromEvent(back));
    ASSERT_TRUE(spiral && rays && fire);
    // The cone is a bare scene that no factory makes, so the test does by hand what an effect
    // would do for its scene: build it, set its matrix, insert it and enable it.
    BGShipLightConeScene cone;
    BGShipLightConeParams cp;
    cp.startWidth = 4.0f, cp.endWidth = 16.0f, cp.curve = 20.0f, cp.offset = 2.0f;
    cone.Build(cp, gl.Load(kit::SoftGlintPicture(32).ToDds()), &gl.g);
    const m3d::Vec3 at = CellCentre(3, 1);
    cone.position[0] = at.x - 12.0f, cone.position[1] = at.y;
    // Comes after the position is set, so that the matrix holds the cell's place.
    cone.UpdateMatrix(nullptr);
    gl.section.InsertByPriority(&cone, 10);
    cone.SetEnabled(true);

    // Gives the pools time to fill and the claw mark time to record its path before anything is
    // counted or drawn.
    fx.Frames(24);
    // The scenes that have something to draw, each one call.
    int32_t scenes = 1;  // the cone
    for (EffectParticleScene* s : {static_cast<EffectParticleScene*>(&s0->GetScene()),
                                   static_cast<EffectParticleScene*>(&s1->GetScene()),
                                   static_cast<EffectParticleScene*>(&s2->GetScene()),
                                   static_cast<EffectParticleScene*>(&spiral->GetSpiralScene()),
                                   static_cast<EffectParticleScene*>(&rays->GetRayScene())})
        scenes += s->quadCount > 0 ? 1 : 0;
    for (auto& f : fire->fire) scenes += f.quadCount > 0 ? 1 : 0;
    for (auto& f : fire->glow) scenes += f.quadCount > 0 ? 1 : 0;
    scenes += mark->GetStripScene().DrawnTriangles() > 0 ? 1 : 0;
    // Cone, five particle scenes and claw mark make seven, so at least three must come from the
    // back fire's flames and glows. The floor also keeps the draw count below from passing on a
    // nearly empty picture.
    EXPECT_GE(scenes, 10);
    // The counter keeps running from draw to draw, so only the difference over this one picture
    // counts.
    const uint64_t before = EffectShader::Stats().draws;
    const std::vector<uint8_t> px = gl.Draw("pooled_reel.png");
    // Fails when a scene is split over several calls, when an empty scene still draws, and when
    // one draws past the shared shader.
    EXPECT_EQ(uint64_t(scenes), EffectShader::Stats().draws - before) << "one draw call a scene, all through the shared shader";

    const Light l0 = CellLight(px, 0, 0), l1 = CellLight(px, 1, 0), l2 = CellLight(px, 2, 0);
    EXPECT_GT(l0.count, 300) << "rainbow sparkles";
    // Counts the hues that own more than 20 pixels and wants two of the three: counts of 50, 30
    // and 5 give 2 and pass.
    EXPECT_GT(int32_t(l0.redish > 20) + int32_t(l0.greenish > 20) + int32_t(l0.blueish > 20), 1)
        << "the rainbow shows more than one hue: " << l0.redish << " " << l0.greenish << " " << l0.blueish;
    EXPECT_GT(l1.count, 300) << "two-colour sparkles";
    // The + 1 keeps a floor when no pixel is greenish: 0 asks for more than 20 red or blue ones, 2
    // for more than 60.
    EXPECT_GT(l1.redish + l1.blueish, 20 * (l1.greenish + 1)) << "red to blue, no green";
    EXPECT_GT(l2.count, 300) << "soft glints";
    // White light could not pass: with equal channels, green is only half of red plus blue.
    EXPECT_GT(l2.g, 2 * (l2.r + l2.b)) << "soft glints show colour 1, green";
    // The claw mark: a scan across its middle crosses five bands.
    {
        // (112 + 3) * 10 is pixel column 1150, a little right of the cell's middle and still on
        // the recorded path.
        const int x = int((CellCentre(3, 0).x + 3.0f) * kPx);
        int bands = 0;
        bool in = false;
        for (int y = 0; y < int(kH) / 2; ++y) {
            const uint32_t c = gfxtest::PixelAt(px, kW, uint32_t(x), uint32_t(y));
            const bool lit = ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) > 120;
            // A band is counted where dark turns to lit, so its thickness does not matter. The
            // bound of 120 is higher than the 60 in LightIn, so a dim fringe between two strips
            // still counts as a gap.
            if (lit && !in) ++bands;
            in = lit;
        }
        EXPECT_EQ(5, bands) << "five strips of the claw mark";
        EXPECT_GT(CellLight(px, 3, 0).count, 500);
    }
    const Light b0 = CellLight(px, 0, 1), b1 = CellLight(px, 1, 1), b2 = CellLight(px, 2, 1), b3 = CellLight(px, 3, 1);
    EXPECT_GT(b0.count, 300) << "spiral";
    EXPECT_GT(b0.r, b0.b) << "warm flakes";
    EXPECT_GT(b1.count, 100) << "sword rays";
    EXPECT_GT(b2.count, 1000) << "back fire";
    EXPECT_GT(b2.r, b2.b) << "the fire is warm";
    EXPECT_GT(b3.count, 1000) << "light cone";
    // Nothing leaks between the top left corner and the first cell's spark.
    EXPECT_EQ(0, LightIn(px, 0, 0, 4, 4).count);
    // The cone and the factories use the section, and the factories fx.manager too, so they are
    // taken out and released while fx and gl still exist.
    cone.Detach();
    dnight->Release();
    assassin->Release();
}
