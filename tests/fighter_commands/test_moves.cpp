// Jumps, turning, walking and stepping, guard, defence stance and branch
// input from the command check.
#include "CommandTestUtil.h"
#include "app/GameStateWords.h"

using namespace cmdtest;

namespace {

using MoveTest = CommandTest;

// Word 2 of a permission set holds the jump bits: 0x1 and 0x4 need a contact that was not guarded,
// 0x100 takes a guarded one too, and 0x20 and 0x40 need the second contact. 0x4 and 0x40 give the
// high jump. With the alternative mark, set 2 replaces set 1: 0x4 in set 1 and 0x1 in set 2 give
// NJBegin, not HJBegin.
TEST_F(MoveTest, JumpCancelBitsOfferTheJumpAndChooseItsHeight) {
    struct Case {
        const char* name;
        uint32_t set1, set2;
        int32_t contact, second, guarded, alternative, jumps;
        bool plainAllowed, freeCancel;
        uint32_t held;
        const char* action;
        const char* kept;
    };
    const Case cases[] = {
        {"clean contact", 0x1, 0, 1, 0, 0, 0, 0, false, false, In::Up, "NJBegin", ""},
        {"guarded contact", 0x1, 0, 1, 0, 1, 0, 0, false, false, In::Up, "", ""},
        {"any contact", 0x100, 0, 1, 0, 1, 0, 0, false, false, In::Up, "NJBegin", ""},
        {"second contact", 0x20, 0, 0, 1, 0, 0, 0, false, false, In::Up, "NJBegin", ""},
        {"second contact high", 0x40, 0, 0, 1, 0, 0, 0, false, false, In::Up, "HJBegin", ""},
        {"clean contact high", 0x4, 0, 1, 0, 0, 0, 0, false, false, In::Up, "HJBegin", ""},
        {"alternative word", 0, 0x4, 0, 0, 0, 1, 0, false, false, In::Up, "HJBegin", ""},
        {"alternative word takes set 2's bits", 0x4, 0x1, 1, 0, 0, 1, 0, false, false, In::Up, "NJBegin", ""},
        {"no jump left", 0x1, 0, 1, 0, 0, 0, 1, false, false, In::Up, "", ""},
        {"no jump left, plain jump", 0x1, 0, 1, 0, 0, 0, 1, true, false, In::Up, "NJBegin", ""},
        {"no up", 0x1, 0, 1, 0, 0, 0, 0, false, false, 0, "", ""},
        {"cancel waits for the free cancel", 0x1, 0, 1, 0, 0, 0, 0, false, true, In::Up, "", "NJBegin"},
        {"plain jump changes at once", 0, 0, 0, 0, 0, 0, 0, true, true, In::Up, "NJBegin", ""},
        {"plain jump ignored", 0, 0, 0, 0, 0, 0, 0, false, false, In::Up, "", ""},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.target = &d;
        f.position[0] = -10.0f;
        f.SetAttackFlagWord2(c.set1, 0);
        f.SetAttackFlagWord2(c.set2, 1);
        // A nonzero word 3 makes the free cancel available, and then a jump owed to a cancel bit
        // waits in the CancelWindow slot. A plain jump does not wait.
        if (c.freeCancel) f.SetAttackFlagWord3(0x1, 0);
        f.hitLanded = c.contact;
        f.hitLandedInAction = c.second;
        f.scriptMarks[0] = c.guarded;
        f.scriptMark3 = c.alternative;
        f.risingMark = c.jumps;
        // Blocks the plain jump, so that a start in these cases has to come from the cancel bits.
        if (!c.plainAllowed) f.ignoreCommand.Set(0x10);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        const bool started = c.action[0] || c.kept[0];
        EXPECT_EQ(started ? 2 : 0, f.CheckJump(in)) << c.name;
        EXPECT_EQ(c.action, f.Action()) << c.name;
        EXPECT_EQ(c.kept, f.keptRequests[KeptRequest::CancelWindow].Text()) << c.name;
        if (started) {
            // A ground jump sets the count to 1 instead of adding to it: the plain jump with no
            // cancel jump left begins at 1 and still ends at 1.
            EXPECT_EQ(1, f.risingMark) << c.name;
            const bool high = std::string(c.action) == "HJBegin";
            EXPECT_EQ(high, f.branchFlag.Test(0x8000) != 0) << c.name;
        }
    }
}

// The fighter begins with one jump counted. From the ground the count starts again at 1, in the
// air it goes up to 2. The low two bits of branchFlag keep the direction: 0x1 forward, 0x2 back, 0
// straight up.
TEST_F(MoveTest, JumpDirectionAndCountInTheAir) {
    struct Case {
        bool airborne;
        uint32_t held;
        int32_t jumpsAfter;
        uint32_t direction;
    };
    const Case cases[] = {
        {false, In::Up | In::Right, 1, 0x1},
        {false, In::Up | In::Left, 1, 0x2},
        {true, In::Up, 2, 0x0},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.target = &d;
        f.position[0] = -10.0f;
        f.risingMark = 1;
        // Set as if by an earlier high jump, so that the last check shows a normal jump clearing
        // it.
        f.branchFlag.Set(0x8000);
        if (c.airborne) f.actionFlag.Set(0x4);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(1, f.TryJump(in, 0, 0));
        EXPECT_EQ("NJBegin", f.Action());
        EXPECT_EQ(c.jumpsAfter, f.risingMark);
        EXPECT_EQ(c.direction, f.branchFlag.Get() & 0x3);
        EXPECT_FALSE(f.branchFlag.Test(0x8000));
    }
}

// A turn needs a target behind the fighter. Facing 1 looks toward +x, so from x = -10 facing 0 has
// to turn for a target at 10, and facing 1 for one at -20. The enable bit picks the posture: 0x40
// the standing turn, 0x80 the sitting one, and with neither there is no turn.
TEST_F(MoveTest, TurnDependsOnTheFacingAndThePostureBits) {
    struct Case {
        int32_t facing;
        float targetX;
        uint32_t enable;
        bool hasTarget;
        const char* action;
    };
    const Case cases[] = {
        {0, 10.0f, 0x40, true, "TurnL"},  {0, 10.0f, 0x80, true, "TurnSL"}, {0, 10.0f, 0x0, true, ""},
        {1, -20.0f, 0x40, true, "TurnR"}, {1, -20.0f, 0x80, true, "TurnSR"}, {1, 10.0f, 0x40, true, ""},
        {0, -20.0f, 0x40, true, ""},      {0, 10.0f, 0x40, false, ""},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        CmdFighter t{1, nullptr, nullptr, 0};
        f.position[0] = -10.0f;
        t.position[0] = c.targetX;
        if (c.hasTarget) f.target = &t;
        f.facing = c.facing;
        f.enableCommand.Assign(c.enable);
        EXPECT_EQ(c.action[0] ? 1 : 0, f.TryTurn()) << c.facing << " " << c.targetX << " " << c.enable;
        EXPECT_EQ(c.action, f.Action()) << c.facing << " " << c.targetX << " " << c.enable;
    }
}

// Back, release, back makes a back step. When an attack is incoming, the guard check later in the
// same frame still runs and puts gdstand1 in place of the step, so both names appear in the log.
TEST_F(MoveTest, BackStepIsReplacedByAGuardWhenAnAttackIsIncoming) {
    d.position[0] = 5.0f;  // within the attacker's reach
    for (bool incoming : {false, true}) {
        a.started.clear();
        d.actionFlag.Clear(0x20);
        Record(a).Clear();
        Frame(a, In::Left);
        Frame(a, 0);
        // Set after the first tap and the release, so that the first back press still meets no
        // attack and gives BWalk.
        if (incoming) d.actionFlag.Set(0x20);
        Frame(a, In::Left);
        const std::vector<std::string> plain = {"BWalk", "Stand0", "BStep"};
        std::vector<std::string> expected = plain;
        if (incoming) expected.push_back("gdstand1");
        EXPECT_EQ(expected, a.started) << "incoming " << incoming;
    }
    // The started step leaves the chain running; a walk stops it.
    struct Case {
        std::vector<uint32_t> frames;
        int32_t result;
        const char* action;
    };
    const Case cases[] = {{{In::Left, 0, In::Left}, 0, "BStep"}, {{In::Left}, 1, "BWalk"}};
    for (const Case& c : cases) {
        // This fighter is not fed itself: the frames go into the record of a, which stands at the
        // same x, and the record is passed in. CheckBackMove runs once, after the last frame, with
        // the earlier taps in the history.
        CmdFighter f{2, nullptr, nullptr, 0};
        f.target = &d;
        f.position[0] = -10.0f;
        Record(a).Clear();
        CGameInput* in = nullptr;
        for (uint32_t held : c.frames) in = &Feed(a, held);
        EXPECT_EQ(c.result, f.CheckBackMove(*in)) << c.action;
        EXPECT_EQ(c.action, f.Action());
    }
}

// The last action tells which moves the ignore bits leave. With 0x10000 the second forward tap
// gives a walk in place of the step; 0x4 takes away the back walk but not the back step, and 0x200
// with 0x20000 takes away both. Down beats forward and gives Sit0.
TEST_F(MoveTest, StepsAndWalksByTheIgnoredCommands) {
    struct Case {
        const char* name;
        uint32_t ignore;
        std::vector<uint32_t> frames;
        const char* action;
    };
    const Case cases[] = {
        {"forward step", 0, {In::Right, 0, In::Right}, "FStep"},
        {"forward step ignored: walk", 0x10000, {In::Right, 0, In::Right}, "FWalk"},
        {"forward moves ignored", 0x2, {In::Right}, ""},
        {"back walk ignored, back step kept", 0x4, {In::Left, 0, In::Left}, "BStep"},
        {"back walk and step ignored", 0x200 | 0x20000, {In::Left, 0, In::Left}, ""},
        {"down stops the walk", 0, {In::Right | In::Down}, "Sit0"},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.target = &d;
        f.position[0] = -10.0f;
        Record(f).Clear();
        // Standing still between the taps: the stand check is ignored.
        for (uint32_t held : c.frames) {
            f.ignoreCommand.Assign(c.ignore | 0x1);
            Frame(f, held);
        }
        EXPECT_EQ(c.action, f.Action()) << c.name;
    }
}

// Stand0 and Sit0 also swap the turn bits, so that a later TryTurn picks the turn of the new
// posture: 0x40 for standing, 0x80 for sitting. Sit2 keeps 0x80, and an ignored command changes
// neither the action nor the bits.
TEST_F(MoveTest, StandSitAndAppeal) {
    struct Case {
        const char* name;
        uint32_t held, ignore;
        bool sitting;
        int32_t (PlayerTask::*check)(CGameInput&);
        const char* action;
        uint32_t enableBefore, enableAfter;  // the turn bits 0x40 and 0x80
    };
    const Case cases[] = {
        {"stand", 0, 0, false, &PlayerTask::CheckStand, "Stand0", 0x80, 0x40},
        {"stand up from sitting", 0, 0, true, &PlayerTask::CheckStand, "Sit2", 0x80, 0x80},
        {"stand ignored", 0, 0x1, false, &PlayerTask::CheckStand, "", 0x80, 0x80},
        {"sit", In::Down, 0, false, &PlayerTask::CheckGuardOrSit, "Sit0", 0x40, 0x80},
        {"keep sitting", In::Down, 0, true, &PlayerTask::CheckGuardOrSit, "Sit1", 0x40, 0x80},
        {"sit ignored", In::Down, 0x8, false, &PlayerTask::CheckGuardOrSit, "", 0x40, 0x40},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.enableCommand.Assign(c.enableBefore);
        f.ignoreCommand.Assign(c.ignore);
        if (c.sitting) f.actionFlag.Set(0x100);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(c.action[0] ? 1 : 0, (f.*c.check)(in)) << c.name;
        EXPECT_EQ(c.action, f.Action()) << c.name;
        EXPECT_EQ(c.enableAfter, f.enableCommand.Get()) << c.name;
    }
    // 0x2000 ignores the appeal. When the appeal starts, the fighter also turns to the target on
    // its right, from facing 0 to 1; a refused one leaves the facing alone.
    for (uint32_t ignore : {0u, 0x2000u}) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.target = &d;
        f.position[0] = -10.0f;
        f.facing = 0;
        f.ignoreCommand.Assign(ignore);
        Record(f).Clear();
        CGameInput& in = Feed(f, In::Appeal);
        EXPECT_EQ(ignore ? 0 : 1, f.TryAppeal(in, -1));
        EXPECT_EQ(ignore ? "" : "Appl1", f.Action());
        EXPECT_EQ(ignore ? 0 : 1, f.facing) << "turned after the appeal starts";
    }
}

// Back gives 0x1 and back with down 0x2, and the new posture replaces the old one: 0x1 becomes
// 0x2, not 0x3. The absorbing bit 0x10000 survives beside it. Letting go of back also clears 0x80
// and 0x2000 in actionFlag. Ignoring the guard with 0x400 has no effect while 0x80 is set, so an
// ongoing guard can continue.
TEST_F(MoveTest, GuardPostureFollowsBackAndDownAndKeepsTheAbsorbingState) {
    struct Case {
        const char* name;
        uint32_t ignore, action, guardBefore, held;
        int32_t result;
        uint32_t guardAfter, actionAfter;
    };
    const Case cases[] = {
        {"back", 0, 0, 0, In::Left, 1, 0x1, 0},
        {"back and down", 0, 0, 0x1, In::Left | In::Down, 1, 0x2, 0},
        {"no back clears", 0, 0x80 | 0x2000, 0x1, 0, 0, 0, 0},
        {"guard ignored", 0x400, 0, 0x1, In::Left, 0, 0, 0},
        {"guard ignored in a guard state", 0x400, 0x80, 0, In::Left, 1, 0x1, 0x80},
        {"absorbing state stays", 0, 0, 0x10000, In::Left, 1, 0x10001, 0},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.ignoreCommand.Assign(c.ignore);
        f.actionFlag.Assign(c.action);
        f.guardFlag.Assign(c.guardBefore);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(c.result, f.UpdateGuardPosture(in)) << c.name;
        EXPECT_EQ(c.guardAfter, f.guardFlag.Get()) << c.name;
        EXPECT_EQ(c.actionAfter, f.actionFlag.Get()) << c.name;
    }
}

// A guard needs back held and a target whose 0x20 bit marks an attack; down chooses the sitting
// guard. In training, guard rule 3 refuses it even then, while rule 0 behaves as in versus.
TEST_F(MoveTest, GuardStartsOnlyAgainstAnIncomingAttack) {
    d.position[0] = 5.0f;
    struct Case {
        const char* name;
        uint32_t held;
        bool attacking;
        int32_t mode, enemy2;
        const char* action;
    };
    const Case cases[] = {
        {"standing guard", In::Left, true, GameMode::Versus, 0, "gdstand1"},
        {"sitting guard", In::Left | In::Down, true, GameMode::Versus, 0, "gdsit1"},
        {"no attack", In::Left, false, GameMode::Versus, 0, ""},
        {"no back", 0, true, GameMode::Versus, 0, ""},
        {"training guard setting 3", In::Left, true, GameMode::Training, 3, ""},
        {"training", In::Left, true, GameMode::Training, 0, "gdstand1"},
    };
    for (const Case& c : cases) {
        GameStateMode() = c.mode;
        GetTrainingInfo().SetGuardRule(c.enemy2);
        d.actionFlag.Put(0x20, c.attacking);
        CmdFighter f{2, nullptr, nullptr, 0};
        f.target = &d;
        f.position[0] = -10.0f;
        f.facing = 0;
        // A guard that starts drops this stopped request; a refused one must leave it in place.
        f.SetKeptRequest(KeptRequest::Stopped, "AtS");
        Record(a).Clear();
        CGameInput& in = Feed(a, c.held);
        EXPECT_EQ(c.action[0] ? 1 : 0, f.TryGuard(in)) << c.name;
        EXPECT_EQ(c.action, f.Action()) << c.name;
        EXPECT_EQ(c.action[0] ? "" : "AtS", f.keptRequests[KeptRequest::Stopped].Text()) << c.name;
    }
    d.actionFlag.Set(0x20);
    CmdFighter f{2, nullptr, nullptr, 0};
    // Written directly and not through ChangeAction, so started stays empty unless TryGuard begins
    // a new action.
    f.actionKey = "gdstand2";
    CGameInput& in = Feed(a, In::Left);
    EXPECT_EQ(1, f.TryGuard(in));
    EXPECT_TRUE(f.started.empty()) << "an ongoing guard is kept";
}

// GACHI starts a stance chosen by the direction held, with 2 as the result; in the air down makes
// no difference and dfbgnsky starts. While the stance is ignored, the press is stored in
// branchFlag instead and the result is 0.
TEST_F(MoveTest, DefenceStanceByDirectionOrBufferedWhileIgnored) {
    struct Case {
        const char* name;
        bool airborne;
        uint32_t held;
        const char* action;
    };
    const Case cases[] = {
        {"neutral", false, In::Gachi, "dfbgnnt"},
        {"forward", false, In::Gachi | In::Right, "dfbgnda"},
        {"forward and down", false, In::Gachi | In::Right | In::Down, "dfbgstda"},
        {"down", false, In::Gachi | In::Down, "dfbgnsit"},
        {"air", true, In::Gachi | In::Down, "dfbgnsky"},
        {"no GACHI", false, In::Right, ""},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        if (c.airborne) f.actionFlag.Set(0x4);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(c.action[0] ? 2 : 0, f.CheckDefense(in)) << c.name;
        EXPECT_EQ(c.action, f.Action()) << c.name;
    }
    struct Buffered {
        const char* name;
        bool airborne;
        // A stored press is 0x1000000 plus one bit: 0x100 forward and down, 0x200 forward, 0x400
        // down, 0x800 neutral, 0x1000 air. An old direction is replaced, so 0x400 becomes
        // 0x1000800. Once 0x1000000 is set, a further press changes nothing and 0x1000400 stays.
        uint32_t before, held, after;
    };
    const Buffered buffered[] = {
        {"neutral", false, 0x400, In::Gachi, 0x1000800},
        {"forward and down", false, 0, In::Gachi | In::Right | In::Down, 0x1000100},
        {"forward", false, 0, In::Gachi | In::Right, 0x1000200},
        {"down", false, 0, In::Gachi | In::Down, 0x1000400},
        {"air", true, 0, In::Gachi | In::Down, 0x1001000},
        {"already buffered", false, 0x1000400, In::Gachi, 0x1000400},
        {"no GACHI", false, 0, In::Down, 0},
    };
    for (const Buffered& c : buffered) {
        CmdFighter f{0, nullptr, nullptr, 0};
        if (c.airborne) f.actionFlag.Set(0x4);
        f.ignoreCommand.Set(0x800);
        f.enableCommand.Set(0x400);
        f.branchFlag.Assign(c.before);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(0, f.CheckDefense(in)) << c.name;
        EXPECT_EQ(c.after, f.branchFlag.Get()) << c.name;
        EXPECT_EQ("", f.Action()) << c.name;
    }
    // The lockout refuses the same press that starts dfbgnnt in the first table.
    CmdFighter f{0, nullptr, nullptr, 0};
    f.defenceLockout = 1;
    Record(f).Clear();
    EXPECT_EQ(0, f.CheckDefense(Feed(f, In::Gachi)));
    EXPECT_EQ("", f.Action());
}

// Within the window, bit 0x8, GACHI stores the direction as 0x10 for forward, 0x20 for back or
// neither, and clears the window bit so that one window takes one input. Without GACHI, or outside
// the window, branchFlag stays as it is.
TEST_F(MoveTest, BranchInputTakesTheDirectionAndUsesTheWindowUp) {
    struct Case {
        const char* name;
        bool window;
        uint32_t held;
        int32_t result;
        uint32_t after;
    };
    const Case cases[] = {
        {"forward", true, In::Gachi | In::Right, 2, 0x10},
        {"back", true, In::Gachi | In::Left, 2, 0x20},
        {"neutral", true, In::Gachi, 2, 0x0},
        {"no GACHI", true, In::Right, 0, 0x8 | 0x20},
        {"no window", false, In::Gachi | In::Right, 0, 0x20},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        // The 0x20 plays an older back input. Forward must end at 0x10 and neutral at 0, so taking
        // an input has to clear the old direction.
        f.branchFlag.Assign(0x20 | (c.window ? 0x8 : 0));
        f.fallCounter = 7;
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(c.result, f.CheckBranchInput(in)) << c.name;
        EXPECT_EQ(c.after, f.branchFlag.Get()) << c.name;
        EXPECT_EQ(c.result ? 7 : 0, f.branchCounterCopy) << c.name;
    }
    CmdFighter f{0, nullptr, nullptr, 0};
    // With this bit in actionFlag the check returns 1 even though GACHI is not pressed.
    f.actionFlag.Set(0x8);
    EXPECT_EQ(1, f.CheckBranchInput(Feed(f, 0))) << "the action holds the input";
}

}  // namespace
