// Dwarf in the duel harness: the spinning throws (four loops, the motion
// 1 % faster each frame), the spin's guards against a bad growth or target,
// the stick-rotation duel won by four mashes and lost by a missed window,
// the carry to the stage edge, no forward step, the heavy landing, the
// story battle's count of damaging "DWsp4A" hits.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/HitDetect.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "engine/NextCloth.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"
#include "fighters/Dwarf.h"
#include "tests/fighters/ClassDuel.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

class DwarfDuel : public classduel::ClassDuel {
protected:
    void StartDwarf() {
        Start(Dwarf::kCharaIndex, 0, false, true);
        w = dynamic_cast<Dwarf*>(&F(0));
        ASSERT_NE(nullptr, w);
        Run(2);
    }
    // Runs until the Dwarf is in action (at most frames); the frames run.
    int RunUntil(const char* action, int frames) {
        // Returns the number of frames run, 0 if the action was already on. A result below the
        // limit proves that the action was reached. A result equal to the limit leaves it open, so
        // callers then look at actionKey themselves.
        int n = 0;
        while (w->actionKey != ActionKey(action) && n < frames) {
            Run(1);
            ++n;
        }
        return n;
    }
    Dwarf* w = nullptr;
};

TEST_F(DwarfDuel, SpinningThrowsLoopFourTimesSpeedingUp) {
    StartDwarf();
    {
        SCOPED_TRACE("one rotation and C grabs; forward and C in heat-up is the heat-up grab");
        w->magic = 0;
        const char* dirs[4] = {"R", "D", "L", "U"};
        // The four directions stand two frames apart and make one full turn. The last one is still
        // held when C joins it on frame 8.
        for (int k = 0; k < 4; ++k) Press(0, 2 * k, dirs[k]);
        Press(0, 8, "UC");
        Press(0, 10, "-");
        Forget();
        Run(10);
        // The grab's start clears the input record.
        EXPECT_TRUE(Visited(0, "DWsp1Cct")) << Trace(0);
        EXPECT_EQ(0, w->aVersion);
        EXPECT_EQ(0, w->heatUpGrab);
        Run(40);
        w->ChangeAction("Stand0");
        F(1).ChangeAction("Stand0");
        Run(5);
        w->magic = 5000;
        w->StartHeatup();
        // The long time keeps heat-up from running out while the input is played, as the heat-up
        // grab needs it.
        w->heatUpTime = 100000;
        Forget();
        Press(0, 0, "R");
        Press(0, 2, "RC");
        Press(0, 4, "-");
        Run(4);
        EXPECT_TRUE(Visited(0, "DWsp991")) << Trace(0);
        EXPECT_EQ(1, w->heatUpGrab);
        w->EndHeatup(1);
        Run(40);
        w->ChangeAction("Stand0");
        F(1).ChangeAction("Stand0");
        Run(5);
    }
    // The plain and the heat-up grab run through the same three stages under different action
    // names, so one body checks both. opponentLoop is the reaction the opponent must hold while
    // being spun.
    struct Case {
        int32_t heatUpGrab;
        const char* start;
        const char* loop;
        const char* end;
        const char* opponentLoop;
    };
    for (const Case& c : {Case{0, "DWsp1t", "DWsp1tlp", "DWsp1end", "sdmgdw12"},
                          Case{1, "DWsp992", "DWsp993", "DWsp994", "sdgdw992"}}) {
        SCOPED_TRACE(c.start);
        Forget();
        // Set by hand, so that the throw can be started from its own action without the input or
        // the heat-up. The flag tells the two versions apart when the loop ends.
        w->heatUpGrab = c.heatUpGrab;
        w->ChangeAction(c.start);
        RunUntil(c.loop, 60);
        ASSERT_EQ(ActionKey(c.loop), w->actionKey) << Trace(0);
        EXPECT_EQ(ActionKey(c.opponentLoop), F(1).actionKey);
        EXPECT_EQ(Dwarf::kLoops, w->targetLoops);
        // The motion speed by frame: 1.01 to the frame's power, on both.
        std::vector<float> speeds;
        while (w->actionKey == ActionKey(c.loop) && speeds.size() < 400) {
            Run(1);
            // The action is looked at again after the frame. On the frame that leaves the loop the
            // speed is already back to 1, and recording it would break the series checked below.
            if (w->actionKey == ActionKey(c.loop)) {
                speeds.push_back(w->spinSpeed);
                EXPECT_FLOAT_EQ(w->spinSpeed, w->speed);
                // Both fighters must play at the same speed, or the thrown one's motion would
                // drift away from the thrower's.
                EXPECT_FLOAT_EQ(w->spinSpeed, F(1).speed);
            }
        }
        EXPECT_EQ(ActionKey(c.end), w->actionKey) << Trace(0);
        EXPECT_EQ(Dwarf::kLoops, w->loopCount);
        ASSERT_GT(speeds.size(), 10u);
        for (size_t i = 1; i < speeds.size(); ++i) EXPECT_NEAR(speeds[i - 1] * 1.01f, speeds[i], 1e-4f) << i;
        // The first recorded speed already holds one step, so the last of n is 1.01 to the power
        // n, for example about 2.007 after 70 frames. More than 10 entries are required above, so
        // one step too many or too few would be off by at least 0.011, which the tolerance of 0.01
        // still catches.
        EXPECT_NEAR(std::pow(1.01f, float(speeds.size())), speeds.back(), 1e-2f);
        EXPECT_EQ(1.0f, w->speed) << "speeds back to 1 at the end";
        EXPECT_EQ(1.0f, F(1).speed);
        RunUntil("Stand0", 80);
        F(1).ChangeAction("Stand0");
        Run(5);
    }
    {
        SCOPED_TRACE("a growth that is no positive finite number counts as 1, the speed stays in 1/64..64");
        // The growth multiplies the speed on each frame, so a single NaN would spread to every
        // later speed. NaN also fails every ordered comparison, so a plain test for zero or less
        // does not catch it.
        for (float g : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
            EXPECT_EQ(1.0f, Dwarf::SafeGrowth(g)) << g;
        // The arguments are the target of loops, the first speed, the growth per frame and the
        // score the duel asks for. A first speed of 100 is cut to 64 by the setup itself, and the
        // step to 64 * 1000 is cut to 64 again.
        w->SetUpSpin(4, 100.0f, 1000.0f, 4);
        EXPECT_EQ(Dwarf::kMaxSpin, w->spinSpeed);
        w->SpinStep();
        EXPECT_EQ(Dwarf::kMaxSpin, w->spinSpeed);
        // The lower bound likewise: a step with growth 0.001 cannot take the speed below 1/64, so
        // the motion never comes to a halt.
        w->SetUpSpin(4, 1e-9f, 0.001f, 4);
        w->SpinStep();
        EXPECT_EQ(Dwarf::kMinSpin, w->spinSpeed);
        // A target of 0 ends at the first loop's end.
        w->heatUpGrab = 0;
        w->ChangeAction("DWsp1tlp");
        w->SetUpSpin(0, 1.0f, 1.0f, 4);
        w->loopCount = 0;
        EXPECT_LT(RunUntil("DWsp1end", 40), 40);
        EXPECT_EQ(1, w->loopCount);
        RunUntil("Stand0", 80);
        F(1).ChangeAction("Stand0");
        Run(5);
    }
}

// Two rotations within the last loop earn a point and one loop more.
TEST_F(DwarfDuel, TheRotationDuel) {
    StartDwarf();
    // missAt is the number of the window left without input, counted from 0. As -1 matches no
    // window, that pass mashes in each of them.
    for (int missAt : {-1, 1}) {
        SCOPED_TRACE(missAt < 0 ? "every window mashed" : "the second window missed");
        // Each point earned adds one loop to the target. Four points on four loops give 8 loops
        // when every window is mashed. With the second window missed only one point is earned, and
        // the spin ends after 5.
        w->SetUpSpin(Dwarf::kLoops, 1.0f, Dwarf::kSpinGrowth, Dwarf::kDuelScore);
        w->ChangeAction("DWhsp24");
        int windows = 0;
        bool pressing = false;
        for (int i = 0; i < 800 && w->actionKey == ActionKey("DWhsp24"); ++i) {
            // pressing limits the input to one series per window. Without it the seven directions
            // would be queued again on each frame until the point is counted.
            if (w->mashWindow && !w->mashedThisLoop && !pressing) {
                if (windows++ != missAt) {
                    // Seven directions, one per frame, pass twice through R, D and L, which is
                    // enough for two rotations. Neutral follows on frame 7, so nothing stays held
                    // into the next loop.
                    const char* dirs[7] = {"R", "D", "L", "U", "R", "D", "L"};
                    for (int k = 0; k < 7; ++k) Press(0, k, dirs[k]);
                    Press(0, 7, "-");
                }
                // Set for the missed window as well, so that it is counted once and not again on
                // its next frame.
                pressing = true;
            }
            // Ready for the next window once this one has shut or has earned its point.
            if (!w->mashWindow || w->mashedThisLoop) pressing = false;
            Run(1);
        }
        // A won and a lost duel end in the same action and give the opponent the same reaction.
        // Only duelSuccess and the counts tell them apart.
        EXPECT_EQ(ActionKey("DWhsp25"), w->actionKey);
        if (missAt < 0) {
            EXPECT_EQ(1, w->duelSuccess);
            EXPECT_EQ(Dwarf::kDuelScore, w->duelScore);
            EXPECT_EQ(Dwarf::kLoops + Dwarf::kDuelScore, w->loopCount);
        } else {
            EXPECT_EQ(0, w->duelSuccess);
            EXPECT_EQ(1, w->duelScore);
            EXPECT_EQ(Dwarf::kLoops + 1, w->loopCount);
        }
        EXPECT_EQ(ActionKey("hdmgdw23"), F(1).actionKey);
        Press(0, 0, "-");
        RunUntil("Stand0", 120);
        w->ChangeAction("Stand0");
        F(1).ChangeAction("Stand0");
        Run(5);
    }
}

TEST_F(DwarfDuel, CarryNoForwardStepAndHeavyLanding) {
    StartDwarf();
    {
        SCOPED_TRACE("the carry");
        struct Case {
            float fromEdge;
            const char* next;
        };
        // The harness's camera stands still: the screen would hold the carry.
        SetScreenClampOff(true);
        // The two cases lie on either side of the carry's limit: 10 from the edge goes straight to
        // the final throw, 40 has to be carried there first.
        for (const Case& c : {Case{10.0f, "DWsp3Ct3"}, Case{40.0f, "DWsp3Ct2"}}) {
            SCOPED_TRACE(c.fromEdge);
            w->facing = 1;
            // The stage edge is at x = 60 here, so the Dwarf starts at 50 or at 20, facing it.
            w->position[0] = 60.0f - c.fromEdge;
            F(1).position[0] = w->position[0] + 3.0f;  // caught in front
            w->ChangeAction("DWsp3Ct1");
            Forget();
            RunUntil(c.next, 40);
            EXPECT_EQ(ActionKey(c.next), w->actionKey) << Trace(0);
            if (std::string(c.next) == "DWsp3Ct2") {
                Run(1);
                EXPECT_TRUE(Visited(1, "sdmgdw32")) << Trace(1);
                const float x = w->position[0];
                // Carried: the opponent goes along on the Dwarf's back, so
                // the screen holds neither.
                for (int i = 0; i < 90 && w->actionKey == ActionKey("DWsp3Ct2"); ++i) {
                    F(1).position[0] = w->position[0] - 2.0f;
                    Run(1);
                }
                EXPECT_EQ(ActionKey("DWsp3Ct3"), w->actionKey);
                EXPECT_GT(w->position[0], x) << "the carry moves forward";
                // The carry ends as soon as the distance left is below kCarryEdge, not at the edge
                // itself.
                EXPECT_LT(GetDistanceToStageEdge(w), Dwarf::kCarryEdge);
            }
            Run(1);
            EXPECT_TRUE(Visited(1, "sdmgdw33")) << Trace(1);
            RunUntil("Stand0", 80);
            F(1).ChangeAction("Stand0");
            w->position[0] = -10.0f;
            Run(5);
        }
        SetScreenClampOff(false);
    }
    // Four single points with a tip each on the generated skeleton.
    ASSERT_NE(nullptr, w->GetModelManager());
    ASSERT_NE(nullptr, w->GetModelManager()->Cloth());
    EXPECT_EQ(8, w->GetModelManager()->Cloth()->GetNodeCount());
    EXPECT_FALSE(w->CanForwardStep());
    EXPECT_TRUE(w->IsHeavyWalker());
    {
        SCOPED_TRACE("a heat-up change restarts the walk");
        w->position[0] = -10.0f;
        w->facing = 1;
        // Forward stays held until the restart has been checked, because letting go would end the
        // walk.
        Press(0, 0, "R");
        Run(1);
        w->ChangeAction("FWalk");
        Run(6);
        EXPECT_EQ(ActionKey("FWalk"), w->actionKey);
        EXPECT_EQ(0, w->walkHeatUp);
        // The length of the first walk, taken before heat-up begins. It has to be at least 5,
        // since the restarted walk gets only about two free frames and its count must come out
        // lower.
        const uint32_t walked = w->actionFrameCount;
        EXPECT_GE(walked, 5u);
        w->magic = 5000;
        w->StartHeatup();
        ASSERT_TRUE(w->actionFlag.Test(FighterBit::HeatUp));
        // Starting heat-up stops the fighters for a while. The wait is bounded and has to be over
        // before the walk can take notice of the change.
        for (int i = 0; i < 60 && w->IsFighterStopped(); ++i) Run(1);
        Run(2);
        Press(0, 0, "-");
        EXPECT_EQ(ActionKey("FWalk"), w->actionKey);
        EXPECT_LT(w->actionFrameCount, walked) << "the walk started again";
        EXPECT_EQ(1, w->walkHeatUp);
        w->EndHeatup(1);
        w->ChangeAction("Stand0");
        Run(2);
    }
    {
        SCOPED_TRACE("silent in story mode in the fifth colour");
        const int32_t mode = GameStateMode(), colour = GameStateSelections()[0].colour;
        GameStateMode() = GameMode::Story;
        // Colours count from 0, so 4 is the fifth. Colour 0 is the counter-check that the same
        // call does sound in story mode.
        for (int32_t c : {4, 0}) {
            GameStateSelections()[0].colour = c;
            // Stopped first, so that a voice left from earlier cannot pass for the one requested
            // here.
            w->StopVoices();
            w->PlayVoice(0, false);
            EXPECT_EQ(c != 4, w->IsVoicePlaying(0)) << c;
        }
        w->StopVoices();
        GameStateMode() = mode;
        GameStateSelections()[0].colour = colour;
    }
    {
        SCOPED_TRACE("heavy landing");
        // Every entry holds the same short sound. With 150 of them the landing's sound number has
        // a wave behind it. pack is declared before bank and therefore outlives it.
        std::vector<kit::Bytes> waves(150, kit::MakeWave16(kit::WaveLayout{}, std::vector<int16_t>(4410, 1000)));
        kit::Bytes pack = kit::MakeSoundBank(waves);
        CNextSoundBank bank;
        ASSERT_EQ(0, bank.Create(nullptr, 0, pack.data(), pack.size(), 32));
        CNextSoundBank* kept = GetCommonSoundBank();
        SetCommonSoundBank(&bank);
        ClearCharaEvents();
        // The recorder's log runs on through the test, so its length is kept here. The entry at
        // this index is then the first one added by the landing.
        const size_t before = recfx::Recorder::Instance().CommonLog().size();
        w->SpawnLandingEffect();
        // The former bank goes back in before any assertion can leave the test, since bank is a
        // local. The sound check below asks bank directly and does not need it installed.
        SetCommonSoundBank(kept);
        // With no event queued this becomes null, and the assertion fails before anything is read
        // through it.
        const CharaEvent* shake = GetCharaEventCount() ? GetCharaEvent(0) : nullptr;
        ASSERT_NE(nullptr, shake);
        EXPECT_EQ(CharaEventType::ScreenShake, shake->type);
        EXPECT_EQ(2, shake->I(0));
        EXPECT_FLOAT_EQ(0.5f, shake->F(2));
        EXPECT_EQ(5, shake->I(3));
        const auto& log = recfx::Recorder::Instance().CommonLog();
        ASSERT_GT(log.size(), before);
        EXPECT_EQ(Dwarf::kLandingEffect, log[before].effectNo);
        EXPECT_FLOAT_EQ(w->position[0], log[before].position[0]);
        EXPECT_TRUE(bank.IsPlaying(Dwarf::kLandingSound));
        ClearCharaEvents();
    }
}

TEST_F(DwarfDuel, ThreeDamagingLowThrowsInAStoryBattleMarkTheResult) {
    StartDwarf();
    const int32_t mode = GameStateMode();
    const int32_t selected = kdcs::GetKDCSInfo().playerSide;
    auto hit = [&] {
        // The record stays zeroed: the cases below vary only the mode, the selected side and the
        // action.
        HitRecord h{};
        w->OnHitLanded(h);
    };
    struct Case {
        const char* what;
        int32_t mode, selected;
        const char* action;
    };
    // Only the selected side's "DWsp4A" in a story battle counts.
    for (const Case& c : {Case{"arcade", GameMode::ArcadeSide0, 0, "DWsp4A"}, Case{"other side", GameMode::Story, 1, "DWsp4A"},
                          Case{"other action", GameMode::Story, 0, "DWsp1Cct"}}) {
        GameStateMode() = c.mode;
        kdcs::GetKDCSInfo().playerSide = c.selected;
        w->ChangeAction(c.action);
        for (int i = 0; i < 4; ++i) hit();
        EXPECT_EQ(0, w->storyThrows) << c.what;
        EXPECT_EQ(0u, w->featFlags & Dwarf::kStoryThrowFlag) << c.what;
    }
    GameStateMode() = GameMode::Story;
    kdcs::GetKDCSInfo().playerSide = 0;
    w->ChangeAction("DWsp4A");
    w->featFlags = 0;
    hit();
    hit();
    EXPECT_EQ(2, w->storyThrows);
    EXPECT_EQ(0u, w->featFlags & Dwarf::kStoryThrowFlag) << "two are not enough";
    // The count outlives the round.
    w->InitForRound();
    w->ChangeAction("DWsp4A");
    hit();
    EXPECT_EQ(3, w->storyThrows);
    EXPECT_EQ(Dwarf::kStoryThrowFlag, w->featFlags & Dwarf::kStoryThrowFlag);
    // The flag is wiped by hand so that a second marking would show. A further hit must leave both
    // the count and the flag alone.
    w->featFlags = 0;
    hit();
    EXPECT_EQ(3, w->storyThrows) << "the count stops at three";
    EXPECT_EQ(0u, w->featFlags & Dwarf::kStoryThrowFlag) << "and marks only once";
    // Mode and side are global and would otherwise carry over into later tests.
    GameStateMode() = mode;
    kdcs::GetKDCSInfo().playerSide = selected;
    w->ChangeAction("Stand0");
}

// The carry (41236+D) and the hold (23623+B) entered by input on a standing
// opponent in mid-stage: each ends, with both fighters back on their feet
// and the opponent's life taken. The still camera of the harness holds the
// carry on the screen, so it can never reach the stage edge there.
TEST_F(DwarfDuel, CarryAndHoldEndAndTakeLife) {
    StartDwarf();
    // The directions use keypad digits for a fighter facing right: 4 is back, 2 down, 6 forward.
    // This is why the Dwarf is turned to the right before each input.
    struct Case {
        const char* dirs;
        const char* button;  // X is the D button
        const char* first;  // the Dwarf's action once the opponent is caught
        const char* last;   // the opponent's last scripted reaction
    };
    for (const Case& c : {Case{"41236", "X", "DWsp3Ct1", "sdmgdw33"}, Case{"23623", "B", "DWhsp13", "hdmgdw13"}}) {
        SCOPED_TRACE(c.dirs);
        w->ChangeAction("Stand0");
        F(1).ChangeAction("Stand0");
        w->facing = 1;
        F(1).facing = 0;
        w->position[0] = -2.0f;
        F(1).position[0] = 2.0f;
        // Refilled for each throw, so that the loss checked at the end comes from this throw
        // alone.
        F(1).life = F(1).lifeMax;
        w->magic = 5000;
        Run(2);
        Forget();
        Motion(0, c.dirs, c.button);
        const int limit = 900;
        int n = 0;
        bool caught = false;
        for (; n < limit; ++n) {
            Run(1);
            // The catch is remembered once seen. Both fighters also stand before the throw begins,
            // so without it the loop would end on its first frame and prove nothing.
            caught = caught || w->actionKey == ActionKey(c.first);
            if (caught && w->actionKey == ActionKey("Stand0") && F(1).actionKey == ActionKey("Stand0")) break;
        }
        ASSERT_TRUE(caught) << Trace(0);
        // Leaving by the break keeps n below the limit, so n equal to the limit means the throw
        // never ended.
        EXPECT_LT(n, limit) << Trace(0) << "| " << Trace(1);
        EXPECT_TRUE(Visited(1, c.last)) << Trace(1);
        EXPECT_LT(F(1).life, F(1).lifeMax) << "the throw takes life";
        Run(5);  // the actions' exits run on the next frame
    }
}

}  // namespace
