// Weapon trails: two fighters' managers trailing every kind along circling
// bones, re-made every 30 frames, drawn on the null device: quads and draw
// calls per frame (one draw per 3000 quads per scene), the time per frame,
// and the allocations of a steady frame; and the update time of one group
// of each kind.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

#include "bench/AllocationCounter.h"
#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleTask.h"
#include "effects/trail/TrackEffect.h"
#include "engine/NextBone.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/ParticlePackWriter.h"

namespace {

struct Skeleton {
    CNextKinetic kinetic;
    Skeleton() {
        std::vector<kit::KntcBone> bones(2);
        bones[0].name = "base";
        bones[1].name = "tip";
        bones[1].parent = 0;
        bones[1].localBind[13] = 10.0f;
        std::array<int32_t, 16> palette{};
        palette[1] = 2;
        const kit::Bytes chunk = kit::WriteKntc(bones, 1, palette);
        kinetic.LoadSkeleton(chunk.data(), chunk.size());
        kinetic.BuildHierarchy();
    }
    void Circle(int frame, float radius) {
        const float a = 0.2f * float(frame);
        kinetic.Animate(0.0f, m3d::Translation(radius * std::cos(a), 5.0f, radius * std::sin(a)), false);
    }
};

TrackEffectDesc Desc(int32_t kind, const CNextKinetic* bones, int32_t id) {
    TrackEffectDesc d;
    d.id = id;
    d.kind = kind;
    d.priority = 10;
    d.density = 2.0f;
    d.end = 24;
    d.bones = bones;
    d.secondBone = 1;
    return d;
}

struct Rig {
    CNextGraphic graphic;
    CNextSceneManager head;
    Skeleton skeleton[2];
    CTrackEffectManager* managers[2] = {};
    CParticleTask* particles = nullptr;
    bool ok = false;
    Rig() {
        NextGraphicInit init;
        init.renderWidth = init.clientWidth = 1280;
        init.renderHeight = init.clientHeight = 768;
        init.shadowSize = 64;
        if (!graphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init)) return;
        if (!NextShader::InitSystem(graphic.Device(), false)) return;
        CNextView& v = graphic.Views()->views[0];
        v.eye = {0, 30, -70};
        v.target = {0, 5, 0};
        v.Apply(true);
        CTrackResourceManager::SetGraphic(&graphic);
        CParticleTask::SetGraphic(nullptr);
        CTrackResourceManager::CreateShader(graphic.Device());
        const kit::Bytes pack = kit::SampleParticlePack();
        particle::CParticleResourceManager::Instance().BuildFrom(pack.data(), pack.size(), nullptr);
        particles = CParticleTask::Create(nullptr, nullptr, 0);
        for (auto& m : managers) m = CTrackEffectManager::Create(nullptr, &head, 0);
        RandomSeed(7);
        ok = true;
    }
    ~Rig() {
        for (auto* m : managers) delete m;
        delete particles;
        particle::CParticleResourceManager::Instance().Release();
        CTrackResourceManager::ReleaseShader();
        CTrackResourceManager::SetGraphic(nullptr);
        NextShader::ReleasePool();
        graphic.Release();
    }
    bool draw = true, particleTrails = true;
    // Every kind on each fighter, made again every 30 frames.
    void Frame(int f) {
        for (int side = 0; side < 2; ++side) {
            skeleton[side].Circle(f + 15 * side, 12.0f);
            CTrackEffectManager* m = managers[side];
            if (f % 30 == 0) {
                for (int32_t kind = 0; kind < 6; ++kind) m->CreateTrack(Desc(kind, &skeleton[side].kinetic, kind));
                if (particleTrails) m->CreateParticleTrack(Desc(0, &skeleton[side].kinetic, 6));
            }
            m->MarkAllRunning();
            m->UpdateGroups();
        }
        particles->LateUpdate();
        if (draw) head.DrawAll(&graphic);
    }
};

// Arguments: draw (the null device records each call as text, which
// allocates), and particle trails (the particle task's own allocations).
void BM_TrailsEveryKindTwoFighters(benchmark::State& state) {
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("no null device");
        return;
    }
    rig.draw = state.range(0) != 0;
    rig.particleTrails = state.range(1) != 0;
    int f = 0;
    for (; f < 1500; ++f) rig.Frame(f);  // warm the free lists to their high-water marks
    const TrackDrawStats before = TrackStats();
    const uint32_t calls = rig.graphic.Device()->DrawCallCount();
    // Counted around the frames only: the benchmark loop's own start
    // allocates a few times.
    uint64_t allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const uint64_t at = g_allocations.load();
        rig.Frame(f++);
        allocations += g_allocations.load() - at;
        ++frames;
    }
    const double n = double(frames);
    state.counters["quads/frame"] = double(TrackStats().quads - before.quads) / n;
    state.counters["batches/frame"] = double(TrackStats().batches - before.batches) / n;
    state.counters["draws/frame"] = double(rig.graphic.Device()->DrawCallCount() - calls) / n;
    state.counters["allocations/frame"] = double(allocations) / n;
    if (!rig.draw && !rig.particleTrails && allocations) state.SkipWithError("the steady trail frame allocates");
    state.counters["scenes"] = double(rig.managers[0]->SceneCount() + rig.managers[1]->SceneCount());
}
BENCHMARK(BM_TrailsEveryKindTwoFighters)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->ArgNames({"draw", "particles"})
    ->Unit(benchmark::kMicrosecond);

// One group of a kind kept emitting (its window never closes).
void BM_TrailGroupUpdate(benchmark::State& state) {
    Skeleton skeleton;
    RandomSeed(7);
    CTrackResourceManager::SetGraphic(nullptr);
    CTrackEffectManager* m = CTrackEffectManager::Create(nullptr, nullptr, 0);
    TrackEffectDesc d = Desc(int32_t(state.range(0)), &skeleton.kinetic, 1);
    d.end = 0xFFFFFFF0u;
    m->CreateTrack(d);
    int f = 0;
    for (; f < 100; ++f) {
        skeleton.Circle(f, 12.0f);
        m->MarkAllRunning();
        m->UpdateGroups();
    }
    for (auto _ : state) {
        skeleton.Circle(f++, 12.0f);
        m->MarkAllRunning();
        m->UpdateGroups();
    }
    state.counters["quads"] = double(m->Group(0) ? m->Group(0)->quads : 0);
    delete m;
}
BENCHMARK(BM_TrailGroupUpdate)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
