// Six-track keyframe motions of effects ("SMF " images or their CSV text
// form) and the player that evaluates one at a fractional frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SmfTrack {
enum : int32_t { Trans = 0, Scale = 1, Rot = 2, Uv = 3, Palette = 4, Color = 5, Count = 6 };
}

// One key; frames are kept as floats so that keys out of order still
// interpolate without wrapping. Palette keys keep their index in `index`,
// colour keys alpha, red, green, blue in v[0..3].
struct SmfKey {
    float frame = 0.0f;
    float v[4] = {0, 0, 0, 0};
    int32_t index = 0;
};

class SmfMotion {
public:
    static constexpr uint32_t kMagic = 0x20464d53u;  // "SMF "
    static constexpr uint32_t kVersion = 256;
    static constexpr size_t kHeaderSize = 16, kTableSize = 48;
    static constexpr size_t kKeySize[SmfTrack::Count] = {12, 12, 12, 12, 12, 20};

    // Fills an empty motion from a binary image, or from CSV text when the
    // data does not start with "SMF ". False (and empty) on a bad image.
    bool Load(const void* data, size_t size);
    void Release();
    bool IsLoaded() const { return loaded_; }
    int32_t GetFrameCount() const { return frames_; }
    const std::vector<SmfKey>& Keys(int32_t track) const { return tracks_[track]; }
    // The segment of time t: the first i from 1 with t before key i's frame
    // (the last key when none), and the blend factor from key i - 1 to key i
    // (1 when their frames are equal). Fewer than two keys: the key count,
    // factor 1.
    static size_t FindSegment(const std::vector<SmfKey>& keys, float t, float* factor);

private:
    bool LoadBinary(const uint8_t* p, size_t size);
    bool LoadText(const char* text, size_t size);

    std::vector<SmfKey> tracks_[SmfTrack::Count];
    int32_t frames_ = 0;
    bool loaded_ = false;
};

struct SmfMotionResult {
    float offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0, extraAngle = 0;  // radians
    float u = 0, v = 0;
    float paletteValue = 0;
    int32_t paletteIndex = 0;
    float colour[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    bool hasColour = false, hasUv = false;
};

// Bound to a motion it never owns; several players may share one motion.
class SmfMotionPlayer {
public:
    // Unbinds and sets the neutral pose; the palette pair stays.
    void Reset();
    void Bind(const SmfMotion* motion);
    void Unbind() { motion_ = nullptr, result.hasColour = result.hasUv = false; }
    void Apply(float time);

    bool IsBound() const { return motion_ != nullptr; }
    const SmfMotion* Motion() const { return motion_; }
    float GetFrameCount() const { return motion_ ? float(motion_->GetFrameCount()) : 0.0f; }
    bool HasColorTrack() const { return HasTrack(SmfTrack::Color); }
    bool HasPaletteTrack() const { return HasTrack(SmfTrack::Palette); }
    bool HasUvTrack() const { return HasTrack(SmfTrack::Uv); }

    SmfMotionResult result;
    float baseColour[4] = {1, 1, 1, 1};
    float time = 0.0f;

private:
    bool HasTrack(int32_t t) const { return motion_ && !motion_->Keys(t).empty(); }
    void ApplyTrack(int32_t track, float t);
    void SetTrackDefault(int32_t track);
    void SetTrack(int32_t track, const float v[4], int32_t index);

    const SmfMotion* motion_ = nullptr;
};
