// The headless battle screen: frames per second (and how many times faster
// than the 60 fps of real time) in the fight state, idle and sparring, and
// heap allocations per fight frame (counted by a replaced operator new; must
// be 0). The draw calls and state changes of a drawn battle frame on the GL
// device need the game's window: bench_app measures them through kd10.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/AllocationCounter.h"
#include "battle/VSMain.h"
#include "tools/battle/BattleHarness.h"

#ifndef KD_BENCH_STAGING
#define KD_BENCH_STAGING ""
#endif

namespace {

constexpr uint32_t kScriptFrames = 1u << 20;
constexpr int32_t kFightState = 6;

void RunFight(benchmark::State& state, const duel::InputScript* script) {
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
    for (int i = 0; i < 2000 && !(harness.Battle() && harness.Battle()->GetState() == kFightState); ++i)
        harness.Step();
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

}  // namespace
BENCHMARK_MAIN();
