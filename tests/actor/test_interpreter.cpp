// The interpreter: passes, waits, jumps, conditions, action selection and
// the guards against scripts that never end.
#include <cstring>
#include <string>

#include "ActorTestUtil.h"
#include "engine/NextDebug.h"

using namespace actortest;

namespace {

// The debug hook is a plain function without a context argument, so it finds the running test's
// vector through this pointer. It is null between tests.
std::vector<std::string>* g_debug = nullptr;
int CaptureDebug(const char* text) {
    if (g_debug) g_debug->push_back(text);
    return 0;
}

class Interpreter : public ActorTest {
protected:
    void SetUp() override {
        ActorTest::SetUp();
        // Set before the hook is installed, so the first message already has a place to go.
        g_debug = &debug;
        NextDebug::SetHook(CaptureDebug);
        NextDebug::SetEnabled(true);
    }
    void TearDown() override {
        // Output is switched off and the hook taken out before the pointer is cleared and the
        // fixture's vector goes away.
        NextDebug::SetEnabled(false);
        NextDebug::RestoreHook();
        g_debug = nullptr;
        ActorTest::TearDown();
    }
    bool DebugMentions(const char* word) const {
        for (const auto& d : debug)
            if (d.find(word) != std::string::npos) return true;
        return false;
    }
    static int Count(const RecordingActor& a, const std::string& entry) {
        int n = 0;
        // Adds 1 for each log line equal to the whole entry; partial matches do not count.
        for (const auto& l : a.log) n += l == entry;
        return n;
    }

    std::vector<std::string> debug;
};

TEST_F(Interpreter, WaitCountResumesOnTheFourthPass) {
    Script s(LoopAction("WaitCount(3);\nSECommon(1);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    std::vector<int> frames;
    for (int f = 1; f <= 12; ++f) {
        size_t before = a.log.size();
        a.RunScript();
        if (a.log.size() > before) frames.push_back(f);
    }
    // Passes 1 to 3 stop at the wait, and pass 4 plays the sound and ends the list. The loop
    // starts over in pass 5, so the period is 3 + 1 = 4.
    EXPECT_EQ((std::vector<int>{4, 8, 12}), frames);
}

TEST_F(Interpreter, WaitCountOfZeroOrLessStopsOneFrame) {
    for (const char* n : {"0", "-5"}) {
        Script s(LoopAction(std::string("WaitCount(") + n + ");\nSECommon(1);"));
        RecordingActor a;
        a.AttachScript(s.script);
        a.ChangeAction("T");
        a.RunScript();
        EXPECT_EQ(0, Count(a, "PlaySECommon(1)")) << n;
        a.RunScript();
        EXPECT_EQ(1, Count(a, "PlaySECommon(1)")) << n << ": a negative count never stalls the action";
    }
}

TEST_F(Interpreter, LoopPasses) {
    {
        Script s(InAction("SECommon(1);"));
        RecordingActor a;
        a.AttachScript(s.script);
        a.ChangeAction("T");
        for (int f = 0; f < 3; ++f) {
            a.RunScript();
            // Checked in each frame because the in list has nothing left to do after the first,
            // and the empty loop list must still report an ended pass.
            EXPECT_EQ(1, a.scriptState.passEnded) << "an empty loop list ends its pass every frame";
        }
        EXPECT_EQ(1, Count(a, "PlaySECommon(1)")) << "the in list runs once";
    }
    {
        Script s(LoopAction("SECommon(1);\nSECommon(2);"));
        RecordingActor a;
        a.AttachScript(s.script);
        a.ChangeAction("T");
        for (int f = 0; f < 3; ++f) a.RunScript();
        EXPECT_EQ(3, Count(a, "PlaySECommon(1)"));
        EXPECT_EQ(3, Count(a, "PlaySECommon(2)")) << "a list without waits runs whole once per frame";
    }
}

TEST_F(Interpreter, CountedLoopJumpsOnEveryThirdEvaluation) {
    // One evaluation per pass; a jump reaches the sound, no jump skips it.
    Script s(LoopAction("_JumpIf(1, 1, 0x8000, 2, 0, 0, 0, \"\");\n_Jump(2, 1);\n_JumpLabel(1);\nSECommon(1);\n_JumpLabel(2);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    std::string jumps;
    for (int pass = 0; pass < 9; ++pass) {
        size_t before = a.log.size();
        a.RunScript();
        jumps += a.log.size() > before ? 'J' : '.';
    }
    // With a count of 2 the first two evaluations fall through to _Jump(2, 1), which skips the
    // sound, and the third jumps to it. The counter lives on between passes and starts again after
    // a jump, so passes 3, 6 and 9 play.
    EXPECT_EQ("..J..J..J", jumps);
}

TEST_F(Interpreter, RelativeFrameWaitCountsFromTheLastMark) {
    Script s(LoopAction("_FrameWait(5, 0);\n_FrameWait(3, 1);\nSECommon(1);\nWaitMotion();"));
    RecordingActor a;
    // Keeps WaitMotion at the end of the list from finishing, so the loop does not start over and
    // the sound cannot play twice.
    a.motionEnd = false;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    const float frames[] = {4, 5, 7, 8};
    // The first wait is met at frame 5 and leaves the mark there, so the relative wait of 3 is met
    // at 5 + 3 = 8. Read as an absolute frame, 3 would already have passed at 5.
    const int expect[] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        a.motionFrame = frames[i];
        a.RunScript();
        EXPECT_EQ(expect[i], Count(a, "PlaySECommon(1)")) << "frame " << frames[i];
    }
}

TEST_F(Interpreter, ActionWithoutSectionKeepsThePreviousLists) {
    Script s(LoopAction("SECommon(1);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    a.ChangeAction("Missing");
    // The script reports no current section, while the actor does take the new key. The two can
    // disagree, and the lists of T go on running.
    EXPECT_EQ(kNotEntryKey, s.script->GetCurrentName());
    EXPECT_EQ(ActionKey("Missing"), a.actionKey);
    a.RunScript();
    EXPECT_EQ(2, Count(a, "PlaySECommon(1)"));
}

TEST_F(Interpreter, OutListRunsBeforeTheNewInListAndSeesTheNewKey) {
    // The out list of A jumps over SECommon(9) if the selected key is B. A 9 in the log would mean
    // that the list still saw A.
    Script s(
        "Action \"A\" {\nout {\n_JumpIf(1, 1, 0x8005, 0, 0, 0, 0, \"B\");\nSECommon(9);\n_JumpLabel(1);\nSECommon(1);\n}\n}\n"
        "Action \"B\" {\nin {\nSECommon(2);\n}\n}\n");
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("A");
    a.RunScript();
    a.ChangeAction("B");
    a.RunScript();
    EXPECT_EQ((std::vector<std::string>{"PlaySECommon(1)", "PlaySECommon(2)"}), a.log);
    EXPECT_EQ(ActionKey("A"), a.prevActionKey);
}

TEST_F(Interpreter, JumpToMissingLabelParksOnTheTerminate) {
    Script s(LoopAction("SECommon(1);\n_Jump(9, 0);\nSECommon(2);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    for (int f = 0; f < 4; ++f) a.RunScript();
    // The parked list does not start over in later frames, unlike one that reaches its end, so
    // four passes play the sound once.
    EXPECT_EQ(1, Count(a, "PlaySECommon(1)"));
    EXPECT_EQ(0, Count(a, "PlaySECommon(2)"));
    a.ChangeAction("T");
    a.RunScript();
    EXPECT_EQ(2, Count(a, "PlaySECommon(1)")) << "a new selection leaves the Terminate";
}

TEST_F(Interpreter, ReservingForAMissingTargetDoesNothingAndGoesOn) {
    Script s(LoopAction("NextActionSet(\"Z\", 1);\nSECommon(1);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    EXPECT_EQ(ActionKey("T"), a.actionKey);
    EXPECT_EQ(1, Count(a, "PlaySECommon(1)"));
}

TEST_F(Interpreter, PlacementStackSavesAndRestoresExactly) {
    // _EffectStack(0) saves the block, 2 resets it and 1 restores it. The position and priority
    // written after the reset must be gone at the end.
    Script s(InAction("_EffectPosBase(2, 5, 0x3);\n_EffectPos(1, 2, 3, 0x7);\n_EffectColor(1, 0.5, 0.5, 0.5, 0.5, 1, 0xF);\n"
                      "_EffectStack(0);\n_EffectStack(2);\n_EffectPos(9, 9, 9, 0x7);\n_EffectSetPri(0, 3);\n_EffectStack(1);"));
    RecordingActor a;
    RecordingActor expect;
    expect.placementA.baseType = 2;
    expect.placementA.baseBone = 5;
    expect.placementA.offsetFlags = 3;
    expect.placementA.event.position[0] = 1;
    expect.placementA.event.position[1] = 2;
    expect.placementA.event.position[2] = 3;
    // A component of 0.5 becomes 127 (0x7F), since 0.5 * 255 = 127.5 loses its fraction. The first
    // script argument, 1, selects colour[1].
    expect.placementA.event.colour[1] = 0x7F7F7F7Fu;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    // Compares the whole block byte by byte, so a field that the save or the restore forgets shows
    // up here without being listed.
    EXPECT_EQ(0, std::memcmp(&expect.placementA, &a.placementA, sizeof(EffectPlacement)));
    EXPECT_EQ(0, std::memcmp(&a.placementB, &a.placementA, sizeof(EffectPlacement)));
}

TEST_F(Interpreter, ExplicitTerminateEndsTheList) {
    Script s(LoopAction("SECommon(1);\nTerminate();\n_JumpLabel(3);\nSECommon(2);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    a.RunScript();
    // A written Terminate ends the pass and the loop starts over in the next frame, so two passes
    // play the sound twice. The label behind it is not reached.
    EXPECT_EQ(2, Count(a, "PlaySECommon(1)"));
    EXPECT_EQ(0, Count(a, "PlaySECommon(2)"));
}

TEST_F(Interpreter, LoopWithinOneFrameEndsItsPassAndSaysSo) {
    Script s(LoopAction("_JumpLabel(1);\nSECommon(1);\n_Jump(1, 1);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    EXPECT_TRUE(DebugMentions("within one frame"));
    // The pass is cut off at exactly the budget, counted in executed instructions.
    EXPECT_EQ(uint64_t(CharaTask::kScriptPassBudget), a.GetExecutedCount() - 2);  // the empty lists' Terminates
    a.RunScript();
    // A round is three instructions, so one pass plays the sound about a third of the budget. More
    // than that shows that the action still runs in the next frame.
    EXPECT_GT(Count(a, "PlaySECommon(1)"), CharaTask::kScriptPassBudget / 3);
}

TEST_F(Interpreter, InListWithABackwardJumpStops) {
    // In lists are not repeated per frame like loop lists, so the endless jump is tried here
    // separately and has a message of its own.
    Script s(InAction("_JumpLabel(1);\n_Jump(1, 0);"));
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    EXPECT_TRUE(DebugMentions("does not end"));
}

TEST_F(Interpreter, MessageHandlerThatNeverMovesOnIsBounded) {
    Script s(LoopAction("_SendMessage(1, 0, 0, 0, 0);"));
    RecordingActor a;
    a.scriptMessageResult = 2;  // "go on from the current instruction", which is itself
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    // Each repeat of the instruction is charged to the budget, so the handler is called exactly
    // that many times in one pass.
    EXPECT_EQ(CharaTask::kScriptPassBudget, Count(a, "OnScriptMessage(1,0)"));
}

TEST_F(Interpreter, OutListsThatChangeTheActionDoNotRecurse) {
    Script s(
        "Action \"A\" {\nout {\nSECommon(1);\nNextActionSet(\"B\", 0);\n}\n}\n"
        "Action \"B\" {\nout {\nSECommon(2);\nNextActionSet(\"A\", 0);\n}\n}\n"
        "Action \"C\" {\nin {\nSECommon(3);\n}\n}\n");
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("A");
    a.ChangeAction("B");  // A's out list asks for B, whose out list asks for A, ...
    // Each change runs one out list and each list logs one sound, so the log length bounds the
    // number of changes.
    EXPECT_LE(a.log.size(), size_t(2 * CharaTask::kMaxActionChangeDepth + 2));
    // The limit can stop the alternation on either side, so the test does not depend on whether
    // kMaxActionChangeDepth is odd or even.
    EXPECT_TRUE(a.actionKey == ActionKey("A") || a.actionKey == ActionKey("B"));
    EXPECT_EQ(0, a.scriptState.changeDepth);
    EXPECT_TRUE(DebugMentions("keep changing"));
}

TEST_F(Interpreter, OutListChangeIsTakenAfterTheChangeInProgress) {
    Script s(
        "Action \"A\" {\nout {\nNextActionSet(\"D\", 0);\n}\n}\n"
        "Action \"C\" {\nin {\nSECommon(3);\n}\n}\n"
        "Action \"D\" {\nin {\nSECommon(4);\n}\n}\n");
    RecordingActor a;
    a.AttachScript(s.script);
    a.ChangeAction("A");
    a.ChangeAction("C");
    EXPECT_EQ(ActionKey("D"), a.actionKey);
    // C was really entered before D replaced it, so it stands second in the history.
    EXPECT_EQ(ActionKey("C"), a.actionHistory[1]);
    a.RunScript();
    // Both changes happened between two passes. The in list of C therefore had no chance to run,
    // and 3 is missing from the log.
    EXPECT_EQ(std::vector<std::string>{"PlaySECommon(4)"}, a.log);
}

// One row of the condition table. setup is a plain function pointer, which lambdas without
// captures convert to, and it gets the acting actor first and its target second.
struct ConditionCase {
    const char* label;
    const char* args;  // code, d, e, f, g, key
    void (*setup)(RecordingActor& a, RecordingActor& t);
    bool jumps;
};

void None(RecordingActor&, RecordingActor&) {}

// Many conditions appear as a pair, one row that jumps and one that does not, so a condition stuck
// on one answer fails. Unless setup changes it, both actors stand at 0 in their initial state, the
// actor has kind 1 and the target kind 2.
const ConditionCase kConditions[] = {
    {"0x8001 target kind", "0x8001, 2, 0, 0, 0, \"\"", None, true},
    {"0x8001 other kind", "0x8001, 3, 0, 0, 0, \"\"", None, false},
    {"0x8002 motion end", "0x8002, 0, 0, 0, 0, \"\"", None, true},
    {"0x8002 motion running", "0x8002, 0, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.motionEnd = false; },
     false},
    {"0x8005 key equals", "0x8005, 0, 0, 0, 0, \"T\"", None, true},
    {"0x8006 key differs", "0x8006, 0, 0, 0, 0, \"T\"", None, false},
    {"0x8007 previous key", "0x8007, 0, 0, 0, 0, \"\"", None, true},
    {"0x800A near apex", "0x800A, 0, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.jumpFlag.SetNearApex(); },
     true},
    {"0x800B falling", "0x800B, 0, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.jumpFlag.SetNearApex(); },
     false},
    {"0x800D grounded", "0x800D, 0, 0, 0, 0, \"\"", None, true},
    {"0x800E airborne", "0x800E, 0, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.actionFlag.Set(4); }, true},
    {"0x800F previous motion", "0x800F, -1, 0, 0, 0, \"\"", None, true},
    {"0x8012 motion differs", "0x8012, 3, 0, 0, 0, \"\"", None, true},
    {"0x8013 draw flag", "0x8013, 0, 0, 0, 0, \"\"", None, false},
    {"0x8014 no draw flag", "0x8014, 0, 0, 0, 0, \"\"", None, true},
    {"0x8015 clean hit", "0x8015, 0, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.hitLanded = 1; }, true},
    {"0x8015 guarded hit", "0x8015, 0, 0, 0, 0, \"\"",
     [](RecordingActor& a, RecordingActor&) {
         a.hitLanded = 1;
         // A landed hit alone counts as clean. The mark in slot 0 turns the same hit into a
         // guarded one, and the jump is refused.
         a.scriptMarks[0] = 1;
     },
     false},
    {"0x8016 resets, never jumps", "0x8016, 0, 0, 0, 0, \"\"", None, false},
    {"0x8017 fighter inside the band", "0x8017, 10, 2, 1, 0, \"\"",
     [](RecordingActor& a, RecordingActor& t) {
         // The player flag matters as much as the distance: the next case keeps the target at 11
         // without the flag and does not jump.
         a.player = true;
         t.position[0] = 11;
     },
     true},
    {"0x8017 not a fighter", "0x8017, 10, 2, 1, 0, \"\"", [](RecordingActor&, RecordingActor& t) { t.position[0] = 11; },
     false},
    {"0x8018 fighter nearer", "0x8018, 10, 1, 0, 0, \"\"",
     [](RecordingActor& a, RecordingActor& t) {
         a.player = true;
         t.position[0] = 5;
     },
     true},
    {"0x8019 mark 0", "0x8019, 0, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.scriptMarks[0] = 1; }, true},
    {"0x801A mark 1", "0x801A, 0, 0, 0, 0, \"\"", None, false},
    {"0x801B motion frame", "0x801B, 3, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.motionFrame = 3.5f; },
     true},
    {"0x801C certain chance", "0x801C, 1, 0, 0, 0, \"\"", None, true},
    {"0x801C no chance", "0x801C, -1, 0, 0, 0, \"\"", None, false},
    {"0x801D own state word", "0x801D, 4, 1, 0, 0, \"\"",
     [](RecordingActor& a, RecordingActor&) {
         a.player = true;
         // The argument after the 4 picks whose word is compared: 1 reads the actor's own, and 0
         // in the next case reads the target's.
         a.stateWord = 4;
     },
     true},
    {"0x801D opponent's state word", "0x801D, 4, 0, 0, 0, \"\"",
     [](RecordingActor& a, RecordingActor& t) {
         a.player = true;
         t.stateWord = 4;
     },
     true},
    {"0x801E sound done", "0x801E, 1, 0, 0, 0, \"\"", None, true},
    {"0x801E sound playing", "0x801E, 1, 0, 0, 0, \"\"", [](RecordingActor& a, RecordingActor&) { a.sePlaying = true; },
     false},
    {"0x801F battle word", "0x801F, 6, 0, 0, 0, \"\"",
     [](RecordingActor&, RecordingActor&) { GetBattleState().stage = 6; }, true},
    {"0x8020 always", "0x8020, 0, 0, 0, 0, \"\"", None, true},
    {"unknown code", "0x8021, 0, 0, 0, 0, \"\"", None, false},
};

TEST_F(Interpreter, FlagConditions) {
    for (const ConditionCase& c : kConditions) {
        SCOPED_TRACE(c.label);
        // The battle state is global and one case writes to it, so it is cleared per case to keep
        // the cases independent of their order.
        GetBattleState() = BattleState{};
        // Cleared so that the draw check at the end of the loop counts this case alone.
        SetRandomDrawCounter(0);
        // _JumpIf(label, mode, code, d, e, f, g, key)
        std::string line = std::string("_JumpIf(1, 1, ") + c.args + ");\nSECommon(9);\n_JumpLabel(1);\nWaitMotion();";
        Script s(LoopAction(line));
        RecordingActor a(1), t(2);
        // Linked before the script runs, since several conditions read the target.
        a.AddLink(&t);
        a.AttachScript(s.script);
        a.ChangeAction("T");
        // Runs after the change of action, so ChangeAction cannot overwrite what the case has set
        // up.
        c.setup(a, t);
        a.RunScript();
        EXPECT_EQ(c.jumps, Count(a, "PlaySECommon(9)") == 0);
        // args starts with the condition code, so a match at position 0 picks the chance cases.
        // Both the certain and the impossible chance use one draw, so the outcome does not shift
        // the random sequence for later draws.
        if (std::string(c.args).rfind("0x801C", 0) == 0) {
            EXPECT_EQ(1u, GetRandomDrawCounter()) << "a counted draw";
        }
    }
}

}  // namespace
