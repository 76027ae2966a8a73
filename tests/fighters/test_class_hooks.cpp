// The hooks of Yusya and Assassin that need no duel: voices against
// particular opponents, the long-combo push-back bonus, the achievements of
// a knock-out, the heat-up dragon's set-up without an effect factory, and
// the Assassin's script conditions and messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
#include "fighters/Assassin.h"
#include "fighters/FighterModules.h"
#include "fighters/Yusya.h"
#include "tests/fighters/RecordingEffects.h"
#include "tests/support/AchievementRecorder.h"

namespace {

using kdtest::Achievements;

// Drives single class hooks directly on real fighters, with no match loop around them. Pair builds
// two fighters that point at each other; a test then sets the globals and counters the hook reads,
// calls the hook, and checks its result or the fields it changed. The combo counter and
// achievement recorder are fixture members that the code under test reaches through pointers, so a
// case can change them between calls. SetUp puts the shared globals back to a known state, while
// table-driven tests set what varies per row themselves.
struct Combo : NullComboCounter {
    int32_t hits = 0;
    int32_t GetHits() const override { return hits; }
};

// The message and condition records of a script: number, then a float.
struct Params {
    uint8_t bytes[20] = {};
    Params(int32_t number, float value) {
        std::memcpy(bytes, &number, 4);
        std::memcpy(bytes + 4, &value, 4);
    }
    // Overwrites the float word with an integer, so Condition(2) holds the words 0 and 2, followed
    // by zeros.
    static Params Condition(int32_t number) {
        Params p(0, 0.0f);
        std::memcpy(p.bytes + 4, &number, 4);
        return p;
    }
    // Built on this object's own buffer, so the Params must outlive the use. A temporary in a
    // call's argument lasts to the end of that full expression, which covers the call.
    ScriptParams View() const { return {bytes, 0, sizeof bytes}; }
};

class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        RegisterFighterModules();
        SortFighterActionTables();
        GetBattleState() = BattleState{};
        GetGameOptions().SetDefaults();
        GameStateMode() = GameMode::Versus;
        // Points a global at a fixture member; TearDown clears it before the fixture is destroyed,
        // or the pointer would dangle into the next test.
        kdcs::GetKDCSInfo().achievements = &achievements;
        kdcs::GetKDCSInfo().playerSide = 0;
    }
    void TearDown() override {
        kdcs::GetKDCSInfo().achievements = nullptr;
        GetBattleState() = BattleState{};
    }
    // The class fighter c on side 0 against a fighter of index opp.
    void Pair(int32_t c, int32_t opp) {
        // Replaces any earlier pair, so a reference taken from the old f ends here.
        f.reset(CreateFighter(c, nullptr, nullptr, 100));
        o.reset(CreateFighter(opp, nullptr, nullptr, 100));
        f->opponent = o.get();
        f->target = o.get();
        o->opponent = f.get();
        f->side = 0;
        o->side = 1;
        f->device = 0;
        f->comboCounter = &combo;
    }

    Achievements achievements;
    Combo combo;
    // Declared after the recorder and the counter, so the fighters are destroyed before the
    // objects they point to.
    std::unique_ptr<PlayerTask> f, o;
};

TEST_F(Hooks, VoicesAgainstParticularOpponents) {
    // The same kind gives a different voice per opponent: fighter 0 with kind 6 says 11 against 13
    // but 9 against 12. The last two rows expect -1, no special voice.
    const struct {
        int32_t chara, opp, kind, voice;
    } cases[] = {
        {0, 13, 6, 11}, {0, 13, 7, 11}, {0, 12, 6, 9},  {0, 12, 7, 10}, {0, 13, 9, 38}, {0, 1, 11, 42},
        {4, 1, 7, 11},  {4, 1, 6, 9},   {4, 0, 7, 10},  {4, 0, 10, 41}, {0, 0, 12, -1}, {4, 0, -1, -1},
    };
    for (const auto& c : cases) {
        Pair(c.chara, c.opp);
        EXPECT_EQ(c.voice, f->GetVoiceId(c.kind)) << c.chara << " against " << c.opp << " kind " << c.kind;
    }
}

// The combo counts the earlier hits only: the 21st hit sees 20 and gets 1.0.
TEST_F(Hooks, YusyaPushBackBonusFromTheTwentiethHit) {
    Pair(0, 4);
    // The bonus grows by 0.075 for each counted hit past 20: 21 gives 1.075, and 40 gives 1 + 20 *
    // 0.075 = 2.5. Either flag cancels it. With the rule switch at 0 Versus gets none, while
    // Survival still does.
    const struct {
        int32_t rules, mode, hits;
        uint32_t flags;
        float factor;
    } cases[] = {
        {1, GameMode::Versus, 19, 0, 1.0f},     {1, GameMode::Versus, 20, 0, 1.0f},
        {1, GameMode::Versus, 21, 0, 1.075f},   {1, GameMode::Versus, 40, 0, 2.5f},
        {1, GameMode::Versus, 30, 0x400, 1.0f}, {1, GameMode::Versus, 30, 0x2000, 1.0f},
        {0, GameMode::Versus, 30, 0, 1.0f},     {0, GameMode::Survival, 21, 0, 1.075f},
    };
    for (const auto& c : cases) {
        GetGameOptions().rules.ruleSwitch = c.rules;
        GameStateMode() = c.mode;
        combo.hits = c.hits;
        // A fresh record per case, because the modifiers scale it in place and the factors would
        // otherwise pile up. The flags go in after the defaults so that the load cannot replace
        // them.
        AttackRecord a{};
        LoadAttackDefaults(2, &a);
        a.flags = c.flags;
        const float base = a.knockSpeed[0];
        f->ApplyAttackModifiers(&a);
        EXPECT_FLOAT_EQ(base * c.factor, a.knockSpeed[0]) << c.hits << " hits, rules " << c.rules;
    }
}

TEST_F(Hooks, KnockOutAchievements) {
    // Fighter 0 against 5 with throwF in arcade unlocks 0; changing only the action, the mode or
    // the player's side leaves nothing unlocked. ArcadeSide1 counts as arcade too.
    const struct {
        int32_t chara, opp, mode, side;
        const char* action;
        std::vector<int> unlocked;
    } cases[] = {
        {0, 6, GameMode::ArcadeSide0, 0, "throwF", {6}}, {0, 1, GameMode::ArcadeSide0, 0, "throwF", {6}},
        {0, 12, GameMode::ArcadeSide1, 0, "throwF", {6}}, {0, 5, GameMode::ArcadeSide0, 0, "throwF", {0}},
        {0, 5, GameMode::ArcadeSide0, 0, "AtHS", {}},     {0, 5, GameMode::Versus, 0, "throwF", {}},
        {0, 5, GameMode::ArcadeSide0, 1, "throwF", {}},   {4, 1, GameMode::ArcadeSide0, 0, "ASsp12A", {3}},
        {4, 0, GameMode::ArcadeSide0, 0, "ASsp12A", {}},
    };
    for (const auto& c : cases) {
        Pair(c.chara, c.opp);
        GameStateMode() = c.mode;
        kdcs::GetKDCSInfo().playerSide = c.side;
        achievements.Clear();
        f->actionKey = c.action;
        f->OnKnockOutLanded(HitRecord{});
        EXPECT_EQ(c.unlocked, achievements.unlocked) << c.chara << " against " << c.opp << " in " << c.action;
        for (int player : achievements.players) EXPECT_EQ(0, player);
    }
}

// Without an effect factory or effect services the dragon is never ready and
// nothing is sent; heat-up still starts and ends cleanly.
TEST_F(Hooks, NoEffectFactoryMeansNoDragon) {
    Pair(0, 4);
    auto& y = dynamic_cast<Yusya&>(*f);
    f->magic = 3000;
    f->StartHeatup();
    EXPECT_EQ(1, y.heatUpState);
    EXPECT_FALSE(y.DragonReady());
    EXPECT_TRUE(f->actionFlag.Test(FighterBit::HeatUp));
    // Message 4 stores its float as an integer. Converting -1.0e10f with a plain cast would be
    // undefined in C++, so the out-of-range value has to be clamped.
    y.HandleMessage(4, 7.9f);
    EXPECT_EQ(7, y.heatUpState) << "toward zero";
    y.HandleMessage(4, -1.0e10f);
    EXPECT_EQ(INT32_MIN, y.heatUpState) << "saturated";
    f->EndHeatup(1);
    EXPECT_EQ(0, y.heatUpState);
}

// With the recorder: a query of an effect that is gone has no answer and a
// message to it is not sent.
TEST_F(Hooks, AnEffectThatIsGoneIsNotAlive) {
    recfx::Recorder& rec = recfx::Recorder::Instance();
    rec.Clear();
    rec.Install();
    Pair(0, 4);
    auto& y = dynamic_cast<Yusya&>(*f);
    // Scripted answers go to the next record created, so this must precede Create.
    rec.Answer(Yusya::kDragon, 4, 1.0f);
    EffectEvent e{};
    e.Reset();
    e.effectNo = Yusya::kDragon;
    e.ownerList = &f->effects;
    rec.Create(0, e);
    recfx::Record* dragon = rec.LastCreated(Yusya::kDragon);
    f->actionFlag.Set(FighterBit::HeatUp);
    EXPECT_TRUE(y.DragonReady());
    rec.RequestEnd(dragon);
    rec.Tick();
    EXPECT_FALSE(dragon->running);
    EXPECT_FALSE(y.DragonReady());
    // Counted just before the message, so the comparison does not depend on what was sent while
    // the dragon lived.
    const size_t sent = dragon->messages.size();
    y.HandleMessage(0, 0.0f);
    EXPECT_EQ(sent, dragon->messages.size());
    // A marker value: a failed query must leave the caller's variable untouched.
    float v = -5.0f;
    EXPECT_FALSE(GetEffectServices().Query(dragon, 4, &v));
    EXPECT_EQ(-5.0f, v);
    // The recorder owns the records and Clear leaves the owner lists alone, so the fighters
    // holding those lists go first.
    f.reset();
    o.reset();
    rec.Clear();
    rec.Uninstall();
}

TEST_F(Hooks, AssassinConditionsAndMessages) {
    Pair(4, 0);
    auto& a = dynamic_cast<Assassin&>(*f);
    // The step counter counts up to the message's value and back to 0.
    for (int i = 0; i < 2; ++i) a.OnScriptMessage(Params(1, 3.0f).View());
    EXPECT_EQ(2, a.stepCounter);
    EXPECT_EQ(1, a.EvalScriptCondition(Params::Condition(2).View()));
    EXPECT_EQ(0, a.EvalScriptCondition(Params::Condition(1).View()));
    a.OnScriptMessage(Params(1, 3.0f).View());
    EXPECT_EQ(0, a.stepCounter);
    // Message 3 switches power mode on, seen through condition 5 and the colour layer. Both must
    // go off together when an unguarded hit uses it up.
    a.OnScriptMessage(Params(3, 1.0f).View());
    EXPECT_EQ(1, a.EvalScriptCondition(Params::Condition(5).View()));
    EXPECT_TRUE(a.colorLayers[Assassin::kPowerLayer].active);
    a.SpawnStrongHitEffect(HitRecord{}, 1);
    EXPECT_EQ(1, a.powerMode) << "a guarded hit keeps it";
    a.SpawnStrongHitEffect(HitRecord{}, 0);
    EXPECT_EQ(0, a.powerMode);
    EXPECT_FALSE(a.colorLayers[Assassin::kPowerLayer].active);
    a.rushVariant = 1;
    EXPECT_EQ(1, a.EvalScriptCondition(Params::Condition(6).View()));
    EXPECT_EQ(0, a.EvalScriptCondition(Params::Condition(7).View()));
    a.InitForRound();
    EXPECT_EQ(1, a.rushVariant) << "kept by the round start";
}

}  // namespace
