// Writer of sound banks: a relocatable pack (BlobWriter) whose sub-file n is
// the RIFF WAVE image of sound n.
#pragma once

#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

Bytes MakeSoundBank(const std::vector<Bytes>& waveImages);

}  // namespace kit
