/*
 * Builds a RIFF WAVE image in memory in one forward pass: the header goes out with a size of zero,
 * the chunks follow in file order, and the size is filled in last. MakeWave16 turns 16-bit samples
 * into bytes and hands them to MakeWave; SineWave makes interleaved samples that suit it.
 */
#include "tools/kit/WaveWriter.h"

#include <cmath>

namespace kit {

namespace {

void PutChunk(Bytes& out, const std::string& tag, const Bytes& body) {
    PutTag(out, tag);
    PutU32(out, static_cast<uint32_t>(body.size()));
    PutBytes(out, body.data(), body.size());
    // An odd body gets a zero byte that the size field leaves out: 5 bytes store size 5 and take
    // 14 bytes in all.
    if (body.size() & 1) PutU8(out, 0);
}

}  // namespace

Bytes MakeWave(const WaveLayout& layout, const Bytes& samples) {
    Bytes out;
    PutTag(out, "RIFF");
    PutU32(out, 0);
    PutTag(out, "WAVE");
    for (const WaveChunk& c : layout.before) PutChunk(out, c.tag, c.body);
    Bytes fmt;
    // Bytes per frame over all channels: two channels of 16 bits give 4.
    const uint16_t align = static_cast<uint16_t>(layout.channels * layout.bits / 8);
    PutU16(fmt, layout.formatTag);
    PutU16(fmt, layout.channels);
    PutU32(fmt, layout.rate);
    PutU32(fmt, layout.rate * align);
    PutU16(fmt, align);
    PutU16(fmt, layout.bits);
    PutChunk(out, "fmt ", fmt);
    for (const WaveChunk& c : layout.between) PutChunk(out, c.tag, c.body);
    PutChunk(out, "data", samples);
    // The RIFF size omits its own tag and size field: a 48-byte file stores 40.
    SetU32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

Bytes MakeWave16(const WaveLayout& layout, const std::vector<int16_t>& samples) {
    Bytes raw;
    raw.reserve(samples.size() * 2);
    for (int16_t s : samples) PutU16(raw, static_cast<uint16_t>(s));
    WaveLayout layout16 = layout;
    layout16.bits = 16;
    return MakeWave(layout16, raw);
}

std::vector<int16_t> SineWave(uint32_t frames, uint16_t channels, uint32_t rate, double hz, double amplitude) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * pi * hz * i / rate)));
        for (uint16_t c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

}  // namespace kit
