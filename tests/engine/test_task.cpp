// Task lists: ordering, names, pause and wait, state tracking, re-sorting,
// and a walk that survives tasks creating and deleting tasks mid-pass.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/NextFile.h"
#include "engine/NextTask.h"

namespace {

// A task that logs "<name>.<op>" for every operation it receives and runs an
// optional action from each.
class Probe final : public CNextTask {
public:
    using Action = std::function<void(Probe&)>;

    // The label keeps the full name for the log, whereas the base class keeps eight bytes of it.
    // Both the name and the log may be null.
    Probe(INextTaskManager* manager, uint32_t priority, const char* name, std::string* log)
        : CNextTask(manager, nullptr, priority, name), log_(log), label_(name ? name : "?") {}
    // The action runs before "gone" is written, so whatever it logs comes first. At this point the
    // probe's own members still exist.
    ~Probe() override {
        if (onDestroy) onDestroy(*this);
        Note("gone");
    }

    // The override adds the log entry and leaves the counting to the base class. Without that
    // call, a waiting task would not get any nearer to running.
    void TickWait() override {
        Note("W");
        CNextTask::TickWait();
    }
    void OnDead() override { Call("D", onDead); }
    void Update() override { Call("U", onUpdate); }
    void Step() override {
        // Taken before the action, so a state change made in this step shows up as 1 in a later
        // one. The string gains one digit per step.
        stateChangedSeen += std::to_string(GetStateChanged());
        Call("S", onStep);
    }
    void LateUpdate() override { Call("L", onLate); }

    Action onDead, onUpdate, onStep, onLate, onDestroy;
    std::string stateChangedSeen;

private:
    void Note(const char* op) {
        if (log_) *log_ += label_ + "." + op + " ";
    }
    void Call(const char* op, const Action& action) {
        // The entry must be written before the action runs, because the action may delete this
        // object. No member may be read after it.
        Note(op);
        if (action) action(*this);  // may delete this
    }

    std::string* log_;
    std::string label_;
};

class TaskList : public ::testing::Test {
protected:
    // Create hands over one reference, which TearDown gives back. That last Release also deletes
    // the tasks still listed, so a test need not delete what it added.
    void SetUp() override {
        manager = CNextTaskManager::Create(nullptr, "AppTM");
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override {
        if (manager) {
            EXPECT_EQ(0, manager->Release());
        }
    }

    // The constructor links the task into the manager's list by priority. The returned pointer is
    // valid until the task is deleted, which the manager may do as well.
    Probe* Add(uint32_t priority, const char* name) {
        return new Probe(manager, priority, name, &log);
    }
    // The names of the listed tasks, front to back.
    std::string Order() const {
        std::string names;
        // The head is a marker and not a task, so the walk starts behind it.
        for (CNextTask* t = manager->GetHead()->GetNext(); t; t = t->GetNext()) {
            // GetName writes eight bytes without a terminator. The ninth byte, zeroed here, ends
            // the string.
            char name[9] = {};
            t->GetName(name);
            names += std::string(name) + " ";
        }
        return names;
    }
    // The log of one run, with the wait pass left out.
    std::string RunPasses() {
        // Drops entries from setup or from earlier deletions, so the result covers exactly one
        // run.
        log.clear();
        manager->Run();
        std::string kept;
        size_t at = 0;
        while (at < log.size()) {
            // Each entry ends with a space, so the search succeeds as long as text is left. Task
            // names must not contain spaces, or an entry would be cut in two.
            size_t end = log.find(' ', at);
            std::string entry = log.substr(at, end - at);
            if (entry.size() < 2 || entry.compare(entry.size() - 2, 2, ".W") != 0) kept += entry + " ";
            at = end + 1;
        }
        return kept;
    }

    CNextTaskManager* manager = nullptr;
    std::string log;
};

TEST_F(TaskList, LowerPriorityFirstAndTiesInCreationOrder) {
    // The insert point is the task that a new one goes behind. For an empty list, or a priority
    // below the first task's, that is the head itself.
    EXPECT_EQ(manager->GetHead(), manager->FindInsertPoint(5)) << "empty list";
    Add(20000, "b1");
    Add(10000, "a1");
    Add(20000, "b2");
    // The largest unsigned priority has to come last. Compared as a signed number it would be -1
    // and go to the front.
    Add(0xFFFFFFFFu, "z");
    Add(10000, "a2");
    Add(20000, "b3");
    EXPECT_EQ("a1 a2 b1 b2 b3 z ", Order());
    EXPECT_EQ(manager->GetHead(), manager->FindInsertPoint(9999)) << "before the first task";
    // A pass covers the whole list before the next begins: all updates, then all steps, then all
    // late updates.
    EXPECT_EQ("a1.U a2.U b1.U b2.U b3.U z.U a1.S a2.S b1.S b2.S b3.S z.S "
              "a1.L a2.L b1.L b2.L b3.L z.L ",
              RunPasses());
}

TEST_F(TaskList, TaskWithoutManagerStaysOutOfEveryList) {
    Add(10000, "a");
    Add(10000, "b");
    Probe* loose = new Probe(nullptr, 30000, "loose", nullptr);
    // The priority passed in, 30000, is not kept without a manager.
    EXPECT_EQ(0u, loose->GetPriority());
    EXPECT_EQ(nullptr, loose->GetPrev());
    EXPECT_EQ(nullptr, loose->GetNext());
    // A task that is in no list has no neighbours to relink, so deleting it must leave the other
    // list as it was.
    delete loose;
    EXPECT_EQ("a b ", Order());
}

TEST_F(TaskList, NamesKeepEightBytesAndMatchOnAllOfThem) {
    struct Case {
        const char* text;
        // Eight bytes with no room for a terminator, so they are compared as memory and not as
        // strings.
        char bytes[8];
    } cases[] = {
        {"ABCDEFGHIJ", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"ABCDEFGH", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"ab", {'a', 'b', 0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Probe task(nullptr, 0, c.text, nullptr);
        char got[8];
        // Filled with a byte that no case expects, so the zero padding of short names must come
        // from GetName itself.
        std::memset(got, 0x55, sizeof got);
        task.GetName(got);
        EXPECT_EQ(0, std::memcmp(c.bytes, got, 8)) << (c.text ? c.text : "(null)");
    }
    // Words are the bytes read little-endian, whatever the host.
    NextNameWords words = MakeNameWords("ABCDEFGH");
    EXPECT_EQ(0x44434241u, words.first);
    EXPECT_EQ(0x48474645u, words.second);

    EXPECT_EQ(nullptr, manager->FindByName(0, 0)) << "empty list";
    Probe* full = Add(10000, "ABCDEFGH");
    // Differs from the first name in the eighth byte alone, so a search that stopped at the first
    // word would return the wrong task.
    Probe* last = Add(10000, "ABCDEFGX");
    Probe* shorter = Add(10000, "ABCD");
    Add(20000, "ABCDEFGX");  // a later twin is never found first
    NextNameWords x = MakeNameWords("ABCDEFGX");
    NextNameWords d = MakeNameWords("ABCD");
    EXPECT_EQ(last, manager->FindByName(x.first, x.second));
    EXPECT_EQ(full, manager->FindByName(words.first, words.second));
    EXPECT_EQ(shorter, manager->FindByName(d.first, d.second));
    // Seven letters are padded with a zero, which differs from the H and the X in the listed
    // names. A prefix is not a match.
    NextNameWords seven = MakeNameWords("ABCDEFG");
    EXPECT_EQ(nullptr, manager->FindByName(seven.first, seven.second));
}

TEST_F(TaskList, PausedTasksAreSkippedButDeadOnesStillGetOnDead) {
    // The wait pass lowers the count from 1 to 0 before the others look at it, so a wait of 1 does
    // not hold a task back. A paused task is passed over there too and keeps its 1. A dead task
    // gets OnDead in place of Update and still takes the later passes, unless it is paused: then
    // OnDead is all it gets.
    struct Case {
        bool paused;
        bool alive;
        const char* expected;  // one run, wait pass included
        int32_t waitAfter;
    } cases[] = {
        {false, true, "t.W t.U t.S t.L ", 0},
        {true, true, "", 1},
        {true, false, "t.D ", 1},
        {false, false, "t.W t.D t.S t.L ", 0},
    };
    for (const Case& c : cases) {
        Probe* t = Add(10000, "t");
        // The flag is added to those already set, since SetFlags replaces the whole word.
        if (c.paused) t->SetFlags(t->GetFlags() | CNextTask::kFlagPaused);
        t->SetAlive(c.alive);
        t->SetWait(1);
        log.clear();
        manager->Run();
        EXPECT_EQ(c.expected, log) << "paused " << c.paused << " alive " << c.alive;
        EXPECT_EQ(c.waitAfter, t->GetWait()) << "paused " << c.paused << " alive " << c.alive;
        delete t;
    }
}

TEST_F(TaskList, PauseAllLeavesExemptTasksAlone) {
    Probe* plain = Add(10000, "plain");
    Probe* exempt = Add(10000, "exempt");
    exempt->SetFlags(exempt->GetFlags() | CNextTask::kFlagPauseExempt);
    manager->PauseAll(1);
    EXPECT_TRUE(plain->IsPaused());
    EXPECT_FALSE(exempt->IsPaused());
    EXPECT_EQ(1, manager->IsPaused());
    EXPECT_EQ("exempt.U exempt.S exempt.L ", RunPasses());

    // This pause is the task's own. PauseAll passes over exempt tasks in both directions, so
    // resuming must not lift it.
    exempt->SetFlags(exempt->GetFlags() | CNextTask::kFlagPaused);
    manager->PauseAll(0);
    EXPECT_FALSE(plain->IsPaused());
    EXPECT_TRUE(exempt->IsPaused()) << "an exempt task's own pause stays";
    EXPECT_EQ(0, manager->IsPaused());

    delete plain;
    // The one task left is exempt, so nothing gets paused. The manager must report the pause from
    // its own record and not by looking at its tasks.
    manager->PauseAll(1);
    EXPECT_EQ(1, manager->IsPaused()) << "recorded with every task exempt";
}

TEST_F(TaskList, WaitOfNSkipsTheNextNMinusOneRuns) {
    // The count drops at the start of each run, and the task runs once it reaches 0. With a wait
    // of 3 it is 2, 1, 0, so two runs are skipped and the steps read 0011. Waits of 0 and 1 both
    // give 1111.
    for (int32_t wait = 0; wait <= 3; ++wait) {
        Probe* t = Add(10000, "t");
        t->SetWait(wait);
        std::string steps;
        for (int run = 1; run <= 4; ++run) {
            log.clear();
            manager->Run();
            steps += log.find("t.S") != std::string::npos ? '1' : '0';
        }
        const std::string expected = std::string(wait > 1 ? wait - 1 : 0, '0') +
                                     std::string(4 - (wait > 1 ? wait - 1 : 0), '1');
        EXPECT_EQ(expected, steps) << "wait " << wait;
        delete t;
    }
}

TEST_F(TaskList, StateChangedIsOneInTheFirstStepAndAfterEachChange) {
    Probe* t = Add(10000, "t");
    int run = 0;
    // The lambda reads the loop counter by reference, so the state changes in runs 1, 2 and 4. The
    // flag is 1 in the run after each, 2, 3 and 5, and in run 0 for the new task, which gives
    // 101101. It lasts for one step.
    t->onStep = [&run](Probe& self) {
        if (run == 1 || run == 2 || run == 4) self.ChangeState(self.GetState() + 1);
    };
    for (run = 0; run < 6; ++run) manager->Run();
    EXPECT_EQ("101101", t->stateChangedSeen);
    EXPECT_EQ(3, t->GetState());
    EXPECT_EQ(2, t->GetPrevState());
}

TEST_F(TaskList, ResortMovesBehindTasksOfEqualPriority) {
    Probe* a = Add(10000, "a");
    Add(10000, "b");
    Add(20000, "c");
    Probe* d = Add(20000, "d");
    // The priority is unchanged, so the move is purely among equals: the task is put in again
    // behind b, as a new one would be.
    a->SetResort(1);
    d->SetPriority(5000);
    // Run serves the resort request and clears it. With its priority now 5000, the last task moves
    // to the front.
    d->SetResort(1);
    manager->Run();
    EXPECT_EQ("d b a c ", Order());
    EXPECT_EQ(0, a->GetResort());
    EXPECT_EQ(0, d->GetResort());

    Add(20000, "e");
    EXPECT_EQ("d b a c e ", Order()) << "insertion still follows priority";
}

TEST_F(TaskList, TaskDeletingItselfInAnyPassKeepsTheWalk) {
    struct Case {
        const char* pass;
        // A pointer to one of the probe's action members, so each case can put the same
        // self-deleting action into a different pass.
        Probe::Action Probe::*slot;
        bool dead;
        const char* expected;
    } cases[] = {
        {"update", &Probe::onUpdate, false, "a.U b.U b.gone c.U a.S c.S a.L c.L "},
        {"step", &Probe::onStep, false, "a.U b.U c.U a.S b.S b.gone c.S a.L c.L "},
        {"late", &Probe::onLate, false, "a.U b.U c.U a.S b.S c.S a.L b.L b.gone c.L "},
        {"dead", &Probe::onDead, true, "a.U b.D b.gone c.U a.S c.S a.L c.L "},
    };
    for (const Case& c : cases) {
        Probe* a = Add(10000, "a");
        Probe* b = Add(10000, "b");
        Probe* t = Add(10000, "c");
        // OnDead is called on a task that is not alive, so the last case has to mark it dead.
        b->SetAlive(!c.dead);
        b->*c.slot = [](Probe& self) { delete &self; };
        EXPECT_EQ(c.expected, RunPasses()) << c.pass;
        // The neighbours on both sides must still be linked. The middle pointer is dangling by
        // now, so just the outer two are deleted below.
        EXPECT_EQ("a c ", Order()) << c.pass;
        delete a;
        delete t;
    }
}

TEST_F(TaskList, TaskDeletingAnotherTaskMidPassKeepsTheWalk) {
    enum Victim { kNext, kFurtherBack, kEarlier, kCreatedThenDeleted, kNextTwo };
    struct Case {
        const char* what;
        Victim victim;
        const char* expected;
    } cases[] = {
        {"the next task", kNext, "a.U b.U c.gone d.U a.S b.S d.S a.L b.L d.L "},
        {"a task further back", kFurtherBack, "a.U b.U d.gone c.U a.S b.S c.S a.L b.L c.L "},
        {"a task already called", kEarlier, "a.U b.U a.gone c.U d.U b.S c.S d.S b.L c.L d.L "},
        {"a task created in the pass", kCreatedThenDeleted,
         "a.U b.U n.gone c.U d.U a.S b.S c.S d.S a.L b.L c.L d.L "},
        {"the next two tasks", kNextTwo, "a.U b.U c.gone d.gone a.S b.S a.L b.L "},
    };
    for (const Case& c : cases) {
        Probe* tasks[4];
        const char* names[4] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) tasks[i] = Add(10000, names[i]);
        // The second task acts while the walk is on it, with one task behind the walk and two
        // ahead. Its action holds the case by value and the array by reference, so it can clear
        // the entries it deletes.
        tasks[1]->onUpdate = [&, c](Probe&) {
            switch (c.victim) {
                case kNext: delete tasks[2]; tasks[2] = nullptr; break;
                case kFurtherBack: delete tasks[3]; tasks[3] = nullptr; break;
                case kEarlier: delete tasks[0]; tasks[0] = nullptr; break;
                // The new task is linked behind the last one and removed again at once. It leaves
                // a "gone" entry but receives no pass.
                case kCreatedThenDeleted: delete Add(10000, "n"); break;
                // The hardest case: once the next task is deleted the walk has to move on to the
                // one behind it, and that one is then deleted too. The pass must end there without
                // touching either.
                case kNextTwo:
                    delete tasks[2];
                    delete tasks[3];
                    tasks[2] = tasks[3] = nullptr;
                    break;
            }
        };
        EXPECT_EQ(c.expected, RunPasses()) << c.what;
        // Deleted entries were set to null, and deleting null does nothing.
        for (Probe* t : tasks) delete t;
        EXPECT_EQ("", Order());
    }
}

TEST_F(TaskList, TaskDeletingItsSuccessorInEveryPass) {
    // The victim is the successor captured for the running pass.
    for (Probe::Action Probe::*slot : {&Probe::onUpdate, &Probe::onStep, &Probe::onLate}) {
        Probe* a = Add(10000, "a");
        Probe* b = Add(10000, "b");
        Probe* c = Add(10000, "c");
        // The action stays installed for the second run below. The pointer is null by then, so it
        // deletes nothing, and that run shows the two remaining tasks in all passes.
        a->*slot = [&b](Probe&) {
            delete b;
            b = nullptr;
        };
        manager->Run();
        EXPECT_EQ(nullptr, b);
        EXPECT_EQ("a c ", Order());
        std::string lastRun = RunPasses();
        EXPECT_EQ("a.U c.U a.S c.S a.L c.L ", lastRun);
        delete a;
        delete c;
    }
}

TEST_F(TaskList, TaskCreatedMidPassJoinsThePassesBehindIt) {
    // The walk picks its next task before it calls the current one. A task slipped in between the
    // two is therefore missed in this pass, while one placed behind the picked task is still met.
    struct Case {
        const char* what;
        uint32_t priority;
        const char* expected;
    } cases[] = {
        // Directly behind the running task: skipped in this pass, in the rest.
        {"directly behind", 10000, "a.U b.U a.S n.S b.S a.L n.L b.L "},
        // Further back: met in every remaining pass.
        {"further back", 20000, "a.U b.U n.U a.S b.S n.S a.L b.L n.L "},
        // In front of the walk: met from the next pass on.
        {"in front", 5000, "a.U b.U n.S a.S b.S n.L a.L b.L "},
    };
    for (const Case& c : cases) {
        Probe* a = Add(10000, "a");
        Probe* b = Add(15000, "b");
        Probe* created = nullptr;
        a->onUpdate = [&](Probe&) { created = Add(c.priority, "n"); };
        EXPECT_EQ(c.expected, RunPasses()) << c.what;
        delete a;
        delete b;
        delete created;
    }
}

TEST_F(TaskList, KillAllDeletesEveryTaskWhateverItsFlags) {
    Probe* paused = Add(10000, "p");
    // This replaces the flags, so the task is both paused and exempt, and pausing must not protect
    // it from deletion.
    paused->SetFlags(CNextTask::kFlagPaused | CNextTask::kFlagPauseExempt);
    Add(20000, "dead")->SetAlive(false);
    Add(30000, "w")->SetWait(100);
    log.clear();
    manager->KillAll();
    // Tasks go from front to back, and the dead one gets no OnDead on the way.
    EXPECT_EQ("p.gone dead.gone w.gone ", log);
    EXPECT_EQ("", Order());
    manager->Run();  // an empty list is a no-op
}

TEST(TaskManager, LastReleaseDeletesTasksAndAReleaseAtZeroDestroysNothing) {
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, nullptr);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(nullptr, manager->GetScene());
    std::string log;
    // A value that Release would not return, so 0 later proves that the action ran.
    int32_t inner = -99;
    Probe* holder = new Probe(manager, 10000, "holder", &log);
    new Probe(manager, 20000, "other", &log);
    // A task that drops its own reference while the last Release deletes it.
    holder->onDestroy = [&inner](Probe& self) { inner = self.GetManager()->Release(); };
    // Two tasks are listed and the count is still 1, so tasks do not hold references to their
    // manager.
    EXPECT_EQ(1, manager->GetRefCount());
    EXPECT_EQ(0, manager->Release());
    EXPECT_EQ(0, inner) << "Release at count 0";
    EXPECT_EQ("holder.gone other.gone ", log);
}

// A task whose data arrives at its loadsNeeded-th load request and which
// builds itself at its initsNeeded-th initialise call.
class Loadable final : public CNextTask {
public:
    // Made without a manager, so it can live on the stack and no list will try to delete it.
    Loadable(int loadsNeeded, int initsNeeded, std::string* log, const char* name)
        : CNextTask(nullptr, nullptr, 0, name), loadsNeeded_(loadsNeeded),
          initsNeeded_(initsNeeded), log_(log), name_(name) {}
    void Step() override {}
    bool RequestLoad() override {
        *log_ += name_ + ".load ";
        ++loadStep_;
        // Requests are counted, so with loadsNeeded 2 the first call leaves the task unloaded and
        // it must be asked again.
        if (loadStep_ >= loadsNeeded_) loaded_ = 1;
        return true;
    }
    bool Initialise() override {
        *log_ += name_ + ".init ";
        // False means not finished yet, call again. With initsNeeded 2, the second call completes
        // the task.
        if (++inits_ < initsNeeded_) return false;
        initialised_ = 1;
        return true;
    }

private:
    int loadsNeeded_;
    int initsNeeded_;
    int inits_ = 0;
    std::string* log_;
    std::string name_;
};

TEST(TaskInitHelper, StepWithNoTaskIsDoneAndLaterTasksAreNotCounted) {
    std::string log;
    CNextTaskInitHelper helper;
    // False means that nothing is left to do. The first Step also fixes the number of tasks, here
    // 0, so the one added afterwards is ignored.
    EXPECT_FALSE(helper.Step());
    Loadable late(1, 1, &log, "late");
    helper.Add(&late);
    EXPECT_FALSE(helper.Step());
    EXPECT_EQ("", log);
}

TEST(TaskInitHelper, LoadsWhileTheLoaderIsIdleThenInitialisesOneByOne) {
    std::string log;
    Loadable slow(2, 2, &log, "slow");
    Loadable quick(1, 1, &log, "quick");
    CNextTaskInitHelper helper;
    helper.Add(&slow);
    helper.Add(&quick);
    // Asks each task to load once. That completes the quick one, while the slow one needs another
    // request.
    helper.StartAll();
    EXPECT_EQ("slow.load quick.load ", log);

    // A loader that is not started reports busy: nothing is asked again.
    log.clear();
    EXPECT_TRUE(helper.IsLoading());
    EXPECT_EQ("", log);

    // A started loader with nothing queued is idle, which is the condition for asking again.
    ASSERT_EQ(0, NextFile::Start(8));
    // This call makes the slow task's second request, which completes it, yet still answers true
    // because the task was unfinished when it looked. The next call finds all loaded.
    EXPECT_TRUE(helper.IsLoading());
    EXPECT_EQ("slow.load ", log) << "only the task not loaded yet";
    EXPECT_TRUE(slow.IsLoaded());
    EXPECT_FALSE(helper.IsLoading());
    // The steps below initialise tasks that are already loaded and do not need the file loader.
    NextFile::Shutdown();

    // A task added after the first step is not counted.
    Loadable late(1, 1, &log, "late");
    log.clear();
    std::string results;
    for (int i = 0; i < 6; ++i) {
        results += helper.Step() ? '1' : '0';
        if (i == 0) helper.Add(&late);
    }
    // Each step makes one initialise call: two for the slow task, then one for the quick one. The
    // third step still returns true although it finished the last task, and false comes from the
    // fourth on.
    EXPECT_EQ("111000", results);
    EXPECT_EQ("slow.init slow.init quick.init ", log);
    EXPECT_TRUE(slow.IsInitialised());
    EXPECT_TRUE(quick.IsInitialised());
    EXPECT_FALSE(late.IsInitialised());
}

}  // namespace
