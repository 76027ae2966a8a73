// The character select's layout (134 items of the kit's pack) and the stage
// select's carousel on the GL device of an offscreen window (the null device
// when no GL context can be had; it allocates, as it records every call as a
// line of text): draw calls and the sprite batch's flushes per drawn frame
// (a change of picture or blend, and each stencil item, which draws on its
// own, ends a batch), the time of a step, and the heap allocations per step
// and per drawn frame once settled (0 on GL).
#include <benchmark/benchmark.h>

#include "arcade/MenuSequence.h"
#include "bench/AllocationCounter.h"
#include "bench/CountingSpriteBatch.h"
#include "bench/MenuBenchDevice.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "frontend/stageselect/BgSelect.h"
#include "tools/kit/CharaSelectArt.h"
#include "tools/kit/MenuLayoutWriter.h"

namespace {

class Screen final : public CMenuSequence {
public:
    Screen() : CMenuSequence(ArcadeMenuKind::CharaSelect) {}
    void Build(CMenuResourceManager* r) {
        BuildLayout(r);
        PlayEffect(16);
        PlayEffect(17);
    }
    void Step() {
        if (taskManager_) taskManager_->Run();
    }
    INextTaskManager* Tasks() { return taskManager_; }
};

struct Fixture {
    MenuBenchDevice gl;
    CNextGraphic nullGraphic;
    CNextGraphic* graphic = nullptr;
    CNextSpriteManager* nullBatch = nullptr;
    CountingSpriteBatch* counting = nullptr;
    CMenuResourceManager resource;
    Screen* screen = nullptr;
    kdcs::menu::CSBgSelectTask* carousel = nullptr;

    Fixture() {
        INextSpriteManager* batch = gl.batch;
        graphic = &gl.graphic;
        if (!gl.ok) {
            NextGraphicInit init;
            init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
            nullGraphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init);
            NextShader::InitSystem(nullGraphic.Device(), false);
            nullGraphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0.0f, 1.0f};
            nullBatch = CNextSpriteManager::Create(&nullGraphic, 1024);
            batch = nullBatch;
            graphic = &nullGraphic;
        }
        CMenuResourceManager::SetGraphic(graphic);
        counting = new CountingSpriteBatch(batch, graphic->Device());
        CMenuSequence::SetSpriteManager(counting);
        const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeCharaSelectLayout(kit::ArcadeTexts{}));
        resource.HoldBytes(ArcadeMenuKind::CharaSelect, pack.data(), pack.size());
        resource.Parse(graphic);
        screen = new Screen;
        screen->Build(&resource);
        screen->Section().SetEnabled(true);
        carousel = kdcs::menu::CSBgSelectTask::Create(screen->Tasks(), &screen->Section(), 0);
        const kit::Bytes stages = kit::MakeBgSelectPack(kit::ArcadeTexts{});
        carousel->BuildFrom(stages.data(), stages.size());
        carousel->Open(0, 0);
        // Past the openings: the grid settled, the carousel idle.
        for (int i = 0; i < 300; ++i) Frame();
    }
    ~Fixture() {
        delete screen;
        CMenuSequence::SetSpriteManager(nullptr);
        CMenuResourceManager::SetGraphic(nullptr);
        delete counting;
        if (nullBatch) nullBatch->Release();
    }
    void Frame() {
        graphic->Device()->ClearRecordedCalls();
        screen->Step();
        graphic->BeginFrame();
        screen->Section().DrawAll(graphic);
        graphic->EndFrame();
    }
};

Fixture& Get() {
    static Fixture f;
    return f;
}

void BM_CharaSelectStep(benchmark::State& state) {
    Fixture& f = Get();
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load();
        f.screen->Step();
        allocations += g_allocations.load() - before;
        ++frames;
    }
    state.counters["items"] = f.screen->ItemCount();
    state.counters["carousel_state"] = f.carousel->State();
    state.counters["allocations_per_step"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_CharaSelectStep)->Unit(benchmark::kMicrosecond);

void BM_CharaSelectFrame(benchmark::State& state) {
    Fixture& f = Get();
    uint64_t draws = 0, flushes = 0, allocations = 0, frames = 0;
    for (auto _ : state) {
        const uint32_t before = f.graphic->Device()->DrawCallCount();
        const uint64_t flushesBefore = f.counting->Flushes();
        const uint64_t allocBefore = g_allocations.load();
        f.Frame();
        allocations += g_allocations.load() - allocBefore;
        draws += f.graphic->Device()->DrawCallCount() - before;
        flushes += f.counting->Flushes() - flushesBefore;
        ++frames;
    }
    state.counters["gl"] = f.gl.ok ? 1 : 0;
    state.counters["batch_flushes_per_frame"] = static_cast<double>(flushes) / static_cast<double>(frames);
    state.counters["draw_calls_per_frame"] = static_cast<double>(draws) / static_cast<double>(frames);
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
BENCHMARK(BM_CharaSelectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
