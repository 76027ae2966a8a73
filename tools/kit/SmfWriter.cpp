/*
 * Gathers effect keys per track and writes them as a binary image or as CSV text. Key appends in
 * call order and nothing sorts them later. Both writers walk the tracks in index order and take
 * from each key only the values its track uses.
 */
#include "tools/kit/SmfWriter.h"

#include <algorithm>
#include <cstdio>

namespace kit {

SmfDesc& SmfDesc::Key(int32_t track, uint32_t frame, float a, float b, float c, float d, int32_t index) {
    SmfKey k;
    k.frame = float(frame);
    k.v[0] = a, k.v[1] = b, k.v[2] = c, k.v[3] = d;
    k.index = index;
    tracks[track].push_back(k);
    return *this;
}

int32_t SmfDesc::FrameCount() const {
    // A set count is taken as it stands, even 0. Otherwise keys at 0 and 30 give 30, and a lone
    // key at 0 gives 1.
    if (frames >= 0) return frames;
    float last = 0.0f;
    for (const auto& t : tracks)
        for (const SmfKey& k : t) last = std::max(last, k.frame);
    return last >= 1.0f ? int32_t(last) : 1;
}

Bytes WriteSmf(const SmfDesc& desc) {
    Bytes out;
    PutU32(out, SmfMotion::kMagic);
    PutU32(out, SmfMotion::kVersion);
    PutU32(out, uint32_t(desc.FrameCount()));
    PutU32(out, 16);
    uint32_t at = 16 + 48;
    for (const auto& t : desc.tracks) PutU32(out, uint32_t(t.size()));
    for (int32_t t = 0; t < SmfTrack::Count; ++t) {
        // Offsets count from the start of the image; key data begins at 64, after the header and
        // both tables. kKeySize must match the bytes written below, 12 a key and 20 for Color, or
        // later offsets go astray.
        PutU32(out, desc.tracks[t].empty() ? 0 : at);
        at += uint32_t(desc.tracks[t].size() * SmfMotion::kKeySize[t]);
    }
    for (int32_t t = 0; t < SmfTrack::Count; ++t) {
        for (const SmfKey& k : desc.tracks[t]) {
            PutU32(out, uint32_t(k.frame));
            PutF32(out, k.v[0]);
            if (t == SmfTrack::Palette) PutU32(out, uint32_t(k.index));
            else PutF32(out, k.v[1]);
            if (t == SmfTrack::Color) PutF32(out, k.v[2]), PutF32(out, k.v[3]);
        }
    }
    return out;
}

namespace {

std::string Number(float f) {
    char buf[32];
    // Nine significant digits are enough to read the same float back.
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    return buf;
}

}  // namespace

std::string WriteSmfText(const SmfDesc& desc) {
    static const char* const kNames[SmfTrack::Count] = {"TRANS", "SCALE", "ROT", "UV", "Palette", "COLOR"};
    std::string out;
    for (int32_t t = 0; t < SmfTrack::Count; ++t) {
        const auto& keys = desc.tracks[t];
        if (keys.empty()) continue;
        out += std::string("[") + kNames[t] + "]\r\n";
        out += "";
        for (const SmfKey& k : keys) out += "," + std::to_string(uint32_t(k.frame));
        out += "\r\n";
        const int rows = t == SmfTrack::Color ? 4 : 2;
        // Each key is a column: values (1, 2) and (3, 4) give the rows ",1,3" and ",2,4".
        for (int r = 0; r < rows; ++r) {
            for (const SmfKey& k : keys)
                out += "," + (t == SmfTrack::Palette && r == 1 ? std::to_string(k.index) : Number(k.v[r]));
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace kit
