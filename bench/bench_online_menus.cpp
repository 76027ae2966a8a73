// The online menus idle: the top menu open on the matching network's idle
// answers, with the kit's cockpit and message fonts and both message
// tables: the update of a settled frame (every task of the menu: window,
// help box, prompt bar, labels) and its heap allocations per frame after
// the first second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "bench/AllocationCounter.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"
#include "frontend/widgets/UnicodeFont.h"
#include "online/menus/MatchingMenu.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"

namespace {

// Builds the cockpit fonts first, then both message tables, then the message font, and returns
// false at the first step that fails. The results go into process-wide objects, so nothing is
// handed back but success; a caller must not open the menu after false.
bool BuildTexts() {
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
    for (int f = 0; f < kCockpitFontCount; ++f) {
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, 16, 0);
        metrics.push_back(font.metrics);
        records.push_back(font.record);
        // Metrics, records and atlases are pushed together once per font, so index f means the
        // same font in all three lists. The atlas can be moved because the font image is not used
        // again.
        atlases.push_back(std::move(font.texture));
    }
    const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                     tex = kit::MakeBlob(atlases);
    if (!GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(), nullptr))
        return false;
    kit::MessageSource source, narrowOnly;
    std::string error;
    if (!kit::ReadMessageSource(KD_DATA_DIR "/text/messages.txt", source, &error) ||
        !kit::ReadMessageSource(KD_DATA_DIR "/text/messages_8bit.txt", narrowOnly, &error))
        return false;
    std::vector<std::u16string> wide;
    std::vector<std::string> narrow;
    for (size_t n = 0; n < source.texts[1].size(); ++n) {
        wide.push_back(kit::Utf8ToUtf16(kit::ExpandLineBreaks(source.texts[1][n])));
        // The 8-bit table takes its own wording where it has one and otherwise falls back to the
        // main text. The bound is tested before the element: if the 8-bit file held 3 entries, n =
        // 3 would already use the main source. Both tables therefore get one entry for each n and
        // keep the same numbering.
        const std::string& own = n < narrowOnly.texts[1].size() && !narrowOnly.texts[1][n].empty()
                                     ? narrowOnly.texts[1][n]
                                     : source.texts[1][n];
        std::string latin;
        kit::Utf8ToLatin1(own, latin);
        narrow.push_back(latin);
    }
    // Static, so the addresses handed over below stay valid after this function returns and while
    // the menu runs. A repeated call assigns new contents and hands the pointers over again.
    static kit::Bytes table, ascii;
    static kit::MessageFontFiles font;
    table = kit::WriteUnicodeMessageTable(wide);
    ascii = kit::WriteMessageTable(narrow);
    kdcs::GetUnicodeMessageData().SetMessageFile(table.data(), table.size());
    kdcs::GetUnicodeMessageData().Relocate();
    kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
    kdcs::GetAsciiMessageData().Relocate();
    font = kit::MakeMessageFont(16);
    // Load reports success as 0, hence the comparison.
    return kdcs::GetMessageFont().Load(nullptr, font.glyphs.data(), font.glyphs.size()) == 0;
}

// One idle frame: the four menu input records are shifted and then fed an empty mask, so no press
// reaches the menu, and only then do the tasks run.
void Frame(CNextTaskManager* tasks) {
    for (int d = 0; d < 4; ++d) {
        CGameInput& r = GetGameInputs().Record(GameInputs::kMenuGroup, d);
        r.ShiftMasks();
        r.UpdateMasks(0, false);
    }
    tasks->Run();
}

void BM_OnlineTopMenuIdle(benchmark::State& state) {
    if (!BuildTexts()) {
        state.SkipWithError("the kit's fonts or messages could not be built");
        return;
    }
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "online");
    // The menu is given a pointer to this local, which has to outlive the task's last frame below.
    kdcs::MatchingMenuContext context;
    kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
    info.ResetMenuCursor();
    kdcs::ezmenu::SetSharedCursorMemory(&info.cursor);
    kdcs::ezmenu::MatchingMenuTask* menu = kdcs::ezmenu::CreateMatchingTopMenu(tasks, &head, 10);
    menu->SetContext(&context);
    menu->Init();
    menu->Open(0, 1);
    // The first second: the window opens and the help text types out.
    for (int i = 0; i < 60; ++i) Frame(tasks);
    uint64_t frames = 0;
    // Read after the menu is built and settled, so construction and opening are left out of the
    // per-frame figure.
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        Frame(tasks);
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        frames ? static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames) : 0.0;
    // Read while the task is still alive; 0 here would mean the figures do not describe an open
    // menu.
    state.counters["menu_open"] = menu->IsActive() ? 1 : 0;
    // The task is marked dead and one more frame is run before the manager is released.
    menu->SetAlive(false);
    Frame(tasks);
    tasks->Release();
    head.Detach();
    // The cursor memory is a shared setting that outlasts this run, so it is cleared once the menu
    // is gone.
    kdcs::ezmenu::SetSharedCursorMemory(nullptr);
}
BENCHMARK(BM_OnlineTopMenuIdle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
