// Two fighters with input records for driving the defence and throw
// handlers frame by frame; the test stands in for the script end
// (passEnded) and for the stun and hit-stop count-downs of the late update.
#pragma once

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "actor/ActionTable.h"
#include "actor/AttackRecord.h"
#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "app/BattleState.h"

namespace deftest {

// Input masks of the default layout.
namespace In {
enum : uint32_t {
    Up = 1u << 0, Down = 1u << 1, Left = 1u << 2, Right = 1u << 3,
    B = 1u << 6, A = 1u << 7, Gachi = 1u << 11,
};
}

class DefFighter : public PlayerTask {
public:
    using PlayerTask::PlayerTask;
    const KeyMap& InputKeyMap() const override { return kButtonPresets[0]; }
    void SpawnMoveDustEffect() override { ++dust; }
    void SpawnThrowEscapeEffect() override { ++escapes; }
    void PlayVoice(int32_t id, bool) override { voices.push_back(id); }
    int32_t GetVoiceId(int32_t situation) override { return 100 + situation; }
    std::string Action() const { return std::string(actionKey.Text()); }

    int32_t dust = 0, escapes = 0;
    std::vector<int32_t> voices;
};

inline AttackRecord MakeAttack(int32_t level, float power, uint32_t flags) {
    AttackRecord r{};
    LoadAttackDefaults(level, &r);
    r.power = power;
    r.flags = flags;
    r.level = level;
    return r;
}

// a (device 0) stands at -10 facing +x, d (device 1) at +10 facing -x.
class DefenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SortCommonActionTable();
        PlayerTask::BindGuardActions();
        PlayerTask::BindMoveActions();
        PlayerTask::BindDefenceAndThrowActions();
    }
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GetGameOptions().rules.damageLevel = 1;
        GetGameOptions().rules.ruleSwitch = 0;
        GameStateMode() = 7;
        for (CGameInput& r : GetGameInputs().records) r.Clear();
        for (DefFighter* f : {&a, &d}) {
            const int32_t kind = f == &a ? 0 : 1;
            f->~DefFighter();
            new (f) DefFighter(kind, nullptr, nullptr, 0);
        }
        Place(a, -10.0f, 1, 0);
        Place(d, 10.0f, 0, 1);
        a.opponent = &d;
        a.target = &d;
        d.opponent = &a;
        d.target = &a;
    }
    void TearDown() override {
        GetBattleState() = BattleState{};
        ResetCharaEvents();
    }
    static void Place(DefFighter& f, float x, int32_t facing, int32_t side) {
        f.position[0] = x;
        f.facing = facing;
        f.side = f.device = side;
        f.SetParamF(CharaParam::Defence, 1.0f);
        f.magic = 0;
        f.magicMax = 3000;
    }
    static CGameInput& Feed(PlayerTask& f, uint32_t held) {
        CGameInput& r = GetGameInputs().Record(GameInputs::kPlayerGroup, f.device);
        r.ShiftMasks();
        r.UpdateMasks(held, true);
        r.MakeSideRelative(f);
        r.PushHistory(f);
        return r;
    }
    // A change of action as a command makes it; its script has not ended.
    static void Go(PlayerTask& f, ActionKey key) {
        f.ChangeAction(key);
        f.scriptState.passEnded = 0;
    }
    // A frame on which the script ends, and the next frame's deferred exit.
    static void FrameEnded(PlayerTask& f) {
        f.scriptState.passEnded = 1;
        f.CallActionHandler();
        f.scriptState.passEnded = 0;
        f.RunDeferredExit();
    }
    // The late update's count-downs.
    static void CountDown(PlayerTask& f) {
        if (f.stunCount > 0) --f.stunCount;
        if (f.hitStop > 0) --f.hitStop;
        f.forcedStep = 0;
    }
    static void Hit(const AttackRecord& r, PlayerTask& defender, CharaTask* attacker) {
        defender.OnReceiveHit(&r, nullptr, attacker);
        defender.ApplyReceivedHit();
    }

    DefFighter a{0, nullptr, nullptr, 0};
    DefFighter d{1, nullptr, nullptr, 0};
};

}  // namespace deftest
