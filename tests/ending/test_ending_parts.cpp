// The parts of the ranking show, the ending and the test mode that stand on
// their own: the scripted board's switch, the test mode's auto-repeat, the
// comic's timelines and shake, the ending's picture table, the ranking's
// row texts, and the kit's comic pack and layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/ScriptedBoard.h"
#include "arcade/MenuSequence.h"
#include "arcade/ending/EndingSequence.h"
#include "arcade/ranking/MenuRanking.h"
#include "arcade/testmode/ConfigMenu.h"
#include "engine/NextBlob.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "platform/headless.h"
#include "tools/kit/EndingArt.h"
#include "tools/kit/RankingArt.h"

namespace {

// Builds a 32-bit word from little-endian bytes, the order DDS headers use, so neither the host's
// byte order nor the alignment of `at` matters. The bytes 00 03 00 00 give 0x300, or 768. Nothing
// is bounds-checked: at + 3 must lie inside b.
uint32_t U32(const kit::Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// ---------------------------------------------------------------------------
// The scripted board
// ---------------------------------------------------------------------------

TEST(ScriptedBoard, TheTestSwitchFollowsTheScriptsTestLinesOnly) {
    CJVS_Scripted board;
    board.UseOwnFrames();
    // The script mixes the forms the parser must tell apart. Both ';' and the line end part
    // entries, '#' hides the rest of its line so "4 test up" does not count, "12 test" has no
    // action, "x test tap" has no frame, and "14 TEST Tap" shows that case does not matter.
    board.Load("5 J tap; 3 test down;# 4 test up\n8 test up; 10 test tap; 12 test; x test tap; 14 TEST Tap");
    std::vector<int> on;
    for (int frame = 0; frame < 17; ++frame) {
        // Poll comes before the reading, so entry n of the list is the switch during script frame
        // n: "3 test down" first shows in entry 3, "8 test up" clears entry 8, and a tap fills a
        // single entry.
        board.Poll();
        on.push_back(board.IsTestSwitchOn());
    }
    const std::vector<int> expected = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(expected, on) << "held 3..7, tapped at 10 and 14; key lines and bad lines leave it alone";
    EXPECT_STREQ("JVS Interface SCRIPTED Version", board.GetVersion());
}

TEST(ScriptedBoard, TheDriversScriptLeavesTheTestLinesToTheBoard) {
    std::vector<plat::ScriptedKey> keys;
    std::string error;
    // The parse must succeed although two of the three entries yield no key: test lines are passed
    // over here, not reported as errors.
    ASSERT_TRUE(plat::ParseInputScript("600 test tap; 620 J tap; 700 test down", keys, &error)) << error;
    ASSERT_EQ(2u, keys.size()) << "the J tap alone";
    EXPECT_EQ(620u, keys[0].frame);
}

TEST(ScriptedBoard, WithoutTestLinesTheSwitchNeverMoves) {
    CJVS_Scripted board;
    board.UseOwnFrames();
    board.Load("100 J tap; 200 Down down");
    for (int frame = 0; frame < 300; ++frame) {
        board.Poll();
        ASSERT_EQ(0, board.IsTestSwitchOn()) << "frame " << frame;
    }
}

// ---------------------------------------------------------------------------
// The test mode's auto-repeat
// ---------------------------------------------------------------------------

TEST(TestModeRepeat, AHeldBitCountsOnThePressThe34thFrameAndEveryFourthAfter) {
    TestModeRepeat repeat;
    std::vector<int> fired;
    // k counts the frames of one unbroken hold, from 1. The press fires at once, the next 32
    // frames stay silent, then 34 fires and every fourth frame after it up to 50.
    for (int k = 1; k <= 50; ++k) {
        repeat.Update(1u << 1);
        if (repeat.Fired(1)) fired.push_back(k);
        EXPECT_FALSE(repeat.Fired(0)) << "a bit not held";
    }
    EXPECT_EQ((std::vector<int>{1, 34, 38, 42, 46, 50}), fired);
    // One update with the bit clear ends the hold, so the next press fires at once instead of
    // waiting out the long delay.
    repeat.Update(0);
    EXPECT_FALSE(repeat.Fired(1));
    repeat.Update(1u << 1);
    EXPECT_TRUE(repeat.Fired(1)) << "a new press counts at once";
    EXPECT_FALSE(repeat.Fired(-1));
    EXPECT_FALSE(repeat.Fired(17));
}

// Column 0 holds a row's first colour, column 14 its last, and column 7 lies half-way. Row 3 fades
// from white to black, so column 7 has 255 * 7 / 14 = 127.5, rounded to 0x80. Row 4 runs from red
// through yellow at column 7 to green: at column 6 its green is 255 * 6 / 7 = 218.6, rounded to
// 0xDB. Row 7 gives 0, which is transparent as well as black.
TEST(TestModePatches, RowsGradeToBlackOrThroughTheirMiddleColour) {
    struct Case {
        int row, column;
        uint32_t colour;
    } cases[] = {{0, 0, 0xFFFF0000u}, {0, 14, 0xFF000000u}, {3, 0, 0xFFFFFFFFu}, {3, 7, 0xFF808080u},
                 {4, 0, 0xFFFF0000u}, {4, 7, 0xFFFFFF00u}, {4, 6, 0xFFFFDB00u}, {4, 14, 0xFF00FF00u}, {5, 7, 0xFF00FFFFu},
                 {6, 7, 0xFFFF00FFu}, {6, 14, 0xFFFF0000u}, {7, 0, 0u}};
    for (const Case& c : cases)
        EXPECT_EQ(c.colour, CConfigMenuSequence::PatchColor(c.row, c.column)) << c.row << "," << c.column;
}

// ---------------------------------------------------------------------------
// The comic
// ---------------------------------------------------------------------------

TEST(ComicScripts, EveryTimelineEndsAndTheRectsGiveThePanelSizes) {
    for (int p = 0; p < ComicScripts::kPanels; ++p) {
        int count = 0;
        const ComicCommand* t = ComicScripts::Timeline(p, &count);
        ASSERT_NE(nullptr, t);
        ASSERT_GT(count, 0);
        // ComicTask is handed the table without its length, so the kEnd entry in last place is
        // what tells it where to stop.
        EXPECT_EQ(ComicCommand::kEnd, t[count - 1].kind) << "panel " << p;
        uint32_t w = 0, h = 0, kw = 0, kh = 0;
        ComicScripts::PanelSize(p, &w, &h);
        kit::EndingComicSize(p, &kw, &kh);
        EXPECT_EQ(w, kw) << "panel " << p;
        EXPECT_EQ(h, kh) << "panel " << p;
    }
    EXPECT_EQ(nullptr, ComicScripts::Timeline(19));
    uint32_t w = 0, h = 0;
    ComicScripts::PanelSize(18, &w, &h);
    EXPECT_EQ(16u, w);
    EXPECT_EQ(16u, h);
}

// Gives each comic test a task manager over its own scene. The test sets the clock itself and
// calls Run once per frame, so script time and frames are both under its control. TearDown
// releases the manager before scene_ is destroyed with the fixture.
class Comic : public ::testing::Test {
protected:
    void SetUp() override { tasks_ = CNextTaskManager::Create(&scene_, "comic"); }
    void TearDown() override { tasks_->Release(); }
    CNextSceneManager scene_;
    CNextTaskManager* tasks_ = nullptr;
};

// Panel 7 enters at 130 % at clock 3120, shrinks to 100 % over 5 frames,
// then shakes for 5 frames from clock 3125.
TEST_F(Comic, Panel7EntersLargeShrinksAndShakes) {
    int32_t clock = 3100;
    // The panel reads the clock through this address, so the test's assignments are the comic's
    // time, and the variable must live as long as the panel is run.
    auto* panel = new ComicTask(&clock, ComicScripts::Timeline(7), nullptr, tasks_, &scene_, 0);
    for (; clock < 3120; ++clock) tasks_->Run();
    EXPECT_FALSE(panel->Shown()) << "waiting for its clock";
    struct Row {
        int32_t clock;
        float scale;
        bool shaking;
    } rows[] = {{3120, 1.24f, false}, {3121, 1.18f, false}, {3122, 1.12f, false}, {3123, 1.06f, false},
                {3124, 1.00f, false}, {3125, 1.00f, true},  {3126, 1.00f, true},  {3127, 1.00f, true},
                {3128, 1.00f, true},  {3129, 1.00f, true},  {3130, 1.00f, false}};
    // Scale falls by (1.30 - 1.00) / 5 = 0.06 a frame, and the first step is taken in the very
    // frame the panel enters: 1.24 at clock 3120, 1.00 at 3124.
    for (const Row& r : rows) {
        clock = r.clock;
        tasks_->Run();
        EXPECT_TRUE(panel->Shown()) << "clock " << r.clock;
        EXPECT_NEAR(r.scale, panel->Scale(), 1e-4f) << "clock " << r.clock;
        EXPECT_FLOAT_EQ(1.0f, panel->Alpha()) << "clock " << r.clock;
        EXPECT_FLOAT_EQ(643.0f, panel->X()) << "clock " << r.clock;
        EXPECT_FLOAT_EQ(368.0f, panel->Y()) << "clock " << r.clock;
        // The amplitude stays at 30 when the shake is over, at clock 3130, so it does not tell
        // whether the panel is shaking; the offsets do.
        EXPECT_EQ(r.shaking ? 30 : (r.clock < 3125 ? 0 : 30), panel->ShakeAmplitude()) << "clock " << r.clock;
        const bool moved = panel->LastDx() != 0 || panel->LastDy() != 0;
        // Both offsets may happen to be 0 in a shaking frame, so movement is not demanded there; a
        // still frame must show none.
        if (!r.shaking) {
            EXPECT_FALSE(moved) << "clock " << r.clock;
        }
        EXPECT_LE(std::abs(panel->LastDx()), 30);
        EXPECT_LE(std::abs(panel->LastDy()), 30);
    }
    // Past its last wait the panel is ended and hidden for good.
    for (clock = 3480; clock <= 3545; ++clock) tasks_->Run();
    // The clock jumped from 3130 to 3480 and then ran 66 frames, up to 3545. The panel ends all
    // the same, though the frames between were never run.
    EXPECT_TRUE(panel->Ended());
    EXPECT_FALSE(panel->Shown());
    // An ended panel must stop reading its table, so one more Run may not move the command index.
    const size_t at = panel->NextCommand();
    tasks_->Run();
    EXPECT_EQ(at, panel->NextCommand());
}

// An offset is 2 * (draw % amplitude) - amplitude, so it reaches from -amplitude to amplitude - 2
// in even steps. With amplitude 30 a draw of 59 leaves 29 and gives 58 - 30 = 28; a draw of 45
// leaves 15 and gives 0. Zero and negative amplitudes have to be caught before the remainder,
// where 0 would be a division by zero.
TEST(ComicShake, NoAmplitudeNoShakeElseTwiceTheRemainderLessTheAmplitude) {
    struct Case {
        int32_t amplitude;
        uint32_t first, second;
        int32_t dx, dy;
    } cases[] = {{0, 7, 9, 0, 0}, {-5, 7, 9, 0, 0}, {30, 0, 59, -30, 28}, {30, 45, 30, 0, -30}, {1, 12345, 6, -1, -1}};
    for (const Case& c : cases) {
        // Starting at 99 shows that both results are written even when there is no shake.
        int32_t dx = 99, dy = 99;
        ComicTask::ShakeOffset(c.amplitude, c.first, c.second, &dx, &dy);
        EXPECT_EQ(c.dx, dx) << "amplitude " << c.amplitude;
        EXPECT_EQ(c.dy, dy) << "amplitude " << c.amplitude;
    }
}

TEST(ComicTween, AFrameCountOfZeroSetsAtOnce) {
    ComicTween t;
    t.current = 2.0f;
    t.Set(5.0f, 0);
    EXPECT_FLOAT_EQ(5.0f, t.current);
    // The step is (1 - 5) / 4 = -1, so four calls give 4, 3, 2 and 1; the fifth stays at 1 because
    // a finished tween no longer moves.
    t.Set(1.0f, 4);
    for (float want : {4.0f, 3.0f, 2.0f, 1.0f, 1.0f}) {
        t.Advance();
        EXPECT_FLOAT_EQ(want, t.current);
    }
}

// ---------------------------------------------------------------------------
// The ending's pictures
// ---------------------------------------------------------------------------

TEST(EndingPictures, TheCostumeAndCharacterChooseTheFile) {
    // In these cases the comic needs character 0 together with costume 5 or 6: costume 4 of that
    // character and costume 5 of character 8 get a still picture. The numbers -1 and 15 fall back
    // to the yusya file.
    struct Case {
        int32_t character, colour;
        bool comic;
        const char* file;
    } cases[] = {
        {0, 5, true, nullptr},    {0, 6, true, nullptr},
        {0, 4, false, "data/menu/ending_eng/ending_yusya.dds"},  {8, 5, false, "data/menu/ending_eng/ending_yusya.dds"},
        {11, 0, false, "data/menu/ending_eng/ending_yusya.dds"}, {14, 0, false, "data/menu/ending_eng/ending_dnight.dds"},
        {10, 2, false, "data/menu/ending_eng/ending_dnight.dds"}, {13, 0, false, "data/menu/ending_eng/ending_hero.dds"},
        {-1, 0, false, "data/menu/ending_eng/ending_yusya.dds"},  {15, 0, false, "data/menu/ending_eng/ending_yusya.dds"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.comic, PlaysComic(c.character, c.colour)) << c.character << "/" << c.colour;
        if (c.file) {
            EXPECT_STREQ(c.file, EndingPicturePath(c.character)) << c.character;
        }
    }
}

// ---------------------------------------------------------------------------
// The ranking's rows
// ---------------------------------------------------------------------------

TEST(RankingRows, ScoresAreCappedAndNoUsesShowNothingPercent) {
    char out[64];
    char name[16] = "ZED";
    // Scores stop at 99999999, the largest value the eight-digit column holds, so rows keep one
    // width: 4200 is padded with four blanks to the same eight places.
    CMenuRanking::FormatScoreRow(name, sizeof name, 123456789u, out, sizeof out);
    EXPECT_STREQ(" ZED: 99999999 PTS", out);
    CMenuRanking::FormatScoreRow(name, sizeof name, 4200u, out, sizeof out);
    EXPECT_STREQ(" ZED:     4200 PTS", out);
    // A stored name without its terminator is cut, not read past.
    char unterminated[4] = {'A', 'B', 'C', 'D'};
    CMenuRanking::FormatScoreRow(unterminated, sizeof unterminated, 1u, out, sizeof out);
    // Four bytes leave room for three letters: a blank, A, B and C, then the colon at index 4.
    EXPECT_EQ(':', out[4]) << out;
    // The arguments are the uses and the total. A total of 0 must not reach the division and reads
    // as 0 %; 5 of 20 gives 25 %, set right in three places.
    CMenuRanking::FormatUsageRow(0, 0, out, sizeof out);
    EXPECT_STREQ(" :  0%      ", out);
    CMenuRanking::FormatUsageRow(5, 20, out, sizeof out);
    EXPECT_STREQ(" : 25%      ", out);
}

TEST(RankingRows, SurvivalRowsArePackedWithoutTheHiddenCharacters) {
    int32_t rows[12] = {};
    ASSERT_EQ(12, CMenuRanking::SurvivalRows(rows));
    std::vector<int32_t> seen(rows, rows + 12);
    for (int32_t c : {8, 11, 14}) EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), c)) << c;
    // Sorted first because adjacent_find sees only equal neighbours; after that, no hit means
    // twelve different characters.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen.end(), std::adjacent_find(seen.begin(), seen.end()));
}

TEST(RankingRows, TitlesAndPortraitsUseTheirPictureNumbers) {
    const int counts[5] = {5, 4, 7, 8, 10};
    for (int t = 0; t < 5; ++t) {
        int count = 0;
        const int32_t* letters = CMenuRanking::TitleLetters(t, &count);
        ASSERT_NE(nullptr, letters);
        EXPECT_EQ(counts[t], count);
        for (int k = 0; k < count; ++k) {
            EXPECT_GE(letters[k], 14);
            EXPECT_LE(letters[k], 60);
        }
    }
    EXPECT_EQ(nullptr, CMenuRanking::TitleLetters(5, nullptr));
    struct Case {
        int32_t character, picture;
    } cases[] = {{0, 3}, {10, 13}, {11, 27}, {14, 30}, {-1, -1}, {15, -1}};
    // Portrait numbers have a gap: characters 0 and 10 fit character + 3, 11 and 14 fit character
    // + 16, and the numbers -1 and 15 have no portrait.
    for (const Case& c : cases) EXPECT_EQ(c.picture, CMenuRanking::CharaPicture(c.character)) << c.character;
}

// ---------------------------------------------------------------------------
// The kit's data
// ---------------------------------------------------------------------------

class KitPacks : public ::testing::Test {
protected:
    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        ASSERT_TRUE(graphic_.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
    }
    void TearDown() override {
        graphic_.Release();
        NextShader::ReleasePool();
    }
    CNextGraphic graphic_;
};

TEST_F(KitPacks, TheRankingAndEndingLayoutsHaveTheirScreensShapes) {
    for (int kind : {ArcadeMenuKind::Ranking, ArcadeMenuKind::Ending}) {
        const kit::MenuLayout layout = kind == ArcadeMenuKind::Ranking ? kit::MakeRankingLayout(kit::ArcadeTexts{})
                                                                        : kit::MakeEndingLayout(kit::ArcadeTexts{});
        const kit::Bytes pack = kit::WriteMenuLayoutPack(layout);
        CMenuResourceManager r;
        r.HoldBytes(kind, pack.data(), pack.size());
        ASSERT_EQ(1, r.Parse(&graphic_)) << "kind " << kind;
        // Picture numbers run through the whole pictures first and then through the composed
        // cut-outs, so both sizes together give the end of the range.
        const int32_t pictures = static_cast<int32_t>(layout.pictures.size() + layout.compose.size());
        for (int32_t n = 0; n < pictures; ++n) {
            INextTex* texture = nullptr;
            int32_t rect[4] = {};
            EXPECT_TRUE(r.GetImage(n, &texture, rect)) << "kind " << kind << " picture " << n;
        }
        if (kind == ArcadeMenuKind::Ranking) {
            EXPECT_EQ(61, pictures) << "characters 3..17, title letters to 60";
        } else {
            const auto& items = layout.items;
            EXPECT_EQ(0, items[3].picture + 1) << "item 3 only carries the credits";
            EXPECT_EQ(3, items[169].parent);
            EXPECT_FLOAT_EQ(kit::EndingLastLinePosition(), items[169].label[3]);
            for (int i = 4; i <= 169; ++i) EXPECT_EQ(3, items[static_cast<size_t>(i)].parent) << i;
        }
    }
}

TEST(KitComic, NineteenDdsMembersInDxt1OrR5G6B5AsTheirSidesAllow) {
    const kit::Bytes pack = kit::MakeEndingComicPack();
    std::vector<uint8_t> bytes(pack.begin(), pack.end());
    const NextBlob::View view = NextBlob::Relocate(bytes.data(), bytes.size());
    ASSERT_TRUE(view);
    ASSERT_EQ(19u, view.Count());
    for (uint32_t i = 0; i < 19; ++i) {
        const NextBlobEntry e = view.Entry(i);
        ASSERT_TRUE(e) << i;
        const kit::Bytes dds(e.data, e.data + e.size);
        // The offsets below are those of the DDS header: height at byte 12, width at 16, the pixel
        // format's four-letter code at 84 and its bits per pixel at 88.
        ASSERT_EQ(0, std::memcmp(dds.data(), "DDS ", 4)) << i;
        uint32_t w = 0, h = 0;
        kit::EndingComicSize(static_cast<int>(i), &w, &h);
        EXPECT_EQ(h, U32(dds, 12)) << i;
        EXPECT_EQ(w, U32(dds, 16)) << i;
        // DXT1 stores blocks of 4 by 4 pixels, so a picture takes that form only if both sides
        // divide by 4; one side that does not is enough for 16-bit texels.
        const bool blocks = w % 4 == 0 && h % 4 == 0;
        if (blocks) {
            EXPECT_EQ(0, std::memcmp(dds.data() + 84, "DXT1", 4)) << i;
        } else {
            EXPECT_EQ(16u, U32(dds, 88)) << "16-bit texels, member " << i;
        }
    }
    // A short pack answers no member past its end: those panels draw nothing.
    const kit::Bytes shortPack = kit::MakeEndingComicPack(15);
    std::vector<uint8_t> shortBytes(shortPack.begin(), shortPack.end());
    const NextBlob::View shortView = NextBlob::Relocate(shortBytes.data(), shortBytes.size());
    ASSERT_TRUE(shortView);
    EXPECT_EQ(15u, shortView.Count());
    EXPECT_FALSE(shortView.Entry(17));
}

// A panel's words come from the texts: another line for panel 4 redraws
// panel 4 alone; without texts a panel keeps its own words.
TEST(KitComic, APanelsWordsComeFromTheTexts) {
    kit::ArcadeTexts texts;
    texts.Set("comic.4", "Another line altogether");
    EXPECT_NE(kit::MakeEndingComicMember(4), kit::MakeEndingComicMember(4, &texts));
    // No text is set for panel 3 yet, so it must come out byte for byte as it does without texts.
    EXPECT_EQ(kit::MakeEndingComicMember(3), kit::MakeEndingComicMember(3, &texts));
    texts.Set("comic.3", "");
    EXPECT_NE(kit::MakeEndingComicMember(3), kit::MakeEndingComicMember(3, &texts)) << "no caption box";
}

}  // namespace
