// Sequences 26 and 27 on no device, run through the sequence list with the
// kit's result layout served by the loader: the rows, the qualification,
// the name typed through the menu input records, the entry stored in its
// table and in the save image, the skip, and the hand-over to sequence 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/GameStateWords.h"
#include "arcade/ranking/MenuRanking.h"
#include "records/ModeInfo.h"
#include "records/SaveImage.h"
#include "app/SequenceFactory.h"
#include "engine/NextRandom.h"
#include "engine/NextSequence.h"
#include "frontend/FrontendModules.h"
#include "frontend/options/RankingView.h"
#include "frontend/results/NameEntry.h"
#include "frontend/results/ResultScreens.h"
#include "frontend/results/ResultSequences.h"
#include "platform/os.h"
#include "tests/support/ServedArchive.h"
#include "tests/widgets/WidgetHarness.h"
#include "tools/kit/ResultArt.h"

namespace {

using kdcs::menu::ZQResultManagerBase;
using kdcs::result::NameEntryTask;
using wtest::Bit;

constexpr int kUp = 0, kDown = 1, kConfirm = 6;

// Stands in for the game-over screen: it does nothing when run, so a test can stop at the
// hand-over.
class GameOverMarker final : public CNextSequence {
public:
    void Run() override {}
};
// Counts the hand-overs to game-over. It is global, so SetUp clears it, and so does a test that
// runs several screens in a row.
int g_gameOvers = 0;
CNextSequence* MakeGameOver(void*) {
    ++g_gameOvers;
    return new GameOverMarker;
}

// Runs the real result sequences through the global sequence list. The mode, selections, rankings
// and records are global too, so SetUp puts them in a known state before each test.
class Results : public ::testing::Test {
protected:
    // The game-over creator is read and replaced after RegisterFrontendModules, so that the marker
    // is the one left registered. The 3 in the selection is the player's character: the survival
    // tests look in table 3 for the stored name.
    void SetUp() override {
        CNextSequence::DeleteAll();
        served_.Add("data/menu/menu_eng/result.bin", kit::WriteMenuLayoutPack(kit::MakeResultLayout()));
        ASSERT_TRUE(served_.Start());
        RegisterFrontendModules();
        gameOver_ = GetSequenceCreator(SequenceId::GameOver);
        RegisterSequenceCreator(SequenceId::GameOver, MakeGameOver);
        g_gameOvers = 0;
        GameStateMode() = GameMode::Survival;
        GameStateSelections()[0] = SideSelection{0, 0, 3, 0, 0};
        kdcs::GetKDCSInfo().playerSide = 0;
        kdcs::GetKDCSInfo().menuDevice = 0;
        kdcs::sr::GetSrInfo().Reset();
        kdcs::sr::GetSrInfo().rankings.ResetTable(-1);
        kdcs::ta::GetTAInfo().Reset();
        kdcs::ta::GetTAInfo().records.ResetEntry(-1);
    }
    // Sequences left by the test go first, while the served archive still exists. Then the saved
    // creator goes back, since the registry outlives the fixture.
    void TearDown() override {
        CNextSequence::DeleteAll();
        RegisterSequenceCreator(SequenceId::GameOver, gameOver_);
    }
    // Moves the four input records on by one frame before the sequences run and read them. The
    // held buttons go to device 0, the one SetUp chose as the menu device; the other three get
    // none.
    void Frame(uint32_t held = 0) {
        for (int d = 0; d < 4; ++d) {
            wtest::Harness::Record(d).ShiftMasks();
            wtest::Harness::Record(d).UpdateMasks(d == 0 ? held : 0, false);
        }
        CNextSequenceTop::Static().RunAll();
    }
    void Tap(int bit) {
        Frame(Bit(bit));
        Frame();
    }
    // Finds the screen of the first result sequence that is not about to be deleted, or null if
    // there is none. Ask again after running frames rather than keep the pointer, since the
    // sequence may have gone by then.
    ZQResultManagerBase* Screen() const {
        for (CNextSequence* s = CNextSequenceTop::Current()->GetNext(); s; s = s->GetNext())
            if (auto* r = dynamic_cast<kdcs::ResultSequenceBase*>(s))
                if (!r->IsDeleteRequested()) return dynamic_cast<ZQResultManagerBase*>(r->Screen());
        return nullptr;
    }
    // Frames until the screen is in the phase (false past the limit).
    // Frames spent waiting for the loader (a busy machine may take a while)
    // do not count.
    bool UntilPhase(int phase, int limit = 3000) {
        // Two counts run here: f for frames with an initialised screen, held to the limit, and
        // waits for those without one, held to 20000. A phase already passed counts as reached,
        // because the test is >= and a screen may run through several phases between two looks.
        for (int f = 0, waits = 0; f < limit && waits < 20000;) {
            ZQResultManagerBase* s = Screen();
            if (s && s->IsInitialised() && s->GetPhase() >= phase) return true;
            if (s && s->IsInitialised()) {
                ++f;
            } else {
                ++waits;
                // Gives the loader real time to work; without the sleep the waits could be used up
                // before the layout is read.
                plat::SleepMs(1);
            }
            Frame();
        }
        return false;
    }
    // The entry phase can begin before the name entry takes letters, so up to ten more frames are
    // run. Call this before Type, which uses the screen and its entry unchecked.
    bool UntilTyping() {
        if (!UntilPhase(ZQResultManagerBase::kEntry)) return false;
        for (int f = 0; f < 10 && Screen()->NameEntry()->GetState() != NameEntryTask::kTyping; ++f) Frame();
        return Screen()->NameEntry()->GetState() == NameEntryTask::kTyping;
    }
    void Type(const std::string& text) {
        NameEntryTask* entry = Screen()->NameEntry();
        for (char c : text) {
            // The steps go up for an index of 37 or more, or one below the candidate, and down
            // otherwise. After "ABC" the end mark is four steps up from 'C': 'B', 'A', '#', '$'.
            const int target =
                static_cast<int>(std::strchr(NameEntryTask::kCharacterSet, c) - NameEntryTask::kCharacterSet);
            // Up from 'A' reaches the marks at the end of the set soonest.
            while (entry->CandidateIndex() != target)
                Tap(target >= 37 || target < entry->CandidateIndex() ? kUp : kDown);
            Tap(kConfirm);
        }
    }
    // Confirms every few frames until the game-over screen is made.
    bool ConfirmUntilGameOver(int limit = 2000) {
        // A pass is eight frames, two for the tap and six idle, which is what f adds. Comparing
        // with exactly 1 also fails the test if game-over was made twice within a pass.
        for (int f = 0; f < limit && g_gameOvers == 0; f += 8) {
            Tap(kConfirm);
            for (int k = 0; k < 6; ++k) Frame();
        }
        return g_gameOvers == 1;
    }
    // Writes the current records as a whole save file, reads it back and cuts out size bytes from
    // offset, so a test compares what lands on disk and not the tables in memory.
    std::vector<uint8_t> SavedBlock(size_t offset, size_t size) {
        const std::string path = served_.Dir().File("save.dat");
        EXPECT_EQ(1, WriteSaveFile(path));
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(SaveLayout::kSize, bytes.size());
        // A short file gives an empty block, which fails the caller's comparison instead of
        // reading past the end.
        if (bytes.size() < offset + size) return {};
        return std::vector<uint8_t>(bytes.begin() + static_cast<long>(offset),
                                    bytes.begin() + static_cast<long>(offset + size));
    }
    // Takes pairs of character and wins. Characters not named keep their count, so the list is
    // complete just after a Reset.
    static void SeedWins(std::initializer_list<std::pair<int, int>> wins) {
        for (auto [c, n] : wins) kdcs::sr::GetSrInfo().record.wins[c] = n;
    }

    // Lends its manager and head to the ranking viewer; the result screens run from the sequence
    // list instead.
    wtest::Harness harness_;
    kdtest::ServedArchive served_{"results"};
    SequenceCreator gameOver_ = nullptr;
};

// The four bytes as the save stores them, lowest first: 12 gives 12, 0, 0, 0.
std::vector<uint8_t> Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

TEST_F(Results, SurvivalTypesABCStoresItFirstInTheCharactersTableAndInTheSaveThenHandsOverToGameOver) {
    // The wins add up to 3 + 2 + 4 + 1 + 2 = 12, the score expected in the table. Five characters
    // have wins, hence five rows.
    SeedWins({{0, 3}, {13, 2}, {1, 4}, {2, 1}, {4, 2}});
    ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
    ASSERT_TRUE(UntilTyping());
    ZQResultManagerBase* screen = Screen();
    EXPECT_EQ(5, screen->RowTotal());
    EXPECT_EQ(5, screen->ShownRows());
    // The rows follow the display order of the characters.
    const int order[5] = {0, 13, 1, 2, 4};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(order[k], screen->RowCharacter(k)) << k;
    EXPECT_TRUE(screen->Qualifies());
    Type("ABC$");
    ASSERT_TRUE(ConfirmUntilGameOver());
    const RankingEntry* table = kdcs::sr::GetSrInfo().rankings.Table(3);
    EXPECT_EQ(0, std::memcmp("ABC\0\0\0\0\0", table[0].name, 8));
    EXPECT_EQ(12u, table[0].score);
    EXPECT_STREQ("CP0", table[1].name) << "the old first place moves down";
    std::vector<uint8_t> expected = {'A', 'B', 'C', 0, 0, 0, 0, 0};
    for (uint8_t b : Le32(12)) expected.push_back(b);
    // An entry takes 12 bytes, eight of name and four of score, and a table of five takes 60. So
    // 60 * 3 = 180 bytes in is the first entry of table 3.
    EXPECT_EQ(expected, SavedBlock(SaveLayout::kSurvivalRankings + 60 * 3, 12));
}

TEST_F(Results, TimeAttackAlwaysShowsThirteenRowsAndStoresAQualifyingTime) {
    GameStateMode() = GameMode::TimeAttack;
    kdcs::ta::KDCSTAInfo& ta = kdcs::ta::GetTAInfo();
    for (int s = 0; s < 13; ++s) {
        // The stage index is set before the time is added under that stage's opponent. The
        // thirteen stages get 1000 to 1012 frames.
        ta.stageIndex = s;
        ta.stages[s].frames = 1000u + static_cast<uint32_t>(s);
        ta.AddStageTime(kdcs::ta::KDCSTAInfo::OpponentOfStage(s));
    }
    const uint32_t total = ta.GetTotalTime();
    ASSERT_NE(nullptr, CreateSequence(SequenceId::TimeAttackResult));
    ASSERT_TRUE(UntilTyping());
    EXPECT_EQ(13, Screen()->RowTotal());
    EXPECT_EQ(13, Screen()->ShownRows());
    Type("KD$");
    ASSERT_TRUE(ConfirmUntilGameOver());
    const RecordEntry& first = ta.records.entries[0];
    EXPECT_EQ(3, first.character);
    EXPECT_EQ(0, std::memcmp("KD\0\0\0\0\0\0", first.name, 8));
    EXPECT_EQ(total, first.frames);
    // A time-attack entry is 16 bytes: four for the character, eight for the name and four for the
    // frames.
    std::vector<uint8_t> expected = Le32(3);
    // The length of 8 is given because the string would otherwise end at the first zero and lose
    // the padding.
    for (char c : std::string("KD\0\0\0\0\0\0", 8)) expected.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : Le32(total)) expected.push_back(b);
    EXPECT_EQ(expected, SavedBlock(SaveLayout::kTimeAttackRecords, 16));
}

// No stage time is added after SetUp's Reset, so the thirteen rows do not depend on the stages
// won.
TEST_F(Results, TimeAttackWithNoWonStagesStillHasThirteenRows) {
    ASSERT_NE(nullptr, CreateSequence(SequenceId::TimeAttackResult));
    ASSERT_TRUE(UntilPhase(ZQResultManagerBase::kTotal));
    EXPECT_EQ(13, Screen()->RowTotal());
}

// The character's table holds 3, 3, 3, 2, 1.
TEST_F(Results, ATieWithTheFifthPlaceDoesNotQualifyAndOneMoreGivesPlaceFive) {
    struct Case {
        int wins;
        bool qualifies;
        int place;
    };
    // One win equals the fifth place's 1 and is turned away. Two wins beat it but only equal the
    // fourth place's 2, so the new entry goes in behind that one, at place 5.
    for (const Case& c : {Case{1, false, -1}, Case{2, true, 5}}) {
        SCOPED_TRACE(c.wins);
        // Each case needs a fresh start: the first one leaves its sequences, its wins and a
        // game-over count of 1 behind.
        CNextSequence::DeleteAll();
        g_gameOvers = 0;
        kdcs::sr::GetSrInfo().Reset();
        kdcs::sr::GetSrInfo().rankings.ResetTable(-1);
        SeedWins({{5, c.wins}});
        ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
        // By this phase it is settled whether the result qualifies, and the screen gets here even
        // when no name will be asked for.
        ASSERT_TRUE(UntilPhase(ZQResultManagerBase::kEntryStart));
        EXPECT_EQ(c.qualifies, Screen()->Qualifies());
        if (c.qualifies) {
            ASSERT_TRUE(UntilTyping());
            EXPECT_EQ(c.place, Screen()->NameEntry()->Place());
            Type("Z$");
        }
        ASSERT_TRUE(ConfirmUntilGameOver());
        const RankingEntry* table = kdcs::sr::GetSrInfo().rankings.Table(3);
        // Place 5 is index 4. The case that does not qualify must leave the old entry there, "CP4"
        // with 1.
        EXPECT_EQ(c.qualifies ? 2u : 1u, table[4].score);
        EXPECT_STREQ(c.qualifies ? "Z" : "CP4", table[4].name);
    }
}

// The confirm bit is on in even frames and off in odd ones, so the screen sees a new press every
// second frame from the rows onwards.
TEST_F(Results, ConfirmHeldThroughEveryPhaseStillStoresTheRecord) {
    SeedWins({{0, 9}});
    ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
    ASSERT_TRUE(UntilPhase(ZQResultManagerBase::kRows));
    // The confirm presses skip the rows and the total, type four A's (a
    // refused name, so the default name is stored) and leave the screen.
    for (int f = 0; f < 3000 && g_gameOvers == 0; ++f) Frame(f % 2 ? 0 : Bit(kConfirm));
    ASSERT_EQ(1, g_gameOvers);
    const RankingEntry* table = kdcs::sr::GetSrInfo().rankings.Table(3);
    EXPECT_STREQ(NameEntryTask::kDefaultName, table[0].name);
    EXPECT_EQ(9u, table[0].score);
}

TEST_F(Results, ANameEntryThatTimesOutStoresTheLettersTyped) {
    SeedWins({{0, 9}});
    ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
    ASSERT_TRUE(UntilTyping());
    Type("QX");
    // The loop stops once the phase moves on, or after 3700 frames. The check below tells the two
    // apart, so a screen that stays in the entry fails there.
    for (int f = 0; f < 3700 && Screen()->GetPhase() == ZQResultManagerBase::kEntry; ++f) Frame();
    EXPECT_GT(Screen()->GetPhase(), ZQResultManagerBase::kEntry) << "the time ran out";
    ASSERT_TRUE(ConfirmUntilGameOver());
    EXPECT_STREQ("QX", kdcs::sr::GetSrInfo().rankings.Table(3)[0].name);
}

TEST_F(Results, FifteenCountedCharactersShowTwelveRowsAndTheTotalCountsThemAll) {
    // The wins run from 1 to 15 and add up to 15 * 16 / 2 = 120. The total would be lower if it
    // left out the three characters without a row.
    for (int c = 0; c < 15; ++c) kdcs::sr::GetSrInfo().record.wins[c] = 1 + c;
    ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
    ASSERT_TRUE(UntilPhase(ZQResultManagerBase::kTotal));
    auto* screen = dynamic_cast<kdcs::menu::ZQSurvResultManagerTask*>(Screen());
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(12, screen->RowTotal());
    EXPECT_EQ(120u, screen->Total());
    EXPECT_EQ(-1, screen->RowItem(12)) << "the layout has no thirteenth row";
    ASSERT_TRUE(UntilPhase(ZQResultManagerBase::kEntry));
}

// The rolling digits are for show: the game's generator and its draw
// counter, which online play keeps in step, are left alone.
TEST_F(Results, TheRollingDigitsDrawNothingFromTheGamesGenerator) {
    SeedWins({{0, 123}, {1, 456}});
    // A copy of the generator, not a reference, so it stays where it is while the screen runs.
    NextRandom before = GameRandom();
    const uint32_t draws = GetRandomDrawCounter();
    ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
    ASSERT_TRUE(UntilPhase(ZQResultManagerBase::kFanfare));
    // The counter is compared first, because the next check draws a number from the game's
    // generator itself. Equal next numbers from the copy and the original show that nothing was
    // drawn in between.
    EXPECT_EQ(draws, GetRandomDrawCounter());
    EXPECT_EQ(before.UInt32(), GameRandom().UInt32()) << "the generator is where it was";
}

// With no wins seeded there is no row to show, and the hand-over has to come within ten frames
// without a confirm.
TEST_F(Results, NoCountedCharacterGoesStraightToGameOver) {
    ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
    for (int f = 0; f < 10 && g_gameOvers == 0; ++f) Frame();
    EXPECT_EQ(1, g_gameOvers);
    EXPECT_EQ(nullptr, Screen()) << "no screen was made";
}

// A human playing the boss stores into reserved table 14, which no list of
// the survival rankings shows.
TEST_F(Results, TheBossesEntryGoesToTheReservedTableThatTheRankingViewerLeavesOut) {
    // Replaces the character 3 set in SetUp, so the name is stored in table 14.
    GameStateSelections()[0].character = 14;
    SeedWins({{0, 90}});  // above every stored first place
    ASSERT_NE(nullptr, CreateSequence(SequenceId::SurvivalResult));
    ASSERT_TRUE(UntilTyping());
    Type("ZZ$");
    ASSERT_TRUE(ConfirmUntilGameOver());
    const RankingTables& rankings = kdcs::sr::GetSrInfo().rankings;
    EXPECT_STREQ("ZZ", rankings.Table(14)[0].name);
    EXPECT_FALSE(RankingTables::IsUsedTable(14));
    auto* view = kdcs::menu::OptionRankingTask::Create(harness_.Manager(), &harness_.head, 10, 100);
    ASSERT_NE(nullptr, view);
    view->BuildPage(3);
    // Makes sure that the loop below has lines to look at; an empty page would pass it unseen.
    ASSERT_GT(view->LineCount(), 0);
    for (int i = 0; i < view->LineCount(); ++i) {
        EXPECT_NE(14, view->GetLine(i).tag) << i;
        EXPECT_EQ(nullptr, std::strstr(view->GetLine(i).text, "ZZ")) << view->GetLine(i).text;
    }
    // The arcade's ranking page sorts the tables by their first place, so
    // the boss's table comes first there, and is skipped.
    int first = -1;
    // Proves that the check of the arcade rows means something: with 90 wins table 14 sorts first,
    // so its absence from the rows comes from being skipped and not from a low score.
    ASSERT_TRUE(rankings.GetSortedTable(0, &first));
    EXPECT_EQ(14, first) << "the reserved table leads the sorted order";
    int32_t rows[12] = {};
    const int32_t count = CMenuRanking::SurvivalRows(rows);
    // Twelve rows fill the array even with table 14 left out.
    EXPECT_EQ(12, count);
    for (int32_t k = 0; k < count; ++k) EXPECT_NE(14, rows[k]) << "arcade ranking row " << k;
}

}  // namespace
