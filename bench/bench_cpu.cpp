// The computer opponent: a computer-versus-computer duel (frames per second,
// times real time, heap allocations per frame in the steady state; the
// fighters' own runtime accounts for any); one controller's Update and Tick
// with 0, 64 and 500 hostile actors on the stage (allocations: must be 0);
// and the interval pool's take and release at 0 % and 95 % use.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "actor/CharaTask.h"
#include "actor/PlayerTask.h"
#include "input/GameInput.h"
#include "bench/AllocationCounter.h"
#include "engine/NextRandom.h"
#include "fighters/cpu/CpuThink.h"
#include "tools/duel/DuelHarness.h"
#include "tools/kit/ThinkWriter.h"

#ifndef KD_BENCH_STAGING
#define KD_BENCH_STAGING ""
#endif

namespace {

// Ten seconds of play at 60 frames per second, run before anything is counted.
constexpr uint32_t kWarmUpFrames = 600;

void BM_CpuDuelFrames(benchmark::State& state) {
    duel::DuelConfig config;
    const char* env = std::getenv("KD_DUEL_STAGING");
    // A KD_DUEL_STAGING that is set and not empty wins over the directory given at build time.
    config.stagingDir = env && *env ? env : KD_BENCH_STAGING;
    config.cpu = true;
    config.character[0] = 0;
    config.character[1] = 4;
    // Fixed characters and a fixed seed give each run the same duel, so that figures from two
    // builds can be compared.
    config.seed = 7;
    duel::DuelHarness harness(config);
    std::string error;
    if (!harness.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (uint32_t i = 0; i < kWarmUpFrames; ++i) harness.Step();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(harness.Step());
    // Read before the counters' map allocates its own entries.
    const uint64_t allocations = g_allocations.load() - before;
    const double frames = double(state.iterations());
    state.counters["allocations/frame"] = double(allocations) / frames;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // 3000 frames stepped in one second are 50 seconds of play, reported as 50.
    state.counters["x realtime"] = benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpuDuelFrames)->Unit(benchmark::kMicrosecond);

// Four lists in the kit's text form. BM_CpuUpdateTick parses them and packs them into a think file
// in memory, so it needs no staged data.
const char* kSource = R"(
list 0
node weight=30 action=3 own=0x1 mindx=3 maxdx=400 aflags=0x10000
node weight=50 action=11 own=0x1 maxdx=5 next=-1
node weight=25 action=1 own=0x1 opp=0x40 maxdx=14 aflags=0x10000
node weight=6 action=0 aflags=0x10000
list 1
node weight=1 action=16 next=0
list 2
node weight=1 action=15 param=0
list 3
node weight=1 action=15 param=0
)";

// Hostile actors: the opponent's projectiles, attacking, moving at the fighter.
class Shot : public CharaTask {
public:
    Shot() : CharaTask(100, nullptr, nullptr, 0) {}
    bool IsProjectile() const override { return true; }
};

void BM_CpuUpdateTick(benchmark::State& state) {
    // The chain, the inputs and the random generator are global, and the library may call this
    // function several times for one argument; resetting them makes each call start alike.
    CharaChain::Reset();
    GetGameInputs().Reset();
    RandomSeed(7);
    auto a = std::make_unique<PlayerTask>(0, nullptr, nullptr, 0);
    auto b = std::make_unique<PlayerTask>(4, nullptr, nullptr, 0);
    // Both fighters are set up by one body: side 0 stands at -8 with facing 1, side 1 at 8 with
    // facing 0, and each has the other as its target and opponent.
    for (auto [f, o, side, x] : {std::tuple{a.get(), b.get(), 0, -8.0f}, std::tuple{b.get(), a.get(), 1, 8.0f}}) {
        f->side = side;
        f->links[0] = f->target = f->opponent = o;
        f->position[0] = x;
        f->facing = side == 0 ? 1 : 0;
        f->device = -1;
        f->cpuControlled = 1;
    }
    std::vector<std::unique_ptr<Shot>> shots;
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto s = std::make_unique<Shot>();
        s->side = 1;
        // Shots start from 8 down to -31 and then repeat, so 500 of them share 40 places.
        s->position[0] = 8.0f - static_cast<float>(i % 40);
        s->velocity[0] = -0.5f;
        s->actionFlag.Set(0x20);
        s->attack.flags = 0x104000;
        shots.push_back(std::move(s));
    }
    kit::ThinkSource source;
    kit::ParseThinkSource(kSource, &source, nullptr);
    const kit::Bytes bytes = kit::WriteThinkFile(source);
    cpu::CpuThink think(0);
    // BindImage gets a pointer and a size; bytes is declared before think and so is destroyed
    // after it.
    think.BindImage(bytes.data(), bytes.size());
    think.Attach(a.get());
    b->attackId = 4100;
    // A hundred updates come before the count, so allocations made on first use stay out of it.
    for (int i = 0; i < 100; ++i) think.Update();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        think.Update();
        think.Tick();
    }
    // Read before the counters are filled, as in BM_CpuDuelFrames.
    const uint64_t allocations = g_allocations.load() - before;
    state.counters["allocations/frame"] = double(allocations) / double(state.iterations());
    state.counters["actors"] = double(state.range(0));
    // The shots go while the chain they belong to is still intact; then the controller's memory
    // and the chain are emptied for the next argument.
    shots.clear();
    think.memory.ResetAll();
    CharaChain::Reset();
}
BENCHMARK(BM_CpuUpdateTick)->Arg(0)->Arg(64)->Arg(500)->Unit(benchmark::kNanosecond);

void BM_IntervalPool(benchmark::State& state) {
    static cpu::CpuIntervalPool pool;
    // The pool is static and keeps its state between calls, so it is cleared on entry as well as
    // on exit.
    pool.Clear();
    // The division rounds down: a pool of 256 nodes at 95 % would have 243 taken. At least one
    // node is therefore left for the timed Take.
    const int used = static_cast<int>(cpu::CpuIntervalPool::kNodes * state.range(0) / 100);
    for (int i = 0; i < used; ++i) pool.Take();
    for (auto _ : state) {
        cpu::CpuInterval* n = pool.Take();
        benchmark::DoNotOptimize(n);
        // Giving the node back at once keeps the use at the chosen level through the whole run.
        pool.Release(n);
    }
    state.counters["use %"] = double(state.range(0));
    pool.Clear();
}
BENCHMARK(BM_IntervalPool)->Arg(0)->Arg(95)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
