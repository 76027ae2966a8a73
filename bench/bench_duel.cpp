// The headless duel of the two sample fighters: frames per second (and how
// many times faster than the 60 fps of real time), heap allocations per frame
// in the steady state (counted by a replaced operator new; must be 0), and
// the loading of both fighters.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/AllocationCounter.h"
#include "tools/duel/DuelHarness.h"

#ifndef KD_BENCH_STAGING
#define KD_BENCH_STAGING ""
#endif

namespace {

duel::DuelConfig Config() {
    duel::DuelConfig config;
    const char* env = std::getenv("KD_DUEL_STAGING");
    config.stagingDir = env && *env ? env : KD_BENCH_STAGING;
    return config;
}

constexpr uint32_t kScriptFrames = 1u << 20;
constexpr uint32_t kWarmUpFrames = 600;

void BM_DuelFrames(benchmark::State& state) {
    const duel::InputScript script = duel::InputScript::Sparring(kScriptFrames, 3);
    duel::DuelHarness harness(Config());
    std::string error;
    if (!harness.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    harness.SetInput(&script);
    for (uint32_t i = 0; i < kWarmUpFrames; ++i) harness.Step();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(harness.Step());
    const uint64_t allocations = g_allocations.load() - before;
    const double frames = double(state.iterations());
    state.counters["allocations/frame"] = double(allocations) / frames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DuelFrames);

// Set-up to the round release, the fighters' load stages included; the
// sample data is packed once beforehand.
void BM_LoadTwoFighters(benchmark::State& state) {
    duel::DuelHarness harness(Config());
    std::string error;
    if (!harness.PrepareData(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!harness.Start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["load frames"] = harness.LoadFrames();
}
BENCHMARK(BM_LoadTwoFighters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
