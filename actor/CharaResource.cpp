/*
 * Builds the folders and file names of a fighter's resources from one table of name parts indexed
 * by fighter number. The lookup that checks number and companion feeds the base folder and the
 * model and script names; deeper folders are made by adding a part to a shallower one. A failed
 * lookup gives an empty string, and since adding to an empty folder stays empty, the failure
 * passes through each level to the caller. Nothing is cached, and no call depends on an earlier
 * one.
 */
#include "actor/CharaResource.h"

#include <cstdio>

#include "engine/NextFile.h"

namespace CharaPath {

namespace {

struct CharaNames {
    const char* folder;
    const char* base;
    const char* companion;  // null when the fighter has none
};

// The row position is the fighter number, so rows must not be moved. Rows 10 and 14 share the
// folder dnight and differ in their base name, dnight and boss.
constexpr CharaNames kNames[kCharaCount] = {
    {"yusya", "yusya", nullptr},   {"hime", "hime", nullptr},         {"souryo", "souryo", nullptr},
    {"wizard", "wizard", nullptr}, {"assassin", "assassin", nullptr}, {"gunner", "gunner", nullptr},
    {"dancer", "dancer", nullptr}, {"captain", "captain", nullptr},   {"ninja", "ninja", nullptr},
    {"dwarf", "dwarf", nullptr},   {"dnight", "dnight", nullptr},     {"necro", "necro", "dog"},
    {"odile", "odile", nullptr},   {"hero", "hero", nullptr},         {"dnight", "boss", nullptr},
};

// Null for a number out of range or a companion that does not exist.
const CharaNames* Names(int32_t number, bool companion) {
    if (!IsValidChara(number)) return nullptr;
    const CharaNames* n = &kNames[number];
    return companion && !n->companion ? nullptr : n;
}

}  // namespace

bool IsValidChara(int32_t number) { return number >= 0 && number < kCharaCount; }

bool HasCompanion(int32_t number) { return IsValidChara(number) && kNames[number].companion != nullptr; }

std::string Folder(int32_t number, bool companion) {
    const CharaNames* n = Names(number, companion);
    if (!n) return {};
    std::string path = "data/chara/";
    path += n->folder;
    path += '/';
    if (companion) {
        path += n->companion;
        path += '/';
    }
    return path;
}

std::string ModelFile(int32_t number, bool companion) {
    const CharaNames* n = Names(number, companion);
    if (!n) return {};
    return std::string(companion ? n->companion : n->base) + ".nxb";
}

std::string VariantFolder(int32_t number, int32_t variant, bool companion) {
    // The variant is checked for the boss too, although the boss folder does not depend on it.
    // Fighter 0 with variant 0 gives data/chara/yusya/model/p1/.
    if (variant < 0 || variant >= kVariantCount) return {};
    const std::string model = AppendFolder(Folder(number, companion), "model");
    if (number == kBossNumber) return AppendFolder(model, "boss");
    return AppendFolder(model, "p" + std::to_string(variant + 1));
}

std::string FaceFolder(int32_t number, int32_t variant, bool companion) {
    return AppendFolder(VariantFolder(number, variant, companion), "face");
}

std::string MotionFolder(int32_t number, bool companion) { return AppendFolder(Folder(number, companion), "motion"); }

std::string ScriptFolder(int32_t number, bool companion) { return AppendFolder(Folder(number, companion), "script"); }

std::string SeFolder(int32_t number) { return AppendFolder(Folder(number, false), "se"); }

std::string ScriptFile(int32_t number, bool secondForm, bool withBaseDir, bool companion) {
    const CharaNames* n = Names(number, companion);
    if (!n) return {};
    std::string path;
    if (withBaseDir) {
        const char* base = NextFile::GetStartDir();
        // A null start directory counts as empty, which leaves a path beginning with data/chara/.
        path = base ? base : "";
        path += ScriptFolder(number, companion);
    }
    path += companion ? n->companion : n->base;
    path += secondForm ? ".krt" : ".kro";
    return path;
}

std::string SeFile(int32_t /*number*/, int32_t n) {
    if (n < 0) return {};
    char name[24];
    // Pads to at least two digits: 3 gives 03.bin, 120 gives 120.bin.
    std::snprintf(name, sizeof name, "%02d.bin", static_cast<int>(n));
    return name;
}

std::string SeBankName() { return "03.bin"; }
std::string FaceBinName() { return "face.bin"; }
std::string FaceFctName() { return "face.fct"; }
std::string FaceVmapName() { return "facevmap.bin"; }
std::string MotionFileName() { return "mot.bin"; }

std::string AppendFolder(std::string_view folder, std::string_view text) {
    if (folder.empty()) return {};
    std::string path(folder);
    path += text;
    path += '/';
    return path;
}

}  // namespace CharaPath
