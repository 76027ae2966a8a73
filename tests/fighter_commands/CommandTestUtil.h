// Helpers of the command-check tests: two fighters facing each other on the
// default button layout, whose input records are fed frame by frame, and a
// log of the actions they start.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "records/TrainingInfo.h"
#include "app/BattleState.h"

namespace cmdtest {

// Input masks of the default layout (A 7, B 6, C 4, D 5, GACHI 11, Appeal 9).
namespace In {
enum : uint32_t {
    Up = 1u << 0, Down = 1u << 1, Left = 1u << 2, Right = 1u << 3,
    C = 1u << 4, D = 1u << 5, B = 1u << 6, A = 1u << 7, Appeal = 1u << 9, Gachi = 1u << 11,
};
}

class CmdFighter : public PlayerTask {
public:
    using PlayerTask::PlayerTask;

    const KeyMap& InputKeyMap() const override { return kButtonPresets[0]; }
    bool CanHeatUp() override { return heatUpOpen; }
    // Stands in for the heat-up start, which closes throws for 5 frames.
    void StartHeatup() override {
        ++heatUps;
        throwLockout = 5;
    }
    int32_t CheckGroundSpecialCommands(CGameInput&, int32_t allowed) override {
        specialArgs.push_back(allowed);
        return groundSpecial;
    }
    int32_t CheckAirSpecialCommands(CGameInput&, int32_t allowed) override {
        specialArgs.push_back(allowed);
        return airSpecial;
    }
    // The light attacks in their first frames: the attack-start window and
    // the throw buffer open, every command but the throw ignored.
    void ChangeAction(ActionKey key) override {
        PlayerTask::ChangeAction(key);
        started.push_back(std::string(key.Text()));
        if (key == ActionKey("AtS") || key == ActionKey("AtB")) {
            attackStartWindow = 3;
            throwBuffer = 1;
            ignoreCommand.Assign(~0x80u);
        }
    }
    std::string Action() const { return std::string(actionKey.Text()); }

    bool heatUpOpen = false;
    int heatUps = 0;
    int32_t groundSpecial = 0, airSpecial = 0;
    std::vector<int32_t> specialArgs;
    std::vector<std::string> started;
};

struct ChainReset {
    ChainReset() {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GameStateMode() = GameMode::Versus;
        GetTrainingInfo().Reset();
        for (CGameInput& r : GetGameInputs().records) r.Clear();
    }
};

// a (device 0) stands at -10 facing +x, d (device 1) at +10 facing -x; each
// is the other's opponent and target.
class CommandTest : public ::testing::Test {
protected:
    CommandTest() {
        a.opponent = &d;
        d.opponent = &a;
        a.target = &d;
        d.target = &a;
        a.position[0] = -10.0f;
        d.position[0] = 10.0f;
        a.facing = 1;
        d.facing = 0;
        a.side = a.device = 0;
        d.side = d.device = 1;
        a.magic = d.magic = 0;
        a.magicMax = d.magicMax = 3000;
    }
    void TearDown() override {
        GetBattleState() = BattleState{};
        GameStateMode() = GameMode::Versus;
        GetTrainingInfo().Reset();
    }

    static CGameInput& Record(PlayerTask& f) { return GetGameInputs().Record(GameInputs::kPlayerGroup, f.device); }
    // The input step of one frame, without the command check.
    static CGameInput& Feed(PlayerTask& f, uint32_t held) {
        CGameInput& r = Record(f);
        r.ShiftMasks();
        r.UpdateMasks(held, true);
        r.MakeSideRelative(f);
        r.PushHistory(f);
        return r;
    }
    // One frame: input step, then the command check.
    static void Frame(PlayerTask& f, uint32_t held) {
        Feed(f, held);
        f.UpdateCommandInput();
    }

    ChainReset reset_;
    CmdFighter a{0, nullptr, nullptr, 0};
    CmdFighter d{1, nullptr, nullptr, 0};
};

}  // namespace cmdtest
