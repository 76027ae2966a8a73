// Whole battles through the battle screen: the attract demo's hand-over, a
// two-player match decided by two knock-outs, training's round reset, equal
// hashes at two window sizes, and the online exit with a fake peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/BattleState.h"
#include "app/GameState.h"
#include "battle/BattleNames.h"
#include "battle/BattleNet.h"
#include "battle/RoundManager.h"
#include "battle/VSMain.h"
#include "tools/battle/BattleHarness.h"

namespace {

// What Play gathers from one battle. The start values lie outside the expected results: a timerMin
// still at 1000 means the fight was never reached, so a check for exactly 100 also proves that it
// was. There is a hash for every step but a state only for frames with a battle screen, so the two
// lists can differ in length.
struct RunResult {
    std::vector<uint64_t> hashes;
    std::vector<int32_t> states;         // the battle screen's state per frame
    std::set<int32_t> roundStates;       // every round-manager state seen
    int32_t handedOver = -1;
    int32_t matchResult = -1;
    int32_t exitKind = -1;
    int32_t demoFrames = 0;
    int32_t demoFramesAtFadeOut = -1;  // when the fight first left for the fade-out
    int32_t maxRoundWins = 0;
    int32_t timerMin = 1000;
    int32_t roundResets = 0;
};

RunResult Play(duel::BattleConfig config, const duel::InputScript* script, uint32_t frames) {
    config.stagingDir = KD_TEST_STAGING;
    RunResult run;
    duel::BattleHarness h(config);
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return its result.
    EXPECT_TRUE(h.Start(&error)) << error;
    h.SetInput(script);
    int32_t lastRoundState = -1;
    for (uint32_t f = 0; f < frames && h.HandedOver() < 0; ++f) {
        run.hashes.push_back(h.Step());
        const VSMain* b = h.Battle();
        if (!b) continue;
        run.states.push_back(b->GetState());
        run.exitKind = b->GetExitKind();
        run.demoFrames = b->GetDemoFrames();
        // Only the first frame in state 7 is recorded; the check for a negative value keeps later
        // fade-out frames from overwriting it.
        if (b->GetState() == 7 && run.demoFramesAtFadeOut < 0) run.demoFramesAtFadeOut = b->GetDemoFrames();
        const BattleState& s = GetBattleState();
        // The highest value is kept, so a later reset of the battle state can't hide a result that
        // was reached.
        run.matchResult = std::max(run.matchResult, s.matchResult);
        run.maxRoundWins = std::max({run.maxRoundWins, s.roundWins[0], s.roundWins[1]});
        if (b->GetState() == 6) run.timerMin = std::min(run.timerMin, s.timer);
        if (const RoundManager* r = b->GetRoundManager()) {
            // The round manager can pass through several states within one frame, and asking once
            // per frame would miss some. The log holds them, and the set absorbs entries that are
            // read again on later frames.
            int count = 0;
            const int32_t* log = r->StateLog(&count);
            for (int i = 0; i < count; ++i) run.roundStates.insert(log[i]);
            // Entries into state 22 are counted, not frames spent there, so the previous frame's
            // state has to differ.
            if (r->GetState() == 22 && lastRoundState != 22) ++run.roundResets;
            lastRoundState = r->GetState();
        }
    }
    run.handedOver = h.HandedOver();
    return run;
}

// Player 1 walks in and keeps attacking; player 2 stands.
duel::InputScript Beating(uint32_t frames) {
    duel::InputScript s;
    uint32_t mask = 0;
    uint32_t walk = 0;
    duel::ParseButtons("R", &walk);
    s.Hold(0, 0, walk);
    // A is held for 6 frames out of every 24 and then released, so that each attack is a fresh
    // press: down at 300, up at 306, down again at 324. Right stays held throughout to keep player
    // 1 close.
    for (uint32_t f = 300; f < frames; f += 24) {
        duel::ParseButtons("RA", &mask);
        s.Hold(f, 0, mask);
        s.Hold(f + 6, 0, walk);
    }
    return s;
}

TEST(Kdbattle, TheDemoHandsOverToTheRankingAfter2700Frames) {
    duel::BattleConfig config;
    // Without a script nobody presses anything, so only the demo's own clock can end it. The limit
    // of 4000 leaves room for the intro and the fades around the 2700 frames.
    const RunResult run = Play(config, nullptr, 4000);
    EXPECT_EQ(6, run.handedOver);
    EXPECT_EQ(VSMain::kDemoFrames + 1, run.demoFramesAtFadeOut) << "2700 frames, then one last gated frame";
    EXPECT_TRUE(run.roundStates.count(4)) << "the demo reaches the fight";
    EXPECT_EQ(100, run.timerMin) << "the demo's timer never runs";
}

TEST(Kdbattle, TwoKnockOutsDecideATwoPlayerMatch) {
    duel::BattleConfig config;
    config.demo = false;
    config.mode = 5;
    // Setting 1 needs two round wins, so the match must pass through a full round reset before it
    // is decided.
    config.rounds = 1;
    const duel::InputScript script = Beating(12000);
    const RunResult run = Play(config, &script, 12000);
    EXPECT_EQ(BattleState::kMatchSide0, run.matchResult);
    EXPECT_EQ(2, run.maxRoundWins);
    EXPECT_EQ(12, run.handedOver);
    // The winner keeps pressing A, which skips the winner banner.
    for (int32_t state : {0, 1, 2, 3, 4, 5, 7, 18, 21, 22})
        EXPECT_TRUE(run.roundStates.count(state)) << "round-manager state " << state;
    EXPECT_LT(run.timerMin, 100) << "the timer runs";
}

TEST(Kdbattle, TrainingHasNoIntroAndNoTimer) {
    duel::BattleConfig config;
    config.demo = false;
    config.mode = 9;
    const duel::InputScript script = Beating(8000);
    const RunResult run = Play(config, &script, 8000);
    // This 4 is a state of the battle screen. The round manager numbers its states separately, and
    // its own 4 is the fight.
    EXPECT_EQ(run.states.end(), std::find(run.states.begin(), run.states.end(), 4)) << "no intro";
    EXPECT_EQ(100, run.timerMin) << "no timer";
    EXPECT_FALSE(run.roundStates.count(1)) << "no round banner";
    EXPECT_FALSE(run.roundStates.count(13)) << "no winner banner";
    EXPECT_EQ(BattleState::kMatchOpen, run.matchResult) << "no round limit";
}

// With the dummy's life refill off, a knock-out in training resets the
// round at once: no winner banner, the match stays open and the fight goes on.
TEST(Kdbattle, TrainingKnockOutResetsTheRoundAtOnce) {
    duel::BattleConfig config;
    config.demo = false;
    config.mode = 9;
    config.trainingLifeRefill = 0;
    const duel::InputScript script = Beating(8000);
    const RunResult run = Play(config, &script, 8000);
    EXPECT_TRUE(run.roundStates.count(5)) << "a knock-out";
    EXPECT_TRUE(run.roundStates.count(18)) << "the round ends";
    // The first entry into state 22 belongs to the opening round, so a second one is needed to
    // show a restart.
    EXPECT_GE(run.roundResets, 2) << "the fight starts again after the knock-out";
    EXPECT_FALSE(run.roundStates.count(13)) << "no winner banner";
    EXPECT_EQ(BattleState::kMatchOpen, run.matchResult);
    EXPECT_EQ(-1, run.handedOver) << "training goes on";
}

TEST(Kdbattle, SparringHashesAreEqualAtTwoWindowSizes) {
    duel::BattleConfig config;
    config.demo = false;
    config.mode = 9;
    const uint32_t frames = 10000;
    // One script serves both runs, so the window size is the only difference between them.
    const duel::InputScript script = duel::InputScript::Sparring(frames, 7);
    const RunResult a = Play(config, &script, frames);
    config.windowWidth = 800;
    config.windowHeight = 600;
    const RunResult b = Play(config, &script, frames);
    // Both runs must have lasted the full length, or the comparison would cover less than
    // intended. The loop then stops at the first differing frame, which is where the runs part.
    ASSERT_EQ(frames, a.hashes.size());
    ASSERT_EQ(a.hashes.size(), b.hashes.size());
    for (size_t i = 0; i < a.hashes.size(); ++i) ASSERT_EQ(a.hashes[i], b.hashes[i]) << "frame " << i;
    // A hash that never changed would pass the comparison above without proving anything.
    EXPECT_NE(a.hashes.front(), a.hashes.back());
}

// A scripted session whose one switch, broken, drives both connection answers so that they can't
// contradict each other. Setup, leaving and results report done at once, so the battle never waits
// for those, and the counters record what it asked for.
class FakePeer : public IBattleNetSession {
public:
    bool IsHost() override { return true; }
    bool IsSetupDone() override { return true; }
    bool IsConnected() override { return !broken; }
    bool IsDisconnected() override { return broken; }
    void ClearDisconnected() override {}
    void SetReady() override {}
    void BeginDisconnect() override { ++goodbyes; }
    void DestroyNetwork() override { destroyed = true; }
    void Leave() override { ++leaves; }
    bool IsLeaveDone() override { return true; }
    void Finish() override {}
    bool HasResult() override { return true; }
    void ResetMatching() override {}
    void Update() override {}
    const char* PlayerName(int slot) override { return slot == 0 ? "Host\xC3\xA9" : "Client"; }

    bool broken = false;
    bool destroyed = false;
    int goodbyes = 0, leaves = 0;
};

TEST(Kdbattle, APeerThatBreaksRunsTheOnlineExit) {
    FakePeer peer;
    SetBattleNetSession(&peer);
    duel::BattleConfig config;
    config.demo = false;
    config.mode = 7;
    config.stagingDir = KD_TEST_STAGING;
    duel::BattleHarness h(config);
    std::string error;
    ASSERT_TRUE(h.Start(&error)) << error;
    std::vector<int32_t> states;
    int32_t exitKind = -1;
    bool namesChecked = false;
    for (int f = 0; f < 3000 && h.HandedOver() < 0; ++f) {
        h.Step();
        if (const VSMain* b = h.Battle()) {
            if (b->GetState() == 6 && !namesChecked) {
                // Both names over their plates, centred on 435 and 1280 - 435.
                namesChecked = true;
                const BattleNameText* names = b->GetNameText();
                EXPECT_NE(nullptr, names);
                // This skips the rest of the frame, including the break of the connection. As
                // namesChecked is already set, the next frame goes on to it.
                if (!names) continue;
                EXPECT_TRUE(names->IsEnabled());
                EXPECT_EQ(std::u16string(u"Host\u00E9"), names->Name(0)) << "UTF-8 names";
                EXPECT_EQ(std::u16string(u"Client"), names->Name(1));
                EXPECT_EQ(2, names->LineCount());
                EXPECT_FLOAT_EQ(435.0f, names->LineX(0));
                EXPECT_FLOAT_EQ(845.0f, names->LineX(1));
                EXPECT_EQ(1, names->LineSlot(1));
                for (int side = 0; side < 2; ++side) {
                    const CNextSquare& plate = b->GetNamePlate(side);
                    EXPECT_TRUE(plate.IsEnabled()) << side;
                    const NextScreenVertex* v = plate.Vertices();
                    // The first two vertices span the top edge, 310 wide. Centred on 435, that
                    // runs from 280 to 590.
                    EXPECT_FLOAT_EQ(310.0f, v[1].x - v[0].x) << side;
                    EXPECT_FLOAT_EQ(side == 0 ? 435.0f : 845.0f, (v[0].x + v[1].x) / 2) << side;
                    EXPECT_FLOAT_EQ(140.0f, v[0].y);
                    EXPECT_FLOAT_EQ(0.6f * names->FontHeight(), v[2].y - v[0].y);
                    EXPECT_EQ(0x60B0B0FFu, v[0].color);
                    EXPECT_EQ(0x309090A0u, v[3].color);
                }
            }
            // The connection breaks only after the name checks of the same frame, so those still
            // see a connected match.
            if (b->GetState() == 6) peer.broken = true;
            states.push_back(b->GetState());
            exitKind = b->GetExitKind();
        }
    }
    // The peer lives on this stack frame, so the global session pointer is cleared before it goes
    // out of scope.
    SetBattleNetSession(nullptr);
    EXPECT_TRUE(namesChecked);
    // Leave is called exactly once, although the peer stays broken for the rest of the run.
    EXPECT_EQ(1, peer.leaves);
    EXPECT_EQ(3, exitKind);
    EXPECT_NE(states.end(), std::find(states.begin(), states.end(), 7)) << "the exit fades out";
    EXPECT_EQ(28, h.HandedOver()) << "back to the matching menu";
    EXPECT_TRUE(peer.destroyed);
}

TEST(Kdbattle, APeerThatStaysConnectedHoldsTheHandOverAWhile) {
    // This peer never reports a disconnect, so only the battle's own wait limit can end state 8.
    FakePeer peer;
    SetBattleNetSession(&peer);
    duel::BattleConfig config;
    config.demo = false;
    config.mode = 7;
    config.stagingDir = KD_TEST_STAGING;
    duel::BattleHarness h(config);
    std::string error;
    ASSERT_TRUE(h.Start(&error)) << error;
    GetGameState().BattleCancel() = 1;  // straight to the hand-over
    int inHandOver = 0;
    for (int f = 0; f < 2000 && h.HandedOver() < 0; ++f) {
        h.Step();
        // The hand-over is tested again because Step may just have made it, and such a frame must
        // not be counted as waiting.
        if (const VSMain* b = h.Battle(); b && b->GetState() == 8 && h.HandedOver() < 0) ++inHandOver;
    }
    SetBattleNetSession(nullptr);
    EXPECT_EQ(VSMain::kGoodbyeFrames + 1, inHandOver) << "600 frames of waiting, then the hand-over frame";
    EXPECT_GE(h.HandedOver(), 0) << "then it goes on as disconnected";
    EXPECT_TRUE(peer.destroyed);
}

}  // namespace
