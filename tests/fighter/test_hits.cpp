// Received, landed and direct hits between two plain fighters: life, knock
// out, guard outcomes, defence, counter stance, throws, and the fighter's
// attack modifiers.
#include "FighterTestUtil.h"
#include "input/GameInput.h"

using namespace fightertest;

namespace {

// The plain fixture is enough here: results are read from the fighters' fields, the combo counters
// and the kept requests, not from a running action.
class Hits : public FighterTest {};

TEST_F(Hits, UnguardedHitTakesLifeAndStartsTheReaction) {
    AttackRecord r = MakeAttack(2, 100.0f, 0x4);
    Hit(r, d, &a);
    // A power of 100 is taken in full from the 500 life the fighter starts with.
    EXPECT_EQ(400, d.life);
    EXPECT_EQ(0, d.receivedHit.valid) << "taken";
    EXPECT_TRUE(d.actionFlag.Test(0x8)) << "in hit reaction";
    // The four stun entries go by outcome and side: 0 and 1 are attacker and defender of an
    // unguarded hit, 2 and 3 are attacker and defender of a guarded one. The other tests here
    // check the remaining three.
    EXPECT_EQ(r.stunFrames[1], d.stunCount) << "stun of an unguarded hit";
    EXPECT_EQ(r.atkParamC, d.downTimer);
    EXPECT_EQ(1, aCombo.hits) << "the opponent's combo counts the hit";
    EXPECT_EQ(100, a.lastDamage);
    EXPECT_EQ(1, d.keepState);
    EXPECT_EQ(1, d.throwConnectSkip);
    EXPECT_EQ(1, d.forcedStep);
    EXPECT_EQ(r.atkParamH, a.comboDamageFactor) << "first hit of a combo sets the factor";
    EXPECT_EQ(r.atkParamJ, a.slowSpeed);
    EXPECT_FLOAT_EQ(r.knockSpeed[0], d.velocity[0]) << "d faces -x: knocked back towards +x";
}

TEST_F(Hits, ComboFactorKeepsTheSmaller) {
    // Far more life than three hits of 10 can take, so no knock-out gets in the way of the factor.
    d.life = d.lifeMax = 5000;
    AttackRecord first = MakeAttack(2, 10.0f, 0);
    first.atkParamH = 0.8f;
    Hit(first, d, &a);
    AttackRecord second = MakeAttack(2, 10.0f, 0);
    // Larger than the 0.8 already held, so it must not raise the factor.
    second.atkParamH = 0.9f;
    Hit(second, d, &a);
    EXPECT_FLOAT_EQ(0.8f, a.comboDamageFactor);
    AttackRecord third = MakeAttack(2, 10.0f, 0);
    // Unlike atkParamH, this value is taken even though 0.95 is larger than the 0.8 in force.
    third.atkParamI = 0.95f;
    Hit(third, d, &a);
    EXPECT_FLOAT_EQ(0.95f, a.comboDamageFactor) << "atkParamI replaces it";
}

TEST_F(Hits, KnockOutAndTheFlagThatKeepsOneLife) {
    // Half of what the attack takes, so only the 0x1000 flag can leave the last point of life.
    d.life = 50;
    Hit(MakeAttack(2, 100.0f, 0x1000), d, &a);
    EXPECT_EQ(1, d.life) << "0x1000 cannot knock out";
    EXPECT_FALSE(d.actionFlag.Test(0x1000));

    d.life = 50;
    // Drops the state left by the first hit, so the second one meets a grounded fighter that is
    // not in a reaction.
    d.actionFlag.Assign(0);
    Hit(MakeAttack(2, 100.0f, 0x2000), d, &a);
    EXPECT_EQ(0, d.life);
    EXPECT_TRUE(d.actionFlag.Test(0x1000)) << "knocked out";
    EXPECT_EQ(1, d.pendingVoice);
    EXPECT_EQ(7, d.pendingVoiceKind) << "special knock-out voice";
    EXPECT_EQ(1, GetBattleState().finishKind) << "a knock-out by an attack with 0x2000 or 0x400";
    EXPECT_EQ(ActionKey("dgup"), d.keptRequests[KeptRequest::DamageReaction]) << "a grounded knock-out is launched";
    EXPECT_TRUE(d.actionFlag.Test(0x4));
}

TEST_F(Hits, InvincibilityAndNoDamageKeepLife) {
    GetBattleState().debugWords[BattleState::kDebugInvincible] = 1;
    Hit(MakeAttack(2, 100.0f, 0), d, &a);
    EXPECT_EQ(500, d.life);
    EXPECT_EQ(1, aCombo.hits) << "the hit still counts";
    // Each protection is switched off before the next is tried, so every unchanged 500 is owed to
    // one of them alone.
    GetBattleState().debugWords[BattleState::kDebugInvincible] = 0;
    d.noDamage = 1;
    Hit(MakeAttack(2, 100.0f, 0), d, &a);
    EXPECT_EQ(500, d.life);
    d.noDamage = 0;
    d.fighterFlag = 1;  // the settings' "player invincible"
    Hit(MakeAttack(2, 100.0f, 0), d, &a);
    EXPECT_EQ(500, d.life);
    d.fighterFlag = 0;
    Hit(MakeAttack(2, 100.0f, 0), d, &a);
    EXPECT_GT(500, d.life) << "without the flag the hit takes life";
}

TEST_F(Hits, GuardOutcomes) {
    struct Case {
        uint32_t posture;  // GuardFlag
        uint32_t flags;
        float guardRatio;
        bool guarded;
        int32_t life;
        const char* guardAction;
    };
    // The ratio costs life only when the attack also carries 0x2000: 100 x 0.25 takes 25 and
    // leaves 475. The rows with 0x4 or 0x2 alone keep all 500 in spite of their 0.125.
    const Case cases[] = {
        {0x1, 0x4, 0.125f, true, 500, "gdstand2"},
        {0x2, 0x2, 0.125f, true, 500, "gdsit2"},
        {0x2, 0x4, 0.125f, false, 400, ""},       // standing-only attack against a sitting guard
        {0x1, 0x2, 0.125f, false, 400, ""},       // sitting-only attack against a standing guard
        {0x3, 0x6, 0.125f, true, 500, "gdsit2"},  // both: the sitting guard answers first
        {0x1, 0x4 | 0x2000, 0.25f, true, 475, "gdstand2"},  // through guard: its ratio
        {0x0, 0x6, 0.125f, false, 400, ""},
    };
    for (const Case& c : cases) {
        Fresh();
        d.guardFlag.Assign(c.posture);
        AttackRecord r = MakeAttack(2, 100.0f, c.flags);
        r.atkParamD = c.guardRatio;
        Hit(r, d, &a);
        EXPECT_EQ(c.life, d.life) << std::hex << c.posture << " " << c.flags;
        EXPECT_EQ(ActionKey(c.guardAction), d.guardHitAction) << std::hex << c.posture << " " << c.flags;
        // The sum covers both counters, so an unguarded row also proves that neither side counted
        // a guard.
        EXPECT_EQ(c.guarded ? 1 : 0, dCombo.guards + aCombo.guards) << std::hex << c.flags;
        if (c.guarded) {
            EXPECT_EQ(r.atkParamB, d.guardStun);
            EXPECT_TRUE(d.ignoreCommand.Test(0x400));
            EXPECT_FALSE(d.actionFlag.Test(0x8)) << "a guarded hit is no hit reaction";
            EXPECT_EQ(r.stunFrames[3], d.stunCount) << "guarded stun";
            EXPECT_EQ(1, a.scriptMarks[0]);
        }
    }
}

TEST_F(Hits, GuardPostureIsTakenFromTheStickAsTheHitArrives) {
    struct Case {
        uint32_t held;  // raw stick of the defender, who faces -x
        uint32_t attackFlags;
        int32_t life;
    };
    // The defender faces -x, so holding back means the raw right direction.
    const uint32_t back = InputBit(InputBits::Right), down = InputBit(InputBits::Down);
    const Case cases[] = {
        {back, 0x4, 500},         // standing guard against a standing-guardable attack
        {0, 0x4, 400},            // no stick: the stale posture is dropped
        {back | down, 0x4, 400},  // sitting guard against a standing-only attack
        {back | down, 0x2, 500},  // sitting guard against a low attack
    };
    for (const Case& c : cases) {
        Fresh();
        // Ties the defender to the first player record, which is where the posture is read from
        // when the hit arrives.
        d.device = 0;
        CGameInput& input = GetGameInputs().Record(GameInputs::kPlayerGroup, 0);
        input.Clear();
        input.UpdateMasks(c.held, true);
        // Works on the masks set by the line before and on the defender's facing, so it has to
        // come after both are in place.
        input.MakeSideRelative(d);
        // This posture would block 0x4. The second row ends at 400 only because the empty stick
        // replaces it.
        d.guardFlag.Assign(0x1);  // left over from an earlier frame
        Hit(MakeAttack(2, 100.0f, c.attackFlags), d, &a);
        EXPECT_EQ(c.life, d.life) << std::hex << "stick " << c.held << " attack " << c.attackFlags;
    }
    // The input record is shared and outlives the fighters, so a stick left held would reach later
    // tests.
    GetGameInputs().Record(GameInputs::kPlayerGroup, 0).Clear();
}

TEST_F(Hits, GuardedHitGainsMagicByGuardCount) {
    d.guardFlag.Assign(0x1);
    Hit(MakeAttack(2, 100.0f, 0x4), d, &a);
    // 70 is what an attacker gains from an unguarded hit of the same power, as
    // DirectHitIsNeverGuarded shows.
    EXPECT_EQ(49, a.magic) << "first guarded hit: 7/10 of 70";
    EXPECT_EQ(9, d.magic);
}

TEST_F(Hits, DefenceInTheNeutralDirection) {
    // A defence takes both marks: the state bit here and a direction bit that IsDefenseMatching
    // accepts for the attack. Direction 0x800 fits an attack with 0x4.
    d.actionFlag.Set(0x10000);
    d.branchFlag.Set(0x800);
    const AttackRecord r = MakeAttack(2, 100.0f, 0x4);
    Hit(r, d, &a);
    EXPECT_EQ(500, d.life);
    // The attacker is held three frames longer than the defender, 23 against 20, which is what the
    // defence gains.
    EXPECT_EQ(23, a.stunCount) << "attacker";
    EXPECT_EQ(20, d.stunCount) << "defender";
    EXPECT_EQ(180, d.magic);
    EXPECT_EQ(ActionKey("dfnt"), d.keptRequests[KeptRequest::DamageReaction]);
    EXPECT_FLOAT_EQ(0.3f, a.stunFactor);
    EXPECT_FLOAT_EQ(0.1f, d.stunFactor);
    EXPECT_EQ(9, d.flashFrames);
    EXPECT_EQ(1, a.landedHit.extra[1]);
}

TEST_F(Hits, DefenceStunsByDirectionAndAttack) {
    struct Case {
        uint32_t direction;
        uint32_t flags;
        int32_t level;
        int32_t r0, r1;
        int32_t attacker, defender;
        const char* action;
    };
    // The direction picks the action and the base stuns, and the attack's flags and level then
    // change the attacker's share. In the r columns -1 means no override: r0 of 7 makes the
    // defender's stun 7, and r1 of 9 wins over that 7. Neither touches the attacker's 23.
    const Case cases[] = {
        {0x800, 0x4, 2, -1, -1, 23, 20, "dfnt"},     {0x800, 0x4, 3, -1, -1, 22, 20, "dfnt"},
        {0x800, 0x404, 2, -1, -1, 21, 20, "dfnt"},   {0x800, 0x2004, 2, -1, -1, 15, 15, "dfnt"},
        {0x200, 0x4, 2, -1, -1, 19, 25, "dfdash"},   {0x100, 0x2, 2, -1, -1, 19, 25, "dfsitdsh"},
        {0x1000, 0x4, 2, -1, -1, 25, 20, "dfsky"},   {0x800, 0x4, 2, 7, -1, 23, 7, "dfnt"},
        {0x800, 0x4, 2, 7, 9, 23, 9, "dfnt"},        {0x400, 0x2, 2, -1, -1, 23, 20, "dfsit"},
    };
    for (const Case& c : cases) {
        Fresh();
        d.actionFlag.Set(0x10000);
        d.branchFlag.Set(c.direction);
        AttackRecord r = MakeAttack(c.level, 100.0f, c.flags);
        r.atkParamR[0] = c.r0;
        r.atkParamR[1] = c.r1;
        Hit(r, d, &a);
        EXPECT_EQ(c.attacker, a.stunCount) << std::hex << c.direction << " " << c.flags;
        EXPECT_EQ(c.defender, d.stunCount) << std::hex << c.direction << " " << c.flags;
        EXPECT_EQ(ActionKey(c.action), d.keptRequests[KeptRequest::DamageReaction]);
    }
}

TEST_F(Hits, DefenceDirectionMatching) {
    struct Case {
        uint32_t flags;
        int32_t mid;
        uint32_t fits;  // direction bits that fit, of 0x100, 0x200, 0x400, 0x800, 0x1000
    };
    // Direction 0x1000 fits every row. Bit 0x2 admits 0x100 and 0x400, bit 0x4 admits 0x200 and
    // 0x800, and 0x6 admits them all. With neither bit, mid decides: 0 acts like 0x4 and 1 like
    // 0x2. The flag 0x2000000 leaves only 0x1000.
    const Case cases[] = {
        {0x2000000, 0, 0x1000},              {0x0, 0, 0x200 | 0x800 | 0x1000},
        {0x0, 1, 0x100 | 0x400 | 0x1000},    {0x2, 0, 0x100 | 0x400 | 0x1000},
        {0x4, 0, 0x200 | 0x800 | 0x1000},    {0x6, 1, 0x100 | 0x200 | 0x400 | 0x800 | 0x1000},
    };
    for (const Case& c : cases) {
        AttackRecord r = MakeAttack(2, 1.0f, c.flags);
        r.atkParamQ[0] = c.mid;
        // Each direction is tried alone, so a direction that fits when it should not fails as well
        // as one that is missing.
        for (uint32_t g : {0x100u, 0x200u, 0x400u, 0x800u, 0x1000u})
            EXPECT_EQ((c.fits & g) != 0, PlayerTask::IsDefenseMatching(g, r))
                << std::hex << "flags " << c.flags << " mid " << c.mid << " direction " << g;
    }
}

TEST_F(Hits, CounterStanceNeedsAnAttackerFacingTheOtherWay) {
    // Puts d in the counter stance. The hit uses the stance up, hands out the two stuns below and
    // requests counterAction for d and counterForcedAction for the attacker.
    d.actionFlag.Set(0x8000000);
    d.counterStunAttacker = 30;
    d.counterStunSelf = 4;
    d.counterAction = "ctrA";
    d.counterForcedAction = "ctrB";
    Hit(MakeAttack(2, 100.0f, 0), d, &a);
    EXPECT_EQ(500, d.life) << "countered";
    EXPECT_EQ(30, a.stunCount);
    EXPECT_EQ(4, d.stunCount);
    EXPECT_TRUE(a.actionFlag.Test(0x10));
    EXPECT_EQ(ActionKey("ctrA"), d.keptRequests[KeptRequest::ThrowOrGuard]);
    EXPECT_EQ(ActionKey("ctrB"), a.keptRequests[KeptRequest::ThrowOrGuard]);
    EXPECT_FALSE(d.actionFlag.Test(0x8000000));

    Fresh();
    d.actionFlag.Set(0x8000000);
    // The only change that matters: with both facing the same way the stance does not answer, and
    // the hit takes its 100.
    a.facing = d.facing;
    Hit(MakeAttack(2, 100.0f, 0), d, &a);
    EXPECT_EQ(400, d.life) << "same facing: not countered";
}

TEST_F(Hits, ThrowsByPosture) {
    struct Case {
        uint32_t posture;  // ActionFlag
        uint32_t flags;
        bool connects;
    };
    // Each throw flag fits one posture: 0x4000000 a standing fighter, 0x8000000 a sitting one
    // (0x100) and 0x2000000 an airborne one (0x4). State 0x20000000 refuses a throw that would
    // otherwise catch a standing fighter.
    const Case cases[] = {
        {0x0, 0x4000000, true},   {0x100, 0x4000000, false}, {0x100, 0x8000000, true},
        {0x0, 0x8000000, false},  {0x4, 0x2000000, true},    {0x4, 0x4000000, false},
        {0x20000000, 0x4000000, false},
    };
    for (const Case& c : cases) {
        Fresh();
        d.actionFlag.Assign(c.posture);
        Hit(MakeAttack(2, 100.0f, c.flags), d, &a);
        EXPECT_EQ(500, d.life) << "a throw deals no damage when it lands";
        // The hit only marks the throw as pending on the attacker; BeginThrowHold later takes the
        // mark and starts the hold.
        EXPECT_EQ(c.connects, a.branchFlag.Test(0x40000) != 0) << std::hex << c.posture << " " << c.flags;
    }
}

TEST_F(Hits, ThrowThroughAHitHoldsInTheNextThrowPhase) {
    AttackRecord r = MakeAttack(2, 100.0f, 0x4000000);
    a.throwBlock.thrownAction = "thdmgso";
    a.throwBlock.throwAction = "throwF";
    a.SetParamF(CharaParam::Gravity13, 0.3f);
    Hit(r, d, &a);
    EXPECT_EQ(1, d.throwConnectSkip);
    // Second of three steps. The hit left the pending mark, this call turns it into the hold flags
    // on both fighters and a request for d, and StartThrowActions then moves the actions into the
    // slot shared with guards.
    a.BeginThrowHold();
    EXPECT_FALSE(a.branchFlag.Test(0x40000));
    EXPECT_TRUE(a.actionFlag.Test(0x400));
    EXPECT_TRUE(d.actionFlag.Test(0x400000)) << "held";
    EXPECT_EQ(ActionKey("thdmgso"), d.keptRequests[KeptRequest::Thrown]);
    EXPECT_FLOAT_EQ(0.3f, a.gravity);
    a.StartThrowActions();
    d.StartThrowActions();
    EXPECT_EQ(ActionKey("throwF"), a.keptRequests[KeptRequest::ThrowOrGuard]);
    EXPECT_EQ(ActionKey("thdmgso"), d.keptRequests[KeptRequest::ThrowOrGuard]);
    EXPECT_EQ(0, a.throwStart);
    EXPECT_EQ(0, d.normalThrow);
}

TEST_F(Hits, GuardedThrowWithAGuardBitIsAGuardedHit) {
    d.guardFlag.Assign(0x1);
    // Bit 0x4 lets the standing posture answer, and the guard is settled before the throw, so no
    // pending mark is left.
    Hit(MakeAttack(2, 100.0f, 0x4000000 | 0x4), d, &a);
    EXPECT_FALSE(a.branchFlag.Test(0x40000)) << "no throw";
    EXPECT_EQ(1, aCombo.guards);
}

TEST_F(Hits, ThrowByReach) {
    // This bit is in actionFlag and opens the check by reach. The bit of the same value in
    // branchFlag marks a throw already pending from a hit.
    a.actionFlag.Set(0x40000);
    a.throwBlock.catchFrame = 2;
    a.throwBlock.reach = 25.0f;
    a.throwBlock.throwAction = "throwF";
    a.throwBlock.thrownAction = "thdmgso";
    a.throwBlock.heldReaction = "thintso";
    a.catchFrameCount = 1;
    a.CheckThrowConnect();
    EXPECT_FALSE(a.actionFlag.Test(0x400)) << "not at the catch frame";
    a.catchFrameCount = 2;
    // Uses up exactly one check: the first call below only clears the word, and the second makes
    // the catch with nothing else changed.
    a.throwConnectSkip = 1;
    a.CheckThrowConnect();
    EXPECT_FALSE(a.actionFlag.Test(0x400)) << "the skip word only clears itself";
    a.CheckThrowConnect();
    ASSERT_TRUE(a.actionFlag.Test(0x400));
    EXPECT_TRUE(d.actionFlag.Test(0x400000));
    EXPECT_EQ(1, d.throwConnectSkip);
    EXPECT_EQ(1, d.keepOnce);
    a.StartThrowActions();
    d.StartThrowActions();
    // A throw by reach starts with a hold, so a gets thrint and d the held reaction, not the
    // throwF and thdmgso set above. A throw through a hit goes straight to those.
    EXPECT_EQ(ActionKey("thrint"), a.keptRequests[KeptRequest::ThrowOrGuard]);
    EXPECT_EQ(ActionKey("thintso"), d.keptRequests[KeptRequest::ThrowOrGuard]);
}

TEST_F(Hits, ThrowByReachOutOfReachOrProtected) {
    a.actionFlag.Set(0x40000);
    a.throwBlock.reach = 5.0f;
    a.CheckThrowConnect();
    EXPECT_FALSE(a.actionFlag.Test(0x400)) << "out of reach";
    // The same reach connects in ThrowByReach, so only the protection can stop it now.
    a.throwBlock.reach = 25.0f;
    d.throwProtection = 3;
    a.CheckThrowConnect();
    EXPECT_FALSE(a.actionFlag.Test(0x400)) << "protected";
}

TEST_F(Hits, PairOperationsSkipAWithoutAnOpponent) {
    d.opponent = nullptr;
    d.target = nullptr;
    a.opponent = nullptr;
    Hit(MakeAttack(2, 100.0f, 0), d, &a);
    EXPECT_EQ(400, d.life) << "the hit still lands";
    Hit(MakeAttack(2, 100.0f, 0x4000000), d, &a);
    EXPECT_EQ(400, d.life);
    a.actionFlag.Set(0x40000);
    a.CheckThrowConnect();
    // The pending mark must be dropped even with nobody to hold, or it would stay set for later
    // frames.
    a.branchFlag.Set(0x40000);
    a.BeginThrowHold();
    EXPECT_FALSE(a.branchFlag.Test(0x40000));
    a.landedHit.valid = 1;
    a.ResolveLandedHit();
    EXPECT_EQ(1, a.throwConnectSkip);
    // Nothing is checked after this; the call only has to return with no opponent set.
    a.EndCombo();
}

TEST_F(Hits, LandedHitOutcomes) {
    const AttackRecord r = MakeAttack(2, 100.0f, 0x4);
    // Stored by hand on the attacker only, so d never receives the hit. ResolveLandedHit works out
    // the outcome from the opponent's state, which is why the later parts set d's guard or defence
    // first.
    a.StoreHitRecord(a.landedHit, r, nullptr, nullptr);
    a.actionFlag.Set(0x20);
    a.ResolveLandedHit();
    EXPECT_EQ(1, a.hitConfirm);
    EXPECT_EQ(r.stunFrames[0], a.stunCount) << "the attacker's own stun of an unblocked hit";
    EXPECT_FALSE(a.actionFlag.Test(0x20));
    EXPECT_EQ(1, a.throwConnectSkip);

    Fresh();
    d.guardFlag.Assign(0x1);
    a.StoreHitRecord(a.landedHit, r, nullptr, nullptr);
    a.ResolveLandedHit();
    EXPECT_EQ(r.stunFrames[2], a.stunCount) << "blocked";

    Fresh();
    d.actionFlag.Set(0x10000);
    d.branchFlag.Set(0x800);
    a.StoreHitRecord(a.landedHit, r, nullptr, nullptr);
    a.ResolveLandedHit();
    // A defended hit gives the attacker no confirm; it sets 0x20000 on the attacker instead.
    EXPECT_EQ(0, a.hitConfirm) << "defended";
    EXPECT_TRUE(a.actionFlag.Test(0x20000));
}

TEST_F(Hits, DirectHitIsNeverGuarded) {
    d.guardFlag.Assign(0x3);
    // Goes into storedHit instead of receivedHit. Posture 0x3 blocks flags 0x6 for a normal hit,
    // but here the full 100 is taken and the attacker gains the whole 70.
    d.StoreHitRecord(d.storedHit, MakeAttack(2, 100.0f, 0x6), nullptr, &a);
    d.ApplyReceivedHit();
    EXPECT_EQ(400, d.life);
    EXPECT_EQ(0, d.storedHit.valid);
    EXPECT_TRUE(d.actionFlag.Test(0x8));
    EXPECT_EQ(1, aCombo.hits);
    EXPECT_EQ(70, a.magic);
}

TEST_F(Hits, CounterHitStateClearsAndFlashes) {
    a.actionFlag.Set(0x1000000);
    AttackRecord r = MakeAttack(2, 100.0f, 0);
    // Uses up the counter-hit state: the power goes from 100 to 140, the flag is cleared and the
    // flash is set. The second attack below therefore keeps its 100.
    a.ApplyAttackModifiers(&r);
    EXPECT_FALSE(a.actionFlag.Test(0x1000000));
    EXPECT_EQ(5, a.flashFrames);
    EXPECT_FLOAT_EQ(1.0f, a.flashColor[0]);
    EXPECT_FLOAT_EQ(1.0f, a.flashColor[1]);
    EXPECT_FLOAT_EQ(0.0f, a.flashColor[2]);
    EXPECT_FLOAT_EQ(140.0f, r.power) << "x 1.4";
    AttackRecord plain = MakeAttack(2, 100.0f, 0);
    a.ApplyAttackModifiers(&plain);
    EXPECT_FLOAT_EQ(100.0f, plain.power);
}

TEST_F(Hits, BossDamageFactorsComeFromTheScript) {
    // Only the first two values are read back: false selects 1.5 and true selects 2.5.
    const float values[4] = {1.5f, 2.5f, 0.0f, 0.0f};
    a.SetCharaStateFloat(3, 4, values);
    EXPECT_FLOAT_EQ(1.5f, a.GetBossPowerFactor(false));
    EXPECT_FLOAT_EQ(2.5f, a.GetBossPowerFactor(true));
    EXPECT_EQ(&d, GetFighterOpponent(&a));
}

TEST_F(Hits, EndComboClosesTheCounter) {
    // Both marks name the last move of the combo, so they have to go when it ends, or the next
    // combo would start with them.
    a.keptRequests[KeptRequest::LastComboHit] = "AtS";
    a.repeatMarkedAction = "AtS";
    aCombo.hits = 3;
    a.EndCombo();
    EXPECT_EQ(1, aCombo.closed);
    EXPECT_TRUE(a.keptRequests[KeptRequest::LastComboHit].Empty());
    EXPECT_TRUE(a.repeatMarkedAction.Empty());
}

}  // namespace
