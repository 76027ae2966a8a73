// RIFF WAVE images: the checked reader of the sound banks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"

struct NextWaveInfo {
    plat::PcmFormat format;
    const uint8_t* data = nullptr;  // inside the image
    uint32_t size = 0;              // whole sample frames only
};

namespace NextWave {

// "RIFF" at 0, "WAVE" at 8, an optional "bext" chunk, then "fmt " (PCM, 1 or 2
// channels, 8 or 16 bits), then the "data" chunk found by walking the chunks.
// Every size is checked against the image. 0, or -1 for an image that cannot
// be played.
int Read(const uint8_t* image, size_t length, NextWaveInfo* out);

// Length of the samples in 60 Hz frames, rounded up.
uint32_t LengthInFrames(const NextWaveInfo& wave);

}  // namespace NextWave
