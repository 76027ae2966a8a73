// mkstory <staging root> <script folder>: writes data/story/common/*.evt and
// data/story/script/ (script_lib.bin from script_lib.lua, each character's
// script as it stands), the story's sound bank, the sample scenes' voices,
// the hero's portrait and the hero's lines in every language.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/kit/FontWriter.h"
#include "tools/kit/Kit.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/StoryArt.h"
#include "tools/kit/StoryPackWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kStoryGlyphCell = 24;

bool ReadText(const fs::path& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkstory <staging root> <script folder>\n");
        return 2;
    }
    const fs::path root = argv[1], scripts = argv[2];
    const fs::path common = root / "data/story/common", out = root / "data/story/script";
    std::error_code ec;
    fs::create_directories(common, ec);
    fs::create_directories(out, ec);
    for (const kit::StoryCommonFile& f : kit::MakeStoryWindowFiles())
        if (!kit::WriteFile((common / f.name).string(), f.bytes)) return 1;
    if (!kit::WriteFile((common / "pageicon.bin").string(), kit::WriteKomaPack(kit::MakeStoryPageIconPack())) ||
        !kit::WriteFile((common / "mapicon.bin").string(), kit::WriteKomaPack(kit::MakeStoryMapIconPack())))
        return 1;
    std::string lib, character;
    if (!ReadText(scripts / "script_lib.lua", &lib) || !ReadText(scripts / "yusya.lua", &character)) {
        std::fprintf(stderr, "mkstory: the sample scripts are missing in %s\n", scripts.string().c_str());
        return 1;
    }
    if (!kit::WriteFile((out / "script_lib.bin").string(), kit::MakeScriptLibrary({lib}))) return 1;
    if (!kit::WriteFile((out / "yusya.lua").string(), kit::Bytes(character.begin(), character.end()))) return 1;
    const fs::path se = root / "data/story/se", voice = root / "data/story/voice/yu";
    fs::create_directories(se, ec);
    fs::create_directories(voice, ec);
    if (!kit::WriteFile((se / "story_se.bin").string(), kit::MakeToneBank({880.0, 660.0}, 0.25))) return 1;
    // Voices of the two scenes: a few short tones each.
    if (!kit::WriteFile((voice / "m00a.bin").string(), kit::MakeToneBank({330.0, 392.0}, 0.6))) return 1;
    if (!kit::WriteFile((voice / "m00b.bin").string(), kit::MakeToneBank({294.0, 349.0}, 0.6))) return 1;
    // The hero's portrait.
    const fs::path bustup = root / "data/story/bustup";
    fs::create_directories(bustup, ec);
    if (!kit::WriteFile((bustup / "yusya.bin").string(), kit::WriteKomaPack(kit::MakeStoryPortraitPack()))) return 1;
    // The hero's lines, one table per language.
    const fs::path font = root / "data/story/font";
    fs::create_directories(font, ec);
    // The story's font: larger than the menus', the characters of each table.
    for (const char* lang : {"jpn", "eng", "ger", "fra", "ita", "spa", "kor"}) {
        std::vector<std::u16string> table = kit::StoryLines(lang);
        // Message 12: the title of the shared lost-battle scene.
        table.resize(12);
        table.push_back(kit::Utf8ToUtf16(kit::CommonGameOverName(lang)));
        std::u16string used;
        for (const std::u16string& line : table) used += line;
        const kit::MessageFontFiles face = kit::MakeUnicodeMessageFont(kStoryGlyphCell, used);
        const std::string l = lang;
        if (!kit::WriteFile((font / ("yu_message_" + l + ".bin")).string(), kit::WriteUnicodeMessageTable(table)) ||
            !kit::WriteFile((font / ("font_" + l + ".dds")).string(), face.texture) ||
            !kit::WriteFile((font / ("font_" + l + ".abc")).string(), face.glyphs))
            return 1;
    }
    return 0;
}
