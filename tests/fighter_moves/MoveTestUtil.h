// A fighter for driving the movement, jump and attack handlers without a
// script: the test stands in for the script end (passEnded) and counts the
// effects the handlers ask for.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "actor/CharaServices.h"
#include "actor/PlayerTask.h"
#include "records/GameOptions.h"
#include "app/GameServices.h"
#include "app/GameStateWords.h"
#include "app/BattleState.h"
#include "scriptc/KroFormat.h"

namespace movetest {

struct RunHitCounter : NullComboCounter {
    int32_t cleared = 0;
    void ClearRunHits() override { ++cleared; }
};

class MoveFighter : public PlayerTask {
public:
    using PlayerTask::PlayerTask;

    void SpawnJumpEffect(int32_t kind, int32_t high) override {
        ++jumpEffects;
        jumpKind = kind;
        jumpHigh = high;
    }
    void SpawnLandingEffect() override { ++landingEffects; }
    void SpawnMoveDustEffect() override { ++dust; }
    int32_t GetMaxJumpCount() override { return maxJumps; }
    bool IsHeavyWalker() override { return heavy; }
    // The player manager's reserved pose, taken at once while set.
    int32_t TakeReservedAction() override {
        if (reservedAction.Empty()) return 0;
        SwitchAction(reservedAction);
        return 1;
    }

    int32_t jumpEffects = 0, jumpKind = -1, jumpHigh = -1;
    int32_t landingEffects = 0, dust = 0;
    int32_t maxJumps = 1;
    bool heavy = false;
};

class MovesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PlayerTask::BindMoveActions(); }

    void SetUp() override {
        CharaChain::Reset();
        GetBattleState() = BattleState{};
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = 7;
        f = std::make_unique<MoveFighter>(0, nullptr, nullptr, 0);
        o = std::make_unique<MoveFighter>(1, nullptr, nullptr, 0);
        f->opponent = o.get();
        o->opponent = f.get();
        f->target = o.get();
        o->target = f.get();
        f->side = 0;
        o->side = 1;
        f->facing = 1;
        o->facing = 0;
        f->comboCounter = &combo;
        f->SetParamF(CharaParam::WalkForward, 0.3f);
        f->SetParamF(CharaParam::WalkBack, 0.2f);
    }
    void TearDown() override {
        f.reset();
        o.reset();
        GetBattleState() = BattleState{};
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = 7;
    }

    static void Rules(int32_t ruleSwitch, int32_t mode) {
        GetGameOptions().rules.ruleSwitch = ruleSwitch;
        GameStateMode() = mode;
    }

    // A change of action as the script or a command makes it; the new
    // action's script has not ended.
    void Go(ActionKey key) {
        f->ChangeAction(key);
        f->scriptState.passEnded = 0;
    }
    void Frame() { f->CallActionHandler(); }
    // A frame on which the action's script runs to its end.
    void FrameEnded() {
        f->scriptState.passEnded = 1;
        f->CallActionHandler();
        f->scriptState.passEnded = 0;
    }
    std::string Action() const { return std::string(f->actionKey.Text()); }

    // The script instructions that set the jump values and the base gravity.
    void SetBaseJump(int32_t set, float vUp, float fX, float fUp, float bX, float bUp) {
        uint8_t b[24];
        const float v[5] = {vUp, fX, fUp, bX, bUp};
        std::memcpy(b, &set, 4);
        std::memcpy(b + 4, v, sizeof v);
        Run(kro::OpSetBaseJump, b, sizeof b);
    }
    void SetBaseGravity(float g) {
        uint8_t b[20] = {};
        const int32_t kind = 4;
        std::memcpy(b, &kind, 4);
        std::memcpy(b + 4, &g, 4);
        Run(kro::OpBaseSetValue, b, sizeof b);
    }
    void Run(uint32_t opcode, const uint8_t* bytes, uint32_t size) {
        ScriptParams p;
        p.bytes = bytes;
        p.opcode = opcode;
        p.size = size;
        (f.get()->*CharaTask::GetCommand(opcode))(p);
    }

    std::unique_ptr<MoveFighter> f, o;
    RunHitCounter combo;
};

}  // namespace movetest
