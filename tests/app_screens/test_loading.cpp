// The loading indicator's states and letter animation, and the storage task.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "text/MessageData.h"
#include "frontend/widgets/NowLoading.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"
#include "tools/kit/MessageWriter.h"

namespace {

using kdcs::scn::NowLoading;

class Loading : public ::testing::Test {
protected:
    // Messages 282 and 283 are the two the tests fill. The table holds 284 entries so that these
    // are its last, and the others read "x", so a line taken from a wrong number would show as
    // "x". The tests call this before Make, because the indicator already has its first text when
    // Make returns.
    void SetUpTable(const std::string& first, const std::string& second) {
        std::vector<std::string> texts(284, "x");
        texts[282] = first;
        texts[283] = second;
        const kit::Bytes file = kit::WriteMessageTable(texts);
        kdcs::GetAsciiMessageData().SetMessageFile(file.data(), file.size());
        ASSERT_EQ(284u, kdcs::GetAsciiMessageData().Build(nullptr));
    }
    void SetUp() override {
        tasks_ = CNextTaskManager::Create(nullptr, "AppTM");
        ASSERT_NE(nullptr, tasks_);
    }
    // The order matters: the table is cleared after the indicator is gone, and the list can be
    // checked for emptiness only once the release has taken the scene out.
    void TearDown() override {
        tasks_->Release();  // deletes the indicator, which takes its scene out of the list
        kdcs::GetAsciiMessageData().Clear();
        EXPECT_EQ(nullptr, list_.GetNext()) << "the text scene left the list";
    }
    // EXPECT is used here because a gtest ASSERT cannot stand in a function that returns a value.
    NowLoading* Make() {
        NowLoading* n = NowLoading::Create(tasks_, &list_, 0);
        EXPECT_NE(nullptr, n);
        return n;
    }
    CNextSceneManager list_;
    CNextTaskManager* tasks_ = nullptr;
};

TEST_F(Loading, StatesFollowStartFinishAndStop) {
    SetUpTable("Loading", "");
    NowLoading* n = Make();
    EXPECT_EQ(list_.GetNext(), n->Scene());
    EXPECT_EQ(0xFFFFFFFEu, n->Scene()->GetPriority());
    EXPECT_FALSE(n->Scene()->IsEnabled());

    // Start reaches state 1 at once. A Finish or a second Start in that state changes nothing; it
    // takes a run of the tasks to reach state 2.
    n->Start();
    EXPECT_EQ(1, n->GetState());
    n->Finish();
    EXPECT_EQ(1, n->GetState()) << "Finish before the first step does nothing";
    n->Start();
    EXPECT_EQ(1, n->GetState());
    tasks_->Run();
    EXPECT_EQ(2, n->GetState());
    EXPECT_FALSE(n->Scene()->IsEnabled()) << "nothing drawn in the frame that leaves state 1";
    tasks_->Run();
    EXPECT_TRUE(n->Scene()->IsEnabled());
    EXPECT_EQ(1, n->Scene()->QueuedCount());

    // Finish in state 2 moves to state 3 without a run. Leaving state 3 needs a run, even with no
    // text to show.
    n->Finish();
    EXPECT_EQ(3, n->GetState());
    tasks_->Run();
    EXPECT_EQ(0, n->GetState()) << "an empty second text ends state 3 on its first frame";
    EXPECT_FALSE(n->Scene()->IsEnabled());

    // The indicator can be started again from state 0. Stop, unlike Finish, goes straight to state
    // 0 and disables the scene without another run.
    n->Start();
    tasks_->Run();
    n->Stop();
    EXPECT_EQ(0, n->GetState());
    EXPECT_FALSE(n->Scene()->IsEnabled());
}

TEST_F(Loading, WavesMoveEachLetterAwayAndBack) {
    SetUpTable("abc", "de");
    NowLoading* n = Make();
    n->Start();
    tasks_->Run();  // state 2
    // The last letter starts 16 frames late and takes 24: all finish on frame 40.
    for (int f = 0; f < 40; ++f) tasks_->Run();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(-28, n->First().effects[i].x) << "letter " << i << " after the first wave";
    EXPECT_EQ(0, n->First().direction);
    for (int f = 0; f < 16; ++f) tasks_->Run();
    EXPECT_EQ(1, n->First().direction) << "the pause of 16 frames flips the direction";
    for (int f = 0; f < 41; ++f) tasks_->Run();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, n->First().effects[i].x) << "letter " << i << " back after two waves";

    n->Finish();
    // The second line drops in (12 frames, the last letter 5 later), holds
    // 60 and slides off in 10: the indicator ends after 5 + 12 + 60 + 10 frames.
    int frames = 0;
    // The limit of 200 keeps a state 3 that never ends from hanging the test: the count then
    // misses the expected 87 and fails.
    while (n->GetState() == 3 && frames < 200) {
        tasks_->Run();
        ++frames;
    }
    EXPECT_EQ(5 + 12 + 60 + 10, frames);
    EXPECT_FLOAT_EQ(0.0f, n->Second().effects[1].alpha);
}

TEST_F(Loading, AnAbsentMessageIsAnEmptyLine) {
    NowLoading* n = Make();  // no table built: both messages are null
    EXPECT_STREQ("", n->First().text);
    n->Start();
    tasks_->Run();
    // With "abc" the flip came after 40 + 16 runs; with no letters to wait for, the 16 frames of
    // the pause are enough.
    for (int f = 0; f < 16; ++f) tasks_->Run();
    EXPECT_EQ(1, n->First().direction) << "empty text: every wave is over at once, a flip each 16 frames";
}

// The start-save itself is tested with the menus that start it.
TEST(StorageTask, IsNamedPauseExemptAndIdleUntilASaveStarts) {
    CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "AppTM");
    kdcs::mc::MCTask* task = kdcs::mc::MCTask::Create(tasks, nullptr, 70000);
    ASSERT_NE(nullptr, task);
    // The buffer holds 8 characters and just the first 6 are compared, so the test says nothing
    // about what follows the name.
    char name[8];
    task->GetName(name);
    EXPECT_EQ(0, std::memcmp(name, "MCTask", 6));
    EXPECT_NE(0u, task->GetFlags() & CNextTask::kFlagPauseExempt);
    EXPECT_EQ(0, task->IsBusy());
    EXPECT_EQ(1, task->Op9());
    tasks->Release();
}

}  // namespace
