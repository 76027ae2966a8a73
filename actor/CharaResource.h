// Folders and file names of the fighters' resources under "data/chara/".
// Every path comes back as its own string; an empty string means there is
// no such path (a number outside 0..14, a variant outside 0..6, or the
// companion of a fighter that has none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace CharaPath {

constexpr int32_t kCharaCount = 15;
constexpr int32_t kVariantCount = 7;
constexpr int32_t kBossNumber = 14;

bool IsValidChara(int32_t number);
bool HasCompanion(int32_t number);

// data/chara/F/ or data/chara/F/C/.
std::string Folder(int32_t number, bool companion);
// B.nxb or C.nxb (name only).
std::string ModelFile(int32_t number, bool companion);
// The folder, model/, then boss/ for the boss or p1/ to p7/ by variant.
std::string VariantFolder(int32_t number, int32_t variant, bool companion);
// The variant folder, then face/.
std::string FaceFolder(int32_t number, int32_t variant, bool companion);
// The folder, then motion/.
std::string MotionFolder(int32_t number, bool companion);
// The folder, then script/.
std::string ScriptFolder(int32_t number, bool companion);
// data/chara/F/se/.
std::string SeFolder(int32_t number);
// B.kro (B.krt in the second form), or C.kro with the companion; with the
// base directory, the start directory and the script folder in front.
std::string ScriptFile(int32_t number, bool secondForm, bool withBaseDir, bool companion);
// n as "%02d.bin" (name only); negative n gives "".
std::string SeFile(int32_t number, int32_t n);

std::string SeBankName();
std::string FaceBinName();
std::string FaceFctName();
std::string FaceVmapName();
std::string MotionFileName();

// folder, then text and "/"; "" for an empty folder (no path to extend).
std::string AppendFolder(std::string_view folder, std::string_view text);

}  // namespace CharaPath
