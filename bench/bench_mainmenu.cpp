// The main menu on the GL device with the kit's layout, the clouds, the
// window skin, the cockpit and message fonts: a settled frame (update and
// draw) with its draw calls and heap allocations per frame, and the time
// from building the screen to its first drawn frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/BitmapFont.h"
#include "app/CockpitFont.h"
#include "app/MessageData.h"
#include "bench/AllocationCounter.h"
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

constexpr uint32_t kW = 1280, kH = 768;

struct Device {
    NextWindow window;
    CNextGraphic graphic;
    CNextSpriteManager* batch = nullptr;
    INextTex* atlas = nullptr;
    kit::Bytes pack;
    bool ok = false;

    Device() {
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        NextGraphicInit init;
        init.window = &window;
        init.clientWidth = 320, init.clientHeight = 192;
        init.renderWidth = kW, init.renderHeight = kH;
        init.shadowSize = 64;
        if (!window.RegisterAndCreate(nullptr, 320, 192, false, "bench", "bench", 0) || !graphic.Init(init) ||
            !NextShader::InitSystem(graphic.Device(), false) || CNextPrimitive::InitShared(graphic.Device()) != 0 ||
            InitTextSystem(&graphic) != 1)
            return;
        batch = CNextSpriteManager::Create(&graphic, 1024);
        graphic.Views()->views[0].CurrentViewport() = gfx::Viewport{0, 0, kW, kH, 0.0f, 1.0f};
        kit::Bytes skin = kit::WriteWindowSkin();
        kdcs::scn::BuildWindowSkin(&graphic, skin.data(), skin.size());
        kdcs::scn::SetWindowSpriteManager(batch);
        SetCockpitSpriteManager(batch);
        std::vector<kit::CockpitFontMetrics> metrics;
        std::vector<kit::CockpitGlyphRecord> records;
        std::vector<kit::Bytes> atlases;
        for (int f = 0; f < kCockpitFontCount; ++f) {
            kit::CockpitFontImage font = kit::MakeCockpitFont(16, 16, 0);
            metrics.push_back(font.metrics);
            records.push_back(font.record);
            atlases.push_back(std::move(font.texture));
        }
        const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                         tex = kit::MakeBlob(atlases);
        if (!GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                     graphic.TexManager()))
            return;
        std::vector<std::string> labels(400, "");
        for (int id = 160; id < 180; ++id) labels[id] = "MODE " + std::to_string(id);
        const kit::Bytes ascii = kit::WriteMessageTable(labels);
        kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
        kdcs::GetAsciiMessageData().Build(nullptr);
        std::vector<std::u16string> help(400);
        for (auto& h : help) h = u"Fight the computer across eight stages.";
        const kit::Bytes unicode = kit::WriteUnicodeMessageTable(help);
        kdcs::GetUnicodeMessageData().SetMessageFile(unicode.data(), unicode.size());
        kdcs::GetUnicodeMessageData().Relocate();
        const kit::MessageFontFiles font = kit::MakeMessageFont(16);
        atlas = graphic.TexManager()->LoadFromMemory(font.texture.data(), font.texture.size(), "font", false);
        kdcs::GetMessageFont().Load(atlas, font.glyphs.data(), font.glyphs.size());
        if (CreateMenuCloudShader(&graphic) != 1) return;
        pack = kit::WriteMenuLayoutPack(kit::MakeMainMenuLayout());
        ok = batch != nullptr;
    }
    ~Device() {
        ReleaseMenuCloudShader();
        kdcs::ReleaseMessageTables();
        kdcs::GetAsciiMessageData().Clear();
        kdcs::GetMessageFont().Clear();
        if (atlas) atlas->Release();
        GetCockpitFonts().Release();
        SetCockpitSpriteManager(nullptr);
        kdcs::scn::SetWindowSpriteManager(nullptr);
        kdcs::scn::ReleaseWindowSkin();
        if (batch) batch->Release();
        ReleaseTextSystem();
        CNextPrimitive::ReleaseShared();
        graphic.Release();
        NextShader::ReleasePool();
    }
    kdcs::menu::ZQMainmenuManagerTask* Make(CNextTaskManager* tasks, CNextScene* head) {
        auto* menu = new kdcs::menu::ZQMainmenuManagerTask(tasks, head, 1);
        menu->SetGraphic(&graphic);
        menu->SetSpriteManager(batch);
        menu->HoldLayout(pack.data(), pack.size());
        return menu->Initialise() ? menu : nullptr;
    }
    void Draw(CNextScene& head) {
        graphic.BeginFrame();
        head.DrawAll(&graphic);
        graphic.EndFrame();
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
