// Hime against Yusya in the duel harness with recorded effects: her doves
// sent by script message 1 (the last n by sub index, delays in list order,
// counts outside 0..5 clamped) and the follow-up of "HIhsp21", which only a
// message of the same special and a landed hit open; the arcade knock-out
// of her throw special that unlocks its achievement.
#include <bit>

#include "actor/CollisionViewer.h"
#include "app/BattleState.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"

#include "engine/NextCloth.h"
#include "engine/NextModel.h"
#include "fighters/Hime.h"
#include "tests/fighters/ClassDuel.h"
#include "tests/support/AchievementRecorder.h"

namespace {

using classduel::Message;

using kdtest::Achievements;

// The fixture starts the duel with Hime on side 0 and keeps a typed pointer to her, so a test can
// call her handlers and write her fields directly as well as play her through button input. Tests
// change the global rule switch and the mode word; TearDown puts both back, even when an ASSERT
// has left the test body early.
class HimeDuel : public classduel::ClassDuel {
protected:
    void StartHime() {
        Start(Hime::kCharaIndex, 0, false, true);
        h = dynamic_cast<Hime*>(&F(0));
        ASSERT_NE(nullptr, h);
        Run(2);
    }
    void Send(int32_t number, float a = 0.0f, float b = 0.0f, float c = 0.0f, float d = 0.0f) {
        // Calls her handler at once, without a running script, so a check on the next line already
        // sees the result. Arguments left out arrive as 0.
        h->OnScriptMessage(Message(number, a, b, c, d).Params());
    }
    void TearDown() override {
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = mode_;
        ClassDuel::TearDown();
    }
    Hime* h = nullptr;
    // Read while the fixture is constructed, before a test body can write the mode word, so
    // TearDown has the value from before the test.
    int32_t mode_ = GameStateMode();
};

TEST_F(HimeDuel, DovesGoLastFirstWithDelaysInListOrder) {
    StartHime();
    h->OnHeatUpStart();
    const std::vector<recfx::Record*> doves = recfx::Recorder::Instance().Created(Hime::kDove);
    ASSERT_EQ(5u, doves.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(i, doves[i]->subId);
        EXPECT_EQ(1, doves[i]->event.attachA);
        EXPECT_EQ(&h->effects, doves[i]->event.ownerList);
    }
    // A nonzero facing means the positive x direction. Offsets along x are multiplied by this
    // sign, so the first dove is expected 10 units behind her on either side.
    const float s = h->facing != 0 ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(h->position[0] - 10.0f * s, doves[0]->event.position[0]);
    EXPECT_FLOAT_EQ(-5.0f, doves[0]->event.offset2[0]);
    EXPECT_FLOAT_EQ(8.0f, doves[4]->event.offset2[1]);

    struct Case {
        float count;
        int firstSent;  // lowest sub index sent; 5: none
    };
    // A count of 2 reaches subs 3 and 4 only, so the lowest is 3. 9 is cut to 5 and starts at sub
    // 0, -3 becomes 0 and sends nothing, and 1.9 is truncated to 1, which leaves sub 4 alone.
    const Case cases[] = {{5.0f, 0}, {0.0f, 5}, {2.0f, 3}, {9.0f, 0}, {-3.0f, 5}, {1.9f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        // The same five records serve each case, so old messages must go first; otherwise the
        // checks for no message and for exactly one would count those of earlier cases.
        for (recfx::Record* d : doves) d->messageArgs.clear();
        Send(1, 20.0f, 6.0f, 4.0f, c.count);
        int k = 0;
        for (int sub = 0; sub < 5; ++sub) {
            const recfx::Record& d = *doves[sub];
            if (sub < c.firstSent) {
                EXPECT_TRUE(d.messageArgs.empty()) << "sub " << sub;
                continue;
            }
            ASSERT_EQ(1u, d.messageArgs.size()) << "sub " << sub;
            const std::vector<int32_t>& a = d.messageArgs[0];
            ASSERT_EQ(4u, a.size());
            ++k;
            // k counts the doves sent so far in this case, and the third argument, 4, is the delay
            // step. With a count of 2, sub 3 waits 4 frames and sub 4 waits 8; the numbering
            // starts at the first dove sent, not at sub 0.
            EXPECT_EQ(4 * k, a[3]) << "delay of sub " << sub;
            // The message arguments are stored as 32-bit integers, but the first three carry the
            // bit patterns of floats, so they are reinterpreted and not converted. The delay in
            // the fourth is a plain integer.
            EXPECT_FLOAT_EQ(h->position[0] + s * 20.0f, std::bit_cast<float>(a[0]));
            EXPECT_FLOAT_EQ(h->position[1] + 6.0f, std::bit_cast<float>(a[1]));
            EXPECT_FLOAT_EQ(-3.0f, std::bit_cast<float>(a[2]));
        }
    }
    h->OnHeatUpEnd();
    for (recfx::Record* d : doves) EXPECT_TRUE(d->endRequested);
}

TEST_F(HimeDuel, FollowUpNeedsItsOwnMessageAndAHit) {
    StartHime();
    h->followUp = 1;  // left from an earlier special
    Motion(0, "21421", "A");
    for (int i = 0; i < 30 && h->actionKey != ActionKey("HIhsp21"); ++i) Run(1);
    ASSERT_EQ("HIhsp21", classduel::Name(h->actionKey)) << Trace(0);
    EXPECT_EQ(0, h->followUp) << "a new request starts without the follow-up";
    // The hit flag is written by hand while followUp is still 0. The action must not move on,
    // which shows that the flag alone is not enough.
    h->hitLanded = 1;
    Run(1);
    EXPECT_EQ("HIhsp21", classduel::Name(h->actionKey)) << "a hit before the message";
    // Its script sends message 0 a few frames in.
    for (int i = 0; i < 10 && !h->followUp; ++i) Run(1);
    EXPECT_EQ(1, h->followUp);
    EXPECT_EQ("HIhsp21", classduel::Name(h->actionKey)) << "the message without a hit";
    // The flag has to be raised again: the one set before the message did not carry over to open
    // the follow-up. With followUp at 1, a single frame now brings the change of action.
    h->hitLanded = 1;
    Run(1);
    EXPECT_EQ("HIhsp22", classduel::Name(h->actionKey)) << Trace(0);
}

TEST_F(HimeDuel, CrouchingVariantsStayDownAndHerLeverHeavyNeedsForward) {
    StartHime();
    h->SwitchAction("HIsp5ACr");
    Run(90);
    EXPECT_EQ("HIsp5ACr", classduel::Name(h->actionKey)) << "only its script ends it";
    h->SwitchAction("HIsp5A");
    Run(60);
    EXPECT_EQ("Stand0", classduel::Name(h->actionKey)) << Trace(0);

    const std::string forward = h->facing != 0 ? "R" : "L", back = h->facing != 0 ? "L" : "R";
    for (const std::string& lever : {forward, back}) {
        Forget();
        // Down is held first, the diagonal comes at frame 10, the button joins it at frame 12 and
        // all is released at 15. The only difference between the two passes is the side of the
        // diagonal, so it alone decides whether the lever attack comes out.
        Press(0, 0, "D");
        Press(0, 10, ("D" + lever).c_str());
        Press(0, 12, ("D" + lever + "X").c_str());
        Press(0, 15, "-");
        Run(60);
        EXPECT_EQ(lever == forward, Visited(0, "AtSitLHB")) << "down " << lever << ": " << Trace(0);
        Run(40);
    }
}

// Ten chains of six points; the check view of her cloth draws only while
// the battle's collision-display switch is on.
TEST_F(HimeDuel, HerClothAndItsCheckView) {
    StartHime();
    CNextAffModelManager* m = h->GetModelManager();
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, m->Cloth());
    EXPECT_EQ(60, m->Cloth()->GetNodeCount());
    CollisionViewer* view = h->collisionView.viewer;
    ASSERT_NE(nullptr, view);
    ASSERT_EQ(1u, view->ChainCount());
    Run(1);
    EXPECT_FALSE(view->Chain(0).spheres[0].IsEnabled());
    EXPECT_FALSE(view->Cross(0).IsEnabled());
    int32_t& viewSwitch = GetBattleState().debugWords[BattleState::kDebugCollisionView];
    viewSwitch = 1;
    Run(1);
    // Switched off again before the checks, which is fine because the view keeps the state of the
    // last frame run. The next Run then shows it going dark.
    viewSwitch = 0;
    EXPECT_TRUE(view->Chain(0).spheres[0].IsEnabled());
    EXPECT_TRUE(view->Cross(0).IsEnabled());
    Run(1);
    EXPECT_FALSE(view->Chain(0).spheres[7].IsEnabled());
}

TEST_F(HimeDuel, ThrowAndAirSpecialUnderTheExtendedRules) {
    StartHime();
    struct Case {
        int32_t rules;
        const char* action;
        float scale;  // the combo damage scale after the direct hit
        bool unthrowable;
    };
    // The scale starts at 0.5 and is raised to 1.0 only when the rule switch is on and the action
    // is her throw, as the first row shows. The protection from throws follows the rule switch
    // alone, so the third row has it although its action is another one.
    const Case cases[] = {{1, "HIsp8Tr", 1.0f, true}, {0, "HIsp8Tr", 0.5f, false}, {1, "AtS", 0.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rules " << c.rules << " in " << c.action);
        GetGameOptions().rules.ruleSwitch = c.rules;
        // Only the key is written; no action is started. The two hooks of HIsp4A are likewise
        // called by hand below, whatever the key says.
        h->actionKey = c.action;
        AttackRecord a{};
        a.atkParamH = 0.5f;
        h->AdjustDirectHit(&a);
        EXPECT_FLOAT_EQ(c.scale, a.atkParamH);
        h->HIsp4A_Enter();
        EXPECT_EQ(c.unthrowable, h->actionFlag.Test(FighterBit::CannotBeThrown));
        h->HIsp4A_Exit();
        EXPECT_FALSE(h->actionFlag.Test(FighterBit::CannotBeThrown));
    }
}

TEST_F(HimeDuel, StoryRecordOfHerDamagingAttacks) {
    StartHime();
    GameStateMode() = GameMode::Story;
    kdcs::GetKDCSInfo().SetPlayerSide(h->side);
    const HitRecord hit{};
    h->actionKey = "AtSitLHB";
    h->OnHitLanded(hit);
    EXPECT_EQ(Hime::kHeavyDamage, h->damageRecord);
    // Cleared so that the bit checked next can come only from this knock-out.
    h->featFlags = 0;
    h->OnKnockOutLanded(hit);
    EXPECT_EQ(0x800u, h->featFlags & 0x800u) << "only heavy attacks did damage";
    h->actionKey = "HIsp8Tr";
    h->OnHitLanded(hit);
    EXPECT_EQ(Hime::kHeavyDamage | Hime::kOtherDamage, h->damageRecord);
    EXPECT_EQ(0x8000u, h->featFlags & 0x8000u);
    // The earlier knock-out left bit 0x800 set. Without this reset the check below would find the
    // old bit, although her record now holds other damage too and the new knock-out must not set
    // it.
    h->featFlags = 0;
    h->OnKnockOutLanded(hit);
    EXPECT_EQ(0u, h->featFlags & 0x800u);
    // Outside story mode nothing is recorded.
    GameStateMode() = GameMode::Versus;
    // The key is still the throw, which was recorded in story mode a moment ago, so a record that
    // stays 0 is due to the mode alone.
    h->damageRecord = 0;
    h->OnHitLanded(hit);
    EXPECT_EQ(0, h->damageRecord);
}

TEST_F(HimeDuel, AnArcadeKnockOutByHerThrowSpecialUnlocksItsAchievement) {
    StartHime();
    Achievements a;
    kdcs::IAchievement* kept = kdcs::GetKDCSInfo().achievements;
    const int32_t selected = kdcs::GetKDCSInfo().playerSide;
    // The recorder lives on this test's stack, so the global pointer has to be put back before the
    // test returns. The checks up to that point are EXPECTs, which do not leave the function
    // early.
    kdcs::GetKDCSInfo().achievements = &a;
    struct Case {
        const char* what;
        int32_t mode, selected;
        const char* action;
        bool unlocks;
    };
    const Case cases[] = {
        {"arcade", GameMode::ArcadeSide0, 0, "HIsp8Tr", true},
        {"arcade from the right", GameMode::ArcadeSide1, 0, "HIsp8Tr", true},
        {"challenged arcade", GameMode::ArcadeSide1Challenged, 0, "HIsp8Tr", false},
        {"versus", GameMode::Versus, 0, "HIsp8Tr", false},
        {"the other side's", GameMode::ArcadeSide0, 1, "HIsp8Tr", false},
        {"another action", GameMode::ArcadeSide0, 0, "HIsp4A", false},
    };
    for (const Case& c : cases) {
        a.unlocked.clear();
        GameStateMode() = c.mode;
        kdcs::GetKDCSInfo().playerSide = c.selected;
        h->ChangeAction(c.action);
        HitRecord hit{};
        h->OnKnockOutLanded(hit);
        // The whole list is compared, so a second unlock or a different number fails as well as a
        // missing one.
        EXPECT_EQ(c.unlocks ? std::vector<int>{12} : std::vector<int>{}, a.unlocked) << c.what;
    }
    kdcs::GetKDCSInfo().achievements = kept;
    kdcs::GetKDCSInfo().playerSide = selected;
    h->ChangeAction("Stand0");
}

}  // namespace
