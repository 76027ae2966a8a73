// Camera motions ("CAM " images): target, rotation, view angle and distance
// tracks sampled by frame. The image is checked against its size (header,
// every sampled key list) before use and marked in place ("cam ") once; a
// marked image is checked all the same. Offsets stay offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Math3D.h"

class NextCameraMotion {
public:
    static constexpr size_t kHeaderSize = 100;
    static constexpr int kTrackCount = 7;

    // Without copy the caller's buffer is borrowed and must outlive the
    // motion. -1 on a wrong magic, a malformed image or no memory; the record
    // is then empty and the buffer untouched.
    int Load(void* image, size_t size, bool copy);
    void Clear();

    m3d::Vec3 GetPosition(float frame) const;
    void GetAxes(float frame, m3d::Vec3* eyeOffset, m3d::Vec3* up) const;
    float GetAngle(float frame) const;

    bool IsLoaded() const { return image_ != nullptr; }
    const char* GetName() const { return name_; }
    uint32_t GetLength() const { return length_; }

private:
    struct List {
        uint32_t count = 0;
        uint32_t offset = 0;
    };

    float SampleScalar(int track, float x, float neutral) const;
    // Lower and upper key and the fraction between them, or false for no keys.
    bool Locate(const List& list, size_t keySize, float x, uint32_t* lo, uint32_t* hi, float* u) const;
    uint32_t KeyFrame(const List& list, size_t keySize, uint32_t i) const;
    float KeyFloat(const List& list, size_t keySize, uint32_t i, int component) const;

    std::unique_ptr<uint8_t[]> owned_;
    const uint8_t* image_ = nullptr;
    size_t size_ = 0;
    char name_[33] = {};
    uint32_t length_ = 0;
    List tracks_[kTrackCount];
};
