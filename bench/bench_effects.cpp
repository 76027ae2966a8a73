// Effect creation and the effect frame: microseconds per Spawn of a 1- and
// a 16-part entry, per frame of 1,000 live effects, and the allocations of
// that frame.
#include <benchmark/benchmark.h>

#include "actor/CharaTask.h"
#include "actor/EffectEvent.h"
#include "bench/AllocationCounter.h"
#include "effects/EffectFactory.h"
#include "effects/EffectModules.h"
#include "engine/NextTask.h"
#include "tools/kit/EffectSetBuilder.h"

namespace {

std::shared_ptr<const EffectSetDesc> BenchSet() {
    kit::EffectSetBuilder b;
    b.AddPlain2D("", 30, 16, 16);  // 0: one part
    const int32_t many = b.AddEntry(0);
    for (int i = 0; i < 16; ++i) {
        EffectSpriteDef& d = b.AddSprite(many);
        d.length = 30;
        d.steps.push_back(kit::EffectSetBuilder::Step(30, 8, 8));
    }
    // 2: endless
    const int32_t endless = b.AddEntry(0);
    EffectSpriteDef& d = b.AddSprite(endless);
    d.motion = 0;
    d.steps.push_back(kit::EffectSetBuilder::Step(5, 8, 8, EffectStepFlag::Loop, 0, 0));
    return b.Build();
}

struct Rig {
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench");
    EffectFactory* factory = EffectFactory::CreateByIndex(15, manager, nullptr);
    Rig() {
        InstallEffectServices();
        factory->Resource().Bind(BenchSet());
    }
    ~Rig() {
        manager->Release();
        factory->Release();
        UninstallEffectServices();
    }
    EffectEvent Event(int32_t n, bool endless = false) const {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.priSub = 100;
        if (endless) e.timeSwitch = 0;
        return e;
    }
};

void SpawnBench(benchmark::State& state, int32_t entry) {
    Rig rig;
    const EffectEvent e = rig.Event(entry);
    int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.factory->CreateFromEvent(e));
        if (++n % 256 == 0) {
            state.PauseTiming();
            rig.manager->KillAll();
            rig.manager->Run();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SpawnOnePart(benchmark::State& state) { SpawnBench(state, 0); }
void BM_SpawnSixteenParts(benchmark::State& state) { SpawnBench(state, 1); }
BENCHMARK(BM_SpawnOnePart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnSixteenParts)->Unit(benchmark::kMicrosecond);

void BM_FrameOf1000LiveEffects(benchmark::State& state) {
    Rig rig;
    for (int i = 0; i < 1000; ++i) rig.factory->CreateFromEvent(rig.Event(2, true));
    for (int i = 0; i < 10; ++i) rig.manager->Run();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        rig.manager->Run();
        TickAllCharaTasks();
    }
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_FrameOf1000LiveEffects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
