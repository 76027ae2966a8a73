/*
 * Checks a WAVE image in memory and finds its samples without copying them, so the image must
 * outlive the result. Read settles the format first, then walks the chunks that follow it and
 * takes the first data chunk; LengthInFrames works from that result.
 */
#include "engine/NextWave.h"

#include "engine/NextBytes.h"

#include <cstring>

namespace NextWave {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint32_t kFormatBodyMin = 16;

constexpr auto U16 = NextBytes::ReadU16;
constexpr auto U32 = NextBytes::ReadU32;

bool TagAt(const uint8_t* image, size_t length, uint64_t at, const char* tag) {
    return at + 4 <= length && std::memcmp(image + at, tag, 4) == 0;
}

// Start of the chunk after the one at `at` (bodies are padded to even sizes).
uint64_t NextChunk(const uint8_t* image, uint64_t at) {
    const uint32_t size = U32(image + at + 4);
    // The caller must have checked that the 8 header bytes are inside the image. A chunk at 12
    // with a size of 5 ends at 25, so the next starts at 26.
    return at + 8 + size + (size & 1u);
}

bool ReadFormat(const uint8_t* body, plat::PcmFormat* format) {
    if (U16(body) != kFormatPcm) return false;
    const uint16_t channels = U16(body + 2);
    if (channels < 1 || channels > 2) return false;
    uint16_t bits = U16(body + 14);
    // A missing bit depth is worked out from the block size: 4 bytes over 2 channels gives 16
    // bits.
    if (bits == 0) bits = static_cast<uint16_t>(U16(body + 12) * 8 / channels);
    format->channels = channels;
    format->samplesPerSec = U32(body + 4);
    format->bitsPerSample = bits;
    return format->IsPlayable();
}

}  // namespace

int Read(const uint8_t* image, size_t length, NextWaveInfo* out) {
    if (!image || !out || length < 12) return -1;
    if (!TagAt(image, length, 0, "RIFF") || !TagAt(image, length, 8, "WAVE")) return -1;

    uint64_t at = 12;
    if (TagAt(image, length, 12, "bext") && length >= 20) {
        const uint32_t size = U32(image + 16);
        at = 20ull + size;
        // The padding byte after an odd body is skipped only when the format tag does not follow
        // directly, so padded and unpadded files both load.
        if ((size & 1u) && !TagAt(image, length, at, "fmt ")) ++at;
    }
    if (at + 8 > length || !TagAt(image, length, at, "fmt ")) return -1;
    const uint32_t fmtSize = U32(image + at + 4);
    if (fmtSize < kFormatBodyMin || at + 8 + fmtSize > length) return -1;
    // Filled locally so that out stays untouched on every failure.
    NextWaveInfo wave;
    if (!ReadFormat(image + at + 8, &wave.format)) return -1;

    // Walk the chunks rather than search for the tag: "data" may also appear
    // inside another chunk's body.
    for (at = NextChunk(image, at); at + 8 <= length; at = NextChunk(image, at)) {
        if (!TagAt(image, length, at, "data")) continue;
        const uint32_t size = U32(image + at + 4);
        if (at + 8 + size > length) return -1;
        const uint32_t align = wave.format.BlockAlign();
        wave.data = image + at + 8;
        // A partial sample frame at the end is dropped: 10 bytes with an alignment of 4 leave 8.
        wave.size = size - size % align;
        if (wave.size == 0) return -1;
        *out = wave;
        return 0;
    }
    return -1;
}

uint32_t LengthInFrames(const NextWaveInfo& wave) {
    const uint32_t align = wave.format.BlockAlign();
    if (align == 0 || wave.format.samplesPerSec == 0) return 0;
    const uint64_t frames = wave.size / align;
    // At 44100 Hz, 1000 sample frames last 1.36 display frames, which gives 2. The product is
    // 64-bit because 60 times the count can exceed 32 bits.
    return static_cast<uint32_t>((frames * 60 + wave.format.samplesPerSec - 1) / wave.format.samplesPerSec);
}

}  // namespace NextWave
