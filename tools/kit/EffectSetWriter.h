// Writer of a character folder's effect set: "base.bin" (the "EFO " table
// and the parts not marked USECOLOR), the colour files "1p.bin".."7p.bin"
// (the USECOLOR parts, their textures made per colour) and "script.bin",
// from a builder's description. File part numbers follow first use; entries
// sharing a part name the same number.
#pragma once

#include <string>

#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/Kit.h"

namespace kit {

struct EffectSetFiles {
    Bytes base;
    Bytes colours[7];
    Bytes script;

    // Writes the files into a folder; false on failure.
    bool WriteTo(const std::string& folder) const;
};

// False with the reason when the description cannot be written (a member
// count, step count or frame total that the format cannot hold).
bool WriteEffectSet(const EffectSetBuilder& set, EffectSetFiles* out, std::string* error);

// A round spot of w x h in a colour (ARGB), alpha falling off to the edge.
Bytes EffectSpotTexture(uint32_t w, uint32_t h, uint32_t argb);

}  // namespace kit
