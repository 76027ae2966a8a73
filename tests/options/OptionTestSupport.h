// Fixtures of the option tests: the widget harness (task manager, fonts,
// menu input records, the sounds played) with the 8-bit table the kit
// writes (the shared texts with the bitmap font's own over them), the
// window skin, and the option screen on the kit's layout.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "records/GameOptions.h"
#include "app/GameStateWords.h"
#include "text/MessageData.h"
#include "engine/NextSoundBank.h"
#include "frontend/options/OptionMenu.h"
#include "frontend/widgets/Window.h"
#include "tests/widgets/WidgetHarness.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/OptionMenuArt.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"
#include "tools/kit/WindowSkinWriter.h"

namespace otest {

using wtest::Bit;
constexpr int kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kBack = 5, kConfirm = 6, kStart = 14;

// The cockpit fonts as mkmenu writes them: fonts 2, 6, 7 and 8 with 16
// blank rows on top, which their top trim takes off.
inline bool BuildKitCockpitFonts(INextTexManager* textures) {
    ReleaseCockpitFonts();
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
    for (int f = 0; f < 9; ++f) {
        const bool tall = f == 2 || f >= 6;
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, tall ? 32 : 16, tall ? 16 : 0);
        metrics.push_back(font.metrics);
        records.push_back(font.record);
        atlases.push_back(std::move(font.texture));
    }
    const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                     tex = kit::MakeBlob(atlases);
    return GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                   textures);
}

// The 8-bit table as mkmenu writes it for English.
// The shipped 8-bit table of a language (English by default), as the kit
// writes it: the number's own 8-bit line, else the shared one.
inline void LoadNarrowTable(size_t language = 1) {
    kit::MessageSource shared, own;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages.txt", shared, &error)) << error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages_8bit.txt", own, &error)) << error;
    std::vector<std::string> narrow;
    for (size_t n = 0; n < std::max(shared.Count(), own.Count()); ++n) {
        const bool inShared = n < shared.Count();
        std::string text = n < own.Count() && !own.texts[language][n].empty() ? own.texts[language][n]
                           : n < own.Count() && !own.texts[1][n].empty()      ? own.texts[1][n]
                           : inShared && !shared.texts[language][n].empty()   ? shared.texts[language][n]
                           : inShared                                         ? shared.texts[1][n]
                                                                              : std::string();
        std::string latin;
        kit::Utf8ToLatin1(kit::ExpandLineBreaks(text), latin);
        narrow.push_back(latin);
    }
    static kit::Bytes table;
    table = kit::WriteMessageTable(narrow);
    kdcs::GetAsciiMessageData().SetMessageFile(table.data(), table.size());
    kdcs::GetAsciiMessageData().Relocate();
}

// A bank of n silent sounds of 2 frames each, on no sound device.
inline std::unique_ptr<CNextSoundBank> SilentBank(int n) {
    kit::WaveLayout layout;
    const kit::Bytes wave = kit::MakeWave16(layout, std::vector<int16_t>(1600, 0));
    static kit::Bytes pack;
    pack = kit::MakeSoundBank(std::vector<kit::Bytes>(static_cast<size_t>(n), wave));
    auto bank = std::make_unique<CNextSoundBank>();
    EXPECT_EQ(0, bank->Create(nullptr, 0, pack.data(), pack.size(), 8));
    return bank;
}

// The option screen on the kit's layout, stepped to its idle group.
class Screen {
public:
    explicit Screen(CNextGraphic* graphic = nullptr) : harness(graphic) {
        EXPECT_TRUE(BuildKitCockpitFonts(graphic ? graphic->TexManager() : nullptr));
        LoadNarrowTable();
        const kit::Bytes skin = kit::WriteWindowSkin();
        if (graphic) kdcs::scn::BuildWindowSkin(graphic, const_cast<uint8_t*>(skin.data()), skin.size());
        GetGameOptions().SetDefaults();
        GameStateMode() = 0;
        screen = new kdcs::menu::OptionManagerTask(harness.Manager(), &harness.head, 1);
        if (graphic) screen->SetGraphic(graphic);
        const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeOptionLayout());
        screen->HoldLayout(pack.data(), pack.size());
        EXPECT_TRUE(screen->Initialise());
        screen->Info().bgmTracks = 32;
        harness.Frame();
        harness.Frame();
    }
    ~Screen() { kdcs::scn::ReleaseWindowSkin(); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    kdcs::menu::OptionMenuInfo& Info() { return screen->Info(); }
    int32_t Command(int32_t number) {
        kdcs::menu::MenuCommand c{number, 12, 0};
        screen->Command(&c);
        return c.answer;
    }
    // Opens the screen and lets the input delay run out.
    void Open() {
        Command(0);
        harness.Until([&] { return screen->Info().inputDelay == 0; }, 60);
    }
    void Tap(int bit, int frames = 2) {
        harness.Frame(Bit(bit));
        for (int i = 1; i < frames; ++i) harness.Frame();
    }
    // From group 0: the row at that place, entered, and a few frames.
    void Enter(int row) {
        for (int i = 0; i < row; ++i) Tap(kDown);
        Tap(kConfirm, 12);
    }
    int32_t Group() const { return screen->Info().group; }

    wtest::Harness harness;
    kdcs::menu::OptionManagerTask* screen = nullptr;
};

// Rows of group 0 by place.
constexpr int kRowRules = 0, kRowDisplay = 1, kRowSound = 2, kRowKeys = 3, kRowSave = 4, kRowRankings = 5;

}  // namespace otest
