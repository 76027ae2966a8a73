// The flame aura: the late update and vertex build of the fifteen emitters
// DNight and the boss carry, on the sample fighter's 147-bone skeleton (the
// time per frame and the heap allocations in it, which must be 0), and one
// GL draw of a full aura as a figure when a headless GL device exists.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/AllocationCounter.h"
#include "engine/NextGraphic.h"
#include "engine/NextModel.h"
#include "engine/NextShader.h"
#include "fighters/DNFire.h"
#include "fighters/DNight.h"
#include "tools/kit/FlameArt.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

// One posed model on either device; ok stays false unless each step of the set-up succeeded, and
// the benchmarks test it before they touch the model.
struct Rig {
    NextWindow window;
    CNextGraphic graphic;
    CNextAffModelManager model;
    kit::Bytes file = fighter::ModelFile();
    bool ok = false;

    explicit Rig(bool gl) {
        NextGraphicInit init;
        init.renderWidth = init.renderHeight = init.clientWidth = init.clientHeight = 256;
        init.shadowSize = 64;
        if (gl) {
            // Set before the window is made, because SDL picks its video driver when video starts.
            // A driver already chosen in the environment is kept.
            if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
            // The conditions run in order: the window is created, then its address goes into init,
            // and only then is the graphic started with it. The assignment is never null, so it
            // cannot end the chain.
            if (!window.RegisterAndCreate(nullptr, 256, 256, false, "aura", "aura", 0) || !(init.window = &window) ||
                !graphic.Init(init))
                return;
        } else if (!graphic.InitOnDevice(gfx::CreateNullDevice(256, 256), init)) {
            return;
        }
        if (!NextShader::InitSystem(graphic.Device(), false)) return;
        ok = model.CreateFromNxb(&graphic, 0, file.data(), file.size()) == 0;
        // One pose update up front gives the bones their places before the benchmarks pass
        // Kinetic() to Simulate.
        if (ok) model.UpdatePose(nullptr, 0.0f, nullptr, 0, false, nullptr);
    }
    // The shader pool is released while the device it was set up on still exists.
    ~Rig() {
        NextShader::ReleasePool();
        graphic.Release();
    }
};

void BM_AuraLateUpdate(benchmark::State& state) {
    Rig rig(false);
    if (!rig.ok) {
        state.SkipWithError("no skeleton");
        return;
    }
    auto task = std::make_unique<DNFireTask>(nullptr, 0);
    DNight::AddAuraEmitters(*task);
    task->SetScale(1.2f);
    const CNextKinetic& bones = rig.model.Kinetic();
    // A hundred frames let the emitters fill before the allocation counter is read, so the start
    // of the aura is not measured.
    for (int i = 0; i < 100; ++i) task->Simulate(bones, {0, 0, 0}, false);
    const uint64_t before = g_allocations.load();
    int64_t frames = 0, flames = 0;
    float x = 0.0f;
    for (auto _ : state) {
        // The position moves on by 0.01 a frame, so the aura is updated for a moving fighter and
        // not for a resting one.
        x += 0.01f;
        task->Simulate(bones, {x, 0, 0}, false);
        // A flame is two triangles, so 600 primitives count as 300 flames.
        flames += task->PrimitiveCount() / 2;
        ++frames;
    }
    state.counters["allocations/frame"] = double(g_allocations.load() - before) / double(frames ? frames : 1);
    state.counters["flames"] = double(flames) / double(frames ? frames : 1);
}
BENCHMARK(BM_AuraLateUpdate)->Unit(benchmark::kMicrosecond);

void BM_AuraGlDraw(benchmark::State& state) {
    Rig rig(true);
    if (!rig.ok) {
        state.SkipWithError("no headless GL device");
        return;
    }
    // Images holds bare pointers into these two buffers, which live until the benchmark returns.
    const kit::Bytes atlas = kit::FlameAtlasDds(), gradation = kit::FlameGradationDds();
    DNFireTask::Images images;
    images.atlas = atlas.data(), images.atlasSize = atlas.size();
    images.gradation = gradation.data(), images.gradationSize = gradation.size();
    DNFireTask::LoadResourcesFrom(&rig.graphic, images);
    // LoadResourcesFrom's result is judged by what it left behind: without an effect and an atlas
    // there is nothing to draw.
    if (!DNFireTask::Effect() || !DNFireTask::AtlasTexture()) {
        state.SkipWithError("no aura resources");
        return;
    }
    auto task = std::make_unique<DNFireTask>(nullptr, 0);
    DNight::AddAuraEmitters(*task);
    for (int i = 0; i < 100; ++i) task->Simulate(rig.model.Kinetic(), {0, 0, 0}, false);
    gfx::Device* d = rig.graphic.Device();
    const uint32_t draws = d->DrawCallCount();
    int64_t frames = 0;
    // Simulate is not called in the loop, so the same vertices are drawn each frame and the
    // triangle count below holds for all of them.
    for (auto _ : state) {
        rig.graphic.BeginFrame();
        task->Scene().Draw(&rig.graphic);
        rig.graphic.EndFrame();
        ++frames;
    }
    state.counters["draws/frame"] = double(d->DrawCallCount() - draws) / double(frames ? frames : 1);
    state.counters["triangles"] = double(task->PrimitiveCount());
    // The resources are static and would outlast the rig, so they are released here, before its
    // destructor releases the graphic.
    DNFireTask::ReleaseResources();
}
BENCHMARK(BM_AuraGlDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
