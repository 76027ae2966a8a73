// A story scene on the GL device: the manager's standing tasks (main window,
// name plate, page icon, frames, telop, questions, sounds, camera, fades,
// pictures), ten portraits on screen, a typed message and fifty queued
// effects (the effects framework's placeholder, which draws nothing):
// time, draw calls and heap allocations per frame once everything is loaded.
// And the message font scene drawing a 1024-unit text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AllocationCounter.h"
#include "app/Application.h"
#include "text/BitmapFont.h"
#include "effects/EffectFactory.h"
#include "engine/NextGraphic.h"
#include "engine/NextTask.h"
#include "frontend/widgets/EventMessageFontScene.h"
#include "story/EventManager.h"
#include "story/EventTasks.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/Kit.h"
#include "tools/kit/FontWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace kdcs::event;

// Measures a full story scene and, apart from it, the drawing of one long message. The scene
// benchmark serves the staged story files from a test archive, with the script below in place of
// the staged one, loads the event manager and runs frames until the script has queued its last
// effect. Only then does it count time, draw calls and allocations. Both benchmarks share one
// application, started on first use and shut down by main after the last run.
constexpr char kScene[] = R"(
function Wait(w) while game._EventWait(w) do coroutine.yield() end end
function Main00A()
  local busts = {}
  for i = 0, 9 do
    local work, bust = game.FileReadBustup(0)
    Wait(work)
    busts[i] = bust
  end
  Wait(game.FWindowDisp(true))
  for i = 0, 9 do
    game.BustupSet(i, busts[i])
    game._BustupPosSet(i, 120 + 110 * i, 330, 3)
    game._BustupShow(i, true, 0, 0.0, 0.0, 0)
  end
  Wait(game.MWindowDisp(true))
  game._MWMessage(1, 0, 0, false)
  for i = 1, 50 do game.Effect(i) end
  while true do coroutine.yield() end
end
)";

// Read by main too, which shuts the application down only if it started.
bool g_appStarted = false;

// The game's devices once per program: an offscreen window, the GL device, no sound.
bool StartApplication() {
    // A failed start is remembered as well, so later calls return the first result without a
    // second Init.
    static bool tried = false;
    if (tried) return g_appStarted;
    tried = true;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 0);
    AppInitParams params;
    params.clientWidth = 320;
    params.clientHeight = 192;
    g_appStarted = GetApplication()->Init(params) == 1;
    return g_appStarted;
}

void BM_StoryScene(benchmark::State& state) {
    if (!StartApplication()) {
        state.SkipWithError("no GL device");
        return;
    }
    const fs::path staging = fs::path(KD_BENCH_STAGING) / "data" / "story";
    kdtest::ServedArchive archive("benchstory");
    std::error_code ec;
    // With the error code, a staging directory that cannot be opened gives an empty loop here and
    // does not throw.
    for (const auto& e : fs::recursive_directory_iterator(staging, ec)) {
        if (!e.is_regular_file()) continue;
        const std::string name = "data/story/" + fs::relative(e.path(), staging).generic_string();
        // This name is left free for the bench's own script, added after the loop.
        if (name == "data/story/script/yusya.lua") continue;
        std::ifstream in(e.path(), std::ios::binary);
        const kit::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.empty() || !archive.Add(name, bytes)) {
            state.SkipWithError(("cannot serve " + name).c_str());
            return;
        }
    }
    // The size leaves out the literal's closing zero byte.
    archive.Add("data/story/script/yusya.lua", kit::Bytes(kScene, kScene + sizeof kScene - 1));
    if (!archive.Start()) {
        state.SkipWithError("no archive");
        return;
    }
    int spawned = 0;
    EventManagerTask::SetTaskMaker(MakeEventTask);
    // The lambda holds a reference to the local count, so the spawner has to be cleared before
    // this function returns.
    EventManagerTask::SetEffectSpawner([&](EventManagerTask& m, const StoryEffectSlot&) {
        ++spawned;
        DbgNullEffectTask::Create(m.GetManager(), m.GetScene(), 1000);
    });
    CNextGraphic* graphic = GetGraphic();
    {
        CNextSceneManager head;
        CNextTaskManager* tasks = CNextTaskManager::Create(&head, "story bench");
        EventManagerTask* manager = EventManagerTask::Create(0, tasks, &head);
        // Loading may take several rounds: each asks again, then waits for the file queue to go
        // idle. The limit of 2000 turns a scene that never loads into a skipped benchmark instead
        // of a hang.
        for (int i = 0; i < 2000 && manager && !manager->IsLoaded(); ++i) {
            manager->RequestLoad();
            if (!manager->IsLoaded()) NextFile::WaitIdle();
        }
        if (!manager || !manager->IsLoaded()) {
            state.SkipWithError("the scene did not load");
        } else {
            manager->Initialise();
            // Tasks run before drawing, so each picture shows the state of its own frame.
            auto frame = [&] {
                tasks->Run();
                graphic->BeginFrame();
                head.DrawAll(graphic);
                graphic->EndFrame();
            };
            // The portraits' pictures load and the windows open.
            for (int i = 0; i < 600 && spawned < 50; ++i) {
                frame();
                NextFile::WaitIdle();
            }
            // Unmeasured frames between the last effect and the first counted frame, so that
            // start-up work is not averaged in.
            for (int i = 0; i < 30; ++i) frame();
            uint64_t frames = 0, calls = 0, allocations = 0;
            for (auto _ : state) {
                const uint32_t callsBefore = graphic->Device()->DrawCallCount();
                // Both counters run on for the whole program; reading them right around the frame
                // keeps the benchmark's own bookkeeping out.
                const uint64_t allocationsBefore = g_allocations.load();
                frame();
                allocations += g_allocations.load() - allocationsBefore;
                calls += graphic->Device()->DrawCallCount() - callsBefore;
                ++frames;
            }
            const auto per = [&](uint64_t n) { return frames ? static_cast<double>(n) / static_cast<double>(frames) : 0; };
            state.counters["draw_calls_per_frame"] = per(calls);
            state.counters["allocations_per_frame"] = per(allocations);
            // Below 50, the script was still held up when measuring began, and the other figures
            // describe an emptier scene.
            state.counters["effects_spawned"] = spawned;
        }
        // The tasks go first, while the scene list they were created with still exists.
        tasks->Release();
        head.Detach();
    }
    EventManagerTask::SetEffectSpawner(nullptr);
    EventManagerTask::SetTaskMaker(nullptr);
}
BENCHMARK(BM_StoryScene)->Unit(benchmark::kMillisecond);

// The message scene composing and drawing a whole 1024-unit text with the
// kit's message font.
void BM_MessageFontScene1024(benchmark::State& state) {
    if (!StartApplication()) {
        state.SkipWithError("no GL device");
        return;
    }
    CNextGraphic* graphic = GetGraphic();
    const kit::MessageFontFiles font = kit::MakeMessageFont(16);
    INextTex* atlas = graphic->TexManager()->LoadFromMemory(font.texture.data(), font.texture.size(), "font", false);
    BitmapFont messageFont;
    messageFont.Load(atlas, font.glyphs.data(), font.glyphs.size());
    std::u16string text;
    while (text.size() < 1023) text += u"The river road is longer, but safer. <i>Keep going.</i>\\n";
    // The sentence is 57 units, its line break being a backslash and an n. Eighteen copies make
    // 1026, so three units are cut; the closing zero brings 1023 to 1024.
    text.resize(1023);
    EventMessageFontScene scene;
    scene.SetFont(&messageFont);
    scene.SetText(text.c_str());
    // Shows the text in full from the first frame, so every iteration draws the same amount.
    scene.RevealAll();
    for (auto _ : state) {
        graphic->BeginFrame();
        scene.Draw(graphic);
        graphic->EndFrame();
    }
    if (atlas) atlas->Release();
}
BENCHMARK(BM_MessageFontScene1024)->Unit(benchmark::kMicrosecond);

}  // namespace

// Written out in place of the library's macro because the application must be shut down after the
// last benchmark. If the command-line filter picks neither benchmark, it was never started.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_appStarted) {
        GetApplication()->Shutdown();
        GetApplication()->Release();
    }
    benchmark::Shutdown();
    return 0;
}
