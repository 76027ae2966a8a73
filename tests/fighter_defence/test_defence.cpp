// Defence stance: the stances and their bits, the buffered start, the
// quick window of the defence reactions, the ends, and the defence stun.
#include <cstdio>

#include "actor/FighterCommands.h"
#include "records/LevelInfo.h"
#include "tests/fighter_defence/DefenceTestUtil.h"

namespace deftest {
namespace {

constexpr uint32_t kDirections = 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
constexpr uint32_t kBuffered = 0x1000000;

// A row starts with the five directions, the buffer bit, 0x100 and 0x200, throw protection,
// velocity and push all nonzero. A value that reads zero afterwards was therefore cleared by
// entering the stance or by its handler. dfbgnpu is the odd row: it picks no direction, so the
// full mask comes back, and the buffer bit with it.
TEST_F(DefenceTest, StancesKeepTheirDirectionAndPosture) {
    struct Case {
        const char* action;
        uint32_t direction;  // BranchFlag direction bits after entering
        bool crouching, keeps200, ground;
    };
    const Case cases[] = {
        {"dfbgnda", 0x200, false, false, true},     {"dfbgnnt", 0x800, false, true, true},
        {"dfbgnsit", 0x400, true, false, true},     {"dfbgstda", 0x100, true, false, true},
        {"dfbgnpu", kDirections, false, true, true}, {"dfbgnsky", 0x1000, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        d.branchFlag.Assign(kDirections | kBuffered);
        d.actionFlag.Assign(0x20000000 | 0x100 | 0x200 | 0x800);
        d.throwProtection = 4;
        d.velocity[0] = 0.5f;
        d.pushBack = 0.3f;
        Go(d, c.action);
        d.CallActionHandler();
        EXPECT_EQ(c.direction, d.branchFlag.Get() & kDirections);
        EXPECT_EQ(c.direction == kDirections, d.branchFlag.Test(kBuffered) != 0) << "a direction clears the buffer";
        EXPECT_TRUE(d.actionFlag.Test(0x10000)) << "stance open";
        EXPECT_EQ(c.crouching, d.actionFlag.Test(0x100) != 0);
        EXPECT_EQ(c.keeps200, d.actionFlag.Test(0x200) != 0);
        EXPECT_EQ(0xFFFFFFFFu, d.ignoreCommand.Get());
        EXPECT_EQ(0u, d.enableCommand.Get());
        EXPECT_EQ(c.ground ? 0 : 4, d.throwProtection);
        EXPECT_EQ(!c.ground, d.actionFlag.Test(0x20000000) != 0) << "throwable again on the ground";
        EXPECT_EQ(c.ground ? 0.0f : 0.5f, d.velocity[0]);
        EXPECT_EQ(c.ground ? 0.0f : 0.3f, d.pushBack);
        // Leaving for an action without an enter handler shows the exit alone.
        Go(d, "JumpNV0");
        EXPECT_FALSE(d.actionFlag.Test(0x10000));
        // Masking with 0x1000 suits both kinds of row: for dfbgnnt 0x800 & 0x1000 is 0, so no
        // direction may be left, while dfbgnpu entered with the full mask and must still hold the
        // air bit after the four ground bits are gone.
        EXPECT_EQ(c.direction & 0x1000, d.branchFlag.Get() & kDirections) << "the ground exit keeps the air bit";
    }
    // Read after the loop, when the air stance in the last row has run; reordering the rows
    // changes what this checks.
    EXPECT_EQ(2, d.airActionMark);
}

TEST_F(DefenceTest, EveryDefenceActionEndsWhenItsScriptEnds) {
    struct Case {
        const char* action;
        const char* next;
        bool crouching;
    };
    const Case cases[] = {
        {"dfbgnda", "dfdshend", false}, {"dfbgnnt", "dfend", false},     {"dfbgnpu", "dfend", false},
        {"dfbgnsit", "dfsitend", true}, {"dfbgstda", "dfsdsend", true},  {"dfbgnsky", "dfskyend", false},
        {"dfnt", "Stand0", false},      {"dfsit", "Sit1", true},         {"dfsky", "JumpNV2", false},
        {"dfpush", "Stand0", false},    {"dfdash", "Stand0", false},     {"dfsitdsh", "Stand0", false},
        {"dfend", "Stand0", false},     {"dfdshend", "Stand0", false},   {"dfsdsend", "Sit1", true},
        {"dfsitend", "Sit1", true},     {"dfskyend", "JumpNV2", false},  {"dfskylnd", "JumpNV2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Go(d, "Stand0");
        // Both posture bits are set before the action under test starts, so a standing action has
        // to clear 0x100 and a crouching one has to end with it set.
        d.actionFlag.Set(0x100 | 0x200);
        Go(d, c.action);
        d.CallActionHandler();
        EXPECT_EQ(c.action, d.Action()) << "still running";
        FrameEnded(d);
        EXPECT_EQ(c.next, d.Action());
        if (std::string(c.next) != "JumpNV2") {
            EXPECT_EQ(c.crouching, d.actionFlag.Test(0x100) != 0);
        }
    }
}

// d defends a's attack in a stance, takes the reaction, and after e frames
// of the reaction's stun is attacked again.
TEST_F(DefenceTest, QuickWindowDefendsASecondAttackAndTheWindowFreesTheFighter) {
    // elapsed is the age of the reaction's stun, and the flags change at different ages: open
    // holds at 0 and 1, forced up to 3, free from 3 on. At 3 forcedStep is still 1 although the
    // commands are already given back; at 2 the window is shut and nothing is free yet.
    struct Case {
        const char* stance;
        const char* reaction;
        uint32_t attackFlags, direction;
        int32_t elapsed;
        bool open, forced, free;
        uint32_t freed;  // IgnoreCommand bits given back
    };
    constexpr uint32_t kGround = 0x20 | 0x80 | 0x400 | 0x800 | 0x4000 | 0x8000;
    constexpr uint32_t kAir = 0x20 | 0x800 | 0x4000 | 0x8000;
    const Case cases[] = {
        {"dfbgnnt", "dfnt", 0x4, 0x800, 0, true, true, false, kGround},
        {"dfbgnnt", "dfnt", 0x4, 0x800, 1, true, true, false, kGround},
        {"dfbgnnt", "dfnt", 0x4, 0x800, 2, false, true, false, kGround},
        {"dfbgnnt", "dfnt", 0x4, 0x800, 3, false, true, true, kGround},
        {"dfbgnnt", "dfnt", 0x4, 0x800, 4, false, false, true, kGround},
        {"dfbgnsit", "dfsit", 0x2, 0x400, 1, true, true, false, kGround},
        {"dfbgnsit", "dfsit", 0x2, 0x400, 2, false, true, false, kGround},
        {"dfbgnsit", "dfsit", 0x2, 0x400, 3, false, true, true, kGround},
        {"dfbgnsky", "dfsky", 0x4, 0x1000, 0, true, true, false, kAir},
        {"dfbgnsky", "dfsky", 0x4, 0x1000, 3, false, true, true, kAir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reaction) + " at " + std::to_string(c.elapsed));
        // The framework calls SetUp once per test, so it is repeated by hand; a row must not
        // inherit stun, life or kept requests.
        SetUp();
        const bool air = c.direction == 0x1000;
        if (air) {
            d.actionFlag.Set(0x4);
            d.position[1] = 20.0f;
        }
        Go(d, c.stance);
        d.CallActionHandler();
        Hit(MakeAttack(2, 100.0f, c.attackFlags), d, &a);
        // These two checks fix the starting point of the row: the stance turned the hit into its
        // reaction, and the stun is 20 long, so elapsed 3 means 17 frames are left. The request is
        // then cleared, or the check after the second hit could read the first one's reaction.
        ASSERT_EQ(ActionKey(c.reaction), d.keptRequests[KeptRequest::DamageReaction]);
        ASSERT_EQ(20, d.stunCount);
        d.ClearKeptRequests();
        Go(d, c.reaction);
        EXPECT_FALSE(d.actionFlag.Test(0x10000)) << "the stance's exit closed it";
        for (int i = 0; i < c.elapsed; ++i) {
            d.CallActionHandler();
            CountDown(d);
        }
        d.CallActionHandler();
        EXPECT_EQ(c.open, d.actionFlag.Test(0x10000) != 0);
        if (c.open) {
            EXPECT_TRUE(d.branchFlag.Test(c.direction));
        }
        EXPECT_EQ(c.forced ? 1 : 0, d.forcedStep);
        EXPECT_EQ(c.free, d.actionFlag.Test(0x1000000) != 0) << "window passed";
        const uint32_t ignored = d.ignoreCommand.Get();
        // Before the window passes, the ground set 0xCCA0 must read 0x8CA0: bit 0x4000 is usable
        // from the start and the others wait. Afterwards the whole set is clear.
        EXPECT_EQ(c.free ? 0u : c.freed & ~0x4000u, ignored & c.freed);
        EXPECT_TRUE(ignored & 0x1) << "other commands stay ignored";

        d.stunCount = 0;  // the second hit lands after the stun
        Hit(MakeAttack(2, 100.0f, c.attackFlags), d, &a);
        // The comparison works both ways: an open row must defend the second hit with the same
        // reaction, and a closed row must not. A full life bar after two attacks means that
        // neither cost anything.
        EXPECT_EQ(c.open, d.keptRequests[KeptRequest::DamageReaction] == ActionKey(c.reaction)) << "defended again";
        EXPECT_EQ(c.open, d.life == d.lifeMax);
    }
}

// The count runs on through the steps, since nothing resets it between them. dfnt raises it to 1
// and later to 2, while the four ground reactions in between and dfsky leave it alone. Going
// through JumpNV0 clears the throw bit, so a set bit afterwards comes from the step itself.
TEST_F(DefenceTest, NeutralDefencesAreCountedAndReactionsCannotBeThrown) {
    const struct {
        const char* action;
        int32_t count;
        bool unthrowable;
    } steps[] = {
        {"dfnt", 1, true}, {"dfsit", 1, true}, {"dfdash", 1, true}, {"dfsitdsh", 1, true},
        {"dfpush", 1, true}, {"dfnt", 2, true}, {"dfsky", 2, false},
    };
    for (const auto& s : steps) {
        Go(d, "JumpNV0");
        ASSERT_FALSE(d.actionFlag.Test(0x20000000)) << "cleared on leaving";
        Go(d, s.action);
        EXPECT_EQ(s.count, d.neutralDefenceCount) << s.action;
        EXPECT_EQ(s.unthrowable, d.actionFlag.Test(0x20000000) != 0) << s.action;
        EXPECT_EQ(s.unthrowable, !d.CanBeThrown()) << s.action;
    }
}

TEST_F(DefenceTest, BufferedDirectionStartsItsStance) {
    struct Case {
        uint32_t branch;
        bool airborne;
        const char* action;  // null: none started
    };
    // Rows with two directions fix the precedence: 0x400 wins over 0x100, and 0x100 wins over
    // 0x200. Bit 0x1000 is refused on the ground. The buffer bit without a direction, or a
    // direction without the buffer bit, starts nothing.
    const Case cases[] = {
        {0, false, nullptr},
        {kBuffered, false, nullptr},
        {0x800, false, nullptr},
        {kBuffered | 0x1000, true, "dfbgnsky"},
        {kBuffered | 0x1000, false, nullptr},
        {kBuffered | 0x400 | 0x100, false, "dfbgnsit"},
        {kBuffered | 0x100 | 0x200, false, "dfbgstda"},
        {kBuffered | 0x200, false, "dfbgnda"},
        {kBuffered | 0x800, false, "dfbgnnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.branch));
        Go(d, "Stand0");
        d.branchFlag.Assign(c.branch);
        d.actionFlag.Put(0x4, c.airborne);
        d.facing = 1;  // facing away from a
        EXPECT_EQ(c.action != nullptr, d.StartBufferedDefense());
        EXPECT_EQ(c.action ? c.action : "Stand0", d.Action());
        if (c.action && !c.airborne) {
            EXPECT_EQ(0, d.facing) << "turned to the target";
        }
    }
}

// GACHI pressed during a guard hit: only within the last 6 frames of the
// guard stun does it keep a direction, whose stance starts when the stun ends.
TEST_F(DefenceTest, GachiDuringTheGuardHitStartsTheStanceWhenTheStunEnds) {
    struct Case {
        int pressFrame;
        uint32_t held;  // d faces -x: Left is forward
        const char* action;
    };
    // With a guard stun of 9, a press at frame 3 comes with 6 frames left and counts; a press at
    // frame 1 has 8 left and is lost, so the fighter ends in Stand0. The held directions choose
    // the stance: Left and Down together give dfbgstda, Left dfbgnda, Down dfbgnsit, and none
    // dfbgnnt.
    const Case cases[] = {
        {3, In::Left | In::Down, "dfbgstda"}, {7, In::Left | In::Down, "dfbgstda"}, {4, 0, "dfbgnnt"},
        {4, In::Down, "dfbgnsit"},            {4, In::Left, "dfbgnda"},            {1, In::Left | In::Down, "Stand0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressFrame);
        SetUp();
        Go(d, "gdstand2");
        d.guardStun = 9;
        d.ignoreCommand.Assign(0xFFFFFFFFu);  // as the guard hit keeps it
        d.enableCommand.Assign(0);
        // Twelve frames outlast the stun, and the loop stops at the first change of action so that
        // the new stance is read before it can end.
        for (int frame = 0; frame < 12 && d.Action() == "gdstand2"; ++frame) {
            Feed(d, c.held | (frame == c.pressFrame ? uint32_t(In::Gachi) : 0u));
            d.UpdateCommandInput();
            d.CallActionHandler();
        }
        EXPECT_EQ(c.action, d.Action());
    }
}

TEST_F(DefenceTest, AirStanceLandsThroughNJLand) {
    d.actionFlag.Set(0x4);
    d.position[1] = 12.0f;
    Go(d, "dfbgnsky");
    d.CallActionHandler();
    EXPECT_EQ(ActionKey("NJLand"), d.landingAction);
    // Neutral input goes in before each update, so a change of action comes from the landing and
    // not from a command. The landing is taken inside UpdateCommandInput, as no handler call
    // follows the touchdown.
    Feed(d, 0);
    d.UpdateCommandInput();
    EXPECT_EQ("dfbgnsky", d.Action()) << "still in the air";
    d.actionFlag.Clear(0x4);
    d.position[1] = 0.0f;
    Feed(d, 0);
    d.UpdateCommandInput();
    EXPECT_EQ("NJLand", d.Action());
}

TEST_F(DefenceTest, DefenceDashPushGrowsWithLevelOnce) {
    struct Case {
        int32_t level;  // 0: the level-less record
        float push, expected;
    };
    // The growth is neither a fixed sum nor a fixed factor: at level 30 a push of 1.2 gains 0.2
    // but 0.1 gains 0.1, and at level 50 a push of 0.2 gains 0.3 but 0.3 gains 0.6. Level 20 adds
    // nothing.
    const Case cases[] = {
        {0, 1.2f, 1.2f}, {20, 1.2f, 1.2f}, {30, 1.2f, 1.4f}, {30, 0.1f, 0.2f}, {50, 0.2f, 0.5f}, {50, 0.3f, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetUp();
        if (c.level > 0) {
            auto* info = new kdcs::lv::LevelInfo();
            info->SetLevel(c.level);
            delete d.levelLess;
            d.levelLess = info;
        }
        d.facing = 1;
        Go(d, "dfdash");
        d.pushBack = c.push;
        // Two calls pass before the push changes, the third applies the growth and the fourth must
        // not add it again.
        d.CallActionHandler();
        d.CallActionHandler();
        EXPECT_FLOAT_EQ(c.push, d.pushBack) << "before the frame counted 1";
        d.CallActionHandler();
        EXPECT_NEAR(c.expected, d.pushBack, 1e-6f);
        d.CallActionHandler();
        EXPECT_NEAR(c.expected, d.pushBack, 1e-6f) << "once only";
    }
}

TEST_F(DefenceTest, DefenceDashRaisesDustOnceItsWindowHasPassed) {
    Go(d, "dfdash");
    d.SetStun(20);
    d.CallActionHandler();
    EXPECT_EQ(1, d.forcedStep);
    EXPECT_EQ(0, d.dust) << "stopped in the window";
    d.stunCount = 0;
    // Elapsed is the stun's length minus its count, so 4 - 0 gives 4, one past the last age at
    // which the reactions force a step. forcedStep is zeroed by hand because the earlier call left
    // it at 1.
    d.stunLength = 4;  // elapsed 4
    d.forcedStep = 0;
    d.CallActionHandler();
    d.CallActionHandler();
    EXPECT_EQ(0, d.forcedStep);
    EXPECT_EQ(2, d.dust) << "every frame";
    d.actionFlag.Set(0x4);
    d.CallActionHandler();
    EXPECT_EQ(2, d.dust) << "not in the air";
}

TEST_F(DefenceTest, DefenceStunForTheAttacker) {
    struct Case {
        uint32_t flags;
        int32_t level;
        bool air;
        int32_t expected;
    };
    // The result builds on the 20 passed in: levels 0 and 2 add 3, levels 3 and 4 add 2, the air
    // argument adds 2 and flag 0x400 takes 2 away. For 0x404 at level 2 in the air that is 20 + 3
    // + 2 - 2 = 23. Rows with 0x2000, 0x2000000, 0x4000000 or 0x8000000 stay at 20 whatever else
    // they carry.
    const Case cases[] = {
        {0x4, 0, false, 23},      {0x4, 2, false, 23},      {0x4, 3, false, 22},     {0x4, 4, false, 22},
        {0x4, 2, true, 25},       {0x4, 4, true, 24},       {0x404, 2, false, 21},   {0x404, 2, true, 23},
        {0x2004, 2, true, 20},    {0x2000000, 1, false, 20}, {0x4000000, 1, true, 20}, {0x8000404, 4, false, 20},
    };
    for (const Case& c : cases) {
        AttackRecord r = MakeAttack(c.level, 10.0f, c.flags);
        EXPECT_EQ(c.expected, PlayerTask::GetDefenseStun(r, 20, c.air))
            << std::hex << c.flags << std::dec << " level " << c.level << " air " << c.air;
    }
}

}  // namespace
}  // namespace deftest
