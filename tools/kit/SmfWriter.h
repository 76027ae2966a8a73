// Keyframe motions for effects: "SMF " images and their CSV text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/SmfMotion.h"
#include "tools/kit/Kit.h"

namespace kit {

struct SmfDesc {
    std::vector<SmfKey> tracks[SmfTrack::Count];
    // The header's frame count; -1: the last key frame of any track (at least 1).
    int32_t frames = -1;

    SmfDesc& Key(int32_t track, uint32_t frame, float a, float b = 0, float c = 0, float d = 0, int32_t index = 0);
    int32_t FrameCount() const;
};

Bytes WriteSmf(const SmfDesc& desc);
// One section per track with keys: "[NAME]" in column 0, then the frame row
// and the value rows, each with column 0 empty.
std::string WriteSmfText(const SmfDesc& desc);

}  // namespace kit
