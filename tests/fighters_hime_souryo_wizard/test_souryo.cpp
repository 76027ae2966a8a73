// Souryo against Yusya in the duel harness with recorded effects: the level
// of a D release by its hold and his thresholds (also under the extended
// rules and in heat-up), the script's threshold message, the removal of a
// projectile he fired at most two frames before a hit, the weighted mask
// pick over the sorted table, the rare mask's achievements, his voice
// channel for voice 8 and the forced throw pair of his grab.
#include <cmath>
#include <cstring>

#include "actor/AttackRecord.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "app/GameServices.h"
#include "engine/NextModel.h"
#include "engine/NextRandom.h"
#include "fighters/Souryo.h"
#include "tests/fighters/ClassDuel.h"
#include "tests/support/AchievementRecorder.h"

namespace {

using classduel::Message;

using kdtest::Achievements;

// A combo counter whose two results a test can set freely; the rest of the interface comes from
// the null counter. It counts nothing itself, so the test has to write both fields before each
// frame.
struct Combo : NullComboCounter {
    int32_t hits = 0, tally = 0;
    int32_t GetHits() const override { return hits; }
    int32_t GetTally() const override { return tally; }
};

// The fixture starts the duel with Souryo on side 0. Tests drive him by button input, by script
// messages handed straight to his handler, or by writing his fields. Changes to the opponent's
// kind, the mode word or global pointers are undone by the tests themselves; TearDown resets only
// the rule switch.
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
        // The action history is emptied first, so that a Trace printed on failure covers this hold
        // only.
        Forget();
        Press(0, 0, "X");  // the D button
        Press(0, frames, "-");
        std::string seen;
        // Runs one frame at a time, because an action could come and go inside a longer run. The
        // six frames after the release give the chosen level time to start.
        for (int i = 0; i < frames + 6; ++i) {
            Run(1);
            const std::string a = classduel::Name(s->actionKey);
            // rfind with position 0 is a prefix test. Only the first matching action is kept, so a
            // later action of the same family does not replace the level that the release chose;
            // if none appears, the result is an empty string.
            if (a.rfind("SOsp7", 0) == 0 && seen.empty()) seen = a;
        }
        // Lets the released action play out, so that the next hold begins from neutral.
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
    // The same 400 frames end in a different action when the rule switch is on, while heat-up
    // alone does not change that result. A hold of 70 gives the first level with the thresholds as
    // set up, and the last check of this test relies on that.
    const Case cases[] = {
        {0, false, 400, "SOsp7C3"}, {1, false, 400, "SOsp7C3C"}, {0, true, 400, "SOsp7C3"},
        {0, false, 70, "SOsp7C1"},  {0, true, 20, ""},  // no first level in heat-up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rules " << c.rules << " heat " << c.heat << " hold " << c.hold);
        GetGameOptions().rules.ruleSwitch = c.rules;
        // The flag is written directly, without the start of a real heat-up, so that only its
        // effect on the level choice is tested.
        if (c.heat) s->actionFlag.Set(FighterBit::HeatUp);
        else s->actionFlag.Clear(FighterBit::HeatUp);
        EXPECT_EQ(c.expected, HoldD(c.hold)) << Trace(0);
    }
    s->actionFlag.Clear(FighterBit::HeatUp);
    GetGameOptions().rules.ruleSwitch = 0;
    // The script lowers the second level to 60 frames; indexes outside 0..7 change nothing.
    const auto before = std::vector<int32_t>(s->holdThresholds, s->holdThresholds + 8);
    // The first argument is the index and the second the new value. Both indexes fall outside the
    // eight entries, and comparing the whole array shows that no other entry was changed instead.
    Send(3, 9.0f, 1.0f);
    Send(3, -1.0f, 1.0f);
    EXPECT_EQ(before, std::vector<int32_t>(s->holdThresholds, s->holdThresholds + 8));
    Send(3, 1.0f, 60.0f);
    EXPECT_EQ(60, s->holdThresholds[1]);
    // The same hold of 70 gave SOsp7C1 in the table above. With the second threshold at 60 it now
    // passes that one as well and comes out as the second level.
    EXPECT_EQ("SOsp7C2", HoldD(70)) << Trace(0);
}

TEST_F(SouryoDuel, ChargedShotRefusedWhileAShotFlies) {
    StartSouryo();
    const std::string back = F(0).facing != 0 ? "L" : "R", forward = F(0).facing != 0 ? "R" : "L";
    // The pass with a shot has to come first: its record stays in the recorder until the other
    // pass clears it.
    for (bool flying : {true, false}) {
        SCOPED_TRACE(flying ? "a shot flies" : "no shot");
        if (flying) {
            EffectEvent e{};
            e.Reset();
            e.effectNo = 3;
            // Putting the effect on his own list is what makes it count as his shot.
            e.ownerList = &s->effects;
            s->CreateEffect(e);
        } else {
            recfx::Recorder::Instance().Clear();
        }
        Forget();
        // Back is held for 50 frames as the charge, then forward and the button come together. The
        // input is the same in both passes, so only the flying shot can make the difference.
        Press(0, 0, back.c_str());
        Press(0, 50, (forward + "A").c_str());
        Press(0, 53, "-");
        Run(60);
        EXPECT_EQ(!flying, Visited(0, "SOsp1A")) << Trace(0);
        Run(60);
    }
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
    // An age of 2 is the last at which the shot is still removed, and 3 is the first at which it
    // stays. The last row has a young shot that stays because the hit was guarded.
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
        // Only the recorder's clock is advanced, not the duel, so the shot ages while both
        // fighters stand still.
        for (int i = 0; i < c.age; ++i) rec.Tick();
        s->SpawnStrongHitEffect(hit, c.guarded);
        EXPECT_EQ(c.removed, shot->endRequested);
        // Ends the shot in the cases where it survived, so that the next case does not start with
        // an older one beside its own.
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
        // The walk starts at row 0 and spends one draw on each row it visits, including the one it
        // stops at. A stop at row 3 therefore costs four draws. An extra or a saved draw would
        // shift all later results of the shared generator.
        EXPECT_EQ(static_cast<uint32_t>(row + 1), GetRandomDrawCounter() - before) << "seed " << seed;
        reachedLast += row == Souryo::kMaskCount - 1 ? 1 : 0;
    }
    // Makes sure that some seeds walk the whole table, so the upper bound above has been tried at
    // its edge.
    EXPECT_GT(reachedLast, 0);
    const int32_t changes = s->maskChanges;
    Send(0);
    EXPECT_EQ(changes + 1, s->maskChanges);
}

TEST_F(SouryoDuel, HisModelShowsOneMaskAtATime) {
    StartSouryo();
    CNextAffModelManager* m = s->GetModelManager();
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(46, m->MeshCount()) << "the body, 42 masks and the robe's three pieces of cloth";
    // Collects the mask meshes now visible; mesh 0 is the body and those after 42 are cloth.
    // Comparing the full list catches an old mask left on as well as a new one not shown.
    auto shown = [&] {
        std::vector<int32_t> on;
        for (int32_t i = 1; i <= 42; ++i)
            if (m->Mesh(i)->display) on.push_back(i);
        return on;
    };
    EXPECT_EQ(std::vector<int32_t>{24}, shown());
    RandomSeed(7);
    for (int i = 0; i < 5; ++i) {
        Send(0);
        EXPECT_EQ(std::vector<int32_t>{Souryo::MaskTable()[s->maskIndex].meshB}, shown());
    }
    const Souryo::Mask mask = Souryo::MaskTable()[s->maskIndex];
    // Message 1 switches the meshes of the mask now worn. Ones bring up its meshA, and zeros hide
    // meshB, which had been visible since the pick.
    Send(1, 1.0f, 1.0f);
    EXPECT_EQ(1, m->Mesh(mask.meshA)->display);
    Send(1, 0.0f, 0.0f);
    EXPECT_EQ(0, m->Mesh(mask.meshB)->display);
}

TEST_F(SouryoDuel, GrabEndForcesTheThrowPair) {
    StartSouryo();
    s->SwitchAction("SOhsp22");
    for (int i = 0; i < 80 && s->actionKey != ActionKey("SOhsp23"); ++i) Run(1);
    EXPECT_EQ("SOhsp23", classduel::Name(s->actionKey)) << Trace(0);
    // The opponent's whole history is searched, since the reaction may already have passed when
    // his own action is seen.
    EXPECT_TRUE(Visited(1, "hdmgso2")) << Trace(1);
}

TEST_F(SouryoDuel, HeatUpPushStepAndMaterial) {
    StartSouryo();
    EXPECT_EQ(nullptr, s->GetHeatUpMaterialOverride());
    s->actionFlag.Set(FighterBit::HeatUp);
    const void* hot = s->GetHeatUpMaterialOverride();
    ASSERT_NE(nullptr, hot);
    // Eight bytes are compared, so the name must be padded with zeros to its full width and not
    // merely ended by one.
    EXPECT_EQ(0, std::memcmp(hot, "hot4\0\0\0\0", 8));

    Combo combo;
    IComboCounter* kept = s->comboCounter;
    s->comboCounter = &combo;
    s->OnHeatUpStart();
    s->actionKey = "AtLB";
    // Per frame: the combo's hits and guarded hits, then the records of the frame.
    struct Frame {
        int32_t hits, tally, records;
        float bonus;  // of the frame's first record; the others take the new step's
        int32_t stepAfter;
    };
    // The first record of a frame uses the step left by the frame before and then moves it. In the
    // second row the step is 1, so the first record gets 0.4, the step becomes 2 and the other two
    // records get 0.8. A guarded hit advances it too. With neither kind of hit the step falls to
    // 0, but that frame's first record still gets 1.2.
    const Frame frames[] = {{1, 0, 1, 0.0f, 1}, {2, 0, 3, 0.4f, 2}, {0, 1, 1, 0.8f, 3}, {0, 0, 1, 1.2f, 0},
                            {1, 0, 1, 0.0f, 1}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(testing::Message() << "hits " << f.hits << " tally " << f.tally);
        combo.hits = f.hits;
        combo.tally = f.tally;
        // Starts a new frame for the push logic; without it the next record would count as a
        // further one of the same frame and leave the step alone.
        s->Step();
        for (int r = 0; r < f.records; ++r) {
            AttackRecord a{};
            LoadAttackDefaults(1, &a);
            AttackRecord base = a;
            // The qualified name bypasses his override and applies just the shared modifiers. The
            // difference between the two records is then his own bonus.
            s->PlayerTask::ApplyAttackModifiers(&base);
            s->ApplyAttackModifiers(&a);
            const float bonus = r == 0 ? f.bonus : 0.4f * static_cast<float>(f.stepAfter);
            EXPECT_NEAR(base.knockSpeed[0] + bonus, a.knockSpeed[0], 1e-5f) << "record " << r;
            EXPECT_NEAR(base.knockSpeed[1] + bonus, a.knockSpeed[1], 1e-5f) << "record " << r;
        }
        EXPECT_EQ(f.stepAfter, s->pushStep);
    }
    s->actionKey = "AtS";
    AttackRecord a{};
    LoadAttackDefaults(1, &a);
    AttackRecord base = a;
    s->PlayerTask::ApplyAttackModifiers(&base);
    s->ApplyAttackModifiers(&a);
    EXPECT_FLOAT_EQ(base.knockSpeed[0], a.knockSpeed[0]) << "only his two lever attacks";
    s->OnHeatUpEnd();
    EXPECT_EQ(0, s->pushStep);
    s->comboCounter = kept;
    s->actionFlag.Clear(FighterBit::HeatUp);
}

TEST_F(SouryoDuel, LaunchOverNoFramesStaysFinite) {
    StartSouryo();
    const float dx = s->position[0] - F(1).position[0];
    // None of these can serve as a divisor, so the whole distance is used as if the launch took
    // one frame. For -4 the result is dx and not -dx / 4; the 4 sent after the loop does divide.
    for (float frames : {0.0f, -4.0f, std::nanf("")}) {
        Send(2, frames);
        EXPECT_FLOAT_EQ(dx, s->attack.reactionVector[0]) << frames;
        EXPECT_FLOAT_EQ(1.2f, s->attack.reactionVector[1]);
        EXPECT_FLOAT_EQ(0.07f, s->attack.reactionVector[2]);
    }
    Send(2, 4.0f);
    EXPECT_FLOAT_EQ(dx / 4.0f, s->attack.reactionVector[0]);
}

TEST_F(SouryoDuel, ReservedWinTurnsWhenTheOpponentTurnsAway) {
    StartSouryo();
    s->reservedAction = "win2";
    // Equal facings mean that the opponent has his back to him, and the reserved win2 is then
    // exchanged for win1.
    F(1).facing = s->facing;
    EXPECT_EQ(1, s->TakeReservedAction());
    EXPECT_EQ("win1", classduel::Name(s->actionKey));
}

TEST_F(SouryoDuel, TheRareMaskUnlocksItsAchievements) {
    StartSouryo();
    // A seed whose pick stops at the first row, the rare mask; and one that
    // goes further.
    uint32_t rare = 0, plain = 0;
    // 0 stands for a seed not yet found, so the search begins at 1. It stops as soon as both kinds
    // have turned up.
    for (uint32_t seed = 1; seed < 5000 && (!rare || !plain); ++seed) {
        RandomSeed(seed);
        (Souryo::PickMask() == 0 ? rare : plain) = seed;
    }
    ASSERT_NE(0u, rare);
    ASSERT_NE(0u, plain);
    ASSERT_EQ(Souryo::kRareMask, Souryo::MaskTable()[0].meshB);
    Achievements a;
    kdcs::IAchievement* kept = kdcs::GetKDCSInfo().achievements;
    kdcs::GetKDCSInfo().achievements = &a;
    const int32_t mode = GameStateMode();
    const int32_t opponent = F(1).kindNo;
    struct Case {
        const char* what;
        int32_t mode, opponent;
        uint32_t seed;
        std::vector<int> unlocked;
    };
    const Case cases[] = {
        {"arcade against the boss", GameMode::ArcadeSide0, 14, rare, {2, 11}},
        {"arcade", GameMode::ArcadeSide1Challenged, 0, rare, {2}},
        {"versus against the boss", GameMode::Versus, 14, rare, {2}},
        {"training", GameMode::Training, 14, rare, {}},
        {"no mode", GameMode::None, 14, rare, {}},
        {"another mask", GameMode::ArcadeSide0, 14, plain, {}},
    };
    for (const Case& c : cases) {
        a.unlocked.clear();
        GameStateMode() = c.mode;
        F(1).kindNo = c.opponent;
        // Seeding right before the message makes its pick repeat the one found in the search, so
        // the case knows which mask he will get.
        RandomSeed(c.seed);
        Send(0);
        EXPECT_EQ(c.unlocked, a.unlocked) << c.what;
    }
    F(1).kindNo = opponent;
    GameStateMode() = mode;
    kdcs::GetKDCSInfo().achievements = kept;
}

TEST_F(SouryoDuel, VoiceEightTakesItsChannelByTheOpponent) {
    StartSouryo();
    const int32_t opponent = F(1).kindNo;
    struct Case {
        int32_t opponent;
        bool coin;  // one draw, its low bit the channel; else a channel other than the last
    };
    // Only kinds 2 and 3 take the coin. The other two stand for the opponents against whom the
    // ordinary pick is used.
    for (const Case& c : {Case{2, true}, Case{3, true}, Case{0, false}, Case{14, false}}) {
        SCOPED_TRACE(c.opponent);
        F(1).kindNo = c.opponent;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            s->voiceChannel = int32_t(seed % 3);
            s->fixedVoiceChannel = 0;
            const int32_t last = s->voiceChannel;
            RandomSeed(seed);
            const uint32_t before = GetRandomDrawCounter();
            s->PostVoice(8, 0);
            const uint32_t draws = GetRandomDrawCounter() - before;
            EXPECT_EQ(0, s->fixedVoiceChannel) << "the fixed channel comes back";
            if (c.coin) {
                EXPECT_EQ(1u, draws);
                // Replays the generator from the same seed to get the very number PostVoice drew,
                // and takes its low bit as the expected channel.
                RandomSeed(seed);
                EXPECT_EQ(int32_t(CountedRandomInt() & 1u), s->voiceChannel);
            } else {
                EXPECT_GE(draws, 1u);
                EXPECT_NE(last, s->voiceChannel);
            }
        }
    }
    // Other voices take the ordinary pick: a channel other than the last.
    F(1).kindNo = 3;
    s->voiceChannel = 2;
    s->PostVoice(3, 0);
    EXPECT_NE(2, s->voiceChannel);
    F(1).kindNo = opponent;
}

}  // namespace
