// Helpers of the player manager tests: a fighter that logs what the manager
// asks of it, and a manager holding two of them as if they had been loaded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actor/CharaEvent.h"
#include "actor/HitDetect.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/BattleState.h"

namespace mgrtest {

// Drops zero bytes instead of stopping at the first one, so the padding of a short name never
// reaches the text the tests compare.
inline std::string KeyText(const ActionKey& k) {
    std::string s;
    for (uint8_t c : k.name)
        if (c) s += static_cast<char>(c);
    return s;
}

class ProbeFighter : public PlayerTask {
public:
    // The log is borrowed, not owned: it may be null, which silences the fighter, and otherwise it
    // must outlive it.
    ProbeFighter(int32_t kind, std::vector<std::string>* log) : PlayerTask(kind, nullptr, nullptr, 0), log_(log) {}

    void ReadInput() override { Log("input"); }
    void UpdateCommandInput() override { Log("command"); }
    void InitForRound() override { Log("init"); }
    void StopControl() override { Log("stop"); }
    void OnRoundLostHook() override { Log("lost"); }
    void ChangeAction(ActionKey key) override { Log("action " + KeyText(key)); }
    void GetWinActionName(ActionKey& out, int32_t kind) override { out = ActionKey(kind ? "win1" : "win0"); }
    void GetAppearActionNames(ActionKey& own, ActionKey& forOpponent) override {
        own = appear;
        forOpponent = wish;
    }
    bool IsBoss() const override { return boss; }
    // Not an override: tests cast it to CharaHandler and store it in actionHandler, which is valid
    // only on an object that really is a ProbeFighter.
    void Handler() { Log("handler"); }

    ActionKey appear, wish;
    bool boss = false;

private:
    void Log(const std::string& what) {
        // The side is read at each call and counted from 0, so side 1 logs as "2P ...". A fighter
        // must get its side before anything is logged.
        if (log_) log_->push_back(std::to_string(side + 1) + "P " + what);
    }
    std::vector<std::string>* log_;
};

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GetGameState().mode = GameMode::Versus;
        kdcs::GetKDCSInfo().playerSide = 0;
        SetStageClampOff(false);
        SetScreenClampOff(false);
        manager.reset(PlayerManagerTask::Create(nullptr, nullptr, PlayerManagerTask::kManagerLevel));
        ASSERT_NE(nullptr, manager);
        // The last argument comes back as the result, so 7 is expected here.
        ASSERT_EQ(7, manager->SetPlayerEntry(0, 0, 0, 0, 7));
        manager->SetPlayerEntry(1, 1, 0, 1, 0);
        for (int p = 0; p < 2; ++p) {
            f[p] = std::make_unique<ProbeFighter>(p, &log);
            f[p]->side = p;
            f[p]->device = p;
            f[p]->position[0] = p == 0 ? -10.0f : 10.0f;
            f[p]->facing = p == 0 ? 1 : 0;
            // The manager gets a plain pointer; ownership stays with f.
            manager->fighters[p].fighter = f[p].get();
        }
        // A second loop, because each fighter points at the other and both must exist first.
        for (int p = 0; p < 2; ++p) {
            f[p]->opponent = f[1 - p].get();
            f[p]->target = f[1 - p].get();
        }
    }
    void TearDown() override {
        // The manager goes first, so it never holds pointers to fighters already destroyed.
        manager.reset();
        f[0].reset();
        f[1].reset();
        GetBattleState() = BattleState{};
        GetGameState() = GameState{};
        SetStageClampOff(false);
        SetScreenClampOff(false);
    }
    // Word 0 carries the code and word 1 the argument, the layout the manager's event handling
    // reads.
    CharaEvent Event(uint32_t type, int32_t code, int32_t arg = 0) const {
        CharaEvent e;
        e.type = type;
        e.SetI(0, code);
        e.SetI(1, arg);
        return e;
    }
    // Declared before the fighters that point to it: members are destroyed in reverse order, so
    // the log outlives them.
    std::vector<std::string> log;
    std::unique_ptr<PlayerManagerTask> manager;
    std::unique_ptr<ProbeFighter> f[2];
};

}  // namespace mgrtest
