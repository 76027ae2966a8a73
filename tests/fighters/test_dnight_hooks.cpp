// The rules of DNight and the final boss that need no duel: the boss's
// reaction choice by flags, posture and attacker, its juggle and meter
// drain, DNight's attack modifiers (levels clamped), voices and silence,
// heat-up, appear and win choices, and every hook and message without an
// aura (its creation may fail).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actor/AttackRecord.h"
#include "actor/CharaTask.h"
#include "actor/FighterServices.h"
#include "app/BattleState.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "fighters/DNight.h"
#include "fighters/FighterModules.h"
#include "tests/support/AchievementRecorder.h"

namespace {

// Script parameter block built by hand: a 32-bit number at offset 0, then floats at offsets 4 and
// 8. Bytes 12 to 19 stay zero unless a test writes them, as the condition test further down does.
struct Params {
    uint8_t bytes[20] = {};
    Params(int32_t number, float value, float second = 0.0f) {
        std::memcpy(bytes, &number, 4);
        std::memcpy(bytes + 4, &value, 4);
        std::memcpy(bytes + 8, &second, 4);
    }
    // The view is built around this object's own buffer and spans all 20 bytes. Calling it on a
    // temporary inside an argument list is fine, since the temporary lives until the full
    // expression ends.
    ScriptParams View() const { return {bytes, 0, sizeof bytes}; }
};

using kdtest::Achievements;

class BossRules : public ::testing::Test {
protected:
    // Puts the global state back to known values before each test, because battle state, options
    // and mode are shared by the whole process. The colour selections are not reset here, so a
    // test that changes them must restore them itself.
    void SetUp() override {
        CharaChain::Reset();
        RegisterFighterModules();
        SortFighterActionTables();
        GetBattleState() = BattleState{};
        GetGameOptions().SetDefaults();
        GameStateMode() = GameMode::Versus;
    }
    void TearDown() override { GetBattleState() = BattleState{}; }
    // Replaces both fighters and links them as opponents, with f on side 0 and o on side 1.
    // References taken from Boss() or Knight() before a new Pair dangle afterwards. The ASSERT
    // leaves only this helper, so the calling test carries on even when a creation fails.
    void Pair(int32_t c, int32_t opp) {
        f.reset(CreateFighter(c, nullptr, nullptr, 100));
        o.reset(CreateFighter(opp, nullptr, nullptr, 100));
        ASSERT_TRUE(f && o);
        f->opponent = o.get();
        o->opponent = f.get();
        f->side = 0;
        o->side = 1;
    }
    LastBoss& Boss() { return dynamic_cast<LastBoss&>(*f); }
    // A failed reference cast throws std::bad_cast rather than giving null. Tests also call this
    // on index 14, so LastBoss has to be a DNight as well.
    DNight& Knight() { return dynamic_cast<DNight&>(*f); }
    // Builds a valid hit from the current opponent, so Pair must have run first. The defaults for
    // the level are loaded before flags, level and power are written, and the given flags replace
    // the default ones entirely. The fixed power of 100 is what the meter drain test counts on.
    HitRecord Hit(uint32_t flags, int32_t level = 2) {
        HitRecord h{};
        LoadAttackDefaults(level, &h.hit);
        h.hit.flags = flags;
        h.hit.level = level;
        h.hit.power = 100.0f;
        h.valid = 1;
        h.other = o.get();
        return h;
    }

    std::unique_ptr<PlayerTask> f, o;
};

TEST_F(BossRules, ReactionChoiceByFlagsPostureAndAttacker) {
    // Four ways to set up the attacker: a plain Yusya, a Yusya in heat-up, a second boss, or a
    // Yusya whose hit record carries a nonzero extra[1]. The last three turn the standing
    // launcher's "dg1" into "dgup" and clear bit 0x4000.
    enum Attacker { kPlain, kHeated, kBoss, kOwnWord };
    constexpr uint32_t Air = FighterBit::Airborne, Sit = FighterBit::Crouching, KO = FighterBit::KnockedOut,
                       Reel = FighterBit::Reeling;
    const struct {
        const char* what;
        bool guarded;
        uint32_t flags;
        int32_t stage;
        uint32_t state;
        Attacker attacker;
        const char* action;  // the pending reaction; "" none
        // Expected branch bits after the choice. 0x4000 is set beforehand, so 1 means it was kept;
        // 0x200000 starts clear, so 1 means the choice raised it.
        int bit4000, bit200000;
    } cases[] = {
        {"launcher standing", false, 0x20, 0, 0, kPlain, "dg1", 1, 1},
        {"launcher half-sitting hit", false, 0x22, 0, 0, kPlain, "dghfsit1", 1, 1},
        {"launcher crouching", false, 0x20, 0, Sit, kPlain, "dgsit1", 1, 1},
        {"launcher in the air", false, 0x20, 0, Air, kPlain, "dgup", 1, 1},
        {"launcher 0x400000 in the air", false, 0x400020, 0, Air, kPlain, "dgup", 0, 1},
        {"launcher knocked out", false, 0x20, 0, KO, kPlain, "dgup", 0, 0},
        {"wall hit standing", false, 0x10, 0, 0, kPlain, "dg1", 1, 1},
        {"wall hit in the air", false, 0x10, 0, Air, kPlain, "dgfon", 1, 1},
        {"side blow standing", false, 0x8, 0, 0, kPlain, "dg1", 1, 1},
        {"side blow in the air", false, 0x8, 0, Air, kPlain, "dg2side", 1, 1},
        {"spin", false, 0x100, 0, 0, kPlain, "dgspnstd", 1, 1},
        {"sweep stage 0", false, 0x100000, 0, 0, kPlain, "sdmgwi41", 1, 1},
        {"sweep stage 1", false, 0x100000, 1, 0, kPlain, "sdmgwi42", 1, 1},
        {"sweep stage 2", false, 0x100000, 2, 0, kPlain, "sdmgwi43", 1, 1},
        {"sweep stage 7 clamped", false, 0x100000, 7, 0, kPlain, "sdmgwi43", 1, 1},
        {"sweep stage -3 clamped", false, 0x100000, -3, 0, kPlain, "sdmgwi41", 1, 1},
        {"sweep stage 2 in the air", false, 0x100000, 2, Air, kPlain, "sdmgwi43", 1, 1},
        {"sweep stage 1 in the air", false, 0x100000, 1, Air, kPlain, "dgup", 1, 1},
        {"sweep 0x400000", false, 0x500000, 0, 0, kPlain, "dgup", 1, 1},
        {"sweep knocked out", false, 0x100000, 0, KO, kPlain, "dgup", 0, 0},
        {"plain hit standing", false, 0x0, 0, 0, kPlain, "dg1", 1, 1},
        {"plain hit in the air", false, 0x0, 0, Air, kPlain, "dgup", 1, 1},
        {"plain hit in the air reeling", false, 0x0, 0, Air | Reel, kPlain, "dgspnup", 0, 1},
        {"plain hit knocked out", false, 0x0, 0, KO, kPlain, "dgup", 0, 0},
        {"special hit", false, 0x2000, 0, 0, kPlain, "dg1", 1, 0},
        {"no reaction request", false, 0x20020, 0, 0, kPlain, "", 1, 1},
        {"guarded", true, 0x20, 0, 0, kPlain, "", 1, 0},
        {"guarded knocked out", true, 0x20, 0, KO, kPlain, "dgup", 0, 0},
        {"heated-up attacker", false, 0x20, 0, 0, kHeated, "dgup", 0, 1},
        {"boss attacker", false, 0x20, 0, 0, kBoss, "dgup", 0, 1},
        {"own reaction word", false, 0x20, 0, 0, kOwnWord, "dgup", 0, 1},
    };
    for (const auto& c : cases) {
        // Fresh fighters for each row, so flags and branch bits of one case cannot leak into the
        // next.
        Pair(roster::kLastBoss, c.attacker == kBoss ? roster::kLastBoss : roster::kYusya);
        if (c.attacker == kHeated) o->actionFlag.Set(FighterBit::HeatUp);
        f->actionFlag.Set(c.state);
        // Bits 0x4000 and 0x8 are set up front so that the checks below can see them being
        // cleared.
        f->branchFlag.Assign(0x4000 | 0x8);
        f->reactionVector[0] = 0.5f;
        f->reactionVector[1] = 1.2f;
        f->reactionVector[2] = -1.0f;
        // With the kept requests emptied, a row that expects "" proves that no reaction was
        // requested, not that an old one survived.
        f->ClearKeptRequests();
        HitRecord h = Hit(c.flags);
        // The sweep stage travels in atkParamQ[3] and picks one of three actions, clamped to 0..2:
        // stage 7 ends at "sdmgwi43" and stage -3 at "sdmgwi41". In the air only the stage 2 row
        // keeps its sweep action, while stage 1 falls back to "dgup".
        h.hit.atkParamQ[3] = c.stage;
        if (c.attacker == kOwnWord) h.extra[1] = 1;
        f->SelectDamageAction(h, c.guarded);
        EXPECT_EQ(std::string(c.action), std::string(f->keptRequests[KeptRequest::DamageReaction].Text())) << c.what;
        EXPECT_EQ(c.bit4000, f->branchFlag.Test(0x4000) ? 1 : 0) << c.what;
        EXPECT_EQ(c.bit200000, f->branchFlag.Test(0x200000) ? 1 : 0) << c.what;
        // Bit 0x8 must be gone after any unguarded hit, and after a guarded one if the boss is
        // already knocked out. A plain guarded hit is left unchecked here.
        if (!c.guarded || (c.state & KO)) {
            EXPECT_FALSE(f->branchFlag.Test(0x8)) << c.what;
        }
    }
}

TEST_F(BossRules, StandingBossPaysNoJuggleForLaunchers) {
    const struct {
        const char* what;
        bool guarded, airborne, attackerHeated, opponentHeated;
        // Points before the hit, cost of the hit, points left afterwards, and the return value.
        // The last two differ for a guarded hit, which keeps its 10 points but returns 0.
        int32_t points, cost, left, result;
    } cases[] = {
        {"standing launcher", false, false, false, false, 10, 6, 10, 10},
        {"airborne", false, true, false, false, 10, 6, 4, 4},
        {"airborne floor at 0", false, true, false, false, 3, 6, 0, 0},
        {"guarded", true, true, false, false, 10, 6, 10, 0},
        {"heated attacker: the base rule, half cost on the ground", false, false, true, true, 10, 6, 7, 7},
    };
    for (const auto& c : cases) {
        Pair(roster::kLastBoss, roster::kYusya);
        if (c.airborne) f->actionFlag.Set(FighterBit::Airborne);
        if (c.attackerHeated) o->actionFlag.Set(FighterBit::HeatUp);
        f->jugglePoints = c.points;
        HitRecord h = Hit(0x20);
        // atkParamG is the juggle cost. In the air 10 - 6 leaves 4, and 3 - 6 stops at 0. On the
        // ground the boss pays nothing, unless the attacker is in heat-up: then half the cost is
        // taken, 10 - 3 = 7.
        h.hit.atkParamG = c.cost;
        EXPECT_EQ(c.result, f->ConsumeJugglePoints(h, c.guarded)) << c.what;
        EXPECT_EQ(c.left, f->jugglePoints) << c.what;
        // The NoJuggle flag has to go up exactly when the points reach 0, which of these rows only
        // the 3 - 6 case does.
        EXPECT_EQ(c.left == 0, f->actionFlag.Test(FighterBit::NoJuggle) != 0) << c.what;
    }
}

TEST_F(BossRules, UnguardedHitsDrainAFifthOfTheDamage) {
    Pair(roster::kLastBoss, roster::kYusya);
    // The maximum is set as well because the last check relies on it as the upper limit. Each call
    // below starts from the magic the previous one left, unless it is assigned anew.
    f->magicMax = 3000;
    f->magic = 1000;
    HitRecord h = Hit(0x0);
    // Second argument 0 is an unguarded hit: power 100 drains 100 / 5 = 20, so 1000 becomes 980.
    // With 1 the hit is guarded and the magic stays.
    f->SpawnStrongHitEffect(h, 0);
    EXPECT_EQ(980, f->magic);
    f->SpawnStrongHitEffect(h, 1);
    EXPECT_EQ(980, f->magic) << "guarded";
    f->magic = 10;
    f->SpawnStrongHitEffect(h, 0);
    EXPECT_EQ(0, f->magic) << "never below 0";
    // A negative power turns the drain into a gain: a fifth of -50000 would add 10000 to the empty
    // gauge, and the clamp holds it at 3000.
    h.hit.power = -50000.0f;
    f->SpawnStrongHitEffect(h, 0);
    EXPECT_EQ(3000, f->magic) << "never above the maximum";
}

// Rows by attack level come from a level clamped to 0..4.
TEST_F(BossRules, AttackModifiersWithLevelsOutsideTheTable) {
    Pair(roster::kDNight, roster::kYusya);
    // The reference fighter applies just the shared modifiers, so the expectations below measure
    // what DNight adds on top without repeating the shared arithmetic.
    std::unique_ptr<PlayerTask> plain(CreateRosterFighter(roster::kHime, nullptr, nullptr, 100));
    const struct {
        int32_t level, row;
    } cases[] = {{0, 0}, {4, 4}, {9, 4}, {-2, 0}};
    // Extra stun frames, then a float and a frame count, each by clamped level. Level 9 reads row
    // 4 and gets +2 frames, 0.25 and 5; level -2 reads row 0 and gets +1, 0.1 and 3.
    constexpr int32_t kStun[5] = {1, 1, 2, 2, 2};
    constexpr float kAmp[5] = {0.1f, 0.1f, 0.15f, 0.15f, 0.25f};
    constexpr int32_t kFrames[5] = {3, 4, 4, 5, 5};
    for (const auto& c : cases) {
        AttackRecord record{};
        LoadAttackDefaults(c.row, &record);
        // The defaults are loaded with the row, which is in range, and only then does the record
        // get the raw level. That way the out-of-range value reaches the modifiers and not the
        // loader.
        record.level = c.level;
        AttackRecord base = record;
        plain->ApplyAttackModifiers(&base);  // the common modifiers alone
        // The modifiers change the record in place, so each fighter needs its own copy of the same
        // starting record.
        AttackRecord a = record;
        f->ApplyAttackModifiers(&a);
        EXPECT_EQ(base.stunFrames[2] + kStun[c.row], a.stunFrames[2]) << c.level;
        EXPECT_FLOAT_EQ(base.stunFactor * 1.1f, a.stunFactor) << c.level;
        EXPECT_FLOAT_EQ(base.knockSpeed[0] * 1.15f, a.knockSpeed[0]) << c.level;
        EXPECT_EQ(2, a.atkParamN) << c.level;
        // atkParamO holds integers, and its first slot carries the bits of a float, hence the bit
        // cast before comparing.
        EXPECT_FLOAT_EQ(kAmp[c.row], std::bit_cast<float>(a.atkParamO[0])) << c.level;
        EXPECT_EQ(kFrames[c.row], a.atkParamO[2]) << c.level;
    }
}

TEST_F(BossRules, TheFinishingHeavyHitOfAHeatUp) {
    Pair(roster::kDNight, roster::kYusya);
    DNight& k = Knight();
    k.actionFlag.Set(FighterBit::HeatUp);
    k.actionKey = "AtHS";
    for (int32_t earlier : {0, 1, 2}) {
        // The count of earlier heavy hits is set by hand for each round and the per-frame mark is
        // cleared, so every round shows on its own that the hit marks the frame.
        k.heavyHits = earlier;
        k.heavyHitThisFrame = 0;
        AttackRecord a{};
        LoadAttackDefaults(3, &a);
        a.level = 3;
        k.ApplyAttackModifiers(&a);
        // Every heavy hit of the heat-up gets 0.5 and 20 here, in place of the 0.15 and 5 that
        // level 3 has in the table of the previous test.
        EXPECT_FLOAT_EQ(0.5f, std::bit_cast<float>(a.atkParamO[0])) << earlier;
        EXPECT_EQ(20, a.atkParamO[2]) << earlier;
        EXPECT_EQ(1, k.heavyHitThisFrame);
        EXPECT_EQ(earlier == 2, (a.flags & 0x20) != 0) << "only the third hit launches: " << earlier;
        if (earlier == 2) {
            // The launching hit costs no juggle points, as atkParamG is the cost, and it brings
            // its own reaction vector.
            EXPECT_EQ(0, a.atkParamG);
            EXPECT_FLOAT_EQ(0.1f, a.reactionVector[0]);
            EXPECT_FLOAT_EQ(0.8f, a.reactionVector[1]);
            EXPECT_FLOAT_EQ(0.05f, a.reactionVector[2]);
        }
    }
    // Two earlier hits would make the next heavy one launch. Action and level both change here, so
    // the check does not tell which of them decides.
    k.actionKey = "AtS";
    k.heavyHits = 2;
    AttackRecord light{};
    LoadAttackDefaults(1, &light);
    light.level = 1;
    k.ApplyAttackModifiers(&light);
    EXPECT_EQ(0u, light.flags & 0x20) << "a light attack is no heavy hit";
}

TEST_F(BossRules, VoicesSilenceAndChoices) {
    const struct {
        // A voice of -1 means none, while 0 is a real id. The opponent can change the answer: for
        // index 10, kind 6 gives 9 against opponent 0 but 8 against opponent 13.
        int32_t chara, opp, kind, voice;
    } voices[] = {{10, 4, 0, -1}, {10, 4, 1, 0}, {10, 4, 11, 32}, {10, 0, 6, 9}, {10, 0, 7, 9},
                  {10, 13, 6, 8}, {14, 13, 7, 8}, {14, 4, 6, 6},  {14, 4, 12, -1}};
    for (const auto& v : voices) {
        Pair(v.chara, v.opp);
        EXPECT_EQ(v.voice, f->GetVoiceId(v.kind)) << v.chara << " against " << v.opp << " kind " << v.kind;
    }
    for (int32_t chara : {10, 14}) {
        Pair(chara, 0);
        GameStateSelections()[0].colour = 4;
        GameStateMode() = GameMode::Story;
        // The timer shows whether a voice started: it stays 0 when silenced and becomes 120 when
        // played. The colour stays at 4 for the second call, so the mode alone makes the
        // difference.
        f->voiceTimer = 0;
        f->PlayVoice(1, false);
        EXPECT_EQ(0, f->voiceTimer) << chara << ": silent in story mode with the fourth colour";
        GameStateMode() = GameMode::Versus;
        f->PlayVoice(1, false);
        EXPECT_EQ(120, f->voiceTimer) << chara;
        // SetUp does not touch the selections, so a leftover colour would reach later tests.
        GameStateSelections()[0].colour = 0;
    }
    Pair(10, 0);
    EXPECT_TRUE(f->IsHeavyWalker());
    // The limit is inclusive: 1000 magic is enough and 999 is not.
    f->magic = 1000;
    EXPECT_TRUE(f->CanHeatUp());
    f->magic = 999;
    EXPECT_FALSE(f->CanHeatUp());
    Pair(14, 0);
    f->magic = 5000;
    EXPECT_FALSE(f->CanHeatUp()) << "the boss never heats up";
    Pair(10, 13);
    ActionKey own, other;
    f->GetAppearActionNames(own, other);
    EXPECT_EQ(ActionKey("Appear1"), own);
    // An empty second key means no appear action is named for the opponent.
    EXPECT_TRUE(other.Empty());
}

// The aura's creation may fail: every use of it is checked.
TEST_F(BossRules, EveryHookAndMessageWithoutAnAura) {
    for (int32_t chara : {10, 14}) {
        Pair(chara, 0);
        DNight& k = Knight();
        // The hooks below only prove something if the aura pointer starts out null, so the test
        // stops here otherwise.
        ASSERT_EQ(nullptr, k.fire);
        k.OnSetup();  // outside any task manager: no aura
        EXPECT_EQ(nullptr, k.fire);
        k.InitForRound();
        // Sends each message number from 0 to 5 with two floats. No single result is checked; the
        // point is that each handler gets through with the null aura.
        for (int32_t m : {0, 1, 2, 3, 4, 5}) k.OnScriptMessage(Params(m, 1.0f, 0.5f).View());
        k.SetFlameMode(1);
        k.SetFlameMode(0);
        k.OnFallDownHook();
        k.OnWinHook();
        k.OnKnockOutHook();
        k.OnCounteredHook();
        k.OnRoundLostHook();
        k.Step();
        if (chara == 14) {
            // SetFlameMode(1) raises the boss's stage, so the hooks that follow must have brought
            // it back to 0 by now.
            EXPECT_EQ(0, Boss().powerStage);
        }
        EXPECT_FLOAT_EQ(1.2f, k.flameScale) << chara;
    }
}

TEST_F(BossRules, StageDropsOfTheHooks) {
    Pair(14, 0);
    LastBoss& b = Boss();
    // Each switch-on raises the boss by one stage. The assertion on 3 makes sure that the drops
    // below are counted from the top.
    for (int i = 0; i < 3; ++i) b.SetFlameMode(1);
    ASSERT_EQ(3, b.powerStage);
    EXPECT_TRUE(b.ignoreCommand.Test(0x80)) << "full power";
    // A fall costs one stage, 3 to 2, with flame scale 1.7 and colour layer 7. A win drops all
    // remaining stages at once and swaps layer 7 for layer 5.
    b.OnFallDownHook();
    EXPECT_EQ(2, b.powerStage);
    EXPECT_FLOAT_EQ(1.7f, b.flameScale);
    EXPECT_TRUE(b.colorLayers[7].active);
    b.OnWinHook();
    EXPECT_EQ(0, b.powerStage);
    EXPECT_TRUE(b.colorLayers[5].active);
    EXPECT_FALSE(b.colorLayers[7].active);
    b.SetFlameMode(0);
    EXPECT_EQ(0, b.powerStage) << "switching off does not rise";
}

// A condition's record: label, code, return word, then the first float.
TEST_F(BossRules, ScriptConditions) {
    // Reuses the message buffer with another layout: the code goes to offset 4 and the float to
    // offset 12, while the label at 0 and the return word at 8 stay zero.
    auto condition = [](int32_t code, float value) {
        Params p(0, 0.0f);
        std::memcpy(p.bytes + 4, &code, 4);
        std::memcpy(p.bytes + 12, &value, 4);
        return p;
    };
    for (int32_t chara : {10, 14}) {
        Pair(chara, 0);
        f->position[0] = 0.0f;
        o->position[0] = 30.0f;
        f->facing = 1;
        o->facing = 0;
        // The distance is asked from the fighter instead of assumed to be 30, so the thresholds 1
        // below and 1 above it hold however it is measured.
        const float d = f->GetDistanceToOpponent();
        EXPECT_EQ(0, f->EvalScriptCondition(condition(0, 0.0f).View())) << chara;
        // Code 1 has to be checked before the flame is switched on, since the same call must
        // answer 1 afterwards.
        EXPECT_EQ(0, f->EvalScriptCondition(condition(1, 0.0f).View())) << chara;
        Knight().SetFlameMode(1);
        EXPECT_EQ(1, f->EvalScriptCondition(condition(1, 0.0f).View())) << chara << ": flame mode or power switch";
        EXPECT_EQ(1, f->EvalScriptCondition(condition(2, d - 1.0f).View())) << chara;
        EXPECT_EQ(0, f->EvalScriptCondition(condition(2, d + 1.0f).View())) << chara;
        // With d + 1 the distance test alone gave 0 just above, so the 1 here comes from both
        // fighters facing the same way.
        o->facing = 1;
        EXPECT_EQ(1, f->EvalScriptCondition(condition(2, d + 1.0f).View())) << chara << ": both face one way";
    }
}

TEST_F(BossRules, AKnockOutByTheFinisher) {
    Achievements achievements;
    kdcs::GetKDCSInfo().achievements = &achievements;
    // Must match side 0, which Pair gives to the fighter that lands the knock-out.
    kdcs::GetKDCSInfo().playerSide = 0;
    const struct {
        int32_t chara, mode;
        const char* action;
        // The complete list of unlocks expected, so a second unlock of the same id would fail too.
        // Only the finisher "DNhsphh" in the arcade mode unlocks 13; in story mode it raises feat
        // bit 0x4000 instead.
        std::vector<int> unlocked;
        uint32_t feats;
    } cases[] = {
        {10, GameMode::ArcadeSide0, "DNhsphh", {13}, 0},      {14, GameMode::ArcadeSide0, "DNhsphh", {13}, 0},
        {10, GameMode::ArcadeSide0, "AtHS", {}, 0},           {10, GameMode::Versus, "DNhsphh", {}, 0},
        {10, GameMode::Story, "DNhsphh", {}, 0x4000},
    };
    for (const auto& c : cases) {
        Pair(c.chara, 0);
        GameStateMode() = c.mode;
        // One recorder serves all rows, so its list is emptied before each knock-out.
        achievements.unlocked.clear();
        f->actionKey = c.action;
        HitRecord h = Hit(0x20);
        f->OnKnockOutLanded(h);
        EXPECT_EQ(c.unlocked, achievements.unlocked) << c.chara << " " << c.action << " mode " << c.mode;
        EXPECT_EQ(c.feats, f->featFlags & 0x4000) << c.chara << " " << c.action << " mode " << c.mode;
    }
    // The global pointer refers to a local recorder and must be cleared before that goes out of
    // scope, or later tests would reach a dead object.
    kdcs::GetKDCSInfo().achievements = nullptr;
}

}  // namespace
