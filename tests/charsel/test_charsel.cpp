// The character select and its stage select on the null device, from the
// kit's packs: the selections of every mode driven by pushed input, the
// draw counter, the time limit, challengers, the quit dialogue, the hand-over
// by mode, and the carousel's spin, slides, music choice and countdown.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "app/GameFlow.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "records/LevelInfo.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"
#include "arcade/ArcadeScreens.h"
#include "arcade/select/CharaSelect.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextSequence.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "frontend/stageselect/BgSelect.h"
#include "frontend/widgets/MessageBox.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/ArcadeArt.h"
#include "tools/kit/CharaSelectArt.h"

namespace {

using kdcs::menu::CSBgSelectTask;

// Does nothing when run, so it can stand where the character select creates its next sequence and
// the test ends at the hand-over without starting that sequence.
class Marker final : public CNextSequence {
public:
    void Run() override {}
};
// Sequence ids in the order their creators were called. RunToHandOver stops as soon as this is
// non-empty and returns the first entry, so SetUp has to clear it before each run.
std::vector<int32_t> g_handOvers;
// A creator receives only a void pointer and is not told which id it is called for. The id is
// therefore a template argument, giving every sequence its own function that records its own
// number.
template <int N>
CNextSequence* MakeMarker(void*) {
    g_handOvers.push_back(N);
    return new Marker;
}
using MarkerMaker = CNextSequence* (*)(void*);
// Expands the id list into one function pointer per id, so the sequence 0, 1, 2 yields
// MakeMarker<0>, MakeMarker<1>, MakeMarker<2>. Entry i must record i, because the table is indexed
// by sequence id.
template <int... Ns>
constexpr std::array<MarkerMaker, sizeof...(Ns)> Makers(std::integer_sequence<int, Ns...>) {
    return {&MakeMarker<Ns>...};
}
const auto kMarkers = Makers(std::make_integer_sequence<int, SequenceId::Count>{});

// Answers null for every cockpit task and ignores the other calls. SetUp puts the fixture's
// instance into the game state, and TearDown takes the pointer out again before the fixture is
// destroyed.
class NullCockpit final : public ICockpitManager {
public:
    ICockpitTask* GetTask(int) override { return nullptr; }
    void ResetTasks() override {}
    void SetVisible(int, int) override {}
    void SetWaitMessage(int) override {}
};

CGameInput& Rec(int device) { return GetGameInputs().Record(GameInputs::kMenuGroup, device); }
// The bit is OR-ed in, so several presses before one Frame arrive together. Frame clears the
// record afterwards, which makes each press last exactly one frame.
void Press(int device, int32_t bit) { Rec(device).raw.pressed |= InputBit(bit); }
// A held bit also lasts one frame only, since ReleaseAll clears it with the rest; a test that
// needs it later has to set it again.
void Hold(int device, int32_t bit) { Rec(device).raw.held |= InputBit(bit); }
void ReleaseAll() {
    for (int d = 0; d < GameInputs::kSlots; ++d) Rec(d).raw.pressed = Rec(d).raw.held = Rec(d).raw.repeat = 0;
}

// The three packs are built on the first call and then kept for the whole run. Index 0 is the
// character select layout, 1 the arcade layout and 2 the stage select; the index is not checked.
const kit::Bytes& Pack(int which) {
    static const kit::Bytes packs[3] = {
        kit::WriteMenuLayoutPack(kit::MakeCharaSelectLayout(kit::ArcadeTexts{})),
        kit::WriteMenuLayoutPack(kit::MakeArcadeLayout(3, kit::ArcadeTexts{})),
        kit::MakeBgSelectPack(kit::ArcadeTexts{}),
    };
    return packs[which];
}

class CharaSelect : public ::testing::Test {
protected:
    // Order matters here: the graphic device comes first, then the archive is served, and only
    // then are the common menu resources requested. Tests with several cases call TearDown and
    // SetUp themselves, so the pair must be repeatable on one fixture object.
    void SetUp() override {
        CNextSequence::DeleteAll();
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        ASSERT_TRUE(graphic_.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
        CMenuResourceManager::SetGraphic(&graphic_);
        archive_.Add("data/menu/menu_eng/chara_select.bin", Pack(0));
        archive_.Add("data/menu/menu_eng/inter_mission.bin", Pack(1));
        archive_.Add("data/common/bg_select/bg_select.bin", Pack(2));
        NextFile::SetRetryDelay(0);
        ASSERT_TRUE(archive_.Start());
        RequestCommonMenuResource();
        // The request only starts the loading. Waiting here lets the set-up call below find the
        // files loaded and answer 1.
        NextFile::WaitIdle();
        ASSERT_EQ(1, SetupCommonMenuResource());
        for (int id = 0; id < SequenceId::Count; ++id) {
            // The creator is saved before the marker replaces it. A repeated SetUp appends another
            // batch, but TearDown reads the first Count entries, which still hold the creators
            // found at the start.
            saved_.push_back(GetSequenceCreator(id));
            RegisterSequenceCreator(id, kMarkers[static_cast<size_t>(id)]);
        }
        g_handOvers.clear();
        GameState& game = GetGameState();
        game.Reset();
        game.cockpit = &cockpit_;
        game.creditManager = nullptr;
        game.selection[0].device = 0, game.selection[1].device = 1;
        // Options and unlocks are global, so they are copied before the reset below and written
        // back in TearDown; otherwise one test's unlocks would leak into the next.
        options_ = GetGameOptions();
        unlocks_ = GetUnlockRecord();
        GetUnlockRecord().Reset();
        kdcs::GetKDCSInfo().playerSide = 0;
        kdcs::GetKDCSInfo().MainMenuReturnFlag() = 0;
        ReleaseAll();
    }
    void TearDown() override {
        // Sequences go first, while the menu resources and the graphic device they may use still
        // exist. The resources are released next and the device last.
        CNextSequence::DeleteAll();
        for (int id = 0; id < SequenceId::Count; ++id) RegisterSequenceCreator(id, saved_[static_cast<size_t>(id)]);
        ReleaseCommonMenuResource();
        CMenuResourceManager::SetGraphic(nullptr);
        GetGameState().cockpit = nullptr;
        GetGameState().Reset();
        GetGameOptions() = options_;
        GetUnlockRecord() = unlocks_;
        kdcs::GetKDCSInfo().MainMenuReturnFlag() = 0;
        ReleaseAll();
        graphic_.Release();
        NextShader::ReleasePool();
        NextFile::SetRetryDelay(1000);
    }

    // Makes the screen in the mode and runs it to the selection (state 3).
    CMenuCharaSelect* Start(int32_t mode) {
        // The mode has to be in the game state before the screen is created. The real creator is
        // registered just for this one call and the marker is put back at once, so a later change
        // to the character select would be recorded like any other hand-over.
        GetGameState().mode = mode;
        RegisterSequenceCreator(SequenceId::CharaSelect, [](void*) { return CMenuCharaSelect::Create(); });
        screen_ = static_cast<CMenuCharaSelect*>(CreateSequence(SequenceId::CharaSelect));
        RegisterSequenceCreator(SequenceId::CharaSelect, kMarkers[SequenceId::CharaSelect]);
        // The limit of 400 frames keeps a screen that gets stuck from hanging the test.
        for (int f = 0; f < 400 && screen_->GetState() < 3; ++f) {
            Frame();
            // Below state 2 the loop waits for the file loader after each frame, so the number of
            // frames does not depend on how fast the files arrive.
            if (screen_->GetState() < 2) NextFile::WaitIdle();
        }
        // EXPECT is needed instead of ASSERT, because a fatal assertion returns without a value
        // and this function returns a pointer.
        EXPECT_EQ(3, screen_->GetState());
        return screen_;
    }
    // Input is cleared after the sequences have run, so whatever a test sets before the call is
    // seen by this frame and not by the next.
    void Frame() {
        CNextSequenceTop::Static().RunAll();
        ReleaseAll();
    }
    // Frames until the screen hands over (or limit); each frame's input first.
    int32_t RunToHandOver(int limit, const std::function<void(int)>& input = {}) {
        // Stops at the first recorded id, or returns -1 when the limit passes without one. The
        // frame number given to the callback starts at 0 on each call, not at the start of the
        // screen.
        for (int f = 0; f < limit && g_handOvers.empty(); ++f) {
            // An empty std::function tests false, so the default argument simply runs frames
            // without input.
            if (input) input(f);
            Frame();
        }
        return g_handOvers.empty() ? -1 : g_handOvers.front();
    }
    void Step(int frames) {
        for (int f = 0; f < frames; ++f) Frame();
    }

    CNextGraphic graphic_;
    kdtest::ServedArchive archive_{"charsel"};
    std::vector<SequenceCreator> saved_;
    NullCockpit cockpit_;
    GameOptions options_;
    UnlockRecord unlocks_;
    CMenuCharaSelect* screen_ = nullptr;
};

// ---------------------------------------------------------------------------
// Pure rules
// ---------------------------------------------------------------------------

TEST(CharaSelectRules, TheRandomCellNeverGivesAFighterOffTheGridAndDrawsFifteenTimes) {
    std::set<int32_t> seen;
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        RandomSeed(seed);
        // The counter is set to a known 100 after seeding, so a result of 115 means exactly
        // fifteen draws, whichever fighter comes out.
        SetRandomDrawCounter(100);
        int32_t order[15] = {};
        const int32_t c = ResolveRandomCharacter(order);
        ASSERT_EQ(115u, GetRandomDrawCounter()) << seed;
        ASSERT_TRUE(c != 8 && c != 11 && c != 14 && c >= 0 && c <= 13) << seed << ": " << c;
        // A set drops duplicates, so a size of 15 shows that no value occurs twice in the order.
        std::set<int32_t> perm(order, order + 15);
        ASSERT_EQ(15u, perm.size()) << "a permutation of 0..14";
        seen.insert(c);
    }
    // The range 0 to 13 has fourteen numbers; without 8 and 11, twelve remain, and a thousand
    // seeds must reach each of them.
    EXPECT_EQ(12u, seen.size()) << "every selectable fighter comes up";
}

// Character numbers and cell numbers are different things: character 11 has no cell and gives -1,
// while cell 11 belongs to the random entry. Character 14 has no cell of its own and shares cell
// 10 with character 10.
TEST(CharaSelectRules, TheGridWalksBackAndTheSharedCellsLookUpAsTheirOwners) {
    EXPECT_EQ(10, CharaSelectCellOf(14));
    EXPECT_EQ(CharaSelectCellOf(10), CharaSelectCellOf(14));
    EXPECT_EQ(11, CharaSelectCellOf(kRandomCharacter));
    EXPECT_EQ(-1, CharaSelectCellOf(8));
    EXPECT_EQ(-1, CharaSelectCellOf(11));
    // Every move has a way back that ends on the cell (rows wrap).
    for (int32_t c = 0; c < kCharaSelectCells; ++c) {
        const CharaSelectCell& cell = GetCharaSelectCell(c);
        for (int32_t n : {cell.up, cell.down, cell.left, cell.right}) ASSERT_TRUE(n >= 0 && n < kCharaSelectCells);
        // Going right and then left must return to c. Where the first step left lands elsewhere, a
        // second one has to reach c. Up and down are only checked for staying within the grid.
        EXPECT_EQ(c, GetCharaSelectCell(cell.right).left == c ? c : GetCharaSelectCell(GetCharaSelectCell(cell.right).left).left)
            << c;
    }
    // The fraction is cut off, not rounded: 50.9 gives 50 where rounding would give 51. The
    // leading space stays even with three digits.
    char text[16];
    FormatCompletion(text, sizeof text, 50.9f);
    EXPECT_STREQ(" 50%", text);
    FormatCompletion(text, sizeof text, 100.0f);
    EXPECT_STREQ(" 100%", text);
}

// ---------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------

// One table: what the two players press and what the screen keeps.
TEST_F(CharaSelect, DecisionsTakeTheRightColourAndHandOverByMode) {
    // A character of -1 marks a side that does not take part and is skipped in the checks. The
    // outer vector holds frames, and the pairs in one inner vector are all pressed in the same
    // frame.
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<std::vector<std::pair<int, int32_t>>> frames;  // (device, bit) per frame
        int32_t character[2], colour[2];
        int32_t next;
    } cases[] = {
        {"same fighter, colour 0 asked twice", GameMode::Versus, {{{0, InputBits::A}}, {{1, InputBits::A}}}, {0, 0}, {0, 1}, SequenceId::Battle},
        {"same fighter, colour 3 asked twice", GameMode::Versus, {{{0, InputBits::D}}, {{1, InputBits::D}}}, {0, 0}, {3, 0}, SequenceId::Battle},
        {"A and B in one frame", GameMode::Versus, {{{0, InputBits::B}, {0, InputBits::A}}, {{1, InputBits::C}}}, {0, 0}, {0, 2}, SequenceId::Battle},
        {"arcade side 0", GameMode::ArcadeSide0, {{{0, InputBits::C}}}, {13, -1}, {2, -1}, SequenceId::StageIntro},
        {"arcade side 1", GameMode::ArcadeSide1, {{{1, InputBits::B}}}, {-1, 0}, {-1, 1}, SequenceId::StageIntro},
        {"arcade two players", GameMode::ArcadeTwoPlayers, {{{0, InputBits::A}}, {{1, InputBits::A}}}, {13, 0}, {0, 0}, SequenceId::Battle},
        {"survival", GameMode::Survival, {{{0, InputBits::A}}}, {13, -1}, {0, -1}, SequenceId::Battle},
        {"time attack", GameMode::TimeAttack, {{{0, InputBits::B}}}, {13, -1}, {1, -1}, SequenceId::Battle},
        {"story", GameMode::Story, {{{0, InputBits::A}}}, {13, -1}, {0, -1}, SequenceId::Story},
        {"a mode out of range plays as two players", 40, {{{0, InputBits::A}}, {{1, InputBits::A}}}, {13, 0}, {0, 0}, SequenceId::Battle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each case first tears that down and then
        // starts afresh. The last case is left for the framework's own TearDown.
        TearDown();
        SetUp();
        // Level 7 and 999 are deliberately not the starting values, so the story case below proves
        // that the screen itself put the level back to 1 with the matching experience.
        GetStoryInfo().SetBoth(7, 999);
        CMenuCharaSelect* cs = Start(c.mode);
        for (const auto& frame : c.frames) {
            // All bits of a frame are set before it runs. In the case that lists B before A in one
            // frame, the result is colour 0, so A wins regardless of the order in the list.
            for (auto [device, bit] : frame) Press(device, bit);
            Frame();
        }
        for (int s = 0; s < 2; ++s) {
            if (c.character[s] < 0) continue;
            EXPECT_EQ(1, cs->Side(s).decided) << s;
            EXPECT_EQ(c.character[s], GetGameState().selection[s].character) << s;
            // When both sides take the same fighter, the second one gives way: asking for 0 twice
            // yields 0 and 1, and asking for 3 twice yields 3 and 0. With different fighters both
            // keep colour 0.
            EXPECT_EQ(c.colour[s], GetGameState().selection[s].colour) << s;
        }
        // Versus: the stage select, decided on the first decider's device.
        const int chooser = cs->StageChooser();
        // Frame 300 leaves time for the stage select to open and finish its spin before the
        // confirming press; a press during the opening would not prove a decision.
        const int32_t next = RunToHandOver(600, [&](int f) {
            if (f == 300) Press(GetGameState().selection[chooser].device, InputBits::A);
        });
        EXPECT_EQ(c.next, next);
        if (c.mode == GameMode::Story) {
            EXPECT_EQ(1, GetStoryInfo().level);
            EXPECT_EQ(static_cast<int32_t>(kdcs::lv::LevelExpForLevel(1)), GetStoryInfo().experience);
        }
    }
}

// Two presses share one frame: the locked colour must leave the side undecided, and the move down
// must still happen instead of being swallowed by the refusal.
TEST_F(CharaSelect, ALockedColourIsRefusedAndTheCursorMovesInThatFrame) {
    CMenuCharaSelect* cs = Start(GameMode::Versus);
    const int32_t before = cs->Side(0).cursor;
    Press(0, InputBits::Appeal);
    Press(0, InputBits::Down);
    Frame();
    EXPECT_EQ(0, cs->Side(0).decided);
    EXPECT_NE(before, cs->Side(0).cursor);
    // The expected fighter is traced through the grid: from the old fighter to its cell, down one
    // cell, and then to the character that cell holds.
    EXPECT_EQ(GetCharaSelectCell(GetCharaSelectCell(CharaSelectCellOf(before)).down).character, cs->Side(0).cursor);
    // Unlocked, colour 5 (Appeal) and colour 6 (Throw) are taken.
    GetUnlockRecord().UnlockColour4(cs->Side(0).cursor);
    Press(0, InputBits::Appeal);
    Frame();
    EXPECT_EQ(1, cs->Side(0).decided);
    EXPECT_EQ(5, GetGameState().selection[0].colour);
    // The number in the unlock call is one below the stored colour: UnlockColour5 opens colour 6
    // here, just as UnlockColour4 opened colour 5 above. The unlock belongs to the fighter under
    // this side's cursor.
    GetUnlockRecord().UnlockColour5(cs->Side(1).cursor);
    Press(1, InputBits::Throw);
    Frame();
    EXPECT_EQ(6, GetGameState().selection[1].colour);
}

TEST_F(CharaSelect, TheTimeLimitCountsDownAndDecidesForTheUndecidedAtFrame1920) {
    CMenuCharaSelect* cs = Start(GameMode::ArcadeTwoPlayers);
    EXPECT_EQ(30, cs->ShownSeconds());
    Press(0, InputBits::Right);  // side 0 moves once, decides nothing
    Frame();
    std::vector<int32_t> shown;
    int decidedAt = -1;
    // Counting starts at 2 because the frame with the move was the first. The bound lies a few
    // frames past 1920, so a decision that comes slightly late shows up as a wrong number instead
    // of -1.
    for (int f = 2; f <= 1925 && decidedAt < 0; ++f) {
        Frame();
        // Only changes are stored, so a full countdown from 30 to 0 leaves exactly 31 entries.
        if (shown.empty() || shown.back() != cs->ShownSeconds()) shown.push_back(cs->ShownSeconds());
        if (cs->Side(0).decided && cs->Side(1).decided) decidedAt = cs->TimeCounter();
    }
    ASSERT_EQ(31u, shown.size());
    for (int32_t i = 0; i <= 30; ++i) EXPECT_EQ(30 - i, shown[static_cast<size_t>(i)]);
    EXPECT_EQ(1920, decidedAt);
    EXPECT_EQ(0, GetGameState().selection[0].colour);
    EXPECT_EQ(0, GetGameState().selection[0].character) << "the cursor moved right from 13";
    EXPECT_EQ(0, GetGameState().selection[1].character);
    EXPECT_EQ(1, GetGameState().selection[1].colour) << "the same fighter in colour 0 again takes 1";
}

TEST_F(CharaSelect, VersusTheComputerHasNoTimerAndTheOpponentFollowsThePlayerAfter20Frames) {
    CMenuCharaSelect* cs = Start(GameMode::VersusComputer);
    // A hundred idle frames would have moved a running counter, so the 0 below means that the time
    // limit does not run in this mode.
    Step(100);
    EXPECT_EQ(0, cs->TimeCounter());
    EXPECT_EQ(-1, cs->ShownSeconds()) << "the digits are hidden";
    EXPECT_EQ(1, cs->Side(1).decided) << "preset while the player picks";
    Press(0, InputBits::A);
    Frame();
    EXPECT_EQ(1, cs->Side(0).decided);
    // The player's decision opens side 1 again: its preset decision is withdrawn, and device 0 now
    // chooses for it too.
    EXPECT_EQ(0, cs->Side(1).decided);
    const int32_t opponent = cs->Side(1).cursor;
    // Both devices press Down in each of the 20 frames, and neither may move the opponent. The
    // pause keeps input from the player's own pick from running into the second one.
    for (int f = 0; f < 20; ++f) {
        Press(0, InputBits::Down);
        Press(1, InputBits::Down);
        Frame();
        ASSERT_EQ(opponent, cs->Side(1).cursor) << f;
    }
    Press(1, InputBits::Down);  // the opponent's own device does nothing
    Frame();
    EXPECT_EQ(opponent, cs->Side(1).cursor);
    Press(0, InputBits::Down);
    Frame();
    EXPECT_NE(opponent, cs->Side(1).cursor);
    Press(0, InputBits::B);
    Frame();
    EXPECT_EQ(1, cs->Side(1).decided);
    EXPECT_EQ(1, GetGameState().selection[1].device) << "the opponent's device is put back";
    // SetUp cleared this flag, so the 1 was set while the screen ran.
    EXPECT_EQ(1, kdcs::GetKDCSInfo().MainMenuReturnFlag());
}

TEST_F(CharaSelect, HeatUpOnTenInTrainingGivesFourteenWhenUnlockedAndNotTaken) {
    // Fighter 14 needs both conditions: HeatUp held and secret 31 unlocked. If either is missing,
    // the same press gives 10.
    struct Case {
        bool unlocked, held;
        int32_t want;
    } cases[] = {{true, true, 14}, {false, true, 10}, {true, false, 10}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        if (c.unlocked) GetUnlockRecord().UnlockSecret(31);
        // The progress decides where the cursors start, so it must be set after SetUp has reset
        // the game state and before Start creates the screen.
        GetGameState().progress[0].character = 10;
        GetGameState().progress[1].character = 10;
        CMenuCharaSelect* cs = Start(GameMode::Training);
        ASSERT_EQ(10, cs->Side(0).cursor);
        if (c.held) Hold(0, InputBits::HeatUp);
        Press(0, InputBits::A);
        Frame();
        EXPECT_EQ(c.want, GetGameState().selection[0].character) << c.unlocked << c.held;
        if (c.want == 14) {
            // Twenty-one frames carry the test past the wait before the second pick. HeatUp must
            // then be held again, because Frame has cleared it.
            Step(21);
            Hold(0, InputBits::HeatUp);
            Press(0, InputBits::A);
            Frame();
            EXPECT_EQ(10, GetGameState().selection[1].character) << "14 is taken";
        }
    }
}

TEST_F(CharaSelect, AStartOnAFreeDeviceInArcadeMakesAChallengerOnlyBeforeTheDecision) {
    CMenuCharaSelect* cs = Start(GameMode::ArcadeSide0);
    Step(2);
    // Device 2 is free because SetUp gives devices 0 and 1 to the two sides. The start must change
    // the mode, hand device 2 to side 1 and move the screen to state 4, all within one frame.
    Press(2, InputBits::Start);
    Frame();
    EXPECT_EQ(GameMode::ArcadeSide0Challenged, GetGameState().mode);
    EXPECT_EQ(4, cs->GetState());
    EXPECT_EQ(2, GetGameState().selection[1].device);
    EXPECT_EQ(0, cs->Side(1).decided) << "the challenger chooses";
    // State 4 is temporary: within 70 frames the screen is back in state 3, where the challenger
    // can choose.
    Step(70);
    EXPECT_EQ(3, cs->GetState());

    TearDown();
    SetUp();
    cs = Start(GameMode::ArcadeSide0);
    Press(0, InputBits::A);
    Frame();
    // Now the decision comes first. The same start must leave the mode unchanged, and the screen
    // goes on to the stage intro.
    Press(2, InputBits::Start);
    Frame();
    EXPECT_EQ(GameMode::ArcadeSide0, GetGameState().mode);
    EXPECT_EQ(SequenceId::StageIntro, RunToHandOver(400));
}

TEST_F(CharaSelect, TheStageSelectStoresTheMusicAndTurnsTheRandomEntryIntoAStage) {
    CMenuCharaSelect* cs = Start(GameMode::Versus);
    Press(0, InputBits::A);
    Press(1, InputBits::B);
    Frame();
    CSBgSelectTask* ss = cs->StageSelect();
    ASSERT_NE(nullptr, ss);
    // State 9 is the point where the stage select takes input; presses before the spin has ended
    // would not steer it.
    for (int f = 0; f < 400 && cs->GetState() != 9; ++f) Frame();
    ASSERT_EQ(9, cs->GetState());
    EXPECT_EQ(0, ss->SelectedIndex()) << "the spin ends on the first stage";
    Press(0, InputBits::Left);  // one slot back: the random entry
    Press(0, InputBits::Down);  // the next music choice: track 1
    Frame();
    // Twenty frames let the slide finish, so that the selected index has settled on the random
    // entry.
    Step(20);
    ASSERT_EQ(12, ss->SelectedIndex());
    Press(0, InputBits::A);
    Frame();
    // Two values are kept apart: the chosen entry stays 12, while the next stage already holds the
    // stage from 0 to 11 it was turned into. It is noted below to show that the hand-over does not
    // draw again.
    EXPECT_EQ(12, cs->ChosenStage());
    EXPECT_GE(GetGameState().nextStage, 0);
    EXPECT_LE(GetGameState().nextStage, 11);
    const int32_t stage = GetGameState().nextStage;
    EXPECT_EQ(SequenceId::Battle, RunToHandOver(400));
    EXPECT_EQ(1, GetGameState().MusicOverride());
    EXPECT_EQ(stage, GetGameState().nextStage) << "a chosen stage is kept";
}

TEST_F(CharaSelect, TheQuitDialogueLeadsToTheMainMenuOnlyWhileTheFlagIsSet) {
    // Arcade, the flag clear: start on the player's device does nothing.
    CMenuCharaSelect* cs = Start(GameMode::ArcadeSide0);
    Press(0, InputBits::Start);
    Frame();
    ASSERT_NE(nullptr, cs->QuitBox());
    // The box exists even when it was not opened, so its result tells the two cases apart: 0 here,
    // and busy while the dialogue is up.
    EXPECT_EQ(0, cs->QuitBox()->GetResult());

    TearDown();
    SetUp();
    cs = Start(GameMode::Versus);
    ASSERT_EQ(1, kdcs::GetKDCSInfo().MainMenuReturnFlag());
    Press(1, InputBits::Back);  // the other side may ask in versus
    Frame();
    Step(30);
    ASSERT_EQ(kdcs::scn::MessageBoxA::kResultBusy, cs->QuitBox()->GetResult());
    EXPECT_EQ(233, cs->QuitBox()->Message());
    // The box listens to the device that asked, which is why the answer further down has to come
    // from device 1.
    EXPECT_EQ(1, cs->QuitBox()->GetDevice());
    Press(0, InputBits::A);  // no input reaches the grid while the box is up
    Frame();
    EXPECT_EQ(0, cs->Side(0).decided);
    const int32_t next = RunToHandOver(400, [](int f) {
        if (f == 5) Press(1, InputBits::B);  // yes
    });
    EXPECT_EQ(SequenceId::MainMenu, next);
    EXPECT_EQ(0, kdcs::GetKDCSInfo().MainMenuReturnFlag());
}

// ---------------------------------------------------------------------------
// The carousel alone
// ---------------------------------------------------------------------------

class StageSelect : public ::testing::Test {
protected:
    // The carousel runs here without the character select or the archive: it is built directly
    // from the pack in memory and driven by its own task manager.
    void SetUp() override {
        tasks_ = CNextTaskManager::Create(&scene_, "bg");
        task_ = CSBgSelectTask::Create(tasks_, &scene_, 0);
        ASSERT_TRUE(task_->BuildFrom(Pack(2).data(), Pack(2).size()));
        task_->SetCentre(640, 384);
    }
    // Only the manager is released; the carousel was created under it and is not released
    // separately.
    void TearDown() override { tasks_->Release(); }
    void Run(int frames) {
        for (int f = 0; f < frames; ++f) tasks_->Run();
    }
    // Opens the carousel and runs it to state 4, where it waits for the chooser. A failed
    // assertion leaves only this helper, not the calling test.
    void OpenToIdle(int countdown = 0, int seconds = 0) {
        task_->Open(countdown, seconds);
        for (int f = 0; f < 200 && task_->IsOpening(); ++f) tasks_->Run();
        ASSERT_EQ(4, task_->State());
    }
    CNextSceneManager scene_;
    CNextTaskManager* tasks_ = nullptr;
    CSBgSelectTask* task_ = nullptr;
};

TEST_F(StageSelect, EveryOpenSpinsFromEightToTheFirstStageAndTheRandomEntryAnswers12) {
    // The second round shows that opening again starts from 8, although the first round ended on
    // entry 12.
    for (int round = 0; round < 2; ++round) {
        task_->Open(0, 0);
        tasks_->Run();
        EXPECT_TRUE(task_->IsOpening());
        std::vector<int32_t> indexes;
        for (int f = 0; f < 200 && task_->IsOpening(); ++f) {
            tasks_->Run();
            if (task_->State() < 2) continue;  // the backdrop still opening
            if (indexes.empty() || indexes.back() != task_->SelectedIndex()) indexes.push_back(task_->SelectedIndex());
        }
        ASSERT_EQ(std::vector<int32_t>({8, 7, 6, 5, 4, 3, 2, 1, 0}), indexes);
        EXPECT_EQ(0, CSBgSelectTask::kStageTable[task_->SelectedIndex()].stage);
        // ScrollRight lowers the index and ScrollLeft raises it, so one step from 0 wraps round to
        // 12.
        task_->ScrollRight();  // back one: the random entry
        Run(10);
        EXPECT_EQ(12, task_->SelectedIndex());
        EXPECT_EQ(12, task_->Decide());
        Run(50);
        task_->Close();
        // Closing takes time: the task is busy right after the call and counts as open until the
        // closing has run out.
        EXPECT_TRUE(task_->IsBusy());
        Run(50);
        EXPECT_FALSE(task_->IsOpen());
    }
    CSBgSelectTask* hidden = CSBgSelectTask::Create(tasks_, &scene_, 0);
    EXPECT_EQ(0, hidden->Decide()) << "a hidden task answers 0";
}

// The guides stand while the pictures wait for the chooser and through his
// slides, naming the slide, music and confirm keys; none while the select
// opens, once it has decided, or for a chooser on another machine.
TEST_F(StageSelect, TheGuidesShowWhileTheChooserSteers) {
    task_->Open(0, 0);
    for (int f = 0; f < 200 && task_->IsOpening(); ++f) {
        tasks_->Run();
        // Asked again after the run, because that very run may end the opening, and from then on
        // the guides may be shown.
        if (task_->IsOpening()) {
            ASSERT_FALSE(task_->Guides().IsShown()) << "opening, state " << task_->State();
        }
    }
    // This is a reference to the carousel's own row, so the later checks through it see the
    // current state and not a copy.
    const kdcs::scn::KeyCapGuideRow& g = task_->Guides();
    ASSERT_TRUE(g.IsShown());
    ASSERT_EQ(5, g.Count());
    const int32_t bits[5] = {InputBits::Left, InputBits::Right, InputBits::Up, InputBits::Down, InputBits::B};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(bits[n], g.Caps().Bit(n)) << "guide " << n;
    task_->ScrollLeft();
    for (int f = 0; f < 6; ++f) {
        tasks_->Run();
        EXPECT_TRUE(g.IsShown()) << "sliding, frame " << f;
    }
    task_->Decide();
    // The guides are checked after one more run, not directly after the decision.
    tasks_->Run();
    EXPECT_FALSE(g.IsShown()) << "decided";
    Run(60);
    task_->Close();
    Run(60);
    // The chooser is set while the carousel is closed, so the next opening already belongs to the
    // remote side.
    task_->SetChooserDevice(CSBgSelectTask::kRemoteChooser);
    OpenToIdle();
    Run(2);
    EXPECT_FALSE(g.IsShown()) << "the chooser plays on the other machine";
}

TEST_F(StageSelect, QuickSlidesQueueUpToThreeAndTheMusicChoiceWraps) {
    OpenToIdle();
    // Each call lowers the request by one down to a limit of -3, so the fourth is lost. The three
    // that remain carry the index from 0 to 3.
    for (int i = 0; i < 4; ++i) task_->ScrollLeft();
    EXPECT_EQ(-3, task_->ScrollRequest());
    Run(60);
    EXPECT_EQ(3, task_->SelectedIndex()) << "three slides, the fourth dropped";
    int32_t track = -1;
    EXPECT_EQ(0, task_->GetSelectedBgm(&track)) << "choice 0 is no track";
    // One step back from choice 0 wraps to 14, the last choice, and one step forward returns to 0.
    // Choice and track number differ: choice 14 plays track 26.
    task_->PrevBgm();
    EXPECT_EQ(14, task_->MusicChoice());
    EXPECT_EQ(1, task_->GetSelectedBgm(&track));
    EXPECT_EQ(26, track);
    task_->NextBgm();
    EXPECT_EQ(0, task_->MusicChoice());
}

TEST_F(StageSelect, TheCountdownShowsTwoSmallDigitsThenOneThenTheFlashingLargeDigitWithTicks) {
    OpenToIdle(1, 31);
    struct Seen {
        int32_t units, tens;
        bool flash;
    };
    // The state before the first run is recorded too, otherwise the opening value 31 could be
    // missed.
    std::vector<Seen> seen{{task_->UnitsEntry(), task_->TensEntry(), task_->FlashShown()}};
    // Each second takes 60 runs, so 31 seconds need 1860; ten more are allowed before the loop
    // gives up.
    for (int f = 0; f < 31 * 60 + 10 && !task_->IsTimeUp(); ++f) {
        tasks_->Run();
        const Seen s{task_->UnitsEntry(), task_->TensEntry(), task_->FlashShown()};
        // The flash is not compared, so its blinking adds no entries. Each entry keeps the flash
        // as it was in the frame when its number first appeared.
        if (seen.empty() || seen.back().units != s.units || seen.back().tens != s.tens) seen.push_back(s);
    }
    EXPECT_TRUE(task_->IsTimeUp());
    ASSERT_EQ(32u, seen.size());  // 31 down to 0
    for (size_t i = 0; i < seen.size(); ++i) {
        const int32_t second = 31 - static_cast<int32_t>(i);
        if (second >= 10) {
            // Small digits start at entry 19: at 31 seconds the units show 20 and the tens 22.
            // Below ten the tens entry is -1, so 9 shows 28 alone.
            EXPECT_EQ(19 + second % 10, seen[i].units) << second;
            EXPECT_EQ(19 + second / 10, seen[i].tens) << second;
        } else if (second >= 4) {
            EXPECT_EQ(19 + second, seen[i].units) << second;
            EXPECT_EQ(-1, seen[i].tens) << second;
        } else {
            // The last four seconds use large digits from entry 15 on, so 3 shows 18 and 0 shows
            // 15, directly below the small ones.
            EXPECT_EQ(15 + second, seen[i].units) << second;
            EXPECT_TRUE(seen[i].flash) << second;
        }
    }
    EXPECT_EQ(4, task_->TickCount()) << "ticks at 3, 2, 1 and 0";
    task_->ScrollLeft();
    EXPECT_EQ(0, task_->ScrollRequest()) << "no slides after time up";
}

}  // namespace
