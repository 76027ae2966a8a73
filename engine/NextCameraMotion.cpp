/*
 * Samples keyed camera tracks straight from a file image. Load checks the key lists and records
 * their counts and offsets; the getters then ask Locate for the two keys around a frame and
 * interpolate, linearly for positions and scalars and with Slerp for the rotation. Tracks without
 * keys give fixed defaults, so the getters work on an empty record too.
 */
#include "engine/NextCameraMotion.h"

#include "engine/NextBytes.h"

#include <cmath>
#include <cstring>
#include <new>

using m3d::Quat;
using m3d::Vec3;

namespace {

using NextBytes::ReadU32;

// Key sizes by track; track 0 is never read, so its size is unknown.
constexpr size_t kKeySize[NextCameraMotion::kTrackCount] = {0, 16, 20, 8, 8, 8, 8};

}  // namespace

int NextCameraMotion::Load(void* image, size_t size, bool copy) {
    Clear();
    if (!image || size < kHeaderSize) return -1;
    auto* src = static_cast<uint8_t*>(image);
    if (std::memcmp(src, "CAM ", 4) != 0 && std::memcmp(src, "cam ", 4) != 0) return -1;
    List lists[kTrackCount];
    for (int i = 0; i < kTrackCount; ++i) {
        // The seven counts fill bytes 44 to 71 and the seven offsets bytes 72 to 99, which ends
        // the 100-byte header.
        lists[i] = {ReadU32(src + 44 + 4 * i), ReadU32(src + 72 + 4 * i)};
        // Needs 64 bits: 268435456 keys of 16 bytes would wrap to 0 in 32 bits and pass. Track 0
        // is not checked, so it must not be sampled.
        if (i > 0 && static_cast<uint64_t>(lists[i].offset) + static_cast<uint64_t>(lists[i].count) * kKeySize[i] > size)
            return -1;
    }
    uint8_t* base = src;
    if (copy) {
        owned_.reset(new (std::nothrow) uint8_t[size]);
        if (!owned_) return -1;
        std::memcpy(owned_.get(), src, size);
        base = owned_.get();
    }
    // Written only after the last possible failure. Without copy this changes the caller's buffer,
    // which must therefore be writable.
    std::memcpy(base, "cam ", 4);
    image_ = base;
    size_ = size;
    length_ = ReadU32(base + 4);
    // The field may use all 32 bytes without a NUL, hence the extra byte in name_.
    std::memcpy(name_, base + 8, 32);
    name_[32] = '\0';
    for (int i = 0; i < kTrackCount; ++i) tracks_[i] = lists[i];
    return 0;
}

void NextCameraMotion::Clear() {
    owned_.reset();
    image_ = nullptr;
    size_ = 0;
    std::memset(name_, 0, sizeof name_);
    length_ = 0;
    for (List& l : tracks_) l = {};
}

// A key starts with its frame number as an integer; its floats follow at byte 4. The caller keeps
// i below the count.
uint32_t NextCameraMotion::KeyFrame(const List& list, size_t keySize, uint32_t i) const {
    return ReadU32(image_ + list.offset + static_cast<size_t>(i) * keySize);
}

float NextCameraMotion::KeyFloat(const List& list, size_t keySize, uint32_t i, int component) const {
    uint32_t v = ReadU32(image_ + list.offset + static_cast<size_t>(i) * keySize + 4 + 4 * component);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

bool NextCameraMotion::Locate(const List& list, size_t keySize, float x, uint32_t* lo, uint32_t* hi, float* u) const {
    if (!image_ || list.count == 0) return false;
    *u = 0.0f;
    const uint32_t last = list.count - 1;
    const uint32_t l = KeyFrame(list, keySize, last);
    *lo = *hi = 0;
    if (list.count == 1) return true;
    // A list that ends at frame 0 has no period; it holds its first key, as
    // does a frame that is not a number.
    if (l == 0) return true;
    // Tested before the wrap, which would turn the last frame into 0 and show the first key.
    if (x == static_cast<float>(l)) {
        *lo = *hi = last;
        return true;
    }
    // The last key's frame is the period. With keys at 0, 10 and 30, frame 35 wraps to 5 and gives
    // keys 0 and 1 with a fraction of 0.5. A negative frame stays negative and holds the first
    // key.
    const float t = static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(l)));
    if (std::isnan(t)) return true;
    for (uint32_t k = 0; k < list.count; ++k) {
        const float f = static_cast<float>(KeyFrame(list, keySize, k));
        if (f > t) {
            *hi = k;
            *lo = k > 0 ? k - 1 : k;
            const float fl = static_cast<float>(KeyFrame(list, keySize, *lo));
            // Before the first key both indices are 0 and the frames are equal, so the fraction
            // stays 0 instead of dividing by zero.
            if (fl != f) *u = (t - fl) / (f - fl);
            return true;
        }
    }
    return true;  // no key after t: the first key
}

float NextCameraMotion::SampleScalar(int track, float x, float neutral) const {
    uint32_t lo, hi;
    float u;
    if (!Locate(tracks_[track], 8, x, &lo, &hi, &u)) return neutral;
    const float a = KeyFloat(tracks_[track], 8, lo, 0), b = KeyFloat(tracks_[track], 8, hi, 0);
    return a + (b - a) * u;
}

Vec3 NextCameraMotion::GetPosition(float frame) const {
    uint32_t lo, hi;
    float u;
    const List& l = tracks_[1];
    if (!Locate(l, 16, frame, &lo, &hi, &u)) return {0, 0, 0};
    const Vec3 a{KeyFloat(l, 16, lo, 0), KeyFloat(l, 16, lo, 1), KeyFloat(l, 16, lo, 2)};
    const Vec3 b{KeyFloat(l, 16, hi, 0), KeyFloat(l, 16, hi, 1), KeyFloat(l, 16, hi, 2)};
    return a + (b - a) * u;
}

void NextCameraMotion::GetAxes(float frame, Vec3* eyeOffset, Vec3* up) const {
    uint32_t lo, hi;
    float u;
    const List& l = tracks_[2];
    Quat q;
    if (Locate(l, 20, frame, &lo, &hi, &u)) {
        const Quat a{KeyFloat(l, 20, lo, 0), KeyFloat(l, 20, lo, 1), KeyFloat(l, 20, lo, 2), KeyFloat(l, 20, lo, 3)};
        const Quat b{KeyFloat(l, 20, hi, 0), KeyFloat(l, 20, hi, 1), KeyFloat(l, 20, hi, 2), KeyFloat(l, 20, hi, 3)};
        q = m3d::Slerp(a, b, u);
    }
    const m3d::Mat4 r = m3d::RotationQuaternion(q);
    // Both results are scaled by the distance track, so up is not a unit vector; without keys the
    // distance is 100.
    const float d = SampleScalar(6, frame, 100.0f);
    if (eyeOffset) *eyeOffset = Vec3{r.m[1][0], r.m[1][1], r.m[1][2]} * -d;
    if (up) *up = Vec3{r.m[2][0], r.m[2][1], r.m[2][2]} * d;
}

// Without keys the angle is a quarter turn, pi / 2 in radians.
float NextCameraMotion::GetAngle(float frame) const { return SampleScalar(3, frame, 1.5707964f); }
