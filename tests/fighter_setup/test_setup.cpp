// The fighter's set-up (owned objects, life and magic by game mode, the
// fighter flag) and its round reset (placement, meters, control, requests).
#include <gtest/gtest.h>

#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/Heatup.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "actor/PlayerTask.h"
#include "text/CockpitFont.h"
#include "records/ConfigRecord.h"
#include "app/KeyDisplay.h"
#include "app/GameState.h"
#include "records/LevelInfo.h"
#include "records/ModeInfo.h"
#include "records/TrainingInfo.h"
#include "battle/BattleModules.h"
#include "battle/ComboCounter.h"
#include "engine/NextRandom.h"
#include "engine/NextTask.h"

namespace {

// Two fighters in a task manager (which owns them), with a resource and a
// model each, linked as opponents.
class FighterSetupTest : public ::testing::Test {
protected:
    // The shared state is put back before the fighters are built, and the generator gets a fixed
    // seed, so the voice channel draws repeat from run to run.
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GetGameState().mode = GameMode::Versus;
        kdcs::GetKDCSInfo().playerSide = 0;
        kdcs::sr::GetSrInfo().Reset();
        GetConfig().block = common::SettingRecord{};
        for (int32_t& w : GetGameState().sessionWords) w = 0;
        RandomSeed(1234);
        SetRandomDrawCounter(0);
        RegisterBattleModules();
        manager = CNextTaskManager::Create(nullptr, "setup");
        ASSERT_NE(nullptr, manager);
        // The manager passed in owns the fighters, so there is no delete here; the opponents are
        // linked afterwards because both must exist first.
        for (int s = 0; s < 2; ++s) f[s] = new PlayerTask(s, manager, nullptr, TaskPriority(100));
        f[0]->opponent = f[1];
        f[1]->opponent = f[0];
    }
    void TearDown() override {
        // Releasing the manager ends the fighters too, so f must not be used after this; the
        // resources and models they point to are fixture members and outlive them.
        manager->Release();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GetGameState().mode = 0;
        kdcs::sr::GetSrInfo().Reset();
    }
    // Setup reads the game mode and settings when it is called, so a test writes those first.
    // Tests with a table call this again for each case on the same two fighters, and the checks
    // rely on Setup overwriting what the case before left.
    void SetupBoth() {
        for (int s = 0; s < 2; ++s) {
            PlayerSetup ps;
            ps.side = s;
            ps.device = s;
            ps.resource = &resources[s];
            ps.model = &models[s];
            f[s]->Setup(ps);
        }
    }

    CNextTaskManager* manager = nullptr;
    PlayerTask* f[2] = {};
    PlayerResource resources[2];
    PlayerModel models[2];
};

TEST_F(FighterSetupTest, SetupBindsTheRecordAndCreatesTheOwnedObjects) {
    SetupBoth();
    for (int s = 0; s < 2; ++s) {
        PlayerTask& p = *f[s];
        EXPECT_EQ(s, p.side);
        EXPECT_EQ(s, p.device);
        EXPECT_EQ(&resources[s], p.resource);
        EXPECT_EQ(&models[s], p.model);
        EXPECT_EQ(&p, models[s].owner) << "the model's owner becomes the fighter";
        ASSERT_NE(nullptr, p.heatupTask);
        auto* aura = dynamic_cast<HeatupTask*>(p.heatupTask);
        ASSERT_NE(nullptr, aura);
        EXPECT_EQ(0, aura->Visible()) << "the aura starts stopped";
        auto* combo = dynamic_cast<CComboCounter*>(p.comboCounter);
        ASSERT_NE(nullptr, combo);
        EXPECT_EQ(s, combo->GetSide());
        ASSERT_NE(nullptr, p.levelled);
        ASSERT_NE(nullptr, p.levelLess);
        EXPECT_EQ(1, p.levelled->HasLevels());
        EXPECT_EQ(0, p.levelLess->HasLevels());
        EXPECT_EQ(p.levelLess, &p.GetLevelInfo()) << "level queries go to the level-less record";
        EXPECT_NE(nullptr, p.collisionView.viewer);
        EXPECT_EQ(1.0f, p.frameStep);
        EXPECT_EQ(1.0f, p.speed);
    }
}

// In training the player's side puts its status text and key display into
// the draw list; the dummy's side, and every side in other modes, do not.
TEST_F(FighterSetupTest, TrainingTextScenesJoinTheDrawListOnThePlayersSide) {
    struct Case {
        int32_t mode;
        bool shown[2];
    } cases[] = {{GameMode::Training, {true, false}}, {GameMode::Versus, {false, false}}};
    for (const Case& c : cases) {
        GetGameState().mode = c.mode;
        GetTrainingInfo().Reset();
        // The table assumes the dummy on side 1, which makes side 0 the player's; ASSERT stops the
        // test if the reset gives anything else.
        ASSERT_EQ(1, GetTrainingInfo().GetDummyPlayer());
        // The list head is declared outside the inner loop, so it outlives each fighter; the
        // fighter's end at the close of its pass has to take its scenes out again.
        CNextSceneManager head;
        for (int s = 0; s < 2; ++s) {
            PlayerTask p(s, nullptr, &head, TaskPriority(100));
            PlayerSetup ps;
            ps.side = s;
            ps.device = s;
            p.Setup(ps);
            int inserted = 0;
            for (CNextScene* n = head.GetNext(); n; n = n->GetNext()) {
                // Only the fighter's own text and key scenes are counted, so other entries in the
                // list do not matter here; a shown side has both, hence the 2 below.
                const bool mine = n == p.trainingText.font || n == p.trainingText.keys;
                if (!mine) continue;
                ++inserted;
                EXPECT_EQ(TaskPriority(23) + 256, n->GetPriority());
            }
            EXPECT_EQ(c.shown[s] ? 2 : 0, inserted) << "mode " << c.mode << " side " << s;
            if (c.shown[s]) {
                EXPECT_EQ(16, p.trainingText.font->Capacity());
            }
        }
        EXPECT_EQ(nullptr, head.GetNext()) << "the scenes leave the list with their fighter";
    }
    GetTrainingInfo().Reset();
}

// No Setup here: the values are those the constructor leaves, such as speed 0, which Setup turns
// into 1.
TEST_F(FighterSetupTest, ConstructorResetsTheFighterWords) {
    PlayerTask& p = *f[0];
    EXPECT_EQ(240, p.heatUpLength);
    for (float r : p.nearRanges) EXPECT_EQ(-1.0f, r);
    EXPECT_EQ(0.0f, p.speed);
    EXPECT_EQ(1.0f, p.bossPowerFactor);
    EXPECT_EQ(1.0f, p.bossSuperPowerFactor);
    EXPECT_EQ(0, p.fighterFlag);
    EXPECT_EQ(0, p.voiceChannel);
}

// Life and magic by game mode; the level-less record gives tension max 3000.
TEST_F(FighterSetupTest, LifeAndMagicByMode) {
    struct Case {
        int32_t mode;
        int32_t magic[2];  // -1: magicMax
    } cases[] = {
        {GameMode::Versus, {0, 0}},
        {GameMode::ArcadeSide0, {0, 0}},
        {GameMode::TimeAttack, {-1, -1}},
    };
    for (const Case& c : cases) {
        GetGameState().mode = c.mode;
        for (PlayerTask* p : f) {
            // Life starts at 3 and magic at 123, values no row expects, so the results must have
            // been written by Setup: life is filled to 700, magic emptied, or filled to 3000 in
            // time attack.
            p->lifeMax = 700;
            p->life = 3;
            p->magic = 123;
        }
        SetupBoth();
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(700, f[s]->life) << "mode " << c.mode << " side " << s;
            EXPECT_EQ(3000, f[s]->magicMax) << "the level record's tension maximum, mode " << c.mode;
            EXPECT_EQ(c.magic[s] < 0 ? f[s]->magicMax : c.magic[s], f[s]->magic) << "mode " << c.mode << " side " << s;
        }
    }
}

// The word times 1000 is held between 0 and the maximum: 2 gives 2000, 4 would give 4000 and stops
// at 3000, -2 would give -2000 and stops at 0.
TEST_F(FighterSetupTest, StoryMagicIsThousandTimesTheGaugeWordCapped) {
    GetGameState().mode = GameMode::Story;
    struct Case {
        int32_t gauge, magic;
    } cases[] = {{0, 0}, {1, 1000}, {2, 2000}, {3, 3000}, {4, 3000}, {9, 3000}, {-2, 0}};
    for (int local = 0; local < 2; ++local) {
        kdcs::GetKDCSInfo().playerSide = local;
        for (const Case& c : cases) {
            GetGameState().sessionWords[PlayerTask::kStoryGaugeWord + local] = c.gauge;
            // The other side's word is 2 in every case. Were the wrong word read, the local side
            // would show 2000; were the other side filled too, it would not be at 0.
            GetGameState().sessionWords[PlayerTask::kStoryGaugeWord + 1 - local] = 2;
            SetupBoth();
            EXPECT_EQ(3000, f[local]->magicMax);
            EXPECT_EQ(c.magic, f[local]->magic) << "gauge " << c.gauge << " local side " << local;
            EXPECT_EQ(0, f[1 - local]->magic) << "the other side starts empty";
            EXPECT_EQ(f[local]->lifeMax, f[local]->life);
        }
    }
}

TEST_F(FighterSetupTest, SurvivalRunTakesTheKeptLifeAndMagic) {
    GetGameState().mode = GameMode::Survival;
    kdcs::sr::SurvivalRecord& kept = *kdcs::sr::GetSrInfo().GetRecord();
    kdcs::sr::GetSrInfo().record.wins[2] = 3;  // a run is on
    // A kept value is used as it is from 0 up to the maximum; outside that range the maximum is
    // taken, so -1 gives 800 life while 0 stays 0.
    struct Case {
        int32_t keptLife, keptMagic, life, magic;
    } cases[] = {
        {250, 1200, 250, 1200},
        {-1, -5, 800, 3000},     // negative: the maxima
        {900, 3001, 800, 3000},  // above the maxima: the maxima
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The record's own maximum of 1000 is above the fighter's 800, so the row with 900 shows
        // that the limit is the fighter's lifeMax.
        kept.health.maximum = 1000;
        kept.health.value = c.keptLife;
        kept.fighterWord = c.keptMagic;
        for (PlayerTask* p : f) {
            // In this mode lifeMax is worked out again from the base life, so the 500 written next
            // must turn into 800.
            p->SetParamI(CharaParam::BaseLife, 800);
            p->lifeMax = 500;
            p->magic = 77;
        }
        SetupBoth();
        EXPECT_EQ(800, f[0]->lifeMax) << "life factor 1 x base life";
        EXPECT_EQ(c.life, f[0]->life) << "kept life " << c.keptLife;
        EXPECT_EQ(3000, f[0]->magicMax);
        EXPECT_EQ(c.magic, f[0]->magic) << "kept magic " << c.keptMagic;
        EXPECT_EQ(f[1]->lifeMax, f[1]->life);
        EXPECT_EQ(0, f[1]->magic);
    }
}

TEST_F(FighterSetupTest, SurvivalWithoutARunStartsFresh) {
    GetGameState().mode = GameMode::Survival;
    for (PlayerTask* p : f) p->life = 1;
    SetupBoth();
    for (PlayerTask* p : f) {
        EXPECT_EQ(p->lifeMax, p->life);
        EXPECT_EQ(0, p->magic);
    }
}

// The flag is the setting's value copied as it is, 3 for side 0 and 5 for side 1. Of the modes
// listed, only the two ArcadeSide1 ones give side 1 its own. The rows with two zeros come after
// rows that set the flag, so Setup must also clear it.
TEST_F(FighterSetupTest, FighterFlagFromTheSettingsByMode) {
    GetConfig().block.p1Invincible = 3;
    GetConfig().block.p2Invincible = 5;
    struct Case {
        int32_t mode, flag0, flag1;
    } cases[] = {
        {GameMode::Story, 3, 0},  {GameMode::Survival, 3, 0},     {GameMode::TimeAttack, 3, 0},
        {GameMode::ArcadeSide0, 3, 0}, {GameMode::ArcadeSide1, 3, 5}, {GameMode::ArcadeSide1Challenged, 3, 5},
        {GameMode::Versus, 0, 0}, {GameMode::ArcadeSide0Challenged, 0, 0},
    };
    for (const Case& c : cases) {
        GetGameState().mode = c.mode;
        SetupBoth();
        EXPECT_EQ(c.flag0, f[0]->fighterFlag) << "mode " << c.mode;
        EXPECT_EQ(c.flag1, f[1]->fighterFlag) << "mode " << c.mode;
    }
}

// --- round reset -------------------------------------------------------------

TEST_F(FighterSetupTest, RoundResetPlacesEachSideAndStopsControl) {
    SetupBoth();
    for (PlayerTask* p : f) {
        p->position[0] = 33.0f;
        p->position[1] = 4.0f;
        p->velocity[0] = 2.0f;
        p->velocity[1] = -1.0f;
        p->facing = 1 - p->side;
        p->workPositionSet = 1;
        p->actionFlag.Assign(FighterBit::Airborne | FighterBit::HeatUp);
        p->jumpFlag.Assign(0x14);
        p->stunCount = 9;
        p->hitStop = 4;
        p->freeze = 2;
        p->risingMark = 2;
        p->InitForRound();
    }
    // Side 0 stands at -10 with facing 1, side 1 at 10 with facing 0, so the two look at each
    // other across the centre.
    const struct {
        float x;
        int32_t facing;
    } expect[2] = {{-10.0f, 1}, {10.0f, 0}};
    for (int s = 0; s < 2; ++s) {
        PlayerTask& p = *f[s];
        EXPECT_EQ(expect[s].x, p.position[0]) << "side " << s;
        EXPECT_EQ(0.0f, p.position[1]);
        EXPECT_EQ(expect[s].facing, p.facing) << "side " << s;
        EXPECT_EQ(0, p.workPositionSet);
        EXPECT_EQ(p.position[0], p.workPosition[0]);
        EXPECT_EQ(0.0f, p.velocity[0]);
        EXPECT_EQ(0.0f, p.velocity[1]);
        // Compared as a whole word, so a leftover Airborne or HeatUp bit would fail the check as
        // well.
        EXPECT_EQ(FighterBit::OutOfControl, p.actionFlag.value) << "only the control stop is left";
        EXPECT_EQ(0u, p.jumpFlag.value);
        // The mask looks at two bits alone: 0x10 must be on and 0x20 off, whatever the others
        // hold.
        EXPECT_EQ(0x10u, p.stageClampFlag.value & 0x30u);
        EXPECT_EQ(0x10u, p.screenClampFlag.value & 0x30u);
        EXPECT_EQ(0, p.stunCount + p.hitStop + p.freeze);
        EXPECT_EQ(0, p.risingMark) << "jump count";
        EXPECT_EQ(ActionKey{"Stand0"}, p.actionKey);
        EXPECT_EQ(0x7fffffff, p.tintPriority);
        EXPECT_EQ(1, p.scaleBlendLength);
        EXPECT_EQ(1.0f, p.speed);
    }
}

// The mode is changed without a new Setup, because InitForRound reads it itself. Life goes back to
// 600 in each mode listed but survival, where the 120 left is carried into the next round.
TEST_F(FighterSetupTest, RoundResetMetersAndLife) {
    SetupBoth();
    struct Case {
        int32_t mode;
        bool refills;
    } cases[] = {{GameMode::Versus, true}, {GameMode::Story, true}, {GameMode::TimeAttack, true},
                 {GameMode::Survival, false}};
    for (const Case& c : cases) {
        GetGameState().mode = c.mode;
        PlayerTask& p = *f[0];
        p.param.tension().max = 1001;
        p.param.tension().Set(17);
        p.param.guts().Set(300);
        p.param.stun().Set(200);
        p.lifeMax = 600;
        p.life = 120;
        p.magic = 900;
        p.InitForRound();
        EXPECT_EQ(500, p.param.tension().value) << "half the maximum, rounded down";
        EXPECT_EQ(0, p.param.guts().value);
        EXPECT_EQ(0, p.param.stun().value);
        EXPECT_EQ(c.refills ? 600 : 120, p.life) << "mode " << c.mode;
        EXPECT_EQ(900, p.magic) << "magic carries over";
    }
}

TEST_F(FighterSetupTest, RoundResetClearsRequestsAndHitRecords) {
    SetupBoth();
    PlayerTask& p = *f[0];
    p.SetKeptRequest(KeptRequest::DamageReaction, ActionKey{"dmg"});
    p.nextActionKey = ActionKey{"AtS"};
    p.landingAction = ActionKey{"NJLand"};
    p.guardHitAction = ActionKey{"gdstand1"};
    p.attackId = 7;
    p.landedHit.valid = 1;
    p.receivedHit.valid = 1;
    p.storedHit.valid = 1;
    p.receivedHit.other = f[1];
    p.actionSpeed = 0.5f;
    p.throwLockout = 3;
    p.superCount = 2;
    p.InitForRound();
    // Only one slot was filled by name, but all of them are checked, the pending marks included.
    for (int i = 0; i < KeptRequest::kCount; ++i) {
        EXPECT_TRUE(p.keptRequests[i].Empty()) << "slot " << i;
        EXPECT_EQ(0, p.keptPending[i]);
    }
    EXPECT_TRUE(p.nextActionKey.Empty());
    EXPECT_TRUE(p.landingAction.Empty());
    EXPECT_TRUE(p.guardHitAction.Empty());
    EXPECT_EQ(-1, p.attackId);
    EXPECT_EQ(0, p.landedHit.valid + p.receivedHit.valid + p.storedHit.valid);
    // The pointer to the other fighter is dropped along with the valid mark, so a stale record
    // cannot lead back to the opponent.
    EXPECT_EQ(nullptr, p.receivedHit.other);
    EXPECT_EQ(1.0f, p.actionSpeed);
    EXPECT_EQ(0, p.throwLockout);
    EXPECT_EQ(0, p.superCount);
    EXPECT_EQ(6, p.pendingVoiceKind);
}

// Against the computer, it takes the side opposite playerSide: local side 1 in survival gives side
// 0 to it. With two players and in training neither side is marked. The flag is written on each
// reset, so the Versus row clears the 1 left by the time attack row.
TEST_F(FighterSetupTest, ComputerControlByMode) {
    SetupBoth();
    struct Case {
        int32_t mode, localSide, cpu0, cpu1;
    } cases[] = {
        {GameMode::ArcadeSide0, 0, 0, 1},   {GameMode::ArcadeSide1, 1, 1, 0},
        {GameMode::VersusComputer, 0, 0, 1}, {GameMode::VersusComputer, 1, 1, 0},
        {GameMode::Survival, 1, 1, 0},      {GameMode::Story, 0, 0, 1},
        {GameMode::TimeAttack, 1, 1, 0},    {GameMode::Versus, 0, 0, 0},
        {GameMode::ArcadeTwoPlayers, 0, 0, 0}, {GameMode::Training, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GetGameState().mode = c.mode;
        kdcs::GetKDCSInfo().playerSide = c.localSide;
        for (PlayerTask* p : f) p->InitForRound();
        EXPECT_EQ(c.cpu0, f[0]->cpuControlled) << "mode " << c.mode << " local " << c.localSide;
        EXPECT_EQ(c.cpu1, f[1]->cpuControlled) << "mode " << c.mode << " local " << c.localSide;
    }
}

// The new channel must lie in 0 to 2 and differ from the last one, so a round may need more than
// one draw; the counter is therefore only required to grow. Six rounds in a row make a pass by
// chance less likely.
TEST_F(FighterSetupTest, RoundResetPicksANewVoiceChannelFromTheGameGenerator) {
    SetupBoth();
    PlayerTask& p = *f[0];
    for (int round = 0; round < 6; ++round) {
        const int32_t before = p.voiceChannel;
        const uint32_t draws = GetRandomDrawCounter();
        p.InitForRound();
        EXPECT_NE(before, p.voiceChannel);
        EXPECT_GE(p.voiceChannel, 0);
        EXPECT_LT(p.voiceChannel, 3);
        EXPECT_GT(GetRandomDrawCounter(), draws) << "each draw is counted";
    }
}

}  // namespace
