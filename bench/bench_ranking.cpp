// The ranking show on the null device with the kit's layout: per page, the
// draw calls, the sprite batch's flushes and heap allocations of a drawn frame once the page is set
// up (the null device itself allocates, as it records every call as text,
// so a frame's allocations are measured around the screen's step alone).
#include <benchmark/benchmark.h>

#include "arcade/ranking/MenuRanking.h"
#include "bench/AllocationCounter.h"
#include "bench/CountingSpriteBatch.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/RankingArt.h"

namespace {

// The show with its main state entered by hand, as the sequence list would.
class Show final : public CMenuRanking {
public:
    void Enter() {
        OnMainEnter();
        stateChanged_ = 0;
    }
};

struct Fixture {
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    CountingSpriteBatch* counting = nullptr;
    CMenuResourceManager resource;
    Show* show = nullptr;

    Fixture() {
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        graphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init);
        NextShader::InitSystem(graphic.Device(), false);
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, 1280, 768, 0.0f, 1.0f};
        batch = CNextSpriteManager::Create(&graphic, 1024);
        counting = new CountingSpriteBatch(batch, graphic.Device());
        CMenuResourceManager::SetGraphic(&graphic);
        CMenuSequence::SetSpriteManager(counting);
        const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeRankingLayout(kit::ArcadeTexts{}));
        resource.HoldBytes(ArcadeMenuKind::Ranking, pack.data(), pack.size());
        resource.Parse(&graphic);
        show = new Show;
        show->BuildLayout(&resource);
        show->Section().SetEnabled(true);
        show->Enter();
    }
    ~Fixture() {
        delete show;
        CMenuSequence::SetSpriteManager(nullptr);
        CMenuResourceManager::SetGraphic(nullptr);
        delete counting;
    }
    // Steps to the page, then past its rows' entrance.
    void GoToPage(int32_t page) {
        for (int guard = 0; guard < 20000 && show->Page() < page; ++guard) Step();
        for (int i = 0; i < 90; ++i) Step();
    }
    void Step() { show->Main(); }
    void Draw() {
        graphic.Device()->ClearRecordedCalls();
        graphic.BeginFrame();
        show->Section().DrawAll(&graphic);
        graphic.EndFrame();
    }
};

Fixture& Get() {
    static Fixture f;
    return f;
}

void BM_RankingPage(benchmark::State& state) {
    Fixture& f = Get();
    const auto page = static_cast<int32_t>(state.range(0));
    f.GoToPage(page);
    uint64_t draws = 0, flushes = 0, allocations = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t allocBefore = g_allocations.load();
        f.Step();
        allocations += g_allocations.load() - allocBefore;
        const uint32_t before = f.graphic.Device()->DrawCallCount();
        const uint64_t flushesBefore = f.counting->Flushes();
        f.Draw();
        draws += f.graphic.Device()->DrawCallCount() - before;
        flushes += f.counting->Flushes() - flushesBefore;
        ++frames;
    }
    state.counters["page"] = page;
    state.counters["draw_calls_per_frame"] = static_cast<double>(draws) / static_cast<double>(frames);
    state.counters["batch_flushes_per_frame"] = static_cast<double>(flushes) / static_cast<double>(frames);
    state.counters["allocations_per_step"] = static_cast<double>(allocations) / static_cast<double>(frames);
}
// 100 frames: within a page's 240, past its 90 frames of entrance.
BENCHMARK(BM_RankingPage)->DenseRange(0, 4)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
