// Yusya against Assassin in the duel harness, their character effects
// recorded by the stand-in: specials by command, refusals while their
// effects live, the heat-up dragon and its commands, the grab super, the
// Assassin's heat-up specials and power mode, placement and win choices;
// and every roster index loading its generated fighter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/CharaTask.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "records/GameOptions.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "engine/NextModel.h"
#include "engine/NextRandom.h"
#include "fighters/Assassin.h"
#include "fighters/Yusya.h"
#include "tests/fighters/RecordingEffects.h"
#include "tools/duel/DuelHarness.h"

namespace {

using recfx::Recorder;

std::string Name(const ActionKey& k) { return std::string(k.Text()); }

class ClassDuel : public ::testing::Test {
protected:
    void Start(int32_t c0, int32_t c1) {
        duel::DuelConfig config;
        config.stagingDir = KD_TEST_STAGING;
        config.character[0] = c0;
        config.character[1] = c1;
        harness = std::make_unique<duel::DuelHarness>(config);
        std::string error;
        // The first start installs the game's effects; the recorder replaces them.
        ASSERT_TRUE(harness->Start(&error)) << error;
        Recorder::Instance().Clear();
        Recorder::Instance().Install();
        ASSERT_TRUE(harness->Start(&error)) << error;
        harness->SetInput(&script);
        for (int s = 0; s < 2; ++s) {
            F(s).magic = F(s).magicMax = 5000;
        }
    }
    void TearDown() override {
        harness.reset();
        Recorder::Instance().Clear();
        Recorder::Instance().Uninstall();
    }
    PlayerTask& F(int side) { return *harness->Fighter(side); }
    Yusya& Y() { return dynamic_cast<Yusya&>(F(0)); }
    Assassin& As() { return dynamic_cast<Assassin&>(F(1)); }

    // Buttons held from frame at (relative to now) on.
    void Press(int player, int at, const char* buttons) {
        script.Hold(harness->FrameNumber() + static_cast<uint32_t>(at), player, Mask(buttons));
    }
    static uint32_t Mask(const char* letters) {
        uint32_t m = 0;
        EXPECT_TRUE(duel::ParseButtons(letters, &m)) << letters;
        return m;
    }
    // A quarter circle forward (236) or back (214), a rising 623, or the
    // heat-up 23623, then the button, for the player facing right (0) or
    // left (1); frames from now.
    void Motion(int player, const std::string& dirs, const char* button, int at = 0) {
        const bool right = F(player).facing != 0;
        const char* fwd = right ? "R" : "L";
        const char* back = right ? "L" : "R";
        int t = at;
        for (char d : dirs) {
            std::string m;
            switch (d) {
                case '2': m = "D"; break;
                case '3': m = std::string("D") + fwd; break;
                case '6': m = fwd; break;
                case '1': m = std::string("D") + back; break;
                case '4': m = back; break;
                default: break;
            }
            Press(player, t, m.c_str());
            t += 2;
        }
        const char last = dirs.back();
        std::string held = last == '6' ? fwd : last == '4' ? back : last == '3' ? std::string("D") + fwd : "D";
        Press(player, t, (held + button).c_str());
        Press(player, t + 3, "-");
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            harness->Step();
            Recorder::Instance().Tick();
            for (int s = 0; s < 2; ++s)
                if (actions[s].empty() || actions[s].back() != Name(F(s).actionKey))
                    actions[s].push_back(Name(F(s).actionKey));
        }
    }
    bool Visited(int side, const std::string& a) const {
        for (const std::string& x : actions[side])
            if (x == a) return true;
        return false;
    }
    std::string Trace(int side) const {
        std::string t;
        for (const std::string& a : actions[side]) t += a + " ";
        return t;
    }
    void Forget() { actions[0].clear(), actions[1].clear(); }
    // Runs the motion up to its button's frame, then asks the side's own
    // special-move check again as if current were running: the action it
    // requested (empty: none).
    std::string CheckDuring(int side, const std::string& dirs, const char* button, const char* current) {
        Motion(side, dirs, button);
        Run(2 * static_cast<int>(dirs.size()) + 1);
        F(side).ChangeAction("Stand0");
        F(side).actionKey = current;
        const int32_t r = F(side).CheckGroundSpecialCommands(*F(side).PlayerInput(), -1);
        const std::string got = r ? Name(F(side).actionKey) : "";
        Run(6);
        F(side).ChangeAction("Stand0");
        Run(20);
        return got;
    }
    // Runs until the side stands again (at most frames).
    void RunUntilStanding(int side, int frames = 200) {
        for (int i = 0; i < frames && !(i > 0 && F(side).actionKey == ActionKey("Stand0")); ++i) Run(1);
    }
    void HeatUp(int player) {
        Press(player, 0, "AC");
        Press(player, 3, "-");
        Run(12);
    }

    duel::InputScript script;
    std::unique_ptr<duel::DuelHarness> harness;
    std::vector<std::string> actions[2];
};

TEST_F(ClassDuel, YusyaProjectilesAreRefusedWhileTheirShotsLive) {
    Start(0, 4);
    Run(5);
    Motion(0, "236", "A");
    Run(20);
    EXPECT_TRUE(Visited(0, "YUsp1")) << Trace(0);
    RunUntilStanding(0);
    // Its shot (effect 10 of its own set) lives: the same command gives nothing.
    EffectEvent shot{};
    shot.Reset();
    shot.effectNo = 10;
    shot.ownerList = &F(0).effects;
    Recorder::Instance().Create(0, shot);
    Forget();
    Motion(0, "236", "A");
    Run(20);
    EXPECT_FALSE(Visited(0, "YUsp1")) << Trace(0);
    // 236+C is refused while 11 or 13 lives, not while only 10 does.
    Motion(0, "236", "C");
    Run(20);
    EXPECT_TRUE(Visited(0, "YUsp2")) << Trace(0);
    RunUntilStanding(0);
    for (int32_t n : {11, 13}) {
        EffectEvent e = shot;
        e.effectNo = n;
        Recorder::Instance().Create(0, e);
        Forget();
        Motion(0, "236", "C");
        Run(20);
        EXPECT_FALSE(Visited(0, "YUsp2")) << n << ": " << Trace(0);
        Recorder::Instance().RequestEnd(Recorder::Instance().LastCreated(n));
        Run(2);
    }
}

// 2 3 6 2 3: both 236 and 623 are in the history.
TEST_F(ClassDuel, AfterAForwardStepTheQuarterCircleComesFirst) {
    Start(0, 4);
    Y().magic = 0;  // no heat-up special on the 23623
    Run(5);
    EXPECT_EQ("YUsp3A", CheckDuring(0, "23623", "A", "Stand0"));
    EXPECT_EQ("YUsp1", CheckDuring(0, "23623", "A", "FStep"));
    EXPECT_EQ("YUsp1", CheckDuring(0, "23623", "A", "AtLHS"));
}

TEST_F(ClassDuel, HeatUpDragonIsCreatedAndCommanded) {
    Start(0, 4);
    Recorder::Instance().Answer(Yusya::kDragon, 4, 1.0f);
    Run(5);
    const float x = F(0).position[0], y = F(0).position[1];
    HeatUp(0);
    ASSERT_TRUE(F(0).actionFlag.Test(FighterBit::HeatUp));
    recfx::Record* dragon = Recorder::Instance().LastCreated(Yusya::kDragon);
    ASSERT_NE(nullptr, dragon);
    const float s = F(0).facing != 0 ? 1.0f : -1.0f;
    EXPECT_FLOAT_EQ(x + s * -5.0f, dragon->event.position[0]);
    EXPECT_FLOAT_EQ(y + 16.0f, dragon->event.position[1]);
    const float params[4] = {1.0f, 0.05f, 10.0f, 10.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(params[i], dragon->event.exParam[i]) << i;
    EXPECT_EQ(1, dragon->event.drawFlag);
    EXPECT_EQ(&F(0).effects, dragon->list);
    EXPECT_TRUE(Y().DragonReady());

    Forget();
    Motion(0, "236", "A");
    Run(12);
    EXPECT_TRUE(Visited(0, "YUesp1A")) << Trace(0);
    RunUntilStanding(0);
    for (const char* m : {"623", "214"}) {
        Forget();
        Motion(0, m, "A");
        Run(20);
        for (const std::string& a : actions[0]) EXPECT_NE(0u, a.rfind("YU", 0)) << m << ": " << Trace(0);
    }
    // No second heat-up while the dragon lives, even after heat-up ended.
    Y().EndHeatup(1);
    EXPECT_TRUE(dragon->endRequested);
    EXPECT_FALSE(Y().CanHeatUp()) << "a dragon fading out still blocks";
    Run(2);
    EXPECT_FALSE(dragon->running);
    EXPECT_TRUE(Y().CanHeatUp());
}

TEST_F(ClassDuel, AReadyDragonIsCommandedFromTheLateUpdate) {
    Start(0, 4);
    Recorder::Instance().Answer(Yusya::kDragon, 4, 1.0f);
    Run(5);
    HeatUp(0);
    recfx::Record* dragon = Recorder::Instance().LastCreated(Yusya::kDragon);
    ASSERT_NE(nullptr, dragon);
    // During another move the special-move check is not asked: the late
    // update sends the command itself (A: message 0, attack 7).
    Forget();
    Press(0, 0, "C");
    Press(0, 2, "-");
    Motion(0, "236", "A", 4);
    Run(14);
    bool attack7 = false;
    std::string sent;
    for (auto [frame, type] : dragon->messages) {
        attack7 |= type == 7;
        sent += std::to_string(type) + " ";
    }
    EXPECT_TRUE(attack7) << "sent: " << sent << "; " << Trace(0);
    EXPECT_FALSE(Visited(0, "YUesp1A")) << Trace(0);
    // Without an answer to the query the dragon is not ready.
    dragon->answers.clear();
    EXPECT_FALSE(Y().DragonReady());
}

TEST_F(ClassDuel, GrabSuperGoesOnToItsSecondStageOnALandedHit) {
    Start(0, 4);
    script.Hold(0, 0, Mask("R"));
    script.Hold(70, 0, 0);
    Run(80);
    Forget();
    Motion(0, "23623", "B");
    Run(60);
    EXPECT_TRUE(Visited(0, "YUgiga1")) << Trace(0);
    EXPECT_TRUE(Visited(0, "YUgiga2")) << Trace(0);
    EXPECT_FALSE(Visited(0, "YUggicg1"));
    EXPECT_EQ(0, Y().finisherFlag);
}

TEST_F(ClassDuel, AssassinCommandThrowEndsAndHeatUpDashesDoNotRestart) {
    Start(0, 4);
    Run(5);
    As().ChangeAction("ASsp11A");
    Run(40);
    EXPECT_TRUE(Visited(1, "ASsp11A")) << Trace(1);
    RunUntilStanding(1);
    HeatUp(1);
    ASSERT_TRUE(F(1).actionFlag.Test(FighterBit::HeatUp));
    EXPECT_EQ("ASsp4A", CheckDuring(1, "236", "A", "Stand0"));
    EXPECT_EQ("", CheckDuring(1, "236", "A", "ASsp4A")) << "not restarted";
    EXPECT_EQ("ASsp4C", CheckDuring(1, "236", "B", "ASsp4A"));
    EXPECT_EQ("ASsp4A", CheckDuring(1, "236", "C", "ASsp4C"));
}

// Close to Yusya, 63214 with A: the catch holds and goes on to its throw.
TEST_F(ClassDuel, AssassinCommandThrowCatchesAndThrows) {
    Start(0, 4);
    script.Hold(0, 1, Mask("L"));
    script.Hold(70, 1, 0);
    Run(80);
    Forget();
    Motion(1, "63214", "A");
    Run(90);
    EXPECT_TRUE(Visited(1, "ASsp11A")) << Trace(1);
    EXPECT_TRUE(Visited(1, "ASsp12A")) << Trace(1) << " / " << Trace(0);
}

TEST_F(ClassDuel, AssassinPowerModeGatesItsStrongDash) {
    Start(0, 4);
    Run(5);
    As().SetPowerMode(1);
    EXPECT_TRUE(F(1).colorLayers[Assassin::kPowerLayer].active);
    Motion(1, "236", "A");
    Run(12);
    EXPECT_TRUE(Visited(1, "ASsp2H")) << Trace(1);
    RunUntilStanding(1);
    As().SetPowerMode(0);
    EXPECT_FALSE(F(1).colorLayers[Assassin::kPowerLayer].active);
    Forget();
    Motion(1, "236", "A");
    Run(12);
    EXPECT_TRUE(Visited(1, "ASsp2A")) << Trace(1);
    EXPECT_FALSE(Visited(1, "ASsp2H")) << Trace(1);
}

// Her appeal powers her up as it ends; Yusya's jab landing on her takes
// the power away again.
TEST_F(ClassDuel, AssassinAppealPowersHerUpUntilAHitLandsOnHer) {
    Start(0, 4);
    Run(5);
    Press(1, 0, "P");
    Press(1, 3, "-");
    Run(20);
    EXPECT_TRUE(Visited(1, "Appl1")) << Trace(1);
    EXPECT_EQ(0, As().powerMode) << "not before the appeal's end";
    RunUntilStanding(1);
    EXPECT_EQ(1, As().powerMode) << Trace(1);
    EXPECT_TRUE(F(1).colorLayers[Assassin::kPowerLayer].active);
    const int32_t life = F(1).life;
    F(0).position[0] = F(1).position[0] - 1.0f;
    Press(0, 0, "A");
    Press(0, 3, "-");
    for (int i = 0; i < 60 && F(1).life == life; ++i) Run(1);
    ASSERT_LT(F(1).life, life) << Trace(0);
    EXPECT_EQ(0, As().powerMode);
    EXPECT_FALSE(F(1).colorLayers[Assassin::kPowerLayer].active);
}

TEST_F(ClassDuel, AssassinSecondHeatUpSpecialEndsTheMatchOnAKnockOut) {
    Start(0, 4);
    Run(5);
    As().special2 = {};
    As().ChangeAction("AShsp22");
    F(0).actionFlag.Set(FighterBit::KnockedOut);
    As().hitLanded = 1;
    Run(130);
    EXPECT_TRUE(Visited(1, "AShsp24")) << Trace(1);
    EXPECT_TRUE(Visited(1, "AShsp25")) << Trace(1);
    EXPECT_EQ(1, GetBattleState().settled[1]);
    EXPECT_EQ(1, GetBattleState().winPoseDone[1]);
    // Without the knock-out it ends in the plain follow-through.
    Forget();
    GetBattleState().settled[1] = GetBattleState().winPoseDone[1] = 0;
    F(0).actionFlag.Clear(FighterBit::KnockedOut);
    As().special2 = {};
    As().ChangeAction("AShsp22");
    Run(80);
    EXPECT_TRUE(Visited(1, "AShsp23")) << Trace(1);
    EXPECT_EQ(0, GetBattleState().settled[1]);
}

TEST_F(ClassDuel, AssassinPlacementRows) {
    Start(0, 4);
    Run(5);
    const struct {
        int32_t facingBits, facing;
    } cases[] = {{0x4, 1}, {0x2, 0}};
    for (const auto& c : cases) {
        F(0).position[0] = 3.0f;
        F(0).position[1] = 1.0f;
        As().PlaceOnOpponent(c.facingBits);
        EXPECT_EQ(c.facing, F(1).facing);
        EXPECT_EQ(c.facing, F(0).facing);
        const float dx = 1.3f * (c.facing == 1 ? -1.0f : 1.0f);
        EXPECT_FLOAT_EQ(3.0f + dx, F(1).position[0]);
        EXPECT_FLOAT_EQ(1.0f, F(1).position[1]);
    }
    for (int32_t chara : {8, 11}) {
        float dx = -1, dy = -1;
        Assassin::PlacementOffset(chara, dx, dy);
        EXPECT_EQ(0.0f, dx) << chara;
        EXPECT_EQ(0.0f, dy) << chara;
    }
}

TEST_F(ClassDuel, AssassinAgainstHime) {
    Start(1, 4);
    Run(5);
    BattleState& b = GetBattleState();
    b.roundWins[1] = b.GetWinsNeeded();
    ActionKey win;
    As().GetWinActionName(win, 0);
    EXPECT_EQ(ActionKey("WinAsHM1"), win) << "the match-winning round";
    EXPECT_EQ(11, As().GetVoiceId(7));
    EXPECT_EQ(40, As().GetVoiceId(11));
    // Switched into her poses by the Assassin's win: she has them.
    F(1).ChangeAction("WinAsHM1");
    Run(120);
    EXPECT_TRUE(Visited(0, "WinAsHI1")) << Trace(0);
    EXPECT_TRUE(Visited(1, "WinAsHM2")) << Trace(1);
}

// A choice of alternatives costs one draw without a held button group, none
// with one.
TEST_F(ClassDuel, AChoiceCostsOneDrawWithoutAHeldGroup) {
    Start(0, 4);
    Run(5);
    ActionKey own, other;
    for (auto* f : {static_cast<PlayerTask*>(&Y()), static_cast<PlayerTask*>(&As())}) {
        const uint32_t before = GetRandomDrawCounter();
        f->GetAppearActionNames(own, other);
        EXPECT_EQ(before + 1, GetRandomDrawCounter());
        f->GetWinActionName(own, 0);
        EXPECT_EQ(before + 2, GetRandomDrawCounter());
    }
    Press(0, 0, "A");
    Run(1);
    const uint32_t before = GetRandomDrawCounter();
    Y().GetWinActionName(own, 0);
    EXPECT_EQ(before, GetRandomDrawCounter());
    EXPECT_EQ(ActionKey("win2"), own) << "group 1 minus one is even";
}

TEST_F(ClassDuel, EveryIndexLoadsItsGeneratedFighter) {
    for (int32_t c = 0; c < 15; ++c) {
        Start(c, c == 4 ? 0 : 4);
        EXPECT_EQ(c, F(0).kindNo);
        EXPECT_NE(nullptr, F(0).GetModelManager()) << c;
        if (CNextAffModelManager* m = F(0).GetModelManager()) {
            EXPECT_GE(m->Kinetic().GetBoneCount(), 147u) << c;
        }
        Run(30);
        harness.reset();
        Recorder::Instance().Clear();
    }
}

}  // namespace
