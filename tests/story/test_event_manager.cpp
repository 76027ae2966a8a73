// A story scene on a served archive: the manager loads the window files and
// scripts, runs the entry under the script functions and records the
// outcome; recording tasks stand in for the event tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MusicControl.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"
#include "battle/stage/BGCharaTask.h"
#include "battle/stage/BGTask.h"
#include "engine/Math3D.h"
#include "engine/NextTask.h"
#include "engine/NextView.h"
#include "effects/EffectLists.h"
#include "effects/EffectTask.h"
#include "frontend/gallery/EndingRoll.h"
#include "story/EventManager.h"
#include "story/EventTasks.h"
#include "story/StoryEventSeq.h"
#include "tests/support/ServedArchive.h"
#include "tests/threads_audio/MusicFixture.h"
#include "tools/kit/StageWriter.h"
#include "tools/kit/StoryPackWriter.h"

using namespace kdcs::event;

namespace {

// One command as a recording task received it. Parameters are flattened to floats so that an
// expected row can be written as a plain list. In the rows below the size comes to 8 plus 4 for
// each word, so four words give 24 and a command without words gives 8.
struct Posted {
    int32_t kind, id, size;
    std::vector<float> words;  // integers and floats as numbers, pointers as 1 (set) or 0
};

// The log is shared by the recording tasks of whichever scene is running. Scene empties it twice,
// before the manager is created and again after Initialise, so a test finds what was posted from
// the first frame on.
std::vector<Posted>& Log() {
    static std::vector<Posted> log;
    return log;
}

// Answers every command with its work; busyFrames > 0 keeps it busy that long.
class RecordingTask final : public EventTask {
public:
    // Kinds 21, 27 and 28 name themselves as the owner of their work. AnyWorkBusy ends an idle
    // task through that owner, so these behave as one-shot tasks, while the other kinds leave the
    // owner null and stay.
    RecordingTask(INextTaskManager* m, int32_t kind, uint32_t priority) : EventTask(m, nullptr, priority, kind) {
        work_.owner = (kind == 21 || kind == 27 || kind == 28) ? this : nullptr;
    }
    // The command is logged before the answer is chosen, so even one that gets no work back shows
    // up in the log. A task has a single work, which means a second command returns the same
    // pointer and sets its busy state again.
    EventWork* PostCommand(const EventCommand& c) override {
        Posted p{Kind(), c.id, c.Size(), {}};
        for (int i = 0; i < c.count; ++i) {
            const EventParam& w = c.params[i];
            p.words.push_back(w.kind == EventParam::Int     ? static_cast<float>(w.i)
                              : w.kind == EventParam::Float ? w.f
                                                            : (w.p ? 1.0f : 0.0f));
        }
        Log().push_back(p);
        // The command with id 25 is answered with null although it has been logged. Tests that
        // compare whole command lists have to filter it out.
        if (c.id == 25) return nullptr;
        work_.busy = busyFrames > 0 ? 1 : 0;
        return &work_;
    }
    // With busyFrames at 3, three steps count 3, 2, 1, 0 and the third clears the busy mark. The
    // first test keeps the counter from going below zero, and it also leaves alone a busy mark
    // that a test set by hand on a task without a count.
    void Step() override {
        if (busyFrames > 0 && --busyFrames == 0) work_.busy = 0;
    }
    int32_t busyFrames = 0;
    EventWork& Work() { return work_; }
};

// The value is copied into a task of kind 4 or 27 when that task is made. It has to be set before
// the Scene is built and put back to 0 afterwards, or later scenes would get busy tasks too.
int g_busyFrames = 0;
// Kinds the game's own tasks play (the rest record).
std::vector<int32_t> g_realKinds;

struct Scene {
    // The order of the steps matters. The archive is filled before it starts serving, the story
    // records are reset before the manager exists, and the task maker is installed before Create
    // so that tasks made from there on come from it.
    explicit Scene(const std::string& script,
                   const std::string& lib = "function Wait(w) while game._EventWait(w) do coroutine.yield() end end",
                   const std::vector<std::pair<std::string, kit::Bytes>>& extra = {})
        : archive("story") {
        for (const auto& [name, bytes] : extra) EXPECT_TRUE(archive.Add(name, bytes));
        for (const kit::StoryCommonFile& f : kit::MakeStoryWindowFiles())
            EXPECT_TRUE(archive.Add("data/story/common/" + f.name, f.bytes));
        // The scene under test takes the place of this chapter's script, stored as plain text,
        // while the library goes through MakeScriptLibrary. A script can therefore call Wait only
        // because the default library defines it.
        EXPECT_TRUE(archive.Add("data/story/script/yusya.lua", kit::Bytes(script.begin(), script.end())));
        EXPECT_TRUE(archive.Add("data/story/script/script_lib.bin", kit::MakeScriptLibrary({lib})));
        EXPECT_TRUE(archive.Start());
        Log().clear();
        // Story info and session are global and keep what the previous scene wrote. Without these
        // resets a test could pass on an outcome left behind by another one.
        GetStoryInfo().Reset();
        GetStorySession().Reset();
        EventManagerTask::SetTaskMaker([](EventManagerTask& m, int32_t kind, uint32_t priority) -> EventTask* {
            // The list is looked up each time a task is made, so a test chooses real tasks by
            // filling it before its Scene. A kind that is not listed gets a recording task with no
            // resources behind it.
            if (std::find(g_realKinds.begin(), g_realKinds.end(), kind) != g_realKinds.end())
                return MakeEventTask(m, kind, priority);
            auto* t = new RecordingTask(m.GetManager(), kind, priority);
            if (kind == 4 || kind == 27) t->busyFrames = g_busyFrames;
            return t;
        });
        tasks = CNextTaskManager::Create(nullptr, "story");
        manager = EventManagerTask::Create(0, tasks, nullptr);
        // Loading goes in rounds: ask, let the pending reads finish, ask again. The bound of 1000
        // rounds keeps a file that never arrives from hanging the run, and the expectation after
        // the loop reports that case.
        for (int i = 0; i < 1000 && !manager->IsLoaded(); ++i) {
            manager->RequestLoad();
            if (!manager->IsLoaded()) NextFile::WaitIdle();
        }
        EXPECT_TRUE(manager->IsLoaded());
        manager->Initialise();
        // Drops whatever was posted while the manager was being set up. The camera reset at scene
        // start comes after this point and therefore stays as the first row of a command list.
        Log().clear();
    }
    // Tasks are released while the archive still stands, because members are destroyed only after
    // this body. Clearing the maker matters since it is static and would otherwise reach into the
    // next scene.
    ~Scene() {
        tasks->Release();
        EventManagerTask::SetTaskMaker(nullptr);
    }
    // Frames until the manager is gone (at most limit); -1 if it outlived them.
    int RunToEnd(int limit = 600) {
        for (int f = 0; f < limit; ++f) {
            bool alive = false;
            // The manager is first found by address in the task list and only then asked whether
            // it is alive, so IsAlive is called on a task that is still linked.
            for (CNextTask* t = tasks->GetHead()->GetNext(); t; t = t->GetNext()) alive |= t == manager && t->IsAlive();
            if (!alive) return f;
            tasks->Run();
        }
        return -1;
    }
    kdtest::ServedArchive archive;
    CNextTaskManager* tasks = nullptr;
    EventManagerTask* manager = nullptr;
};

// Takes a script through a whole scene and then asks the sequence which state follows. The answer
// is worked out from the global story info, which the Scene destructor leaves alone, so callers
// can still read the info after this returns.
int32_t FollowerOfScene(const std::string& script) {
    Scene s(script);
    EXPECT_GE(s.RunToEnd(), 0);
    return kdcs::StoryEventSeq::FollowerOf(kdcs::StoryEventSeq::ChooseState(GetStoryInfo()));
}

TEST(EventManager, OutcomesLeadTheSceneSequenceOn) {
    struct Case {
        const char* what;
        const char* script;
        int32_t follower;
    };
    // State 30 follows whenever the scene asked for nothing, whether it ended normally, failed or
    // had no entry. A request made before a runaway loop still counts, hence 25. In the last row a
    // plain game over alone would lead to 16, so 11 shows that the battle took precedence.
    const Case cases[] = {
        {"battle", "function Main00A() game._BattleStart(3, 1, 4, false, true) end", 11},
        {"next scene", "function Main00A() game._StageEnd() end", 25},
        {"stage change", "function Main00A() game._StageEnd(4) end", 9},
        {"game over", "function Main00A() game._GameOver(false) end", 16},
        {"retry", "function Main00A() game._GameOver(true) end", 11},
        {"none", "function Main00A() end", 30},
        {"script error", "function Main00A() error('broken scene') end", 30},
        // A runaway scene is stopped in its frame and the story goes on as after an error.
        {"endless loop", "function Main00A() coroutine.yield() while true do end end", 30},
        {"endless growth", "function Main00A() local t = {} while true do t[#t + 1] = {} end end", 30},
        {"a request, then runaway", "function Main00A() game._StageEnd() while true do end end", 25},
        {"missing entry", "function Main01A() end", 30},
        {"battle wins over game over", "function Main00A() game._GameOver(false) game._BattleStart(1, 0, 2) end", 11},
    };
    for (const Case& c : cases) EXPECT_EQ(c.follower, FollowerOfScene(c.script)) << c.what;
    // The battle request carried the battle and the "B" letter.
    FollowerOfScene("function Main00A() game._BattleStart(11, 2, 4, false, true) end");
    const StoryInfo& info = GetStoryInfo();
    // The first argument reads back one higher, 11 becoming 12, while the colour 2 and the stage 4
    // arrive as passed.
    EXPECT_EQ(12, info.opponent);
    EXPECT_EQ(2, info.opponentColour);
    EXPECT_EQ(4, info.stage);
    EXPECT_EQ(1, info.battleOption);
    EXPECT_EQ(1, info.letter);
}

// Opened in binary mode so that the script's bytes reach the archive unchanged. A missing file is
// reported by name and gives an empty string, after which the caller carries on.
std::string SampleScript(const char* name) {
    std::ifstream in(std::string(KD_DATA_DIR) + "/story/scripts/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample chapter's scenes under the limits every scene gets: each runs
// to its end without an error, and its script memory, garbage included
// (the collector stays stopped), stays far below the cap.
TEST(EventManager, TheSampleScenesRunWellInsideTheScriptLimits) {
    const std::string script = SampleScript("yusya.lua"), lib = SampleScript("script_lib.lua");
    const ScriptLimits limits;
    for (int32_t letter : {0, 1, 2}) {
        Scene s(script, lib);
        // The letter has to be set here, after the constructor, which resets the story info, and
        // before the first Run, which starts the scene.
        GetStoryInfo().letter = letter;
        size_t peak = 0;
        bool failed = false;
        int frames = 0;
        // The walk is the one of RunToEnd, repeated here because the script host has to be sampled
        // between frames. Reaching 3000 frames without a break is what the later check on the
        // frame count catches.
        for (; frames < 3000; ++frames) {
            bool alive = false;
            for (CNextTask* t = s.tasks->GetHead()->GetNext(); t; t = t->GetNext())
                alive |= t == s.manager && t->IsAlive();
            if (!alive) break;
            // The manager may have no script host at a given moment, so null frames are skipped.
            // The error mark is gathered with an or, which keeps a failure from being lost when a
            // later frame reads clean.
            if (IEventScript* host = s.manager->Script()) {
                peak = std::max(peak, host->MemoryPeak());
                failed |= host->IsError() != 0;
            }
            s.tasks->Run();
        }
        EXPECT_LT(frames, 3000) << "letter " << letter;
        EXPECT_FALSE(failed) << "letter " << letter;
        EXPECT_GT(peak, 0u);
        // The peak may take at most a sixteenth of the cap. Multiplying the peak instead of
        // dividing the cap avoids rounding.
        EXPECT_LE(peak * 16, limits.memoryCap) << "letter " << letter << ": peak " << peak;
        std::cout << "scene letter " << letter << ": script memory peak " << peak << " bytes in " << frames
                  << " frames\n";
    }
}

TEST(EventManager, StageEndThenAYieldEndsTheSceneThatFrame) {
    // The endless loop after the first yield would keep the scene alive if the request were looked
    // at only when the entry returns. Ending at the yield is what lets this script finish at all.
    Scene s("n = 0 function Main00A() game._StageSet(3, 2) game._StageEnd(4) coroutine.yield() "
            "while true do n = n + 1 coroutine.yield() end end");
    s.tasks->Run();  // scene start
    s.tasks->Run();  // the entry runs to its first yield
    EXPECT_EQ(2, s.manager->GetState()) << "the scene ends at the yield";
    EXPECT_GE(s.RunToEnd(), 0);
    const StoryInfo& info = GetStoryInfo();
    EXPECT_EQ(1, info.nextScene);
    // The argument 4 to _StageEnd is what marks the stage as changed; scene 3 and letter 2 come
    // from the _StageSet before it.
    EXPECT_EQ(1, info.stageChanged);
    EXPECT_EQ(3, info.scene);
    EXPECT_EQ(2, info.letter);
}

// Stands for a word whose value a row does not fix. NaN compares unequal even to itself, so the
// comparison has to look for it with isnan and skip the word.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

TEST(EventManager, CommandsReachTheirTasksWithTheirLayouts) {
    // Commands are compared by position, so calls and expected rows must stay in step. _Fade2(5,
    // 10), FileReadCG(19) and FileReadBustup(31) leave no row. FWindowDisp gives two, one for kind
    // 9 and one for kind 10, and BGSet gives two as well.
    Scene s(
        "function Main00A() "
        "game._Fade2(1, 10, 0.5, 0.25, 1, 1, 7, 1) game._Fade2(5, 10) "
        "game._MWMessage(5, 2, 0, false) game.MWindowDisp(true) game._TelopMessage(9, 1.5, true) "
        "game._TelopFade(false) game._MapIconDisp(3, 4) game.FWindowDisp(true) "
        "game._Question(7, 2, 11, 12, 13) game._QuestionContinue() "
        "game._EventWaitCount(15) game._SoundPlaySE(4, true, true) game._SoundPlayVoice(6) "
        "game._SoundPlayBGM(2, 30, true) game._SoundStopBGM(20) "
        "game._CameraReset(true) game._CameraMove(1, 5, 1, 2, 3, 90, 0, 0, 63) "
        "game._CameraScroll(0, 5, 10, 20, 3) game._CameraAngle(1, 2, 3, 180, 0, 0, 7) "
        "game.BustupSet(0, 2) game._BustupShow(0, true, 12, 1.0, 0.5, 1) "
        "game._BustupChange(0, 3, 6, 1, 0, -1) game._BustupKutipaku(0, 1, 4) "
        "game._BustupMoveSpeed(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, true) game._BustupScale(0, true, 8, 2, 2, 3) "
        "game._BustupStop(0, true) game._BustupAnimeEvent(0) "
        "game.BGSet(1) game._BGFadeColor(10, 1, 0.5, 0.25, 0) game._CGShow(1, true, 3, 9) "
        "game.FileReadBustup(3) game.FileReadCG(4) game._BustupGetAnimeID(0) game.FileReadVoice() "
        "game.FileReadCG(19) game.FileReadBustup(31) "
        "end");
    EXPECT_GE(s.RunToEnd(), 0);
    struct Want {
        int32_t kind, id, size;
        std::vector<float> words;
    };
    // Arguments do not always travel in script order. _Question sends its second argument, 2,
    // behind the three values 11, 12 and 13. Camera angles are given in degrees and arrive in
    // radians, 90 as about 1.5708. _BustupChange and _BustupKutipaku share command 20 and differ
    // in its last word, 0 for the first and 1 for the second.
    const Want want[] = {
        {29, 43, 12, {0}},  // the camera at scene start
        {30, 2, 32, {10, 0.25f, 1, 1, 0.5f, 7}},  // alpha first in, last out
        {4, 4, 24, {5, 2, 2.0f, 0}},
        {4, 13, 12, {1}},
        {23, 5, 20, {9, 1.5f, 1}},
        {23, 6, 12, {0}},
        {8, 7, 16, {3, 4}},
        {9, 10, 12, {1}},
        {10, 10, 12, {1}},
        {24, 41, 32, {7, 11, 12, 13, 2, 1}},
        {25, 42, 12, {1}},
        {21, 31, 12, {15}},
        {27, 32, 16, {4, 1}},
        {28, 33, 12, {6}},
        {26, 34, 20, {2, 30, 1}},
        {26, 36, 12, {20}},
        {29, 43, 12, {1}},
        {29, 44, 44, {1, 5, 1, 2, 3, 90 * 0.017453292f, 0, 0, 63}},
        {29, 45, 28, {0, 5, 10, 20, 3}},
        {29, 46, 36, {1, 2, 3, 180 * 0.017453292f, 0, 0, 7}},
        {13, 17, 12, {0}},
        {13, 19, 28, {1, 12, 1.0f, 0.5f, 1}},
        {13, 20, 32, {3, 6, 1, 0, -1, 0}},
        {13, 20, 32, {1, 4, 0, 0, -1, 1}},
        {13, 21, 48, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1}},
        {13, 28, 28, {1, 8, 2, 2, 3}},
        {13, 24, 12, {1}},
        {13, 29, 8, {}},
        {1, 14, 12, {0}},
        {1, 15, 12, {1}},
        {1, 16, 28, {10, 0.5f, 0.25f, 0, 1}},
        {3, 30, 20, {1, 9, 3}},
        {22, 38, 12, {1}},  // the portrait picture to load
        {22, 40, 16, {kAny, 0}},  // the loader request, picture slot 0
        {13, 27, 12, {0}},
        {22, 39, 12, {kAny}},
    };
    // The two filtered ids are posted by the manager's own running and not by a call in the
    // script, so they would shift the positions of the rows.
    std::vector<Posted> got;
    for (const Posted& p : Log())
        if (p.id != 25 && p.id != 1) got.push_back(p);  // the order and end-of-scene posts
    // This has to stop the test and not just report, because the loop below indexes the expected
    // rows by the position in the log.
    ASSERT_EQ(std::size(want), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(want[i].kind, got[i].kind) << "command " << i;
        EXPECT_EQ(want[i].id, got[i].id) << "command " << i;
        EXPECT_EQ(want[i].size, got[i].size) << "command " << i;
        // The word counts must agree before the inner loop, which uses one index for both lists.
        ASSERT_EQ(want[i].words.size(), got[i].words.size()) << "command id " << got[i].id;
        for (size_t k = 0; k < got[i].words.size(); ++k) {
            if (std::isnan(want[i].words[k])) continue;
            EXPECT_FLOAT_EQ(want[i].words[k], got[i].words[k]) << "command id " << got[i].id << " word " << k;
        }
    }
}

// Results come back through the telop's message number: 1 true, 0 false.
std::vector<float> Reports() {
    std::vector<float> r;
    for (const Posted& p : Log())
        if (p.id == 5) r.push_back(p.words[0]);
    return r;
}

// Collects the stages in list order. A stage that has been released can stay linked for a while,
// so the alive check is needed to leave it out.
std::vector<BGTask*> LiveStages(CNextTaskManager* tasks) {
    std::vector<BGTask*> out;
    for (CNextTask* t = tasks->GetHead()->GetNext(); t; t = t->GetNext())
        if (auto* stage = dynamic_cast<BGTask*>(t); stage && stage->IsAlive()) out.push_back(stage);
    return out;
}

// A story scene loads stages as backgrounds: each takes a free slot of two
// and is read and built by the resource reader, with no fighters about; the
// background shows the slot's stage and releasing the backgrounds ends both.
TEST(EventManager, FileReadBGLoadsAStageIntoAFreeBackgroundSlot) {
    BGCharaTask::SortActionTable();
    // Only this stage gets a file in the archive. Its two objects are what the count of built
    // objects is compared with, so adding a box here changes that expectation too.
    kit::StageSpec town;
    town.objects.push_back({"ground", -1, -1, 2, kit::StageBox({180, 1, 140}, {0, -1, 60}, 0xFF406080u), {}});
    town.objects.push_back({"prop", -1, -1, 2, kit::StageBox({12, 14, 12}, {-70, 14, 90}, 0xFFC08040u), {}});
    // FileReadBG returns a wait handle and a slot number, or nil for both when it refuses. The
    // first two loads take slots 0 and 1, the third finds none free, and after BGRelease the
    // numbers 12 and -1 are refused before stage 1 gets slot 0 again.
    Scene s(
        "function R(v) game._TelopMessage(v, 0, false) end "
        "function Main00A() "
        "local w0, s0 = game.FileReadBG(1) Wait(w0) R(s0) "
        "local w1, s1 = game.FileReadBG(7) Wait(w1) R(s1) "
        "local w2, s2 = game.FileReadBG(3) R(w2 == nil and s2 == nil and 1 or 0) "
        "game.BGRelease() "
        "local w3, s3 = game.FileReadBG(12) R(w3 == nil and 1 or 0) "
        "local w4, s4 = game.FileReadBG(-1) R(w4 == nil and 1 or 0) "
        "local w5, s5 = game.FileReadBG(1) Wait(w5) R(s5) "
        "game.BGSet(0) game._BGDispGob(false) "
        "while true do coroutine.yield() end "
        "end",
        "function Wait(w) while game._EventWait(w) do coroutine.yield() end end",
        {{"data/bg/town.bin", kit::WriteStage(town)}});
    // The resource reader does the loading; the rest stay recorded.
    EventManagerTask::SetTaskMaker([](EventManagerTask& m, int32_t kind, uint32_t priority) -> EventTask* {
        // This maker replaces the one the Scene constructor installed, so it has to be set after
        // the Scene is built and before the first Run. The Scene destructor clears it like the
        // other.
        if (kind == 22) return new EventResourceReaderEventTask(m.GetManager(), nullptr, priority, kind);
        if (kind == 0 || kind == 1) return new EventBGTask(m.GetManager(), nullptr, priority, kind);
        return new RecordingTask(m.GetManager(), kind, priority);
    });
    std::vector<std::string> names;
    size_t built = 0;
    // Six reports mean that the script has passed its last wait. The limit of 400 frames stops the
    // loop when a load never ends, and the comparison of reports then fails.
    for (int f = 0; f < 400 && Reports().size() < 6; ++f) {
        s.tasks->Run();
        // Each frame sees the loads it asked for, however busy the machine.
        NextFile::WaitIdle();
        // Names and object counts are gathered while the frames run because the script releases
        // these stages again. Each name is kept once, in the order of first sight, so reloading
        // the town adds nothing.
        for (BGTask* stage : LiveStages(s.tasks)) {
            if (std::find(names.begin(), names.end(), stage->GetBaseName()) == names.end())
                names.push_back(stage->GetBaseName());
            if (stage->IsInitialised()) built = std::max(built, stage->Objects().size());
        }
    }
    // Slots 0 and 1, then none free; after the release slot 0 again; stage
    // numbers outside 0..11 load nothing.
    EXPECT_EQ((std::vector<float>{0, 1, 1, 1, 1, 0}), Reports());
    EXPECT_EQ((std::vector<std::string>{"town", "water"}), names) << "stages 1 and 7, by name";
    EXPECT_EQ(2u, built) << "the town's two objects, built by the reader";
    // The extra frames give the released stages time to leave the list and the background time to
    // pick up slot 0 and the display switch.
    for (int f = 0; f < 5; ++f) s.tasks->Run();
    const std::vector<BGTask*> live = LiveStages(s.tasks);
    ASSERT_EQ(1u, live.size()) << "the released stages are gone; the reloaded town stays";
    EXPECT_TRUE(live[0]->IsInitialised());
    EXPECT_EQ(0, live[0]->gobDisplay) << "the background wrote the stage's display switch";
    // The background holds the slot's stage and hid it.
    EventBGTask* background = nullptr;
    for (CNextTask* t = s.tasks->GetHead()->GetNext(); t; t = t->GetNext())
        if (auto* b = dynamic_cast<EventBGTask*>(t); b && b->IsAlive()) background = b;
    ASSERT_NE(nullptr, background);
    EXPECT_EQ(live[0], background->Stage());
    EXPECT_EQ(0, background->Shown());
}

TEST(EventManager, HandlesWaitsAndBadArguments) {
    // Has to come before the Scene, since the tasks take their count when they are made.
    g_busyFrames = 3;
    // R turns true into 1 and false into 0 and passes numbers through. It has one parameter, so of
    // several results it reports the first: the success flag of pcall, or the width 1280 from
    // ScreenSize. The sound counts 3 because its task needs three steps to become idle and the
    // loop yields once for each.
    Scene s(
        "function R(v) game._TelopMessage(v == true and 1 or (v == false and 0 or v), 0, false) end "
        "function Main00A() "
        "local a, b = game._MWMessage(5, 2, 0, true) R(a ~= nil and b ~= nil) "
        "local c, d = game._MWMessage(5, 2, 0, false) R(d == nil) "
        "local se = game._SoundPlaySE(1, false, true) local n = 0 "
        "while game._EventWait(se) do n = n + 1 coroutine.yield() end R(n) "
        "coroutine.yield() coroutine.yield() "
        "R(game._EventWait(se)) "
        "game._ScriptFlagSet(200, true) R(game._ScriptFlagCheck(200)) game._ScriptFlagSet(3, true) "
        "R(game._ScriptFlagCheck(3)) "
        "local none = game._Fade2(5, 10) R(game._EventWait(none)) "
        "R(game._QuestionWait(none)) "
        "game._StageSet(4, 9) "
        "game.test() game.IsInput() game._BustupShow(9, true) game._BustupShow(-3) game._CGShow(7) "
        "R(pcall(game._EventWait, {})) R(pcall(game._StageEnd, nil)) "
        "R(game.ScreenSize()) "
        "end");
    EXPECT_GE(s.RunToEnd(), 0);
    g_busyFrames = 0;
    // Two handles while the text types with wait, one without; the sound is
    // waited out in three frames and its task is gone afterwards; flag 200 is
    // ignored; a null handle and a missing one count as done (the question
    // answers its index -1); bad arguments raise nothing.
    EXPECT_EQ((std::vector<float>{1, 1, 3, 0, 0, 1, 0, -1, 1, 1, 1280}), Reports());
    const StoryInfo& info = GetStoryInfo();
    EXPECT_TRUE(info.IsFlagSet(3));
    EXPECT_FALSE(info.IsFlagSet(200));
    EXPECT_EQ(1, info.nextScene) << "the _StageEnd called through pcall still asks for the next scene";
    EXPECT_EQ(4, info.scene);
    EXPECT_EQ(0, info.letter) << "a letter outside 0..2 is ignored";
}

TEST(EventManager, AnyWorkBusyKillsIdleOneShotOwners) {
    Scene s("function Main00A() end");
    // These tasks are made directly on the scene's task list, past the maker, so their busyFrames
    // stay 0 and their works start idle.
    RecordingTask* wait = new RecordingTask(s.tasks, 21, 1000);
    RecordingTask* sound = new RecordingTask(s.tasks, 27, 1000);
    RecordingTask* window = new RecordingTask(s.tasks, 4, 1000);
    // The query has a side effect: besides answering 0 it ends the idle tasks that own their work,
    // which is why the alive checks come after it.
    EXPECT_EQ(0, AnyWorkBusy());
    EXPECT_FALSE(wait->IsAlive());
    EXPECT_FALSE(sound->IsAlive());
    EXPECT_TRUE(window->IsAlive()) << "a standing task has no owner on its work";
    // The handle is taken while the dead task still exists. After the Run only the handle is
    // looked up and the task itself is no longer touched, just as a script may hold on to a handle
    // for longer than its task lives.
    const void* stale = wait->Work().Handle();
    s.tasks->Run();
    EXPECT_EQ(nullptr, EventWork::FromHandle(stale)) << "the dead task's handle reads as none";
    window->Work().busy = 1;
    EXPECT_EQ(1, AnyWorkBusy());
    // An address that belongs to no work must read as none, so a wrong value from a script cannot
    // be mistaken for a work.
    EXPECT_EQ(nullptr, EventWork::FromHandle(reinterpret_cast<void*>(uintptr_t{0x12345})));
}

TEST(EventManager, PortraitOrderShifts) {
    // The list gives, for each drawing position, the index of the portrait expected there. Moving
    // portrait 0 by 1 swaps it with its neighbour, by 3 puts it last, and by 5 stops at the end
    // with the same result. A shift of -1 from the first place changes nothing.
    struct Case {
        int32_t shift;
        std::vector<int> order;
    };
    const Case cases[] = {{3, {1, 2, 3, 0}}, {5, {1, 2, 3, 0}}, {-1, {0, 1, 2, 3}}, {1, {1, 0, 2, 3}}};
    for (const Case& c : cases) {
        // A new scene for each case, because a change of order is kept and the next shift would
        // start from the altered order.
        Scene s("function Main00A() end");
        RecordingTask* p[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = new RecordingTask(s.tasks, 11, 1000);
            s.manager->SetPortrait(i, p[i]);
        }
        // With a delay of 0 the new order is in place when the call returns; the loop below reads
        // it without running a frame.
        PortraitOrderWork* w = s.manager->QueuePortraitOrder(0, c.shift, 0);
        EXPECT_NE(nullptr, w);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[c.order[i]], s.manager->DrawOrder(i)) << "shift " << c.shift;
        EXPECT_EQ(nullptr, s.manager->DrawOrder(4));
    }
    // A delayed change waits its frames; a queue of ten pending changes refuses the eleventh.
    Scene s("function Main00A() end");
    for (int i = 0; i < 2; ++i) s.manager->SetPortrait(i, new RecordingTask(s.tasks, 11, 1000));
    // The delay of 2 lets two runs of the queue pass without effect, and the third one makes the
    // change. The work stays busy until then, so a script can wait on it.
    PortraitOrderWork* later = s.manager->QueuePortraitOrder(0, 1, 2);
    ASSERT_NE(nullptr, later);
    EXPECT_TRUE(later->IsBusy());
    // The change above already takes one of the ten places, so nine more fill the queue. Their
    // delay of 100 keeps them pending through the three runs below.
    for (int i = 0; i < 9; ++i) EXPECT_NE(nullptr, s.manager->QueuePortraitOrder(1, 1, 100));
    EXPECT_EQ(nullptr, s.manager->QueuePortraitOrder(1, 1, 100));
    EventTask* first = s.manager->DrawOrder(0);
    s.manager->RunPortraitOrder();
    s.manager->RunPortraitOrder();
    EXPECT_EQ(first, s.manager->DrawOrder(0));
    s.manager->RunPortraitOrder();
    EXPECT_EQ(first, s.manager->DrawOrder(1));
    EXPECT_FALSE(later->IsBusy());
}

TEST(EventManager, ShakesReachEveryPortraitAndEffectsSpawnAtMostFifty) {
    // The spawner keeps a reference to this counter, so it has to be cleared before the test
    // returns.
    int spawned = 0;
    EventManagerTask::SetEffectSpawner([&](EventManagerTask&, const StoryEffectSlot&) { ++spawned; });
    // A shake returns one handle for each portrait it reaches. The first call passes 0 where the
    // second passes a mask and reaches the three portraits set, so the sum is 3. The mask 8 is bit
    // 3 and picks the portrait in slot 3. The 60 effects are queued in a single frame, which is
    // where the limit of 50 applies.
    Scene s(
        "function Main00A() "
        "game.BustupSet(0, 0) game.BustupSet(3, 1) game.BustupSet(5, 2) "
        "local a, b, c, d = game._ShakeStart(2, 0, 0, -1, 5, 1, 4, 4, 10, 10) "
        "n = (a and 1 or 0) + (b and 1 or 0) + (c and 1 or 0) + (d and 1 or 0) "
        "local x = game._ShakeStart(2, 8, 0, -1, 5, 7, 4, 4, 0, 0) "
        "game._TelopMessage(n, 0, false) game._TelopMessage(x and 1 or 0, 0, false) "
        "for i = 1, 60 do game.Effect(i) end "
        "coroutine.yield() "
        "end");
    EXPECT_GE(s.RunToEnd(), 0);
    EventManagerTask::SetEffectSpawner(nullptr);
    EXPECT_EQ((std::vector<float>{3, 1}), Reports()) << "three portraits, then the one of mask bit 3";
    EXPECT_EQ(50, spawned);
    ASSERT_NE(nullptr, s.manager->Portrait(3));
    EXPECT_TRUE(s.manager->Portrait(3)->Shake().IsActive());
}

TEST(EventManager, TheFunctionTableHasItsRowsInOrder) {
    // The spot checks are spread over the table so that a shifted block shows. A row inserted at
    // 20, for example, would leave the first three names right and break every one from 48 on.
    const EventInstructionEntry* t = ScriptFunctionTable();
    EXPECT_STREQ("test", t[0].name);
    EXPECT_STREQ("_BattleStart", t[5].name);
    EXPECT_STREQ("_MWMessage", t[17].name);
    EXPECT_STREQ("_ShakeStart", t[48].name);
    EXPECT_STREQ("FileReadEnding", t[68].name);
    EXPECT_STREQ("Effect", t[71].name);
    EXPECT_STREQ("_BGMSetAutoFade", t[95].name);
    for (int i = 0; i < kScriptFunctionCount; ++i) EXPECT_NE(nullptr, t[i].handler) << i;
}

}  // namespace

namespace {

// A voice of the scene steers the music to 0.45 over 60 frames while it
// plays and back to full once it has ended; with auto-fade off, not at all.
std::vector<float>& Steers() {
    // Holds the music targets in the order they were asked for. It is static so that the fader
    // needs no capture, which also means each pass has to clear it before measuring.
    static std::vector<float> v;
    return v;
}

TEST(EventManager, AVoiceLowersTheMusicWhileItPlays) {
    EventManagerTask::SetMusicFader([](float target, uint32_t frames) {
        EXPECT_EQ(60u, frames);
        Steers().push_back(target);
        return 0;
    });
    for (bool autoFade : {true, false}) {
        Scene s(autoFade ? "function Main00A() while true do coroutine.yield() end end"
                         : "function Main00A() game._BGMSetAutoFade(false) while true do coroutine.yield() end end");
        // One second of voice, read as the resource reader would.
        const kit::Bytes bank = kit::MakeToneBank({330.0}, 1.0);
        // The bank has to be in the voice slot's buffer before MakeVoiceBank is called. Data and
        // size belong together and are both set here.
        NextBuffer& f = s.manager->Resources().File(StoryResourceSet::kVoiceSlot);
        f.data = static_cast<uint8_t*>(std::malloc(bank.size()));
        f.size = static_cast<int32_t>(bank.size());
        std::copy(bank.begin(), bank.end(), f.data);
        ASSERT_TRUE(s.manager->Resources().MakeVoiceBank(nullptr));
        // The first Run starts the scene and the second takes the entry to its first yield. Only
        // then has _BGMSetAutoFade(false) taken effect, so the voice must not start earlier.
        s.tasks->Run();
        s.tasks->Run();
        Steers().clear();
        s.manager->Resources().VoiceBank().Play(0, false);
        std::vector<float> perFrame;
        for (int frame = 0; frame < 80; ++frame) {
            s.tasks->Run();
            // Keeps the latest target after each frame, with -1 while none has been asked for. A
            // real target is 0.45 or 1, so the two cannot be confused.
            perFrame.push_back(Steers().empty() ? -1.0f : Steers().back());
        }
        if (autoFade) {
            // The samples are set well apart from the changes: frame 1 just after the start, 55
            // shortly before the voice's 60 frames are over, and 75 clearly after them.
            EXPECT_FLOAT_EQ(0.45f, perFrame[1]);
            EXPECT_FLOAT_EQ(0.45f, perFrame[55]) << "the voice still plays";
            EXPECT_FLOAT_EQ(1.0f, perFrame[75]) << "it ended after its 60 frames";
        } else {
            // With auto-fade off a steer to full level is still accepted, since it leaves the
            // music as it was. What must not appear is the target 0.45.
            EXPECT_TRUE(Steers().empty() || Steers().back() == 1.0f);
            EXPECT_EQ(std::count(Steers().begin(), Steers().end(), 0.45f), 0);
        }
    }
    EventManagerTask::SetMusicFader(nullptr);
}

}  // namespace

namespace {

// The bars fill the 24 rows above and below the 720-row layout of the
// 1280 x 768 frame, whatever the window's size.
TEST(EventManager, TheLetterboxCoversTheRowsOutsideTheLayout) {
    Scene s("function Main00A() end");
    EXPECT_EQ(24, s.manager->LetterboxRows());
    const NextScreenVertex* top = s.manager->TopBar().Vertices();
    const NextScreenVertex* bottom = s.manager->BottomBar().Vertices();
    // Vertices 0 and 3 are opposite corners, so their difference gives a bar's height and width.
    // The bottom bar begins 744 rows below the top one, which is 768 less its own 24 rows.
    EXPECT_FLOAT_EQ(24.0f, top[3].y - top[0].y);
    EXPECT_FLOAT_EQ(1280.0f, top[3].x - top[0].x);
    EXPECT_FLOAT_EQ(744.0f, bottom[0].y - top[0].y);
    EXPECT_EQ(0xFF000000u, top[0].color);
}

// Checkpoints raise the first reward at half the story, the second at 90 %,
// each once.
TEST(EventManager, CheckPointsGrantTheRewardsOnce) {
    UnlockRecord& u = GetUnlockRecord();
    // The unlock record and the notices are global. Both are emptied before the scene, so that the
    // rewards can only come from it, and again at the end for the tests that follow.
    u.Reset();
    kdcs::secret::KDCSSecretRelease& notices = kdcs::secret::GetSecretRelease();
    for (int32_t& f : notices.flags) f = 0;
    std::string calls;
    const int total = kStoryCheckpointTotals[0];
    // Passes every checkpoint from 0 to the total less one, so the story is complete and both
    // reward thresholds are crossed on the way.
    for (int i = 0; i < total; ++i) calls += "game.CheckPoint(" + std::to_string(i) + ") ";
    // The numbers -1 and 500 are passed first; the scene has to go on after them and still finish
    // with a completion of 100.
    Scene s("function Main00A() game.CheckPoint(-1) game.CheckPoint(500) " + calls + " end");
    EXPECT_GE(s.RunToEnd(), 0);
    EXPECT_EQ(1, u.Secret(2)) << "colour 4 of character 0";
    EXPECT_EQ(1, u.Secret(17)) << "colour 5";
    EXPECT_EQ(1, notices.flags[0]);
    EXPECT_EQ(1, notices.flags[12]);
    EXPECT_FLOAT_EQ(100.0f, u.GetCharaCompletion(0));
    u.Reset();
    for (int32_t& f : notices.flags) f = 0;
}

}  // namespace

namespace {

// The progress functions write the story record as the scene asks.
TEST(EventManager, ProgressFunctionsWriteTheStoryRecord) {
    UnlockRecord& u = GetUnlockRecord();
    u.Reset();
    // Starts from values that differ from the expected 0 and 1, so the final checks can only hold
    // if the scene wrote both selectors.
    kdcs::GetStoryEndingSelectors() = {5, 0};
    // _StageSet(10, 0) followed by _StageInc tests the upper end of the scene number. The two
    // telop messages carry the answers of the branch check and of the wait on the staff roll, in
    // that order.
    Scene s(
        "function Main00A() "
        "game.FileReadEnding() "
        "game._BattleNext(11, 2, 5) game.PlayerColorSet(3) game._StageSet(10, 0) game._StageInc() "
        "game._StoryBranch(0x200, 7) game._TelopMessage(game._StoryBranchCheck(1, 0) and 1 or 0) "
        "game._PauseIgnore(true) game._BGMLock(true) game.SecretUnlock(40) "
        "local roll = game._StaffRollStart() game._TelopMessage(game._EventWait(roll) and 1 or 0) "
        "game._ShakeAllStart(0, -1, 0, 2, 3, 0, 1, 1) game._ShakeAllChange(0, 1, 1, 1, 4, 4) "
        "game._ShakeAllEnd(0) "
        "game._StageEnd() "
        "end");
    EXPECT_GE(s.RunToEnd(), 0);
    const StoryInfo& info = GetStoryInfo();
    // As with _BattleStart, the opponent 11 is stored as 12, while the colour and the stage are
    // kept as given.
    EXPECT_EQ(12, info.chainedOpponent);
    EXPECT_EQ(2, info.chainedColour);
    EXPECT_EQ(5, info.chainedStage);
    EXPECT_EQ(1, info.chainedPending);
    EXPECT_EQ(3, info.colour);
    EXPECT_EQ(10, info.scene) << "the scene number stops at 10";
    EXPECT_EQ(0x200, info.pendingCondition);
    EXPECT_EQ(7, info.thresholds[1]);
    EXPECT_EQ(1, info.pauseIgnore);
    EXPECT_EQ(1, GetStorySession().bgmLock);
    EXPECT_EQ(1, u.Secret(40));
    EXPECT_EQ((std::vector<float>{1, 0}), Reports()) << "the branch check, then the staff roll that is done";
    EXPECT_FALSE(kdcs::event::GlobalShake().IsActive()) << "_ShakeAllEnd(0) stops the scene's shake at once";
    EXPECT_EQ(0, kdcs::GetStoryEndingSelectors().character) << "the roll shows the scene's story character";
    EXPECT_EQ(1, kdcs::GetStoryEndingSelectors().variant) << "and its story picture";
    // The selectors and the unlock record are global, so they are emptied again for the tests that
    // follow.
    kdcs::GetStoryEndingSelectors() = {};
    u.Reset();
}

// The effect functions build the request the next Effect queues.
TEST(EventManager, EffectFunctionsFillTheQueuedRequest) {
    std::vector<StoryEffectSlot> spawned;
    // Stores a copy of each slot, because the spawner receives a reference and the checks run
    // after the scene has ended.
    EventManagerTask::SetEffectSpawner([&](EventManagerTask&, const StoryEffectSlot& slot) { spawned.push_back(slot); });
    // The last argument of the vector calls is a mask with 1 for x, 2 for y and 4 for z.
    // _EffectPos(1, 2, 3, 5) therefore sets x and z and leaves y at 0, and _EffectSpeed(4, 5, 6,
    // 2) sets y alone.
    Scene s(
        "function Main00A() "
        "game._EffectStack() game._EffectPosBase(3, 2, 7) game._EffectPos(1, 2, 3, 5) "
        "game._EffectDir(90, 45, 0, 3) game._EffectSpeed(4, 5, 6, 2) game._EffectScale(2, 2, 2, 7) "
        "game.EffectScreenRot(180) game._EffectScreenOffset(8, 9, 2) game.EffectScreenView(true) "
        "game.EffectFrame(30) game._EffectDirFlag(true) game.EffectExParam(2, 9) game.EffectExParam(9, 1) "
        "game._EffectColor(1, 0.5, 1, 0, 1, true, 13) game._EffectColor(2, 1, 1, 1, 1, true, 15) "
        "game._EffectSetTime(4, 12) game._EffectSetTime(5, 99) game._EffectSetPri(0, 3) game._EffectSetPri(2, 6) "
        "game.EffectSetAttach(1, 2, 3, 4, 3) game.EffectSetOffset(1, 1, 1, 4) game.EffectSetDispAlways(true) "
        "game.Effect(17) game._EffectStack() game.Effect(18) "
        "coroutine.yield() end");
    EXPECT_GE(s.RunToEnd(), 0);
    EventManagerTask::SetEffectSpawner(nullptr);
    ASSERT_EQ(2u, spawned.size());
    const StoryEffectSlot& a = spawned[0];
    EXPECT_EQ(3, a.placement);
    EXPECT_EQ(2, a.portrait);
    EXPECT_EQ(7, a.axes);
    EXPECT_EQ(17, a.event.effect);
    EXPECT_FLOAT_EQ(1.0f, a.event.position[0]);
    EXPECT_FLOAT_EQ(0.0f, a.event.position[1]) << "which 5 leaves y";
    EXPECT_FLOAT_EQ(3.0f, a.event.position[2]);
    EXPECT_FLOAT_EQ(90.0f * 0.017453292f, a.event.rotation[0]);
    EXPECT_FLOAT_EQ(45.0f * 0.017453292f, a.event.rotation[1]);
    EXPECT_FLOAT_EQ(5.0f, a.event.velocity[1]);
    EXPECT_FLOAT_EQ(0.0f, a.event.velocity[0]);
    EXPECT_FLOAT_EQ(180.0f * 0.017453292f, a.event.roll);
    EXPECT_FLOAT_EQ(0.0f, a.event.screenOffset[0]);
    EXPECT_FLOAT_EQ(9.0f, a.event.screenOffset[1]);
    EXPECT_EQ(1, a.event.screenView);
    // EffectFrame writes the first timing word and _EffectSetTime the word it names, so 30 and 12
    // end up in different places of the same array.
    EXPECT_EQ(30, a.event.timing[0]);
    EXPECT_EQ(12, a.event.timing[4]);
    EXPECT_EQ(0, a.event.direction) << "the flag is stored inverted";
    EXPECT_FLOAT_EQ(9.0f, a.event.exParams[2]);
    // Which 13 = bytes A, G, B: A from 0.5 x 255 = 127, G 0, B 255; R keeps its 255.
    EXPECT_EQ(0x7FFF00FFu, a.event.colours[1]);
    EXPECT_EQ(0xFFFFFFFFu, a.event.colours[0]);
    // The three words are not treated alike: the 3 given for word 0 reads back as 30000, while the
    // 6 given for word 2 is stored unchanged.
    EXPECT_EQ(30000, a.event.priorityWords[0]);
    EXPECT_EQ(500, a.event.priorityWords[1]) << "the factory argument is 500 when spawned";
    EXPECT_EQ(6, a.event.priorityWords[2]);
    // The mask 3 of EffectSetAttach lets the first two values through, so the third stays 0. In
    // the same way the mask 4 of EffectSetOffset sets z alone.
    EXPECT_EQ(1, a.event.attach[0]);
    EXPECT_EQ(2, a.event.attach[1]);
    EXPECT_EQ(0, a.event.attach[2]);
    EXPECT_FLOAT_EQ(1.0f, a.event.attachOffset[2]);
    EXPECT_EQ(1, a.event.alwaysShown);
    const StoryEffectSlot& b = spawned[1];
    EXPECT_EQ(1, b.placement) << "_EffectStack resets to placement 1";
    EXPECT_EQ(18, b.event.effect);
    EXPECT_FLOAT_EQ(24.0f, b.event.position[1]) << "screen placement moves below the top bar";
}

}  // namespace

// Placed through the story's default view: a screen point (placement 1, the
// layout's rows below the top bar) lands where the view shows it, at the
// reference depth; placement 0 starts from the portrait's base point and
// takes its facing; placement 2 keeps a world point under the default eye.
TEST(EventManager, EffectsArePlacedThroughTheView) {
    CNextView view;
    view.CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0.0f, 1.0f};
    view.aspect = 1280.0f / 768.0f;
    kdcs::event::SetStoryDefaultView(view);
    const m3d::Vec3 reference{0.0f, 0.0f, kdcs::event::StoryReferenceDepth()};
    // The test runs a round trip. A point at the reference depth is projected to its pixel, the
    // script places an effect at that pixel, and the effect has to come back to the point (0, 0,
    // depth).
    const m3d::Vec3 at = m3d::Project(reference, view.CurrentViewport(), view.projection, view.view, m3d::Mat4::Identity());
    std::vector<StoryEffectSlot> spawned;
    EventManagerTask::SetEffectSpawner([&](EventManagerTask&, const StoryEffectSlot& slot) { spawned.push_back(slot); });
    // The manager is handed the address of a local view, so it has to be cleared before the view
    // goes out of scope.
    EventManagerTask::SetEffectView(&view);
    // Scripts count rows from the top of the layout, so the 24 rows of the top bar are taken off
    // before the value goes in. to_string writes six decimals, one reason why the result is
    // compared with a tolerance.
    const std::string x = std::to_string(at.x), y = std::to_string(at.y - 24.0f);
    Scene s("function Main00A() "
            "game._EffectStack() game._EffectPos(" + x + ", " + y + ", 0, 3) game._EffectPosBase(1, 0, 3) game.Effect(1) "
            "game._EffectStack() game._EffectPos(1, 2, 3, 7) game._EffectPosBase(2, 0, 7) game.Effect(2) "
            "game.BustupSet(0, 0) game._BustupPosSet(0, " + std::to_string(at.x) + ", " + std::to_string(at.y - 24.0f) +
            ", 3) game._EffectStack() game._EffectPosBase(0, 0, 0) game.Effect(3) "
            "coroutine.yield() end");
    EXPECT_GE(s.RunToEnd(), 0);
    EventManagerTask::SetEffectSpawner(nullptr);
    EventManagerTask::SetEffectView(nullptr);
    ASSERT_EQ(3u, spawned.size());
    const float* screen = spawned[0].event.position;
    EXPECT_NEAR(0.0f, screen[0], 0.05f);
    EXPECT_NEAR(0.0f, screen[1], 0.05f);
    EXPECT_NEAR(reference.z, screen[2], 0.05f) << "the screen point at the reference depth";
    const float* world = spawned[1].event.position;
    EXPECT_NEAR(1.0f, world[0], 1e-4f);
    EXPECT_NEAR(2.0f, world[1], 1e-4f);
    EXPECT_NEAR(3.0f, world[2], 1e-4f);
    EXPECT_EQ(0, spawned[2].event.direction) << "the recording portrait faces 0";
    EXPECT_TRUE(std::isfinite(spawned[2].event.position[0]));
}

namespace {

// Mean square of the left channel against the music track's own, in dB.
double MusicLevelDb(const std::vector<int16_t>& out, const kit::DecodedPcm& ref) {
    double got = 0, want = 0;
    size_t n = 0, m = 0;
    // The mix is interleaved stereo, so steps of two stay on the left channel. The reference is
    // stepped by its own channel count.
    for (size_t i = 0; i < out.size(); i += 2, ++n) got += double(out[i]) * out[i];
    for (size_t i = 0; i < ref.samples.size(); i += ref.channels, ++m) want += double(ref.samples[i]) * ref.samples[i];
    if (n == 0 || m == 0 || want <= 0) return -100.0;
    return 10 * std::log10((got / double(n)) / (want / double(m)));
}

}  // namespace

// The music on an offline device, a silent voice of a second and a half on the
// same one: while the voice plays the mix carries the music at 0.45 (-6.9 dB),
// and at full level again once the voice has ended. The fade takes 60 frames
// for the full range, so 0.55 of it is done 33 frames after the voice starts
// or ends; the voice ends near frame 75.
TEST(EventManager, TheOfflineMixHoldsTheMusicAt045WhileAVoicePlays) {
    using namespace musictest;
    CNextSound sound;
    ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2));
    ASSERT_EQ(0, LoadBGMList(&sound, ThePack().path.c_str()));
    ASSERT_EQ(0, PlayBGM(kLoopTrack, true));
    // The stream starts on a worker, so playing is waited for and not assumed once PlayBGM has
    // returned.
    ASSERT_TRUE(WaitFor([] { return GetBGMStream().IsPlaying(); }));
    PacedOutput output{sound, GetBGMStream()};
    const kit::DecodedPcm& ref = ThePack().reference[kLoopTrack];
    {
        // The scene lives in its own block so that its voice bank, made on this sound device, is
        // gone before the music is closed and the device is destroyed.
        Scene s("function Main00A() while true do coroutine.yield() end end");
        // A frequency of 0 makes a voice without sound. The mix then contains the music alone, and
        // its level can be measured while the voice plays.
        const kit::Bytes bank = kit::MakeToneBank({0.0}, 1.5);
        NextBuffer& f = s.manager->Resources().File(StoryResourceSet::kVoiceSlot);
        f.data = static_cast<uint8_t*>(std::malloc(bank.size()));
        f.size = static_cast<int32_t>(bank.size());
        std::copy(bank.begin(), bank.end(), f.data);
        ASSERT_TRUE(s.manager->Resources().MakeVoiceBank(&sound));
        // Each game frame mixes 20 ms of output, once the worker has passed
        // the frame's music volume on to the mix.
        auto frame = [&] {
            // The scene sets its target first, then the fade moves one step towards it, and only
            // then is output mixed. In another order a frame's sound would carry the volume of the
            // frame before.
            s.tasks->Run();
            UpdateBGMFade();
            EXPECT_TRUE(WaitFor([] { return GetBGMStream().VolumeApplied(); })) << "the volume never reached the mix";
            return output.Render(2 * PacedOutput::kChunk);
        };
        std::vector<int16_t> before, held, after;
        // The first five frames are thrown away so that the measurement starts on settled output.
        for (int i = 0; i < 10; ++i) {
            const std::vector<int16_t> out = frame();
            if (i >= 5) before.insert(before.end(), out.begin(), out.end());
        }
        EXPECT_NEAR(0.0, MusicLevelDb(before, ref), 0.5) << "the music alone";
        s.manager->Resources().VoiceBank().Play(0, false);
        // The way back up is measured from the frame the scene saw the voice
        // end, which the device's worker decides.
        int ended = -1;
        // The loop stops once 20 frames of recovered music are collected, each of two chunks of
        // two channels. The limit of 200 frames ends it if the voice never stops.
        for (int i = 0; i < 200 && after.size() < 20 * 2 * PacedOutput::kChunk * 2; ++i) {
            const std::vector<int16_t> out = frame();
            // By frame 40 the 33 frames of fading down are over, and frame 69 still lies before
            // the voice's end near 75, so this window holds the lowered level alone.
            if (i >= 40 && i < 70) held.insert(held.end(), out.begin(), out.end());
            if (ended < 0 && !s.manager->Resources().AnyVoicePlaying()) ended = i;
            // The way up needs 33 frames from the end of the voice; starting at 43 leaves ten
            // frames to spare.
            if (ended >= 0 && i >= ended + 43) after.insert(after.end(), out.begin(), out.end());
        }
        ASSERT_GE(ended, 70) << "the voice plays its second and a half";
        ASSERT_FALSE(after.empty());
        EXPECT_NEAR(20 * std::log10(0.45), MusicLevelDb(held, ref), 0.5) << "the music under the voice";
        EXPECT_NEAR(0.0, MusicLevelDb(after, ref), 0.5) << "back once the voice ended";
    }
    StopBGM();
    CloseBGM();
}

namespace {

// A story effect without pictures: it joins the manager's list as the
// common factory's effects do.
struct ProbeEffect final : EffectTask {
    // Built without a task manager, so the test owns the effects and may inspect them after they
    // were stopped or their scene is gone.
    ProbeEffect() : EffectTask(nullptr, nullptr, 0) {}
    void OnEvent(const EffectEvent&) override {}
    int32_t GetCharaIndex() override { return 15; }
};

// A guard that makes the portraits of kinds 11 and 12 and the camera of kind 29 real for one test.
// It has to be declared before the Scene, and its destructor clears the list even when a failed
// assertion leaves the test early.
struct RealPortraitsAndCamera {
    RealPortraitsAndCamera() { g_realKinds = {11, 12, 29}; }
    ~RealPortraitsAndCamera() { g_realKinds.clear(); }
};

m3d::Vec3 At(ProbeEffect& e) {
    m3d::Vec3 p;
    e.GetPosition(&p.x, &p.y, &p.z);
    return p;
}

}  // namespace

// Effects attached to a portrait stand at its base point plus their offset,
// mirrored in x unless it faces 1, and move with it; _EffectKill ends or
// stops them by number; the scene's end tells the others to end, and the
// list lets them go when the manager goes.
TEST(EventManager, AttachedEffectsFollowTheirPortraitsAndEndByNumberOrWithTheScene) {
    std::vector<std::unique_ptr<ProbeEffect>> fx;  // outlives the scene
    // The manager turns the queued slot into a finished request, and applying that is what places
    // the effect and joins it to the manager's list. Three effects applied give a list count of 3.
    EventManagerTask::SetEffectSpawner([&](EventManagerTask& m, const StoryEffectSlot& slot) {
        fx.push_back(std::make_unique<ProbeEffect>());
        EffectEvent request = m.EffectRequest(slot);
        fx.back()->ApplyEvent(request);
    });
    RealPortraitsAndCamera real;
    {
        // Portrait 0 stands at (300, 200) and is shown facing 1; portrait 1 stands at (900, 100).
        // With the offset (10, 5, 2) the first effect lands at x 310 and the second, mirrored, at
        // 890. Slot 6 is never set, so the third effect has nothing to follow.
        Scene s("function Main00A() "
                "game.BustupSet(0, 0) game._BustupPosSet(0, 300, 200, 3) game._BustupShow(0, true, 0, 0, 0, 1) "
                "game.BustupSet(1, 1) game._BustupPosSet(1, 900, 100, 3) "
                "game._EffectStack() game.EffectSetAttach(1, 0, 0, 0, 3) game.EffectSetOffset(10, 5, 2, 7) game.Effect(7) "
                "game._EffectStack() game.EffectSetAttach(1, 1, 0, 0, 3) game.EffectSetOffset(10, 5, 2, 7) game.Effect(8) "
                "game._EffectStack() game.EffectSetAttach(1, 6, 0, 0, 3) game.Effect(9) "
                "coroutine.yield() "
                "game._BustupPosSet(0, 400, 250, 3) coroutine.yield() "
                "game._EffectKill(8, -1, false) game._EffectKill(7, 3, true) coroutine.yield() "
                "game._EffectKill(7, -1, true) coroutine.yield() end");
        s.tasks->Run();  // the scene starts
        s.tasks->Run();
        ASSERT_EQ(3u, fx.size());
        EXPECT_EQ(3, s.manager->StoryEffects().Count());
        constexpr float kRows = 24.0f;  // the layout's rows below the top bar
        const m3d::Vec3 a = At(*fx[0]), b = At(*fx[1]), c = At(*fx[2]);
        EXPECT_FLOAT_EQ(310.0f, a.x) << "facing 1: the offset as given";
        EXPECT_FLOAT_EQ(205.0f + kRows, a.y);
        EXPECT_FLOAT_EQ(2.0f, a.z);
        EXPECT_FLOAT_EQ(890.0f, b.x) << "facing 0: the offset mirrored";
        EXPECT_FLOAT_EQ(105.0f + kRows, b.y);
        s.tasks->Run();
        // The portrait went from (300, 200) to (400, 250), so the effect moves by the same 100 and
        // 50 and keeps its offset.
        EXPECT_FLOAT_EQ(410.0f, At(*fx[0]).x) << "the effect moved with its portrait";
        EXPECT_FLOAT_EQ(255.0f + kRows, At(*fx[0]).y);
        const m3d::Vec3 still = At(*fx[2]);
        EXPECT_TRUE(still.x == c.x && still.y == c.y) << "no portrait 6: the effect stays where it was placed";

        // A length of -1 means that no end has been asked for, and 0 that it has. The sub id -1 in
        // _EffectKill matches any effect with the number, while 3 matches none of these.
        EXPECT_EQ(-1, fx[0]->GetLength());
        s.tasks->Run();
        EXPECT_FALSE(fx[1]->IsAlive()) << "kill without end: stopped";
        EXPECT_EQ(-1, fx[0]->GetLength()) << "sub id 3 matches none";
        s.tasks->Run();
        EXPECT_EQ(0, fx[0]->GetLength()) << "kill with end: the end request";
        EXPECT_TRUE(fx[0]->IsAlive());
        EXPECT_EQ(-1, fx[2]->GetLength());
        EXPECT_GE(s.RunToEnd(), 0);
        EXPECT_EQ(0, fx[2]->GetLength()) << "the scene's end tells every living effect to end";
    }
    EventManagerTask::SetEffectSpawner(nullptr);
    for (auto& e : fx) EXPECT_EQ(nullptr, e->GetOwnerList()) << "the list let its effects go";
}

// A camera capture clears the 2D scroll; the portraits move once by the
// offset it had, so they keep their screen places, and later frames move
// them no further.
TEST(EventManager, ACameraCaptureKeepsThePortraitsWhereTheyWereOnTheScreen) {
    RealPortraitsAndCamera real;
    Scene s("function Main00A() "
            "game.BustupSet(0, 0) game._BustupPosSet(0, 300, 200, 3) "
            "game._CameraScroll(false, 0, 40, -30, 3) coroutine.yield() "
            "game._CameraReset(true) coroutine.yield() coroutine.yield() "
            "game._CameraScroll(false, 0, 10, 0, 1) coroutine.yield() end");
    // A portrait's place on the screen is its base position plus the camera's scroll offset. The
    // helper returns nothing because a fatal assertion needs a void function.
    auto screen = [&](float* x, float* y) {
        EventTask* p = s.manager->Portrait(0);
        ASSERT_NE(nullptr, p);
        p->GetBasePosition(x, y);
        *x += s.manager->CameraOffsetX(), *y += s.manager->CameraOffsetY();
    };
    float x0, y0, x, y;
    s.tasks->Run();  // the scene starts
    s.tasks->Run();
    screen(&x0, &y0);
    // A scroll of 40 to the right moves the picture left, 300 to 260. The scroll of -30 moves it
    // down, 200 to 230, with the rows of the top bar added.
    EXPECT_FLOAT_EQ(260.0f, x0) << "the scroll moves the portrait on the screen";
    EXPECT_FLOAT_EQ(230.0f + 24.0f, y0);
    // This frame clears the scroll and moves the portrait's base by the same amount, so the sum
    // that the helper computes must not change.
    s.tasks->Run();
    screen(&x, &y);
    EXPECT_FLOAT_EQ(0.0f, s.manager->CameraOffsetX()) << "the capture cleared the scroll";
    EXPECT_FLOAT_EQ(x0, x);
    EXPECT_FLOAT_EQ(y0, y);
    s.tasks->Run();
    screen(&x, &y);
    EXPECT_FLOAT_EQ(x0, x) << "the switch is off again: no second shift";
    // Null pointers are passed because only the answer matters here: false means that no shift is
    // waiting for the portraits.
    EXPECT_FALSE(s.manager->PortraitFollowShift(nullptr, nullptr));
    s.tasks->Run();
    screen(&x, &y);
    // The mask 1 scrolls x alone, so the expected change is 10 to the left of the place the
    // portrait has held so far.
    EXPECT_FLOAT_EQ(x0 - 10.0f, x) << "a later scroll moves it as before";
    EXPECT_GE(s.RunToEnd(), 0);
}

// A music stop posted with the skip set silences the music on the task's
// next frame, without the stop's ten-frame fade-out, in the offline mix.
TEST(EventManager, AMusicStopWithSkipSilencesAtOnce) {
    using namespace musictest;
    CNextSound sound;
    ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2));
    ASSERT_EQ(0, LoadBGMList(&sound, ThePack().path.c_str()));
    ASSERT_EQ(0, PlayBGM(kLoopTrack, true));
    ASSERT_TRUE(WaitFor([] { return GetBGMStream().IsPlaying(); }));
    PacedOutput output{sound, GetBGMStream()};
    const kit::DecodedPcm& ref = ThePack().reference[kLoopTrack];
    CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "music");
    // The real music task runs on a task list of its own, without a scene, so nothing but the
    // posted command can change the music.
    auto* music = new EventPlayBGMTask(tasks, nullptr, 1000, 26);
    music->Bind(nullptr, -1, 1000);
    auto frame = [&] {
        tasks->Run();
        UpdateBGMFade();
        return output.Render(2 * PacedOutput::kChunk);
    };
    std::vector<int16_t> before;
    // Each round replaces the last, so what is measured is the sixth frame, after the output has
    // settled.
    for (int i = 0; i < 6; ++i) before = frame();
    EXPECT_NEAR(0.0, MusicLevelDb(before, ref), 0.5) << "the music plays";
    EventWork* stop = music->PostCommand(EventCommand(36).Int(60));
    ASSERT_TRUE(stop->IsBusy());
    // The skip is set between posting and the next frame, while the work is still busy. The task
    // then has to finish the command within that single frame despite the 60 it was given.
    stop->skip = 1;
    frame();
    EXPECT_FALSE(stop->IsBusy());
    // The stream's worker takes the stop in its own time; without the skip
    // the ten-frame fade would keep the track playing through it.
    ASSERT_TRUE(WaitFor([] { return !GetBGMStream().IsPlaying(); }, 5000)) << "the track stopped without its fade";
    for (int i = 0; i < 3; ++i) {
        const std::vector<int16_t> out = frame();
        int loudest = 0;
        // Looks for exact silence and not just a low level, so any remainder of a fade would fail.
        // Samples are widened to int because -32768 has no positive counterpart in 16 bits.
        for (int16_t v : out) loudest = std::max(loudest, std::abs(int(v)));
        EXPECT_EQ(0, loudest) << "frame " << i + 1 << " after the stop";
    }
    // The task list is released before the music is stopped and closed, so no music task is left
    // to act on a closed stream.
    tasks->Release();
    StopBGM();
    CloseBGM();
}
