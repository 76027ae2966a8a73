// The cockpit frame by frame with the home credit manager: the join prompt's
// cycle, the continue count-down and its speed-up, the name entry by pressed
// buttons and its own end, the modes a side leaves to, busy flags, the wait
// message, and message 311 never taken as a format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/CreditManager.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "records/ModeInfo.h"
#include "app/GameState.h"
#include "text/CockpitFont.h"
#include "text/MessageData.h"
#include "battle/hud/Cockpit.h"
#include "engine/NextTask.h"
#include "tools/kit/MessageWriter.h"

namespace {

// The index is the message number. Messages 291 to 310 read as their own number, such as M295, so
// an expected string tells which message the cockpit chose. The others are empty, except 311 with
// its conversion for the player's number.
std::vector<std::string> SampleTexts() {
    std::vector<std::string> texts(312, "");
    for (int n = 291; n <= 310; ++n) texts[static_cast<size_t>(n)] = "M" + std::to_string(n);
    texts[311] = "PLAYER %d";
    return texts;
}

// Build runs while the file's bytes are still alive and must report as many messages as were
// written. A failed ASSERT here leaves only this helper, and the calling test goes on.
void UseTexts(const std::vector<std::string>& texts) {
    const kit::Bytes file = kit::WriteMessageTable(texts);
    kdcs::GetAsciiMessageData().SetMessageFile(file.data(), file.size());
    ASSERT_EQ(texts.size(), kdcs::GetAsciiMessageData().Build(nullptr));
}

uint32_t Bit(int b) { return 1u << b; }

// A cap that records what the cockpit asks of it; every key is 100 wide.
class FakeKeyCap final : public ICockpitKeyCap {
public:
    // The cockpit owns its caps and gives no access to them, so each cap lists itself here while
    // it lives. ShownCap searches this list.
    static inline std::vector<FakeKeyCap*> made;
    FakeKeyCap() { made.push_back(this); }
    ~FakeKeyCap() override { std::erase(made, this); }
    void Insert(CNextScene* list, uint32_t) override { inserted = list != nullptr; }
    // The tests take the returned 100 as the width at scale 1 and x as the cap's centre, so a
    // cap's edges lie at x plus and minus 50 times the scale.
    int32_t SetKey(int32_t b, int32_t d) override {
        bit = b, device = d;
        return 100;
    }
    void Place(float px, float py, float s) override { x = px, y = py, scale = s; }
    void Show(bool on) override { shown = on; }
    bool inserted = false, shown = false;
    int32_t bit = -1, device = -1;
    float x = 0, y = 0, scale = 0;
};
ICockpitKeyCap* MakeFakeKeyCap() { return new FakeKeyCap; }

// The list the cockpit's lines and caps go in; never drawn here.
struct DrawList final : CNextScene {
    DrawList() : CNextScene(0) {}
    void Draw(CNextGraphic*) override {}
};

// Each test gets a new cockpit, credit manager and task manager, but the game state, options,
// inputs and messages are globals. SetUp therefore puts what the tests rely on in a known state,
// and TearDown unhooks what points into the fixture. Tests set a mode, step with Frame and read
// the side's texts and mode.
class Cockpit : public ::testing::Test {
protected:
    void SetUp() override {
        UseTexts(SampleTexts());
        GameState& game = GetGameState();
        // With no game mode and nobody playing, both sides stay in the attract. Tests that need a
        // game set these two themselves.
        game.mode = 0;
        game.playing = 0;
        for (int s = 0; s < 2; ++s) {
            game.progress[s].Clear();
            game.selection[s].device = s;
            game.side[s] = RankingRow{};
        }
        // The ranking works on the fixture's own rows, which lets a test read an inserted row
        // directly. They must be linked before the defaults are written into them.
        game.ranking.Link(scoreRows_, streakRows_);
        game.ranking.SetDefaults();
        GetGameOptions().system.operationMode = 0;
        GetGameOptions().system.continuePlay = 1;
        credits_ = CCreditManagerCons::Create(nullptr, nullptr);
        game.creditManager = credits_;
        tasks_ = CNextTaskManager::Create(nullptr, "AppTM");
        ASSERT_NE(nullptr, tasks_);
        cockpit_ = CCockpitManager::Create(tasks_, &scene_, 0);
        ASSERT_NE(nullptr, cockpit_);
        game.cockpit = cockpit_;
        // The frame counter is static and would carry over from the test before. The prompts'
        // cycles and the start of the count-down depend on it.
        CCockpitTask::SetFrameCounter(0);
        ClearInput();
    }
    void TearDown() override {
        // Releasing the task manager also destroys the cockpit, which must clear its pointer in
        // the game state. The credit manager is deleted after that, so it is there for as long as
        // the cockpit runs.
        tasks_->Release();
        EXPECT_EQ(nullptr, GetGameState().cockpit) << "the manager forgets itself";
        delete credits_;
        // The rows are members of the fixture and go away with it, so the global ranking must let
        // go of them.
        GetGameState().ranking.Link(nullptr, nullptr);
        kdcs::GetAsciiMessageData().Clear();
        ClearInput();
        SetCockpitKeyCapMaker(nullptr);
    }
    static void ClearInput() {
        for (int d = 0; d < GameInputs::kSlots; ++d) GetGameInputs().Record(GameInputs::kMenuGroup, d).raw.pressed = 0;
    }
    // One frame; mask is pressed on the device for that frame only.
    void Frame(uint32_t mask = 0, int device = 0) {
        // The press is recorded before the tasks run and all devices are cleared after, so two
        // calls in a row with the same mask are two presses, not one held button.
        GetGameInputs().Record(GameInputs::kMenuGroup, device).raw.pressed = mask;
        tasks_->Run();
        ClearInput();
    }
    CCockpitTask& Task(int side) { return *cockpit_->GetCockpitTask(side); }
    // The cap shown for a side this frame (null: none).
    const FakeKeyCap* ShownCap(int side) {
        // A cap does not know its side, so it is matched by the exact x its side reports. A
        // negative device means that the side has no cap this frame.
        for (const FakeKeyCap* cap : FakeKeyCap::made)
            if (cap->shown && Task(side).GetPromptCapDevice() >= 0 && cap->x == Task(side).GetPromptCapX()) return cap;
        return nullptr;
    }
    // The x of the side's upper line's piece of text (-1: not drawn).
    int32_t LineX(int side, const char* text) {
        const CockpitFont* upper = Task(side).GetUpperLine();
        for (int i = 0; upper && i < upper->QueuedCount(); ++i)
            if (const CockpitFont::Line* line = upper->GetLine(i); line && std::strcmp(line->text, text) == 0)
                return line->x;
        return -1;
    }

    DrawList scene_;
    RankingRow scoreRows_[kRankingRows] = {};
    RankingRow streakRows_[kRankingRows] = {};
    CCreditManagerCons* credits_ = nullptr;
    CNextTaskManager* tasks_ = nullptr;
    CCockpitManager* cockpit_ = nullptr;
};

// The cycle is 120 frames long: at counter 59 side 0 still reads PLAYER 1 M295, at 60 it reads
// M296. The 240 frames cover it twice.
TEST_F(Cockpit, JoinPromptAlternatesWithTheHomeCreditManager) {
    for (int i = 0; i < 240; ++i) {
        Frame();
        // The counter is read after the frame has run, so the expected text follows the value the
        // frame left, whatever number the first frame gets.
        const uint32_t f = CCockpitTask::GetFrameCounter();
        const bool first = f % 120 < 60;
        for (int s = 0; s < 2; ++s) {
            const std::string want = first ? "PLAYER " + std::to_string(s + 1) + " M295" : "M296";
            ASSERT_EQ(want, Task(s).GetUpperText()) << "frame " << f << " side " << s;
        }
        ASSERT_EQ(std::string(first ? "INSERT COIN(S)" : "M293"), Task(0).GetCentreText()) << "frame " << f;
        ASSERT_STREQ("", Task(0).GetLowerText()) << "no coins: no credit line";
    }
}

// A Korean table is UTF-8: the player's word and the prompt join whole,
// and a prompt too long for the line ends on a character's end.
TEST_F(Cockpit, AUtf8PromptJoinsWholeAndEndsOnACharacter) {
    std::vector<std::string> texts = SampleTexts();
    const std::string player = "\xED\x94\x8C\xEB\xA0\x88\xEC\x9D\xB4\xEC\x96\xB4";  // four hangul
    const std::string ga = "\xEA\xB0\x80";
    texts[311] = player + " %d";
    texts[295].clear();
    // Fifty characters of three bytes make 150 bytes, more than the line holds even without the
    // player's word.
    for (int i = 0; i < 50; ++i) texts[295] += ga;
    kdcs::GetAsciiMessageData().Clear();
    UseTexts(texts);
    kdcs::GetAsciiMessageData().SetUtf8(true);
    Frame();
    // 15 bytes of "player 1 ", then as many whole characters as the
    // 127 bytes of the line leave room for: 37 (111 bytes), not a 38th's first byte.
    std::string want = player + " 1 ";
    for (int i = 0; i < 37; ++i) want += ga;
    EXPECT_EQ(want, Task(0).GetUpperText());
    // The flag belongs to the global message data, so it is put back for the tests that follow.
    kdcs::GetAsciiMessageData().SetUtf8(false);
}

// Free play adds a third text, so the cycle grows to 180 frames: M294 from 0, the join prompt from
// 60 and M296 from 120.
TEST_F(Cockpit, FreePlayCyclesThroughThreeTexts) {
    GetGameOptions().system.operationMode = 2;
    for (int i = 0; i < 180; ++i) {
        Frame();
        const uint32_t f = CCockpitTask::GetFrameCounter() % 180;
        const std::string want = f < 60 ? "M294" : (f < 120 ? "PLAYER 1 M295" : "M296");
        ASSERT_EQ(want, Task(0).GetUpperText()) << "frame " << f;
    }
    GetGameOptions().system.operationMode = 0;
}

// Only the first %d is replaced by the player's number. The %s, the %n and the second %d must come
// out as plain characters, since a message from a table must not reach a printf-style call as its
// format.
TEST_F(Cockpit, AMessageWithConversionsIsShownAsWritten) {
    std::vector<std::string> texts = SampleTexts();
    texts[311] = "%s%n %d %d";
    UseTexts(texts);
    Frame();
    EXPECT_STREQ("%s%n 1 %d M295", Task(0).GetUpperText());
    texts.resize(300);  // 311 missing: empty
    UseTexts(texts);
    CCockpitTask::SetFrameCounter(0);
    Frame();
    EXPECT_STREQ(" M295", Task(0).GetUpperText());
    // Eight bytes hold seven characters and the terminator, so P12345 LONG TEXT is cut right after
    // its first space.
    char out[8];
    FormatWithNumber(nullptr, 3, out, sizeof out);
    EXPECT_STREQ("", out);
    FormatWithNumber("P%d LONG TEXT", 12345, out, sizeof out);
    EXPECT_STREQ("P12345 ", out) << "cut to the buffer";
}

TEST_F(Cockpit, ContinueCountDownStartsOnTheCycleAndRunsTwentySeconds) {
    GetGameState().mode = 1;
    GetGameState().playing = 1;
    // Starting at 37 puts the counter just past 30, so the count-down has to wait for the next
    // cycle: 120 + 30 = 150.
    CCockpitTask::SetFrameCounter(37);
    Task(0).SetMode(kCockpitContinue);
    int start = -1, end = -1;
    // The count ends at 150 + 1200 = 1350, which is 1313 frames after 37. The limit of 1500 only
    // keeps a count that does not end from hanging the test.
    for (int i = 0; i < 1500 && end < 0; ++i) {
        Frame();
        if (start < 0 && Task(0).IsCountDownStarted()) {
            start = static_cast<int>(CCockpitTask::GetFrameCounter());
            EXPECT_EQ(30u, CCockpitTask::GetFrameCounter() % 120);
            EXPECT_EQ(9, Task(0).GetCountDownValue());
        }
        if (Task(0).GetMode() != kCockpitContinue) end = static_cast<int>(CCockpitTask::GetFrameCounter());
    }
    ASSERT_GE(start, 0);
    EXPECT_EQ(150, start) << "the first frame of the cycle at 30 after 37";
    EXPECT_EQ(1200, end - start);
    // One more frame lets the mode that follows the count look at the score. SetUp left the side
    // an empty row, which does not qualify.
    Frame();
    EXPECT_EQ(kCockpitGameOver, Task(0).GetMode()) << "a score off the tables does not enter a name";
}

TEST_F(Cockpit, StartBuysAContinue) {
    GetGameState().mode = 1;
    GetGameState().playing = 1;
    Task(0).SetMode(kCockpitContinue);
    // The mode gets one frame without input before Start is pressed. No coin is put in, yet the
    // home credit manager grants the continue.
    Frame();
    Frame(Bit(InputBits::Start));
    EXPECT_EQ(kCockpitScore, Task(0).GetMode());
    EXPECT_EQ(1, GetGameState().progress[0].continueFlag);
    EXPECT_EQ(1, GetGameState().progress[0].continueCount);
}

TEST_F(Cockpit, DecideTakesOneOffOnlyFromEightToOne) {
    for (int32_t value = -1; value <= 9; ++value) {
        CCountDownData c;
        c.value = value;
        // The 77 is a marker: a step taken sets the frames back to 0, an ignored press leaves them
        // alone. So 8 becomes 7 with 0 frames, while 9, 0 and -1 keep their value and the 77.
        c.frames = 77;
        GetGameInputs().Record(GameInputs::kMenuGroup, 0).raw.pressed = Bit(InputBits::A);
        c.SpeedUp();
        ClearInput();
        const bool takes = value >= 1 && value <= 8;
        EXPECT_EQ(takes ? value - 1 : value, c.value) << "value " << value;
        EXPECT_EQ(takes ? 0 : 77, c.frames) << "value " << value;
    }
}

// Moves the cursor to c with presses of down and confirms it with A.
void Enter(CNameEntryData& e, char c) {
    // The character must be in the alphabet, or strchr returns null and the target means nothing.
    // The entry must also still be taking presses, because the loop below ends only when the
    // cursor gets there.
    const int target = static_cast<int>(std::strchr(NameEntry::kAlphabet, c) - NameEntry::kAlphabet);
    while (e.cursor != target) e.Update(Bit(InputBits::Down));
    e.Update(Bit(InputBits::A));
}

TEST(NameEntryData, EntriesByButtons) {
    // In the keys, # removes the last letter and $ ends the entry, with the rest filled by spaces.
    // Start fills the free places with the cursor's character: in AK! the cursor is still on K
    // after two letters, which gives AKK. A third letter ends the entry by itself.
    struct Case {
        const char* keys;  // '!' is Start on the cursor's character
        const char* stored;
    } cases[] = {
        {"SEX", NameEntry::kDefaultInitials},
        {"AB$", "AB "},
        {"AK!", "AKK"},
        {"KKK", NameEntry::kDefaultInitials},
        {"$", NameEntry::kDefaultInitials},
        {"XYZ", "XYZ"},
        {"A#B$", "B  "},
        {"Q!", "QQQ"},
    };
    for (const Case& c : cases) {
        CNameEntryData e;
        e.Reset();
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '!') e.Update(Bit(InputBits::Start));
            else Enter(e, *k);
        }
        EXPECT_TRUE(e.finished) << c.keys;
        EXPECT_STREQ(c.stored, e.name) << c.keys;
    }
}

// The alphabet has 39 places, 0 to 38, with # as the last. Removing a letter takes the cursor back
// to it: D is the fourth letter, so the cursor goes to 3 and only C remains.
TEST(NameEntryData, DeleteAndWrapAndTheEntrysOwnEnd) {
    CNameEntryData e;
    e.Reset();
    e.Update(Bit(InputBits::Up));
    EXPECT_EQ(38, e.cursor) << "up from A wraps to #";
    e.Update(Bit(InputBits::A));
    EXPECT_EQ(0, e.length) << "# with nothing entered does nothing";
    EXPECT_EQ(38, e.cursor);
    e.Update(Bit(InputBits::Down));
    EXPECT_EQ(0, e.cursor) << "down from # wraps to A";
    Enter(e, 'C');
    Enter(e, 'D');
    Enter(e, '#');
    EXPECT_EQ(1, e.length);
    EXPECT_STREQ("C", e.name);
    EXPECT_EQ(3, e.cursor) << "the cursor on the removed D";

    CNameEntryData idle;
    idle.Reset();
    Enter(idle, 'Z');
    // Tick returns true for the counts 0 to 3660, which makes 3661 ticks, and false on the next.
    // The one letter entered is kept and padded with spaces.
    int ticks = 0;
    while (idle.Tick()) ++ticks;
    EXPECT_EQ(3661, ticks) << "ends on the tick whose count before it was above 3660";
    EXPECT_STREQ("Z  ", idle.name);
}

// The filter compares the whole name, so KKK is replaced but KK is only padded. Blank and empty
// names take the default, and short ones are filled up to three characters.
TEST(NameEntryData, FilterInitials) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"KKK", NameEntry::kDefaultInitials}, {"SEX", NameEntry::kDefaultInitials},
                 {"AAA", NameEntry::kDefaultInitials}, {"   ", NameEntry::kDefaultInitials},
                 {"", NameEntry::kDefaultInitials},    {"AB", "AB "},
                 {"ABC", "ABC"},                       {"KK", "KK "}};
    for (const Case& c : cases) {
        // The filter writes in place and may lengthen the name, so the buffer needs room for three
        // characters and the terminator even when the input is empty.
        char name[8] = {};
        std::strncpy(name, c.in, sizeof name - 1);
        NameEntry::FilterInitials(name);
        EXPECT_STREQ(c.out, name) << "'" << c.in << "'";
    }
}

TEST_F(Cockpit, NameEntryOfAQualifyingSideStoresTheInitials) {
    GameState& game = GetGameState();
    game.mode = 1;
    RankingRow& row = game.side[0];
    row.score = 99999999;
    row.character = 2;
    // This is checked first so that a row that does not qualify is not mistaken for a fault in the
    // name entry.
    ASSERT_TRUE(game.ranking.Qualifies(row));
    Task(0).SetMode(kCockpitNameEntry);
    Frame();
    EXPECT_EQ(kCockpitNameEntry, Task(0).GetMode());
    EXPECT_EQ("M301  1", std::string(Task(0).GetUpperText())) << "the score place";
    Frame(Bit(InputBits::A));  // skips the place display
    // These idle frames let the entry move on from the place display before the next presses are
    // meant as letters.
    for (int i = 0; i < 60; ++i) Frame();
    // From here the buttons enter letters: B, then Start on B.
    Frame(Bit(InputBits::Down));
    Frame(Bit(InputBits::A));
    // One B is entered and the cursor is still on it, so Start fills the other two places and
    // gives BBB.
    Frame(Bit(InputBits::Start));
    EXPECT_TRUE(Task(0).GetNameEntry().finished);
    EXPECT_STREQ("BBB", game.side[0].name);
    EXPECT_STREQ("BBB", scoreRows_[0].name) << "inserted at the top";
    int frames = 0;
    while (Task(0).GetMode() == kCockpitNameEntry && frames < 300) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(kCockpitGameOver, Task(0).GetMode());
    EXPECT_EQ(120, frames) << "120 frames after the initials were stored";
}

TEST_F(Cockpit, SidesThatDoNotQualifyOrPlayTimeAttackGoToGameOver) {
    GameState& game = GetGameState();
    game.side[1].score = 0;
    Task(1).SetMode(kCockpitNameEntry);
    Frame();
    EXPECT_EQ(kCockpitGameOver, Task(1).GetMode());
    // This score qualified in the test above, so here mode 11 alone must send the side to game
    // over.
    game.side[1].score = 99999999;
    game.mode = 11;
    Task(1).SetMode(kCockpitNameEntry);
    Frame();
    EXPECT_EQ(kCockpitGameOver, Task(1).GetMode());
}

TEST_F(Cockpit, GameOverPausesThreeSecondsOrTillStart) {
    Task(0).SetMode(kCockpitGameOver);
    // The flag is set by hand so that its clearing can be seen when the mode ends.
    GetGameState().progress[0].gameOver = 1;
    int frames = 0;
    while (Task(0).GetMode() == kCockpitGameOver && frames < 400) {
        Frame();
        ++frames;
        if (Task(0).GetMode() == kCockpitGameOver) {
            EXPECT_STREQ("M293", Task(0).GetUpperText());
        }
    }
    // The count before the first frame is 0, so before frame 182 it is 181, the first value above
    // 180.
    EXPECT_EQ(182, frames) << "the frame whose count before it is above 180";
    EXPECT_EQ(kCockpitAttract, Task(0).GetMode());
    EXPECT_EQ(0, GetGameState().progress[0].gameOver) << "the side's progress is cleared";

    Task(0).SetMode(kCockpitGameOver);
    // Start is pressed anew on each of these ten frames and ignored each time. The eleventh press
    // is the first that counts.
    for (int i = 0; i < 10; ++i) Frame(Bit(InputBits::Start));
    EXPECT_EQ(kCockpitGameOver, Task(0).GetMode()) << "start counts only after the first 10 frames";
    Frame(Bit(InputBits::Start));
    EXPECT_EQ(kCockpitAttract, Task(0).GetMode());
}

TEST_F(Cockpit, StartInTheAttractMakesTheCockpitBusy) {
    Frame();
    EXPECT_EQ(0, cockpit_->IsAnyBusy());
    Frame(Bit(InputBits::Start), 1);
    EXPECT_NE(0, cockpit_->IsAnyBusy());
    cockpit_->ClearBusy();
    EXPECT_EQ(0, cockpit_->IsAnyBusy());
    // The attract demo runs under the title mode: Start there ends the demo.
    cockpit_->SetMode(kCockpitTitle);
    Frame();
    EXPECT_EQ(0, cockpit_->IsAnyBusy()) << "the mode's first frame clears the flag";
    Frame(Bit(InputBits::Start), 0);
    EXPECT_NE(0, cockpit_->IsAnyBusy());
    // No task is told to enter play here. The attract itself has to notice the game mode on its
    // next frame.
    cockpit_->SetMode(kCockpitAttract);
    GetGameState().mode = 5;
    Frame();
    EXPECT_EQ(kCockpitInPlay, Task(0).GetMode()) << "a game mode set: the attract gives way";
}

// Side 0's start prompt: under the middle of the title's picture, at the
// foot of the screen over the demo's fight and the ranking show's rows; a
// mode set after the ranking show puts it back in the middle.
TEST_F(Cockpit, StartPromptStandsClearOfWhatTheScreenShows) {
    // The order of the cases matters, as all run on the same cockpit. The first moves the prompt
    // to the foot, and the second sets the same mode again without that call, so it proves that
    // setting a mode brings the prompt back to the middle.
    const struct {
        const char* screen;
        int mode;
        bool foot;
        bool low;
    } cases[] = {{"ranking show", kCockpitRanking, true, true},
                 {"title", kCockpitRanking, false, false},
                 {"attract demo", kCockpitTitle, false, true}};
    for (const auto& c : cases) {
        cockpit_->SetMode(c.mode);
        if (c.foot) cockpit_->SetPromptAtFoot();
        int y = -1;
        // The prompt is not shown on every frame, so up to 120 frames are run until it appears.
        for (int f = 0; f < 120 && y < 0; ++f) {
            Frame();
            const CockpitFont* upper = Task(0).GetUpperLine();
            ASSERT_NE(nullptr, upper);
            // All slots are searched, and only a pending line counts, so a line left from an
            // earlier frame cannot give its old position.
            for (int i = 0; i < upper->Capacity(); ++i)
                if (const CockpitFont::Line* line = upper->GetLine(i); line && line->pending &&
                                                                      std::strcmp(line->text, "M295") == 0)
                    y = line->y;
        }
        ASSERT_GE(y, 0) << c.screen << ": the prompt shown";
        if (c.low) {
            EXPECT_GT(y, 690) << c.screen << ": below the rows and the fighters";
            EXPECT_LT(y, 720) << c.screen << ": above the credit line";
        } else {
            EXPECT_NEAR(768 / 2 + 200, y, 20) << c.screen;
        }
    }
}

// Each start prompt shows the Start key of the device of whoever would
// press it, after the prompt's words, on the frames that show them: before
// anyone plays each side's own player's; a playing or joining side's own
// device; the title's the menus' device. A hidden line shows no key.
TEST_F(Cockpit, StartPromptsShowTheKeyOfThePlayerWhoWouldPressIt) {
    // SetUp has already built the cockpit with no maker set, so the caps are made later, while the
    // frames run.
    SetCockpitKeyCapMaker(MakeFakeKeyCap);
    GameState& game = GetGameState();
    // These devices differ from the sides' own numbers, 0 and 1, so a prompt that wrongly used the
    // selected device before anyone plays would be caught.
    game.selection[0].device = 3, game.selection[1].device = 2;
    bool seen[2] = {};
    for (int i = 0; i < 240; ++i) {
        Frame();
        const bool prompt = CCockpitTask::GetFrameCounter() % 120 < 60;
        for (int s = 0; s < 2; ++s) {
            const FakeKeyCap* cap = ShownCap(s);
            ASSERT_EQ(prompt, cap != nullptr) << "side " << s << " frame " << CCockpitTask::GetFrameCounter();
            if (!cap) continue;
            seen[s] = true;
            EXPECT_EQ(InputBits::Start, cap->bit);
            EXPECT_EQ(s, cap->device) << "nobody plays yet: the side's own player's keys";
            EXPECT_TRUE(cap->inserted);
            const std::string words = "PLAYER " + std::to_string(s + 1) + " M295";
            ASSERT_GE(LineX(s, words.c_str()), 0) << "the words drawn before the key";
            EXPECT_GT(cap->x, static_cast<float>(LineX(s, words.c_str())) + 50 * cap->scale);
        }
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    // Side 0 continues on device 2 and side 1, nobody's, would join on 1:
    // the count follows the key.
    game.mode = 1, game.playing = 1;
    game.selection[0].device = 2, game.selection[1].device = 1;
    cockpit_->SetMode(kCockpitContinue);
    // Counter 0 puts the next frame in the half of the cycle that shows the prompt. It is also
    // before the count-down's start at 30, so the count still reads 9.
    CCockpitTask::SetFrameCounter(0);
    Frame();
    ASSERT_STREQ("PLAYER 1 M295 9", Task(0).GetUpperText());
    const FakeKeyCap* cap = ShownCap(0);
    ASSERT_NE(nullptr, cap);
    EXPECT_EQ(2, cap->device);
    // The upper text is one string, but it is drawn in pieces with the key between them. The words
    // and the 9 therefore have separate x positions to compare with the cap's edges.
    EXPECT_GE(static_cast<float>(LineX(0, "9")), cap->x + 50 * cap->scale) << "the count after the key";
    EXPECT_LT(static_cast<float>(LineX(0, "PLAYER 1 M295")), cap->x - 50 * cap->scale);
    ASSERT_NE(nullptr, ShownCap(1));
    EXPECT_EQ(1, ShownCap(1)->device);
    cockpit_->SetVisible(0, 1);
    Frame();
    EXPECT_EQ(nullptr, ShownCap(0)) << "the line hidden, its key too";
    EXPECT_EQ(nullptr, ShownCap(1));
    // The title's prompt, in the middle: the menus' player's key.
    cockpit_->SetVisible(1, 1);
    game.mode = 0, game.playing = 0;
    kdcs::GetKDCSInfo().SetMenuDevice(1);
    cockpit_->SetMode(kCockpitTitle);
    for (int i = 0; i < 120; ++i) {
        Frame();
        // In the title the prompt is side 0's centre text, so the key must come and go with that
        // text and not with the upper one.
        const bool prompt = std::string(Task(0).GetCentreText()) == "M295";
        ASSERT_EQ(prompt, ShownCap(0) != nullptr) << Task(0).GetCentreText();
        if (prompt) {
            EXPECT_EQ(1, ShownCap(0)->device);
        }
    }
    kdcs::GetKDCSInfo().SetMenuDevice(0);
}

TEST_F(Cockpit, WaitMessageOutsideNameEntryAndGameOver) {
    GetGameState().mode = 1;
    GetGameState().playing = 1;
    cockpit_->SetMode(kCockpitScore);
    cockpit_->SetWaitMessage(1);
    Frame();
    EXPECT_STREQ("M292", Task(0).GetUpperText());
    // Only side 1 changes mode, which shows that the wait message is weighed for each side by its
    // own mode.
    Task(1).SetMode(kCockpitGameOver);
    Frame();
    EXPECT_STREQ("M293", Task(1).GetUpperText()) << "game over runs under the wait message";
    cockpit_->SetWaitMessage(0);
    Frame();
    // The score stands in a fixed width: 8 characters of name, 17 spaces and the single digit make
    // 26.
    EXPECT_EQ("PLAYER 1" + std::string(8 + 9, ' ') + "0", std::string(Task(0).GetUpperText()));
}

TEST_F(Cockpit, ResetTasksAndQueries) {
    // The mode and the number are both changed first, so the reset has something to undo on each
    // side.
    cockpit_->SetMode(kCockpitJoinCountDown);
    cockpit_->SetInfoNumber(4);
    EXPECT_TRUE(Task(0).IsCountDownMode());
    EXPECT_FALSE(Task(0).IsOutsideEndModes());
    cockpit_->ResetTasks();
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(kCockpitAttract, Task(s).GetMode());
        EXPECT_EQ(0, Task(s).GetInfoNumber());
        EXPECT_TRUE(Task(s).IsOutsideEndModes());
        EXPECT_FALSE(Task(s).IsScoreMode());
    }
    // A fresh progress record is not busy, and a win record alone is enough to make it so.
    PlayerProgress p;
    EXPECT_FALSE(p.IsBusy());
    p.maxWins = 1;
    EXPECT_TRUE(p.IsBusy());
}

}  // namespace

TEST_F(Cockpit, OneWinTakesTheSingularWordWhereTheTableHasOne) {
    GetGameState().mode = 7;  // versus
    kdcs::vs::KDCSVSModeInfo& vs = kdcs::vs::GetVSModeInfo();
    vs.wins[0] = 1;
    vs.wins[1] = 2;
    // The first frame takes the sides out of the attract because a game mode is set. The win text
    // is read after the second.
    Frame();
    Frame();
    EXPECT_STREQ("1 M298", Task(0).GetUpperText()) << "a table without the singular word keeps the plural";
    std::vector<std::string> texts = SampleTexts();
    // The singular word is message 902, so the table needs 903 entries. The plain sample table
    // ends at 311, which is why the plural was kept above.
    texts.resize(903);
    texts[902] = "WIN";
    UseTexts(texts);
    Frame();
    EXPECT_STREQ("1 WIN", Task(0).GetUpperText());
    EXPECT_STREQ("2 M298", Task(1).GetUpperText());
    // With no wins on either side the count gives way to M309. Clearing also leaves no wins behind
    // in this global for other tests.
    vs.ClearWins();
    Frame();
    EXPECT_STREQ("M309", Task(0).GetUpperText());
}
