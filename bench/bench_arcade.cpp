// The intermission screen on the null device with the kit's shared layout:
// the time to step its 104 item tasks for a frame, the draw calls and the
// sprite batch's flushes of a drawn frame, and the heap allocations of a
// step (0 once settled) and of a drawn frame (the null device itself
// allocates, as it records every call as a line of text).
#include <benchmark/benchmark.h>

#include "arcade/ArcadeScreens.h"
#include "bench/AllocationCounter.h"
#include "bench/CountingSpriteBatch.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "tools/kit/ArcadeArt.h"
#include "tools/kit/MenuLayoutWriter.h"

namespace {

// Gives the benchmarks the base sequence's layout building and task stepping as separate calls, so
// the item tasks can be timed without drawing.
class Screen final : public CMenuSequence {
public:
    Screen() : CMenuSequence(ArcadeMenuKind::InterMission) {}
    void Build(CMenuResourceManager* r) {
        BuildLayout(r);
        PlayEffect(1);
    }
    void Step() {
        // A missing task manager is passed over in silence: a screen without one would be timed as
        // an empty call, not reported as an error.
        if (taskManager_) taskManager_->Run();
    }
};

struct Fixture {
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    CountingSpriteBatch* counting = nullptr;
    CMenuResourceManager resource;
    Screen* screen = nullptr;

    Fixture() {
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        graphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init);
        NextShader::InitSystem(graphic.Device(), false);
        // The viewport repeats the 1280 by 768 of the null device and the render size, so the
        // three have to change together.
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0.0f, 1.0f};
        batch = CNextSpriteManager::Create(&graphic, 1024);
        // The counting batch wraps the real one and is what the screen gets as its sprite manager,
        // so the flushes of a drawn frame pass through the counter.
        counting = new CountingSpriteBatch(batch, graphic.Device());
        CMenuResourceManager::SetGraphic(&graphic);
        CMenuSequence::SetSpriteManager(counting);
        // The pack is local to the constructor, so Parse has to run here, while its bytes are
        // still alive.
        const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeArcadeLayout(3, kit::ArcadeTexts{}));
        resource.HoldBytes(ArcadeMenuKind::InterMission, pack.data(), pack.size());
        resource.Parse(&graphic);
        screen = new Screen;
        screen->Build(&resource);
        screen->Section().SetEnabled(true);
        // Past the opening effect: the settled face-off.
        for (int i = 0; i < 300; ++i) Frame();
    }
    // The screen goes first, while the static sprite manager and graphic are still set; the
    // statics are cleared before the counting batch they point to is deleted.
    ~Fixture() {
        delete screen;
        CMenuSequence::SetSpriteManager(nullptr);
        CMenuResourceManager::SetGraphic(nullptr);
        delete counting;
    }
    void Frame() {
        // The null device keeps its calls as text, so without this the record would grow for as
        // long as the benchmark runs.
        graphic.Device()->ClearRecordedCalls();
        screen->Step();
        graphic.BeginFrame();
        screen->Section().DrawAll(&graphic);
        graphic.EndFrame();
    }
};

// Built on the first call and shared by both benchmarks, so the 300 settling frames run once and
// outside the timed loops. Each benchmark carries on from the state the one before it left.
Fixture& Get() {
    static Fixture f;
    return f;
}

void BM_InterMissionItemStep(benchmark::State& state) {
    Fixture& f = Get();
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load();
        f.screen->Step();
        // Step is bracketed alone and nothing is drawn here, so the null device's own recording
        // stays out of the count.
        allocations += g_allocations.load() - before;
        ++frames;
    }
    state.counters["items"] = f.screen->ItemCount();
    state.counters["allocations_per_step"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_InterMissionItemStep)->Unit(benchmark::kMicrosecond);

void BM_InterMissionFrame(benchmark::State& state) {
    Fixture& f = Get();
    uint64_t draws = 0, allocations = 0, frames = 0;
    // Flushes are taken as one difference over the whole loop, while draws and allocations are
    // summed frame by frame: 3000 flushes in 1000 frames report 3.
    const uint64_t flushesBefore = f.counting->Flushes();
    for (auto _ : state) {
        const uint32_t before = f.graphic.Device()->DrawCallCount();
        const uint64_t allocBefore = g_allocations.load();
        f.Frame();
        allocations += g_allocations.load() - allocBefore;
        draws += f.graphic.Device()->DrawCallCount() - before;
        ++frames;
    }
    state.counters["draw_calls_per_frame"] = static_cast<double>(draws) / static_cast<double>(frames);
    state.counters["batch_flushes_per_frame"] =
        static_cast<double>(f.counting->Flushes() - flushesBefore) / static_cast<double>(frames);
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_InterMissionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
