// Key animations ("NXA " images): tracks of scale, translation, rotation and
// scale-orientation keys, bound to bones by index (or to no bone, -1).
//
// The image is checked against its size before use: every track and every key
// list must lie inside it. Offsets stay offsets; keys are read through the
// checked views. A valid image is marked in place ("nxa ") once; an image that
// arrives marked is checked all the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Math3D.h"

struct NextTransform {
    m3d::Quat rotation;
    m3d::Quat scaleOrient;
    m3d::Vec3 scale{1, 1, 1};
    m3d::Vec3 translation;

    static void ToMatrix(const NextTransform& t, m3d::Mat4* out);
};

// Per track: the upper key of the segment found last time, per list.
struct NextMotionCursor {
    int32_t translation = 0;
    int32_t scale = 0;
    int32_t scaleOrient = 0;
    int32_t rotation = 0;
};

class NextMotion {
public:
    static constexpr size_t kHeaderSize = 48;
    static constexpr size_t kTrackSize = 36;
    static constexpr size_t kVecKeySize = 16;
    static constexpr size_t kQuatKeySize = 20;

    NextMotion() = default;
    ~NextMotion() { Free(); }
    NextMotion(const NextMotion&) = delete;
    NextMotion& operator=(const NextMotion&) = delete;

    // Without copy the caller's buffer is borrowed and must outlive the motion.
    // -1 on a wrong magic, a malformed image or no memory; the motion is then
    // empty and the buffer untouched.
    int Load(void* image, size_t size, bool copy);
    void Free();

    // Samples the first track of the bone; -1 (nothing written) when there is
    // none, else the bone index.
    int EvaluateBone(float frame, int32_t bone, m3d::Mat4* out, NextTransform* transform);
    // As EvaluateBone, blended toward source; 0 or -1.
    int EvaluateBoneBlended(float frame, int32_t bone, m3d::Mat4* out, NextTransform* transform,
                            const NextTransform& source, int32_t blendKind, float blendSpan);
    // Samples the first track bound to no bone; nothing when there is none.
    int Evaluate(float frame, NextTransform* transform);

    const char* GetName() const { return name_; }
    uint32_t GetTrackCount() const { return trackCount_; }
    uint32_t GetLength() const { return length_; }
    bool IsLoaded() const { return image_ != nullptr; }
    const NextMotionCursor* GetCursors() const { return cursors_.get(); }

    // Key-search tries since load (a steady playback costs one per list).
    uint64_t GetSearchTries() const { return searchTries_; }
    uint64_t GetSearches() const { return searches_; }

private:
    struct List {
        uint32_t count = 0;
        uint32_t offset = 0;
    };
    struct Track {
        int32_t bone = -1;
        List scale, translation, rotation, scaleOrient;
    };

    int32_t FindTrack(int32_t bone) const;
    // The first track of each bone from -1 up, looked up by FindTrack.
    void IndexTracks();
    void Sample(float frame, uint32_t track, NextTransform* out);
    m3d::Vec3 SampleVec(const List& list, int32_t& cursor, float x, const m3d::Vec3& neutral);
    m3d::Quat SampleQuat(const List& list, int32_t& cursor, float x);
    // Finds the segment of t; false when t lies before the first key.
    bool Search(const List& list, size_t keySize, int32_t& cursor, float t, int32_t* lower);
    uint32_t KeyFrame(const List& list, size_t keySize, uint32_t i) const;
    m3d::Vec3 VecKey(const List& list, uint32_t i) const;
    m3d::Quat QuatKey(const List& list, uint32_t i) const;

    std::unique_ptr<uint8_t[]> owned_;
    const uint8_t* image_ = nullptr;
    size_t size_ = 0;
    char name_[33] = {};
    uint32_t trackCount_ = 0;
    uint32_t length_ = 0;
    std::unique_ptr<Track[]> tracks_;
    std::unique_ptr<NextMotionCursor[]> cursors_;
    std::unique_ptr<int32_t[]> trackOfBone_;  // bone + 1 -> track, -1 for none
    uint32_t indexedBones_ = 0;
    uint64_t searchTries_ = 0;
    uint64_t searches_ = 0;
};
