/*
 * Keeps the table of which effect entries run which compiled script, and applies one folder's rows
 * to a builder. Each row's file is read and added once, and the number it gets is stored in all
 * the row's entries. The entries must already exist, so attach scripts after the set is filled. A
 * failure stops at once and leaves earlier rows bound.
 */
#include "tools/kit/EffectScripts.h"

#include <fstream>
#include <iterator>

namespace kit {

namespace {

// Both ends are included. 93 to 119 without 99, 106 and 113 gives 24 entries; SampleCommon makes
// those three sprites rather than models.
std::vector<int32_t> Range(int32_t from, int32_t to, std::vector<int32_t> skip = {}) {
    std::vector<int32_t> out;
    for (int32_t n = from; n <= to; ++n) {
        bool skipped = false;
        for (int32_t s : skip) skipped = skipped || s == n;
        if (!skipped) out.push_back(n);
    }
    return out;
}

// A file that cannot be opened and an empty one both come back empty, so the caller reports them
// alike.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

const std::vector<EffectScriptUse>& EffectScriptUses() {
    static const std::vector<EffectScriptUse> uses = {
        // The ground hold's trap keys of the common set.
        {"common", "groundhold", Range(93, 119, {99, 106, 113})},
        // The sample strike's blow.
        {"common", "strike", {133}},
        {"wizard", "stardust", Range(0, 7)},
        {"wizard", "mine", {9, 10}},
        {"wizard", "bigbang", {15}},
        {"wizard", "meteor", {27}},
        // The gunner's plain and special shots.
        {"gunner", "shot", {5, 6, 7, 8, 9, 10, 11, 12}},
        // The other fighters' thrown things.
        {"yusya", "wave", {10, 12}},
        {"yusya", "shot", {11, 13}},
        {"yusya", "dragon", {27}},
        {"ninja", "throw", Range(0, 8)},
        {"hero", "shot", {11, 12, 13}},
        {"hero", "smoke", {8}},
        {"odile", "skull", {4, 15, 19, 20}},
        {"necro", "summon", Range(0, 9)},
        {"dwarf", "hipbomb", {5}},
        {"captain", "shadow", {11, 12, 15, 16, 17, 18, 19, 20}},
    };
    return uses;
}

bool AttachEffectScripts(EffectSetBuilder& b, const std::string& folder, const std::string& dir,
                         std::string* error) {
    for (const EffectScriptUse& u : EffectScriptUses()) {
        // A folder without rows passes through unchanged and still succeeds.
        if (folder != u.folder) continue;
        const std::string path = dir + "/" + u.folder + "/" + u.script + ".kro";
        Bytes kro = ReadAll(path);
        if (kro.empty()) {
            if (error) *error = "no compiled script " + path;
            return false;
        }
        const int32_t number = b.AddScript(std::move(kro));
        for (int32_t n : u.entries) {
            if (n < 0 || n >= b.Count()) {
                if (error) *error = std::string(u.script) + ": entry " + std::to_string(n) + " is not in " + folder;
                return false;
            }
            // SharePart copies neither script nor flags, so entries sharing a part must each be
            // bound here.
            EffectEntry& e = b.Entry(n);
            e.script = number;
            e.flags |= EffectEntryFlag::UseScr;
        }
    }
    return true;
}

}  // namespace kit
