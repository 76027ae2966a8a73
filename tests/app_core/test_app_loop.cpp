// The application object on a real window under SDL's offscreen driver:
// game start, one frame at a time, focus, the pad notice, drawing every
// second frame and the quit paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/Application.h"
#include "records/ConfigRecord.h"
#include "app/GameInitSequence.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "board/Jvs.h"
#include "records/SaveImage.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "engine/XDInput.h"
#include "frontend/title/TitleSequences.h"
#include "platform/input.h"
#include "tests/support/TestSupport.h"

namespace {

struct PostedNotice {
    int first, second;
    bool front;
};
// Keeps every post in order with all its arguments, so a test can check both how many came and
// what they said.
struct RecordingInfoBox : IInfoBox {
    std::vector<PostedNotice> posts;
    void Post(int first, int second, bool atFront) override { posts.push_back({first, second, atFront}); }
};

class AppLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir_ = new kdtest::TempDir("apploop");
        GetSaveStorage().SetFolder(dir_->Path() + "/save");
        NextFile::SetArchiveTable(nullptr);
        NextFile::SetRetryDelay(0);
        ASSERT_EQ(0, NextFile::Start(64));
        // The arcade devices and the placeholder screens have to be in place before GameStart and
        // the frames that follow.
        CreateArcadeDevices(0);
        // The screens after the boot are placeholders that keep the game running.
        RegisterPlaceholderSequence();
        AppInitParams params;
        params.clientWidth = 320;
        params.clientHeight = 192;
        params.displayMode = 0;
        // GameStart runs only if Init answered 1; either failure leaves started_ false and SetUp
        // then fails the test.
        started_ = GetApplication()->Init(params) == 1 && GetApplication()->GameStart();
    }
    static void TearDownTestSuite() {
        // Undoes the set-up from the application down to the loader, then restores the global
        // retry delay and save folder for other suites in the same program.
        GetApplication()->Shutdown();
        GetApplication()->Release();
        DeleteArcadeDevices();
        NextFile::Shutdown();
        NextFile::SetRetryDelay(1000);
        GetSaveStorage().SetFolder(SaveStorage::kDefaultFolder);
        delete dir_;
    }
    void SetUp() override { ASSERT_TRUE(started_) << "window, devices or game start failed"; }
    static CApplication* App() { return GetApplication(); }

    static inline kdtest::TempDir* dir_ = nullptr;
    static inline bool started_ = false;
};

}  // namespace

// The suite shares one application, and the exact counts of 4 below hold only while no other test
// has run a frame. Keep this test first.
TEST_F(AppLoop, GameStartPlacesTheBootScreen) {
    CNextSequence* first = CNextSequenceTop::Current()->GetNext();
    ASSERT_NE(nullptr, first);
    EXPECT_NE(nullptr, dynamic_cast<GameInitSequence*>(first));
    EXPECT_EQ(CApplication::kRunRunning, App()->GetRunState());
    EXPECT_NE(nullptr, App()->GetAppTaskManager());
    for (int i = 0; i < 4; ++i) ASSERT_EQ(1, App()->Frame());
    EXPECT_EQ(4u, App()->GetFrameCounter());
    EXPECT_EQ(4u, App()->GetDrawCount()) << "the first update draws";
    EXPECT_EQ(nullptr, dynamic_cast<GameInitSequence*>(CNextSequenceTop::Current()->GetNext()))
        << "the boot screen handed over within four frames";
    EXPECT_NE(nullptr, GetGameState().creditManager) << "the home credit manager runs under AppTM";
}

TEST_F(AppLoop, NoPadNoticeOncePerChangeIntoState0) {
    RecordingInfoBox box;
    // The box is a local variable, so it must be unregistered before the test returns.
    SetInfoBox(&box);
    CXDInput* input = App()->Input();
    ASSERT_NE(nullptr, input);
    input->SetConnectionState(2, 0);
    // The state stays 0 through all five frames, yet only the first one, which sees the change,
    // may post.
    for (int i = 0; i < 5; ++i) App()->Frame();
    ASSERT_EQ(1u, box.posts.size()) << "posted once, not every frame the state lasts";
    EXPECT_EQ(341, box.posts[0].first);
    EXPECT_EQ(-1, box.posts[0].second);
    EXPECT_TRUE(box.posts[0].front);
    input->SetConnectionState(2, 2);
    // This frame lets the application see state 2; without it the next 0 would not count as a
    // change.
    App()->Frame();
    input->SetConnectionState(2, 0);
    App()->Frame();
    EXPECT_EQ(2u, box.posts.size()) << "a new change posts again";
    input->SetConnectionState(2, 2);
    SetInfoBox(nullptr);
}

TEST_F(AppLoop, EverySecondFrameDrawnWhenConfigured) {
    ConfigRecord& config = GetConfig();
    config.drawEveryFrame = 0;
    // Counts are compared with these starting values because earlier tests have already run
    // frames.
    const uint32_t drawn = App()->GetDrawCount(), updates = App()->GetUpdateCount();
    for (int i = 0; i < 6; ++i) App()->Frame();
    EXPECT_EQ(updates + 6, App()->GetUpdateCount()) << "logic runs every frame";
    // Any six frames in a row contain three drawn ones, so the result does not depend on whether
    // the first is drawn or skipped.
    EXPECT_EQ(drawn + 3, App()->GetDrawCount());
    // The configuration is shared, so drawing every frame is switched on again for later tests.
    config.drawEveryFrame = 1;
}

TEST_F(AppLoop, FocusRegainResetsPadStates) {
    App()->OnActivate(7);
    EXPECT_EQ(0, App()->IsInactive()) << "only 0, 1 and 2 count";
    App()->OnActivate(0);
    ASSERT_EQ(1, App()->IsInactive());
    const uint32_t frames = App()->GetFrameCounter();
    App()->Frame();
    EXPECT_EQ(frames + 1, App()->GetFrameCounter()) << "an inactive program still updates";
    // Puts one pad into state 0 while the program is inactive, so the reset has something to
    // change.
    App()->Input()->SetConnectionState(3, 0);
    // 2 counts as regaining focus, just as 1 does. After the next frame pad 3 must have gone from
    // 0 to 2, like the others checked from 1 up.
    App()->OnActivate(2);
    App()->Frame();
    for (int pad = 1; pad < CXDInput::kPads; ++pad) EXPECT_EQ(2, App()->Input()->ConnectionState(pad)) << pad;
}

TEST_F(AppLoop, QuitRequestSkipsDrawingThenEndsTheLoop) {
    const uint32_t drawn = App()->GetDrawCount();
    // The request takes two frames: the first still answers 1 but skips drawing and moves to
    // kRunQuit, and the second answers 0.
    GetGameState().quitRequest = 1;
    EXPECT_EQ(1, App()->Frame());
    EXPECT_EQ(drawn, App()->GetDrawCount()) << "nothing drawn or presented in the quitting frame";
    EXPECT_EQ(CApplication::kRunQuit, App()->GetRunState());
    EXPECT_EQ(0, App()->Frame()) << "the next frame ends the loop";
    // Both the request and the run state are put back, or every later Frame would answer 0.
    GetGameState().quitRequest = 0;
    App()->SetRunState(CApplication::kRunRunning);
}

// Leaves the run state at kRunQuit, which suits the last test of the suite. A test added after it
// must set kRunRunning first.
TEST_F(AppLoop, EscapeQuitsWithinTheNextFrame) {
    ASSERT_TRUE(plat::PushKeyEvent(0x01, true));
    App()->Frame();
    EXPECT_EQ(CApplication::kRunQuit, App()->GetRunState());
    EXPECT_EQ(0, App()->Frame());
    // Releases the key so that it does not stay down for whatever reads the keyboard next.
    plat::PushKeyEvent(0x01, false);
}
