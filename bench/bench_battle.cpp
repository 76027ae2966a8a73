// The headless battle screen: frames per second (and how many times faster
// than the 60 fps of real time) in the fight state, idle and sparring, and
// heap allocations per fight frame (counted by a replaced operator new; must
// be 0). The draw calls and state changes of a drawn battle frame on the GL
// device need the game's window: bench_app measures them through kd10.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/AllocationCounter.h"
#include "battle/PauseMenu.h"
#include "battle/VSMain.h"
#include "engine/NextDebug.h"
#include "frontend/battlemenu/PauseKinds.h"
#include "tools/battle/BattleHarness.h"

#ifndef KD_BENCH_STAGING
#define KD_BENCH_STAGING ""
#endif

namespace {

constexpr uint32_t kScriptFrames = 1u << 20;
constexpr int32_t kFightState = 6;

// The pause menu opened and closed by Start every 120 frames from a frame on.
duel::InputScript PauseToggles(uint32_t from) {
    duel::InputScript script;
    constexpr uint32_t kStartMask = 1u << 14;
    for (uint32_t f = from; f < from + kScriptFrames / 4; f += 120) {
        script.Hold(f, 0, kStartMask);
        script.Hold(f + 1, 0, 0);
    }
    return script;
}

void RunFight(benchmark::State& state, const duel::InputScript* script, bool pauses = false) {
    duel::BattleConfig config;
    const char* env = std::getenv("KD_DUEL_STAGING");
    config.stagingDir = env && *env ? env : KD_BENCH_STAGING;
    config.demo = false;
    config.mode = 9;  // training: no timer and no round limit, so the fight goes on
    duel::BattleHarness harness(config);
    std::string error;
    if (!harness.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    harness.SetInput(script);
    duel::InputScript toggles;
    for (int i = 0; i < 2000 && !(harness.Battle() && harness.Battle()->GetState() == kFightState); ++i)
        harness.Step();
    if (pauses) {
        toggles = PauseToggles(harness.FrameNumber() + 10);
        harness.SetInput(&toggles);
    }
    for (int i = 0; i < 600; ++i) harness.Step();
    if (!harness.Battle() || harness.Battle()->GetState() != kFightState) {
        state.SkipWithError("the battle never reached the fight");
        return;
    }
    const uint64_t before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(harness.Step());
    const double frames = double(state.iterations());
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / frames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate);
}

void BM_BattleIdle(benchmark::State& state) { RunFight(state, nullptr); }
BENCHMARK(BM_BattleIdle);

void BM_BattleSparring(benchmark::State& state) {
    const duel::InputScript script = duel::InputScript::Sparring(kScriptFrames, 5);
    RunFight(state, &script);
}
BENCHMARK(BM_BattleSparring);

// The pause menu's opens, counted from its log lines.
int g_opens = 0;
int CountOpens(const char* line) {
    if (std::strstr(line, "pause menu: open")) ++g_opens;
    return 0;
}

// Training's pause menu built, and opened and closed by Start over and over.
void BM_BattlePauseMenu(benchmark::State& state) {
    kdcs::pause::RegisterBattleMenuModules();
    const bool logging = NextDebug::IsEnabled();
    NextDebug::SetEnabled(true);
    NextDebug::SetHook(CountOpens);
    g_opens = 0;
    RunFight(state, nullptr, true);
    state.counters["pause opens"] = g_opens;
    NextDebug::RestoreHook();
    NextDebug::SetEnabled(logging);
    SetPauseMenuCreator(nullptr);
    SetMoveList(nullptr);
}
BENCHMARK(BM_BattlePauseMenu);

}  // namespace
BENCHMARK_MAIN();
