// The fighter's actor operations, its effect requests and its model state.
#include <climits>
#include <cmath>
#include <tuple>

#include "CoreTestUtil.h"
#include "actor/CharaEvent.h"
#include "app/GameServices.h"
#include "app/BattleState.h"

namespace {

// Runs single operations of a fighter and its model on hand-built state and compares the outcome
// with worked numbers. The fighter reaches its opponent, model and combo counter through plain
// pointers, which a test sets only where the operation needs them. Effect requests take two steps:
// CmdEffect queues them, and LateUpdate empties the queue and passes common effects to the
// installed services, where a counting stub stores them. The scale blend and the flash move on by
// one frame per call, so an extra call would shift all the values expected after it.
class BossFighter : public PlayerTask {
public:
    BossFighter() : PlayerTask(1, nullptr, nullptr, 0) {}
    bool IsBoss() const override { return true; }
};

class OpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
    }
    void TearDown() override { ResetCharaEvents(); }
};

TEST_F(OpsTest, MagicGains) {
    struct Case {
        bool boss, heatUp;
        int32_t start, n, want;
    } cases[] = {
        {false, false, 0, 100, 100},
        {true, false, 0, 100, 400},     // four times against the final boss
        {false, true, 0, 100, 0},       // heat-up gains nothing
        {false, true, 500, -300, 200},  // but can spend
        {false, false, 2900, 500, 3000},
        {false, false, 100, -300, 0},
    };
    for (const Case& c : cases) {
        PlayerTask f(0, nullptr, nullptr, 0);
        PlayerTask plain(1, nullptr, nullptr, 0);
        BossFighter boss;
        f.opponent = c.boss ? static_cast<PlayerTask*>(&boss) : &plain;
        // The result stays between 0 and magicMax: 2900 + 500 stops at 3000, and 100 - 300 stops
        // at 0 instead of going negative.
        f.magicMax = 3000;
        f.magic = c.start;
        if (c.heatUp) f.actionFlag.Set(FighterBit::HeatUp);
        f.AddMagicPoint(c.n);
        EXPECT_EQ(c.want, f.magic) << "boss " << c.boss << " heat-up " << c.heatUp << " n " << c.n;
    }
}

TEST_F(OpsTest, TintPriority) {
    PlayerModel model;
    PlayerTask f(0, nullptr, nullptr, 0);
    f.model = &model;
    // The largest value stands for no tint in force, so the first tint gets in whatever its
    // priority.
    f.tintPriority = INT32_MAX;  // as the round start leaves it
    // A tint applies when its priority number is not above the one in force: lower wins, equal
    // replaces. After 2 has been taken, 3 is refused. The step with a = 0 at priority 2 is applied
    // as well and then frees the priority, which is why the weak 9 gets in after it.
    struct Step {
        int32_t a, colour, priority;
        bool applied;
    } steps[] = {
        {1, 10, 3, true},  {1, 11, 5, false}, {1, 12, 3, true}, {1, 13, 2, true},
        {1, 14, 3, false}, {0, 15, 2, true},  {1, 16, 9, true},
    };
    // Follows the colour that should be in force; a refused step must leave the last applied one
    // on the model.
    int32_t colour = model.afterColour;
    for (const Step& s : steps) {
        f.SetModelTint(s.a, 2, s.colour, 0.5f, s.priority);
        if (s.applied) colour = s.colour;
        EXPECT_EQ(colour, model.afterColour) << "tint " << s.colour << " at priority " << s.priority;
    }
    EXPECT_EQ(9, f.tintPriority);
    f.SetModelTint(0, 0, 0, 0.0f, 9);
    EXPECT_EQ(INT32_MAX, f.tintPriority) << "a tint of 0 frees it";
}

TEST_F(OpsTest, StunShakeDecaysAlternatesAndStopsWhileFrozen) {
    PlayerTask f(0, nullptr, nullptr, 0);
    f.actionFlag.Set(FighterBit::InHitReaction);
    f.stunLength = 10;
    f.stunFactor = 1.0f;
    f.facing = 0;
    // Starts above the largest shake, 1.0, so that the first comparison holds; after that each
    // shake must be strictly smaller than the one before.
    float last = 2.0f;
    for (int32_t count = 10; count >= 1; --count) {
        f.stunCount = count;
        const float s = f.GetStunShake();
        // With facing 0 an even count shakes to the positive side and an odd one to the negative.
        EXPECT_EQ(count % 2 == 0, s > 0.0f) << "count " << count;
        EXPECT_LT(std::fabs(s), last) << "count " << count;
        last = std::fabs(s);
    }
    f.stunCount = 10;
    EXPECT_FLOAT_EQ(1.0f, f.GetStunShake());
    f.facing = 1;
    EXPECT_FLOAT_EQ(-1.0f, f.GetStunShake()) << "the sign follows the facing";
    f.freeze = 1;
    EXPECT_EQ(0.0f, f.GetStunShake());
    f.freeze = 0;
    // Assign replaces the whole word, so the hit-reaction bit goes and only the guard bit is left.
    // Facing is still 1 and the count still 10, hence -1.0 / 5 = -0.2.
    f.actionFlag.Assign(FighterBit::GuardHit);
    EXPECT_FLOAT_EQ(-0.2f, f.GetStunShake()) << "guard states shake a fifth";
    f.actionFlag.Assign(0);
    EXPECT_EQ(0.0f, f.GetStunShake());
    f.actionFlag.Set(FighterBit::InHitReaction);
    // The count is still 10 here, so the shake is really computed with a length of 0 and not
    // skipped for want of stun.
    f.stunLength = 0;
    EXPECT_TRUE(std::isfinite(f.GetStunShake())) << "no length: no division by zero";
}

TEST_F(OpsTest, ModelXScaleFollowsFacingAndMirror) {
    // The x scale is negative when facing and mirror differ and positive when they agree. A
    // negative scale reverses the winding of the triangles, so the cull word has to change with it
    // or the wrong faces would be drawn.
    struct Case {
        int32_t facing, mirror;
        float sx;
        int32_t cull;
    } cases[] = {{1, 0, -1.0f, 1}, {1, 1, 1.0f, 2}, {0, 0, 1.0f, 2}, {0, 1, -1.0f, 1}};
    for (const Case& c : cases) {
        PlayerModel model;
        PlayerTask f(0, nullptr, nullptr, 0);
        f.model = &model;
        f.facing = c.facing;
        f.SetMotionParam(c.mirror);
        f.SyncModel();
        EXPECT_EQ(c.sx, model.scale[0]) << "facing " << c.facing << " mirror " << c.mirror;
        EXPECT_EQ(c.cull, model.cullWord) << "facing " << c.facing << " mirror " << c.mirror;
    }
}

TEST_F(OpsTest, ModelScaleBlendEasesOutToTheTarget) {
    PlayerTask f(0, nullptr, nullptr, 0);
    const float target[4] = {4.0f, 3.0f, 3.0f, 3.0f};  // length 4, scale 3
    f.SetCharaStateFloat(0, 4, target);
    const float want[] = {1.0f, 1.875f, 2.5f, 2.875f, 3.0f, 3.0f};  // 1 + 2 (1 - (t - 1)^2)
    // Each call reads the scale and then moves the blend on by a quarter. The second call has t =
    // 0.25, which gives 1 + 2 * (1 - 0.5625) = 1.875; from the fifth call on the scale holds at 3.
    for (float w : want) {
        float s[3];
        f.GetModelScale(s);
        EXPECT_FLOAT_EQ(w, s[0]);
        EXPECT_FLOAT_EQ(w, s[2]);
    }
}

// --- effect requests ----------------------------------------------------------------

ScriptParams EffectInstruction(const int32_t words[2]) {
    ScriptParams p;
    // Points into the caller's array without copying it, so the words must stay alive until
    // CmdEffect has returned. The size of 8 covers the two 32-bit words.
    p.bytes = reinterpret_cast<const uint8_t*>(words);
    p.size = 8;
    p.opcode = 23;
    return p;
}

TEST_F(OpsTest, FiftyOneRequestsCreateFiftyEffects) {
    coretest::EffectsScope scope;
    PlayerTask f(0, nullptr, nullptr, 0);
    f.actionFlag.Set(FighterBit::HeatUp);
    for (int i = 0; i < 51; ++i) {
        // The numbers run from 100 to 150, so they show the order of the queue and that the last
        // request, 150, is the one dropped. The second word 1 sends the request to the common
        // effects; the next test uses 0 for a character effect.
        const int32_t words[2] = {100 + i, 1};
        f.CmdEffect(EffectInstruction(words));
    }
    EXPECT_EQ(50, f.effectRequestCount);
    f.LateUpdate();
    // Stops the test here on a wrong size, because the loop below indexes 50 entries.
    ASSERT_EQ(50u, scope.fx.spawned.size());
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(100 + i, scope.fx.spawned[i].effectNo) << i;
        EXPECT_EQ(1, scope.fx.spawned[i].drawFlag) << "heat-up mark on request " << i;
        EXPECT_EQ(&f, scope.fx.spawned[i].owner) << i;
    }
    EXPECT_EQ(0, f.effectRequestCount);
    f.LateUpdate();
    EXPECT_EQ(50u, scope.fx.spawned.size()) << "the queue was emptied";
}

TEST_F(OpsTest, CharacterRequestsWithoutAFactoryCreateNothing) {
    coretest::EffectsScope scope;
    PlayerTask f(0, nullptr, nullptr, 0);
    const int32_t words[2] = {7, 0};
    f.CmdEffect(EffectInstruction(words));
    f.LateUpdate();
    EXPECT_TRUE(scope.fx.spawned.empty());
    // The request is used up even though nothing could be created, so it does not come back on the
    // next frame.
    EXPECT_EQ(0, f.effectRequestCount);
}

// A landed hit's number shows the damage it did; a guarded one shows none.
TEST_F(OpsTest, AHitsDamageNumberCarriesTheDamage) {
    coretest::EffectsScope scope;
    PlayerTask f(0, nullptr, nullptr, 0);
    HitRecord hit{};
    // Damage of 0 or below still creates a number, but it shows 0. The -1 in the guarded row is
    // only a mark that no number may appear.
    for (const auto& [guarded, damage, shown] : {std::tuple{0, 25, 25.0f}, {0, 0, 0.0f}, {0, -4, 0.0f}, {1, 25, -1.0f}}) {
        scope.fx.spawned.clear();
        f.SpawnHitEffect(hit, guarded, damage);
        // Points into the spawned list, which the next round clears, so it has to start again from
        // null each time.
        const EffectEvent* number = nullptr;
        for (const EffectEvent& e : scope.fx.spawned)
            if (e.effectNo == 16) number = &e;
        if (shown < 0) {
            EXPECT_EQ(nullptr, number) << "guarded " << damage;
            continue;
        }
        ASSERT_NE(nullptr, number) << damage;
        EXPECT_EQ(shown, number->exParam[0]) << damage;
    }
}

// --- model state ---------------------------------------------------------------------

TEST_F(OpsTest, AfterImageCopiesAndClampedScriptValues) {
    PlayerResource res;
    coretest::LoadSkeleton(res);
    PlayerModel model;
    model.SetModel(res.models[0].model.get(), PlayerModel::kDefaultRingSize);
    ASSERT_EQ(32, model.ringSize);
    ASSERT_EQ(fighter::kBoneCount, model.BoneCount());
    for (int i = 0; i < 10; ++i) model.RecordPose();
    ASSERT_EQ(10, model.ringWrite);
    EXPECT_EQ(10, model.ringFilled);

    // Copy k lies (3 - k + 1) * 2 entries behind the write position: 10 - 6 = 4, 10 - 4 = 6 and 10
    // - 2 = 8.
    model.StartAfterImage(3, 2, 0, 0.0f);
    EXPECT_EQ(4, model.AfterImageIndex(1));  // faintest: 6 back
    EXPECT_EQ(6, model.AfterImageIndex(2));
    EXPECT_EQ(8, model.AfterImageIndex(3));  // strongest: 2 back

    // These are a negative count, one larger than the ring, a negative and a zero spacing, and a
    // reach of 200 entries in a ring of 32. With the write position at 0 or 1, going back soon
    // crosses the start of the ring, so the index has to wrap.
    struct Case {
        int32_t count, spacing, write;
    } bad[] = {{-3, 2, 0}, {1000, 1, 0}, {3, -5, 1}, {3, 0, 0}, {2, 100, 31}};
    for (const Case& c : bad) {
        model.ringWrite = c.write;
        model.StartAfterImage(c.count, c.spacing, 0, 0.0f);
        EXPECT_GE(model.afterCount, 0);
        EXPECT_LE(model.afterCount, model.ringSize);
        // With no copies there is no index to check, and the spacing has no effect.
        if (model.afterCount == 0) continue;
        EXPECT_GE(model.afterSpacing, 1);
        for (int32_t k = 1; k <= model.afterCount; ++k) {
            const int32_t i = model.AfterImageIndex(k);
            EXPECT_TRUE(i >= 0 && i < model.ringSize) << "count " << c.count << " spacing " << c.spacing << " k " << k;
        }
    }
    // The comma operator makes the call first and then reads the count it left behind.
    EXPECT_EQ(0, (model.StartAfterImage(-1, 1, 0, 0.0f), model.afterCount));
    EXPECT_EQ(nullptr, model.AfterImageEntry(1)) << "no copies after a count of 0";
}

TEST_F(OpsTest, DrawOrderByMode) {
    // Mode 1 reverses both the order and the layers of mode 0; mode 2 keeps the order of mode 0
    // but gives both entries layer 0.
    struct Case {
        int32_t mode;
        int order[2];
        int32_t layers[2];
    } cases[] = {{0, {0, 1}, {1, 0}}, {1, {1, 0}, {0, 1}}, {2, {0, 1}, {0, 0}}};
    PlayerModelManager manager;
    for (const Case& c : cases) {
        manager.drawMode = c.mode;
        int order[2];
        int32_t layers[2];
        manager.DrawOrder(order, layers);
        EXPECT_EQ(c.order[0], order[0]) << "mode " << c.mode;
        EXPECT_EQ(c.order[1], order[1]) << "mode " << c.mode;
        EXPECT_EQ(c.layers[0], layers[0]) << "mode " << c.mode;
        EXPECT_EQ(c.layers[1], layers[1]) << "mode " << c.mode;
    }
}

TEST_F(OpsTest, FlashFadesOverItsLength) {
    PlayerModel model;
    const float white[4] = {1, 1, 1, 1};
    model.StartFlash(10, white);
    // The first step already takes a frame off, so a flash of 10 reads 9 after one step and 0
    // after ten. The step after the loop must not take it below 0.
    for (int i = 9; i >= 0; --i) {
        model.StepColourCounters();
        EXPECT_EQ(i, model.flashFrames);
    }
    model.StepColourCounters();
    EXPECT_EQ(0, model.flashFrames);
    EXPECT_EQ(10, model.flashLength);
}

}  // namespace

namespace {

// Keeps the total hits and the hits of the scaling run apart, so clearing the run leaves the total
// as it was.
struct RunCombo : NullComboCounter {
    int32_t hits = 0, runHits = 0;
    int32_t GetHits() const override { return hits; }
    int32_t GetRunHits() const override { return runHits; }
    void ClearRunHits() override { runHits = 0; }
};

// "_SetCharaState" kind 15: against a reeling opponent the factor is 0.7 for
// the first super, 0.5 after; the first one restarts the scaling run and is
// not slowed by the action speed; otherwise a running combo scales the
// factor by it.
TEST_F(OpsTest, SuperStartSetsTheComboFactorAndRestartsTheRun) {
    // What decides on the restart is the SuperRunning bit, not the number of supers: row three has
    // two supers behind it but the bit clear, and its run still goes to 0 with an unslowed 0.5.
    // The count only chooses between 0.7 and 0.5.
    struct Case {
        const char* name;
        bool reeling, running;
        int32_t supers, hits;
        float factor;
        int32_t runHits;
    } cases[] = {
        {"first super on a reeling opponent", true, false, 0, 3, 0.7f, 0},
        {"later super on a reeling opponent", true, true, 1, 3, 0.25f, 3},
        {"a super after an earlier one, none running", true, false, 2, 3, 0.5f, 0},
        {"opponent not reeling", false, false, 0, 3, 0.5f, 3},
        {"no combo running", false, false, 0, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        PlayerTask f(0, nullptr, nullptr, 0);
        PlayerTask o(1, nullptr, nullptr, 0);
        RunCombo combo;
        combo.hits = combo.runHits = c.hits;
        f.comboCounter = &combo;
        f.opponent = &o;
        // The reeling bit belongs to the opponent, the super bit below to the fighter itself.
        if (c.reeling) o.actionFlag.Set(FighterBit::Reeling);
        if (c.running) f.actionFlag.Set(FighterBit::SuperRunning);
        f.superCount = c.supers;
        f.comboDamageFactor = 1.0f;
        // Half speed makes the slowing visible: row two gives 0.5 * 0.5 = 0.25 and row four 1.0 *
        // 0.5 = 0.5. With no hits the factor stays at 1.0.
        f.actionSpeed = 0.5f;
        const int32_t values[3] = {0, 0, 0};
        f.SetCharaStateValue(15, 3, values);
        EXPECT_FLOAT_EQ(c.factor, f.comboDamageFactor) << c.name;
        EXPECT_EQ(c.runHits, combo.runHits) << c.name;
        EXPECT_EQ(c.supers + 1, f.superCount) << c.name;
        EXPECT_TRUE(f.actionFlag.Test(FighterBit::SuperRunning)) << c.name;
        // The counter is declared after the fighter and so is destroyed before it; detaching it
        // keeps the fighter from holding a pointer to a dead object.
        f.comboCounter = nullptr;
    }
}

}  // namespace
