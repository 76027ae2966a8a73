// Souryo against Yusya in the duel harness with recorded effects: the level
// of a D release by its hold and his thresholds (also under the extended
// rules and in heat-up), the script's threshold message, the removal of a
// projectile he fired at most two frames before a hit, the weighted mask
// pick over the sorted table and the forced throw pair of his grab.
#include "app/GameOptions.h"
#include "engine/NextRandom.h"
#include "fighters/Souryo.h"
#include "tests/fighters2/ClassDuel.h"

namespace {

using classduel::Message;

class SouryoDuel : public classduel::ClassDuel {
protected:
    void StartSouryo() {
        Start(Souryo::kCharaIndex, 0, false, true);
        s = dynamic_cast<Souryo*>(&F(0));
        ASSERT_NE(nullptr, s);
        Run(2);
    }
    void TearDown() override {
        GetGameOptions().rules.ruleSwitch = 0;
        ClassDuel::TearDown();
    }
    void Send(int32_t number, float a = 0.0f, float b = 0.0f) { s->OnScriptMessage(Message(number, a, b).Params()); }
    // D held for frames from neutral, then released; the own actions seen.
    std::string HoldD(int frames) {
        Forget();
        Press(0, 0, "X");  // the D button
        Press(0, frames, "-");
        std::string seen;
        for (int i = 0; i < frames + 6; ++i) {
            Run(1);
            const std::string a = classduel::Name(s->actionKey);
            if (a.rfind("SOsp7", 0) == 0 && seen.empty()) seen = a;
        }
        Run(60);
        return seen;
    }
    Souryo* s = nullptr;
};

TEST_F(SouryoDuel, DReleaseLevelByHoldAndThresholds) {
    StartSouryo();
    struct Case {
        int32_t rules;
        bool heat;
        int hold;
        const char* expected;
    };
    const Case cases[] = {
        {0, false, 400, "SOsp7C3"}, {1, false, 400, "SOsp7C3C"}, {0, true, 400, "SOsp7C3"}, {0, false, 70, "SOsp7C1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rules " << c.rules << " heat " << c.heat << " hold " << c.hold);
        GetGameOptions().rules.ruleSwitch = c.rules;
        if (c.heat) s->actionFlag.Set(FighterBit::HeatUp);
        else s->actionFlag.Clear(FighterBit::HeatUp);
        EXPECT_EQ(c.expected, HoldD(c.hold)) << Trace(0);
    }
    s->actionFlag.Clear(FighterBit::HeatUp);
    GetGameOptions().rules.ruleSwitch = 0;
    // The script lowers the second level to 60 frames; indexes outside 0..7 change nothing.
    const auto before = std::vector<int32_t>(s->holdThresholds, s->holdThresholds + 8);
    Send(3, 9.0f, 1.0f);
    Send(3, -1.0f, 1.0f);
    EXPECT_EQ(before, std::vector<int32_t>(s->holdThresholds, s->holdThresholds + 8));
    Send(3, 1.0f, 60.0f);
    EXPECT_EQ(60, s->holdThresholds[1]);
    EXPECT_EQ("SOsp7C2", HoldD(70)) << Trace(0);
}

TEST_F(SouryoDuel, HitRemovesOnlyAYoungProjectile) {
    StartSouryo();
    recfx::Recorder& rec = recfx::Recorder::Instance();
    HitRecord hit{};
    struct Case {
        int age;
        int32_t guarded;
        bool removed;
    };
    const Case cases[] = {{1, 0, true}, {2, 0, true}, {3, 0, false}, {1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " guarded " << c.guarded);
        EffectEvent e{};
        e.Reset();
        e.effectNo = 2;
        e.priGroup = 0;
        e.ownerList = &s->effects;
        s->CreateEffect(e);
        recfx::Record* shot = rec.LastCreated(2);
        ASSERT_NE(nullptr, shot);
        for (int i = 0; i < c.age; ++i) rec.Tick();
        s->SpawnStrongHitEffect(hit, c.guarded);
        EXPECT_EQ(c.removed, shot->endRequested);
        shot->endRequested = true;
        rec.Tick();
    }
}

TEST_F(SouryoDuel, MaskPickEndsByTheHeaviestRowOneDrawARow) {
    StartSouryo();
    const Souryo::Mask* m = Souryo::MaskTable();
    for (int i = 1; i < Souryo::kMaskCount; ++i) EXPECT_LE(m[i - 1].weight, m[i].weight) << i;
    EXPECT_EQ(100, m[Souryo::kMaskCount - 1].weight);
    // Equal weights keep their static order: the five of weight 5 come 15, 16, 17, 18, 30.
    EXPECT_EQ(12, m[0].meshB);
    const int32_t fives[5] = {8, 9, 10, 11, 21};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fives[i], m[1 + i].meshB);
    EXPECT_EQ(24, m[s->maskIndex].meshB) << "set-up shows the weight-100 mask";

    int reachedLast = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        RandomSeed(seed);
        const uint32_t before = GetRandomDrawCounter();
        const int32_t row = Souryo::PickMask();
        ASSERT_GE(row, 0);
        ASSERT_LT(row, Souryo::kMaskCount);
        EXPECT_EQ(static_cast<uint32_t>(row + 1), GetRandomDrawCounter() - before) << "seed " << seed;
        reachedLast += row == Souryo::kMaskCount - 1 ? 1 : 0;
    }
    EXPECT_GT(reachedLast, 0);
    const int32_t changes = s->maskChanges;
    Send(0);
    EXPECT_EQ(changes + 1, s->maskChanges);
}

TEST_F(SouryoDuel, GrabEndForcesTheThrowPair) {
    StartSouryo();
    s->SwitchAction("SOhsp22");
    for (int i = 0; i < 80 && s->actionKey != ActionKey("SOhsp23"); ++i) Run(1);
    EXPECT_EQ("SOhsp23", classduel::Name(s->actionKey)) << Trace(0);
    EXPECT_TRUE(Visited(1, "hdmgso2")) << Trace(1);
}

}  // namespace
