// The battle HUD per frame: its tasks' run and its draw through one sprite
// batch on headless GL, with the draw calls a frame takes and the heap
// allocations of a steady frame (there must be none).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "AllocationCounter.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "records/GameOptions.h"
#include "battle/hud/Gauge.h"
#include "engine/NextGraphic.h"
#include "engine/NextPass.h"
#include "engine/NextScene.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "tools/kit/HudArt.h"

namespace {

// Builds a gauge from the kit's generated packs for two fighters, lets its opening animation
// finish, then times the task run and the draw of one frame after another. Window, device and
// shader system come first, then the sprite batch, then the shared HUD devices and battle state
// the gauge works with. The scene head, tasks, packs and fighters live in an inner block that
// closes before the batch is released.
constexpr uint32_t kW = 1280, kH = 768;

void BM_HudFrame(benchmark::State& state) {
    // This has to precede window creation, since SDL reads the driver name when its video starts.
    // A driver already named in the environment stays in force.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NextWindow window;
    CNextGraphic graphic;
    NextGraphicInit init;
    init.renderWidth = init.clientWidth = kW;
    init.renderHeight = init.clientHeight = kH;
    init.shadowSize = 64;
    init.window = &window;
    // The order matters: Init is handed the window, and the shaders need the device Init makes.
    // The first failure ends the chain, before the batch exists or the global battle state has
    // been touched.
    if (!window.RegisterAndCreate(nullptr, kW, kH, false, "hud", "hud", 0) || !graphic.Init(init) ||
        !NextShader::InitSystem(graphic.Device(), false)) {
        state.SkipWithError("no GL device");
        return;
    }
    CNextSpriteManager* batch = CNextSpriteManager::Create(&graphic, 512);
    graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
    hud::GetDevices() = {graphic.TexManager(), batch};
    GetBattleState() = BattleState{};
    GetBattleState().roundsSetting = 2;
    GetBattleState().timer = 60;
    GetGameOptions().rules.damageDisplay = 1;
    {
        CNextSceneManager head;
        SpriteBeginEndManager::Create(&head, batch, 0, false);
        SpriteBeginEndManager::CreateEnd(&head, batch, 0xFFFFFFF0u);
        CNextTaskManager* tasks = CNextTaskManager::Create(&head, "hud");
        Gauge* gauge = Gauge::Create(tasks, &head);
        const kit::Bytes gauges = kit::HudGaugePack(), plates = kit::HudNameplatePack();
        gauge->BuildFrom(gauges.data(), gauges.size(), plates.data(), plates.size());
        PlayerTask fighters[2] = {PlayerTask(0, nullptr, nullptr, 0), PlayerTask(1, nullptr, nullptr, 0)};
        for (int s = 0; s < 2; ++s) {
            // Side 0 gets a full life bar (1000 of 1000) and side 1 a partly empty one (700 of
            // 1000); both magic bars stand at half.
            fighters[s].side = s;
            fighters[s].lifeMax = 1000;
            fighters[s].life = 1000 - 300 * s;
            fighters[s].magicMax = 5000;
            fighters[s].magic = 2500;
        }
        // The gauge gets the addresses of objects on this stack, so the array has to stay in place
        // until the tasks are released.
        gauge->SetFighters(&fighters[0], &fighters[1]);
        GetBattleState().roundWins[0] = 1;
        GetBattleState().resultShown = 1;
        // Only the tasks run here, so the first draw, with whatever it sets up, falls into the
        // first timed frame and its separate draw count.
        for (int i = 0; i < 120; ++i) tasks->Run();  // the pops and the light are over
        GetBattleState().resultShown = 0;
        // The HUD's frame (its tasks' run) must not allocate; the draw's
        // allocations are counted apart, as they are the GL device's.
        uint64_t frames = 0, allocations = 0, drawAllocations = 0, calls = 0;
        for (auto _ : state) {
            uint64_t before = g_allocations.load();
            tasks->Run();
            allocations += g_allocations.load() - before;
            graphic.BeginFrame();
            const uint32_t callsBefore = graphic.Device()->DrawCallCount();
            // Taking a new baseline keeps what BeginFrame allocates out of both totals.
            before = g_allocations.load();
            head.DrawAll(&graphic);
            drawAllocations += g_allocations.load() - before;
            calls += graphic.Device()->DrawCallCount() - callsBefore;
            graphic.EndFrame();
            ++frames;
        }
        const double n = static_cast<double>(frames);
        state.counters["draw_calls_per_frame"] = static_cast<double>(calls) / n;
        state.counters["allocations_per_frame"] = static_cast<double>(allocations) / n;
        state.counters["device_allocations_per_draw_frame"] = static_cast<double>(drawAllocations) / n;
        // The raw total is tested, not the average, so a single allocation in any frame marks the
        // whole run as failed.
        if (allocations) state.SkipWithError("the steady HUD frame allocates");
        tasks->Release();
    }
    // The library may call this function several times to settle on an iteration count, so the
    // globals go back to their defaults and drop the batch pointer before the batch is released.
    GetBattleState() = BattleState{};
    hud::GetDevices() = {};
    batch->Release();
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
