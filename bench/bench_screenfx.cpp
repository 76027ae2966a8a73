// Screen effects: microseconds per regeneration of 3,600 speed lines, and
// the allocations of a frame while a banner, speed lines and damage
// numbers run (after their start).
#include <benchmark/benchmark.h>

#include "actor/CharaTask.h"
#include "actor/EffectEvent.h"
#include "battle/FightAnnouncements.h"
#include "bench/AllocationCounter.h"
#include "effects/DamageFont.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/EffectModules.h"
#include "effects/SyutyuSen.h"
#include "engine/NextTask.h"
#include "tools/kit/BannerArt.h"
#include "tools/kit/EffectSetBuilder.h"

namespace {

struct Rig {
    CNextSceneManager scenes;
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "bench");
    EffectFactory* factory = EffectFactory::CreateByIndex(15, manager, &scenes);
    Rig() {
        InstallEffectServices();
        RegisterFightAnnouncements();
        RegisterSpeedLines();
        RegisterDamageNumbers();
        kit::EffectSetBuilder b;
        for (int32_t i = 0; i <= 22; ++i) b.AddPlain2D("", 10, 8, 8);
        for (int32_t n : {4, 16, 22}) kit::AddBannerEntry(b, n);
        factory->Resource().Bind(b.Build());
    }
    ~Rig() {
        manager->Release();
        factory->Release();
        UninstallEffectServices();
    }
    IEffect* Spawn(int32_t n, float p0 = 0.0f) {
        EffectEvent e;
        e.Reset();
        e.effectNo = n;
        e.timeSwitch = 0;  // endless, where the class leaves the length alone
        e.exParam[0] = p0;
        return factory->CreateFromEvent(e);
    }
    void Frame() {
        manager->Run();
        TickAllCharaTasks();
    }
};

void SpeedLineRegeneration(benchmark::State& state) {
    Rig rig;
    rig.Spawn(4, 10.0f);  // density 10: 3,600 lines
    rig.Frame();
    for (auto _ : state) {
        // Two frames: the odd one draws the lines anew.
        rig.Frame();
        rig.Frame();
    }
    state.SetLabel("per regeneration of 3600 lines");
}
BENCHMARK(SpeedLineRegeneration)->Unit(benchmark::kMicrosecond);

void ScreenEffectFrameAllocations(benchmark::State& state) {
    Rig rig;
    rig.Spawn(22);
    rig.Spawn(4, 1.0f);
    rig.Spawn(16, 12345.0f);
    for (int i = 0; i < 3; ++i) rig.Frame();
    uint64_t frames = 0, allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load();
        rig.Frame();
        allocations += g_allocations.load() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
}
BENCHMARK(ScreenEffectFrameAllocations)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
