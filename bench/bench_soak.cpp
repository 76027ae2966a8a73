// The random-input soak duel headless: frames per second (and how many times
// faster than the 60 fps of real time) with the invariant checks of every
// frame and the round restarts after knock-outs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "tests/duel_soak/SoakRun.h"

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

}  // namespace

BENCHMARK_MAIN();
