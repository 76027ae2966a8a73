// Writer of RIFF WAVE images (PCM), with optional extra chunks before "fmt "
// and between "fmt " and "data".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct WaveChunk {
    std::string tag;  // four characters
    Bytes body;
};

struct WaveLayout {
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t formatTag = 1;           // PCM
    std::vector<WaveChunk> before;    // between "WAVE" and "fmt " (a "bext", say)
    std::vector<WaveChunk> between;   // between "fmt " and "data"
};

// samples: raw little-endian sample bytes, interleaved.
Bytes MakeWave(const WaveLayout& layout, const Bytes& samples);
// 16-bit samples, interleaved.
Bytes MakeWave16(const WaveLayout& layout, const std::vector<int16_t>& samples);

std::vector<int16_t> SineWave(uint32_t frames, uint16_t channels, uint32_t rate, double hz, double amplitude);

}  // namespace kit
