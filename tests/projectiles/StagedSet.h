// A character folder's effect set from the staged sample data, read from
// its files as the game reads them: base, first colour file and the
// compiled scripts.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effects/EffectSetFile.h"

namespace projtest {

inline std::vector<uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::shared_ptr<EffectSetDesc> StagedSet(const std::string& staging, const std::string& folder) {
    const std::string dir = staging + "/data/effect/" + folder + "/";
    const std::vector<uint8_t> base = Slurp(dir + "base.bin"), colour = Slurp(dir + "1p.bin"),
                               script = Slurp(dir + "script.bin");
    EffectSetFile::Images in;
    in.base = base.data();
    in.baseSize = base.size();
    in.colour = colour.data();
    in.colourSize = colour.size();
    in.script = script.data();
    in.scriptSize = script.size();
    std::string error;
    std::shared_ptr<EffectSetDesc> set = EffectSetFile::Read(in, nullptr, &error);
    EXPECT_NE(nullptr, set) << folder << ": " << error;
    return set;
}

}  // namespace projtest
