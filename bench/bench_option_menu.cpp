// The option screen and its ranking viewer on the GL device with the kit's
// layout, skin and fonts: the viewer's memory (its 256-line font holds
// 32768 sprites) and, on each of its six pages, the time, draw calls and
// heap allocations of a settled frame; a settled frame of the open option
// screen; and the main menu's start-up with the option screen and the
// viewer built, to the first drawn frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/AllocationCounter.h"
#include "bench/MenuBenchDevice.h"
#include "frontend/menu/MainMenu.h"
#include "frontend/menu/MenuSprite.h"
#include "frontend/options/OptionMenu.h"
#include "frontend/options/RankingView.h"
#include "tools/kit/MainMenuArt.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/OptionMenuArt.h"

namespace {

using kdcs::menu::OptionManagerTask;
using kdcs::menu::OptionRankingTask;

struct Frame {
    uint64_t frames = 0, calls = 0, allocations = 0;
    void Measure(MenuBenchDevice& device, CNextTaskManager* tasks, CNextScene& head) {
        const uint32_t callsBefore = device.graphic.Device()->DrawCallCount();
        const uint64_t allocationsBefore = g_allocations.load();
        tasks->Run();
        device.Draw(head);
        allocations += g_allocations.load() - allocationsBefore;
        calls += device.graphic.Device()->DrawCallCount() - callsBefore;
        ++frames;
    }
    void Report(benchmark::State& state) const {
        const auto per = [&](uint64_t n) { return frames ? static_cast<double>(n) / static_cast<double>(frames) : 0; };
        state.counters["draw_calls_per_frame"] = per(calls);
        state.counters["allocations_per_frame"] = per(allocations);
    }
};

// The viewer built, opened and stepped to the page, then settled frames.
void BM_RankingViewerPage(benchmark::State& state) {
    MenuBenchDevice device;
    if (!device.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    const auto page = static_cast<int32_t>(state.range(0));
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "bench");
    const uint64_t bytesBefore = g_allocatedBytes.load(), countBefore = g_allocations.load();
    OptionRankingTask* view = OptionRankingTask::Create(tasks, &head, 10, 100);
    const uint64_t built = g_allocatedBytes.load() - bytesBefore, pieces = g_allocations.load() - countBefore;
    if (!view) {
        state.SkipWithError("the viewer did not build");
        tasks->Release();
        return;
    }
    view->Open();
    for (int i = 0; i < 60 && view->GetState() != 3; ++i) tasks->Run(), device.Draw(head);
    view->BuildPage(page);
    for (int i = 0; i < 30; ++i) tasks->Run(), device.Draw(head);
    Frame f;
    for (auto _ : state) f.Measure(device, tasks, head);
    f.Report(state);
    state.counters["viewer_bytes"] = static_cast<double>(built);
    state.counters["viewer_allocations"] = static_cast<double>(pieces);
    state.counters["lines"] = view->LineCount();
    tasks->Release();
    head.Detach();
}
BENCHMARK(BM_RankingViewerPage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

OptionManagerTask* MakeOptions(MenuBenchDevice& device, CNextTaskManager* tasks, CNextScene* head,
                               const kit::Bytes& pack) {
    auto* options = new OptionManagerTask(tasks, head, 1);
    options->SetGraphic(&device.graphic);
    options->SetSpriteManager(device.batch);
    options->HoldLayout(pack.data(), pack.size());
    return options->Initialise() ? options : nullptr;
}

// The option screen opened on its top group, settled.
void BM_OptionMenuFrame(benchmark::State& state) {
    MenuBenchDevice device;
    if (!device.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeOptionLayout());
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "bench");
    OptionManagerTask* options = MakeOptions(device, tasks, &head, pack);
    if (!options) {
        state.SkipWithError("the option screen did not build");
        tasks->Release();
        return;
    }
    for (int i = 0; i < 2; ++i) tasks->Run();  // to the closed screen's idle group
    kdcs::menu::MenuCommand open{0, 8, 0};
    options->Command(&open);
    for (int i = 0; i < 120; ++i) tasks->Run(), device.Draw(head);
    Frame f;
    for (auto _ : state) f.Measure(device, tasks, head);
    f.Report(state);
    tasks->Release();
    head.Detach();
}
BENCHMARK(BM_OptionMenuFrame)->Unit(benchmark::kMillisecond);

// The main menu, its option screen and the viewer built from their
// layouts, to the first drawn frame.
void BM_MainMenuStartWithOptions(benchmark::State& state) {
    MenuBenchDevice device;
    if (!device.ok || CreateMenuCloudShader(&device.graphic) != 1) {
        state.SkipWithError("no GL device");
        return;
    }
    const kit::Bytes menuPack = kit::WriteMenuLayoutPack(kit::MakeMainMenuLayout());
    const kit::Bytes optionPack = kit::WriteMenuLayoutPack(kit::MakeOptionLayout());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CNextSceneManager head;
        CNextTaskManager* tasks = CNextTaskManager::Create(&head, "bench");
        auto* menu = new kdcs::menu::ZQMainmenuManagerTask(tasks, &head, 1);
        menu->SetGraphic(&device.graphic);
        menu->SetSpriteManager(device.batch);
        menu->HoldLayout(menuPack.data(), menuPack.size());
        OptionManagerTask* options = MakeOptions(device, tasks, &head, optionPack);
        if (!menu->Initialise() || !options || !options->Ranking()) {
            state.SkipWithError("the screens did not build");
            tasks->Release();
            break;
        }
        tasks->Run();
        device.Draw(head);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        tasks->Release();
        head.Detach();
    }
    ReleaseMenuCloudShader();
}
BENCHMARK(BM_MainMenuStartWithOptions)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
