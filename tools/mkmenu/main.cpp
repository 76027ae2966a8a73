// mkmenu: writes the sample data of the front screens under a staging root:
//   data/menu/corplogo/ostrel.dds, pellwick.dds   the two company logos
//   data/menu/title/title_eng.dds                 the title picture
//   data/movie/opening*.wmv                       the opening movies
//   data/common/win_message/, data/common/message_loc/  UTF-16 tables + fonts
//   data/cockpit/message_loc/                     8-bit tables
//   data/cockpit/font_loc/tex.bin, font.dat, char.bin  the cockpit fonts
//   data/nostart.dds                              the online no-start notice
//
//   mkmenu <staging root>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/DdsWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageWriter.h"

namespace {

constexpr int kLanguages = 7;
const char* const kSuffix[kLanguages] = {"jpn", "eng", "ger", "fra", "ita", "spa", "kor"};
const char* const kLoading[kLanguages] = {"Now Loading", "Now Loading", "Wird geladen", "Chargement",
                                          "Caricamento", "Cargando",    "Loading"};
const char* const kDone[kLanguages] = {"Complete", "Complete", "Fertig", "Termine", "Completato", "Listo", "Done"};
constexpr int kMessageCount = 400;

bool Write(const std::string& root, const std::string& name, const kit::Bytes& bytes) {
    if (bytes.empty() || !kit::WriteFile(root + "/" + name, bytes)) {
        std::fprintf(stderr, "mkmenu: could not write %s\n", name.c_str());
        return false;
    }
    return true;
}

// The battle's texts, one row per message number, the same in every language
// until the text source has translations.
struct MessageRow {
    int number;
    const char* text;
};
constexpr MessageRow kBattleTexts[] = {
    {217, "The connection to the other player was lost."},
    {319, "TIME BONUS"},
    {320, "LIFE BONUS"},
    {321, "PERFECT BONUS"},
    {322, "COMBO BONUS"},
    {323, "TOTAL"},
    {324, "A NEW PATH OPENS"},
};

// The texts of one language: the edge cases first (empty, both line breaks,
// italics, the longest), the loading indicator's two lines, the music names,
// numbered fillers elsewhere.
std::vector<std::string> Texts(int language) {
    std::vector<std::string> t(kMessageCount);
    const std::string tag = std::string("[") + kSuffix[language] + "] ";
    for (int i = 0; i < kMessageCount; ++i) t[i] = tag + "Message " + std::to_string(i);
    t[0] = "";
    t[1] = tag + "First line\\nSecond line";
    t[2] = tag + "First line\nSecond line";
    t[3] = tag + "<i>Slanted</i> and upright";
    t[4] = tag + std::string(200 - tag.size(), 'W');
    t[282] = kLoading[language];
    t[283] = kDone[language];
    for (int n = 0; n < 16; ++n) t[325 + n] = tag + "Track " + std::to_string(n + 1);
    for (const MessageRow& row : kBattleTexts) t[row.number] = row.text;
    return t;
}

std::vector<std::u16string> WideTexts(int language) {
    std::vector<std::u16string> out;
    for (const std::string& s : Texts(language)) out.push_back(kit::Widen(s));
    // A character the sample font does not have (it draws as glyph 0).
    if (language == 0) out[5] = u"\u3042\u3044\u3046";
    if (language == 6) out[5] = u"\uD55C\uAE00";
    return out;
}

// A field with a chequered mark of markW x markH centred on (cx, cy).
kit::Bytes Picture(uint32_t w, uint32_t h, uint32_t background, uint32_t mark, uint32_t markW, uint32_t markH,
                   uint32_t cx, uint32_t cy) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, background);
    const uint32_t x0 = cx - markW / 2, y0 = cy - markH / 2;
    for (uint32_t y = y0; y < y0 + markH; ++y)
        for (uint32_t x = x0; x < x0 + markW; ++x)
            if (((x - x0) / 16 + (y - y0) / 16) % 2 == 0) px[static_cast<size_t>(y) * w + x] = mark;
    kit::DdsDesc desc;
    desc.width = w;
    desc.height = h;
    return kit::WriteDds(desc, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

bool WriteCockpitFonts(const std::string& root) {
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> textures;
    for (int f = 0; f < 9; ++f) {
        // Fonts 2, 6, 7 and 8 have 16 blank rows on top, as their built-in
        // top trim expects.
        const bool tall = f == 2 || f >= 6;
        kit::CockpitFontMetrics m;
        m.cellWidth = 16;
        m.cellHeight = tall ? 32 : 16;
        m.cellsPerRow = 16;
        metrics.push_back(m);
        kit::CockpitGlyphRecord r;
        r.index.fill(-1);
        for (int code = 32; code <= 126; ++code) {
            r.index[code - 32] = static_cast<int32_t>(r.glyphs.size());
            r.glyphs.push_back({static_cast<uint8_t>(code - 32), code == 32 ? 0 : 2, code == 32 ? 0 : 2});
        }
        records.push_back(r);
        textures.push_back(kit::MakeGlyphAtlasDds(256, tall ? 512 : 256, 16, m.cellHeight, 32, 126));
    }
    return Write(root, "data/cockpit/font_loc/font.dat", kit::WriteCockpitFontDat(metrics)) &&
           Write(root, "data/cockpit/font_loc/char.bin", kit::WriteCockpitCharPack(records)) &&
           Write(root, "data/cockpit/font_loc/tex.bin", kit::MakeBlob(textures));
}

bool WriteMessages(const std::string& root) {
    const kit::MessageFontFiles font = kit::MakeMessageFont(16);
    for (int l = 0; l < kLanguages; ++l) {
        const std::string s = kSuffix[l];
        const kit::Bytes wide = kit::WriteUnicodeMessageTable(WideTexts(l));
        for (const char* folder : {"data/common/win_message/", "data/common/message_loc/"}) {
            const std::string d = folder;
            if (!Write(root, d + "message_" + s + ".bin", wide) || !Write(root, d + "font_" + s + ".dds", font.texture) ||
                !Write(root, d + "font_" + s + ".abc", font.glyphs))
                return false;
        }
        if (!Write(root, "data/cockpit/message_loc/message_" + s + ".bin", kit::WriteMessageTable(Texts(l))))
            return false;
    }
    return true;
}

bool WriteMovies(const std::string& root) {
    const char* const names[6] = {"opening", "opening_eng", "opening_ger", "opening_fra", "opening_ita", "opening_spa"};
    for (int m = 0; m < 6; ++m) {
        const std::string path = root + "/data/movie/" + names[m] + ".wmv";
        if (!kit::WriteFile(path, kit::Bytes{})) return false;  // makes the folder
        std::string error;
        // Two seconds at 30 frames: a bar sweeping across a tinted field.
        auto paint = [m](uint8_t* bgr, uint32_t pitch, uint32_t frame) {
            for (uint32_t y = 0; y < 96; ++y)
                for (uint32_t x = 0; x < 160; ++x) {
                    uint8_t* p = bgr + y * pitch + x * 3;
                    const bool bar = x / 8 == frame % 20;
                    p[0] = bar ? 255 : static_cast<uint8_t>(40 * m);
                    p[1] = bar ? 255 : static_cast<uint8_t>(y * 2);
                    p[2] = bar ? 255 : static_cast<uint8_t>(x);
                }
        };
        if (!plat::WriteTestMovie(path, 160, 96, 60, 30, paint, &error)) {
            std::fprintf(stderr, "mkmenu: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkmenu <staging root>\n");
        return 2;
    }
    const std::string root = argv[1];
    bool ok = Write(root, "data/menu/corplogo/ostrel.dds", Picture(512, 256, 0xFF101830u, 0xFFE0E8FFu, 384, 128, 256, 128)) &&
              Write(root, "data/menu/corplogo/pellwick.dds", Picture(512, 256, 0xFF301010u, 0xFFFFE0C0u, 256, 192, 256, 128)) &&
              // The title shows texels 40..1320 x 0..768 of its 2048 x 1024
              // texture on a 1280-wide screen, so the mark sits at (680, 384).
              Write(root, "data/menu/title/title_eng.dds", Picture(2048, 1024, 0xFF000000u, 0xFF2040A0u, 1200, 600, 680, 384)) &&
              // The notice is read from the disk beside the archives, drawn
              // 64 wide from the screen's middle minus 32.
              Write(root, "data/nostart.dds", Picture(64, 32, 0xC0400000u, 0xFFFFFFFFu, 48, 16, 32, 16)) &&
              WriteCockpitFonts(root) && WriteMessages(root) && WriteMovies(root);
    return ok ? 0 : 1;
}
