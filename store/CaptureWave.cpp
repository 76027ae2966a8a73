/*
 * Turns a RIFF WAVE image into mono 16-bit samples at the capture rate. It walks the chunks to
 * find the format and the data, averages the channels of each frame, then resamples by linear
 * interpolation. Unusable input gives an empty vector, with no separate error.
 */
#include "store/CaptureWave.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "store/VoiceCodec.h"

namespace plat::store {

std::vector<int16_t> DecodeCaptureWave(const uint8_t* b, size_t length) {
    if (!b) return {};
    const auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
    const auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (length < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return {};
    uint32_t channels = 0, rate = 0, bits = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    for (size_t at = 12; at + 8 <= length;) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // body is at most length here, so the subtraction cannot wrap. A chunk that claims more
        // bytes than remain ends the walk, and what was found before it still counts.
        if (size > length - body) break;
        if (std::memcmp(b + at, "fmt ", 4) == 0 && size >= 16) {
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            data = b + body;
            dataBytes = size;
        }
        // Chunks are padded to an even length: a size of 5 advances by 6.
        at = body + size + (size & 1);
    }
    // Checked after the walk, so the two chunks may come in either order.
    if (!data || bits != 16 || channels == 0 || channels > 8 || rate < 1000 || rate > 192000) return {};
    const size_t frames = dataBytes / (2 * channels);
    std::vector<int16_t> mono(frames);
    for (size_t i = 0; i < frames; ++i) {
        int32_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c) {
            int16_t s;
            std::memcpy(&s, data + (i * channels + c) * 2, 2);
            sum += s;
        }
        // The signed cast keeps the division signed; with an unsigned divisor a negative sum would
        // turn into a huge value.
        mono[i] = static_cast<int16_t>(sum / static_cast<int32_t>(channels));
    }
    const size_t outCount = frames * kVoiceCaptureRate / rate;
    std::vector<int16_t> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const uint64_t num = static_cast<uint64_t>(i) * rate;
        // outCount is rounded down, which keeps a below frames; only a + 1 can run past the end,
        // and the last sample is then held.
        const size_t a = static_cast<size_t>(num / kVoiceCaptureRate);
        const int64_t frac = static_cast<int64_t>(num % kVoiceCaptureRate);
        const int32_t s0 = mono[a], s1 = a + 1 < frames ? mono[a + 1] : s0;
        out[i] = static_cast<int16_t>(s0 + (s1 - s0) * frac / static_cast<int64_t>(kVoiceCaptureRate));
    }
    return out;
}

std::vector<int16_t> ReadCaptureWave(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // An unreadable file leaves b empty, which the decoder's null and length checks turn into an
    // empty result.
    return DecodeCaptureWave(b.data(), b.size());
}

}  // namespace plat::store
