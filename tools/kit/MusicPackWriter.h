// Writer of music packs: u32 (unused, 0), u32 track count N, N x {u32 offset,
// u32 size} of each track in the file, then the tracks (complete Ogg Vorbis
// streams) back to back. Also an Ogg Vorbis encoder and a reference decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

// Interleaved 16-bit PCM to one Ogg Vorbis stream (quality -0.1..1, fixed
// serial number so the output repeats). Empty on failure.
Bytes EncodeVorbis(const std::vector<int16_t>& pcm, uint16_t channels, uint32_t rate, float quality = 0.2f);

struct DecodedPcm {
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Decodes a whole stream as a player would; empty on failure.
DecodedPcm DecodeVorbis(const Bytes& ogg);

Bytes MakeMusicPack(const std::vector<Bytes>& tracks);

}  // namespace kit
