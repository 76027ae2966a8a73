// The survival and time-attack result screens on the GL device with the
// kit's layout and cockpit fonts: a frame (update and draw) of each screen
// in its steady state, the name entry running under the counted rows and
// the settled total, with its time and heap allocations per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "text/CockpitFont.h"
#include "app/GameStateWords.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "bench/AllocationCounter.h"
#include "bench/MenuBenchDevice.h"
#include "engine/NextGraphic.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "frontend/results/ResultScreens.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/ResultArt.h"

namespace {

MenuBenchTexts ResultTexts() {
    MenuBenchTexts t;
    t.labels.assign(400, "");
    t.labels[271] = "TOTAL", t.labels[272] = "WINS", t.labels[273] = "TOTAL TIME";
    t.labels[278] = "%dst", t.labels[279] = "%dnd", t.labels[280] = "%drd", t.labels[281] = "%dth";
    t.texts.assign(400, u"Next");
    t.tallFonts = true;
    return t;
}

// The menu device with the result screens' texts and layout.
struct Device : MenuBenchDevice {
    kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeResultLayout());
    Device() : MenuBenchDevice(ResultTexts()) {}
};

void Seed(bool timeAttack) {
    GameStateSelections()[0] = SideSelection{0, 0, 3, 0, 0};
    kdcs::GetKDCSInfo().playerSide = 0;
    kdcs::sr::KDCSSrInfo& sr = kdcs::sr::GetSrInfo();
    sr.Reset();
    sr.rankings.ResetTable(-1);
    kdcs::ta::KDCSTAInfo& ta = kdcs::ta::GetTAInfo();
    ta.Reset();
    ta.records.ResetEntry(-1);
    if (timeAttack) {
        GameStateMode() = GameMode::TimeAttack;
        for (int s = 0; s < kdcs::ta::KDCSTAInfo::kStages; ++s) {
            ta.stageIndex = s;
            ta.stages[s].frames = 1500u + 37u * static_cast<uint32_t>(s);
            ta.AddStageTime(kdcs::ta::KDCSTAInfo::OpponentOfStage(s));
        }
    } else {
        GameStateMode() = GameMode::Survival;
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
