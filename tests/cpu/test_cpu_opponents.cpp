// The computer opponent against players who do not come forward: in a
// battle against the computer at the normal difficulty, each class knocks
// out an idle, a retreating, a crouching and a guarding player within the
// first round, with time to spare, and lands hits doing it. And in training
// (life refilled) each class's computer enters its special and projectile
// commands, the charged ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "records/GameMode.h"
#include "tools/battle/BattleHarness.h"
#include "tools/duel/DuelHarness.h"

namespace {

enum class Player { Idle, Retreating, Crouching, Guarding };

const char* Name(Player p) {
    switch (p) {
        case Player::Idle: return "idle";
        case Player::Retreating: return "retreating";
        case Player::Crouching: return "crouching";
        case Player::Guarding: return "guarding";
    }
    return "?";
}

// What the player holds this frame: away from the computer is "back"
// whichever side it stands on.
uint32_t PlayerMask(Player kind, const PlayerTask& self, const PlayerTask& cpu) {
    uint32_t back = 0, down = 0;
    duel::ParseButtons(self.position[0] < cpu.position[0] ? "L" : "R", &back);
    duel::ParseButtons("D", &down);
    switch (kind) {
        case Player::Idle: return 0;
        case Player::Retreating: return back;
        case Player::Crouching: return down;
        case Player::Guarding: return back | down;
    }
    return 0;
}

struct Outcome {
    bool knockedOut = false;
    int32_t timerAtKnockOut = -1;
    int32_t hitsTaken = 0;  // frames the player was newly hurt
    uint32_t frames = 0;
};

// Player side 0 (the dummy's class) against the computer on side 1.
Outcome Fight(int32_t cpuClass, int32_t playerClass, Player kind) {
    duel::BattleConfig config;
    config.stagingDir = KD_TEST_STAGING;
    config.demo = false;
    config.mode = GameMode::VersusComputer;
    config.character[0] = playerClass;
    config.character[1] = cpuClass;
    config.seed = 0x2468u + static_cast<uint32_t>(cpuClass) * 31u + static_cast<uint32_t>(kind);
    duel::BattleHarness h(config);
    std::string error;
    Outcome out;
    EXPECT_TRUE(h.Start(&error)) << error;
    duel::InputScript script;
    h.SetInput(&script);
    int32_t lastLife = -1;
    // A round lasts 100 timer units of about a second: the limit leaves room
    // for the fight's introduction.
    constexpr uint32_t kFrameLimit = 7000;
    for (uint32_t f = 0; f < kFrameLimit && h.HandedOver() < 0; ++f) {
        PlayerManagerTask* m = GetBattleState().playerManager;
        PlayerTask* p = m ? m->GetFighter(0) : nullptr;
        PlayerTask* c = m ? m->GetFighter(1) : nullptr;
        if (p && c) script.Hold(h.FrameNumber(), 0, PlayerMask(kind, *p, *c));
        h.Step();
        out.frames = f + 1;
        if (!p || !c) continue;
        if (lastLife >= 0 && p->life < lastLife) ++out.hitsTaken;
        lastLife = p->life;
        if (p->life <= 0) {
            out.knockedOut = true;
            out.timerAtKnockOut = GetBattleState().timer;
            break;
        }
        // A round decided otherwise (on time, or the computer beaten).
        if (GetBattleState().roundWins[0] + GetBattleState().roundWins[1] > 0) break;
    }
    return out;
}

class CpuAgainstPassivePlayers : public ::testing::TestWithParam<int32_t> {};

TEST_P(CpuAgainstPassivePlayers, KnocksOutEveryKindOfPlayerWellInsideTheRound) {
    const int32_t cpuClass = GetParam();
    for (Player kind : {Player::Idle, Player::Retreating, Player::Crouching, Player::Guarding}) {
        const Outcome o = Fight(cpuClass, 0, kind);
        EXPECT_TRUE(o.knockedOut) << "class " << cpuClass << " against a " << Name(kind) << " player, "
                                  << o.hitsTaken << " hits in " << o.frames << " frames";
        EXPECT_GE(o.timerAtKnockOut, 10) << "class " << cpuClass << " against a " << Name(kind)
                                         << " player: the knock-out comes with time to spare (frame " << o.frames
                                         << ")";
        EXPECT_GE(o.hitsTaken, 3) << "class " << cpuClass << " against a " << Name(kind) << " player";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, CpuAgainstPassivePlayers, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Class" + std::to_string(info.param);
                         });

// Each class's special moves as the actions their commands start (supers
// and heat-up moves aside): on the ground motions, charges (Souryo's and the
// Captain's back-forward and down-up, Souryo's held D) and projectiles; in
// the air Hime's, the Wizard's, the Ninja's, Odile's and the Dancer's, the
// Ninja's from his cling (his stars) included.
const std::vector<std::vector<std::string>> kSpecials = {
    {"YUsp1", "YUsp2", "YUsp3A", "YUsp3C", "YUsp6"},                                  // Yusya
    {"HIsp1", "HIsp2", "HIsp5A", "HIsp5C", "HIsp8", "HIsp4A", "HIsp4C"},  // Hime
    {"SOsp1A", "SOsp1C", "SOsp3A", "SOsp3C", "SOsp8A", "SOsp8C", "SOsp7C"},           // Souryo
    {"WIsp01A", "WIsp01C", "WIsp04A", "WIsp04C", "WIsp08BS", "WIsp08DS", "WIsp10B", "WIsp10D"},  // Wizard
    {"ASsp11A", "ASsp2A", "ASsp2C", "ASsp5A", "ASsp5C"},                              // Assassin
    {"GUsp1B", "GUsp1D", "GUsp2A", "GUsp2C", "GUsp3A", "GUsp3C"},                     // Gunner
    {"DAsp3", "DAsp4", "DAsp11"},  // Dancer
    {"CAsp1A", "CAsp1C", "CAsp2B", "CAsp2D", "CAsp5", "CAsp6"},                       // Captain
    {"NIsp1", "NIsp3", "NIsp4", "NIsp501", "NIsp801", "NIsp6", "NIsp2", "NIsp901", "NIsp10", "NIsp11", "NIsp12"},  // Ninja
    {"DWsp3A", "DWsp4A"},                                                             // Dwarf
    {"DNsp1A", "DNsp5A", "DNsp6A", "DNsp6C", "DNsp9"},                                // DNight
    {"NEsp01A", "NEsp01C"},                                                           // Necro
    {"ODsp1A", "ODsp1C", "ODsp3A", "ODsp3C", "ODsp9A", "ODsp9C", "ODsp4A", "ODsp4C"},  // Odile
    {"HRsp1A", "HRsp1C", "HRsp2A", "HRsp2C", "HRsp3B", "HRsp3D", "HRsp4B", "HRsp4D"}, // Hero
    {"DNsp1EX", "DNsp5EX", "DNsp6EX", "DNsp9"},                                       // the last boss
};

std::string ActionName(const PlayerTask& p) {
    std::string name;
    for (int k = 0; k < 8 && p.actionKey.name[k]; ++k) name += static_cast<char>(p.actionKey.name[k]);
    return name;
}

class CpuSpecialMoves : public ::testing::TestWithParam<int32_t> {};

// Whether every move of the list is among the actions entered.
bool EnteredAll(const std::vector<std::string>& moves, const std::set<std::string>& entered) {
    for (const std::string& move : moves) {
        // A name ending in its level (Souryo's held D) counts by its stem.
        const auto it = entered.lower_bound(move);
        if (it == entered.end() || it->compare(0, move.size(), move) != 0) return false;
    }
    return true;
}

TEST_P(CpuSpecialMoves, TheComputerEntersEverySpecialCommandOfItsClass) {
    const int32_t cpuClass = GetParam();
    const std::vector<std::string>& moves = kSpecials[static_cast<size_t>(cpuClass)];
    // The rarest choices of the think files (the air and cling specials)
    // come a few times in tens of thousands of frames: each session runs
    // until every move has come, at most this long.
    constexpr uint32_t kFrameLimit = 20000;
    std::set<std::string> entered;
    for (int32_t opponent : {0, 9}) {
        if (EnteredAll(moves, entered)) break;
        duel::BattleConfig config;
        config.stagingDir = KD_TEST_STAGING;
        config.demo = false;
        config.mode = GameMode::Training;
        config.cpu = true;
        config.character[0] = cpuClass;
        config.character[1] = opponent;
        config.seed = 7u + static_cast<uint32_t>(opponent);
        duel::BattleHarness h(config);
        std::string error;
        ASSERT_TRUE(h.Start(&error)) << error;
        for (uint32_t f = 0; f < kFrameLimit && h.HandedOver() < 0; ++f) {
            h.Step();
            PlayerManagerTask* m = GetBattleState().playerManager;
            const PlayerTask* p = m ? m->GetFighter(0) : nullptr;
            if (!p || !entered.insert(ActionName(*p)).second) continue;
            if (EnteredAll(moves, entered)) break;
        }
    }
    for (const std::string& move : moves) {
        // A name ending in its level (Souryo's held D) counts by its stem.
        const auto it = entered.lower_bound(move);
        EXPECT_TRUE(it != entered.end() && it->compare(0, move.size(), move) == 0)
            << "class " << cpuClass << " never entered " << move;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, CpuSpecialMoves, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Class" + std::to_string(info.param);
                         });

}  // namespace
