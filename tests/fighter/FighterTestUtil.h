// Helpers of the fighter tests: two plain fighters facing each other, a
// counting combo counter, and attack records from the level defaults.
#pragma once

#include <gtest/gtest.h>

#include <new>

#include "actor/AttackRecord.h"
#include "actor/CharaEvent.h"
#include "actor/CharaServices.h"
#include "actor/FighterDamage.h"
#include "actor/PlayerTask.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"

namespace fightertest {

// Counts hits and guards of the running combo; the scale count follows the
// hit count unless a test sets it.
struct CountingCombo : NullComboCounter {
    int32_t hits = 0, guards = 0, scale = -1, closed = 0;
    int32_t GetHits() const override { return hits; }
    void AddHit(uint32_t, int32_t) override { ++hits; }
    int32_t GetRunHits() const override { return scale >= 0 ? scale : hits; }
    void IncrementTally() override { ++guards; }
    int32_t GetTally() const override { return guards; }
    void ResetTally() override { guards = 0; }
    void EndCombo() override {
        ++closed;
        hits = 0;
    }
};

// An attack of a level with its defaults.
inline AttackRecord MakeAttack(int32_t level, float power, uint32_t flags) {
    AttackRecord r{};
    r.flags = flags;
    LoadAttackDefaults(level, &r);
    r.power = power;
    r.flags = flags;
    r.level = level;
    return r;
}

// a stands at -10 facing +x, d at +10 facing -x; each is the other's
// opponent and target; defence 1, guts grade 0, damage level 1; neither
// reads an input record.
class FighterTest : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GetGameOptions().rules.damageLevel = 1;
        GameStateMode() = 7;
        Fresh();
    }
    // Both fighters and counters as new, placed and linked.
    void Fresh() {
        a.~PlayerTask();
        new (&a) PlayerTask(0, nullptr, nullptr, 0);
        d.~PlayerTask();
        new (&d) PlayerTask(1, nullptr, nullptr, 0);
        aCombo = CountingCombo{};
        dCombo = CountingCombo{};
        Link(a, d);
        a.position[0] = -10.0f;
        d.position[0] = 10.0f;
        a.facing = 1;
        d.facing = 0;
        for (PlayerTask* f : {&a, &d}) {
            // No input record: the tests set the guard posture themselves.
            f->device = -1;
            f->SetParamF(CharaParam::Defence, 1.0f);
            f->SetParamI(CharaParam::GutsGrade, 0);
            f->magic = 0;
            f->magicMax = 3000;
        }
        a.side = 0;
        d.side = 1;
        a.comboCounter = &aCombo;
        d.comboCounter = &dCombo;
    }
    void TearDown() override {
        GetBattleState() = BattleState{};
        ResetCharaEvents();
    }
    static void Link(PlayerTask& x, PlayerTask& y) {
        x.opponent = &y;
        y.opponent = &x;
        x.target = &y;
        y.target = &x;
    }
    // The hit as hit detection records it, then the received-hit phase.
    void Hit(const AttackRecord& r, PlayerTask& defender, CharaTask* attacker) {
        defender.OnReceiveHit(&r, nullptr, attacker);
        defender.ApplyReceivedHit();
    }

    PlayerTask a{0, nullptr, nullptr, 0};
    PlayerTask d{1, nullptr, nullptr, 0};
    CountingCombo aCombo, dCombo;
};

}  // namespace fightertest
