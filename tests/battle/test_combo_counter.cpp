// The combo counter: its tallies and best combo, and the hit-count display
// driven frame by frame through a task manager and a draw list on the null
// graphics device, with the texture the content kit draws served through the
// file loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "battle/ComboCounter.h"
#include "engine/NextFile.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/ComboArt.h"

namespace {

// The sample texture packed into a game folder, the loader over it, and a
// null device with a texture manager and a sprite batch.
struct Fixture {
    // Members are destroyed in reverse order, so the folder goes last, after the batch, the device
    // and the loader table.
    kdtest::TempDir dir{"combo"};
    kit::ArchiveWriter writer{1};
    std::unique_ptr<kit::LoaderTable> table;
    std::unique_ptr<gfx::Device> device;
    INextTexManager* textures = nullptr;
    CNextSpriteManager batch;

    // The order matters: the texture is added before the archive is written, and the loader table
    // is built from the finished writer. The device must exist before the shader system, the
    // texture manager and the batch, which all take it.
    Fixture() {
        writer.Add("data/common/combocount.dds", kit::ComboArtDds());
        writer.Write(dir.Path());
        table = std::make_unique<kit::LoaderTable>(writer);
        device = gfx::CreateNullDevice(1280, 768);
        NextShader::InitSystem(device.get(), false);
        textures = CNextTexManager::Create(device.get());
        batch.Init(device.get(), 64);
    }
    // The counter's shared texture is let go before its manager, and the shader pool after that.
    // The device is a member, so it is still alive while this body runs.
    ~Fixture() {
        CComboCounter::FreeTexture();
        textures->Release();
        NextShader::ReleasePool();
    }
    // The archives are opened with the game folder as the current directory. The old directory is
    // put back at once, so later tests do not run inside a temporary folder.
    void StartLoader() {
        const std::string cwd = plat::CurrentDirectory();
        plat::SetCurrentDirectory(dir.Path());
        NextFile::SetArchiveTable(table->Get());
        NextFile::Start(8);
        NextFile::OpenArchives();
        plat::SetCurrentDirectory(cwd);
    }
    // The table pointer is taken back as well, because the table belongs to the fixture and is
    // deleted with it.
    static void StopLoader() {
        NextFile::Shutdown();
        NextFile::SetArchiveTable(nullptr);
    }
    // The loader runs only while the texture is read. The texture stays loaded after the loader
    // stops, so the tests draw without any file access.
    void Load() {
        StartLoader();
        CComboCounter::LoadTexture(textures, &batch);
        StopLoader();
    }
};

// One fixture serves the whole suite, so the archive is built once. A test that frees the texture
// must load it again before it ends, or SetUp fails for the next one.
Fixture* g_fixture = nullptr;

class ComboTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_fixture = new Fixture;
        g_fixture->Load();
    }
    static void TearDownTestSuite() {
        delete g_fixture;
        g_fixture = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(nullptr, CComboCounter::GetTexture()) << "the packed texture did not load";
        tasks_ = CNextTaskManager::Create(&drawList_, "combo");
        ASSERT_NE(nullptr, tasks_);
    }
    void TearDown() override { tasks_->Release(); }

    // The counter joins the task manager, whose release ends it, so the tests do not delete it.
    // The priority sets its place in the task list relative to the displays.
    CComboCounter* Counter(int32_t side, uint32_t priority = 100) {
        CComboCounter* c = CComboCounter::Create(side, tasks_, &drawList_, priority);
        EXPECT_NE(nullptr, c);
        return c;
    }
    // One frame: the task passes, then the draw list; answers the sprites drawn.
    int Frame() {
        // Tasks run before drawing, so the sprites counted show the state of this same frame.
        tasks_->Run();
        gfx::Device* dev = g_fixture->device.get();
        // The recorded calls would otherwise pile up from frame to frame and the count with them.
        dev->ClearRecordedCalls();
        g_fixture->batch.Begin(false, false);
        drawList_.DrawAll(nullptr);
        g_fixture->batch.End();
        int sprites = 0;
        for (const std::string& call : *dev->RecordedCalls()) {
            // sscanf answers 2 only for a DrawPrimitiveUP line with both numbers. A sprite is two
            // triangles, so one batched call with 8 triangles counts as 4 sprites.
            unsigned primitive = 0, triangles = 0;
            if (std::sscanf(call.c_str(), "DrawPrimitiveUP %u %u", &primitive, &triangles) == 2)
                sprites += static_cast<int>(triangles / 2);
        }
        return sprites;
    }
    int Frames(int n) {
        int last = 0;
        for (int i = 0; i < n; ++i) last = Frame();
        return last;
    }
    // Finds the display by its task name, one name for each side. The answer is null when the side
    // has no display, and the tests use this to see whether the task is still listed.
    CountTask* Display(int side) {
        const NextNameWords w = MakeNameWords(side ? "cmbtsk1" : "cmbtsk0");
        return static_cast<CountTask*>(tasks_->FindByName(w.first, w.second));
    }
    // Flags of 0 make plain hits.
    static void Hits(CComboCounter* c, int n, int32_t damage = 10) {
        for (int i = 0; i < n; ++i) c->AddHit(0, damage);
    }
    static NextSpriteRect Rect(const CNextSprite& s) {
        NextSpriteRect r;
        s.GetSrcRectInt(&r);
        return r;
    }
    // The colour word has alpha in its top byte; corner 0 speaks for the whole sprite.
    static uint32_t Alpha(const CNextSprite& s) { return s.GetColor(0) >> 24; }

    CNextSceneManager drawList_;
    CNextTaskManager* tasks_ = nullptr;
};

void ExpectRect(const NextSpriteRect& want, const NextSpriteRect& got, const std::string& what) {
    EXPECT_EQ(want.x, got.x) << what;
    EXPECT_EQ(want.y, got.y) << what;
    EXPECT_EQ(want.width, got.width) << what;
    EXPECT_EQ(want.height, got.height) << what;
}

TEST(ComboCells, PraiseByCountAndAlphaBytes) {
    // The cases sit on both sides of each step: below 5 gives cell 11, and cells 12 to 15 cover
    // five counts each from 5, 10, 15 and 20. From 25 on it is 16, and a negative count falls to
    // the lowest cell.
    struct Case {
        int32_t count;
        int cell;
    } cases[] = {{0, 11}, {2, 11}, {4, 11}, {5, 12}, {9, 12}, {10, 13}, {12, 13}, {14, 13},
                 {15, 14}, {19, 14}, {20, 15}, {24, 15}, {25, 16}, {999, 16}, {-1, 11}};
    for (const Case& c : cases) EXPECT_EQ(c.cell, combo::PraiseCell(c.count)) << "count " << c.count;
    EXPECT_EQ(255, combo::AlphaByte(1.0f));
    EXPECT_EQ(255, combo::AlphaByte(7.0f));
    EXPECT_EQ(0, combo::AlphaByte(0.0f));
    EXPECT_EQ(0, combo::AlphaByte(-1.0f));
    // 0.5 * 255 is 127.5 and gives 128, and 0.1 gives 26 from about 25.5, so the value is rounded
    // and not cut off. Input outside 0 to 1 is clamped first, as the cases above show.
    EXPECT_EQ(128, combo::AlphaByte(0.5f));
    EXPECT_EQ(26, combo::AlphaByte(0.1f));
    // An index outside the table gives an empty rectangle, so nothing is read past its ends.
    ExpectRect({}, combo::Cell(17), "cell past the table");
    ExpectRect({}, combo::Cell(-1), "negative cell");
}

TEST(ComboTallies, HitsByAttackFlagsDamageRunHitsAndTally) {
    // Made without a task manager or draw list, so the counter works as a bare tally, and the test
    // has to delete it itself.
    CComboCounter* c = CComboCounter::Create(0, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, c);
    struct Case {
        // Each hit goes into exactly one of three tallies. Bit 0x2000 wins over 0x400, so 0x2400
        // counts as special, and with neither bit set the hit is plain. 0xFFFFDBFF has every bit
        // but those two and is still plain.
        uint32_t flags;
        int plain, f400, f2000;
    } cases[] = {
        {0, 1, 0, 0},          {0x400, 0, 1, 0},     {0x2000, 0, 0, 1},     {0x2400, 0, 0, 1},
        {0x401, 0, 1, 0},      {0x1000, 1, 0, 0},    {0xFFFFFFFFu, 0, 0, 1}, {0xFFFFDBFFu, 1, 0, 0},
    };
    int plain = 0, f400 = 0, f2000 = 0, hits = 0;
    for (const Case& k : cases) {
        c->AddHit(k.flags, 7);
        plain += k.plain, f400 += k.f400, f2000 += k.f2000, ++hits;
        EXPECT_EQ(plain, c->GetPlainHits()) << std::hex << k.flags;
        EXPECT_EQ(f400, c->GetThroughGuardHits()) << std::hex << k.flags;
        EXPECT_EQ(f2000, c->GetSpecialHits()) << std::hex << k.flags;
    }
    EXPECT_EQ(hits, c->GetHits());
    EXPECT_EQ(hits, c->GetRunHits());
    EXPECT_EQ(7 * hits, c->GetDamage());
    // The run hits can be cleared in the middle of a combo; the hit total and the damage go on
    // counting.
    c->ClearRunHits();
    EXPECT_EQ(0, c->GetRunHits());
    EXPECT_EQ(hits, c->GetHits()) << "only the run hits clear";
    c->AddHit(0, 1);
    EXPECT_EQ(1, c->GetRunHits());
    c->IncrementTally();
    c->IncrementTally();
    EXPECT_EQ(2, c->GetTally());
    EXPECT_EQ(hits + 1, c->GetHits()) << "the tally is apart from the hits";
    c->ResetTally();
    EXPECT_EQ(0, c->GetTally());
    // The two hits add up to 4000000000, past the 32-bit limit of 2147483647, so the sum must stop
    // at the maximum and not turn negative.
    c->AddHit(0, 2000000000);
    c->AddHit(0, 2000000000);
    EXPECT_EQ(INT32_MAX, c->GetDamage()) << "the damage sum does not wrap";
    delete c;
    EXPECT_EQ(nullptr, CComboCounter::Create(2, nullptr, nullptr, 0)) << "sides are 0 and 1";
    EXPECT_EQ(nullptr, CComboCounter::Create(-1, nullptr, nullptr, 0));
}

TEST_F(ComboTest, EndedComboStaysReadableUntilTheNextFrameOrHitAndTheBestSurvives) {
    CComboCounter* c = Counter(0);
    Hits(c, 3, 10);
    // EndCombo records the best combo and sets the ended flag but leaves the tallies, so other
    // code can still read them in the same frame.
    c->EndCombo();
    EXPECT_TRUE(c->IsEnded());
    EXPECT_EQ(3, c->GetHits());
    EXPECT_EQ(30, c->GetDamage());
    EXPECT_EQ(3, c->GetMaxCombo());
    // This hit comes before any frame has run, so the hit itself has to clear the old tallies. It
    // leaves 1 hit and 5 damage, not 4 and 35.
    c->AddHit(0x400, 5);
    EXPECT_FALSE(c->IsEnded());
    EXPECT_EQ(1, c->GetHits()) << "a hit after the end starts a new combo";
    EXPECT_EQ(0, c->GetPlainHits());
    EXPECT_EQ(1, c->GetThroughGuardHits());
    EXPECT_EQ(5, c->GetDamage());

    c->EndCombo();
    // Without a new hit, the frame update clears the tallies instead. The best combo of 3 is not
    // touched.
    Frame();
    EXPECT_TRUE(c->IsEnded()) << "the ended flag stays until the next hit";
    EXPECT_EQ(0, c->GetHits());
    EXPECT_EQ(0, c->GetRunHits());
    EXPECT_EQ(0, c->GetThroughGuardHits());
    EXPECT_EQ(0, c->GetDamage());
    EXPECT_EQ(3, c->GetMaxCombo());

    Hits(c, 2);
    c->EndCombo();
    EXPECT_EQ(3, c->GetMaxCombo()) << "a shorter combo keeps the best";
    Hits(c, 5);
    c->EndCombo();
    EXPECT_EQ(5, c->GetMaxCombo());
    // Raises the tally from zero, so the check below shows that Reset clears it along with the
    // best combo.
    c->IncrementTally();
    c->Reset();
    EXPECT_EQ(0, c->GetMaxCombo());
    EXPECT_EQ(0, c->GetHits());
    EXPECT_EQ(0, c->GetTally());
    EXPECT_FALSE(c->IsEnded());
}

TEST_F(ComboTest, SecondHitSlidesInTheNumberAndTheThirdStartsAfresh) {
    CComboCounter* c = Counter(0);
    c->AddHit(0, 10);
    EXPECT_EQ(0, Frames(3)) << "a single hit shows nothing";
    EXPECT_EQ(nullptr, Display(0));

    c->AddHit(0, 10);
    EXPECT_EQ(0, Frame()) << "the display is made in the late pass and set up in the next frame";
    CountTask* two = Display(0);
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(two, c->GetDisplayTask());
    EXPECT_EQ(2, two->GetCount());
    EXPECT_EQ(2, Frame()) << "set up: the ones digit and the hit label";
    // These references point into the display task, so they may be used only until the third hit
    // ends it.
    const CNextSprite& ones = two->GetSprite(CountTask::kOnes);
    const CNextSprite& label = two->GetSprite(CountTask::kHitLabel);
    ExpectRect(combo::Cell(2), Rect(ones), "digit 2");
    ExpectRect(combo::Cell(combo::kHitLabelCell), Rect(label), "hit label");
    EXPECT_FALSE(two->GetSprite(CountTask::kTens).IsEnabled());
    EXPECT_FALSE(two->GetSprite(CountTask::kHundreds).IsEnabled());
    EXPECT_FALSE(two->GetSprite(CountTask::kPraise).IsEnabled());
    EXPECT_EQ(255u, Alpha(label));

    // The slide takes ten frames. At frame 1 the number still has 0.9 to the fourth, 0.6561, of
    // its way to go, which puts it at about 259.07 with a scale of about 2.31. The label starts 3
    // to the left of 350, has swung to nearly 353 by frame 1, and settles at 350.
    struct Step {
        int n;
        float onesX, scale, labelX;
        uint32_t alpha;
    } steps[] = {
        {0, 235.0f, 3.0f, 347.0f, 0},  // from 70 to the left, three times the size
        {1, 305.0f - 70.0f * 0.6561f, 3.0f - 2.0f * 0.3439f, 350.0f + 0.99f * 3.0f, 87},
        {10, 305.0f, 1.0f, 350.0f, 255},
    };
    int n = 0;
    for (const Step& s : steps) {
        // n is the number of slide frames already run, so after the loop the sprites show frame
        // s.n. The last step runs nine frames, 2 to 10.
        while (n <= s.n) {
            Frame();
            ++n;
        }
        EXPECT_NEAR(s.onesX, ones.GetX(), 1e-3) << "frame " << s.n;
        EXPECT_FLOAT_EQ(270.0f, ones.GetY());
        EXPECT_NEAR(s.scale, ones.GetScaleX(), 1e-4) << "frame " << s.n;
        EXPECT_NEAR(s.labelX, label.GetX(), 1e-3) << "frame " << s.n;
        EXPECT_FLOAT_EQ(290.0f, label.GetY());
        EXPECT_EQ(s.alpha, Alpha(ones)) << "frame " << s.n;
    }
    EXPECT_EQ(CountTask::kStateHold, two->GetState());

    c->AddHit(0, 10);
    Frame();
    CountTask* three = c->GetDisplayTask();
    ASSERT_NE(nullptr, three);
    // The replaced display is marked as ended but can still be read in this frame. It leaves the
    // task list in the frames after, so its members are not touched again below.
    EXPECT_FALSE(two->IsAlive()) << "the old number ends at once";
    EXPECT_NE(two, three);
    EXPECT_EQ(3, three->GetCount());
    // One frame sets the new display up and the second shows slide frame 0, which is why the digit
    // is back at 235.
    Frames(2);
    EXPECT_EQ(three, Display(0)) << "the ended display is gone";
    EXPECT_FLOAT_EQ(235.0f, three->GetSprite(CountTask::kOnes).GetX()) << "a fresh animation";
    ExpectRect(combo::Cell(3), Rect(three->GetSprite(CountTask::kOnes)), "digit 3");
}

TEST_F(ComboTest, DigitsOfLargeCountsAndTheCapAt999) {
    CComboCounter* c = Counter(0);
    struct Case {
        int hits;
        int hundreds, tens, ones;
        bool showHundreds, showTens;
    } cases[] = {{12, 0, 1, 2, false, true}, {123, 1, 2, 3, true, true}, {1000, 9, 9, 9, true, true}};
    int total = 0;
    for (const Case& k : cases) {
        // The cases build on one running combo, so only the difference is added: 12, then 111,
        // then 877 hits.
        Hits(c, k.hits - total);
        total = k.hits;
        // The first frame makes the new display, the second sets its digits.
        Frames(2);
        CountTask* d = Display(0);
        ASSERT_NE(nullptr, d) << k.hits;
        // Only the shown number is capped. 1000 hits show as 999, while the counter goes on with
        // the real total.
        EXPECT_EQ(k.hits > 999 ? 999 : k.hits, d->GetCount());
        // A leading zero still gets its cell, as the hundreds of 12 show with cell 0; hiding it is
        // left to the enabled flag.
        ExpectRect(combo::Cell(k.hundreds), Rect(d->GetSprite(CountTask::kHundreds)), "hundreds");
        ExpectRect(combo::Cell(k.tens), Rect(d->GetSprite(CountTask::kTens)), "tens");
        ExpectRect(combo::Cell(k.ones), Rect(d->GetSprite(CountTask::kOnes)), "ones");
        EXPECT_EQ(k.showHundreds, d->GetSprite(CountTask::kHundreds).IsEnabled()) << k.hits;
        EXPECT_EQ(k.showTens, d->GetSprite(CountTask::kTens).IsEnabled()) << k.hits;
    }
    EXPECT_EQ(1000, c->GetHits()) << "the tally itself is not capped";
    EXPECT_EQ(4, Frame()) << "three digits and the label";
}

TEST_F(ComboTest, EndOfATwelveHitComboShowsItsPraiseThenFades) {
    CComboCounter* c = Counter(0);
    Hits(c, 12);
    // Enough for making the display, setting it up and the eleven frames of the slide, so it is
    // holding when the combo ends.
    Frames(20);
    CountTask* d = Display(0);
    ASSERT_NE(nullptr, d);
    c->EndCombo();
    Frame();
    // The counter drops its link while the task lives on to play the praise and the fade. The next
    // combo can then make a display of its own.
    EXPECT_EQ(nullptr, c->GetDisplayTask()) << "the finishing display is handed off";
    EXPECT_TRUE(d->IsFinishing());
    const CNextSprite& praise = d->GetSprite(CountTask::kPraise);
    EXPECT_FALSE(praise.IsEnabled());
    Frame();  // the hold sees the finish flag
    EXPECT_EQ(4, Frame()) << "tens, ones, label and praise";
    ExpectRect(combo::Cell(13), Rect(praise), "praise for 10-14 hits");
    EXPECT_EQ(0u, Alpha(praise));
    EXPECT_FLOAT_EQ(340.0f, praise.GetY());
    EXPECT_FLOAT_EQ(305.0f, praise.GetX());
    // The praise rises from 340 to 330 and goes from clear to opaque in five frames.
    Frames(5);
    EXPECT_EQ(255u, Alpha(praise));
    EXPECT_FLOAT_EQ(330.0f, praise.GetY());
    // One praise frame was drawn above and five more after it. The bound of 200 ends the loop if
    // the state never changes.
    int praiseFrames = 6;
    while (d->GetState() == CountTask::kStatePraise && praiseFrames < 200) {
        Frame();
        ++praiseFrames;
    }
    EXPECT_EQ(61, praiseFrames) << "frames 0 to 60 of the praise";
    EXPECT_EQ(CountTask::kStateFadeOut, d->GetState());
    const CNextSprite& ones = d->GetSprite(CountTask::kOnes);
    Frame();
    EXPECT_EQ(0xFFFFFFFFu, ones.GetAddColor(0)) << "fade frame 0: white";
    // Fade frame 5 is halfway: the number's white add colour has dropped to 0x80 in its top byte
    // and the praise's alpha to 127. Five more frames reach zero.
    Frames(5);
    EXPECT_EQ(0x80FFFFFFu, ones.GetAddColor(0)) << "fade frame 5";
    EXPECT_EQ(0x00000000u, praise.GetAddColor(0)) << "the praise takes no add colour";
    EXPECT_EQ(127u, Alpha(praise));
    Frames(5);
    EXPECT_EQ(0u, Alpha(ones));
    EXPECT_EQ(CountTask::kStateEnd, d->GetState());
    EXPECT_EQ(4, Frame()) << "the last frame still draws (transparent)";
    EXPECT_EQ(0, Frame()) << "the display ended itself";
    EXPECT_EQ(nullptr, Display(0));
    EXPECT_EQ(12, c->GetMaxCombo());
}

TEST_F(ComboTest, AOneHitComboEndsWithoutPraise) {
    CComboCounter* c = Counter(1);
    c->AddHit(0, 10);
    c->EndCombo();
    // The praise takes 61 frames and the fade 11, so 80 frames would be enough to see a display
    // that should not have been made.
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(0, Frame()) << "frame " << i;
        EXPECT_EQ(nullptr, Display(1));
    }
}

TEST_F(ComboTest, EachSideDrawsAtItsOwnPlace) {
    CComboCounter* left = Counter(0);
    CComboCounter* right = Counter(1);
    Hits(left, 4);
    Hits(right, 2);
    // Long enough for the slide-in to finish on both sides, so the positions are the resting ones.
    // Side 1 is the same layout moved 695 to the right.
    Frames(15);
    struct Case {
        int side;
        float onesX, labelX;
    } cases[] = {{0, 305.0f, 350.0f}, {1, 1000.0f, 1045.0f}};
    for (const Case& k : cases) {
        CountTask* d = Display(k.side);
        ASSERT_NE(nullptr, d) << "side " << k.side;
        EXPECT_EQ(k.side, d->GetSide());
        EXPECT_FLOAT_EQ(k.onesX, d->GetSprite(CountTask::kOnes).GetX()) << "side " << k.side;
        EXPECT_FLOAT_EQ(k.labelX, d->GetSprite(CountTask::kHitLabel).GetX()) << "side " << k.side;
    }
    EXPECT_EQ(4, Display(0)->GetCount());
    EXPECT_EQ(2, Display(1)->GetCount());
    right->EndCombo();
    // Four frames take the display through the hand-off and the hold into the praise. Two hits are
    // below 5, so the praise is cell 11.
    Frames(4);
    EXPECT_FLOAT_EQ(1000.0f, Display(1)->GetSprite(CountTask::kPraise).GetX());
    EXPECT_EQ(combo::Cell(11).y, Rect(Display(1)->GetSprite(CountTask::kPraise)).y);
}

TEST_F(ComboTest, OneDisplayASideAndNoLinkOutlivesItsDisplay) {
    CComboCounter* a = Counter(0);
    // The higher number keeps the two tasks apart in the list, while both work on the one display
    // name of side 0.
    CComboCounter* b = Counter(0, 200);  // a second counter of the same side
    Hits(a, 2);
    Frames(3);
    CountTask* shown = a->GetDisplayTask();
    ASSERT_NE(nullptr, shown);
    Hits(b, 2);
    Frame();
    // The old display is read after a single frame, while its memory still exists. The next frame
    // deletes it and must clear the link in the first counter too.
    EXPECT_FALSE(shown->IsAlive()) << "a new display of the side ends the old one";
    Frame();
    EXPECT_EQ(nullptr, a->GetDisplayTask()) << "the counter forgot the display that was deleted";
    Hits(a, 1);  // touches its display link: must not reach the deleted task
    Frames(3);
    // The first counter kept its 2 hits while its display was replaced, so one more hit shows 3.
    EXPECT_EQ(3, a->GetDisplayTask()->GetCount());

    a->Reset();
    CountTask* gone = Display(0);
    ASSERT_NE(nullptr, gone);
    // Reset only marks the display as ended and drops the link. The task is deleted by a later
    // pass, so the pointer found above may still be read here.
    EXPECT_FALSE(gone->IsAlive()) << "Reset ends the display";
    EXPECT_EQ(nullptr, a->GetDisplayTask());
    Frame();
    EXPECT_EQ(0, a->GetShownCount());
}

TEST_F(ComboTest, WithoutTheTextureTheDisplayRunsAndDrawsNothing) {
    // The counter's texture is static, so freeing it affects every counter. With the loader
    // stopped as well, the load below finds no file and leaves the texture null.
    CComboCounter::FreeTexture();
    g_fixture->StopLoader();
    CComboCounter::LoadTexture(g_fixture->textures, &g_fixture->batch);  // nothing to read
    EXPECT_EQ(nullptr, CComboCounter::GetTexture());
    CComboCounter* c = Counter(0);
    Hits(c, 5);
    Frames(3);
    ASSERT_NE(nullptr, Display(0));
    // The display is made and keeps its timing without a texture, so a missing file costs the
    // picture but does not leave a display that never ends.
    EXPECT_EQ(nullptr, Display(0)->GetSprite(CountTask::kOnes).GetTexture());
    EXPECT_EQ(0, Frame());
    c->EndCombo();
    Frames(100);  // the rest of the slide-in, the praise and the fade
    EXPECT_EQ(nullptr, Display(0));

    // The other tests of the suite share this texture, and their SetUp demands it.
    g_fixture->Load();
    INextTex* tex = CComboCounter::GetTexture();
    ASSERT_NE(nullptr, tex);
    uint32_t w = 0, h = 0;
    tex->GetInfo(&w, &h, nullptr);
    EXPECT_EQ(kit::kComboArtWidth, w);
    EXPECT_EQ(kit::kComboArtHeight, h);
}

TEST_F(ComboTest, TheTaskManagerDeletesCounterAndDisplaysInAnyOrder) {
    CComboCounter* c = Counter(0, 300);  // its display follows it in the list
    Hits(c, 3);
    Frames(3);
    ASSERT_NE(nullptr, c->GetDisplayTask());
    // KillAll deletes the counter and its display in list order, whichever comes first, so each
    // destructor must clear the link the other holds. The counter pointer is not used after this.
    tasks_->KillAll();  // ASan: neither side touches the other once deleted
    EXPECT_EQ(nullptr, Display(0));
    CComboCounter* d = Counter(1, 300);
    Hits(d, 2);
    Frames(3);
    CountTask* shown = d->GetDisplayTask();
    ASSERT_NE(nullptr, shown);
    // The display's destructor has to tell its counter, or the next hit would reach a deleted
    // task. That hit then makes a new display that shows 3.
    delete shown;  // a display deleted before its counter
    EXPECT_EQ(nullptr, d->GetDisplayTask());
    Hits(d, 1);
    Frames(2);
    EXPECT_EQ(3, d->GetDisplayTask()->GetCount());
}

TEST_F(ComboTest, DisplaysReuseTheirSlotsAcrossManyCombos) {
    CComboCounter* c = Counter(0, 300);
    for (int combo = 0; combo < 40; ++combo) {
        Hits(c, 2);
        Frames(2);
        ASSERT_NE(nullptr, c->GetDisplayTask()) << "combo " << combo;
        c->EndCombo();
        // Longer than the praise and the fade together, so each display is gone before the next
        // combo starts.
        Frames(120);  // praise and fade run out; the display deletes itself
    }
    // Forty combos with a slot leaked by each would leave about 40 in use. The count can stay low
    // only if every ended display returns its slot.
    EXPECT_LE(CountTask::PooledCount(), 2) << "ended displays give their slots back";
    tasks_->KillAll();
    // Deletion by the manager must return slots just as a display that ends by itself does.
    EXPECT_EQ(0, CountTask::PooledCount());
}

}  // namespace
