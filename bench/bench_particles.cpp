// Particle system figures: update time per live particle count, draw calls
// and bytes uploaded per frame (quads, and the depth-sorted case), pack load
// and checks for 1,000 records, and heap allocations per frame in the steady
// state (a looping record; one spawn per frame).
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "effects/particle/ParticleScene.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "tools/kit/ParticlePackWriter.h"

namespace {

// Record 0: 1024 looping particles spraying; record 1: the same depth
// sorted; record 2: a short burst of 16.
kit::Bytes BenchPack() {
    // Groups refer to looks, shapes and motions by the order in which they were added, and Spawn's
    // record number is likewise the order of the AddGroup calls. Inserting an entry in the middle
    // would shift what the benchmarks below measure.
    kit::ParticlePackWriter w;
    kit::ParticleLook add;
    add.flags = 0x8000 | 0x800;
    w.AddLook(add);
    kit::ParticleLook sorted;
    sorted.flags = 0x4000 | 0x4 | 0x8;
    w.AddLook(sorted);
    kit::ParticleShape sphere;
    sphere.flags = 0x2 | 0x20;
    sphere.radius = 1.0f;
    w.AddShape(sphere);
    kit::ParticleMotion spray;
    spray.flags = 0x2 | 0x80000 | 0x40;
    spray.dirSpeedMax = 0.02f;
    spray.accelMax[1] = spray.accelMin[1] = -0.001f;
    spray.damping = 0.99f;
    w.AddMotion(spray);
    kit::ParticleGroup loop;
    loop.flags = 0x8 | 0x10;
    // Equal limits fix the count, so each spawn of this record asks for 1024 particles. The
    // divisions by 1024 in BM_Update and Draw depend on that number.
    loop.countMax = loop.countMin = 1024;
    loop.lifeMax = 60, loop.lifeMin = 20;
    w.AddGroup(loop);
    // Only the look changes from record 0, so the difference between BM_DrawQuads and
    // BM_DrawSorted comes from drawing and not from another particle load.
    loop.look = 1;
    w.AddGroup(loop);
    kit::ParticleGroup burst;
    burst.flags = 0x8;
    burst.countMax = burst.countMin = 16;
    burst.lifeMax = burst.lifeMin = 30;
    w.AddGroup(burst);
    return w.Build();
}

// Sets up all that a particle task needs without a window: a null device, the shader system, one
// view, the resources built from the pack, and the task itself. Much of this is static state, so
// two rigs must not be alive together: the first one destroyed would release what the other uses.
struct Rig {
    CNextGraphic graphic;
    CNextSceneManager head;
    CParticleTask* task = nullptr;
    Rig() {
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        graphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init);
        NextShader::InitSystem(graphic.Device(), false);
        CNextView& v = graphic.Views()->views[0];
        v.eye = {0, 0, -6};
        v.target = {0, 0, 0};
        v.Apply(true);
        CParticleTask::SetGraphic(&graphic);
        const kit::Bytes pack = BenchPack();
        particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), nullptr);
        CParticleTask::CreateShader(graphic.Device());
        // A fixed seed starts every rig from the same random sequence, which keeps runs
        // comparable.
        RandomSeed(3);
        task = CParticleTask::Create(nullptr, &head, 0);
    }
    ~Rig() {
        // The task goes first, while the shader, resources and graphic it works with still exist.
        // The members head and graphic are destroyed only after this body, head before graphic.
        delete task;
        CParticleTask::ReleaseShader();
        CParticleTask::ReleaseResources();
        CParticleTask::SetGraphic(nullptr);
        NextShader::ReleasePool();
    }
    void Spawn(int32_t record, int works) {
        for (int i = 0; i < works; ++i) task->SpawnAtUnitScale(record, {0, 0, 0}, {0, 0, 0}, 0, 0, true, false);
    }
};

void BM_Update(benchmark::State& state) {
    Rig rig;
    // Arguments should be multiples of 1024: 4096 gives 4 works, while anything below 1024 would
    // divide to 0 and spawn nothing.
    rig.Spawn(0, static_cast<int>(state.range(0) / 1024));
    for (int i = 0; i < 30; ++i) rig.task->LateUpdate();
    for (auto _ : state) rig.task->LateUpdate();
    // The count the task really holds, to be set against the nominal argument that the
    // items-per-second rate uses.
    state.counters["live"] = rig.task->LiveParticles();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Update)->Arg(1024)->Arg(4096)->Arg(16384);

// Shared body of the two draw benchmarks. Nothing is updated inside the timed loop, so each
// iteration draws the same particle state again and the time holds no simulation.
void Draw(benchmark::State& state, int32_t record) {
    Rig rig;
    rig.Spawn(record, static_cast<int>(state.range(0) / 1024));
    for (int i = 0; i < 30; ++i) rig.task->LateUpdate();
    gfx::Device* d = rig.graphic.Device();
    const uint32_t calls = d->DrawCallCount();
    // The draw statistics and the device's call count are running totals, so both are read before
    // the loop and subtracted afterwards.
    const particle::DrawStats before = particle::Stats();
    for (auto _ : state) rig.head.DrawAll(&rig.graphic);
    const double frames = static_cast<double>(state.iterations());
    state.counters["draws/frame"] = (d->DrawCallCount() - calls) / frames;
    state.counters["bytes/frame"] = static_cast<double>(particle::Stats().bytes - before.bytes) / frames;
    state.counters["bytes/particle"] =
        static_cast<double>(particle::Stats().bytes - before.bytes) /
        static_cast<double>(particle::Stats().particles - before.particles);
}
void BM_DrawQuads(benchmark::State& state) { Draw(state, 0); }
void BM_DrawSorted(benchmark::State& state) { Draw(state, 1); }
BENCHMARK(BM_DrawQuads)->Arg(1024)->Arg(4096)->Arg(16384);
BENCHMARK(BM_DrawSorted)->Arg(1024)->Arg(4096)->Arg(16384);

void BM_Load1000Records(benchmark::State& state) {
    kit::ParticlePackWriter w;
    for (int i = 0; i < 100; ++i) {
        w.AddLook({});
        w.AddShape({});
        w.AddMotion({});
    }
    for (int i = 0; i < 1000; ++i) {
        kit::ParticleGroup g;
        g.look = g.shape = g.motion = i % 100;
        // Every third record names the next one as its birth record: 0 names 1, 3 names 4. Record
        // 999 also divides by 3, but 1000 would be past the end, so it gets -1. A named record
        // never names another, as its own index does not divide by 3.
        g.birth = i + 1 < 1000 && i % 3 == 0 ? i + 1 : -1;
        g.flags = 0x80;
        w.AddGroup(g);
    }
    const kit::Bytes pack = w.Build();
    auto& m = particle::CParticleResourceManager::Instance();
    // Each iteration builds into the same manager without a release between, so from the second
    // one on the time includes replacing the previous table.
    for (auto _ : state) benchmark::DoNotOptimize(m.BuildFrom(pack.data(), pack.size(), nullptr));
    // Has to be read before Release below.
    state.counters["records"] = m.Table().Count();
    m.Release();
}
BENCHMARK(BM_Load1000Records);

// Allocations per frame once the pools have grown: spawning (one
// auto-released burst per frame with spawnEachFrame), updating and pruning,
// and apart from them the draw, where the null device itself records every
// call as a string.
void Allocations(benchmark::State& state, bool spawnEachFrame) {
    Rig rig;
    rig.Spawn(0, 2);
    uint64_t update = 0, draw = 0;
    // Three readings split the frame: a to b covers spawning and updating, b to the end covers
    // drawing. This keeps the null device's own allocations out of the update figure.
    const auto frame = [&] {
        const uint64_t a = g_allocations.load();
        if (spawnEachFrame) rig.task->SpawnAtUnitScale(2, {0, 0, 0}, {0, 0, 0}, 0);
        rig.task->LateUpdate();
        const uint64_t b = g_allocations.load();
        rig.head.DrawAll(&rig.graphic);
        update += b - a;
        draw += g_allocations.load() - b;
    };
    for (int i = 0; i < 120; ++i) frame();
    // The warm-up frames run through the same lambda and have added to both sums, so these are
    // cleared before the measured loop.
    update = draw = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    state.counters["allocs/update"] = static_cast<double>(update) / static_cast<double>(frames);
    state.counters["allocs/draw(null device)"] = static_cast<double>(draw) / static_cast<double>(frames);
    state.counters["live"] = rig.task->LiveParticles();
}
void BM_AllocationsLooping(benchmark::State& state) { Allocations(state, false); }
void BM_AllocationsSpawnPerFrame(benchmark::State& state) { Allocations(state, true); }
BENCHMARK(BM_AllocationsLooping);
BENCHMARK(BM_AllocationsSpawnPerFrame);

}  // namespace

BENCHMARK_MAIN();
