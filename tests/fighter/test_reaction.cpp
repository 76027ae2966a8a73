// The reaction a hit chooses (name, airborne mark, reeling), and the voices
// of hits and guards.
#include "FighterTestUtil.h"

using namespace fightertest;

namespace {

// Calls SelectDamageAction directly on a record built by hand, so the tests see the chosen
// reaction without life, guard or combo rules taking part.
class Reaction : public FighterTest {
protected:
    // The reaction request a hit of these flags leaves on d.
    ActionKey React(uint32_t flags, int32_t height = 0) {
        HitRecord h{};
        h.hit = MakeAttack(2, 10.0f, flags);
        h.hit.atkParamQ[3] = height;
        h.other = &a;
        // SelectDamageAction reads the reaction vector from the fighter, so it has to be copied
        // from the attack first. The z of 1 keeps clear of the case for a negative z.
        d.reactionVector[0] = h.hit.reactionVector[0];
        d.reactionVector[1] = h.hit.reactionVector[1];
        d.reactionVector[2] = 1.0f;
        d.SelectDamageAction(h, false);
        // The selection may change the knock speed inside the record, which is gone when this
        // returns, so it is kept for the test to read.
        knock = h.hit.knockSpeed[0];
        return d.keptRequests[KeptRequest::DamageReaction];
    }
    float knock = 0.0f;
};

TEST_F(Reaction, NameByAttackFlagsAndState) {
    struct Case {
        uint32_t state;  // ActionFlag before the hit
        uint32_t flags;
        int32_t height;
        const char* name;
        bool airborne;
    };
    // With 0x100000 the height picks sdmgwi41 to sdmgwi43, and a height of 3 leaves no request. An
    // airborne fighter keeps that only at height 2 and is launched with dgup at height 0. Adding
    // 0x20000 to a launch drops the request but not the airborne mark.
    const Case cases[] = {
        {0x0, 0x100000, 0, "sdmgwi41", false}, {0x0, 0x100000, 1, "sdmgwi42", false},
        {0x0, 0x100000, 2, "sdmgwi43", false}, {0x0, 0x100000, 3, "", false},
        {0x4, 0x100000, 2, "sdmgwi43", true},  {0x4, 0x100000, 0, "dgup", true},
        {0x1000, 0x100000, 0, "dgup", true},   {0x0, 0x20, 0, "dgup", true},
        {0x0, 0x10, 0, "dgfon", true},         {0x0, 0x8, 0, "dg2side", false},
        {0x0, 0x100, 0, "dgspnstd", false},    {0x4, 0x0, 0, "dgup", true},
        {0x1000, 0x0, 0, "dgup", true},        {0x0, 0x0, 0, "dg3", false},
        {0x0, 0x20 | 0x20000, 0, "", true},    // no request, still launched
    };
    for (const Case& c : cases) {
        Fresh();
        d.actionFlag.Assign(c.state);
        EXPECT_EQ(ActionKey(c.name), React(c.flags, c.height)) << std::hex << c.state << " " << c.flags;
        EXPECT_EQ(c.airborne, d.actionFlag.Test(0x4) != 0) << std::hex << c.state << " " << c.flags;
        EXPECT_TRUE(d.actionFlag.Test(0x8));
        EXPECT_EQ(1, d.scriptState.motionRestart);
        EXPECT_EQ(INT32_MAX, d.branchCounterCopy);
    }
}

TEST_F(Reaction, LaunchWithoutUpwardSpeedFallsAndAReelingFighterSpins) {
    HitRecord h{};
    h.hit = MakeAttack(2, 10.0f, 0x20);
    h.other = &a;
    // With no upward speed the launch flag gives the falling dgutf instead of dgup.
    d.reactionVector[1] = 0.0f;
    d.SelectDamageAction(h, false);
    EXPECT_EQ(ActionKey("dgutf"), d.keptRequests[KeptRequest::DamageReaction]);

    Fresh();
    d.actionFlag.Set(0x800000);
    d.reactionVector[0] = 1.0f;
    d.reactionVector[1] = 2.0f;
    // Negative, so word 15 is added first: 5 + -1 gives the 4 checked below.
    d.reactionVector[2] = -1.0f;
    d.SetParamF(CharaParam::Word15, 5.0f);
    d.SelectDamageAction(h, false);
    EXPECT_EQ(ActionKey("dgspnup"), d.keptRequests[KeptRequest::DamageReaction]);
    EXPECT_FLOAT_EQ(0.7f, d.reactionVector[0]);
    EXPECT_FLOAT_EQ(1.5f, d.reactionVector[1]);
    EXPECT_FLOAT_EQ(4.0f, d.reactionVector[2]) << "a negative z takes word 15 first";
    EXPECT_FLOAT_EQ(0.7f, h.hit.knockSpeed[0]) << "airborne: the knock speed is the reaction x";

    Fresh();
    // The extra 0x1000 turns the spin into a plain launch and ends the reeling.
    d.actionFlag.Set(0x800000 | 0x1000);
    d.reactionVector[1] = 2.0f;
    d.SelectDamageAction(h, false);
    EXPECT_EQ(ActionKey("dgup"), d.keptRequests[KeptRequest::DamageReaction]) << "grounded at height 0";
    EXPECT_FALSE(d.actionFlag.Test(0x800000));
}

TEST_F(Reaction, SideHitsMakeTheFighterReel) {
    struct Case {
        uint32_t flags;
        int32_t juggle;
        bool reeling;
        bool branch2000000;
    };
    const Case cases[] = {
        {0x8 | 0x800, 20, true, true}, {0x8 | 0x10000, 10, true, false}, {0x8, 10, false, false}};
    for (const Case& c : cases) {
        Fresh();
        d.jugglePoints = 3;
        // The other two rows start at 3 and must end at 20 and 10. The plain side hit starts at
        // the 10 it expects, so there the points must stay as they are.
        if (c.flags == 0x8) d.jugglePoints = 10;
        EXPECT_EQ(ActionKey("dg2side"), React(c.flags)) << std::hex << c.flags;
        EXPECT_EQ(c.juggle, d.jugglePoints) << std::hex << c.flags;
        EXPECT_EQ(c.reeling, d.actionFlag.Test(0x800000) != 0) << std::hex << c.flags;
        EXPECT_EQ(c.branch2000000, d.branchFlag.Test(0x2000000) != 0) << std::hex << c.flags;
    }
    Fresh();
    React(0x8 | 0x10000000);
    EXPECT_TRUE(d.branchFlag.Test(0x80000));
    EXPECT_EQ(8, d.sweepFrames);
}

TEST_F(Reaction, Bit40000000WithANegativeAttackWordStopsTheKnockBack) {
    d.actionFlag.Set(0x40000000);
    // The top bit makes the attack word negative when read as signed. Together with the state bit,
    // that leaves no reaction and a knock speed of zero.
    EXPECT_TRUE(React(0x80000000u).Empty());
    EXPECT_EQ(0.0f, knock);
}

// Returns 100 plus the situation as the voice id and records each post instead of playing it, so a
// posted id tells which situation was chosen.
class VoiceFighter : public PlayerTask {
public:
    VoiceFighter() : PlayerTask(1, nullptr, nullptr, 0) {}
    int32_t GetVoiceId(int32_t situation) override { return 100 + situation; }
    void PostVoice(int32_t id, int32_t chance) override { posted.push_back({id, chance}); }
    std::vector<std::pair<int32_t, int32_t>> posted;
};

TEST_F(Reaction, DamageAndGuardVoices) {
    struct Case {
        bool guard;
        uint32_t flags;
        int32_t level;
        int32_t situation, chance;
    };
    // Without special flags, levels 0 and 1 share one voice and levels from 2 up the next, for
    // hits and guards alike. Bits 0x400 and 0x10 on a hit, and 0x2000 on a guard, pick their own
    // situation whatever the level.
    const Case cases[] = {
        {false, 0x4, 0, 0, 2}, {false, 0x4, 1, 0, 2}, {false, 0x4, 2, 1, 1}, {false, 0x4, 4, 1, 1},
        {false, 0x404, 0, 2, 1}, {false, 0x14, 0, 8, 0}, {true, 0x4, 0, 3, 5}, {true, 0x4, 2, 4, 5},
        {true, 0x2004, 0, 5, 2}, {false, 0x4, 9, 1, 1},  // a level beyond the table reads as 4
    };
    for (const Case& c : cases) {
        VoiceFighter v;
        Link(a, v);
        v.device = -1;  // the posture below is the test's own
        v.life = v.lifeMax = 5000;
        if (c.guard) v.guardFlag.Assign(0x1);
        AttackRecord r = MakeAttack(std::clamp(c.level, 0, 4), 10.0f, c.flags);
        // Written after MakeAttack, which got the level limited to 0 to 4, so the fighter itself
        // sees the 9 of the last row.
        r.level = c.level;
        v.OnReceiveHit(&r, nullptr, &a);
        v.ApplyReceivedHit();
        // Stops the test when nothing was posted, because the next lines read the first entry.
        ASSERT_EQ(1u, v.posted.size()) << c.flags;
        EXPECT_EQ(100 + c.situation, v.posted[0].first) << std::hex << c.flags << " level " << c.level;
        EXPECT_EQ(c.chance, v.posted[0].second) << std::hex << c.flags << " level " << c.level;
        // v is destroyed at the end of each pass, so a is paired with d again and does not keep a
        // pointer to it.
        Link(a, d);
    }
}

}  // namespace
