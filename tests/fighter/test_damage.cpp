// Damage arithmetic: guts factor, defence, guard modifiers, the cap, combo
// scaling, magic gains and juggle points; and the fighter's meters.
#include "FighterTestUtil.h"

using namespace fightertest;

namespace {

// GoogleTest builds and sets up a new fixture for each test, so flags, options and meters changed
// in one do not reach the next. Inside a test the fighters keep their state, so a loop has to set
// whatever its cases depend on. In these tests d is the defender and a its opponent.
class Damage : public FighterTest {};

TEST_F(Damage, GutsFactorByLifeAndGrade) {
    struct Case {
        int32_t grade, life, lifeMax;
        int32_t power;
        int32_t expected;
    };
    // A power of 1000 makes the result read as the factor in thousandths, so 850 means 0.85. The
    // life limits are inclusive: 200 of 500 is exactly 40 % and gives 850, while 201 is already in
    // the next band with 940.
    const Case cases[] = {
        {2, 200, 500, 1000, 850},   // 40 % life, grade 2
        {2, 201, 500, 1000, 940},   // just above 40 %
        {0, 75, 500, 1000, 700},    // 15 %
        {4, 500, 500, 1000, 1000},  // full life: no guts
        {4, 275, 500, 1000, 940},   // 55 %
        {3, 150, 500, 1000, 760},   // 30 %
        {9, 200, 500, 1000, 750},   // a grade above 4 reads as 4
        {-3, 200, 500, 1000, 920},  // a negative grade reads as 0
        {2, 300, 0, 1000, 660},     // no maximum life: ratio 0
        {2, 300, -5, 1000, 660},
    };
    for (const Case& c : cases) {
        d.SetParamI(CharaParam::GutsGrade, c.grade);
        d.life = c.life;
        d.lifeMax = c.lifeMax;
        EXPECT_EQ(c.expected, d.ComputeDamage(MakeAttack(2, float(c.power), 0), false))
            << "grade " << c.grade << " life " << c.life << "/" << c.lifeMax;
    }
}

TEST_F(Damage, DefenceAndModifiers) {
    const AttackRecord plain = MakeAttack(2, 400.0f, 0x4);
    // Differs from the plain attack by flag 0x400, which lets damage through a guard. The ratio
    // set below then leaves 400 * 0.25 = 100.
    AttackRecord through = MakeAttack(2, 400.0f, 0x4 | 0x400);
    through.atkParamD = 0.25f;

    d.SetParamF(CharaParam::Defence, 2.0f);
    // Defence divides the power: 400 / 2 = 200.
    EXPECT_EQ(200, d.ComputeDamage(plain, false));
    for (float bad : {0.0f, -3.0f}) {
        d.SetParamF(CharaParam::Defence, bad);
        EXPECT_EQ(400, d.ComputeDamage(plain, false)) << "a defence of " << bad << " counts as 1";
    }
    d.SetParamF(CharaParam::Defence, 1.0f);
    EXPECT_EQ(0, d.ComputeDamage(plain, true)) << "guarded without 0x2400";
    EXPECT_EQ(100, d.ComputeDamage(through, true)) << "guarded through guard: guard-damage ratio";
    EXPECT_EQ(1, d.ComputeDamage(MakeAttack(2, 0.0f, 0), false)) << "an unguarded hit deals at least 1";
    // The minimum of 1 does not apply to a guarded hit, which may deal nothing.
    EXPECT_EQ(0, d.ComputeDamage(MakeAttack(2, 0.0f, 0), true));
    EXPECT_EQ(9999, d.ComputeDamage(MakeAttack(2, 1.0e7f, 0), false)) << "cap";

    d.actionFlag.Set(0x40000000);
    EXPECT_EQ(200, d.ComputeDamage(plain, false));
    // Must be cleared before the guard flags are tried, so that the next results show their effect
    // alone.
    d.actionFlag.Clear(0x40000000);
    d.guardFlag.Set(0x10000);
    EXPECT_EQ(200, d.ComputeDamage(plain, true)) << "absorbing guard 0x10000 halves, even guarded";
    d.guardFlag.Assign(0x20000);
    // Guard flag 0x20000 leaves a hundredth, 400 / 100 = 4. The power of 10 below would come to
    // 0.1 and is raised to 1.
    EXPECT_EQ(4, d.ComputeDamage(plain, true));
    EXPECT_EQ(1, d.ComputeDamage(MakeAttack(2, 10.0f, 0), true)) << "absorbed damage is at least 1";
}

TEST_F(Damage, DamageLevelOption) {
    const AttackRecord r = MakeAttack(2, 1000.0f, 0);
    // Level 1 is the neutral one, which is why the fixture selects it: the other tests then see
    // damage without this factor.
    const int32_t expected[5] = {950, 1000, 1100, 1150, 1200};
    for (int level = 0; level < 5; ++level) {
        GetGameOptions().rules.damageLevel = level;
        EXPECT_EQ(expected[level], d.ComputeDamage(r, false)) << "damage level " << level;
    }
}

TEST_F(Damage, ComboScaling) {
    struct Case {
        int32_t hits;
        bool reeling;
        float factor;
        int32_t expected;
    };
    // On a base of 100 the results read as percentages. The scale is not monotonic: 10 hits give
    // 50 but 11 give 63, and from 28 hits on it rests at 6. While reeling it is lower and reaches
    // its floor of 5 by 19 hits. The last case would come to 0.06 and is raised to 1.
    const Case cases[] = {
        {0, false, 1.0f, 100}, {10, false, 1.0f, 50}, {11, false, 1.0f, 63}, {28, false, 1.0f, 6},
        {60, false, 1.0f, 6},  {10, true, 1.0f, 37},  {11, true, 1.0f, 45},  {19, true, 1.0f, 5},
        {40, true, 1.0f, 5},   {0, false, 0.5f, 50},  {28, false, 0.01f, 1},
    };
    for (const Case& c : cases) {
        // Flag 0x800000 is the table's reeling state. It is written for every case, so none
        // inherits it from the case before.
        d.actionFlag.Put(0x800000, c.reeling);
        EXPECT_EQ(c.expected, d.ScaleByCombo(100, c.hits, c.factor))
            << c.hits << " hits, reeling " << c.reeling << ", factor " << c.factor;
    }
}

TEST_F(Damage, ComboScalingReadsTheOpponentsCombo) {
    aCombo.hits = 3;
    // The two counts do different jobs: the scale count of 10 picks the 50 % step, while the hit
    // count decides whether the attacker's factor applies. That gives 100 * 0.5 * 0.5 = 25, and 50
    // once the hits are back to 0.
    aCombo.scale = 10;
    a.comboDamageFactor = 0.5f;
    EXPECT_EQ(25, d.ScaleByOpponentCombo(100)) << "factor while the combo runs";
    aCombo.hits = 0;
    EXPECT_EQ(50, d.ScaleByOpponentCombo(100)) << "no running combo: factor 1";
    d.opponent = nullptr;
    EXPECT_EQ(100, d.ScaleByOpponentCombo(100)) << "without an opponent nothing scales";
}

TEST_F(Damage, MagicGainsAlongACombo) {
    // atkParamM 70: the attacker gains 70, 28, 21, 7, 7; the defender a fifth.
    const int32_t attacker[] = {70, 28, 21, 7, 7};
    // Fractions are dropped: a fifth of 28 is 5.6 and gives 5, a fifth of 21 is 4.2 and gives 4.
    const int32_t defender[] = {14, 5, 4, 1, 1};
    d.life = d.lifeMax = 5000;
    int32_t prevA = 0, prevD = 0;
    for (int i = 0; i < 5; ++i) {
        AttackRecord r = MakeAttack(2, 1.0f, 0);
        // The expected gains are worked out from 70, so a changed level default stops the test
        // here instead of showing up as wrong gains.
        ASSERT_EQ(70, r.atkParamM);
        Hit(r, d, &a);
        EXPECT_EQ(attacker[i], a.magic - prevA) << "hit " << i + 1;
        EXPECT_EQ(defender[i], d.magic - prevD) << "hit " << i + 1;
        prevA = a.magic;
        prevD = d.magic;
    }
}

TEST_F(Damage, MagicGainTables) {
    // The index is the hit's number in the combo, and 0 gains nothing. Unguarded hits give 100,
    // 40, 30 and then 10 percent; guarded ones give 70, 30 and then 10.
    const int32_t unguarded[] = {0, 70, 28, 21, 7, 7};
    const int32_t guarded[] = {0, 49, 21, 7, 7};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(unguarded[n], FighterDamage::MagicGain(70, n, false)) << n;
    for (int n = 0; n < 5; ++n) EXPECT_EQ(guarded[n], FighterDamage::MagicGain(70, n, true)) << n;
    // The second guarded hit gives 30 %, and -75 * 0.3 = -22.5 becomes -22.
    EXPECT_EQ(-22, FighterDamage::MagicGain(-75, 2, true)) << "truncated toward zero";
}

TEST_F(Damage, SpecialAttacksGainNoMagicAndHeatUpGainsNothing) {
    d.life = d.lifeMax = 5000;
    Hit(MakeAttack(2, 1.0f, 0x2000), d, &a);
    EXPECT_EQ(0, a.magic) << "flag 0x2000: the attacker gains nothing";
    EXPECT_EQ(14, d.magic) << "the defender still gains a fifth";
    a.actionFlag.Set(0x4000000);
    a.AddMagicPoint(100);
    EXPECT_EQ(0, a.magic) << "heat-up gains nothing";
    a.magic = 50;
    a.AddMagicPoint(-80);
    EXPECT_EQ(0, a.magic) << "but spends, not below 0";
    a.actionFlag.Clear(0x4000000);
    a.AddMagicPoint(5000);
    EXPECT_EQ(3000, a.magic) << "at most the maximum";
    // The lock also holds back spending, so the meter stays at 3000. The fixture resets the battle
    // state, which keeps the lock out of other tests.
    GetBattleState().debugWords[BattleState::kDebugMeterLock] = 1;
    a.AddMagicPoint(-10);
    EXPECT_EQ(3000, a.magic) << "meter lock";
}

TEST_F(Damage, JugglePoints) {
    HitRecord h{};
    h.hit = MakeAttack(2, 10.0f, 0x8);
    h.hit.atkParamG = 4;
    h.other = &a;
    // The defender starts with 10 points, and the cost of 4 leaves 6.
    EXPECT_EQ(6, d.ConsumeJugglePoints(h, false));
    EXPECT_EQ(0, d.ConsumeJugglePoints(h, true)) << "guarded: nothing";
    EXPECT_EQ(6, d.jugglePoints);
    a.actionFlag.Set(0x4000000);
    // Half of the cost of 4 is 2, so 6 points become 4. The halved cost replaces the one in the
    // record, so a second call with the same record would halve it again.
    EXPECT_EQ(4, d.ConsumeJugglePoints(h, false)) << "attacker in heat-up pays half";
    EXPECT_EQ(2, h.hit.atkParamG) << "written back";
    h.hit.atkParamG = 1;
    EXPECT_EQ(3, d.ConsumeJugglePoints(h, false)) << "half of 1 is still 1";
    a.actionFlag.Clear(0x4000000);
    h.hit.atkParamG = 9;
    // A cost of 9 exceeds the 3 points left, so the result stops at 0 and flag 0x10 is set.
    EXPECT_EQ(0, d.ConsumeJugglePoints(h, false));
    EXPECT_TRUE(d.actionFlag.Test(0x10)) << "no further juggle";
    h.hit.flags = 0;
    d.jugglePoints = 10;
    EXPECT_EQ(10, d.ConsumeJugglePoints(h, false)) << "grounded and no juggle kind: unchanged";
    h.hit.flags = 0x8;
    h.hit.atkParamG = INT32_MIN;
    // Subtracting INT32_MIN from 10 does not fit in 32 bits, so the result is held at INT32_MAX.
    EXPECT_EQ(INT32_MAX, d.ConsumeJugglePoints(h, false)) << "a script's negative cost never overflows";
}

TEST(PlayerParamMeters, MaximaValuesAndRoundReset) {
    PlayerParam p;
    // Listed in meter index order. The table needs at least kMeterCount entries, or the loop reads
    // past its end.
    const int32_t maxima[] = {99, 1000, 1000, 1000, 750, 4};
    for (int i = 0; i < PlayerParam::kMeterCount; ++i) {
        EXPECT_EQ(maxima[i], p[PlayerParam::Meter(i)].max) << i;
        EXPECT_EQ(0, p[PlayerParam::Meter(i)].value) << i;
    }
    // Add returns the new value, held between 0 and the maximum.
    EXPECT_EQ(750, p.stun().Add(900));
    EXPECT_EQ(0, p.stun().Add(-2000));
    EXPECT_EQ(4, p.guardStock().Add(INT32_MAX)) << "no overflow";
    p.tension().Set(1000);
    p.guts().Set(300);
    p.stun().Set(20);
    p.ResetForRound();
    EXPECT_EQ(500, p.tension().value);
    EXPECT_EQ(0, p.guts().value);
    EXPECT_EQ(0, p.stun().value);
    // A negative maximum becomes 0 and pulls the current value of 500 down with it.
    p.tension().SetMax(-5);
    EXPECT_EQ(0, p.tension().max);
    EXPECT_EQ(0, p.tension().value);
    EXPECT_EQ(nullptr, p.Find(6));
    EXPECT_EQ(nullptr, p.Find(-1));
    // Find hands out the meter itself, not a copy, and gives null for an index outside 0 to 5.
    EXPECT_EQ(&p.guts(), p.Find(3));
}

}  // namespace
