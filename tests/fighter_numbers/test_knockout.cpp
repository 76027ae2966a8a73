// Knock-outs by hits that arrive through hit detection and by direct hits:
// an attack with the flag that cannot knock out leaves the defender at 1
// life and unflagged, any other lethal hit sets the knocked-out flag.
#include <vector>

#include "actor/CharaServices.h"
#include "actor/EffectEvent.h"
#include "tests/fighter/FighterTestUtil.h"

using namespace fightertest;

namespace {

class KnockOut : public FighterTest {
protected:
    // A direct hit of a on d, taken in d's received-hit phase.
    void DirectHit(const AttackRecord& r) {
        a.attack = r;
        a.ApplyDirectHit(0, 1);
        d.ApplyReceivedHit();
    }
};

TEST_F(KnockOut, LethalHitsKnockOutUnlessTheAttackCannot) {
    struct Case {
        bool direct;
        int32_t life;
        float power;
        uint32_t flags;
        int32_t lifeAfter;  // -1: any
        bool knockedOut;
    } cases[] = {
        // Guts grade 0 below 15 % life: 100 power deals 70.
        {false, 50, 100.0f, 0x0, 0, true},
        {false, 70, 100.0f, 0x0, 0, true},  // exactly lethal
        {false, 71, 100.0f, 0x0, 1, false},
        {false, 50, 100.0f, 0x1000, 1, false},
        {false, 1, 100.0f, 0x1000, 1, false},  // already at 1: nothing to take
        {false, 500, 100.0f, 0x1000, 400, false},
        {false, 50, 100.0f, 0x4, 0, true},
        {true, 50, 100.0f, 0x0, 0, true},
        {true, 50, 100.0f, 0x1000, 1, false},
        {true, 1, 5000.0f, 0x1000, 1, false},
        {true, 500, 9.0e6f, 0x0, 0, true},
    };
    for (const Case& c : cases) {
        Fresh();
        d.lifeMax = 500;
        d.life = c.life;
        const AttackRecord r = MakeAttack(2, c.power, c.flags);
        if (c.direct)
            DirectHit(r);
        else
            Hit(r, d, &a);
        const char* path = c.direct ? "direct" : "received";
        if (c.lifeAfter >= 0) {
            EXPECT_EQ(c.lifeAfter, d.life) << path << " life " << c.life << " flags " << c.flags;
        }
        EXPECT_EQ(c.knockedOut, d.actionFlag.Test(FighterBit::KnockedOut) != 0)
            << path << " life " << c.life << " flags " << c.flags;
        EXPECT_GE(d.life, 0);
        if (c.knockedOut) {
            EXPECT_EQ(ActionKey("dgup"), d.keptRequests[KeptRequest::DamageReaction])
                << path << ": a grounded knock-out is launched";
            EXPECT_EQ(1, d.pendingVoice) << path << ": the knock-out voice is kept for the broadcast";
        } else {
            EXPECT_EQ(0, d.pendingVoice) << path;
        }
    }
}

TEST_F(KnockOut, AKnockedOutFighterHitAgainStaysDownAtZero) {
    d.lifeMax = 500;
    d.life = 10;
    Hit(MakeAttack(2, 100.0f, 0x0), d, &a);
    ASSERT_TRUE(d.actionFlag.Test(FighterBit::KnockedOut));
    d.pendingVoice = 0;
    Hit(MakeAttack(2, 100.0f, 0x1000), d, &a);
    EXPECT_EQ(0, d.life) << "the cap at life - 1 never raises life";
    EXPECT_TRUE(d.actionFlag.Test(FighterBit::KnockedOut));
    EXPECT_EQ(0, d.pendingVoice) << "only a new knock-out sets the voice";
}

// Hits on a fighter already knocked out, or on either once the round is
// decided, still throw him about but count for nothing: no damage number
// rises, no life goes, the attacker's combo gains no hit, by either path.
TEST_F(KnockOut, HitsAfterTheKnockOutOrTheDecisionCountForNothing) {
    struct Numbers : IEffectServices {
        int numbers = 0;
        void SpawnCommon(const EffectEvent& e, INextTaskManager*, CNextScene*) override { numbers += e.effectNo == 16; }
    } fx;
    SetEffectServices(&fx);
    struct Case {
        const char* what;
        bool knockedOut;  // else: alive, the round decided by the timer
        bool direct;
    };
    for (const Case& c : {Case{"knocked out, received", true, false}, Case{"knocked out, direct", true, true},
                          Case{"round decided, received", false, false}, Case{"round decided, direct", false, true}}) {
        SCOPED_TRACE(c.what);
        Fresh();
        GetBattleState() = BattleState{};
        d.lifeMax = 500;
        d.life = c.knockedOut ? 10 : 400;
        Hit(MakeAttack(2, 100.0f, 0x0), d, &a);
        ASSERT_EQ(c.knockedOut, d.actionFlag.Test(FighterBit::KnockedOut) != 0);
        ASSERT_EQ(1, fx.numbers) << "the hit that counts shows its number";
        ASSERT_EQ(1, aCombo.hits);
        if (!c.knockedOut) GetBattleState().roundDecided = 1;
        const int32_t life = d.life;
        fx.numbers = 0;
        d.actionFlag.Clear(FighterBit::InHitReaction);
        for (int n = 0; n < 3; ++n) {
            const AttackRecord r = MakeAttack(2, 100.0f, 0x0);
            if (c.direct)
                DirectHit(r);
            else
                Hit(r, d, &a);
        }
        EXPECT_EQ(0, fx.numbers) << "no damage numbers";
        EXPECT_EQ(1, aCombo.hits) << "no combo hits";
        EXPECT_EQ(life, d.life);
        EXPECT_TRUE(d.actionFlag.Test(FighterBit::InHitReaction)) << "the hits still throw him";
    }
    SetEffectServices(nullptr);
}

}  // namespace
