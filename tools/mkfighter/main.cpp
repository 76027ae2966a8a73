// mkfighter: writes every character's model, motion pack and sound banks into
// a data tree, each at the path the fighter's resource loader reads it from,
// and each character's generated action-script source into a source tree
// (compiled by krtc --tree). A character's own keys come from its table
// <tables>/<base>.txt; a character without one has the common actions only.
//   mkfighter <tree root> <tables folder> <script source root>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/kit/FaceArt.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

bool ReadTable(const std::string& path, kit::FighterTable* table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *table = {};
        return true;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (kit::ParseFighterTable(text.str(), table, &error)) return true;
    std::fprintf(stderr, "mkfighter: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

// The same own keys with the same motion lengths, in the same order.
bool SameMotions(const kit::FighterTable& a, const kit::FighterTable& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (size_t i = 0; i < a.keys.size(); ++i)
        if (a.keys[i].key != b.keys[i].key || a.keys[i].length != b.keys[i].length) return false;
    return true;
}

bool Write(const std::string& root, const fighter::OutputFile& f) {
    if (kit::WriteFile(root + "/" + f.path, f.bytes)) return true;
    std::fprintf(stderr, "mkfighter: cannot write %s/%s\n", root.c_str(), f.path.c_str());
    return false;
}

// The three face files into a model variant's folder.
bool WriteFaces(const std::string& root, const std::string& variantFolder, int character, int variant) {
    const std::string folder = variantFolder + "face/";
    return Write(root, {folder + "face.bin", kit::FaceTextureDds(character, variant)}) &&
           Write(root, {folder + "facevmap.bin", kit::FaceUvDds()}) && Write(root, {folder + "face.fct", kit::FaceTable()});
}

bool WriteText(const std::string& path, const std::string& text) {
    return kit::WriteFile(path, kit::Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkfighter <tree root> <tables folder> <script source root>\n");
        return 2;
    }
    const std::string root = argv[1], tables = argv[2], scripts = argv[3];
    kit::FighterTable knight;  // the final boss plays DNight's motion pack
    for (int c = 0; c < fighter::kCharacters; ++c) {
        kit::FighterTable table;
        if (!ReadTable(tables + "/" + fighter::CharacterOf(c).base + ".txt", &table)) return 1;
        if (c == 10) knight = table;
        if (c == 14 && !SameMotions(knight, table)) {
            std::fprintf(stderr, "mkfighter: boss.txt must list dnight.txt's keys and lengths in order\n");
            return 1;
        }
        for (const fighter::OutputFile& f : fighter::CharacterFiles(c, table))
            if (!Write(root, f)) return 1;
        const std::string models = std::string("data/chara/") + fighter::CharacterOf(c).folder + "/model/";
        if (c == 14 && !WriteFaces(root, models + "boss/", c, 0)) return 1;
        for (int v = 0; v < 7 && c != 14; ++v)
            if (!WriteFaces(root, models + "p" + std::to_string(v + 1) + "/", c, v)) return 1;
        const std::string source = scripts + "/" + fighter::ScriptSourcePath(c, false);
        if (!WriteText(source, fighter::ScriptSource(c, table))) {
            std::fprintf(stderr, "mkfighter: cannot write %s\n", source.c_str());
            return 1;
        }
    }
    for (const fighter::OutputFile& f : fighter::CompanionFiles())
        if (!Write(root, f)) return 1;
    for (int v = 0; v < 7; ++v)
        if (!WriteFaces(root, "data/chara/necro/dog/model/p" + std::to_string(v + 1) + "/", 15, v)) return 1;
    if (!WriteText(scripts + "/" + fighter::ScriptSourcePath(11, true), fighter::ScriptSource(-1, {}))) return 1;
    return 0;
}
