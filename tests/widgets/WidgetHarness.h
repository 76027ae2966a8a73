// The widget harness: a task manager and draw list the widgets live in, the
// kit's message and cockpit fonts, and pad presses through the game's menu
// input records, one frame at a time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "records/ModeInfo.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"
#include "frontend/widgets/WidgetKit.h"
#include "text/MessageData.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"

namespace wtest {

// Makes nine identical fonts. The three lists run in parallel, so entry f of each belongs to the
// same font. `textures` is null when the harness has no graphic.
inline bool BuildCockpitFonts(INextTexManager* textures) {
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
    for (int f = 0; f < 9; ++f) {
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, 16, 0);
        metrics.push_back(font.metrics);
        records.push_back(font.record);
        atlases.push_back(std::move(font.texture));
    }
    const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                     tex = kit::MakeBlob(atlases);
    return GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                   textures);
}

// Both message tables of one language from the game's message source, with
// the test's own texts put over numbers; the message font is the kit's
// (Latin, or drawn for every character the texts use).
class Texts {
public:
    Texts(CNextGraphic* graphic, int language, const std::vector<std::pair<int, std::u16string>>& extra) {
        kit::MessageSource source;
        std::string error;
        EXPECT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages.txt", source, &error)) << error;
        std::vector<std::u16string> wide;
        std::vector<std::string> narrow;
        for (const std::string& t : source.texts[static_cast<size_t>(language)]) {
            wide.push_back(kit::Utf8ToUtf16(kit::ExpandLineBreaks(t)));
            std::string latin;
            // The narrow table takes language 1 whatever language was asked for. Its size before
            // the push is the number of the current message, so both tables keep the same
            // numbering.
            kit::Utf8ToLatin1(source.texts[1][narrow.size()], latin);
            narrow.push_back(latin);
        }
        for (const auto& [n, text] : extra) {
            // A number past the end grows both tables together: with 10 messages, n = 12 makes 13
            // entries and leaves 10 and 11 empty. Only the wide table then receives the test's
            // text.
            if (static_cast<size_t>(n) >= wide.size()) wide.resize(static_cast<size_t>(n) + 1), narrow.resize(wide.size());
            wide[static_cast<size_t>(n)] = text;
        }
        // Gathered after the extra texts are in, so that a font drawn from `used` has their
        // characters as well.
        std::u16string used;
        for (const auto& t : wide) used += t;
        const kit::Bytes table = kit::WriteUnicodeMessageTable(wide), ascii = kit::WriteMessageTable(narrow);
        kdcs::GetUnicodeMessageData().SetMessageFile(table.data(), table.size());
        kdcs::GetUnicodeMessageData().Relocate();
        kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
        kdcs::GetAsciiMessageData().Relocate();
        font_ = language == 0 || language == 6 ? kit::MakeUnicodeMessageFont(16, used) : kit::MakeMessageFont(16);
        // Without a graphic the texture stays null and the font is loaded from its glyph data
        // alone.
        if (graphic && graphic->TexManager())
            texture_ = graphic->TexManager()->LoadFromMemory(font_.texture.data(), font_.texture.size(), "font", false);
        EXPECT_EQ(0, kdcs::GetMessageFont().Load(texture_, font_.glyphs.data(), font_.glyphs.size()));
    }
    ~Texts() {
        kdcs::ReleaseMessageTables();
        if (texture_) texture_->Release();
    }
    // A copy would release the same texture a second time.
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;

private:
    kit::MessageFontFiles font_;
    INextTex* texture_ = nullptr;
};

// Sounds the widgets played, in order.
inline std::vector<int32_t>& Sounds() {
    // One list for the whole program, so it outlives any harness; each new Harness empties it.
    static std::vector<int32_t> sounds;
    return sounds;
}

// Works on program-wide state: the message tables, cockpit fonts, menu records, language and sound
// listener. Only one harness should therefore exist at a time, as the destructor of one would
// clear what another is using.
class Harness {
public:
    explicit Harness(CNextGraphic* graphic = nullptr, int language = 1,
                     const std::vector<std::pair<int, std::u16string>>& extra = {}) {
        manager_ = CNextTaskManager::Create(&head, "widgets");
        texts_ = std::make_unique<Texts>(graphic, language, extra);
        EXPECT_TRUE(BuildCockpitFonts(graphic ? graphic->TexManager() : nullptr));
        Sounds().clear();
        kdcs::scn::SetMenuSoundListener([](int32_t entry) { Sounds().push_back(entry); });
        for (int d = 0; d < 4; ++d) Record(d) = CGameInput{};
        kdcs::GetKDCSInfo().language = language;
        kdcs::GetKDCSInfo().menuDevice = 0;
    }
    // The tasks go first, while the fonts and message tables they may use are still loaded.
    // `texts_` is a member, so it is destroyed only after this body has finished.
    ~Harness() {
        manager_->Release();
        head.Detach();
        kdcs::scn::SetMenuSoundListener(nullptr);
        ReleaseCockpitFonts();
        for (int d = 0; d < 4; ++d) Record(d) = CGameInput{};
        kdcs::GetKDCSInfo().language = 1;
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Returns the game's own record by reference, so writing to it changes what the widgets read.
    static CGameInput& Record(int device) { return GetGameInputs().Record(GameInputs::kMenuGroup, device); }

    // One frame: the four devices hold the given masks, then every task steps.
    void Frame(uint32_t d0 = 0, uint32_t d1 = 0, uint32_t d2 = 0, uint32_t d3 = 0) {
        const uint32_t held[4] = {d0, d1, d2, d3};
        // Each record is shifted before it takes the new mask, so the last frame's state becomes
        // the previous one. All four are updated before Run, so every task sees the same frame of
        // input.
        for (int d = 0; d < 4; ++d) {
            Record(d).ShiftMasks();
            Record(d).UpdateMasks(held[d], false);
        }
        manager_->Run();
    }
    // Frames with nothing held until done() or the limit; the frames run.
    template <typename Done>
    int Until(Done done, int limit = 200) {
        // The condition is tested before each frame, so one that already holds returns 0 and runs
        // nothing. A result equal to `limit` may mean that it never held, so callers should check
        // the condition itself.
        int n = 0;
        while (!done() && n < limit) Frame(), ++n;
        return n;
    }

    INextTaskManager* Manager() { return manager_; }
    CNextSceneManager head;

private:
    CNextTaskManager* manager_ = nullptr;
    std::unique_ptr<Texts> texts_;
};

// Mask with only button n set, for n from 0 to 31: Bit(3) is 8.
constexpr uint32_t Bit(int n) { return 1u << n; }

}  // namespace wtest
