// The story scene sequence around one scene: it loads the scene, plays it,
// hands over by the scene's outcome, and leaves through the pause menu.
#include <gtest/gtest.h>

#include <string>

#include "app/GameServices.h"
#include "app/GameState.h"
#include "app/SequenceFactory.h"
#include "records/StoryInfo.h"
#include "engine/NextSequence.h"
#include "story/EventManager.h"
#include "story/StoryEventSeq.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/StoryPackWriter.h"

namespace {

class FakePause final : public kdcs::IStoryPauseMenu {
public:
    bool IsOpen() const override { return open; }
    void Open(int32_t) override { open = true; }
    void Close() override { open = false; }
    int32_t Result() const override { return result; }
    bool open = false;
    int32_t result = 0;
};

// A global, because the maker lambda in SceneRun captures nothing and can only hand out a fixed
// address. Its state lasts from test to test, so each run first sets it back to a fresh FakePause.
FakePause g_pause;

// Remembers which of its text lines the cockpit was last told to show.
class FakeCockpit final : public ICockpitManager {
public:
    ICockpitTask* GetTask(int) override { return nullptr; }
    void ResetTasks() override {}
    void SetVisible(int first, int second) override { upper = first, lower = second; }
    void SetWaitMessage(int) override {}
    // Both start as shown, so an upper of 0 proves that the sequence called SetVisible.
    int upper = 1, lower = 1;
};

// Serves one scene's files and creates the sequence that plays them. The archive must be started
// and the story records reset before the sequence exists. The destructor body deletes the
// sequences while the archive, a member, is still being served.
struct SceneRun {
    explicit SceneRun(const std::string& script) : archive("storyseq") {
        for (const kit::StoryCommonFile& f : kit::MakeStoryWindowFiles())
            EXPECT_TRUE(archive.Add("data/story/common/" + f.name, f.bytes));
        EXPECT_TRUE(archive.Add("data/story/script/yusya.lua", kit::Bytes(script.begin(), script.end())));
        EXPECT_TRUE(archive.Start());
        GetStoryInfo().Reset();
        GetStorySession().Reset();
        // Character 0 plays yusya.lua, the name under which the test's script is served.
        GetGameState().selection[0].character = 0;
        kdcs::SetStoryPauseMenuMaker([](INextTaskManager*, CNextScene*) -> kdcs::IStoryPauseMenu* { return &g_pause; });
        seq = static_cast<kdcs::StoryEventSeq*>(kdcs::StoryEventSeq::Create());
    }
    ~SceneRun() {
        kdcs::SetStoryPauseMenuMaker(nullptr);
        CNextSequence::DeleteAll();
    }
    // Runs the sequence until it has handed over; answers the frames it took.
    int Play(int limit = 400) {
        // The end is tested before each Run, so a sequence that has already finished answers 0 and
        // is not run again. WaitIdle lets file reads finish between frames, and -1 means that the
        // limit was reached without a hand-over.
        for (int f = 0; f < limit; ++f) {
            if (seq->IsEndRequested()) return f;
            seq->Run();
            NextFile::WaitIdle();
        }
        return -1;
    }
    kdtest::ServedArchive archive;
    kdcs::StoryEventSeq* seq = nullptr;
};

TEST(StorySequence, OutcomesHandOverToTheirSequences) {
    struct Case {
        const char* script;
        int32_t follower;
    };
    // The same call can lead to two places: _StageEnd without an argument goes on with the story,
    // while with 6 it goes to the stage introduction. A script that ends without any call goes to
    // the information screen.
    const Case cases[] = {
        {"function Main00A() game._BattleStart(2, 0, 5) end", SequenceId::Battle},
        {"function Main00A() game._StageEnd() end", SequenceId::Story},
        {"function Main00A() game._StageEnd(6) end", SequenceId::StageIntro},
        {"function Main00A() game._GameOver(false) end", SequenceId::GameOver},
        {"function Main00A() end", SequenceId::Information},
    };
    for (const Case& c : cases) {
        g_pause = FakePause{};
        // After a battle the mode line is on; the scene shows only the credit line.
        FakeCockpit cockpit;
        GetGameState().cockpit = &cockpit;
        SceneRun run(c.script);
        // One frame is run alone, so the two cockpit lines must be right from the very first.
        run.seq->Run();
        EXPECT_EQ(0, cockpit.upper) << c.script;
        EXPECT_EQ(1, cockpit.lower) << c.script;
        EXPECT_GE(run.Play(), 0) << c.script;
        // The cockpit is a local of this round, so the global pointer to it is cleared before it
        // goes away.
        GetGameState().cockpit = nullptr;
        EXPECT_EQ(c.follower, run.seq->Follower()) << c.script;
        if (c.follower == SequenceId::Battle) {
            // In _BattleStart(2, 0, 5) the 5 becomes the next stage and the 2 the character of the
            // second selection.
            EXPECT_EQ(5, GetGameState().nextStage);
            EXPECT_EQ(2, GetGameState().selection[1].character);
        }
    }
}

TEST(StorySequence, LeavingThroughThePauseMenuEndsOnTheInformationScreen) {
    g_pause = FakePause{};
    SceneRun run("function Main00A() while true do coroutine.yield() end end");
    for (int f = 0; f < 40; ++f) run.seq->Run();
    EXPECT_FALSE(run.seq->IsEndRequested()) << "the scene waits forever";
    g_pause.open = true;
    // With the menu open and 3 as its result the sequence leaves the scene, though the script
    // would yield forever.
    g_pause.result = 3;
    EXPECT_GE(run.Play(), 0);
    EXPECT_EQ(SequenceId::Information, run.seq->Follower());
    // A scene that ends normally also leads to the information screen, so the follower alone
    // cannot tell the two ways out apart. This flag does.
    EXPECT_EQ(0, GetStoryInfo().sceneEnded) << "the scene itself never ended";
}

}  // namespace
