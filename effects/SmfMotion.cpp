/*
 * Loads keyframe tracks from a binary or a bracketed text table, and samples them at a given time
 * into a result that holds offset, scale, angles, UV, palette and colour. Load picks the format
 * and fills one key list per track; a player then borrows the motion through Bind, and Apply
 * evaluates each track in turn. The player keeps a plain pointer, so the motion must stay alive
 * while bound. With a motion bound, a track without keys leaves its part of the result untouched.
 */
#include "effects/SmfMotion.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <new>

#include "app/CsvTable.h"
#include "engine/NextBytes.h"

using NextBytes::ReadF32;
using NextBytes::ReadU32;

namespace {

constexpr float kDegToRad = 0.017453292f;
// Turns a 0 to 255 component into 0 to 1; 128 becomes about 0.502.
constexpr float kByteToUnit = 0.003921569f;

// The position in the name list is the track number, so that order must match SmfTrack. Case and
// blanks around the name are ignored: "[ rot ]" finds ROT. The caller has already checked for the
// opening bracket, and -1 makes it reject the text.
int32_t TrackByName(const char* cell) {
    const char* p = cell + 1;  // past "["
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != ']') ++end;
    static const char* const kNames[SmfTrack::Count] = {"TRANS", "SCALE", "ROT", "UV", "Palette", "COLOR"};
    const size_t n = size_t(end - p);
    for (int32_t t = 0; t < SmfTrack::Count; ++t) {
        // Comparing lengths first keeps "ROTATE" from matching ROT and keeps the loop below inside
        // both strings.
        if (std::strlen(kNames[t]) != n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = std::toupper(static_cast<unsigned char>(p[i])) == std::toupper(static_cast<unsigned char>(kNames[t][i]));
        if (same) return t;
    }
    return -1;
}

// Reads one section below row `row`; answers the frame of its last key.
float ReadSection(const CsvTable& csv, int row, int32_t track, std::vector<SmfKey>& out) {
    const int frames = row + 1;
    const int columns = csv.Columns();
    // Keys run from the first filled cell to the first empty one after it.
    int first = 1;
    while (first < columns && !csv.Has(frames, first)) ++first;
    // If column 1 is empty, 2 and 3 are filled and 4 is empty, first is 2 and last is 4, giving
    // two keys. With no filled cell the two are equal and the track ends up empty.
    int last = first;
    while (last < columns && csv.Has(frames, last)) ++last;
    std::vector<SmfKey> keys;
    keys.reserve(size_t(last - first));
    const int values = track == SmfTrack::Color ? 4 : 2;
    for (int c = first; c < last; ++c) {
        SmfKey k;
        // A negative frame wraps to a huge positive one, -1 becoming about 4.29e9; the length cap
        // in LoadText covers that case.
        k.frame = float(static_cast<uint32_t>(csv.GetInt(frames, c)));
        for (int i = 0; i < values; ++i) k.v[i] = csv.GetFloat(frames + 1 + i, c);
        // The second palette row is a whole-number index, so it is read again as an integer and
        // removed from the blended values; a blank cell means index 0.
        if (track == SmfTrack::Palette) {
            k.v[1] = 0.0f;
            k.index = csv.Has(frames + 2, c) ? csv.GetInt(frames + 2, c) : 0;
        }
        keys.push_back(k);
    }
    out = std::move(keys);  // a repeated section replaces the earlier one
    return out.empty() ? 0.0f : out.back().frame;
}

}  // namespace

// The old content goes first, so a failed load leaves an empty motion, never the previous one.
// Running out of memory is reported as false like any other failure.
bool SmfMotion::Load(const void* data, size_t size) {
    Release();
    if (!data) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    bool ok;
    try {
        // The size test must come first, since the magic read needs four bytes; shorter data goes
        // to the text parser.
        ok = size >= 4 && ReadU32(p) == kMagic ? LoadBinary(p, size) : LoadText(static_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // A loader can fail after filling some tracks, so those are dropped here.
    if (!ok) Release();
    loaded_ = ok;
    return ok;
}

bool SmfMotion::LoadBinary(const uint8_t* p, size_t size) {
    if (size < kHeaderSize || ReadU32(p + 4) != kVersion) return false;
    const int32_t frames = int32_t(ReadU32(p + 8));
    const uint64_t table = ReadU32(p + 12);
    if (table + kTableSize > size) return false;
    for (int32_t t = 0; t < SmfTrack::Count; ++t) {
        const uint64_t count = ReadU32(p + table + 4 * t);
        // Counts come first in the table and offsets start 24 bytes in, so track 2 has its count
        // at table + 8 and its offset at table + 32. Offsets are measured from the start of the
        // data.
        const uint64_t at = ReadU32(p + table + 24 + 4 * t);
        if (count == 0) continue;
        // Dividing the remaining bytes avoids a product that could overflow. With size 100, offset
        // 40 and 12-byte keys, 60 / 12 allows five keys and a count of six fails.
        if (at > size || count > (size - at) / kKeySize[t]) return false;
        std::vector<SmfKey>& keys = tracks_[t];
        keys.resize(size_t(count));
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* k = p + at + i * kKeySize[t];
            SmfKey& key = keys[size_t(i)];
            key.frame = float(ReadU32(k));
            key.v[0] = ReadF32(k + 4);
            if (t == SmfTrack::Palette) {
                key.index = int32_t(ReadU32(k + 8));
            } else {
                key.v[1] = ReadF32(k + 8);
            }
            if (t == SmfTrack::Color) key.v[2] = ReadF32(k + 12), key.v[3] = ReadF32(k + 16);
        }
    }
    // The length is the header's number and is not derived from the keys, unlike in the text form.
    frames_ = frames;
    return true;
}

bool SmfMotion::LoadText(const char* text, size_t size) {
    CsvTable csv;
    csv.Parse(text, size);
    float longest = 0.0f;
    for (int row = 0; row < csv.Rows(); ++row) {
        // This is how the frame and value rows under a heading are passed over: their first cell
        // must be blank, because a filled one that does not start with a bracket fails the whole
        // load.
        if (!csv.Has(row, 0)) continue;
        const char* cell = csv.GetString(row, 0);
        if (cell[0] != '[') return false;
        const int32_t track = TrackByName(cell);
        if (track < 0) return false;
        longest = std::max(longest, ReadSection(csv, row, track, tracks_[track]));
    }
    // A key far past any real motion still gives a length an int holds.
    if (longest >= 2147483648.0f) frames_ = INT32_MAX;
    else frames_ = longest >= 1.0f ? int32_t(longest) : 1;
    return true;
}

void SmfMotion::Release() {
    // Swapping with a temporary gives the memory back, which clear() would not promise.
    for (auto& t : tracks_) std::vector<SmfKey>().swap(t);
    frames_ = 0;
    loaded_ = false;
}

// --- player ---------------------------------------------------------------------------------

void SmfMotionPlayer::Reset() {
    motion_ = nullptr;
    // The palette pair survives a reset while every other result field returns to its initial
    // value.
    const float pv = result.paletteValue;
    const int32_t pi = result.paletteIndex;
    result = SmfMotionResult{};
    result.paletteValue = pv;
    result.paletteIndex = pi;
    for (float& c : baseColour) c = 1.0f;
    time = 0.0f;
}

// A motion that is not loaded counts as none. Only the two flags are refreshed here; the sampled
// values stay as they were until the next Apply.
void SmfMotionPlayer::Bind(const SmfMotion* motion) {
    motion_ = motion && motion->IsLoaded() ? motion : nullptr;
    result.hasColour = HasColorTrack();
    result.hasUv = HasUvTrack();
}

void SmfMotionPlayer::SetTrackDefault(int32_t track) {
    switch (track) {
        case SmfTrack::Trans: result.offsetX = result.offsetY = 0.0f; break;
        case SmfTrack::Scale: result.scaleX = result.scaleY = 1.0f; break;
        case SmfTrack::Rot: result.rotation = result.extraAngle = 0.0f; break;
        case SmfTrack::Uv: result.u = result.v = 0.0f; break;
        case SmfTrack::Palette: result.paletteValue = 0.0f, result.paletteIndex = 0; break;
        // Colour falls back to the player's base colour, not to a constant, so a base set by the
        // owner shows before the first colour key.
        default: std::memcpy(result.colour, baseColour, sizeof result.colour); break;
    }
}

void SmfMotionPlayer::SetTrack(int32_t track, const float v[4], int32_t index) {
    switch (track) {
        case SmfTrack::Trans: result.offsetX = v[0], result.offsetY = v[1]; break;
        case SmfTrack::Scale: result.scaleX = v[0], result.scaleY = v[1]; break;
        // Keys hold degrees and the result holds radians: 90 becomes about 1.571.
        case SmfTrack::Rot: result.rotation = v[0] * kDegToRad, result.extraAngle = v[1] * kDegToRad; break;
        case SmfTrack::Uv: result.u = v[0], result.v = v[1]; break;
        case SmfTrack::Palette: result.paletteValue = v[0], result.paletteIndex = index; break;
        default:
            // The key's first component goes last in the result, so a key of (128, 255, 0, 0)
            // gives (1, 0, 0, 0.502).
            result.colour[0] = v[1] * kByteToUnit;
            result.colour[1] = v[2] * kByteToUnit;
            result.colour[2] = v[3] * kByteToUnit;
            result.colour[3] = v[0] * kByteToUnit;
            break;
    }
}

// Returns the index of the key that ends the segment, with the blend factor from the key before
// it. Keys at 0, 10 and 30 with t = 15 give index 2 and factor 0.25. Keys must be in rising frame
// order. With fewer than two keys the returned count is not a usable segment index, and past the
// last key the factor exceeds 1, so ApplyTrack handles both cases before calling.
size_t SmfMotion::FindSegment(const std::vector<SmfKey>& keys, float t, float* factor) {
    const size_t n = keys.size();
    if (n < 2) {
        *factor = 1.0f;
        return n;
    }
    size_t i = 1;
    while (i < n - 1 && !(t < keys[i].frame)) ++i;
    // Two keys on the same frame give a zero span; the factor is then 1, which picks the later key
    // instead of dividing by zero.
    const float span = keys[i].frame - keys[i - 1].frame;
    *factor = span == 0.0f ? 1.0f : (t - keys[i - 1].frame) / span;
    return i;
}

void SmfMotionPlayer::ApplyTrack(int32_t track, float t) {
    const std::vector<SmfKey>& keys = motion_->Keys(track);
    const size_t n = keys.size();
    if (n == 0) return;
    if (t < keys[0].frame) return SetTrackDefault(track);
    // From the last key onward its values are held exactly, with no extrapolation; a single key
    // holds from its own frame.
    if (n == 1 || t >= keys[n - 1].frame) return SetTrack(track, keys[n - 1].v, keys[n - 1].index);
    float f = 0.0f;
    const size_t i = SmfMotion::FindSegment(keys, t, &f);
    const SmfKey& a = keys[i - 1];
    const SmfKey& b = keys[i];
    float v[4];
    for (int c = 0; c < 4; ++c) v[c] = a.v[c] + (b.v[c] - a.v[c]) * f;
    // The index comes from the segment's first key because it cannot be blended: it steps when the
    // next key is reached, while the palette value moves smoothly.
    SetTrack(track, v, a.index);
}

void SmfMotionPlayer::Apply(float t) {
    time = t;
    if (!motion_) {
        // With no motion bound, every track is reset, including the palette pair that Reset
        // preserved.
        for (int32_t track = 0; track < SmfTrack::Count; ++track) SetTrackDefault(track);
        return;
    }
    for (int32_t track = 0; track < SmfTrack::Count; ++track) ApplyTrack(track, t);
}
