// Odile in the duel harness: the dive barred after a forward jump until
// "ODsp3A"/"ODsp3C" starts and possible high up or falling, the skull shot
// refused while a skull flies, the follow-up her script opens, the push-back
// bonus from the combo's earlier hits, the achievement of the 60th hit, the
// story flags, the counter ending her effects, and the appear pairs.
#include <string>

#include "actor/AttackRecord.h"
#include "actor/EffectEvent.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "engine/NextRandom.h"
#include "fighters/Odile.h"
#include "tests/fighters/ClassDuel.h"
#include "tests/fighters_ninja_odile_hero/Stubs.h"

namespace {

// Each test calls StartOdile first: it starts a duel with Odile as fighter 0, lets it run two
// frames and points o at her. After that the tests mix driven play (Press, Motion, Run) with
// direct writes to her fields and direct calls of her methods. Starting again inside a test, as
// the last one does for each opponent, sets o anew.
class OdileDuel : public classduel::ClassDuel {
protected:
    void StartOdile(int32_t opponent = 0) {
        Start(Odile::kCharaIndex, opponent, false, true);
        o = dynamic_cast<Odile*>(&F(0));
        // A null here means that the fighter in slot 0 is not an Odile. The check stands before
        // Run so that no frames are spent on the wrong fighter.
        ASSERT_NE(nullptr, o);
        Run(2);
    }
    // An own effect of hers, attached to her list.
    void Attach(int32_t number) {
        EffectEvent e{};
        e.Reset();
        e.effectNo = number;
        e.ownerList = &o->effects;
        recfx::Recorder::Instance().Create(Odile::kCharaIndex, e);
    }
    Odile* o = nullptr;
};

TEST_F(OdileDuel, DiveBarredAfterAForwardJumpAndOnlyHighOrFalling) {
    StartOdile();
    {
        SCOPED_TRACE("the jump begin takes the mark and bars specials");
        // The forward jump goes first, so the plain jump follows one that left the mark at 1;
        // expecting 0 there shows that an old mark does not carry over.
        for (bool forward : {true, false}) {
            o->ChangeAction("Stand0");
            Run(2);
            Forget();
            Press(0, 0, forward ? "UR" : "U");
            Press(0, 3, "-");
            Run(1);
            ASSERT_EQ(ActionKey("NJBegin"), o->actionKey) << Trace(0);
            EXPECT_TRUE(o->ignoreCommand.Test(0x8000));
            Run(6);
            EXPECT_EQ(forward ? 1 : 0, o->forwardJump);
            // Waits for the landing so that the next pass starts on the ground; the limit of 80
            // frames keeps a fighter who never lands from hanging the test.
            for (int i = 0; i < 80 && o->actionFlag.Test(FighterBit::Airborne); ++i) Run(1);
        }
    }
    {
        SCOPED_TRACE("the rule: down with B or D, above 6.0 or falling, no forward-jump mark");
        struct Case {
            float y, vy;
            int32_t mark;
            const char* button;
            const char* dive;  // null: refused
        };
        // Both limits are strict: at 6.0 with speed 0.0 she is neither above nor falling, so the
        // dive is refused. At 3.0 a speed of -0.5 is enough, while at 8.0 and falling the mark
        // alone still refuses it.
        const Case cases[] = {
            {8.0f, 1.0f, 0, "B", "ODsp4A"},   {8.0f, 1.0f, 0, "X", "ODsp4C"}, {3.0f, 1.0f, 0, "B", nullptr},
            {3.0f, -0.5f, 0, "B", "ODsp4A"},  {8.0f, -1.0f, 1, "B", nullptr}, {6.0f, 0.0f, 0, "B", nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "y " << c.y << " vy " << c.vy << " mark " << c.mark << " " << c.button);
            o->ChangeAction("Stand0");
            Run(2);
            // The leading D is the down direction, so the trace's D button is written X in these
            // strings.
            Press(0, 0, (std::string("D") + c.button).c_str());
            Press(0, 1, "-");
            Run(1);
            // The frame just run fed the buttons into her input. Height, speed and mark are
            // written only after it, with no frame before the check, so the check sees exactly the
            // case's numbers.
            o->ChangeAction("Stand0");
            o->position[1] = c.y;
            o->velocity[1] = c.vy;
            o->forwardJump = c.mark;
            CGameInput* in = o->PlayerInput();
            ASSERT_NE(nullptr, in);
            const int32_t r = o->CheckAirSpecialCommands(*in, -1);
            EXPECT_EQ(c.dive ? 1 : 0, r);
            if (c.dive) {
                EXPECT_EQ(ActionKey(c.dive), o->actionKey);
            }
            o->position[1] = o->velocity[1] = 0.0f;
            Run(1);
        }
        o->ChangeAction("Stand0");
    }
    {
        SCOPED_TRACE("ODsp3A and ODsp3C clear the mark");
        for (const char* key : {"ODsp3A", "ODsp3C"}) {
            // Set by hand and read back before any frame runs, so the 0 has to come from starting
            // the action itself.
            o->forwardJump = 1;
            o->ChangeAction(key);
            EXPECT_EQ(0, o->forwardJump) << key;
            Run(40);
        }
    }
}

TEST_F(OdileDuel, SkullShotRefusedWhileASkullFlies) {
    StartOdile();
    for (int32_t skull : {0, 4, 15, 19, 20, 18}) {
        SCOPED_TRACE(testing::Message() << "effect " << skull << " attached");
        // The recorder is shared between passes. An effect left from the pass before could still
        // count as a skull, and 18, which comes right after 20, would then seem to refuse the
        // shot.
        recfx::Recorder::Instance().Clear();
        if (skull) Attach(skull);
        // 18 is attached like the others but does not count as a skull, so it must leave the shot
        // free just as no effect does.
        const bool refused = skull != 0 && skull != 18;
        EXPECT_EQ(refused, o->SkullAlive());
        o->ChangeAction("Stand0");
        Run(2);
        Forget();
        Motion(0, "236", "A");
        Run(10);
        EXPECT_EQ(!refused, Visited(0, "ODsp1A")) << Trace(0);
        Run(40);
    }
}

TEST_F(OdileDuel, FollowUpOpenedByHerScript) {
    StartOdile();
    o->followUp = 0;
    o->ChangeAction("ODhsp21");
    Run(6);
    EXPECT_EQ(1, o->followUp) << "the section sends message 0 at frame 4";
    o->hitLanded = 1;
    Run(1);
    EXPECT_EQ(ActionKey("ODhsp22"), o->actionKey);
    o->hitLanded = 0;
    Run(60);
    {
        SCOPED_TRACE("without the message, a landed hit does not go on");
        o->ChangeAction("ODhsp21");
        o->followUp = 0;
        o->hitLanded = 1;
        // Called directly instead of running frames, since a run could reach the section's own
        // message, which sets followUp to 1 and would open the way to ODhsp22.
        o->ODhsp21_Update();
        EXPECT_EQ(ActionKey("ODhsp21"), o->actionKey);
        o->hitLanded = 0;
    }
    {
        SCOPED_TRACE("the request closes it for the next one");
        o->ChangeAction("Stand0");
        Run(2);
        o->followUp = 1;
        o->magic = o->magicMax;
        Forget();
        Motion(0, "21421", "A");
        // Long enough for the motion to start ODhsp21, yet it has to stop short of that section's
        // message, which would set followUp to 1 again and hide whether the request cleared it.
        Run(12);
        ASSERT_TRUE(Visited(0, "ODhsp21")) << Trace(0);
        EXPECT_EQ(0, o->followUp) << "not inherited from the last one before its message";
        Run(60);
    }
}

TEST_F(OdileDuel, PushBackBonusAchievementAndFlags) {
    StartOdile(1);
    stubs::Combo combo;
    IComboCounter* kept = o->comboCounter;
    // The stub lives on this test's stack, so her own counter is put back below before the stub
    // goes away.
    o->comboCounter = &combo;
    {
        SCOPED_TRACE("push-back: n earlier hits; the 21st hit has n = 20");
        GetGameOptions().rules.ruleSwitch = 1;
        struct Case {
            int32_t n;
            uint32_t flags;
            const char* action;
            float factor;
        };
        // Past 20 hits the factor grows by 0.25 a hit: 21 gives 1.25 and 24 gives 1 + 4 * 0.25 =
        // 2.0. Flag 0x2000 or 0x400 cancels the bonus in Stand0, but not during ODsp4A or ODsp4C.
        const Case cases[] = {
            {19, 0x6, "Stand0", 1.0f},   {20, 0x6, "Stand0", 1.0f},  {21, 0x6, "Stand0", 1.25f},
            {24, 0x6, "Stand0", 2.0f},   {24, 0x2006, "Stand0", 1.0f}, {24, 0x406, "Stand0", 1.0f},
            {24, 0x2006, "ODsp4A", 2.0f}, {24, 0x406, "ODsp4C", 2.0f},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << " flags " << c.flags << " in " << c.action);
            o->ChangeAction(c.action);
            combo.hits = c.n;
            AttackRecord r{};
            r.flags = c.flags;
            r.knockSpeed[0] = 2.0f;
            AttackRecord base = r;
            // The qualified call skips Odile's override and gives the base class's result for an
            // identical record, so the factor measures only what she adds.
            o->PlayerTask::ApplyAttackModifiers(&base);
            o->ApplyAttackModifiers(&r);
            EXPECT_FLOAT_EQ(base.knockSpeed[0] * c.factor, r.knockSpeed[0]);
        }
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = GameMode::Versus;
        combo.hits = 30;
        AttackRecord r{}, base{};
        r.knockSpeed[0] = base.knockSpeed[0] = 2.0f;
        o->PlayerTask::ApplyAttackModifiers(&base);
        o->ApplyAttackModifiers(&r);
        EXPECT_FLOAT_EQ(base.knockSpeed[0], r.knockSpeed[0]) << "only under the extended rules";
        o->ChangeAction("Stand0");
    }
    {
        SCOPED_TRACE("achievement 10 with the 60th hit: 59 earlier ones, unguarded, once");
        stubs::ScopedAchievements a;
        // Only one of these six calls may unlock. The counts on either side of 59 come first, so
        // an unlock at 58 or 60 would show up as an extra entry.
        for (int32_t hits : {58, 60, 59}) {
            combo.hits = hits;
            o->OnHitConfirmed(1, 1);
            o->OnHitConfirmed(1, 0);
        }
        EXPECT_EQ(std::vector<int>{Odile::kAchievement}, a.record.unlocked);
    }
    o->comboCounter = kept;
    {
        SCOPED_TRACE("story flags for the player's side");
        kdcs::GetKDCSInfo().SetPlayerSide(0);
        o->featFlags = 0;
        GameStateMode() = GameMode::Story;
        HitRecord hit{};
        F(1).actionKey = ActionKey("HIsp8Tr");
        o->OnHitTaken(hit);
        EXPECT_EQ(Odile::kHitByHimeThrow, o->featFlags);
        o->featFlags = 0;
        GameStateMode() = GameMode::Versus;
        o->OnHitTaken(hit);
        EXPECT_EQ(0u, o->featFlags) << "story only";
        // The mode is still Versus here, so unlike the throw's flag this one is not tied to the
        // story.
        F(1).actionFlag.Set(FighterBit::KnockedOut);
        o->ChangeAction("Appl1");
        o->Appl1_Update();
        EXPECT_EQ(Odile::kAppealOverKnockOut, o->featFlags);
        F(1).actionFlag.Clear(FighterBit::KnockedOut);
        o->featFlags = 0;
        kdcs::GetKDCSInfo().SetPlayerSide(1);
        F(1).actionFlag.Set(FighterBit::KnockedOut);
        o->Appl1_Update();
        EXPECT_EQ(0u, o->featFlags) << "the other side's";
        F(1).actionFlag.Clear(FighterBit::KnockedOut);
        kdcs::GetKDCSInfo().SetPlayerSide(0);
        o->ChangeAction("Stand0");
        F(1).ChangeAction("Stand0");
    }
}

TEST_F(OdileDuel, CounterEndsHerEffectsVoicesAndAppearPairs) {
    StartOdile();
    for (int32_t n : {21, 18, 4}) Attach(n);
    o->OnCounteredHook();
    // Effects 21 and 18 are asked to end, while 4, which counts as a skull in the test above, is
    // left to fly on.
    for (int32_t n : {21, 18, 4}) {
        const recfx::Record* r = recfx::Recorder::Instance().LastCreated(n);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(n != 4, r->endRequested) << n;
    }
    EXPECT_EQ(45, o->GetVoiceId(10));
    EXPECT_EQ(8, o->GetVoiceId(0));
    EXPECT_EQ(-1, o->GetVoiceId(12));
    struct Case {
        int32_t opponent;
        const char* own;
        const char* forOpponent;  // "" none
    };
    for (const Case& c : {Case{1, "Appear3", "Appear3"}, Case{3, "Appear4", "Appear3"}, Case{0, nullptr, ""}}) {
        SCOPED_TRACE(c.opponent);
        StartOdile(c.opponent);
        // Read after StartOdile, so that draws made while the duel starts are not counted. One
        // draw is expected even when the pair is fixed, which keeps the shared random sequence in
        // step for every opponent.
        const uint32_t before = GetRandomDrawCounter();
        ActionKey own, wish;
        o->GetAppearActionNames(own, wish);
        EXPECT_EQ(before + 1, GetRandomDrawCounter()) << "the choice is drawn first, whoever the opponent";
        if (c.own) {
            EXPECT_EQ(ActionKey(c.own), own);
        } else {
            EXPECT_TRUE(own == ActionKey("Appear1") || own == ActionKey("Appear2"));
        }
        EXPECT_EQ(ActionKey(c.forOpponent), wish);
    }
}

}  // namespace
