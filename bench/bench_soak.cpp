// The random-input soak duel headless: frames per second (and how many times
// faster than the 60 fps of real time) with the invariant checks of every
// frame and the round restarts after knock-outs. The roster soak: the whole
// table of ordered pairs under computer control (tools/duel/RosterSoak.h),
// its frames per second, times real time and heap allocations per frame
// after each pair's first frames (counted by a replaced operator new; must
// be 0). KD_ROSTER_CLASSES (comma-separated character numbers) narrows the
// table's rows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "tests/duel_soak/SoakRun.h"
#include "tools/duel/RosterSoak.h"

#ifndef KD_BENCH_STAGING
#define KD_BENCH_STAGING ""
#endif

namespace {

constexpr uint32_t kScriptFrames = 1u << 20;

void BM_SoakFrames(benchmark::State& state) {
    const char* env = std::getenv("KD_DUEL_STAGING");
    soak::SoakRun run(env && *env ? env : KD_BENCH_STAGING);
    soak::SoakResult result;
    result.keepHashes = false;
    if (!run.Begin(kScriptFrames, 11, result)) {
        state.SkipWithError(result.fault.c_str());
        return;
    }
    for (auto _ : state) {
        if (!run.Frame(result)) {
            state.SkipWithError(result.fault.c_str());
            return;
        }
    }
    const double frames = double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate);
    state.counters["knock-outs"] = result.knockOuts;
}
BENCHMARK(BM_SoakFrames);

// Frames of each pair before the allocations count: the first hits, sparks
// and voices fill the pools.
constexpr uint32_t kRosterWarmUp = 300;

std::vector<int32_t> RosterRows() {
    std::vector<int32_t> rows;
    const char* env = std::getenv("KD_ROSTER_CLASSES");
    for (const char* c = env ? env : ""; *c;) {
        char* end = nullptr;
        const long v = std::strtol(c, &end, 10);
        if (end == c) break;
        if (v >= 0 && v < 15) rows.push_back(static_cast<int32_t>(v));
        c = *end == ',' ? end + 1 : end;
    }
    if (rows.empty())
        for (int32_t c = 0; c < 15; ++c) rows.push_back(c);
    return rows;
}

void BM_RosterSoak(benchmark::State& state) {
    const char* env = std::getenv("KD_DUEL_STAGING");
    duel::RosterSoak soak(env && *env ? env : KD_BENCH_STAGING);
    const std::vector<int32_t> rows = RosterRows();
    for (auto _ : state) {
        uint64_t frames = 0, counted = 0, allocations = 0;
        int32_t pairs = 0, passed = 0, knockOuts = 0;
        for (int32_t a : rows)
            for (int32_t b = 0; b < 15; ++b) {
                duel::PairResult r;
                state.PauseTiming();
                const bool started = soak.Begin(a, b, r);
                state.ResumeTiming();
                if (!started) {
                    state.SkipWithError(r.fault.c_str());
                    return;
                }
                uint64_t before = 0;
                for (uint32_t f = 0; f < duel::RosterSoak::kFrames; ++f) {
                    if (f == kRosterWarmUp) before = g_allocations.load();
                    if (!soak.Frame(r)) break;
                }
                if (r.frames > kRosterWarmUp) {
                    allocations += g_allocations.load() - before;
                    counted += r.frames - kRosterWarmUp;
                }
                frames += r.frames;
                ++pairs;
                passed += r.Passed() ? 1 : 0;
                knockOuts += r.knockOuts;
            }
        state.counters["pairs"] = pairs;
        state.counters["passed"] = passed;
        state.counters["knock-outs"] = knockOuts;
        state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
        state.counters["x realtime"] = benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate);
        state.counters["allocations/frame"] = counted ? double(allocations) / double(counted) : 0.0;
    }
}
BENCHMARK(BM_RosterSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
