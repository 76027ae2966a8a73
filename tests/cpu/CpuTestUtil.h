// Two bare fighters facing each other, linked as the player manager links
// them, and think files written from source text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "actor/CharaEvent.h"
#include "actor/CharaTask.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "engine/NextRandom.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/kit/ThinkWriter.h"

namespace cputest {

// Turns think source text into the bytes of a think file. A parse error is recorded as a failure
// without stopping the test, so the writer still runs on whatever was parsed.
inline kit::Bytes Think(const std::string& text) {
    kit::ThinkSource source;
    std::string error;
    EXPECT_TRUE(kit::ParseThinkSource(text, &source, &error)) << error;
    return kit::WriteThinkFile(source);
}

// Much of the state under test is global, so each test starts by resetting the chain, events,
// battle state, inputs and options.
class CpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        ResetCharaEvents();
        GetBattleState() = BattleState{};
        GetGameInputs().Reset();
        GetGameOptions().SetDefaults();
        GameStateMode() = GameMode::Versus;
        // A fixed seed and a zeroed counter give each test the same sequence of draws, whatever
        // ran before it.
        RandomSeed(7);
        SetRandomDrawCounter(0);
        a = std::make_unique<PlayerTask>(0, nullptr, nullptr, 0);
        b = std::make_unique<PlayerTask>(4, nullptr, nullptr, 0);
        // Fighter a stands at -10 and b at 10, so the opponent is on the right of a and on the
        // left of b.
        Link(*a, *b, 0, -10.0f, 1);
        Link(*b, *a, 1, 10.0f, 0);
    }
    void TearDown() override {
        // The controller holds a plain pointer to its fighter, so it goes first.
        think.reset();
        a.reset();
        b.reset();
        GetGameInputs().Reset();
        CharaChain::Reset();
    }
    static void Link(PlayerTask& f, PlayerTask& o, int32_t side, float x, int32_t facing) {
        f.side = side;
        f.links[0] = &o;
        f.target = &o;
        f.opponent = &o;
        f.position[0] = x;
        f.facing = facing;
        // No device and computer control together make the fighter read its CPU record.
        f.device = -1;
        f.cpuControlled = 1;
    }
    // A controller for fighter a with the think file of the source.
    cpu::CpuThink& Bind(const std::string& source) {
        const kit::Bytes bytes = Think(source);
        return BindBytes(bytes);
    }
    cpu::CpuThink& BindBytes(const kit::Bytes& bytes) {
        // This destroys the previous controller, so a reference from an earlier Bind is no longer
        // valid.
        think = std::make_unique<cpu::CpuThink>(0);
        think->BindImage(bytes.data(), bytes.size());
        think->Attach(a.get());
        return *think;
    }
    CGameInput& RecordA() { return GetGameInputs().CpuRecord(0); }

    std::unique_ptr<PlayerTask> a, b;
    std::unique_ptr<cpu::CpuThink> think;
};

}  // namespace cputest
