// The sample sets' effect scripts: which entries of which set folder run
// which compiled script (data/actions/effect/<folder>/<name>.krt), and the
// binding of the compiled files to a builder's entries, so that the set's
// "script.bin" carries them and its effects run them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/EffectSetBuilder.h"

namespace kit {

struct EffectScriptUse {
    const char* folder;
    const char* script;           // the file's stem
    std::vector<int32_t> entries;  // the entries that run it
};

// Every binding of the sample sets.
const std::vector<EffectScriptUse>& EffectScriptUses();

// Reads <dir>/<folder>/<script>.kro for each binding of the folder and binds
// it to its entries (the entry's script, chosen by UseScr). False with the
// reason when a file is missing or empty, or an entry is not in the set.
bool AttachEffectScripts(EffectSetBuilder& b, const std::string& folder, const std::string& dir,
                         std::string* error);

}  // namespace kit
