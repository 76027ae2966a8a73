// mkmenu: writes the sample data of the front screens under a staging root,
// from the texts in the data folder (text/messages.txt, menu/screens.txt):
//   data/menu/corplogo/ostrel.dds, pellwick.dds   the two company logos
//   data/menu/title/title_eng.dds                 the title picture
//   data/movie/opening*.wmv                       the opening movies
//   data/common/win_message/, data/common/message_loc/  UTF-16 tables + fonts
//   data/cockpit/message_loc/                     8-bit tables
//   data/cockpit/font_loc/tex.bin, font.dat, char.bin  the cockpit fonts
//   data/nostart.dds                              the online no-start notice
//   data/common/window/window.bin                 the window skin
//   data/menu/menu_eng/<name>.bin                 layout packs, from menu/layouts/<name>.txt
//   data/menu/menu_eng/mainmenu.bin               the main menu's layout pack
//   data/menu/menu_eng/option.bin                 the option screen's layout pack
//   bgm.bin                                       the music pack, 32 short tracks
//   data/menu/menu_eng/gallery.bin, story_ending.bin, arcade_ending.bin
//                                                 the gallery's and staff rolls' layouts
//   data/menu/ending_eng/, data/story/cg_eng/, data/menu/cg_eng/  the 89 gallery pictures
//   data/menu/ending_eng/message/                 the staff rolls' name tables + fonts
//   data/menu/menu_eng/koma_sample.bin            the sample comic-animation pack
//
//   mkmenu <staging root> <data folder>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "platform/os.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/KomaPackWriter.h"
#include "tools/kit/MainMenuArt.h"
#include "tools/kit/MenuLayoutSource.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/OptionMenuArt.h"
#include "tools/kit/SampleMusic.h"
#include "tools/kit/TypeFace.h"
#include "tools/kit/WindowSkinWriter.h"

namespace {

using kit::FontStyle;
using kit::Picture;
using kit::TypeFace;

bool Write(const std::string& root, const std::string& name, const kit::Bytes& bytes) {
    if (bytes.empty() || !kit::WriteFile(root + "/" + name, bytes)) {
        std::fprintf(stderr, "mkmenu: could not write %s\n", name.c_str());
        return false;
    }
    return true;
}

// "<key> = <text>" lines.
class ScreenTexts {
public:
    bool Read(const std::string& path) {
        std::vector<uint8_t> bytes;
        if (!plat::ReadWholeFile(path, bytes)) {
            std::fprintf(stderr, "mkmenu: cannot read %s\n", path.c_str());
            return false;
        }
        std::string text(bytes.begin(), bytes.end());
        size_t at = 0, lineNo = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            const size_t eq = line.find(" = ");
            if (eq == std::string::npos) {
                std::fprintf(stderr, "mkmenu: %s:%zu: expected <key> = <text>\n", path.c_str(), lineNo);
                return false;
            }
            texts_[line.substr(0, eq)] = line.substr(eq + 3);
        }
        return true;
    }
    std::string Get(const std::string& key) const {
        auto it = texts_.find(key);
        if (it != texts_.end()) return it->second;
        std::fprintf(stderr, "mkmenu: no text for \"%s\"\n", key.c_str());
        return "";
    }

private:
    std::map<std::string, std::string> texts_;
};

// A vertical blend from top to bottom colour.
void FillGradient(Picture& p, uint32_t top, uint32_t bottom) {
    for (uint32_t y = 0; y < p.height; ++y) {
        const uint32_t t = p.height > 1 ? y * 255 / (p.height - 1) : 0;
        uint32_t c = 0xFF000000u;
        for (int s = 0; s < 24; s += 8) {
            const uint32_t a = (top >> s) & 0xFF, b = (bottom >> s) & 0xFF;
            c |= ((a * (255 - t) + b * t) / 255) << s;
        }
        std::fill_n(p.argb.begin() + static_cast<ptrdiff_t>(y) * p.width, p.width, c);
    }
}

// Logo 1 is dark on a light card, logo 2 light on a dark one. The name sits
// above the middle row and the line below it, so the middle of the card is
// plain ground.
Picture Logo(const std::string& name, const std::string& line, uint32_t ground, uint32_t ink, uint32_t rule) {
    Picture p(512, 256, ground);
    const TypeFace big(FontStyle::Bold, 72), small(FontStyle::Regular, 26);
    p.DrawTextCentered(big, name, 256, 84, ink);
    p.FillRect(136, 138, 240, 3, rule);
    p.DrawTextCentered(small, line, 256, 176, ink);
    return p;
}

// The title shows texels 40..1320 x 0..768 of its 2048 x 1024 texture on the
// 1280 x 768 screen: screen x is texel x - 40.
Picture TitlePicture(const ScreenTexts& t) {
    Picture p(2048, 1024, 0xFF000000u);
    FillGradient(p, 0xFF182850u, 0xFF05070Cu);
    const int cx = 40 + 640;
    const TypeFace name(FontStyle::Bold, 150), line(FontStyle::Regular, 44), hint(FontStyle::Regular, 24);
    p.DrawTextCentered(name, t.Get("title.name"), cx, 260, 0xFFF4E9C8u);
    p.FillRect(cx - 360, 356, 720, 4, 0xFFC89B3Cu);
    p.DrawTextCentered(line, t.Get("title.line"), cx, 410, 0xFFD8DCE8u);
    // The blinking prompt over the band at 584 is the cockpit's (it shows on
    // the title, in the game's language): the picture leaves that band plain
    // and shows the keys below as their caps, the keyboard's and the pad's,
    // which read alike in every language.
    const std::string key = t.Get("title.key"), button = t.Get("title.button");
    const int keyW = hint.Measure(kit::DecodeUtf8(key)) + 28, buttonW = hint.Measure(kit::DecodeUtf8(button)) + 28;
    const int gap = 48, left = cx - (keyW + gap + buttonW) / 2;
    auto cap = [&](int x, int w, const std::string& label) {
        p.FillRect(x, 618, w, 44, 0xFFA0A8C0u);
        p.FillRect(x + 2, 620, w - 4, 40, 0xFF10162Au);
        p.DrawTextCentered(hint, label, x + w / 2, 640, 0xFFD8DCE8u);
    };
    cap(left, keyW, key);
    p.DrawTextCentered(hint, "/", left + keyW + gap / 2, 640, 0xFFA0A8C0u);
    cap(left + keyW + gap, buttonW, button);
    return p;
}

Picture NoStartNotice(const ScreenTexts& t) {
    Picture p(64, 32, 0xC0400000u);
    const TypeFace face(FontStyle::Bold, 11);
    p.DrawTextCentered(face, t.Get("nostart"), 32, 16, 0xFFFFFFFFu);
    return p;
}

bool WriteCockpitFonts(const std::string& root) {
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> textures;
    for (int f = 0; f < 9; ++f) {
        // Fonts 2, 6, 7 and 8 have 16 blank rows on top, as their built-in
        // top trim expects.
        const bool tall = f == 2 || f >= 6;
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, tall ? 32 : 16, tall ? 16 : 0);
        metrics.push_back(font.metrics);
        records.push_back(font.record);
        textures.push_back(std::move(font.texture));
    }
    return Write(root, "data/cockpit/font_loc/font.dat", kit::WriteCockpitFontDat(metrics)) &&
           Write(root, "data/cockpit/font_loc/char.bin", kit::WriteCockpitCharPack(records)) &&
           Write(root, "data/cockpit/font_loc/tex.bin", kit::MakeBlob(textures));
}

// The table of language l from a source; a line a language lacks takes the
// English one.
std::vector<std::u16string> WideTable(const kit::MessageSource& source, int l) {
    std::vector<std::u16string> wide;
    for (size_t n = 0; n < source.Count(); ++n) {
        std::string text = source.texts[static_cast<size_t>(l)][n];
        if (text.empty()) text = source.texts[1][n];
        wide.push_back(kit::Utf8ToUtf16(kit::ExpandLineBreaks(text)));
    }
    return wide;
}

// narrowOnly: the 8-bit table's own texts (text/messages_8bit.txt), which
// take the place of the shared ones where a number has one; a language
// without a line takes the English one. The win quotes
// (data/arcade/win_quotes.txt) make the win-message table when present;
// the other tables come from the messages.
bool WriteMessages(const std::string& root, const kit::MessageSource& source, const kit::MessageSource& narrowOnly,
                   const kit::MessageSource* quotes) {
    constexpr int kEnglish = 1;
    const kit::MessageFontFiles latin = kit::MakeMessageFont(16);
    for (int l = 0; l < kit::kMessageLanguages; ++l) {
        const std::string s = kit::kMessageLanguageCodes[l];
        std::vector<std::u16string> wide;
        std::vector<std::string> narrow;
        std::u16string used;
        // Japanese and Korean 8-bit tables are UTF-8 (the game reads them so
        // from the language); the others Latin-1.
        const bool cjk = l == 0 || l == 6;
        const auto encode = [cjk](const std::string& utf8, std::string& out) {
            if (!cjk) return kit::Utf8ToLatin1(utf8, out);
            out = utf8;
            return true;
        };
        for (size_t n = 0; n < source.Count(); ++n) {
            const std::string text = kit::ExpandLineBreaks(source.texts[static_cast<size_t>(l)][n]);
            wide.push_back(kit::Utf8ToUtf16(text));
            used += wide.back();
            std::string bytes;
            if (!encode(text, bytes)) encode(kit::ExpandLineBreaks(source.texts[kEnglish][n]), bytes);
            narrow.push_back(bytes);
        }
        // The 8-bit table's own lines, numbers past the shared ones included.
        narrow.resize(std::max(narrow.size(), narrowOnly.Count()));
        for (size_t n = 0; n < narrowOnly.Count(); ++n) {
            const std::string& own = narrowOnly.texts[static_cast<size_t>(l)][n];
            const std::string& english = narrowOnly.texts[kEnglish][n];
            const std::string& pick = own.empty() ? english : own;
            if (!pick.empty() && !encode(kit::ExpandLineBreaks(pick), narrow[n]))
                encode(kit::ExpandLineBreaks(english), narrow[n]);
        }
        // The cockpit draws the characters past Latin-1 from the message font.
        if (cjk)
            for (const std::string& line : narrow) used += kit::Utf8ToUtf16(line);
        std::vector<std::u16string> quoteLines;
        if (quotes) {
            quoteLines = WideTable(*quotes, l);
            for (const std::u16string& q : quoteLines) used += q;
        }
        // Japanese and Korean need glyphs beyond Latin-1: a font of their own texts.
        const kit::MessageFontFiles font = cjk ? kit::MakeUnicodeMessageFont(16, used) : latin;
        const kit::Bytes table = kit::WriteUnicodeMessageTable(wide);
        const kit::Bytes quoteTable = quotes ? kit::WriteUnicodeMessageTable(quoteLines) : table;
        for (const char* folder : {"data/common/win_message/", "data/common/message_loc/"}) {
            const std::string d = folder;
            const kit::Bytes& t = d == "data/common/win_message/" ? quoteTable : table;
            if (!Write(root, d + "message_" + s + ".bin", t) || !Write(root, d + "font_" + s + ".dds", font.texture) ||
                !Write(root, d + "font_" + s + ".abc", font.glyphs))
                return false;
        }
        if (!Write(root, "data/cockpit/message_loc/message_" + s + ".bin", kit::WriteMessageTable(narrow)))
            return false;
    }
    return true;
}

// Three seconds: the field drifts from deep blue to dusk while the game's
// name and the language's caption fade in.
bool WriteMovies(const std::string& root, const ScreenTexts& t) {
    constexpr uint32_t kW = 640, kH = 384, kFps = 30, kFrames = 90;
    const char* const names[6] = {"opening", "opening_eng", "opening_ger", "opening_fra", "opening_ita", "opening_spa"};
    const char* const langs[6] = {"jpn", "eng", "ger", "fra", "ita", "spa"};
    const TypeFace nameFace(FontStyle::Bold, 64), captionFace(FontStyle::Regular, 30);
    for (int m = 0; m < 6; ++m) {
        const std::string path = root + "/data/movie/" + names[m] + ".wmv";
        if (!kit::WriteFile(path, kit::Bytes{})) return false;  // makes the folder
        Picture text(kW, kH, 0x00000000u);
        text.DrawTextCentered(nameFace, t.Get("title.name"), kW / 2, 150, 0xFFF4E9C8u);
        text.DrawTextCentered(captionFace, t.Get(std::string("opening.") + langs[m]), kW / 2, 250, 0xFFFFFFFFu);
        auto paint = [&text](uint8_t* bgr, uint32_t pitch, uint32_t frame) {
            const uint32_t fade = std::min<uint32_t>(255, frame * 255 / 45);
            for (uint32_t y = 0; y < kH; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    uint8_t* p = bgr + y * pitch + x * 3;
                    const uint32_t glow = (y * 60 / kH) + frame / 2;
                    uint32_t rgb[3] = {20 + glow, 24 + glow / 2, 60 + y * 40 / kH};
                    const uint32_t c = text.At(x, y), a = (c >> 24) * fade / 255;
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t s = (c >> (16 - 8 * k)) & 0xFF;
                        rgb[k] = (s * a + std::min<uint32_t>(rgb[k], 255) * (255 - a)) / 255;
                    }
                    p[0] = static_cast<uint8_t>(rgb[2]);
                    p[1] = static_cast<uint8_t>(rgb[1]);
                    p[2] = static_cast<uint8_t>(rgb[0]);
                }
        };
        std::string error;
        if (!plat::WriteTestMovie(path, kW, kH, kFrames, kFps, paint, &error)) {
            std::fprintf(stderr, "mkmenu: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

// The gallery's pictures, its and the staff rolls' layouts, the rolls' name
// tables in every language, and the sample comic pack.
bool WriteGallery(const std::string& root) {
    for (int r = 0; r < kit::kGalleryRows; ++r)
        if (!Write(root, kit::GalleryRowFolder(r) + kit::GalleryRowFile(r), kit::ToDxt1Dds(kit::GalleryRowPicture(r))))
            return false;
    const std::string menus = "data/menu/menu_eng/";
    // The gallery's and the rolls' layouts have words on their plates: mkarcade
    // writes them in every language's folder.
    if (!Write(root, menus + "koma_sample.bin", kit::WriteKomaPack(kit::MakeSampleKomaPack()))) return false;
    std::vector<std::u16string> names;
    std::u16string used;
    for (int n = 0; n < kit::kStaffNameTexts; ++n) {
        names.push_back(kit::Utf8ToUtf16(kit::StaffNameText(n)));
        used += names.back();
    }
    const kit::Bytes table = kit::WriteUnicodeMessageTable(names);
    const kit::MessageFontFiles latin = kit::MakeMessageFont(16), wide = kit::MakeUnicodeMessageFont(16, used);
    for (int l = 0; l < kit::kMessageLanguages; ++l) {
        const std::string d = "data/menu/ending_eng/message/", s = kit::kMessageLanguageCodes[l];
        const kit::MessageFontFiles& font = l == 0 || l == 6 ? wide : latin;
        if (!Write(root, d + "message_" + s + ".bin", table) || !Write(root, d + "font_" + s + ".dds", font.texture) ||
            !Write(root, d + "font_" + s + ".abc", font.glyphs))
            return false;
    }
    return true;
}

// The menu screens' layout packs, one for each readable source.
bool WriteLayouts(const std::string& root, const std::string& data) {
    for (const char* name : {"auto_save", "matching"}) {
        kit::MenuLayout layout;
        std::string error;
        if (!kit::ReadMenuLayoutSource(data + "/menu/layouts/" + name + ".txt", layout, &error)) {
            std::fprintf(stderr, "mkmenu: %s\n", error.c_str());
            return false;
        }
        if (!Write(root, std::string("data/menu/menu_eng/") + name + ".bin", kit::WriteMenuLayoutPack(layout)))
            return false;
    }
    // The main menu's and the option screen's are made in code (the result
    // screens' has words on its banners: mkarcade writes it in every
    // language's folder).
    return Write(root, "data/menu/menu_eng/mainmenu.bin", kit::WriteMenuLayoutPack(kit::MakeMainMenuLayout())) &&
           Write(root, "data/menu/menu_eng/option.bin", kit::WriteMenuLayoutPack(kit::MakeOptionLayout()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkmenu <staging root> <data folder>\n");
        return 2;
    }
    const std::string root = argv[1], data = argv[2];
    ScreenTexts screens;
    kit::MessageSource messages, narrowOnly;
    std::string error;
    if (!screens.Read(data + "/menu/screens.txt")) return 1;
    if (!kit::ReadMessageSource(data + "/text/messages.txt", messages, &error)) {
        std::fprintf(stderr, "mkmenu: %s\n", error.c_str());
        return 1;
    }
    if (!kit::ReadMessageSource(data + "/text/messages_8bit.txt", narrowOnly, &error)) {
        std::fprintf(stderr, "mkmenu: messages_8bit.txt: %s\n", error.c_str());
        return 1;
    }
    kit::MessageSource quotes;
    const bool haveQuotes = plat::FileExists(data + "/arcade/win_quotes.txt");
    if (haveQuotes && !kit::ReadMessageSource(data + "/arcade/win_quotes.txt", quotes, &error)) {
        std::fprintf(stderr, "mkmenu: %s\n", error.c_str());
        return 1;
    }
    if (!TypeFace(FontStyle::Regular, 16).IsOpen()) {
        std::fprintf(stderr, "mkmenu: no font to draw with (install fonts-dejavu-core fonts-droid-fallback fonts-nanum)\n");
        return 1;
    }
    const Picture logo1 = Logo(screens.Get("logo1.name"), screens.Get("logo1.line"), 0xFFF2EEE4u, 0xFF1E3A8Au, 0xFFC89B3Cu);
    const Picture logo2 = Logo(screens.Get("logo2.name"), screens.Get("logo2.line"), 0xFF3A1A14u, 0xFFFFE6C8u, 0xFFE0803Cu);
    bool ok = Write(root, "data/menu/corplogo/ostrel.dds", logo1.ToDds()) &&
              Write(root, "data/menu/corplogo/pellwick.dds", logo2.ToDds()) &&
              Write(root, "data/menu/title/title_eng.dds", TitlePicture(screens).ToDds()) &&
              // The notice is read from the disk beside the archives, drawn
              // 64 wide from the screen's middle minus 32.
              Write(root, "data/nostart.dds", NoStartNotice(screens).ToDds()) && WriteCockpitFonts(root) &&
              WriteMessages(root, messages, narrowOnly, haveQuotes ? &quotes : nullptr) && WriteMovies(root, screens) &&
              Write(root, "data/common/window/window.bin", kit::WriteWindowSkin()) && WriteLayouts(root, data) &&
              Write(root, "bgm.bin", kit::MakeSampleMusicPack()) && WriteGallery(root);
    return ok ? 0 : 1;
}
