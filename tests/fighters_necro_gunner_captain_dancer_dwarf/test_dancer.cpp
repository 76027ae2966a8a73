// Dancer in the duel harness: the mash count of "DAhsp2" and its re-arm,
// the air dash's height, the stance's released-button memory, the
// cross-over velocity, the heat-up material and the appearance choice.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "input/GameInput.h"
#include "app/GameServices.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "app/GameStateWords.h"
#include "engine/NextCloth.h"
#include "engine/NextModel.h"
#include "fighters/Dancer.h"
#include "tests/fighters/ClassDuel.h"
#include "tests/support/AchievementRecorder.h"

namespace {

struct Combo : NullComboCounter {
    int32_t hits = 0;
    int32_t GetHits() const override { return hits; }
};

using kdtest::Achievements;

class DancerDuel : public classduel::ClassDuel {
protected:
    // Each test calls this before it touches d, which is null until the harness has built the
    // fighter. The two frames run afterwards let her settle before a test changes her state by
    // hand.
    void StartDancer() {
        Start(Dancer::kCharaIndex, 0);
        d = dynamic_cast<Dancer*>(&F(0));
        ASSERT_NE(nullptr, d);
        Run(2);
    }
    Dancer* d = nullptr;
};

// A record whose pressed mask this frame holds the input bits.
CGameInput Pressed(std::initializer_list<int32_t> bits) {
    CGameInput r;
    r.Clear();
    uint32_t mask = 0;
    for (int32_t b : bits) mask |= InputBit(b);
    // A press is a change between two frames. The first shift and update record a frame with
    // nothing held, the second a frame with the wanted bits down, so these bits read as newly
    // pressed and not as held.
    r.ShiftMasks();
    r.UpdateMasks(0, false);
    r.ShiftMasks();
    r.UpdateMasks(mask, false);
    return r;
}

TEST_F(DancerDuel, MashCountAndReArm) {
    StartDancer();
    d->ChangeAction("DAhsp2");
    // Entering the action leaves the window shut. The cases below open it by hand and run no
    // frames, so CountMash is tested without the action's script.
    EXPECT_EQ(0, d->mashWindow);
    // Bits 2 and 3 are the two directions, 4 to 8 are buttons. So {3, 4} adds 1 + 1 = 2, while {2,
    // 3} and {5, 6, 7, 8} add 1 each, because several bits of one kind in the same frame count
    // once.
    struct Case {
        std::initializer_list<int32_t> bits;
        int32_t adds;
    };
    // Back or forward counts once, any of the buttons once more.
    for (const Case& c : {Case{{3, 4}, 2}, Case{{2}, 1}, Case{{2, 3}, 1}, Case{{5, 6, 7, 8}, 1}, Case{{0, 1}, 0}}) {
        d->mashWindow = 1;
        d->mashCount = 0;
        d->CountMash(Pressed(c.bits));
        EXPECT_EQ(c.adds, d->mashCount) << *c.bits.begin();
    }
    d->mashWindow = 0;
    d->CountMash(Pressed({3, 4}));
    EXPECT_EQ(0, d->mashCount) << "no count with the window shut";
    for (bool heatUp : {false, true}) {
        SCOPED_TRACE(heatUp ? "heat-up" : "plain");
        d->actionFlag.Put(FighterBit::HeatUp, heatUp);
        d->mashWindow = 1;
        d->mashCount = 0;
        // The plain round leaves this flag set. Without the clear the heat-up round would skip the
        // loop below and report 0 presses.
        d->actionFlag.Clear(FighterBit::AttackActive);
        int presses = 0;
        // Button 4 adds one per call, so the flag comes on at a count of 4, or of 2 in heat-up.
        // The limit of 10 ends the loop should the flag never come on.
        while (!d->actionFlag.Test(FighterBit::AttackActive) && presses < 10) {
            d->CountMash(Pressed({4}));
            ++presses;
        }
        EXPECT_EQ(heatUp ? 2 : 4, presses);
        EXPECT_EQ(0, d->mashCount) << "the count restarts";
    }
    d->actionFlag.Clear(FighterBit::HeatUp);
    d->ChangeAction("Stand0");
}

TEST_F(DancerDuel, AirDashStanceMemoryAndCrossOver) {
    StartDancer();
    {
        SCOPED_TRACE("air dash height");
        const bool right = d->facing != 0;
        // Forward, neutral, forward on frames 0, 2 and 4 make the double tap. The side is taken
        // from facing, since forward is R only when she faces right.
        Press(0, 0, right ? "R" : "L");
        Press(0, 2, "-");
        Press(0, 4, right ? "R" : "L");
        Run(5);
        for (float h : {4.9f, 5.0f}) {
            // The action is set anew for each height. No frame runs between the two checks, so the
            // same double tap serves both and only the height decides: 4.9 is refused, 5.0 is the
            // lowest height accepted.
            d->ChangeAction("JumpNV2");
            d->position[1] = h;
            const int32_t r = d->CheckAirSpecialCommands(*d->PlayerInput(), 0x400);
            EXPECT_EQ(h >= 5.0f ? 1 : 0, r) << h;
            if (r) {
                EXPECT_EQ(ActionKey("DAsp11"), d->actionKey);
            }
        }
        Press(0, 0, "-");
        d->position[1] = 0.0f;
        d->ChangeAction("Stand0");
        Run(30);
    }
    {
        SCOPED_TRACE("A released during the stance");
        for (bool release : {true, false}) {
            Press(0, 0, "A");
            Run(1);
            d->ChangeAction("DAsp3");
            EXPECT_EQ(1, d->inStance);
            if (release) Press(0, 0, "-");
            Run(1);
            EXPECT_EQ(release ? 1 : 0, d->aReleased);
            // Here A is let go only after the memory has been checked, and the memory is then
            // wiped by hand. Both passes thus reach the command check with A up and differ in
            // aReleased alone.
            if (!release) {
                Press(0, 0, "-");
                Run(1);
                d->aReleased = 0;  // the release came after the stance's look
            }
            // This frame only releases A: it counts with the memory alone.
            EXPECT_EQ(release ? 1 : 0, d->CheckGroundSpecialCommands(*d->PlayerInput(), 0x10));
            if (release) {
                EXPECT_EQ(ActionKey("DAsp5"), d->actionKey);
            }
            d->ChangeAction("Stand0");
            EXPECT_EQ(0, d->inStance);
            Run(10);
        }
    }
    {
        SCOPED_TRACE("the rising follow-up opens with its script's message");
        d->ChangeAction("DAsp101B");
        Run(1);  // its masks hold from its first Update on
        Press(0, 0, "DB");
        Run(2);
        EXPECT_EQ(0, d->risingEnabled);
        EXPECT_EQ(0, d->risingRequested) << "not before the message";
        // B is let go while D stays down, so the next "DB" is a new press of B made after the
        // script's message has set risingEnabled.
        Press(0, 0, "D");
        Run(6);
        EXPECT_EQ(1, d->risingEnabled) << Trace(0);
        Press(0, 0, "DB");
        Run(1);
        EXPECT_EQ(1, d->risingRequested);
        classduel::Message condition(0);
        const int32_t six = 6;
        // The condition's number is read as an integer, so its bits are copied in behind the
        // message number instead of being passed as a float argument.
        std::memcpy(condition.bytes + 4, &six, 4);
        EXPECT_EQ(1, d->EvalScriptCondition(condition.Params()));
        Press(0, 0, "-");
        d->ChangeAction("Stand0");
        Run(10);
    }
    {
        SCOPED_TRACE("cross-over");
        // With a half width of 0 or more, c is at least 6. Then dx = 30 gives at least 36 / 8 =
        // 4.5, cut to 2, and dx = 0 gives at least 0.75, moving forward because 0 counts as in
        // front.
        const float c = 2.0f * F(1).ParamF(CharaParam::StandHalfWidth) + 6.0f;
        for (float dx : {0.0f, 4.0f, 30.0f, -4.0f, -30.0f}) {
            F(1).position[0] = d->position[0] + dx;
            d->OnScriptMessage(classduel::Message(0).Params());
            const float want = dx >= 0.0f ? std::clamp((dx + c) / 8.0f, 0.5f, 2.0f)
                                          : std::clamp((dx - c) / 8.0f, -2.0f, -0.5f);
            EXPECT_FLOAT_EQ(want, d->velocity[0]) << dx;
            EXPECT_GE(std::fabs(d->velocity[0]), 0.5f);
            EXPECT_LE(std::fabs(d->velocity[0]), 2.0f);
        }
    }
}

// In heat-up her model wears the face the table keeps under her heat-up
// key; after it, the motion's own face again.
TEST_F(DancerDuel, TheHeatUpFaceReachesTheModel) {
    StartDancer();
    ASSERT_NE(nullptr, d->model);
    ASSERT_NE(nullptr, d->model->record);
    int64_t key = 0;
    // The face table is searched by a 64-bit key, so the first eight bytes of the material name
    // are copied into one.
    std::memcpy(&key, Dancer::kHeatUpMaterial, 8);
    int32_t heated = -1;
    ASSERT_TRUE(d->model->record->FaceValue(key, &heated)) << "the sample face table has her heat-up face";
    Run(1);
    const int32_t plain = d->model->stateWord;
    // Were both faces the same, the checks below would pass without any change of face.
    EXPECT_NE(heated, plain);
    d->actionFlag.Set(FighterBit::HeatUp);
    Run(1);
    EXPECT_EQ(heated, d->model->stateWord);
    d->actionFlag.Clear(FighterBit::HeatUp);
    Run(1);
    EXPECT_EQ(plain, d->model->stateWord);
}

TEST_F(DancerDuel, HeatUpMaterialAppearanceAndCloth) {
    StartDancer();
    EXPECT_EQ(nullptr, d->GetHeatUpMaterialOverride());
    d->actionFlag.Set(FighterBit::HeatUp);
    const void* m = d->GetHeatUpMaterialOverride();
    ASSERT_NE(nullptr, m);
    EXPECT_STREQ("normal07", static_cast<const char*>(m));
    d->actionFlag.Clear(FighterBit::HeatUp);

    const int32_t mode = GameStateMode();
    for (int32_t m2 : {static_cast<int32_t>(GameMode::Story), mode}) {
        GameStateMode() = m2;
        std::set<std::string> seen;
        // The choice varies from call to call, so the names are collected over many calls. If both
        // were equally likely, 24 calls would miss one of them about once in eight million runs.
        for (int i = 0; i < 24; ++i) {
            ActionKey own, wish;
            d->GetAppearActionNames(own, wish);
            EXPECT_TRUE(wish.Empty());
            seen.insert(classduel::Name(own));
        }
        if (m2 == GameMode::Story) EXPECT_EQ(std::set<std::string>{"Appear1"}, seen);
        else EXPECT_EQ((std::set<std::string>{"Appear1", "AppearDa"}), seen);
    }
    GameStateMode() = mode;
    {
        SCOPED_TRACE("achievement at 49 earlier hits, unguarded");
        Combo combo;
        IComboCounter* kept = d->comboCounter;
        d->comboCounter = &combo;
        Achievements a;
        kdcs::GetKDCSInfo().achievements = &a;
        // The neighbours 48 and 50 come first and must unlock nothing. Each total is sent with
        // both values of the second argument, so the single entry expected below has to come from
        // exactly one of six calls.
        for (int32_t hits : {48, 50, 49}) {
            combo.hits = hits;
            d->OnHitConfirmed(1, 1);
            d->OnHitConfirmed(1, 0);
        }
        // The recorder and the counter are locals of this block, so both pointers are put back
        // before the two go out of scope.
        kdcs::GetKDCSInfo().achievements = nullptr;
        d->comboCounter = kept;
        EXPECT_EQ(std::vector<int>{Dancer::kAchievement}, a.unlocked);
    }
    // Eight chains of their points and a tip each on the generated skeleton.
    CNextAffModelManager* model = d->GetModelManager();
    ASSERT_NE(nullptr, model);
    ASSERT_NE(nullptr, model->Cloth());
    // Six chains of two points and a tip, and two chains of three points and a tip: 18 + 8 = 26
    // nodes.
    EXPECT_EQ(6 * 3 + 2 * 4, model->Cloth()->GetNodeCount());
}

}  // namespace
