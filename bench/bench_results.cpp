// The survival and time-attack result screens on the GL device with the
// kit's layout and cockpit fonts: a frame (update and draw) of each screen
// in its steady state, the name entry running under the counted rows and
// the settled total, with its time and heap allocations per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CockpitFont.h"
#include "app/GameState.h"
#include "app/MessageData.h"
#include "app/ModeInfo.h"
#include "bench/AllocationCounter.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/results/ResultScreens.h"
#include "frontend/widgets/Window.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/ResultArt.h"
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
            const bool tall = f == 2 || f >= 6;
            kit::CockpitFontImage font = kit::MakeCockpitFont(16, tall ? 32 : 16, tall ? 16 : 0);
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
        labels[271] = "TOTAL", labels[272] = "WINS", labels[273] = "TOTAL TIME";
        labels[278] = "%dst", labels[279] = "%dnd", labels[280] = "%drd", labels[281] = "%dth";
        static kit::Bytes ascii;
        ascii = kit::WriteMessageTable(labels);
        kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
        kdcs::GetAsciiMessageData().Build(nullptr);
        std::vector<std::u16string> prompts(400, u"Next");
        static kit::Bytes unicode;
        unicode = kit::WriteUnicodeMessageTable(prompts);
        kdcs::GetUnicodeMessageData().SetMessageFile(unicode.data(), unicode.size());
        kdcs::GetUnicodeMessageData().Relocate();
        const kit::MessageFontFiles font = kit::MakeMessageFont(16);
        atlas = graphic.TexManager()->LoadFromMemory(font.texture.data(), font.texture.size(), "font", false);
        kdcs::GetMessageFont().Load(atlas, font.glyphs.data(), font.glyphs.size());
        pack = kit::WriteMenuLayoutPack(kit::MakeResultLayout());
        ok = batch != nullptr;
    }
    ~Device() {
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
    void Draw(CNextScene& head) {
        graphic.BeginFrame();
        head.DrawAll(&graphic);
        graphic.EndFrame();
    }
};

void Seed(bool timeAttack) {
    GetGameState().selection[0] = SideSelection{0, 0, 3, 0, 0};
    kdcs::GetKDCSInfo().playerSide = 0;
    kdcs::sr::KDCSSrInfo& sr = kdcs::sr::GetSrInfo();
    sr.Reset();
    sr.rankings.ResetTable(-1);
    kdcs::ta::KDCSTAInfo& ta = kdcs::ta::GetTAInfo();
    ta.Reset();
    ta.records.ResetEntry(-1);
    if (timeAttack) {
        GetGameState().mode = GameMode::TimeAttack;
        for (int s = 0; s < kdcs::ta::KDCSTAInfo::kStages; ++s) {
            ta.stageIndex = s;
            ta.stages[s].frames = 1500u + 37u * static_cast<uint32_t>(s);
            ta.AddStageTime(kdcs::ta::KDCSTAInfo::OpponentOfStage(s));
        }
    } else {
        GetGameState().mode = GameMode::Survival;
        for (int c : {0, 1, 2, 4, 5, 6, 7, 9, 10, 12, 13, 3}) sr.record.wins[c] = 10 + c;
    }
}

void ResultFrames(benchmark::State& state, bool timeAttack) {
    Device device;
    if (!device.ok) {
        state.SkipWithError("no GL device");
        return;
    }
    Seed(timeAttack);
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "bench");
    kdcs::menu::ZQResultManagerBase* screen =
        timeAttack ? static_cast<kdcs::menu::ZQResultManagerBase*>(new kdcs::menu::ZQTatkResultManagerTask(tasks, &head, 1))
                   : new kdcs::menu::ZQSurvResultManagerTask(tasks, &head, 1);
    screen->SetGraphic(&device.graphic);
    screen->SetSpriteManager(device.batch);
    screen->HoldLayout(device.pack.data(), device.pack.size());
    if (!screen->Initialise()) {
        state.SkipWithError("the result screen did not build");
        tasks->Release();
        return;
    }
    // Rows, count-up and the total's roll, then the fanfare: the name entry
    // runs from about frame 700.
    for (int i = 0; i < 3000 && screen->GetPhase() < kdcs::menu::ZQResultManagerBase::kEntry; ++i) tasks->Run();
    for (int i = 0; i < 30; ++i) {
        tasks->Run();
        device.Draw(head);
    }
    uint64_t frames = 0, allocations = 0;
    for (auto _ : state) {
        const uint64_t before = g_allocations.load();
        tasks->Run();
        device.Draw(head);
        allocations += g_allocations.load() - before;
        ++frames;
    }
    state.counters["rows"] = screen->RowTotal();
    state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
    tasks->Release();
    head.Detach();
}

void BM_SurvivalResultFrame(benchmark::State& state) { ResultFrames(state, false); }
void BM_TimeAttackResultFrame(benchmark::State& state) { ResultFrames(state, true); }
BENCHMARK(BM_SurvivalResultFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeAttackResultFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
