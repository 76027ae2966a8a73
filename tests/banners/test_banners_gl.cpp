// Screen effects drawn through the GL driver from sets written by the kit and
// read back: the fight, round and winner banners' letters across the middle
// of the render space, legible strokes and all, and the speed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/EffectEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/TaskPriority.h"
#include "battle/FightAnnouncements.h"
#include "battle/GyunBG.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/EffectSetFile.h"
#include "effects/SyutyuSen.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextView.h"
#include "platform/gfx.h"
#include "tests/engine/test_gfx_util.h"
#include "tools/kit/BannerArt.h"
#include "tools/kit/EffectSetWriter.h"
#include "tools/mkbattle/BattleArt.h"

namespace {

// Builds effect sets in memory, plays one effect for a chosen number of frames, draws it once and
// judges the pixels read back. LoadBanner writes and binds a set, Draw makes the effect and
// returns the picture, and the test counts colours and strokes in boxes of it. The fixture holds
// one manager, factory and set at a time, so the test releases the first two before it loads the
// next banner. The boxes are in pixels of this render space, whose centre is 640, 384.
constexpr uint32_t kW = 1280, kH = 768;

// A character with no parents, there only to lend its effect list to the events that Draw sends.
struct Owner : CharaTask {
    Owner() : CharaTask(0, nullptr, nullptr, 0) {}
};

struct Shot {
    std::vector<uint8_t> px;
    uint32_t At(uint32_t x, uint32_t y) const { return gfxtest::PixelAt(px, kW, x, y); }
    // Pixels in the box whose colour passes the test.
    template <class Fn>
    int Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Fn&& fn) const {
        // The far edges x1 and y1 are left out, so boxes that share an edge, such as 300 to 640
        // and 640 to 980, count no pixel twice.
        int n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) n += fn(At(x, y)) ? 1 : 0;
        return n;
    }
    // Rows of the box that cross at least `edges` strokes of bright ink.
    int StrokeRows(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int edges) const {
        // What is counted is changes between dark and bright. A stroke gives two, one going in and
        // one coming out, so edges = 10 asks for about five separate strokes in a row. A stroke
        // cut off by the right side of the box gives only one.
        int rows = 0;
        for (uint32_t y = y0; y < y1; ++y) {
            int changes = 0;
            bool on = false;
            for (uint32_t x = x0; x < x1; ++x) {
                const uint32_t c = At(x, y);
                // The plain average of the channels decides what is ink: a gold of 255, 180, 40
                // averages 158 and counts, while a pure red averages 85 and does not.
                const bool now = ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3 > 128;
                changes += now != on;
                on = now;
            }
            rows += changes >= edges;
        }
        return rows;
    }
};

// The three helpers take channels out of an 0xAARRGGBB value and drop the alpha. They return int
// so that sums and differences such as R(c) + 20 stay signed.
int R(uint32_t c) { return int(c >> 16 & 0xFF); }
int G(uint32_t c) { return int(c >> 8 & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }

class BannersGl : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which is why TearDown checks its
    // pointers.
    void SetUp() override {
        // SDL picks its video driver when video starts, so this must come before the window is
        // made. A driver already named in the environment is kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(window.RegisterAndCreate(nullptr, kW, kH, false, "banners", "banners", 0));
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
        batch = CNextSpriteManager::Create(&g, 256);
        ASSERT_NE(nullptr, batch);
        // Every view on the whole render space, as the game sets them.
        for (CNextView& view : g.Views()->views) {
            view.CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
            view.aspect = float(kW) / float(kH);
            // Looking at the world origin, where the effects stand.
            view.eye = m3d::Vec3(0.0f, 0.0f, -80.0f);
            view.target = m3d::Vec3(0.0f, 0.0f, 0.0f);
            view.Apply(true);
        }
        g.Views()->current = 0;
        // The targets are plain pointers to the fixture's graphic and batch, and TearDown clears
        // them before it releases the batch.
        SetEffectDrawTargets(&g, batch);
        EffectLayout::Init();
        InstallEffectServices();
        ClearCharaEvents();
        RegisterFightAnnouncements();
        RegisterSpeedLines();
        // The effects go into this section, between the batch's begin at 10 and its end at 30.
        // Draw gives its events priority 21 to fall inside that range.
        head.InsertByPriority(&section, 0);
        SpriteBeginEndManager::Create(&section, batch, 10, false);
        SpriteBeginEndManager::CreateEnd(&section, batch, TaskPriority(30));
    }
    // Undone from the users down: the running effects go first, then the factory and the set they
    // were made from, then the services and draw targets, and the batch last.
    void TearDown() override {
        if (manager) manager->Release();
        if (factory) factory->Release();
        set.reset();
        UninstallEffectServices();
        SetEffectDrawTargets(nullptr, nullptr);
        if (batch) batch->Release();
    }
    // Entries 0..n, the banner n as the kit writes it, read with textures.
    void LoadBanner(int32_t n) {
        kit::EffectSetBuilder b;
        // The loop includes n itself, so index n has its plain entry before AddBannerEntry is
        // called with it. For banner 4 that is five calls, 0 to 4.
        for (int32_t i = 0; i <= n; ++i) b.AddPlain2D("", 10, 8, 8);
        kit::AddBannerEntry(b, n);
        kit::EffectSetFiles files;
        std::string error;
        ASSERT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
        EffectSetFile::Images in;
        // The image points into the local files buffer, which has to stay alive until Read
        // returns.
        in.base = files.base.data();
        in.baseSize = files.base.size();
        set = EffectSetFile::Read(in, g.TexManager(), &error);
        ASSERT_NE(nullptr, set) << error;
        // The old pointers are overwritten here without a release, so the caller must have
        // released them.
        manager = CNextTaskManager::Create(nullptr, "banners");
        factory = EffectFactory::CreateByIndex(15, manager, &section);
        factory->Resource().Bind(set);
    }
    // The effect is made once and stepped the given number of times with nothing drawn; the
    // picture shows only the state after the last step.
    Shot Draw(int32_t n, float round, int frames, const char* png) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priority = int32_t(TaskPriority(21));
        e.priSub = 1;
        e.ownerList = &owner.effects;
        // The first extra parameter carries the round number, 3 for the round banner and 0 for the
        // others.
        e.exParam[0] = round;
        IEffect* made = factory->CreateFromEvent(e);
        // An ASSERT can't be used in a function that returns a value, so failures here are
        // recorded and the function runs on.
        EXPECT_NE(nullptr, made);
        for (int f = 0; f < frames; ++f) {
            manager->Run();
            TickAllCharaTasks();
        }
        Shot s;
        gfx::Device* d = g.Device();
        g.BeginFrame();
        // Opaque black keeps the counts honest: every lit pixel comes from something drawn in this
        // frame.
        d->Clear(gfx::kClearTarget | gfx::kClearZ, 0xFF000000u, 1.0f, 0);
        head.UpdateAll(&g);
        head.DrawAll(&g);
        EXPECT_TRUE(d->ReadPixels(g.MainTarget().color.surface, s.px));
        EXPECT_TRUE(gfx::SaveScreenshot(d, g.MainTarget().color.surface, png));
        g.EndFrame();
        return s;
    }

    // Members are destroyed in reverse order, so the window, declared first, outlives the graphic
    // that was set up on it.
    NextWindow window;
    CNextGraphic g;
    CNextSpriteManager* batch = nullptr;
    CNextSceneManager head, section;
    Owner owner;
    std::shared_ptr<EffectSetDesc> set;
    CNextTaskManager* manager = nullptr;
    EffectFactory* factory = nullptr;
};

// One graphic for all: the menus' fixed view keeps the graphic it last drew
// with.
TEST_F(BannersGl, BannersAndSpeedLinesStandAboutTheMiddle) {
    {
        LoadBanner(22);
        const Shot s = Draw(22, 0.0f, 4, "banner_fight.png");
        // The upper limit on green and the low blue keep white out: 255, 180, 40 passes, 255, 255,
        // 255 does not.
        auto gold = [](uint32_t c) { return R(c) > 220 && G(c) > 150 && G(c) < 215 && B(c) < 90; };
        // The box holds 680 x 170 = 115600 pixels, so about a sixth of it must be gold.
        EXPECT_GE(s.Count(300, 300, 980, 470, gold), 20000) << "the gold letters";
        EXPECT_EQ(0, s.Count(0, 0, 1280, 250, gold)) << "nothing above the banner";
        EXPECT_EQ(0, s.Count(0, 520, 1280, 768, gold)) << "nothing below it";
        EXPECT_EQ(0, s.Count(0, 0, 250, 768, gold) + s.Count(1030, 0, 1280, 768, gold)) << "nor beside it";
        // Six letters: the rows through their middle cross ten or more strokes.
        EXPECT_GE(s.StrokeRows(280, 330, 1000, 440, 10), 60);
        // Left and right halves alike: the row is centred on 640.
        const int left = s.Count(300, 300, 640, 470, gold), right = s.Count(640, 300, 980, 470, gold);
        // Together the two checks allow either side less than twice the ink of the other: 12000
        // against 7000 passes, 12000 against 6000 fails.
        EXPECT_GT(left, right / 2);
        EXPECT_GT(right, left / 2);
    }
    manager->Release();
    manager = nullptr;
    factory->Release();
    factory = nullptr;
    LoadBanner(39);
    const Shot s = Draw(39, 3.0f, 14, "banner_round3.png");
    auto white = [](uint32_t c) { return R(c) > 220 && G(c) > 220 && B(c) > 220; };
    EXPECT_GE(s.Count(300, 320, 1000, 450, white), 15000) << "the white letters of ROUND and the number";
    // The number stands right of the word: ink in its column.
    EXPECT_GE(s.Count(880, 320, 1000, 450, white), 1500) << "the digit";
    EXPECT_GE(s.StrokeRows(300, 340, 1000, 430, 10), 50);
    manager->Release();
    manager = nullptr;
    factory->Release();
    factory = nullptr;

    // Speed lines about the middle: bright rays crossing a ring near the
    // border, the middle itself dark.
    LoadBanner(4);
    const Shot lines = Draw(4, 0.0f, 3, "speed_lines.png");
    // The limit is low so that faint rays count too, which also makes the empty centre a stricter
    // check.
    auto lit = [](uint32_t c) { return R(c) > 40; };
    EXPECT_EQ(0, lines.Count(600, 364, 680, 404, lit)) << "no line reaches the centre";
    int crossings = 0;
    bool on = false;
    for (int i = 0; i < 720; ++i) {
        // Half a degree a step, so 720 steps go once round. The ring is an ellipse with radii 610
        // and 364, which keeps x within 30 to 1250 and y within 20 to 748, inside the picture.
        const float a = float(i) * 3.14159265f / 360.0f;
        const uint32_t x = uint32_t(640.0f + 610.0f * std::cos(a)), y = uint32_t(384.0f + 364.0f * std::sin(a));
        const bool now = lit(lines.At(x, y));
        // Only the change from dark to lit counts, so a wide ray adds one however many steps it
        // covers.
        crossings += now && !on;
        on = now;
    }
    EXPECT_GE(crossings, 20) << "rays all round";
    TriListShader::Release();
    manager->Release();
    manager = nullptr;
    factory->Release();
    factory = nullptr;

    // The speed-line background over the whole screen at its frame 30: dark
    // blue between bright streaks that run across it, row by row.
    {
        const kit::Bytes nxb = kit::SpeedLineBackgroundModel();
        // The model is shared by the whole class, so it is loaded before the effect is made and
        // freed only after the manager and factory are released.
        ASSERT_TRUE(GyunBG::LoadShared(&g, nxb.data(), nxb.size()));
        ASSERT_TRUE(GyunBG::HasModel());
        RegisterSpeedLineBackground();
        LoadBanner(58);
        const Shot bg = Draw(58, 0.0f, 30, "speed_line_background.png");
        auto blue = [](uint32_t c) { return B(c) > R(c) + 20 && B(c) > 40; };
        // Six tenths of 1280 x 768 is 589824 pixels.
        EXPECT_GE(bg.Count(0, 0, kW, kH, blue), int(kW * kH) * 6 / 10) << "blue over the screen";
        int streakRows = 0;
        for (uint32_t y = 0; y < kH; y += 4) {
            int run = 0, longest = 0;
            for (uint32_t x = 0; x < kW; ++x) {
                const uint32_t c = bg.At(x, y);
                // A dark pixel sets the run back to 0, so longest is the longest unbroken bright
                // stretch in the row.
                run = (R(c) + G(c) + B(c)) / 3 > 120 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            streakRows += longest >= 60;
        }
        EXPECT_GE(streakRows, 10) << "bright streaks along the rows";
        // The same measure down every 16th column, 80 in all. Long runs along rows but hardly any
        // down columns show which way the streaks lie.
        int tallRuns = 0;
        for (uint32_t x = 0; x < kW; x += 16) {
            int run = 0, longest = 0;
            for (uint32_t y = 0; y < kH; ++y) {
                const uint32_t c = bg.At(x, y);
                run = (R(c) + G(c) + B(c)) / 3 > 120 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            tallRuns += longest >= 60;
        }
        EXPECT_LE(tallRuns, 2) << "none runs down the screen";
        manager->Release();
        manager = nullptr;
        factory->Release();
        factory = nullptr;
        GyunBG::FreeShared();
    }

    // Player 1's win: the winner's name in a row above "WINS", once every
    // letter has come out and the glow row has joined it.
    CNextTaskManager* players = CNextTaskManager::Create(nullptr, "players");
    PlayerManagerTask* pm = PlayerManagerTask::Create(players, nullptr, 250);
    ASSERT_NE(nullptr, pm);
    pm->fighters[0].fighter = new PlayerTask(3, players, nullptr, 0);  // "Dexter"
    pm->fighters[1].fighter = new PlayerTask(1, players, nullptr, 0);
    // The battle state is global, so the player manager is put there before the winner's effect is
    // made.
    GetBattleState().playerManager = pm;
    LoadBanner(55);
    const Shot win = Draw(55, 0.0f, 40, "banner_winner.png");
    // Blue is left out of the test, so yellow and white letters both count.
    auto bright = [](uint32_t c) { return R(c) > 200 && G(c) > 200; };
    const int nameInk = win.Count(300, 260, 980, 380, bright), wordInk = win.Count(440, 390, 840, 500, bright);
    EXPECT_GE(nameInk, 5000) << "the name's letters";
    EXPECT_GE(wordInk, 3000) << "the word under it";
    // Twelve changes are six strokes, at least one for each letter, in 20 of the 60 rows.
    EXPECT_GE(win.StrokeRows(300, 290, 980, 350, 12), 20) << "six letters side by side";
    const int left = win.Count(300, 260, 640, 380, bright), right = win.Count(640, 260, 980, 380, bright);
    EXPECT_GT(left, right / 2) << "the name centred";
    EXPECT_GT(right, left / 2);
    manager->Release();
    manager = nullptr;
    // The fighters are unhooked from the player manager before the task manager that owns them all
    // is released, and the battle state is initialised again after that because it was given pm.
    pm->fighters[0].fighter = pm->fighters[1].fighter = nullptr;
    players->Release();
    InitBattleState();
}

}  // namespace
