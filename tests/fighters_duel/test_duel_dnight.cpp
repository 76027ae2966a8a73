// DNight and the final boss in the duel harness against Yusya, their
// character effects recorded by the stand-in: the EX commands of flame mode,
// the heat-up finisher after three heavy hits, the boss's power stages and
// ultimate, its damage reaction against a launcher, its round-start aura,
// messages 3 and 4, and the revival.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "fighters/DNFire.h"
#include "fighters/DNight.h"
#include "fighters/cpu/CpuThink.h"
#include "tests/fighters/RecordingEffects.h"
#include "tools/duel/DuelHarness.h"

namespace {

using recfx::Recorder;

std::string Name(const ActionKey& k) { return std::string(k.Text()); }

// A script message: number, value, second value.
struct Message {
    // The zero fill covers the bytes past the three fields: the number sits at offset 0, the value
    // at 4, the second value at 8, and offsets 12 to 19 stay zero.
    uint8_t bytes[20] = {};
    Message(int32_t number, float value, float second = 0.0f) {
        std::memcpy(bytes, &number, 4);
        std::memcpy(bytes + 4, &value, 4);
        std::memcpy(bytes + 8, &second, 4);
    }
    // The tests call this on a temporary Message, which lives until the end of the statement; that
    // is long enough for the OnScriptMessage call, but a view kept for later would need a named
    // Message.
    ScriptParams View() const { return {bytes, 0, sizeof bytes}; }
};

// A test calls Start first, schedules input with Press or Motion relative to the current frame,
// and lets it take effect through Run, which also logs the actions both sides pass through.
// Visited and Trace read that log, and Forget empties it.
class DNightDuel : public ::testing::Test {
protected:
    // The harness starts twice: once before the recorder is installed and once after, so the
    // effects created by the second start are on record when the test begins. The input script is
    // attached last. A failed ASSERT here leaves only Start, not the calling test.
    void Start(int32_t c0, int32_t c1) {
        duel::DuelConfig config;
        config.stagingDir = KD_TEST_STAGING;
        config.character[0] = c0;
        config.character[1] = c1;
        harness = std::make_unique<duel::DuelHarness>(config);
        std::string error;
        ASSERT_TRUE(harness->Start(&error)) << error;
        Recorder::Instance().Clear();
        Recorder::Instance().Install();
        ASSERT_TRUE(harness->Start(&error)) << error;
        harness->SetInput(&script);
        // Both meters are full at 5000; a test that needs another amount sets it after Start.
        for (int s = 0; s < 2; ++s) F(s).magic = F(s).magicMax = 5000;
    }
    void TearDown() override {
        // The harness goes first, while the recorder is still installed, so whatever its
        // destruction does with effects does not run after Uninstall.
        harness.reset();
        Recorder::Instance().Clear();
        Recorder::Instance().Uninstall();
    }
    PlayerTask& F(int side) { return *harness->Fighter(side); }
    // A reference cast throws std::bad_cast when the side holds another class, so the side passed
    // must match the character numbers given to Start.
    DNight& DN(int side) { return dynamic_cast<DNight&>(F(side)); }
    LastBoss& Boss(int side) { return dynamic_cast<LastBoss&>(F(side)); }
    // A null or differently typed aura would be dereferenced here; the pointer must be set before
    // this is used.
    DNFireTask& Aura(int side) { return *dynamic_cast<DNFireTask*>(DN(side).fire); }
    // The computer brain's words the class's hints set.
    cpu::CpuThink& Think(int side) { return *dynamic_cast<cpu::CpuThink*>(F(side).resource->think); }

    // The offset counts from the harness's present frame, so nothing happens until Run reaches it.
    // Callers schedule "-" as well to let the buttons go.
    void Press(int player, int at, const char* buttons) {
        uint32_t m = 0;
        EXPECT_TRUE(duel::ParseButtons(buttons, &m)) << buttons;
        script.Hold(harness->FrameNumber() + static_cast<uint32_t>(at), player, m);
    }
    // The stick directions of a motion (numpad, for the facing), then the button.
    void Motion(int player, const std::string& dirs, const char* button) {
        // The facing is read once, as the motion is scheduled; a change of sides while it plays
        // does not turn the remaining directions round.
        const bool right = F(player).facing != 0;
        const std::string fwd = right ? "R" : "L", back = right ? "L" : "R";
        auto stick = [&](char d) -> std::string {
            switch (d) {
                case '1': return "D" + back;
                case '2': return "D";
                case '3': return "D" + fwd;
                case '4': return back;
                case '6': return fwd;
                default: return "";
            }
        };
        // Each direction gets two frames, then the last one is repeated with the button. "214"
        // with B facing right gives D at 0, DL at 2, L at 4, LB at 6 and the release at 9.
        int t = 0;
        for (char d : dirs) {
            Press(player, t, stick(d).c_str());
            t += 2;
        }
        Press(player, t, (stick(dirs.back()) + button).c_str());
        Press(player, t + 3, "-");
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            harness->Step();
            Recorder::Instance().Tick();
            // An action is logged only when it differs from the last one logged, sampled after the
            // step. One that starts and is replaced within a single step is not seen, nor is a
            // restart of the same action.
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
    // The command's own special move asked again right after its input: the
    // action it requested ("" for none).
    std::string Command(int side, const std::string& dirs, const char* button) {
        Motion(side, dirs, button);
        // Five directions put the button at offset 10, and 11 frames run, which stops short of the
        // release at 13.
        Run(2 * static_cast<int>(dirs.size()) + 1);
        // The input may already have started a move; going back to the stand lets the direct check
        // below decide from there.
        F(side).ChangeAction("Stand0");
        const int32_t r = F(side).CheckGroundSpecialCommands(*F(side).PlayerInput(), -1);
        const std::string got = r ? Name(F(side).actionKey) : "";
        // These frames play the pending release and let the requested move run briefly before the
        // fighter is put back on a stand for the next command.
        Run(6);
        F(side).ChangeAction("Stand0");
        Run(20);
        return got;
    }
    void RunUntil(int side, const char* action, int frames = 300) {
        // Running out of frames is not reported, so a caller that depends on the action has to
        // check it afterwards.
        for (int i = 0; i < frames && F(side).actionKey != ActionKey(action); ++i) Run(1);
    }
    void Close(int attacker, float gap) {
        // The attacker stays on its own side: from -2 against an opponent at 2, a gap of 7 puts it
        // at -5. Equal positions place it on the right.
        const float s = F(attacker).position[0] < F(1 - attacker).position[0] ? -1.0f : 1.0f;
        F(attacker).position[0] = F(1 - attacker).position[0] + s * gap;
    }
    void HeatUp(int player) {
        // Success is not checked here; the tests assert the HeatUp flag after the call.
        Press(player, 0, "AC");
        Press(player, 3, "-");
        Run(12);
    }

    duel::InputScript script;
    std::unique_ptr<duel::DuelHarness> harness;
    std::vector<std::string> actions[2];
};

TEST_F(DNightDuel, FlameModeTurnsTheSpecialsIntoTheirEXVersions) {
    Start(10, 0);
    Run(5);
    ASSERT_NE(nullptr, DN(0).fire) << "the aura is made at set-up";
    EXPECT_EQ(15, Aura(0).EmitterCount());
    EXPECT_EQ("DNsp6C", Command(0, "41236", "X"));
    EXPECT_EQ("DNsp9", Command(0, "214", "B"));
    DN(0).OnScriptMessage(Message(2, 1.0f).View());
    ASSERT_EQ(1, DN(0).flameMode);
    EXPECT_TRUE(F(0).colorLayers[DNight::kFlameLayer].active);
    EXPECT_FLOAT_EQ(0.7f, F(0).colorLayers[DNight::kFlameLayer].b);
    // The hint is still 0 right after the message, since it is refreshed by the next step, as is
    // the aura's scale.
    EXPECT_EQ(0, Think(0).hintA);
    Run(1);
    EXPECT_FLOAT_EQ(1.5f, Aura(0).Scale());
    EXPECT_EQ(1, Think(0).hintA) << "hint 1: the flame mode";
    EXPECT_EQ("DNsp6EX", Command(0, "41236", "X"));
    EXPECT_EQ("DNsp5EX", Command(0, "63214", "C"));
    EXPECT_EQ("DNsp1EX", Command(0, "623", "C"));
    EXPECT_EQ("", Command(0, "214", "B")) << "no second flame mode";
    EXPECT_EQ("DNsp6A", Command(0, "41236", "B")) << "the B version has no EX";
    // Off again: the model flashes white and the aura shrinks.
    DN(0).OnScriptMessage(Message(2, 0.0f).View());
    EXPECT_EQ(20, F(0).flashFrames);
    EXPECT_FALSE(F(0).colorLayers[DNight::kFlameLayer].active);
    Run(1);
    EXPECT_FLOAT_EQ(1.2f, Aura(0).Scale());
    // Message 0: emitters stop below 1, and the aura takes flame scale x second value.
    DN(0).OnScriptMessage(Message(0, 0.0f, 0.5f).View());
    Run(1);
    EXPECT_EQ(0, Aura(0).Emitter(0).enabled);
    // 0.6 is the 1.2 left after flame mode ended, times the message's 0.5.
    EXPECT_FLOAT_EQ(0.6f, Aura(0).Scale());
}

TEST_F(DNightDuel, TheThirdHeavyHitOfAHeatUpStartsTheFinisher) {
    Start(10, 0);
    Run(5);
    HeatUp(0);
    ASSERT_TRUE(F(0).actionFlag.Test(FighterBit::HeatUp));
    EXPECT_EQ(0, DN(0).heavyHits);
    Forget();
    for (int hit = 0; hit < 3 && !Visited(0, "DNhsphh"); ++hit) {
        Close(0, 7.0f);
        const int32_t before = DN(0).heavyHits;
        Press(0, 0, "C");
        Press(0, 2, "-");
        // Stops in the very frame the count rises, so the flash and the finisher are checked
        // before they move on.
        for (int i = 0; i < 60 && DN(0).heavyHits == before; ++i) Run(1);
        ASSERT_EQ(before + 1, DN(0).heavyHits) << "heavy hit " << hit + 1 << ": " << Trace(0);
        EXPECT_GE(F(1).flashFrames, 38) << "the opponent flashes red for 40 frames";
        EXPECT_FLOAT_EQ(1.0f, F(1).flashColor[0]);
        EXPECT_FLOAT_EQ(0.0f, F(1).flashColor[1]);
        // No wait after the third hit, because the finisher must already be running when it is
        // checked below.
        if (hit < 2) RunUntil(0, "Stand0", 80);
    }
    EXPECT_EQ(3u, Recorder::Instance().Created(DNight::kExplosionEffect).size()) << "one explosion per heavy hit";
    const recfx::Record* boom = Recorder::Instance().LastCreated(DNight::kExplosionEffect);
    ASSERT_NE(nullptr, boom);
    EXPECT_EQ(20, boom->event.length);
    EXPECT_EQ(ActionKey("DNhsphh"), F(0).actionKey) << "at once, in the third hit's frame: " << Trace(0);
    EXPECT_TRUE(F(0).actionFlag.Test(FighterBit::HeatUp));
    for (int i = 0; i < 400 && F(0).actionFlag.Test(FighterBit::HeatUp); ++i) Run(1);
    EXPECT_NE(ActionKey("DNhsphh"), F(0).actionKey);
    EXPECT_FALSE(F(0).actionFlag.Test(FighterBit::HeatUp)) << "leaving the finisher ends heat-up";
    EXPECT_EQ(0, F(0).heatUpTime);
}

TEST_F(DNightDuel, MessageTwoRaisesTheBossAStage) {
    Start(14, 0);
    Run(2);
    LastBoss& b = Boss(0);
    EXPECT_TRUE(b.IsBoss());
    EXPECT_EQ(0, b.powerStage);
    EXPECT_EQ(1, F(0).model ? F(0).model->heatUp : -1) << "the green glow is on";
    EXPECT_TRUE(F(0).colorLayers[5].active);
    // Rows are indexed by stage, holding the layer's b and c; the loop starts at 1, so row 0 is
    // not read.
    constexpr float kColours[4][2] = {{0.2f, 0.8f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    for (int stage = 1; stage <= 3; ++stage) {
        b.OnScriptMessage(Message(2, 1.0f).View());
        ASSERT_EQ(stage, b.powerStage);
        // One layer per stage: at stage 2 only layer 7 may be active, with 5, 6 and 8 off.
        for (int layer = 5; layer <= 8; ++layer)
            EXPECT_EQ(layer == 5 + stage, F(0).colorLayers[layer].active != 0) << stage << " layer " << layer;
        EXPECT_FLOAT_EQ(kColours[stage][0], F(0).colorLayers[5 + stage].b);
        EXPECT_FLOAT_EQ(kColours[stage][1], F(0).colorLayers[5 + stage].c);
        EXPECT_FLOAT_EQ(1.2f + 0.25f * stage, b.flameScale);
        Run(1);
        EXPECT_FLOAT_EQ(b.flameScale, Aura(0).Scale());
        EXPECT_EQ(stage + 1, Aura(0).Emitter(14).colourBank);
        // Stage 1 sets only the first word and stage 2 only the second; at stage 3 both are 0.
        EXPECT_EQ(stage == 1 ? 1 : 0, Think(0).hintA) << "hint 5: the stage";
        EXPECT_EQ(stage == 2 ? 1 : 0, Think(0).hintB) << "hint 5: the stage";
    }
    b.OnScriptMessage(Message(2, 1.0f).View());
    EXPECT_EQ(3, b.powerStage) << "three stages at most";
    // Dropping 5 from stage 3 is held at 0, and the first stage's layer comes back on.
    b.DropStage(5);
    EXPECT_EQ(0, b.powerStage) << "never below 0";
    EXPECT_TRUE(F(0).colorLayers[5].active);
}

TEST_F(DNightDuel, TheUltimateAtStageThreeNeedsNoMeterButARunningTimer) {
    Start(14, 0);
    Run(2);
    LastBoss& b = Boss(0);
    for (int i = 0; i < 3; ++i) b.OnScriptMessage(Message(2, 1.0f).View());
    F(0).magic = 0;
    BattleState& battle = GetBattleState();
    battle.timer = 0;
    F(0).ChangeAction("Stand0");
    EXPECT_EQ(0, b.CheckGroundSpecialCommands(*F(0).PlayerInput(), -1)) << "not at timer 0";
    EXPECT_EQ(0, b.specialMoveMark);
    battle.timer = 60;
    Forget();
    // No button is pressed: at stage 3 the ground check starts the ultimate by itself once the
    // timer runs.
    Run(3);
    EXPECT_TRUE(Visited(0, "DNhsp3")) << Trace(0);
    EXPECT_EQ(1, b.specialMoveMark) << "the ultimate-used flag";
    EXPECT_EQ(0, F(0).magic);
    RunUntil(0, "Stand0");
    EXPECT_EQ(ActionKey("Stand0"), F(0).actionKey);
    Run(1);  // the deferred exit
    EXPECT_EQ(0, b.powerStage) << "leaving the ultimate resets the power";
    EXPECT_TRUE(F(0).colorLayers[5].active);
    EXPECT_FLOAT_EQ(0.2f, F(0).colorLayers[5].b);
    Run(1);
    EXPECT_FLOAT_EQ(1.2f, Aura(0).Scale());
    EXPECT_EQ(1, Aura(0).Emitter(0).colourBank);
}

TEST_F(DNightDuel, TheRoundStartAttachesTheBossAuraAndMessagesReachIt) {
    Start(0, 14);
    // Found without running a frame, since the recorder was in place for the second harness start.
    const recfx::Record* aura = Recorder::Instance().LastCreated(DNight::kBossAuraEffect);
    ASSERT_NE(nullptr, aura);
    EXPECT_EQ(&F(1).effects, aura->list);
    EXPECT_EQ(0, Boss(1).specialMoveMark);
    Boss(1).OnScriptMessage(Message(3, 1.0f).View());
    ASSERT_EQ(1u, aura->params.size());
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.0f}), aura->params[0]);
    // Raises the boss to stage 1, which makes the next message's burst 573 + 1 = 574.
    Boss(1).OnScriptMessage(Message(2, 1.0f).View());
    Boss(1).OnScriptMessage(Message(4, 0.0f).View());
    ASSERT_EQ(1u, Recorder::Instance().BurstLog().size());
    const auto& [number, e] = Recorder::Instance().BurstLog()[0];
    EXPECT_EQ(574, number) << "burst 573 + stage";
    EXPECT_FLOAT_EQ(F(1).position[1] + 10.0f, e.position[1]);
    EXPECT_FLOAT_EQ(2.0f, e.scale[0]);
    ActionKey own, other;
    F(1).GetAppearActionNames(own, other);
    EXPECT_EQ(ActionKey("Appear1"), own);
    EXPECT_EQ(ActionKey("AperBoss"), other);
}

// A launcher keeps the standing boss on its feet; in the air it goes up;
// a heated-up attacker launches it as anybody.
TEST_F(DNightDuel, GroundLaunchersStaggerTheStandingBoss) {
    Start(0, 14);
    Run(5);
    F(1).magic = 3000;
    auto launch = [&](const char* expectedReaction) {
        Forget();
        Close(0, 7.0f);
        // Forward and X, with the direction taken from the attacker's facing.
        Press(0, 0, F(0).facing != 0 ? "RX" : "LX");
        Press(0, 2, "-");
        bool reacted = false;
        for (int i = 0; i < 40 && !reacted; ++i) {
            Run(1);
            const std::string a = Name(F(1).actionKey);
            // A prefix test: the loop ends at the first action beginning with "dg", whichever
            // reaction it is, and the expected one is checked afterwards.
            reacted = a.rfind("dg", 0) == 0;
        }
        EXPECT_TRUE(Visited(1, expectedReaction)) << Trace(0) << "| " << Trace(1);
        // Both are back on a stand before the next launch. The log is kept until then, so the
        // later check for "dgup" covers the recovery too.
        RunUntil(1, "Stand0");
        RunUntil(0, "Stand0");
    };
    launch("dg1");
    EXPECT_FALSE(Visited(1, "dgup")) << Trace(1);
    HeatUp(0);
    ASSERT_TRUE(F(0).actionFlag.Test(FighterBit::HeatUp));
    launch("dgup");
}

TEST_F(DNightDuel, RevivalEndsWithTheMotion) {
    Start(0, 14);
    Run(5);
    // Cleared first, because the loop below waits for this flag to become nonzero.
    GetBattleState().revivalDone = 0;
    CharaEvent e;
    e.type = CharaEventType::BossRevival;
    harness->Manager()->OnCharaEvent(e);
    // Both actions change inside the event call, before a frame is run.
    EXPECT_EQ(ActionKey("LstBsWit"), F(0).actionKey);
    EXPECT_EQ(ActionKey("DNRevive"), F(1).actionKey);
    int frames = 0;
    while (GetBattleState().revivalDone == 0 && frames < 200) {
        Run(1);
        ++frames;
    }
    EXPECT_EQ(1, GetBattleState().revivalDone);
    EXPECT_TRUE(F(1).IsMotionEnd()) << "done once the motion ended";
    EXPECT_GE(frames, 88) << "the revival's motion is 90 frames";
    EXPECT_LE(frames, 93);
}

}  // namespace
