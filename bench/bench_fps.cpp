// Frame pacing on the real clock: 120 frames with no work. Reports the
// measured rate and the worst deviation of a frame's length from the 16/17 ms
// schedule.
#include "engine/NextFPS.h"
#include "platform/os.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace {

void BM_FpsPacing(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    plat::SetActiveClock(nullptr);
    uint32_t worstErrorMs = 0;
    uint32_t measured = 0;
    for (auto _ : state) {
        CNextFPS fps;
        fps.SetFps(60);
        uint32_t phase = 0;
        const uint32_t period = 65536000u / 60;
        uint32_t prev = plat::NowMs();
        for (int i = 0; i < frames; ++i) {
            fps.Wait();
            const uint32_t now = plat::NowMs();
            phase = (phase & 0xFFFFu) + period;
            const int32_t error = static_cast<int32_t>(now - prev) - static_cast<int32_t>(phase >> 16);
            const uint32_t magnitude = static_cast<uint32_t>(std::abs(error));
            if (magnitude > worstErrorMs) worstErrorMs = magnitude;
            prev = now;
        }
        measured = fps.GetMeasuredFps();
    }
    state.counters["measured_fps"] = measured;
    state.counters["worst_frame_error_ms"] = worstErrorMs;
}

BENCHMARK(BM_FpsPacing)->Arg(120)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
