// Menu sprites and a layout screen drawn on a headless GL device and read
// back: the cross fade half-way, the soft wipe's column profile, the scroll
// coming back after its width in frames, a masked item only inside its
// mask, the main menu's layout as a screen, and the auto-load notice's
// pages 2 (both lines) and 3 (the lower line gone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/MessageData.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/menu/FrontSequences.h"
#include "frontend/menu/MenuFramework.h"
#include "frontend/menu/MenuSprite.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MainMenuArt.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/TypeFace.h"

namespace {

using kdcs::menu::MenuInfo;
using kdcs::menu::MenuManagerTaskBase;

// The target is 48 lines taller than the 1280 x 720 client area, which leaves (768 - 720) / 2 = 24
// lines above and below the picture. Coordinates in these tests are pixels of the taller target,
// so the centre is 640, 384.
constexpr uint32_t kW = 1280, kH = 768;
constexpr uint32_t kClear = 0xFF000000u;

// Holds the device, the sprite batch and the shared shaders for one test. A failed step of the
// constructor returns early with ok still false, and the test then skips. Each test declares it
// first, so it is destroyed last, after the scene and sprites that use its batch and textures.
struct Gl {
    NextWindow window;
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    // One reference for each texture handed in, released by the destructor; the tests themselves
    // only borrow the pointers.
    std::vector<INextTex*> textures;
    bool ok = false;

    Gl() {
        // This has to come before the window is made, because SDL reads the variable when its
        // video part starts. A driver already chosen in the environment is kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.RegisterAndCreate(nullptr, 1280, 720, false, "menus", "menus", 0)) return;
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = 1280;
        init.clientHeight = 720;
        init.renderWidth = kW;
        init.renderHeight = kH;
        init.shadowSize = 64;
        if (!graphic.Init(init) || !NextShader::InitSystem(graphic.Device(), true)) return;
        if (CNextPrimitive::InitShared(graphic.Device()) != 0) return;
        batch = CNextSpriteManager::Create(&graphic, 1024);
        if (!batch) return;
        // View 0 covers the whole target, so a sprite placed at 640, 384 is found at that same
        // pixel in the read-back.
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        ok = true;
    }
    // An early return in the constructor still leaves a complete object, so this also runs after a
    // partial set-up; that is why batch is tested for null. Textures, cloud shader and batch go
    // before the graphic object that owns their device.
    ~Gl() {
        for (INextTex* t : textures) t->Release();
        ReleaseMenuCloudShader();
        if (batch) batch->Release();
        CNextPrimitive::ReleaseShared();
        graphic.Release();
        NextShader::ReleasePool();
    }
    // Encodes the picture as a DDS file in memory and loads it through the texture manager. A
    // failed load returns null and records nothing, so the destructor has no null entry to
    // release.
    INextTex* Texture(const kit::Picture& p) {
        const kit::Bytes dds = p.ToDds();
        INextTex* t = graphic.TexManager()->LoadFromMemory(dds.data(), dds.size(), "pic", false);
        if (t) textures.push_back(t);
        return t;
    }
    // Draws the scene once and returns the target's pixels; an empty name skips the screenshot.
    // Nothing here advances an animation: the caller moves rectangles with Update or tasks with
    // Run beforehand, so two calls in a row draw the same state.
    std::vector<uint8_t> Frame(CNextScene& head, const std::string& png) {
        std::vector<uint8_t> pixels;
        graphic.BeginFrame();
        // The stencil is cleared along with colour and depth, so a mask written in an earlier
        // frame cannot let pixels through in this one.
        graphic.Device()->Clear(gfx::kClearTarget | gfx::kClearZ | gfx::kClearStencil, kClear, 1.0f, 0);
        head.DrawAll(&graphic);
        // The read-back sits between the draw and EndFrame, while the main target still holds this
        // frame's result.
        gfx::Surface* target = graphic.MainTarget().color.surface;
        EXPECT_TRUE(graphic.Device()->ReadPixels(target, pixels));
        if (!png.empty()) {
            EXPECT_TRUE(gfx::SaveScreenshot(graphic.Device(), target, plat::CurrentDirectory() + "/" + png));
        }
        graphic.EndFrame();
        return pixels;
    }
};

uint32_t At(const std::vector<uint8_t>& px, int x, int y) {
    return gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
// Pixels are laid out as 0xAARRGGBB, the same as the colours given to kit::Picture: 0xFFFF0000
// reads back as red 255, green 0, blue 0.
int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }

// A sprite of the menus placed in a scene between batch markers.
struct Placed {
    CMenuSpriteTop top;
    CMenuSpriteEnd end;
    CMenuSprite sprite;
    CMenuSpriteRect rect;
    Placed(Gl& gl, CNextScene& head, float x, float y) {
        for (CNextSprite* s : {static_cast<CNextSprite*>(&top), static_cast<CNextSprite*>(&end),
                               static_cast<CNextSprite*>(&sprite)})
            s->SetManager(gl.batch);
        // Priorities 10, 20 and 30 put the sprite between the two markers. The scene is given the
        // addresses of these members, so a Placed must stay where it was built and not be copied.
        head.InsertByPriority(&top, 10);
        head.InsertByPriority(&sprite, 20);
        head.InsertByPriority(&end, 30);
        top.SetEnabled(true);
        end.SetEnabled(true);
        // The sprite keeps a pointer to rect, so a test can set, wipe or scroll p.rect after
        // construction and see the change in the next frame.
        sprite.SetRect(&rect);
        sprite.SetShown(true);
        sprite.SetPosition(x, y);
    }
};

TEST(MenuSpritesGl, CrossFadeHalfWayBlendsBothPicturesAtHalfWeight) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    Placed p(gl, head, 640, 384);
    INextTex* red = gl.Texture(kit::Picture(64, 64, 0xFFFF0000u));
    INextTex* blue = gl.Texture(kit::Picture(64, 64, 0xFF0000FFu));
    // SetAnime answers 1 when the slot takes a new picture and 0 when it already holds that one.
    ASSERT_EQ(1, p.sprite.SetAnime(0, red));
    ASSERT_EQ(1, p.sprite.SetAnime(1, blue));
    EXPECT_EQ(0, p.sprite.SetAnime(1, blue)) << "the same picture again changes nothing";
    p.sprite.SetFade(CMenuSprite::kFadeCross, 0.5f);
    const std::vector<uint8_t> half = gl.Frame(head, "menu_cross_fade.png");
    // Red at half alpha over black, then blue at half alpha over that.
    const uint32_t c = At(half, 640, 384);
    // Red is 255 x 0.5 = 127.5 over black, and the blue layer halves it again to about 64. Blue is
    // blended once and stays near 128. The tolerance of 3 covers rounding in the two blends.
    EXPECT_NEAR(64, Red(c), 3);
    EXPECT_NEAR(128, Blue(c), 3);
    p.sprite.SetFade(CMenuSprite::kFadeDip, 0.5f);
    const uint32_t dip = At(gl.Frame(head, ""), 640, 384);
    // A cross fade would give a sum of about 64 + 128 = 192 here, so the low bound also tells the
    // two fade modes apart.
    EXPECT_LT(Red(dip) + Blue(dip), 6) << "the dip fade is dark in the middle";
    p.sprite.SetFade(0, 0.0f);
    const uint32_t done = At(gl.Frame(head, ""), 640, 384);
    // With fade mode 0 only the picture in slot 1 is left, so red must be exactly 0 and not merely
    // faint.
    EXPECT_NEAR(255, Blue(done), 2);
    EXPECT_EQ(0, Red(done));
}

TEST(MenuSpritesGl, WipeAlongXShowsTheLeftHalfWithASoftBandAtItsEdge) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    Placed p(gl, head, 640, 384);
    p.sprite.SetAnime(0, gl.Texture(kit::Picture(200, 40, 0xFFFFFFFFu)));
    p.rect.Set(0, 0, 200, 40);
    // The wipe lasts 10 frames with a soft band of 0.2 of the width; five updates therefore bring
    // the progress to 5 / 10 = 0.5.
    p.rect.StartWipeX(10.0f, 0.2f, false);
    for (int i = 0; i < 5; ++i) p.rect.Update();
    // The column numbers below hold only at exactly half, so a different progress ends the test
    // here.
    ASSERT_FLOAT_EQ(0.5f, p.rect.wipeProgress);
    const std::vector<uint8_t> px = gl.Frame(head, "menu_wipe_x.png");
    // The rectangle spans x 540..739; half of it (540..639) stays, its last
    // 40 columns (20 % of 200) fading towards the cut.
    const int y = 384;
    EXPECT_GT(Green(At(px, 545, y)), 250) << "solid at the left";
    EXPECT_GT(Green(At(px, 595, y)), 250) << "solid up to the band";
    // Starting at 256 lets the first sample have any value. The band falls by about 255 / 40 = 6.4
    // levels a column, so samples six columns apart differ by some 38 levels, well clear of
    // rounding.
    int previous = 256;
    for (int x = 602; x < 640; x += 6) {
        const int g = Green(At(px, x, y));
        EXPECT_LT(g, previous) << "fading across the band at " << x;
        previous = g;
    }
    // The band covers columns 600 to 639. Column 620 is 20 of 40 columns in, which gives 255 x
    // 0.5, about 128; the tolerance of 12 is worth roughly two columns.
    EXPECT_NEAR(128, Green(At(px, 620, y)), 12) << "half-way across the band";
    for (int x : {642, 700, 738}) EXPECT_EQ(0, Green(At(px, x, y))) << "wiped away at " << x;
}

TEST(MenuSpritesGl, ScrollWrapsBackAfterItsWidthInFrames) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    Placed p(gl, head, 640, 384);
    // Left half red, right half green.
    kit::Picture pic(64, 16, 0xFFFF0000u);
    pic.FillRect(32, 0, 32, 16, 0xFF00FF00u);
    p.sprite.SetAnime(0, gl.Texture(pic));
    p.rect.Set(0, 0, 64, 16);
    // One texel a frame along x: 32 updates move the 64-texel picture by half its width, and 64
    // bring it round once.
    p.rect.SetScroll(1.0f, 0.0f);
    const std::vector<uint8_t> start = gl.Frame(head, "");
    for (int i = 0; i < 32; ++i) p.rect.Update();
    const std::vector<uint8_t> half = gl.Frame(head, "menu_scroll_half.png");
    for (int i = 0; i < 32; ++i) p.rect.Update();
    const std::vector<uint8_t> back = gl.Frame(head, "");
    // The picture spans x 608 to 671, so these probes at 617 and 663 lie well inside the two
    // halves, away from the outer edges and from the seam at 640.
    const int left = 640 - 31 + 8, right = 640 + 31 - 8;
    EXPECT_GT(Red(At(start, left, 384)), 200);
    EXPECT_GT(Green(At(start, right, 384)), 200);
    EXPECT_GT(Green(At(half, left, 384)), 200) << "shifted by half its width: the halves swapped";
    EXPECT_GT(Red(At(half, right, 384)), 200);
    // Steps of 1.0 add up exactly in floating point, so the whole frames can be compared byte for
    // byte without a tolerance.
    EXPECT_EQ(start, back) << "after 64 frames the picture is where it began";
}

TEST(MenuSpritesGl, AMaskedItemShowsOnlyInsideItsMask) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    CMenuSpriteTop top;
    CMenuSpriteEnd end;
    CMenuSprite mask, masked;
    CMenuSpriteRect maskRect, maskedRect;
    for (CNextSprite* s : {static_cast<CNextSprite*>(&top), static_cast<CNextSprite*>(&end),
                           static_cast<CNextSprite*>(&mask), static_cast<CNextSprite*>(&masked)})
        s->SetManager(gl.batch);
    // The mask: an opaque 40 x 40 square inside a clear 120 x 120 picture.
    kit::Picture hole(120, 120, 0x00000000u);
    // Centred on 640, 384, the picture spans x 580 to 699 and y 324 to 443, and the opaque square
    // x 620 to 659 and y 364 to 403. Only the opaque texels may mark the stencil; if the clear
    // ones did too, the whole yellow picture would show.
    hole.FillRect(40, 40, 40, 40, 0xFF202020u);
    mask.SetAnime(0, gl.Texture(hole));
    mask.SetRect(&maskRect);
    // The writer and the masked item have to use the same stencil value, here 3, to be paired.
    mask.SetStencilWriter(true, 3);
    masked.SetAnime(0, gl.Texture(kit::Picture(120, 120, 0xFFFFFF00u)));
    masked.SetRect(&maskedRect);
    masked.SetStencilMasked(true, 3);
    for (CMenuSprite* s : {&mask, &masked}) s->SetShown(true), s->SetPosition(640, 384);
    head.InsertByPriority(&top, 10);
    // The mask must be drawn before the item that tests against it, hence 20 before 30, both
    // inside the batch markers.
    head.InsertByPriority(&mask, 20);
    head.InsertByPriority(&masked, 30);
    head.InsertByPriority(&end, 40);
    top.SetEnabled(true);
    end.SetEnabled(true);
    const std::vector<uint8_t> px = gl.Frame(head, "menu_masked.png");
    // The mask's own colour has a red of only 0x20 = 32, so a value above 250 can come only from
    // the yellow item.
    EXPECT_GT(Red(At(px, 640, 384)), 250) << "inside the mask";
    EXPECT_GT(Green(At(px, 640, 384)), 250);
    // These four points lie within the yellow picture but outside the square, so they would be lit
    // if the mask had no effect.
    for (auto [x, y] : {std::pair{600, 384}, std::pair{690, 384}, std::pair{640, 340}, std::pair{585, 330}})
        EXPECT_EQ(0, Red(At(px, x, y))) << "outside the mask at " << x << ", " << y;
}

// A screen of plain items on the kit's main menu layout.
class PlainInfo final : public MenuInfo {
public:
    void GetValue(void*, int32_t*, int32_t*, int32_t*) override {}
    // Each item counts as enabled, so no entry of the layout is held back by the state of a game.
    int32_t IsEnabled(int32_t) override { return 1; }
    void SetValue(void*, int32_t) override {}
    void Load() override {}
    void ResetGroup() override {}
};
class PlainScreen final : public MenuManagerTaskBase {
public:
    using MenuManagerTaskBase::MenuManagerTaskBase;
    MenuInfo* GetMenuInfo() override { return &info; }
    // A member, so the pointer from GetMenuInfo stays valid as long as the screen does.
    PlainInfo info;
};

TEST(MenuScreensGl, TheMainMenuLayoutDrawsItsTitlePlateEmblemsAndClouds) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    // The cloud sprite draws with this shader. Its release is in the destructor of Gl, so the test
    // does not release it itself.
    ASSERT_EQ(1, CreateMenuCloudShader(&gl.graphic));
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "menu");
    auto* screen = new PlainScreen(tasks, &head, 1);
    screen->SetGraphic(&gl.graphic);
    screen->SetSpriteManager(gl.batch);
    const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeMainMenuLayout());
    // The layout has to be in place before Initialise, since the screen's item count comes from
    // it.
    screen->HoldLayout(pack.data(), pack.size());
    ASSERT_TRUE(screen->Initialise());
    ASSERT_EQ(kit::kMainMenuEntries, screen->ItemCount());
    EXPECT_EQ(screen->PlayEffect(0), 20 + 2 * 5) << "the longest row waits 10 frames and slides for 20";
    CMenuSpriteCloud cloud;
    cloud.SetTextures(screen->Layout()->GetItemSprite(2), screen->Layout()->GetItemSprite(1),
                      screen->Layout()->GetItemSprite(0));
    head.InsertByPriority(&cloud, 4);
    cloud.SetEnabled(true);
    // Forty frames are more than the 30 of the opening effect, so the rows have come to rest
    // before the picture is read.
    for (int i = 0; i < 40; ++i) tasks->Run();
    const std::vector<uint8_t> px = gl.Frame(head, "menu_mainmenu_layout.png");
    // The clouds fill the 720-line band; the 24 lines above it stay black.
    EXPECT_EQ(kClear & 0xFFFFFF, At(px, 640, 10) & 0xFFFFFF);
    EXPECT_GT(Blue(At(px, 100, 400)), 40) << "clouds";
    // The title plate's gold rules at y 75 and 144 around x 640.
    const uint32_t rule = At(px, 640, 75);
    // Gold means strong red and green with weak blue. The upper limit on blue keeps a patch of
    // cloud from passing for the rule.
    EXPECT_GT(Red(rule), 150);
    EXPECT_GT(Green(rule), 110);
    EXPECT_LT(Blue(rule), 120);
    tasks->Release();
}

// Lit pixels (any channel above 100) in a band of rows.
int LitIn(const std::vector<uint8_t>& px, int y0, int y1, int x0, int x1) {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = At(px, x, y);
            if (Red(c) > 100 || Green(c) > 100 || Blue(c) > 100) ++lit;
        }
    return lit;
}

TEST(MenuScreensGl, TheAutoLoadNoticeShowsBothLinesOnPageTwoAndTheUpperOneOnPageThree) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    ASSERT_EQ(1, InitTextSystem(&gl.graphic));
    NextFile::SetArchiveTable(nullptr);
    ASSERT_EQ(0, NextFile::Start(8));
    std::vector<std::u16string> texts = {u"Do not turn off the power while the data is saved.", u"Checking the data",
                                         u"Loading the data", u"Loading the options", u"Loading the records",
                                         u"Loading the replays", u"Done"};
    const kit::Bytes table = kit::WriteUnicodeMessageTable(texts);
    // The table buffer is a local of the test body, so it stays alive until ReleaseMessageTables
    // at the end.
    kdcs::GetUnicodeMessageData().SetMessageFile(table.data(), table.size());
    kdcs::GetUnicodeMessageData().Relocate();
    const kit::MessageFontFiles font = kit::MakeMessageFont(16);
    INextTex* atlas = gl.graphic.TexManager()->LoadFromMemory(font.texture.data(), font.texture.size(), "font", false);
    ASSERT_NE(nullptr, atlas);
    gl.textures.push_back(atlas);
    kdcs::GetMessageFont().Load(atlas, font.glyphs.data(), font.glyphs.size());
    {
        // The scene has its own block so that it is gone before the font, message tables and text
        // system are taken down.
        CNextSceneManager head;
        CNextTaskManager* tasks = CNextTaskManager::Create(&head, "autoload");
        kdcs::zm::CStorageAccessTask* task = kdcs::zm::CStorageAccessTask::Create(tasks, &head, 1);
        ASSERT_NE(nullptr, task);
        task->SetMode(3);
        // -1 means not measured yet. Zero could not serve, because 0 lit pixels is the expected
        // result for the lower line of page 3; a page that never comes leaves -1 and fails the
        // checks.
        int upper2 = -1, lower2 = -1, upper3 = -1, lower3 = -1;
        // Ends as soon as page 3 has been measured, or after 400 frames if it does not appear.
        for (int f = 0; f < 400 && lower3 < 0; ++f) {
            tasks->Run();
            const int page = task->ShownPage();
            // Only the first frame of each page is measured; later frames of page 2 are skipped
            // because upper2 is then set.
            if ((page == 2 && upper2 < 0) || (page == 3 && lower3 < 0)) {
                const std::vector<uint8_t> px =
                    gl.Frame(head, page == 2 ? "menu_autoload_page2.png" : "menu_autoload_page3.png");
                // Line 1 (the page's message) at y 300, line 0 (the warning) at y 500.
                const int upper = LitIn(px, 296, 330, 300, 700), lower = LitIn(px, 496, 530, 300, 900);
                (page == 2 ? upper2 : upper3) = upper;
                (page == 2 ? lower2 : lower3) = lower;
            }
        }
        EXPECT_GT(upper2, 50) << "page 2: its message";
        EXPECT_GT(lower2, 50) << "page 2: the warning";
        EXPECT_GT(upper3, 50) << "page 3: its message";
        EXPECT_EQ(0, lower3) << "page 3: no warning";
        tasks->Release();
        head.Detach();
    }
    // Taken down in the reverse order of the set-up: font, tables, files, text system. The atlas
    // is released later by gl, once the font has been cleared.
    kdcs::GetMessageFont().Clear();
    kdcs::ReleaseMessageTables();
    NextFile::Shutdown();
    ReleaseTextSystem();
}

}  // namespace
