// The sequence factory, the boot screen, the placeholder and the error
// screen, run on the sequence list without a window.
#include <gtest/gtest.h>

#include <vector>

#include "app/Application.h"
#include "app/GameErrorSequence.h"
#include "app/GameInitSequence.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "board/Jvs.h"
#include "records/SaveImage.h"
#include "app/SequenceFactory.h"
#include "frontend/title/UCSeq.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "frontend/title/TitleSequences.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs sequences on the global list: a test creates one, calls RunAll once a frame and looks at
// what First() and Count() find afterwards. The list, the save folder, the board and the game
// state are shared by the whole process, so SetUp empties the list and moves the saves to a
// temporary folder. TearDown undoes this even when an assertion ended the test early.
class SequenceList : public ::testing::Test {
protected:
    void SetUp() override {
        CNextSequence::DeleteAll();
        GetSaveStorage().SetFolder(dir_.Path() + "/save");
        RegisterPlaceholderSequence();
    }
    void TearDown() override {
        CNextSequence::DeleteAll();
        GetSaveStorage().SetFolder(SaveStorage::kDefaultFolder);
        // Boards and credit managers in these tests are locals of a test body that has ended by
        // now, so the globals must not keep pointing at them.
        SetJVSForTest(nullptr);
        GetGameState().creditManager = nullptr;
        GetGameState().cockpit = nullptr;
    }
    // The top node is the head of the list and no screen itself, so the walk starts behind it and
    // an empty list gives null.
    static CNextSequence* First() { return CNextSequenceTop::Current()->GetNext(); }
    static int Count() {
        int n = 0;
        for (CNextSequence* s = First(); s; s = s->GetNext()) ++n;
        return n;
    }
    // As a member it outlives TearDown, so the save storage has left this folder before the
    // directory object is destroyed.
    kdtest::TempDir dir_{"seq"};
};

// A started loader with no archives: every read ends empty at once.
class IdleLoader {
public:
    IdleLoader() {
        NextFile::SetArchiveTable(nullptr);
        NextFile::SetRetryDelay(0);
        // Start answers 0 on success. The result is kept so that the destructor shuts down only a
        // loader that did start, while the retry delay is set back to 1000 either way.
        started_ = NextFile::Start(16) == 0;
    }
    ~IdleLoader() {
        if (started_) NextFile::Shutdown();
        NextFile::SetRetryDelay(1000);
    }
    bool Started() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace

TEST_F(SequenceList, FactoryAnswersNullOutsideItsNumbers) {
    EXPECT_EQ(nullptr, CreateSequence(31));
    EXPECT_EQ(nullptr, CreateSequence(-1));
    EXPECT_EQ(nullptr, CreateSequence(1000));
    // A refused number must not leave a half-made sequence on the list either.
    EXPECT_EQ(0, Count());
}

// The screens of parts not built yet. The list shrinks as parts register
// their creators (the front end's title screens as the game does at its
// start); the placeholders 14, 18 and 20 are real screens.
TEST_F(SequenceList, NumbersStillWithoutTheirScreen) {
    RegisterTitleSequences();
    const std::vector<int32_t> expected = {1, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 19,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    // The comparison covers the whole list and its order, so a number that gets a screen of its
    // own has to be taken out of expected.
    EXPECT_EQ(expected, UnavailableSequenceIds());
    for (int32_t id : UnavailableSequenceIds()) {
        CNextSequence* s = CreateSequence(id);
        // The cast gives null for a missing sequence and for one of another type, so the check
        // below catches both.
        auto* placeholder = dynamic_cast<UCSeq*>(s);
        ASSERT_NE(nullptr, placeholder) << id;
        EXPECT_EQ("unavailable " + std::to_string(id), placeholder->GetName());
        EXPECT_EQ(SequenceId::Title, placeholder->GetFollower()) << "back to the title";
        delete s;
    }
}

TEST_F(SequenceList, PlaceholdersOfTheirOwnAndTheirFollowers) {
    struct Case {
        int32_t id;
        const char* name;
        int32_t follower;
    } cases[] = {{14, "SEQ_LASTBOSS", 17}, {18, "SEQ_STAFFROLL", 20}, {20, "SEQ_NAMEENTRY", 6}};
    // The followers chain up: 18 leads to 20, which is in this table too, and 20 leads to 6.
    for (const Case& c : cases) {
        auto* s = dynamic_cast<UCSeq*>(CreateSequence(c.id));
        ASSERT_NE(nullptr, s) << c.id;
        EXPECT_EQ(c.name, s->GetName());
        EXPECT_EQ(c.follower, s->GetFollower());
        delete s;
    }
}

TEST_F(SequenceList, PlaceholderEndsOnFrame360AndPlacesItsFollower) {
    UCSeq* name = UCSeq::Create("SEQ_NAMEENTRY", SequenceId::Ranking);
    ASSERT_NE(nullptr, name);
    // kFrames is 360, so this loop runs frames 1 to 359 and leaves the deciding one to the call
    // below.
    for (int frame = 1; frame < UCSeq::kFrames; ++frame) {
        CNextSequenceTop::Current()->RunAll();
        ASSERT_EQ(name, First()) << "still counting at frame " << frame;
        ASSERT_FALSE(name->IsDone()) << frame;
    }
    CNextSequenceTop::Current()->RunAll();  // frame 360: the follower is placed
    EXPECT_TRUE(name->IsDone());
    EXPECT_FLOAT_EQ(1.0f, name->GetProgress());
    CNextSequenceTop::Current()->RunAll();  // frame 361: the placeholder goes
    // Only the follower is left. Ranking has no registered screen here, so the factory answers
    // with another placeholder, named after number 6.
    ASSERT_EQ(1, Count());
    auto* ranking = dynamic_cast<UCSeq*>(First());
    ASSERT_NE(nullptr, ranking);
    EXPECT_EQ("unavailable 6", ranking->GetName());
}

TEST_F(SequenceList, PlaceholderWithoutFollowerEmptiesTheList) {
    ASSERT_NE(nullptr, UCSeq::Create("last", SequenceId::NoFollower));
    // The <= gives 361 runs: 360 to count down and one more for the finished placeholder to leave
    // the list.
    for (int i = 0; i <= UCSeq::kFrames; ++i) CNextSequenceTop::Current()->RunAll();
    EXPECT_EQ(0, Count());
}

TEST_F(SequenceList, BootPassesItsStatesInFourFramesThenTheLogos) {
    IdleLoader loader;
    ASSERT_TRUE(loader.Started());
    CJVS_NULL board;
    SetJVSForTest(&board);
    GameInitSequence* boot = GameInitSequence::Create();
    ASSERT_NE(nullptr, boot);
    const int32_t states[3] = {1, 2, 3};
    for (int frame = 0; frame < 3; ++frame) {
        CNextSequenceTop::Current()->RunAll();
        ASSERT_EQ(boot, First()) << frame;
        // The state moves on inside RunAll, so the first frame already leaves 1, the second 2 and
        // the third 3.
        EXPECT_EQ(states[frame], boot->GetState()) << "after frame " << frame + 1;
    }
    CNextSequenceTop::Current()->RunAll();
    ASSERT_NE(nullptr, First());
    // boot is compared as an address only; the sequence has left the list and must not be used any
    // more.
    EXPECT_NE(boot, First()) << "the boot screen went on its fourth frame";
    EXPECT_EQ(1, Count());
}

namespace {
// Differs from the null board only in its negative init status, which is enough to stop the boot.
struct FailingBoard : CJVS_NULL {
    int32_t GetInitStatus() override { return -1; }
};
// Answers its error queries straight from the fields, so a case picks its errors by setting them.
// shown counts the calls, which makes a repeated report visible.
struct ErrorBoard : CJVS_NULL {
    int32_t io = 0, service = 0, shown = 0;
    int32_t HasIOError() override { return io; }
    int32_t HasServiceSwitchError() override { return service; }
    void OnErrorShown() override { ++shown; }
};
}  // namespace

TEST_F(SequenceList, BootWithFailedBoardPlacesNothing) {
    IdleLoader loader;
    ASSERT_TRUE(loader.Started());
    FailingBoard board;
    SetJVSForTest(&board);
    GameInitSequence* boot = GameInitSequence::Create();
    // Four frames are what a good boot needs to reach the next screen, so an empty list now means
    // that boot ended and placed no follower.
    for (int frame = 0; frame < 4; ++frame) CNextSequenceTop::Current()->RunAll();
    (void)boot;
    EXPECT_EQ(0, Count()) << "the empty list ends the game";
}

TEST_F(SequenceList, ErrorScreenKinds) {
    struct Case {
        int32_t io, service;
        bool coin;
        int32_t kind;
        const char* text;
    } cases[] = {{0, 0, false, 0, "UNKNOWN ERROR"},
                 {1, 0, false, 1, "I/O ERROR"},
                 {0, 1, false, 2, "SERVICE SWITCH ERROR"},
                 {1, 1, true, 3, "COIN ERROR"}};
    struct CoinError : ICreditManager {
        int Query(int, int) override { return 0; }
        int HasCoinError() override { return 1; }
        void Notice(int, int) override {}
        void OnSideReset(int) override {}
    } coin;
    // The last case raises all three errors at once and still gets kind 3, so a coin error
    // outranks the other two.
    for (const Case& c : cases) {
        ErrorBoard board;
        board.io = c.io;
        board.service = c.service;
        SetJVSForTest(&board);
        // The coin manager reports an error whenever it is asked, so cases without one take the
        // pointer away.
        GetGameState().creditManager = c.coin ? &coin : nullptr;
        GameErrorSequence* error = GameErrorSequence::Create();
        ASSERT_NE(nullptr, error);
        // Three runs, so that a screen telling the board every frame would count 3 instead of 1.
        for (int i = 0; i < 3; ++i) CNextSequenceTop::Current()->RunAll();
        EXPECT_EQ(c.kind, error->GetKind());
        EXPECT_STREQ(c.text, GameErrorSequence::KindText(error->GetKind()));
        EXPECT_EQ(1, board.shown) << "told once";
        EXPECT_EQ(error, First()) << "the error screen never ends by itself";
        // board ends with this round of the loop, so the screen is deleted and the global pointer
        // cleared before that.
        CNextSequence::DeleteAll();
        SetJVSForTest(nullptr);
    }
    GetGameState().creditManager = nullptr;
}
