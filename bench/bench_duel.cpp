// The headless duel of a pair of fighter classes (the arguments are their
// character indexes): frames per second (and how many times faster than the
// 60 fps of real time), heap allocations per frame in the steady state
// (counted by a replaced operator new; must be 0), and in the fight's first
// 3000 frames, its first hits among them (must be 0 too); the loading of both
// fighters; and action-table lookups per second (common table first, then
// the class's own).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "actor/ActionTable.h"
#include "actor/CharaTask.h"
#include "actor/FighterServices.h"
#include "actor/PlayerTask.h"
#include "bench/AllocationCounter.h"
#include "fighters/FighterModules.h"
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
constexpr uint32_t kWarmUpFrames = 3000;

// hashed: each frame ends with the battle's state hash, as kdduel prints
// it; without, the frame's own work alone.
void DuelFrames(benchmark::State& state, bool hashed) {
    const duel::InputScript script = duel::InputScript::Sparring(kScriptFrames, 3);
    duel::DuelConfig config = Config();
    config.character[0] = static_cast<int32_t>(state.range(0));
    config.character[1] = static_cast<int32_t>(state.range(1));
    duel::DuelHarness harness(config);
    std::string error;
    if (!harness.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    harness.SetInput(&script);
    // The first frames hold the fight's first hits and sparks: the pools are
    // filled at loading, so these allocate nothing either.
    const uint64_t loaded = g_allocations.load();
    for (uint32_t i = 0; i < kWarmUpFrames; ++i) harness.Step();
    const uint64_t before = g_allocations.load();
    if (hashed) {
        for (auto _ : state) benchmark::DoNotOptimize(harness.Step());
    } else {
        for (auto _ : state) harness.Advance();
        benchmark::DoNotOptimize(harness.Hash());
    }
    const uint64_t allocations = g_allocations.load() - before;
    const double frames = double(state.iterations());
    state.counters["allocations/frame"] = double(allocations) / frames;
    state.counters["first frames' allocations"] = double(before - loaded);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate);
}
void BM_DuelFrames(benchmark::State& state) { DuelFrames(state, true); }
void BM_DuelFramesUnhashed(benchmark::State& state) { DuelFrames(state, false); }
// Yusya against itself, and against Assassin; Necro with his dog against
// Gunner (three fighters).
BENCHMARK(BM_DuelFrames)->Args({0, 0})->Args({0, 4})->Args({11, 5});
BENCHMARK(BM_DuelFramesUnhashed)->Args({0, 0})->Args({0, 4})->Args({11, 5});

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

// A mix of common keys, the class's own and keys neither table has.
void BM_ActionLookup(benchmark::State& state) {
    CharaChain::Reset();
    RegisterFighterModules();
    if (!IsCommonActionTableSorted()) SortCommonActionTable();
    SortFighterActionTables();
    PlayerTask* f = CreateFighter(static_cast<int32_t>(state.range(0)), nullptr, nullptr, 100);
    if (!f) {
        state.SkipWithError("no fighter");
        return;
    }
    const ActionKey keys[] = {"Stand0", "AtHS", "YUsp1", "YUgiga1", "ASsp4A", "AShsp22", "dgfall", "nothing"};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f->FindActionRow(keys[i]));
        i = (i + 1) % std::size(keys);
    }
    state.counters["lookups/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    delete f;
}
BENCHMARK(BM_ActionLookup)->Arg(0)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
