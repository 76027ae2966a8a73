// An effect set built by the kit, written to its files and read back as the
// game reads it (base and first colour file, no graphic). Header-only: the
// tests that use it link the content kit and the effects library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "effects/EffectSetFile.h"
#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/EffectSetWriter.h"

namespace kdtest {

inline std::shared_ptr<EffectSetDesc> ThroughFiles(const kit::EffectSetBuilder& b) {
    kit::EffectSetFiles files;
    std::string error;
    EXPECT_TRUE(kit::WriteEffectSet(b, &files, &error)) << error;
    EffectSetFile::Images in;
    in.base = files.base.data();
    in.baseSize = files.base.size();
    in.colour = files.colours[0].data();
    in.colourSize = files.colours[0].size();
    std::shared_ptr<EffectSetDesc> read = EffectSetFile::Read(in, nullptr, &error);
    EXPECT_NE(nullptr, read) << error;
    return read;
}

}  // namespace kdtest
