// The common effects drawn through the GL driver: the "spark reel" (hit
// kinds 0-4, guard kinds 0-3 and the small ring, each at frames 0, 4 and 8)
// and a framed caption, each checked by pixels and saved as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CommonFxTestUtil.h"
#include "effects/EffectTaskBase.h"
#include "effects/common/HitSparks.h"
#include "effects/common/SparkScenes.h"
#include "effects/common/Telop.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"

using namespace cfx;

namespace {

constexpr uint32_t kW = 1280, kH = 768;

// A window, a graphic with a fixed 1280 x 768 render size, the sprite batch
// and an orthographic view in which a world unit is a pixel, y up.
struct Gl {
    NextWindow window;
    CNextGraphic g;
    CNextSpriteManager* batch = nullptr;
    CNextSceneManager head, section;
    std::vector<INextTex*> textures;
    bool ok = false;

    Gl(int clientW, int clientH) {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.RegisterAndCreate(nullptr, clientW, clientH, false, "commonfx", "commonfx", 0)) return;
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = clientW;
        init.clientHeight = clientH;
        init.renderWidth = kW;
        init.renderHeight = kH;
        init.shadowSize = 64;
        if (!g.Init(init) || !NextShader::InitSystem(g.Device(), true)) return;
        if (CNextPrimitive::InitShared(g.Device()) != 0) return;
        batch = CNextSpriteManager::Create(&g, 256);
        if (!batch) return;
        CNextView& view = g.Views()->views[0];
        g.Views()->current = 0;
        view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        view.orthographic = 1;
        view.orthoWidth = float(kW);
        view.orthoHeight = float(kH);
        view.nearPlane = 1.0f;
        view.farPlane = 1000.0f;
        view.aspect = float(kW) / float(kH);
        view.eye = m3d::Vec3(640.0f, 384.0f, -100.0f);
        view.target = m3d::Vec3(640.0f, 384.0f, 0.0f);
        view.Apply(true);
        SetEffectDrawTargets(&g, batch);
        EffectLayout::Init();
        head.InsertByPriority(&section, 0);
        SpriteBeginEndManager::Create(&section, batch, 10, false);
        SpriteBeginEndManager::CreateEnd(&section, batch, 0xFFFFFF00u);
        ok = true;
    }
    ~Gl() {
        spark::ReleaseShader();
        SetEffectDrawTargets(nullptr, nullptr);
        for (INextTex* t : textures) t->Release();
        if (batch) batch->Release();
    }

    // The sample common set with the pictures of the given entries made
    // into textures; every entry keyed by its number.
    std::shared_ptr<const EffectSetDesc> SampleSet(EffectSetBuilder b, std::initializer_list<int32_t> drawn) {
        for (int32_t n = 0; n < b.Count(); ++n) {
            EffectEntry& e = b.Entry(n);
            for (EffectSpriteDef& d : e.sprites) d.name = ActionKey{Key(n).c_str()};
            for (EffectModelDef& d : e.models) d.name = ActionKey{Key(n).c_str()};
        }
        for (int32_t n : drawn) {
            const kit::EffectPartSource* src = b.FindSource(n);
            if (!src || !src->texture) continue;
            std::vector<kit::Bytes> images = {src->texture(0)};
            for (const auto& more : src->moreTextures) images.push_back(more(0));
            std::vector<INextTex*> list;
            std::vector<int32_t> sizes;
            for (const kit::Bytes& img : images) {
                INextTex* t = g.TexManager()->LoadFromMemory(img.data(), img.size(), nullptr, false);
                if (!t) continue;
                textures.push_back(t);
                uint32_t w = 0, h = 0;
                t->GetInfo(&w, &h, nullptr);
                list.push_back(t);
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

    std::vector<uint8_t> Draw(const char* png) {
        gfx::Device* d = g.Device();
        g.BeginFrame();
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

struct Light {
    int32_t count = 0;
    int64_t r = 0, g = 0, b = 0;
};

Light LightIn(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
    Light l;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = gfxtest::PixelAt(px, kW, uint32_t(x), uint32_t(y));
            const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            if (r + g + b < 90) continue;
            ++l.count;
            l.r += r, l.g += g, l.b += b;
        }
    return l;
}

}  // namespace

TEST(CommonFxGl, TheSparkReel) {
    Gl gl{int(kW), int(kH)};
    ASSERT_TRUE(gl.ok);
    std::shared_ptr<const EffectSetDesc> set =
        gl.SampleSet(EffectSetBuilder::SampleCommon(), {36, 84, 85, 86, 87, 88, 89, 90, 91});
    Fx fx(set, false);
    // Columns: hit kinds 0-4, guard kinds 0-3, the small ring; rows: the
    // frames 0, 4 and 8 of their lives. World x, y are the cell's pixel
    // centre (y up).
    constexpr int kColumns = 10, kCellW = 128, kCellH = 256;
    const int ages[3] = {0, 4, 8};
    auto spawnRow = [&](int row) {
        for (int c = 0; c < kColumns; ++c) {
            EffectEvent e = fx.Event(0);
            e.position[0] = float(c * kCellW + kCellW / 2);
            e.position[1] = float(kH) - float(row * kCellH + kCellH / 2);
            e.priority = -1;
            if (c < 5) HitSpark::Spawn(c, e, fx.manager, &gl.section);
            else if (c < 9) GuardSpark::Spawn(c - 5, e, fx.manager, &gl.section);
            else {
                // The reel shows the ring at ten times the battle's size.
                for (float& s : e.scale) s = 10.0f;
                HitSpark::SpawnSmall(e, fx.manager, &gl.section);
            }
        }
    };
    // Oldest first, so the three rows end at their ages together.
    for (int row = 2; row >= 0; --row) {
        spawnRow(row);
        const int until = row > 0 ? ages[row] - ages[row - 1] : 1;
        for (int f = 0; f < until; ++f) fx.Frame();
    }
    const std::vector<uint8_t> px = gl.Draw("commonfx_spark_reel.png");
    EXPECT_GT(spark::Stats().draws, 0u) << "the rings drew through the spark effect";
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < kColumns; ++c) {
            const int x0 = c * kCellW, y0 = row * kCellH;
            const Light l = LightIn(px, x0, y0, x0 + kCellW, y0 + kCellH);
            const std::string cell = "column " + std::to_string(c) + " frame " + std::to_string(ages[row]);
            EXPECT_GT(l.count, 60) << cell << " shows its spark";
            if (l.count == 0) continue;
            if (c < 4) {
                EXPECT_GT(l.r, l.b) << cell << ": a hit spark is warm";
            }
            if (c >= 5 && c < 9) {
                EXPECT_GT(l.b, l.r) << cell << ": a guard spark is cool";
            }
        }
    // The ring is drawn only from its two textures: without them nothing.
    EXPECT_EQ(0, LightIn(px, 0, 0, 4, 4).count) << "the background stays clear";
}

TEST(CommonFxGl, AFramedCaptionAtTwoWindowSizes) {
    const int sizes[2][2] = {{1280, 720}, {853, 480}};
    for (const auto& size : sizes) {
        Gl gl(size[0], size[1]);
        ASSERT_TRUE(gl.ok);
        EffectSetBuilder common = EffectSetBuilder::SampleCommon();
        std::shared_ptr<const EffectSetDesc> set = gl.SampleSet(common, {20});
        Fx fx(set, false);
        EffectSetBuilder yusya = EffectSetBuilder::SampleFighter();
        std::shared_ptr<const EffectSetDesc> captions = gl.SampleSet(yusya, {6});
        EffectKeyChain chain2D, chain3D;
        chain2D.Add("6", "TelopEffect");
        chain2D.Bind2D(ActionKey{"6"}, &TelopEffect::Create);
        EffectFactory factory(0, &chain2D, &chain3D);
        factory.Resource().Bind(captions);
        factory.SetTarget(fx.manager, &gl.section);
        EffectEvent e = fx.Event(6);
        e.facing = 1;
        e.exParam[1] = 1.0f;  // with its frame
        auto* t = dynamic_cast<TelopEffect*>(factory.CreateFromEvent(e));
        ASSERT_NE(nullptr, t);
        // 200 x 40 and a border of 16 each way: at rest at 68 + 108, 201 + 28.
        EXPECT_EQ(176, t->GetBaseX());
        EXPECT_EQ(229, t->GetBaseY());
        fx.Frames(14);
        const std::vector<uint8_t> px =
            gl.Draw(size[0] == 1280 ? "commonfx_caption_1280.png" : "commonfx_caption_853.png");
        const std::string at = std::to_string(size[0]) + " x " + std::to_string(size[1]);
        // The text's yellow inside the caption, the frame's light rim left of
        // it, nothing right of the frame.
        const Light text = LightIn(px, 176 - 90, 229 - 15, 176 + 90, 229 + 15);
        EXPECT_GT(text.count, 200) << at;
        EXPECT_GT(text.r, text.b) << at << ": the yellow text";
        const Light rim = LightIn(px, 176 - 110, 229 - 20, 176 - 104, 229 + 20);
        EXPECT_GT(rim.count, 20) << at << ": the frame's left rim";
        EXPECT_EQ(0, LightIn(px, 176 + 115, 200, 176 + 160, 260).count) << at << ": clear right of the frame";
        t->Stop();
        fx.Frame();
    }
}
