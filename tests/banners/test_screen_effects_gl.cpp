// The screen effects drawn through the GL driver over a test pattern of red
// and blue stripes, from the kit's entries read back with their textures:
// the echo blur, the radial blur about a projected point, the defence
// ripple, the letterbox bars and a cut-in picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/EffectSetFile.h"
#include "effects/particle/ScreenEffects.h"
#include "effects/particle/ScreenPictures.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextPostEffect.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/BannerArt.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/kit/ScreenFxArt.h"

namespace {

constexpr uint32_t kW = 1280, kH = 768, kStripe = 64;
constexpr uint32_t kRed = 0xFFC00000u, kBlue = 0xFF0000C0u;

int R(uint32_t c) { return int(c >> 16 & 0xFF); }
int G(uint32_t c) { return int(c >> 8 & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }
bool Mixed(uint32_t c) { return R(c) > 40 && B(c) > 40; }
bool Pure(uint32_t c) { return (R(c) > 150 && B(c) < 30) || (B(c) > 150 && R(c) < 30); }
bool Black(uint32_t c) { return R(c) < 16 && G(c) < 16 && B(c) < 16; }

// The pattern under every effect: vertical stripes, cleared strip by strip.
struct Stripes final : CNextScene {
    Stripes() : CNextScene(0) { SetEnabled(true); }
    ~Stripes() override { Detach(); }
    void Draw(CNextGraphic* g) override {
        gfx::Device* d = g->Device();
        for (uint32_t x = 0; x < kW; x += kStripe) {
            d->SetViewport({int32_t(x), 0, int32_t(kStripe), int32_t(kH), 0.0f, 1.0f});
            d->Clear(gfx::kClearTarget, (x / kStripe) % 2 ? kBlue : kRed, 1.0f, 0);
        }
        d->SetViewport({0, 0, int32_t(kW), int32_t(kH), 0.0f, 1.0f});
    }
};

struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

struct Shot {
    std::vector<uint8_t> px;
    uint32_t At(uint32_t x, uint32_t y) const { return gfxtest::PixelAt(px, kW, x, y); }
    template <class Fn>
    int Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Fn&& fn) const {
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += fn(At(x, y)) ? 1 : 0;
        return n;
    }
};

class ScreenEffectsGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "screenfx", "screenfx", 0));
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = init.renderWidth = kW;
        init.clientHeight = init.renderHeight = kH;
        init.shadowSize = 64;
        ASSERT_TRUE(g.Init(init));
        ASSERT_TRUE(NextShader::InitSystem(g.Device(), true));
        ASSERT_EQ(0, CNextPrimitive::InitShared(g.Device()));
        ASSERT_EQ(0, post.Init(&g, kW, kH));
        EffectBlur::SetPostEffect(&post);
        batch = CNextSpriteManager::Create(&g, 256);
        ASSERT_NE(nullptr, batch);
        for (CNextView& view : g.Views()->views) {
            view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
            view.aspect = float(kW) / float(kH);
            view.eye = m3d::Vec3(0.0f, 0.0f, -80.0f);
            view.target = m3d::Vec3(0.0f, 0.0f, 0.0f);
            view.Apply(true);
        }
        g.Views()->current = 0;
        SetEffectDrawTargets(&g, batch);
        EffectLayout::Init();
        InstallEffectServices();
        ClearCharaEvents();
        RegisterScreenEffects();
        RegisterScreenPictures();
        head.InsertByPriority(&section, 0);
        section.InsertByPriority(&stripes, 1);
        SpriteBeginEndManager::Create(&section, batch, 10, false);
        SpriteBeginEndManager::CreateEnd(&section, batch, TaskPriority(30));
        const kit::Bytes field = kit::BlurFieldDds();
        ASSERT_TRUE(EffectBlur::LoadTexture(&g, field.data(), field.size()));
        // The common entries up to 129 with the kit's letterbox, ripple and
        // blur, and the sample character's cut-in pictures (7 and 26).
        kit::EffectSetBuilder b;
        for (int32_t i = 0; i <= 129; ++i) b.AddPlain2D("", 10, 8, 8);
        for (int32_t n : {33, 50, 129}) kit::AddBannerEntry(b, n);
        kit::AddCutInEntries(b, 0);
        kit::EffectSetFiles files;
        std::string error;
        ASSERT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
        EffectSetFile::Images in;
        in.base = files.base.data();
        in.baseSize = files.base.size();
        set = EffectSetFile::Read(in, g.TexManager(), &error);
        ASSERT_NE(nullptr, set) << error;
        manager = CNextTaskManager::Create(nullptr, "screenfx");
        factory = EffectFactory::CreateByIndex(15, manager, &section);
        factory->Resource().Bind(set);
    }
    void TearDown() override {
        if (manager) manager->Release();
        if (factory) factory->Release();
        set.reset();
        EffectBlur::ReleaseTexture();
        EffectBlur::SetPostEffect(nullptr);
        ScreenFxShader::Release();
        UninstallEffectServices();
        SetEffectDrawTargets(nullptr, nullptr);
        if (batch) batch->Release();
        post.Release();
    }
    EffectEvent Event(int32_t n, int32_t length, int32_t fadeIn, int32_t fadeOut) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priority = int32_t(TaskPriority(20));
        e.ownerList = &owner.effects;
        e.timeSwitch = 1;
        e.length = length;
        e.fadeIn = fadeIn;
        e.fadeOut = fadeOut;
        return e;
    }
    void Run(int frames) {
        for (int f = 0; f < frames; ++f) {
            manager->Run();
            TickAllCharaTasks();
        }
    }
    Shot Draw(const char* png) {
        Shot s;
        gfx::Device* d = g.Device();
        g.BeginFrame();
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        EXPECT_TRUE(d->ReadPixels(g.MainTarget().color.surface, s.px));
        EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, png));
        g.EndFrame();
        return s;
    }
    void Finish() {
        EffectListOps::EndAll(owner.effects);
        Run(3);
    }

    NextWindow window;
    CNextGraphic g;
    CNextPostEffect post;
    CNextSpriteManager* batch = nullptr;
    CNextSceneManager head, section;
    Stripes stripes;
    Owner owner;
    std::shared_ptr<EffectSetDesc> set;
    CNextTaskManager* manager = nullptr;
    EffectFactory* factory = nullptr;
};

TEST_F(ScreenEffectsGl, BlursRippleBarsAndCutInOverTheStripes) {
    {
        const Shot plain = Draw("screenfx_pattern.png");
        EXPECT_EQ(int(kW * kH), plain.Count(0, 0, kW, kH, Pure)) << "the bare pattern is pure stripes";
    }
    // The echo: the frame inset by a tenth on every side (its middle 80 %)
    // added over it at half alpha. Near the middle a stripe falls on itself;
    // further out red lands on blue.
    {
        EffectEvent e = Event(129, 30, 0, 0);
        e.exParam[0] = e.exParam[1] = 0.1f;
        e.exParam[2] = e.exParam[3] = 1.0f;
        e.colour[0] = e.colour[1] = 0x80FFFFFFu;
        ASSERT_NE(nullptr, factory->CreateFromEvent(e));
        Run(2);
        const Shot s = Draw("screenfx_echo.png");
        EXPECT_EQ(0, s.Count(628, 300, 652, 468, Mixed)) << "the middle echoes itself";
        EXPECT_GE(s.Count(0, 0, 320, kH, Mixed), 320 * int(kH) / 4) << "red over blue at the left";
        EXPECT_GE(s.Count(960, 0, kW, kH, Mixed), 320 * int(kH) / 4) << "and at the right";
        Finish();
    }
    // The radial blur about the world's origin, the screen's middle: clear
    // about the point, smeared across the stripes left and right of it, and
    // along them (so unmixed) straight above and below it.
    {
        EffectEvent e = Event(129, 20, 0, 10);
        e.priGroup = 1;
        e.exParam[0] = e.exParam[1] = 0.012f;
        e.exParam[2] = e.exParam[3] = 1.0f;
        e.colour[0] = e.colour[1] = 0xFFFFFFFFu;
        ASSERT_NE(nullptr, factory->CreateFromEvent(e));
        Run(2);
        const Shot s = Draw("screenfx_radial.png");
        EXPECT_EQ(0, s.Count(630, 374, 650, 394, Mixed)) << "clear about the point";
        EXPECT_GE(s.Count(1000, 334, 1200, 434, Mixed), 200 * 100 * 8 / 10) << "smeared to the right";
        EXPECT_GE(s.Count(80, 334, 280, 434, Mixed), 200 * 100 * 8 / 10) << "and to the left";
        EXPECT_LE(s.Count(600, 0, 680, 120, Mixed), 80 * 120 / 20) << "along the stripes above";
        Finish();
        // Moved right in the world, the clear middle follows it on screen.
        e.position[0] = 12.0f;
        ASSERT_NE(nullptr, factory->CreateFromEvent(e));
        Run(2);
        const Shot moved = Draw("screenfx_radial_moved.png");
        m3d::Vec4 p = m3d::Transform(m3d::Vec3{12.0f, 0.0f, 0.0f}, g.Views()->Current().viewProjection);
        const uint32_t sx = uint32_t((p.x / p.w + 1.0f) * 0.5f * float(kW));
        ASSERT_GT(sx, 700u);
        ASSERT_LT(sx, 1200u);
        EXPECT_EQ(0, moved.Count(sx - 10, 374, sx + 10, 394, Mixed)) << "clear about the moved point x " << sx;
        EXPECT_GE(moved.Count(600, 374, 660, 394, Mixed), 60 * 20 * 6 / 10) << "the old middle now smeared";
        Finish();
    }
    // The ripple at the origin, a few frames grown: the stripes inside its
    // ring are bent and blended, everything outside the quad is untouched.
    {
        EffectEvent e = Event(50, 16, 0, 0);
        e.exParam[0] = 30.0f;
        e.colour[0] = 0xFFFFFFFFu;
        ASSERT_NE(nullptr, factory->CreateFromEvent(e));
        Run(4);
        const Shot s = Draw("screenfx_defence.png");
        EXPECT_GE(s.Count(340, 84, 940, 684, Mixed), 8000) << "the ring bends the stripes";
        EXPECT_EQ(0, s.Count(620, 364, 660, 404, Mixed)) << "its middle is clear";
        EXPECT_EQ(0, s.Count(0, 0, 200, kH, Mixed) + s.Count(1080, 0, kW, kH, Mixed)) << "nothing outside the quad";
        Finish();
    }
    // The letterbox: after its ten fade-in frames the bars stand 86 pixels
    // into the frame (r = 0.9 of the kit's 96), black edge to edge.
    {
        ASSERT_NE(nullptr, factory->CreateFromEvent(Event(33, 60, 10, 10)));
        Run(12);
        const Shot s = Draw("screenfx_letterbox.png");
        EXPECT_EQ(int(kW) * 80, s.Count(0, 0, kW, 80, Black)) << "the top bar";
        EXPECT_EQ(int(kW) * 80, s.Count(0, kH - 80, kW, kH, Black)) << "the bottom bar";
        EXPECT_EQ(int(kW) * 560, s.Count(0, 100, kW, 660, Pure)) << "the picture between them";
        Finish();
    }
    // The cut-in of the sample character, sliding in from the right: after
    // its fade-in it stands in the lower right, its name in gold.
    {
        const EffectEntry& entry = set->entries[7];
        ASSERT_FALSE(entry.sprites.empty());
        auto* c = static_cast<CutInEffect*>(CutInEffect::Create(manager, &section, 0));
        c->InitFromInstance(new EffectSpriteInstance(set, &entry, &entry.sprites[0], nullptr));
        EffectEvent e = Event(7, 30, 15, 10);
        e.priority = int32_t(TaskPriority(21));
        c->ApplyEvent(e);
        Run(16);
        const Shot s = Draw("screenfx_cutin.png");
        auto gold = [](uint32_t c) { return R(c) > 220 && G(c) > 170 && B(c) < 120; };
        EXPECT_GE(s.Count(640, 576, kW, kH, gold), 3000) << "the name's letters in the lower right";
        EXPECT_EQ(0, s.Count(0, 0, 600, kH, gold)) << "nothing on the left";
        EXPECT_EQ(0, s.Count(0, 0, kW, 560, gold)) << "nor above the band";
        EXPECT_EQ(1, c->Phase()) << "holding";
    }
}

}  // namespace
