// The main menu on the GL device with the kit's layout, the clouds, the
// window skin, the cockpit and message fonts: a settled frame (update and
// draw) with its draw calls and heap allocations per frame, and the time
// from building the screen to its first drawn frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/CockpitFont.h"
#include "text/MessageData.h"
#include "bench/AllocationCounter.h"
#include "bench/MenuBenchDevice.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/menu/MainMenu.h"
#include "frontend/menu/MenuSprite.h"
#include "frontend/widgets/Window.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MainMenuArt.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/WindowSkinWriter.h"

namespace {

// The menu device with the main menu's cloud shader and layout.
struct Device : MenuBenchDevice {
    kit::Bytes pack;
    Device() {
        if (!ok) return;
        ok = CreateMenuCloudShader(&graphic) == 1;
        pack = kit::WriteMenuLayoutPack(kit::MakeMainMenuLayout());
    }
    ~Device() { ReleaseMenuCloudShader(); }
    kdcs::menu::ZQMainmenuManagerTask* Make(CNextTaskManager* tasks, CNextScene* head) {
        auto* menu = new kdcs::menu::ZQMainmenuManagerTask(tasks, head, 1);
        menu->SetGraphic(&graphic);
        menu->SetSpriteManager(batch);
        menu->HoldLayout(pack.data(), pack.size());
        return menu->Initialise() ? menu : nullptr;
    }
};

void BM_MainMenuFrame(benchmark::State& state) {
    Device device;
    if (!device.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "bench");
    if (!device.Make(tasks, &head)) {
        state.SkipWithError("the main menu did not build");
        tasks->Release();
        return;
    }
    // The rows slide in over about 40 frames; the help opens after them.
    for (int i = 0; i < 120; ++i) {
        tasks->Run();
        device.Draw(head);
    }
    uint64_t frames = 0, calls = 0, allocations = 0;
    for (auto _ : state) {
        const uint32_t callsBefore = device.graphic.Device()->DrawCallCount();
        const uint64_t allocationsBefore = g_allocations.load();
        tasks->Run();
        device.Draw(head);
        allocations += g_allocations.load() - allocationsBefore;
        calls += device.graphic.Device()->DrawCallCount() - callsBefore;
        ++frames;
    }
    const auto per = [&](uint64_t n) { return frames ? static_cast<double>(n) / static_cast<double>(frames) : 0; };
    state.counters["draw_calls_per_frame"] = per(calls);
    state.counters["allocations_per_frame"] = per(allocations);
    tasks->Release();
    head.Detach();
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond);

void BM_MainMenuFirstFrame(benchmark::State& state) {
    Device device;
    if (!device.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CNextSceneManager head;
        CNextTaskManager* tasks = CNextTaskManager::Create(&head, "bench");
        if (!device.Make(tasks, &head)) {
            state.SkipWithError("the main menu did not build");
            tasks->Release();
            return;
        }
        tasks->Run();
        device.Draw(head);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        tasks->Release();
        head.Detach();
    }
}
BENCHMARK(BM_MainMenuFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
