// Attack records: level defaults, the script's parameters, damage scaling,
// stored hits and stun, and the fighter's own modifiers.
#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "actor/AttackRecord.h"
#include "actor/BattleTuning.h"
#include "actor/HitDetectFighter.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/LevelInfo.h"

namespace {

// Drives the attack-record rules with two small actors and compares single fields with fixed
// numbers. The plain actor supplies only a power scale, while the fighter also implements
// IHitFighter, so a test picks the branch of a rule by the pair of actors it passes in. Records
// start zeroed, are filled by LoadAttackDefaults or SetAttackParam, and are then changed in place
// by the modifier functions, so tests that compare before and after keep a copy. The boss test
// also steers the rules through the game-state mode and the difficulty option, which belong to the
// whole program.
class Actor : public CharaTask {
public:
    Actor() : CharaTask(0, nullptr, nullptr, 0) {}
    float GetAttackPowerScale() override { return scale; }
    float scale = 1.0f;
};

// A fighter with the traits the boss rule reads.
class Fighter : public CharaTask, public IHitFighter {
public:
    Fighter() : CharaTask(0, nullptr, nullptr, 0) {}
    bool IsPlayer() const override { return true; }
    bool IsBoss() const override { return boss; }
    // The two factors differ so that a result tells which one was asked for: in the boss test 4 x
    // 2 x 10 gives 80 and 4 x 3 x 10 gives 120.
    float GetBossPowerFactor(bool special) const override { return special ? 3.0f : 2.0f; }
    CharaTask* GetOpponent() const override { return opponent; }
    const kdcs::lv::ILevelInfo* GetLevelRecord() override { return level; }
    bool boss = false;
    CharaTask* opponent = nullptr;
    const kdcs::lv::ILevelInfo* level = nullptr;
};

TEST(AttackLevel, LevelTwoDefaults) {
    AttackRecord r{};
    // These three fields get values other than zero before the load, so a loader that cleared the
    // whole record would fail the last three checks.
    r.power = 7;
    r.atkParamK[1] = 5;
    r.atkParamL = 9;
    LoadAttackDefaults(2, &r);
    EXPECT_EQ(25, r.atkParamA);
    for (int32_t s : r.stunFrames) EXPECT_EQ(12, s);
    EXPECT_FLOAT_EQ(0.15f, r.stunFactor);
    EXPECT_FLOAT_EQ(1.32f, r.knockSpeed[0]);
    EXPECT_FLOAT_EQ(1.32f, r.knockSpeed[1]);
    EXPECT_FLOAT_EQ(0.49f, r.reactionVector[0]);
    EXPECT_FLOAT_EQ(1.3f, r.reactionVector[1]);
    EXPECT_EQ(70, r.atkParamM);
    EXPECT_EQ(60, r.atkParamP);
    EXPECT_FLOAT_EQ(-1.0f, r.atkParamI);
    EXPECT_EQ(-1, r.atkParamR[1]);
    EXPECT_FLOAT_EQ(7.0f, r.power) << "power is not a level default";
    EXPECT_EQ(5, r.atkParamK[1]) << "words 25 to 28 are left as they were";
    EXPECT_EQ(9, r.atkParamL);
}

TEST(AttackLevel, ScriptParameters) {
    Actor a;
    a.scale = 2.0f;
    AttackRecord r{};
    a.SetAttackParam({AttackFlag::SpecialKind, 4, 10.0f}, &r);
    // Level 4 without the flag gives 40, as the clamped level 9 further down shows, so the 0 comes
    // from SpecialKind.
    EXPECT_EQ(0, r.atkParamA) << "special kind";
    EXPECT_FLOAT_EQ(1.0f, r.atkParamH);
    for (int32_t s : r.stunFrames) EXPECT_EQ(16, s);
    // The script's power 10 times the actor's GetAttackPowerScale of 2.
    EXPECT_FLOAT_EQ(20.0f, r.power);
    EXPECT_EQ(4, r.level);
    EXPECT_EQ(-32768, r.atkParamL);
    EXPECT_FLOAT_EQ(-1.0f, r.reactionVector[2]);

    // The same record is filled a second time, so what the special-kind call left must be
    // replaced: atkParamA goes from 0 to 15 and atkParamH from 1 to 0.9.
    a.SetAttackParam({AttackFlag::ExtraStun, 0, 1.0f}, &r);
    EXPECT_EQ(15, r.atkParamA);
    EXPECT_EQ(9, r.stunFrames[3]);
    EXPECT_FLOAT_EQ(0.9f, r.atkParamH);

    // A level outside 0..4 from a script takes the nearest level.
    a.SetAttackParam({0, 9, 1.0f}, &r);
    EXPECT_EQ(4, r.level);
    EXPECT_EQ(40, r.atkParamA);
    a.SetAttackParam({0, -3, 1.0f}, &r);
    EXPECT_EQ(0, r.level);
    EXPECT_EQ(15, r.atkParamA);
}

// Levels 0 to 4 give the factors 0.95, 1, 1.1, 1.15 and 1.2. Levels 5 and -1 leave the power as it
// is; they are not clamped as SetAttackParam clamps its level. Powers of 0.5 and 1 come back
// unscaled: 0.5 at level 4 stays 0.5, not 0.6, and 1 at level 0 stays 1, not 0.95.
TEST(AttackPower, DamageLevel) {
    struct Case {
        float power;
        int32_t level;
        float expected;
    } cases[] = {{10, 0, 9.5f}, {10, 1, 10}, {10, 2, 11}, {10, 3, 11.5f}, {10, 4, 12},
                 {10, 5, 10},   {10, -1, 10}, {0.5f, 4, 0.5f}, {1, 0, 1}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, AttackPowerByDamageLevel(c.power, c.level)) << c.power << " at " << c.level;
}

TEST(AttackPower, AgainstTheBoss) {
    // Both are references, so an assignment below changes what ScaleAttackPower itself reads.
    int32_t& mode = GameStateMode();
    GameOptions& options = GetGameOptions();
    const int32_t savedMode = mode;
    const int32_t savedDifficulty = options.rules.difficulty;

    Fighter hero, boss;
    boss.boss = true;
    Actor plain;
    EXPECT_EQ(50, ScaleAttackPower(50, 0, &hero, &plain)) << "the defender is no fighter";
    EXPECT_EQ(50, ScaleAttackPower(50, 0, &plain, &boss)) << "an attacker without a fighter owner";
    EXPECT_EQ(50, ScaleAttackPower(50, 0, nullptr, &boss));
    EXPECT_EQ(50, ScaleAttackPower(50, 0, &hero, &hero)) << "not the boss";
    EXPECT_EQ(225, ScaleAttackPower(50, 0, &boss, &boss)) << "the boss on the boss";
    EXPECT_EQ(1, ScaleAttackPower(50, 0, &hero, &boss)) << "50/85 is cut to 0, raised to 1";
    // 170 / 85 is exactly 2, above the floor of 1, so here the division itself shows.
    EXPECT_EQ(2, ScaleAttackPower(170, 0, &hero, &boss));
    EXPECT_EQ(0, ScaleAttackPower(0, 0, &hero, &boss)) << "0 stays 0";

    // From here the hero carries DrawFlag and the rule multiplies instead of dividing by 85:
    // BossDamageFactor for the mode and difficulty, times GetBossPowerFactor, times the power.
    hero.actionFlag.Set(ActionBit::DrawFlag);
    mode = 7;
    EXPECT_EQ(80, ScaleAttackPower(10, 0, &hero, &boss)) << "4 x first factor 2 x 10";
    EXPECT_EQ(120, ScaleAttackPower(10, AttackFlag::SpecialKind, &hero, &boss)) << "second factor 3";
    mode = 1;
    options.rules.difficulty = 0;
    // Mode 1 at difficulty 0 has the factor 5.5, so 5.5 x 2 x 10.
    EXPECT_EQ(110, ScaleAttackPower(10, 0, &hero, &boss));
    options.rules.difficulty = 9;
    // Difficulty 9 still finds a factor, 3, the one the table below lists for difficulty 5: 3 x 2
    // x 10.
    EXPECT_EQ(60, ScaleAttackPower(10, 0, &hero, &boss));
    Actor projectile;
    // A fighter as owner brings the projectile under the boss rule, but DrawFlag is set on the
    // hero only, so the dividing branch applies: 10 / 85 is cut to 0 and raised to 1.
    projectile.owner = &hero;
    EXPECT_EQ(1, ScaleAttackPower(10, 0, &projectile, &boss)) << "the heat-up rule reads the attacker's own flags";

    struct Factor {
        int32_t mode, difficulty;
        float f;
    } factors[] = {{1, 0, 5.5f}, {2, 1, 5.0f}, {10, 2, 4.0f}, {10, 4, 4.0f}, {1, 5, 3.0f}, {7, 0, 4.0f}, {9, 1, 4.0f}};
    for (const Factor& c : factors) EXPECT_FLOAT_EQ(c.f, BossDamageFactor(c.mode, c.difficulty));

    // A failed EXPECT does not end the test, so this restore is still reached. An ASSERT added
    // above would return early and leave the changed mode and difficulty to later tests.
    mode = savedMode;
    options.rules.difficulty = savedDifficulty;
}

// With a null contact the handlers fall back to an actor's position, and not to the same one for
// both kinds of hit. The actors stand at -3 and 4 so that the stored x tells whose position was
// taken.
TEST(HitStore, ContactPoints) {
    Actor attacker, defender;
    attacker.position[0] = -3;
    defender.position[0] = 4;
    AttackRecord r{};
    r.reactionVector[0] = 0.5f;
    r.reactionFactor = 0.16f;
    defender.OnReceiveHit(&r, nullptr, &attacker);
    EXPECT_EQ(1, defender.receivedHit.valid);
    EXPECT_EQ(&attacker, defender.receivedHit.other);
    EXPECT_FLOAT_EQ(-3.0f, defender.receivedHit.contactA[0]) << "the attacker's position";
    EXPECT_FLOAT_EQ(-3.0f, defender.receivedHit.contactB[0]);
    EXPECT_FLOAT_EQ(0.5f, defender.reactionVector[0]);
    EXPECT_FLOAT_EQ(0.16f, defender.reactionFactor);

    r.flags = AttackFlag::OwnContactPoint;
    defender.OnReceiveHit(&r, nullptr, &attacker);
    EXPECT_FLOAT_EQ(4.0f, defender.receivedHit.contactA[0]) << "flag 0x8000: the defender's own position";

    attacker.OnAttackLanded(&r, nullptr, &defender);
    // The defender passed in is not stored: a landed hit leaves other null, whereas a received hit
    // names its attacker.
    EXPECT_EQ(nullptr, attacker.landedHit.other);
    EXPECT_FLOAT_EQ(-3.0f, attacker.landedHit.contactB[0]) << "a landed hit: the attacker's own position";

    // OwnContactPoint is still set in the record, yet a contact that is passed in wins over it:
    // the stored values 2 and 3 come from these points.
    const HitContact contact{{1, 2, 0}, {3, 4, 0}};
    attacker.OnAttackLanded(&r, &contact, &defender);
    EXPECT_FLOAT_EQ(2.0f, attacker.landedHit.contactA[1]);
    EXPECT_FLOAT_EQ(3.0f, attacker.landedHit.contactB[0]);
}

TEST(HitStore, StunFromHit) {
    Actor a;
    AttackRecord r{};
    r.stunFrames[0] = 10;
    r.stunFrames[1] = 11;
    r.stunFrames[2] = 12;
    r.stunFrames[3] = 13;
    r.stunFactor = 0.3f;
    // The second bool picks the pair of stunFrames, 2 and 3 when true, 0 and 1 when false; the
    // first bool picks the lower index of that pair when true. So false with true reads index 3,
    // which holds 13.
    struct Case {
        bool a, b;
        int32_t frames;
    } cases[] = {{true, true, 12}, {false, true, 13}, {true, false, 10}, {false, false, 11}};
    for (const Case& c : cases) {
        a.SetStunFromHit(r, c.a, c.b);
        EXPECT_EQ(c.frames, a.stunCount) << c.a << c.b;
        EXPECT_EQ(c.frames, a.stunLength);
        EXPECT_FLOAT_EQ(0.3f, a.stunFactor);
    }
}

TEST(AttackModifiers, ProjectileOfALevelledFighter) {
    kdcs::lv::LevelInfo level;
    level.SetLevel(60);
    Fighter fighter;
    fighter.level = &level;
    Actor effect;
    effect.owner = &fighter;
    AttackRecord r{};
    LoadAttackDefaults(3, &r);
    // The fraction is there so that the cut to a whole number shows in the result.
    r.power = 20.7f;
    const AttackRecord before = r;
    effect.ApplyAttackModifiers(&r);
    EXPECT_FLOAT_EQ(std::trunc(20.7f * level.GetPowerFactor()), r.power);
    // The scaled value is cut to an integer, but one between 0 and 1 is raised to 1 first, so a
    // small positive value does not vanish.
    const float g = static_cast<float>(before.atkParamG) * level.GetHitFactor();
    EXPECT_EQ(static_cast<int32_t>(g > 0 && g < 1 ? 1.0f : g), r.atkParamG);
    EXPECT_FLOAT_EQ(before.knockSpeed[0] * level.GetKnockBackFactor(), r.knockSpeed[0]);

    Actor orphan;
    AttackRecord untouched = before;
    orphan.ApplyAttackModifiers(&untouched);
    EXPECT_FLOAT_EQ(before.power, untouched.power) << "no fighter owner: nothing";
}

TEST(AttackModifiers, FighterHeatUpAndCounterState) {
    AttackRecord base{};
    LoadAttackDefaults(2, &base);
    base.power = 100;
    base.level = 2;

    AttackRecord heat = base;
    FighterAttackState hs;
    hs.heatUp = true;
    ApplyFighterAttackModifiers(hs, &heat);
    EXPECT_EQ(0, heat.atkParamA);
    EXPECT_EQ(14, heat.stunFrames[0]) << "the level-2 heat-up stun bonus 2";
    EXPECT_EQ(12, heat.stunFrames[2]);
    // 100 x 0.9.
    EXPECT_FLOAT_EQ(90.0f, heat.power);
    EXPECT_EQ(base.atkParamE + 1, heat.atkParamE);
    EXPECT_EQ(10, heat.atkParamO[2]);
    // This integer slot carries the bit pattern of a float, so it is read back with bit_cast; a
    // numeric cast would turn the pattern into a huge number.
    EXPECT_FLOAT_EQ(0.15f, std::bit_cast<float>(heat.atkParamO[0]));
    EXPECT_EQ(2, heat.atkParamN);
    EXPECT_FALSE(hs.flashModel);

    AttackRecord counter = base;
    FighterAttackState cs;
    cs.counterHitState = true;
    ApplyFighterAttackModifiers(cs, &counter);
    EXPECT_FLOAT_EQ(140.0f, counter.power);
    EXPECT_EQ(1, counter.atkParamO[3]);
    EXPECT_EQ(12, counter.atkParamO[2]);
    // The state is an output as well as an input: the function reports here that the counter state
    // is to be cleared and the model flashed.
    EXPECT_TRUE(cs.clearCounterHitState);
    EXPECT_TRUE(cs.flashModel);

    AttackRecord counterHit = base;
    counterHit.counterHit = 1;
    FighterAttackState ns;
    ns.opponentReeling = true;
    ns.comboCount = 3;
    ApplyFighterAttackModifiers(ns, &counterHit);
    EXPECT_EQ(15, counterHit.stunFrames[1]) << "12 x 25 / 20";
    // The level-2 default 25 halved and cut to an integer.
    EXPECT_EQ(12, counterHit.atkParamA) << "halved against a reeling opponent";
    // A combo count of 3 keeps 3/7 x 0.5 + 0.5, about 0.71, of the knock speed.
    EXPECT_FLOAT_EQ(base.knockSpeed[0] * (3.0f / 7.0f * 0.5f + 0.5f), counterHit.knockSpeed[0]);
    EXPECT_EQ(-1, counterHit.atkParamN);
}

TEST(BattleTuning, SideOffsetAndFlash) {
    EXPECT_FLOAT_EQ(10.0f, BattleParam::GetSideOffsetX(1));
    EXPECT_FLOAT_EQ(-10.0f, BattleParam::GetSideOffsetX(0));
    BattleParam::Color c;
    BattleParam::GetDefenceFlashColor(&c);
    EXPECT_FLOAT_EQ(0.8f, c.r);
    EXPECT_FLOAT_EQ(0.2f, c.b);
    EXPECT_FLOAT_EQ(0.0f, c.a);
}

}  // namespace
