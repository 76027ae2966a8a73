// mkstory <staging root> <script folder>: writes data/story/common/*.evt and
// data/story/script/ (script_lib.bin from script_lib.lua, each character's
// script as it stands), the story's sound bank and the first scene's voices.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/kit/Kit.h"
#include "tools/kit/MessageWriter.h"
#include "tools/kit/StoryPackWriter.h"

namespace fs = std::filesystem;

namespace {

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
    if (!kit::WriteFile((voice / "m00a.bin").string(), kit::MakeToneBank({330.0}, 1.0))) return 1;
    // The hero's lines of the sample scenes, one table per language.
    const fs::path font = root / "data/story/font";
    fs::create_directories(font, ec);
    const kit::Bytes lines = kit::WriteUnicodeMessageTable(
        {u"The road north is closed, they say.", u"Then we take the old pass.", u"Shall we go?", u"Yes",
         u"Not yet"});
    for (const char* lang : {"jpn", "eng", "ger", "fra", "ita", "spa", "kor"})
        if (!kit::WriteFile((font / (std::string("yu_message_") + lang + ".bin")).string(), lines)) return 1;
    return 0;
}
