// The sequence list: construction, the per-frame walk with its flags and
// hand-over, deletion, and a walk that survives sequences deleting others.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/NextScene.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"

namespace {

// Drives the engine's sequence list with a subclass that appends its name to a shared log when run
// and its name plus ".gone" when destroyed, so one string records the order of runs and deletions.
// Each test builds a list, hangs hooks on some screens, walks it with RunAll and compares the log,
// the returned count and the names left. The list is static state shared between tests, so the
// fixture empties it before and after each one. Screens are plain heap objects that end up deleted
// by the walk, by a hook, by the test or by DeleteAll.
class Screen final : public CNextSequence {
public:
    using Action = std::function<void(Screen&)>;

    Screen(const std::string& name, std::string* log) : name_(name), log_(log) {}
    ~Screen() override {
        *log_ += name_ + ".gone ";
        // Runs before any member or the base is torn down, so the hook still sees a whole object
        // and may delete other sequences.
        if (onDestroy) onDestroy(*this);
    }

    void Run() override {
        *log_ += name_ + " ";
        // Has to stay the last statement: after a hook that deletes the screen, name_, log_ and
        // onRun itself are gone.
        if (onRun) onRun(*this);  // may delete this
    }
    void Set(uint32_t bits) { flags_ |= bits; }
    void Clear(uint32_t bits) { flags_ &= ~bits; }
    const std::string& Name() const { return name_; }

    Action onRun, onDestroy;

private:
    std::string name_;
    std::string* log_;
};

class SequenceList : public ::testing::Test {
protected:
    void SetUp() override { CNextSequence::DeleteAll(); }
    // Leftover screens write to the fixture's log from their destructors, so they must go while it
    // still exists.
    void TearDown() override { CNextSequence::DeleteAll(); }

    // The constructor links the screen into the list, which is why callers may drop the returned
    // pointer.
    Screen* Make(const std::string& name) { return new Screen(name, &log); }
    static CNextSequenceTop* Head() { return CNextSequenceTop::Current(); }
    // The names in the list, front to back.
    static std::string List() {
        std::string names;
        for (CNextSequence* s = Head()->GetNext(); s; s = s->GetNext()) {
            EXPECT_EQ(s, s->GetPrev()->GetNext()) << "broken back link";
            // The cast holds because the tests put nothing but Screens behind the head.
            names += static_cast<Screen*>(s)->Name() + " ";
        }
        return names;
    }
    int Frame() {
        // Drops what earlier frames or setup deletions logged, so the log covers exactly one walk.
        log.clear();
        return Head()->RunAll();
    }

    std::string log;
};

TEST_F(SequenceList, ConstructionAppendsWithTheNextIdAndATaskManager) {
    EXPECT_EQ(&CNextSequenceTop::Static(), Head());
    EXPECT_EQ(0u, Head()->GetId());
    Screen* a = Make("a");
    Screen* b = Make("b");
    EXPECT_EQ("a b ", List());
    EXPECT_EQ(0u, a->GetId()) << "ids restart at 0 after DeleteAll";
    EXPECT_EQ(1u, b->GetId());
    EXPECT_EQ(5u, a->GetFlags());
    EXPECT_EQ(1, a->GetStateChanged());
    EXPECT_EQ(0, a->GetRunning());
    ASSERT_NE(nullptr, a->GetTaskManager());
    EXPECT_EQ(a->GetSection(), a->GetTaskManager()->GetScene());
    EXPECT_TRUE(a->GetSection()->IsEnabled());
}

TEST_F(SequenceList, FlagsOfTheFrontSequenceDecideWhatRuns) {
    struct Case {
        const char* what;
        uint32_t set;
        uint32_t clear;
        const char* ran;
        int count;
        const char* listAfter;
    } cases[] = {
        {"active", 0, 0, "x ", 1, "x y "},
        {"pass-through", CNextSequence::kFlagPassThrough, 0, "x y ", 2, "x y "},
        {"delete set from outside", CNextSequence::kFlagDelete, 0, "x.gone y ", 1, "y "},
        {"end set by someone else", CNextSequence::kFlagEndRequested, 0, "y ", 1, "x y "},
        {"parked", 0, CNextSequence::kFlagActive, "y ", 1, "x y "},
    };
    for (const Case& c : cases) {
        CNextSequence::DeleteAll();
        Screen* x = Make("x");
        Make("y");
        x->Set(c.set);
        x->Clear(c.clear);
        EXPECT_EQ(c.count, Frame()) << c.what;
        EXPECT_EQ(c.ran, log) << c.what;
        EXPECT_EQ(c.listAfter, List()) << c.what;
    }
}

TEST_F(SequenceList, HandOverRunsTheNextScreenInTheSameFrame) {
    Screen* title = Make("title");
    Make("parked")->Clear(CNextSequence::kFlagActive);
    title->onRun = [this](Screen& self) {
        // Make appends menu at the tail, behind parked; InsertAfter then moves it directly behind
        // title, where the walk goes next once title has ended and been deleted.
        self.InsertAfter(Make("menu"));
        self.Set(CNextSequence::kFlagEndRequested);
    };
    EXPECT_EQ(2, Frame());
    EXPECT_EQ("title title.gone menu ", log);
    EXPECT_EQ("menu parked ", List());
}

TEST_F(SequenceList, PassThroughChainStopsAndStillDeletesBehind) {
    Screen* a = Make("a");
    Screen* b = Make("b");
    Screen* c = Make("c");
    // With both flags set the deletion wins, although an end request alone would leave the
    // sequence on the list.
    Make("doomed")->Set(CNextSequence::kFlagDelete | CNextSequence::kFlagEndRequested);
    Screen* e = Make("e");
    a->Set(CNextSequence::kFlagPassThrough);
    b->Set(CNextSequence::kFlagPassThrough);
    // Set by hand so that the reset shows: the walk stops at c, yet the sweep over the rest still
    // brings e back to 0.
    e->SetRunning(1);
    EXPECT_EQ(3, Frame());
    EXPECT_EQ("a b c doomed.gone ", log);
    EXPECT_EQ("a b c e ", List());
    EXPECT_EQ(1, a->GetRunning());
    EXPECT_EQ(1, b->GetRunning());
    EXPECT_EQ(0, c->GetRunning()) << "the one that stopped the walk";
    EXPECT_EQ(0, e->GetRunning());
}

TEST_F(SequenceList, StateChangedFollowsEachRun) {
    Screen* s = Make("s");
    int frame = 0;
    s->onRun = [&frame](Screen& self) {
        if (frame == 1) self.ChangeState(7);
    };
    std::string seen;
    // Frame 0 clears the 1 left by construction, the ChangeState call in frame 1 leaves it at 1,
    // and frame 2 clears it again, which gives "010".
    for (frame = 0; frame < 3; ++frame) {
        Frame();
        seen += std::to_string(s->GetStateChanged());
    }
    EXPECT_EQ("010", seen);
    EXPECT_EQ(7, s->GetState());
}

TEST_F(SequenceList, RunAllOnAnythingButTheHeadRunsNothing) {
    Make("a");
    Screen* b = Make("b");
    CNextSequenceTop other;
    other.InsertAfter(b);  // something to run, were it the head
    log.clear();
    EXPECT_EQ(0, other.RunAll());
    EXPECT_EQ("", log);
    // Puts b back on the real list, where DeleteAll can reach it. Inserting after the head means
    // the front, hence b before a.
    Head()->InsertAfter(b);
    EXPECT_EQ("b a ", List());
}

TEST_F(SequenceList, InsertMovesWithinTheList) {
    Screen* a = Make("a");
    Make("b");
    Screen* c = Make("c");
    // The argument is what moves, and it is unlinked from its old place first: c goes behind a,
    // then in front of a.
    a->InsertAfter(c);
    EXPECT_EQ("a c b ", List());
    a->InsertBefore(c);
    EXPECT_EQ("c a b ", List());
    // Null, the sequence itself and the head are all ignored as arguments, so the order from the
    // last real move must survive these six calls.
    a->InsertAfter(nullptr);
    a->InsertBefore(nullptr);
    a->InsertAfter(a);
    a->InsertBefore(a);
    a->InsertAfter(Head());
    a->InsertBefore(Head());
    EXPECT_EQ("c a b ", List());
}

TEST_F(SequenceList, DeleteAllRestartsIdsAndKeepIdsDoesNot) {
    Make("a");
    Make("b");
    Make("c");
    CNextSequence::DeleteAllKeepIds();
    EXPECT_EQ("", List());
    Screen* d = Make("d");
    // The ids 0, 1 and 2 were handed out before, and the counter runs on even though the list is
    // empty.
    EXPECT_EQ(3u, d->GetId());
    CNextSequence::DeleteAll();
    Screen* e = Make("e");
    EXPECT_EQ(0u, e->GetId());
    EXPECT_EQ("e ", List());
    EXPECT_EQ(nullptr, Head()->GetPrev());
}

// A task that reports its end, and a node that reports its detach.
class Marker final : public CNextTask {
public:
    Marker(INextTaskManager* manager, std::string* log)
        : CNextTask(manager, manager->GetScene(), 10000, "marker"), log_(log) {}
    ~Marker() override { *log_ += "task.gone "; }
    void Step() override {}

private:
    std::string* log_;
};

class Sprite final : public CNextScene {
public:
    explicit Sprite(std::string* log) : CNextScene(0), log_(log) {}
    void Draw(CNextGraphic*) override {}
    void Detach() override {
        *log_ += "node.detach ";
        CNextScene::Detach();
    }

private:
    std::string* log_;
};

TEST_F(SequenceList, DeletionReleasesTasksAndDetachesTheSection) {
    CNextSceneManager app;
    CNextSceneManager after;
    // Lives on the stack, so the dying section must unlink it and not delete it.
    Sprite sprite(&log);
    Screen* s = Make("s");
    // Not deleted by the test: "task.gone" in the log proves that the task manager released it
    // along with its sequence.
    new Marker(s->GetTaskManager(), &log);
    app.InsertByPriority(s->GetSection(), 0);
    s->GetSection()->InsertByPriority(&sprite, 1);
    // A second node behind the section shows that the chain closes over the gap when the section
    // leaves it.
    app.InsertByPriority(&after, 0);
    log.clear();
    delete s;
    EXPECT_EQ("s.gone node.detach task.gone ", log);
    EXPECT_EQ(&after, app.GetNext());
    EXPECT_EQ(nullptr, sprite.GetPrev());
    EXPECT_EQ("", List());
}

TEST_F(SequenceList, SequencesDeletingOthersDuringTheWalk) {
    enum What { kDeleteSuccessor, kDeleteFurther, kDeleteSelf, kDeleteAllInRun, kDeletedOneTakesNext };
    struct Case {
        const char* what;
        What action;
        const char* ran;
        int count;
        const char* listAfter;
    } cases[] = {
        {"a running sequence deletes the next", kDeleteSuccessor, "a b.gone c ", 2, "a c "},
        {"a running sequence deletes one further on", kDeleteFurther, "a c.gone b ", 2, "a b "},
        {"a running sequence deletes itself", kDeleteSelf, "a a.gone b c ", 3, "b c "},
        {"a running sequence deletes them all", kDeleteAllInRun, "a a.gone b.gone c.gone ", 1, ""},
        {"a deleted sequence takes the next along", kDeletedOneTakesNext, "a.gone b.gone c ", 1, "c "},
    };
    for (const Case& c : cases) {
        CNextSequence::DeleteAll();
        Screen* a = Make("a");
        Screen* b = Make("b");
        Screen* n3 = Make("c");
        // With a and b passing through, the walk would reach c, so each missing name in the log
        // comes from a deletion.
        a->Set(CNextSequence::kFlagPassThrough);
        b->Set(CNextSequence::kFlagPassThrough);
        switch (c.action) {
            case kDeleteSuccessor: a->onRun = [b](Screen&) { delete b; }; break;
            case kDeleteFurther: a->onRun = [n3](Screen&) { delete n3; }; break;
            case kDeleteSelf: a->onRun = [](Screen& self) { delete &self; }; break;
            // Frees the running sequence and the rest of the list at once, so the walk has to end
            // without touching any of them; a still counts as run.
            case kDeleteAllInRun: a->onRun = [](Screen&) { CNextSequence::DeleteAllKeepIds(); }; break;
            case kDeletedOneTakesNext:
                a->SetDelete();
                // Here a is destroyed by the walk without running, and its destructor removes b,
                // the very sequence a successor saved beforehand would point to.
                a->onDestroy = [b](Screen&) { delete b; };
                break;
        }
        EXPECT_EQ(c.count, Frame()) << c.what;
        EXPECT_EQ(c.ran, log) << c.what;
        EXPECT_EQ(c.listAfter, List()) << c.what;
    }
}

TEST_F(SequenceList, StopSweepSurvivesADeletionTakingTheNextAlong) {
    Make("a");
    Screen* b = Make("b");
    Screen* c = Make("c");
    Make("d");
    b->SetDelete();
    // The active a ends the walk, so this deletion happens in the sweep behind it, which must
    // still go on from b to d after c has vanished.
    b->onDestroy = [c](Screen&) { delete c; };
    EXPECT_EQ(1, Frame());
    EXPECT_EQ("a b.gone c.gone ", log);
    EXPECT_EQ("a d ", List());
}

}  // namespace
