// Attack starts from input: throws, normal attacks by button, posture and
// mask, the near test, heat-up, special moves and the cancel permissions.
#include "CommandTestUtil.h"
#include "app/GameStateWords.h"

using namespace cmdtest;

namespace {

using AttackTest = CommandTest;

// A light attack opens a short window in which the other light button, added while the first stays
// held, still turns it into a throw. The two borderline cases fix its length: after 4 frames of A
// alone, B on the fifth frame gives thrcatch; after 5 frames alone AtS goes on.
TEST_F(AttackTest, SecondLightButtonWithinTheWindowTurnsTheAttackIntoAThrowCatch) {
    struct Case {
        uint32_t first, second;
        int aloneFrames;  // frames the first button is held alone
        const char* attack;
        bool throws;
    };
    const Case cases[] = {
        {In::A, In::B, 1, "AtS", true},
        {In::B, In::A, 1, "AtB", true},
        {In::A, In::B, 4, "AtS", true},
        {In::A, In::B, 5, "AtS", false},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.opponent = &d;
        f.target = &d;
        f.position[0] = -10.0f;
        // The record belongs to the shared game inputs and outlives the fighter of one case.
        // Without the clear, buttons held at the end of the previous case would carry over into
        // this one.
        Record(f).Clear();
        for (int i = 0; i < c.aloneFrames; ++i) Frame(f, c.first);
        ASSERT_EQ(c.attack, f.Action());
        Frame(f, c.first | c.second);
        EXPECT_EQ(c.throws ? "thrcatch" : c.attack, f.Action()) << c.attack << " alone " << c.aloneFrames;
        // The throw uses up the buffer that ChangeAction set to 1. In the 5-frame case it is still
        // 1, so the throw is refused there although the buffer was not spent.
        EXPECT_EQ(c.throws ? 0 : 1, f.throwBuffer);
    }
}

// The pair gives a throw unless down is held; then it falls to the normal attacks, where B wins
// over A and AtSitB starts. With back held, a fighter with its own back throw starts thcatchB,
// while another starts the plain thrcatch and sets 0x400000 in branchFlag.
TEST_F(AttackTest, ThrowNeedsBothButtonsWithoutDownAndTakesTheOwnBackThrow) {
    struct BackThrower : CmdFighter {
        using CmdFighter::CmdFighter;
        bool UsesBackThrow() override { return true; }
    };
    struct Case {
        const char* name;
        bool ownBackThrow;
        uint32_t held;
        const char* action;
        bool backRequest;  // BranchFlag 0x400000
    };
    const Case cases[] = {
        {"A and B", false, In::A | In::B, "thrcatch", false},
        {"down with A and B", false, In::Down | In::A | In::B, "AtSitB", false},
        {"back without an own back throw", false, In::Left | In::A | In::B, "thrcatch", true},
        {"back with an own back throw", true, In::Left | In::A | In::B, "thcatchB", false},
        {"own back throw, no back", true, In::A | In::B, "thrcatch", false},
    };
    for (const Case& c : cases) {
        BackThrower bt{0, nullptr, nullptr, 0};
        CmdFighter plain{0, nullptr, nullptr, 0};
        CmdFighter& f = c.ownBackThrow ? bt : plain;
        f.opponent = &d;
        f.target = &d;
        f.position[0] = -10.0f;
        f.catchFrameCount = 9;
        Record(f).Clear();
        Frame(f, c.held);
        EXPECT_EQ(c.action, f.Action()) << c.name;
        EXPECT_EQ(c.backRequest, f.branchFlag.Test(0x400000) != 0) << c.name;
    }
}

// A and C together cost 1000 of the 1500 magic and are used up by the heat-up, so no attack
// follows in that frame. Down is left over and gives Sit0.
TEST_F(AttackTest, HeatUpPairStartsHeatUpRunsTheRestAndLocksThrowsFiveFrames) {
    a.heatUpOpen = true;
    a.magic = 1500;
    Frame(a, In::A | In::C | In::Down);
    EXPECT_EQ(1, a.heatUps);
    EXPECT_EQ(500, a.magic);
    EXPECT_EQ(std::vector<std::string>{"Sit0"}, a.started) << "the pair is used up; the chain goes on";
    int throwFrame = -1;
    // Released for one frame, then A and B pressed together and held.
    for (int frame = 1; frame <= 6 && throwFrame < 0; ++frame) {
        // A is still down from the heat-up frame, so frame 1 lets it go. The pair arrives on frame
        // 2, inside the lockout, and the throw comes on frame 5 from the buttons still being held,
        // without another press.
        Frame(a, frame == 1 ? 0 : In::A | In::B);
        if (a.Action() == "thrcatch") throwFrame = frame;
    }
    EXPECT_EQ(5, throwFrame);
}

// On the ground the first button in the order decides alone: with D and C pressed and D forbidden,
// nothing starts. In the air a forbidden D passes the turn on to C, which gives AtJHS.
TEST_F(AttackTest, NormalAttackFollowsTheFirstPressedButtonMaskPostureAndRange) {
    constexpr int32_t kAll = -1;
    // D has two bits. Clearing 0x80000 alone forbids the near version and leaves AtHB, so both
    // must go to forbid the standing D altogether.
    const int32_t noHB = ~int32_t(0x8 | 0x80000);
    struct Case {
        const char* name;
        bool airborne;
        uint32_t held;
        int32_t mask;
        float nearHB;
        int32_t result;
        const char* action;
    };
    const Case cases[] = {
        {"D without its bits starts nothing, even with C", false, In::D | In::C, noHB, -1.0f, 0, ""},
        {"D", false, In::D | In::C, kAll, -1.0f, 1, "AtHB"},
        {"D near", false, In::D, kAll, 15.0f, 1, "AtNHB"},
        {"D near not allowed", false, In::D, ~int32_t(0x80000), 15.0f, 1, "AtHB"},
        {"D out of near range", false, In::D, kAll, 14.0f, 1, "AtHB"},
        {"B before A", false, In::A | In::B, kAll, -1.0f, 1, "AtB"},
        {"sitting D", false, In::Down | In::D, kAll, -1.0f, 1, "AtSitHB"},
        {"sitting A", false, In::Down | In::A, kAll, -1.0f, 1, "AtSitS"},
        {"sitting A not allowed", false, In::Down | In::A, ~int32_t(0x10), -1.0f, 0, ""},
        {"air D falls through to C", true, In::D | In::C, noHB, -1.0f, 1, "AtJHS"},
        {"air D", true, In::D | In::C, kAll, -1.0f, 1, "AtJHB"},
        {"air nothing allowed", true, In::D | In::A, 0x4, -1.0f, 0, ""},
        {"no button", false, 0, kAll, -1.0f, 0, ""},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.opponent = &d;
        f.target = &d;
        f.position[0] = -10.0f;
        // Slot 3 is the near range of D. The fronts are 14 apart, so 15 gives AtNHB, while 14
        // gives AtHB because the range must exceed the distance.
        f.nearRanges[3] = c.nearHB;
        if (c.airborne) f.actionFlag.Set(0x4);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(c.result, f.TryNormalAttack(in, c.mask)) << c.name;
        EXPECT_EQ(c.action, f.Action()) << c.name;
        EXPECT_EQ(c.airborne && c.result ? 2 : 0, f.airActionMark) << c.name;
    }
}

// The override raises the minimum of D, and the minimum itself is high enough. At height 4 D is
// refused and the turn passes to B, so AtJB starts; at 5 D gets AtJHB.
TEST_F(AttackTest, AirAttackNeedsItsMinimumHeight) {
    struct HighJHB : CmdFighter {
        using CmdFighter::CmdFighter;
        float GetAtJHBMinHeight() override { return 5.0f; }
    };
    for (float height : {4.0f, 5.0f}) {
        HighJHB f{0, nullptr, nullptr, 0};
        f.position[1] = height;
        Record(f).Clear();
        CGameInput& in = Feed(f, In::D | In::B);
        EXPECT_EQ(1, f.TryNormalAttack(in, -1));
        EXPECT_EQ(height < 5.0f ? "AtJB" : "AtJHB", f.Action()) << "height " << height;
    }
}

// Range 15 is near at a distance of 14 and range 14 is not, so equality does not count. An
// opponent speed of 0.5 is enough to make range 15 fail, while -0.4 leaves it near. A negative
// range or a missing opponent gives false.
TEST_F(AttackTest, NearTestComparesWithTheDistancePlusTheOpponentsSpeed) {
    // Fronts of the standing push boxes are 14 apart.
    struct Case {
        float range, opponentSpeed;
        bool hasOpponent, near;
    };
    const Case cases[] = {
        {15.0f, 0.0f, true, true},  {14.0f, 0.0f, true, false}, {15.0f, 0.5f, true, false},
        {15.0f, -0.4f, true, true}, {-1.0f, 0.0f, true, false}, {15.0f, 0.0f, false, false},
    };
    ASSERT_FLOAT_EQ(14.0f, a.GetDistanceToOpponent());
    ASSERT_FLOAT_EQ(20.0f, a.GetDistanceToOpponent(true));
    for (const Case& c : cases) {
        a.nearRanges[0] = c.range;
        d.velocity[0] = c.opponentSpeed;
        a.opponent = c.hasOpponent ? &d : nullptr;
        EXPECT_EQ(c.near, a.IsNearAttackRange(0)) << c.range << " " << c.opponentSpeed << " " << c.hasOpponent;
    }
    // The last case left the opponent null, which alone would give false. With it back, the two
    // answers below come from the index.
    a.opponent = &d;
    EXPECT_FALSE(a.IsNearAttackRange(8));
    EXPECT_FALSE(a.IsNearAttackRange(-1));
}

// All commands are ignored here, so what starts is owed to the permission words. Word 0 of a set
// holds the normal attacks, with 0x1 for A and 0x2 for B, and word 1 the special moves. The
// fighter's marks and the opponent's state decide which set is read.
TEST_F(AttackTest, CancelPermissionsPickTheSetsAndBypassTheIgnoredCommands) {
    struct Case {
        const char* name;
        void (*prepare)(CmdFighter&, CmdFighter&);
        uint32_t held;
        const char* action;
        // The masks passed to the special-move check. An empty list means the check was not
        // reached, 0 that it was asked with nothing allowed, and -1 that word 3 had opened word 4
        // fully.
        std::vector<int32_t> specialArgs;
        // A start allowed by word 3 is not made at once: the action stays empty and its name waits
        // in this slot.
        const char* kept = "";  // the cancel-window request
    };
    const Case cases[] = {
        {"after contact by set 1",
         [](CmdFighter& f, CmdFighter&) {
             f.hitLanded = 1;
             f.SetAttackFlagWord0(0x1, 0);
         },
         In::A, "AtS", {0}},
        {"no contact, no cancel",
         [](CmdFighter& f, CmdFighter&) { f.SetAttackFlagWord0(0x1, 0); }, In::A, "", {}},
        {"reeling opponent without set 3",
         [](CmdFighter& f, CmdFighter& o) {
             f.hitLanded = 1;
             f.SetAttackFlagWord0(0x1, 0);
             o.actionFlag.Set(0x800000);
         },
         In::A, "", {}},
        {"reeling opponent with set 3",
         [](CmdFighter& f, CmdFighter& o) {
             f.hitLanded = 1;
             f.SetAttackFlagWord0(0x1, 0);
             // The merge fills set 3, the set read while the opponent has 0x800000. Without it the
             // same press is refused, as in the case before.
             f.MergeAttackFlagWord0(0x1, 0);
             o.actionFlag.Set(0x800000);
         },
         In::A, "AtS", {0}},
        {"alternative word by set 2",
         [](CmdFighter& f, CmdFighter&) {
             f.scriptMark3 = 1;
             f.SetAttackFlagWord0(0x2, 1);
         },
         In::A | In::B, "AtB", {0}},
        {"alternative word, button not allowed",
         [](CmdFighter& f, CmdFighter&) {
             f.scriptMark3 = 1;
             f.SetAttackFlagWord0(0x2, 1);
         },
         In::A, "", {0}},
        {"special moves after contact",
         [](CmdFighter& f, CmdFighter&) {
             f.hitLanded = 1;
             f.SetAttackFlagWord1(0x30, 0);
         },
         In::A, "", {0x30}},
        {"any time: kept for the free cancel",
         [](CmdFighter& f, CmdFighter&) { f.SetAttackFlagWord3(0x4, 0); }, In::C, "", {-1}, "AtHS"},
        {"any time, button not allowed",
         [](CmdFighter& f, CmdFighter&) { f.SetAttackFlagWord3(0x4, 0); }, In::A, "", {-1}},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        CmdFighter o{1, nullptr, nullptr, 0};
        f.opponent = &o;
        f.target = &o;
        o.position[0] = 10.0f;
        f.position[0] = -10.0f;
        f.ignoreCommand.Assign(~0u);
        c.prepare(f, o);
        Record(f).Clear();
        CGameInput& in = Feed(f, c.held);
        EXPECT_EQ(c.action[0] || c.kept[0] ? 2 : 0, f.CheckAttackInput(in)) << c.name;
        EXPECT_EQ(c.action, f.Action()) << c.name;
        EXPECT_EQ(c.kept, f.keptRequests[KeptRequest::CancelWindow].Text()) << c.name;
        EXPECT_EQ(c.specialArgs, f.specialArgs) << c.name;
    }
}

// A started ground special turns the fighter to its target, here from facing 0 to 1. Stun or being
// in the air prevents the turn. The 0x800 bit is cleared in all four cases, even when no move
// starts.
TEST_F(AttackTest, SpecialMoveTurnsUnlessStoppedAndClosesTheReversalWindow) {
    struct Case {
        const char* name;
        bool airborne, stunned;
        int32_t result;
        int32_t facing, airMark;
    };
    const Case cases[] = {
        {"ground started", false, false, 1, 1, 0},
        {"ground none", false, false, 0, 0, 0},
        {"ground started while stunned", false, true, 1, 0, 0},
        {"air started", true, false, 1, 0, 2},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        f.target = &d;
        f.position[0] = -10.0f;
        f.facing = 0;
        f.groundSpecial = f.airSpecial = c.result;
        f.stunCount = c.stunned ? 1 : 0;
        if (c.airborne) f.actionFlag.Set(0x4);
        f.actionFlag.Set(0x800);
        EXPECT_EQ(c.result, f.TrySpecialMove(Record(f), 0x7)) << c.name;
        EXPECT_EQ(std::vector<int32_t>{0x7}, f.specialArgs) << c.name;
        EXPECT_EQ(c.facing, f.facing) << c.name;
        EXPECT_EQ(c.airMark, f.airActionMark) << c.name;
        EXPECT_FALSE(f.actionFlag.Test(0x800)) << c.name;
    }
    GetBattleState().specialMoveLock = 1;
    CmdFighter f{0, nullptr, nullptr, 0};
    // The stub would report a start if asked, so the 0 and the empty argument list come from the
    // lock.
    f.groundSpecial = 1;
    EXPECT_EQ(0, f.TrySpecialMove(Record(f), -1));
    EXPECT_TRUE(f.specialArgs.empty()) << "locked: no command is matched";
}

// With no button held, the setting stands in for the press: 0 to 3 act as A, B, C and D, and 4
// gives no attack. Standing or sitting is taken from the opponent, so o and not f gets the sitting
// bit.
TEST_F(AttackTest, TrainingDummyAttacksByItsSettingAndTheOpponentsPosture) {
    struct Case {
        int32_t mode, setting;
        bool opponentSits, airborne;
        const char* action;
    };
    const Case cases[] = {
        {GameMode::Training, 2, false, false, "AtHS"},   {GameMode::Training, 2, true, false, "AtSitHS"},
        {GameMode::Training, 0, true, false, "AtSitS"},  {GameMode::Training, 3, false, false, "AtHB"},
        {GameMode::Training, 1, false, true, "AtJB"},    {GameMode::Training, 4, false, false, ""},
        {GameMode::Versus, 2, false, false, ""},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        CmdFighter o{1, nullptr, nullptr, 0};
        f.opponent = &o;
        f.trainingDummyMark = 1;
        GameStateMode() = c.mode;
        GetTrainingInfo().SetDummyAttackButton(c.setting);
        if (c.opponentSits) o.actionFlag.Set(0x100);
        if (c.airborne) f.actionFlag.Set(0x4);
        Record(f).Clear();
        CGameInput& in = Feed(f, 0);
        EXPECT_EQ(c.action[0] ? 1 : 0, f.TryNormalAttack(in, -1)) << c.action << " setting " << c.setting;
        EXPECT_EQ(c.action, f.Action()) << "setting " << c.setting;
    }
}

// Writing a nonzero word 3 also fills word 4 with ones, while 0 leaves word 4 as it was. A merge
// leaves its result two sets further on: 0x1 in set 1 merged with 0x2 gives 0x3 in set 3.
TEST_F(AttackTest, CancelPermissionWordsAreWrittenToTheChosenSet) {
    struct Case {
        const char* name;
        void (*write)(PlayerTask&);
        int set, word;
        uint32_t value;
    };
    const Case cases[] = {
        {"word 0 of set 1", [](PlayerTask& f) { f.SetAttackFlagWord0(0x3, 0); }, 1, 0, 0x3},
        {"word 1 of set 2", [](PlayerTask& f) { f.SetAttackFlagWord1(0x3, 1); }, 2, 1, 0x3},
        {"word 3 opens word 4", [](PlayerTask& f) { f.SetAttackFlagWord3(0x5, 0); }, 1, 4, 0xFFFFFFFFu},
        {"word 3 of 0 leaves word 4",
         [](PlayerTask& f) {
             f.SetAttackFlagWord4(0x7, 1);
             f.SetAttackFlagWord3(0, 1);
         },
         2, 4, 0x7},
        {"merge into set 3",
         [](PlayerTask& f) {
             f.SetAttackFlagWord0(0x1, 0);
             f.MergeAttackFlagWord0(0x2, 0);
         },
         3, 0, 0x3},
        {"merge into set 4",
         [](PlayerTask& f) {
             f.SetAttackFlagWord2(0x10, 1);
             f.MergeAttackFlagWord2(0x1, 1);
         },
         4, 2, 0x11},
    };
    for (const Case& c : cases) {
        CmdFighter f{0, nullptr, nullptr, 0};
        c.write(f);
        EXPECT_EQ(c.value, f.actionWords[c.set - 1][c.word].Get()) << c.name;
    }
}

}  // namespace
