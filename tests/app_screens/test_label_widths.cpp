// The 8-bit lines of the screens, in each of the seven languages, measured
// as the game draws them: the staged cockpit fonts, the language's message
// font (the characters past Latin-1 of Japanese and Korean) and its 8-bit
// table. Each line fits the room its screen's layout gives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/InfoText.h"
#include "frontend/menu/MainMenu.h"
#include "frontend/options/OptionMenu.h"
#include "text/CockpitFont.h"
#include "text/MessageData.h"
#include "tools/kit/MainMenuArt.h"
#include "tools/kit/OptionMenuArt.h"

namespace {

using namespace kdcs::menu;

std::vector<uint8_t> Staged(const std::string& path) {
    std::ifstream in(std::filesystem::path(KD_TEST_STAGING) / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A piece of a line: an 8-bit message, or text the screen adds ("%d" in a
// message reads 2, as a player's number or a count).
struct Piece {
    int message = -1;
    const char* text = "";
    Piece(int m) : message(m) {}  // NOLINT: a table of numbers and words
    Piece(const char* t) : text(t) {}  // NOLINT
};

std::string Message(int n) {
    std::string s = AsciiOrEmpty(GetAsciiMessage(n));
    if (const size_t at = s.find("%d"); at != std::string::npos) s.replace(at, 2, "2");
    return s;
}

std::string Line(const std::vector<Piece>& pieces) {
    std::string s;
    for (const Piece& p : pieces) s += p.message >= 0 ? Message(p.message) : p.text;
    return s;
}

class LabelWidths : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::vector<uint8_t> tex = Staged("data/cockpit/font_loc/tex.bin"),
                                   dat = Staged("data/cockpit/font_loc/font.dat"),
                                   chars = Staged("data/cockpit/font_loc/char.bin");
        fontsLoaded_ = GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(),
                                               chars.size(), nullptr);
    }
    static void TearDownTestSuite() { ReleaseCockpitFonts(); }
    void TearDown() override {
        kdcs::GetAsciiMessageData().Clear();
        kdcs::GetAsciiMessageData().SetUtf8(false);
        kdcs::GetMessageFont().Clear();
    }
    // The language's 8-bit table and message font, as the game takes them.
    bool UseLanguage(int language) {
        const std::string suffix = kdcs::LanguageSuffix(language);
        kdcs::CAsciiMessageData& table = kdcs::GetAsciiMessageData();
        table.Clear();
        const std::vector<uint8_t> lines = Staged("data/cockpit/message_loc/message_" + suffix + ".bin");
        table.SetMessageFile(lines.data(), lines.size());
        table.SetUtf8(kdcs::IsMultibyteLanguage(language));
        const std::vector<uint8_t> glyphs = Staged("data/common/message_loc/font_" + suffix + ".abc");
        kdcs::GetMessageFont().Clear();
        return table.Relocate() > 0 && kdcs::GetMessageFont().Load(nullptr, glyphs.data(), glyphs.size()) == 0;
    }
    static bool fontsLoaded_;
};

bool LabelWidths::fontsLoaded_ = false;

constexpr int kLanguages = 7;

// One screen's lines: the font they draw in and the room they have.
struct Room {
    const char* screen;
    int font;
    int32_t width;          // pixels
    size_t characters;      // the most the screen keeps, 0: no limit
    std::vector<std::vector<Piece>> lines;
};

const std::vector<Room>& Rooms() {
    // The HUD's upper line of a side: font 0, centred 295 px out from the
    // screen's middle (345 and 935), beside the timer that stands between
    // the life bars' inner ends at 566 and 714: 2 x (566 - 345) across.
    constexpr int32_t kHudLine = 2 * (566 - 345);
    static const std::vector<Room> rooms = {
        {"HUD upper line", 0, kHudLine, 0,
         {{311, " ", 295}, {311, " ", 295, " 9"}, {291}, {292}, {293}, {294}, {296}, {297}, {304}, {306},
          {307}, {308}, {309}, {310}, {"12 ", 298}, {299, ": 2  ", 305, ":00'00\"00"}, {299, ": 2  123 ", 298},
          {300, " 9"}, {301, " 12"}, {302, " 12"}, {303, " 9"}}},
        // The battle's info box (x 96 on side 0): a line keeps 32 characters
        // and stays in its side's half.
        {"info box", 0, 640 - 96, static_cast<size_t>(CInfoFontTask::kLineChars), {{316}, {317}, {318}}},
        // The story branch banner: font 2 across the screen, one falling
        // letter each for at most 32 characters.
        {"branch banner", 2, 1280 - 2 * 40, 32, {{324}}},
        // The round score's lines, centred in font 0: label and an 8-digit sum.
        {"round score", 0, 1280 - 2 * 40, 0,
         {{319, "    123400"}, {320, "    123400"}, {321, "    123400"}, {322, "    123400"}, {323, "  12345600"}}},
    };
    return rooms;
}

TEST_F(LabelWidths, EveryScreensLinesFitTheirRoomInEveryLanguage) {
    ASSERT_TRUE(fontsLoaded_) << "staged cockpit fonts in " KD_TEST_STAGING;
    for (int l = 0; l < kLanguages; ++l) {
        ASSERT_TRUE(UseLanguage(l)) << kdcs::LanguageSuffix(l);
        for (const Room& room : Rooms()) {
            std::unique_ptr<CockpitFont> font(CockpitFont::Create(room.font, 1));
            for (const std::vector<Piece>& pieces : room.lines) {
                const std::string line = Line(pieces);
                const std::string where = std::string(room.screen) + ", " + kdcs::LanguageSuffix(l) + ": \"" + line + "\"";
                EXPECT_LE(font->MeasureText(line.c_str(), 1.0f), room.width) << where;
                if (room.characters) {
                    EXPECT_LE(CockpitCharCount(line.c_str()), room.characters) << where;
                }
                EXPECT_LE(line.size(), static_cast<size_t>(kCockpitLineChars)) << where << ": past a line's room";
            }
        }
    }
}

// The main menu's labels in font 0 at the layout's label scale (Italian and
// Spanish draw their survival row at 0.9 of it), each column moved by its
// language's shift: a left label ends short of the right column, a right
// one short of the page arrow at x 1070.
TEST_F(LabelWidths, TheMainMenusLabelsStayInTheirColumnsInEveryLanguage) {
    ASSERT_TRUE(fontsLoaded_);
    constexpr float kGap = 20.0f, kArrow = 1070.0f;
    std::unique_ptr<CockpitFont> font(CockpitFont::Create(0, 1));
    for (int l = 0; l < kLanguages; ++l) {
        ASSERT_TRUE(UseLanguage(l)) << kdcs::LanguageSuffix(l);
        const float right = kit::kMainMenuRightColumn + MainMenuLanguageShift(l, 21);
        for (int row = 0; row < kMainMenuRows; ++row) {
            const MainMenuRow& r = kMainMenuTable[row];
            const bool left = row < kMainMenuPageRows[0];
            const float scale = kit::kMainMenuLabelScale * (r.labelEntry == 19 && (l == 4 || l == 5) ? 0.9f : 1.0f);
            const float x = (left ? kit::kMainMenuLeftColumn : kit::kMainMenuRightColumn) +
                            MainMenuLanguageShift(l, r.labelEntry);
            const std::string label = Message(r.labelMessage);
            const float end = x + static_cast<float>(font->MeasureText(label.c_str(), scale));
            EXPECT_LE(end, left ? right - kGap : kArrow) << kdcs::LanguageSuffix(l) << ": \"" << label << "\"";
        }
    }
}

// The option rows: the label from x 300 in font 6, the value right-aligned
// at x 980 in font 7 with an arrow on each side of it (22 px out, the
// arrows' own width again): the label's end stays clear of the left arrow.
TEST_F(LabelWidths, EveryOptionRowsLabelClearsItsValuesInEveryLanguage) {
    ASSERT_TRUE(fontsLoaded_);
    constexpr int kLabelFont = 6, kValueFont = 7;
    constexpr int32_t kArrows = 2 * 22;
    constexpr int32_t kTracks = 32;  // the named tracks of the music pack
    const auto room = static_cast<int32_t>(kit::kOptionValueX - kit::kOptionLabelX);
    std::unique_ptr<CockpitFont> labels(CockpitFont::Create(kLabelFont, 1)), values(CockpitFont::Create(kValueFont, 1));
    for (int l = 0; l < kLanguages; ++l) {
        ASSERT_TRUE(UseLanguage(l)) << kdcs::LanguageSuffix(l);
        for (int g = 0; g < kOptionGroups; ++g) {
            const OptionRow* rows = GetOptionGroup(g);
            for (const OptionRow* row = rows; row->entry >= 0; ++row) {
                if (row->kind != 0 || row->label < 0) continue;
                const std::string label = Message(row->label);
                int32_t widest = 0;
                std::string longest;
                for (const OptionRow* v = rows; v->entry >= 0; ++v) {
                    if (v->kind != 1 || row->value < 0 || v->value != row->value) continue;
                    // The value's texts: its message, else each number, track or voice it shows.
                    std::vector<std::string> texts;
                    if (v->label >= 0) texts.push_back(Message(v->label));
                    const int32_t last = v->label == kFormatTrack ? kTracks - 1
                                         : v->label == kFormatVoice ? kVoiceEntries - 1
                                         : v->label == kFormatNumber ? 100 : -1;
                    for (int32_t n = v->label == kFormatNumber ? -30 : 0; n <= last; ++n) {
                        char text[128] = {};
                        FormatOptionValue(v->label, n, text, sizeof text);
                        texts.emplace_back(text);
                    }
                    for (const std::string& text : texts)
                        if (const int32_t w = values->MeasureText(text.c_str(), 1.0f); w > widest) widest = w, longest = text;
                }
                EXPECT_LE(labels->MeasureText(label.c_str(), 1.0f) + kArrows + widest, room)
                    << kdcs::LanguageSuffix(l) << ", group " << g << ": \"" << label << "\" and \"" << longest << "\"";
            }
        }
    }
}

}  // namespace
