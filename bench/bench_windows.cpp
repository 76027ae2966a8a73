// Window frames on the software rasteriser: 50 windows opening (six frames)
// and then open, drawn into the render space each frame. Counters: draw
// calls per frame (a window costs one batch per layer and its squares) and
// heap allocations per frame once the windows are open (the target is 0),
// with the share of the windows' own per-frame work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/AllocationCounter.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "frontend/widgets/Window.h"
#include "tools/kit/WindowSkinWriter.h"

namespace {

using kdcs::scn::ZQWindow;

// Fifty windows are stepped and drawn through one scene, either while they keep opening or after
// they have opened. Each measured frame steps the windows, then draws the scene between BeginFrame
// and EndFrame, with the allocation and draw call totals read around that work. The skin and the
// shared sprite manager must be in place before the windows are made, and outlive them.
constexpr uint32_t kW = 1280, kH = 768;
constexpr int kWindows = 50;

void BM_Windows50(benchmark::State& state) {
    // Argument 0 measures the opening, 1 the windows already open.
    const bool opening = state.range(0) == 0;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    CNextGraphic graphic;
    NextGraphicInit init;
    init.window = &window;
    init.clientWidth = 320;
    init.clientHeight = 192;
    init.renderWidth = kW;
    init.renderHeight = kH;
    init.shadowSize = 64;
    // Each step needs the ones before it, and || stops at the first failure. InitShared differs
    // from the others in returning 0 on success.
    if (!window.RegisterAndCreate(nullptr, 320, 192, false, "bench", "bench", 0) || !graphic.Init(init) ||
        !NextShader::InitSystem(graphic.Device(), false) || CNextPrimitive::InitShared(graphic.Device()) != 0) {
        state.SkipWithError("no GL device");
        return;
    }
    CNextSpriteManager* batch = CNextSpriteManager::Create(&graphic, 1024);
    kit::Bytes skin = kit::WriteWindowSkin();
    kdcs::scn::BuildWindowSkin(&graphic, skin.data(), skin.size());
    kdcs::scn::SetWindowSpriteManager(batch);
    graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
    {
        CNextSceneManager head;
        std::vector<ZQWindow*> windows;
        for (int i = 0; i < kWindows; ++i) {
            // The arguments vary with the index, so the windows are not all alike: window 10 gets
            // 140, 1 and 0.
            auto* w = static_cast<ZQWindow*>(ZQWindow::Create(nullptr, &head, 100 + 4 * i, i % 9, i & 1));
            windows.push_back(w);
        }
        auto openAll = [&] {
            // Ten columns by five rows. The steps of 125 and 150 exceed the size of 110 by 130, so
            // neighbours do not overlap; window 49 is placed at 1205, 680.
            for (int i = 0; i < kWindows; ++i)
                windows[static_cast<size_t>(i)]->OpenAt(80 + (i % 10) * 125, 80 + (i / 10) * 150, 110, 130);
        };
        openAll();
        // Six untimed steps carry the windows through the opening, so that the loop sees only open
        // ones.
        if (!opening)
            for (int f = 0; f < 6; ++f)
                for (ZQWindow* w : windows) w->Step();
        uint64_t frames = 0, calls = 0, allocations = 0, stepAllocations = 0;
        int frame = 0;
        for (auto _ : state) {
            if (opening && frame == 6) {
                // After frames 0 to 5 the opening starts again. This comes before the counts are
                // read, so its allocations stay out of the counters, though its time is measured.
                openAll();
                frame = 0;
            }
            // Both allocation sums start from this one reading: the first is taken after the
            // steps, the second after the drawing, so the second includes the first.
            const uint64_t before = g_allocations.load();
            const uint32_t callsBefore = graphic.Device()->DrawCallCount();
            for (ZQWindow* w : windows) w->Step();
            stepAllocations += g_allocations.load() - before;
            graphic.BeginFrame();
            head.DrawAll(&graphic);
            graphic.EndFrame();
            calls += graphic.Device()->DrawCallCount() - callsBefore;
            allocations += g_allocations.load() - before;
            ++frames, ++frame;
        }
        state.counters["draw_calls_per_frame"] = frames ? static_cast<double>(calls) / static_cast<double>(frames) : 0;
        state.counters["allocations_per_frame"] =
            frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
        // The windows' own share; the rest is the device's draw path.
        state.counters["window_step_allocations_per_frame"] =
            frames ? static_cast<double>(stepAllocations) / static_cast<double>(frames) : 0;
        // The windows were made with a null first argument and are deleted here by hand, while the
        // scene they were created in still exists.
        for (ZQWindow* w : windows) delete w;
    }
    // The pointer is cleared before the sprite manager behind it is released.
    kdcs::scn::SetWindowSpriteManager(nullptr);
    kdcs::scn::ReleaseWindowSkin();
    batch->Release();
    CNextPrimitive::ReleaseShared();
    graphic.Release();
    NextShader::ReleasePool();
}
BENCHMARK(BM_Windows50)->Arg(0)->Arg(1)->ArgNames({"open"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
