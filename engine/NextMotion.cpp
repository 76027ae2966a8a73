/*
 * Checks a key-animation image, keeps its keys as raw bytes, and turns a frame number into scale,
 * rotation and translation for one bone. Load validates the track table and key lists up front;
 * the key reads rely on that and check nothing themselves. The evaluate calls find a bone's track,
 * sample its four lists and, for the bone versions, build a matrix. Sampling moves per-track
 * cursors and search counters, so threads sharing one motion need a lock.
 */
#include "engine/NextMotion.h"

#include "engine/NextBytes.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

using m3d::Mat4;
using m3d::Quat;
using m3d::Vec3;

namespace {

using NextBytes::ReadF32;
using NextBytes::ReadU32;

// The sum is done in 64 bits because a 32-bit offset plus count times key size could wrap and
// pass. An empty list still needs an offset within the image.
bool ListFits(uint32_t count, uint32_t offset, size_t keySize, size_t size) {
    return static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * keySize <= size;
}

// NaN fails both comparisons and so counts as not unit.
bool IsUnit(float s) { return s >= 1.0f - 0.00001f && s <= 1.0f + 0.00001f; }

bool IsIdentity(const Quat& q) { return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f; }

}  // namespace

void NextTransform::ToMatrix(const NextTransform& t, Mat4* out) {
    Mat4 m = m3d::RotationQuaternion(t.rotation);
    if (!(IsUnit(t.scale.x) && IsUnit(t.scale.y) && IsUnit(t.scale.z))) {
        Mat4 s = m3d::Scaling(t.scale.x, t.scale.y, t.scale.z);
        if (!IsIdentity(t.scaleOrient)) {
            Mat4 q = m3d::RotationQuaternion(t.scaleOrient);
            // Turns the scale so that it acts along the axes of scaleOrient instead of the bone's
            // own. With an identity orientation the product would be the plain scale, so it is
            // skipped.
            s = m3d::Inverse(q) * s * q;
        }
        m = s * m;
    }
    m.m[3][0] = t.translation.x;
    m.m[3][1] = t.translation.y;
    m.m[3][2] = t.translation.z;
    *out = m;
}

int NextMotion::Load(void* image, size_t size, bool copy) {
    // Freeing first means every failure below leaves the motion empty. The image must therefore
    // not be the buffer this motion already owns.
    Free();
    if (!image || size < kHeaderSize) return -1;
    auto* src = static_cast<uint8_t*>(image);
    if (std::memcmp(src, "NXA ", 4) != 0 && std::memcmp(src, "nxa ", 4) != 0) return -1;
    const uint32_t tracks = ReadU32(src + 4);
    // Dividing the remaining bytes avoids an overflow in tracks * kTrackSize. An image of 120
    // bytes has 72 after the header, room for 2 tracks.
    if ((size - kHeaderSize) / kTrackSize < tracks) return -1;

    // Tables are filled in locals and moved into the members only once nothing can fail any more.
    std::unique_ptr<Track[]> parsed(new (std::nothrow) Track[tracks ? tracks : 1]);
    std::unique_ptr<NextMotionCursor[]> cursors(new (std::nothrow) NextMotionCursor[tracks ? tracks : 1]);
    if (!parsed || !cursors) return -1;
    for (uint32_t i = 0; i < tracks; ++i) {
        const uint8_t* p = src + kHeaderSize + i * kTrackSize;
        Track& t = parsed[i];
        t.bone = static_cast<int32_t>(ReadU32(p));
        t.scale = {ReadU32(p + 4), ReadU32(p + 20)};
        t.translation = {ReadU32(p + 8), ReadU32(p + 24)};
        t.rotation = {ReadU32(p + 12), ReadU32(p + 28)};
        t.scaleOrient = {ReadU32(p + 16), ReadU32(p + 32)};
        if (!ListFits(t.scale.count, t.scale.offset, kVecKeySize, size) ||
            !ListFits(t.translation.count, t.translation.offset, kVecKeySize, size) ||
            !ListFits(t.rotation.count, t.rotation.offset, kQuatKeySize, size) ||
            !ListFits(t.scaleOrient.count, t.scaleOrient.offset, kQuatKeySize, size))
            return -1;
    }

    uint8_t* base = src;
    if (copy) {
        owned_.reset(new (std::nothrow) uint8_t[size]);
        if (!owned_) return -1;
        std::memcpy(owned_.get(), src, size);
        base = owned_.get();
    }
    // The mark is written after the last failure return, so a rejected buffer stays unchanged.
    // With copy it goes into the private copy; a borrowed buffer must be writable.
    std::memcpy(base, "nxa ", 4);
    image_ = base;
    size_ = size;
    std::memcpy(name_, base + 12, 32);
    // The stored name may fill all 32 bytes without a terminator.
    name_[32] = '\0';
    trackCount_ = tracks;
    length_ = ReadU32(base + 8);
    tracks_ = std::move(parsed);
    cursors_ = std::move(cursors);
    // Needs tracks_ and trackCount_ already set.
    IndexTracks();
    return 0;
}

// A borrowed image is only forgotten here; its owner still has to release it.
void NextMotion::Free() {
    owned_.reset();
    tracks_.reset();
    cursors_.reset();
    trackOfBone_.reset();
    indexedBones_ = 0;
    image_ = nullptr;
    size_ = 0;
    std::memset(name_, 0, sizeof name_);
    trackCount_ = length_ = 0;
    searchTries_ = searches_ = 0;
}

void NextMotion::IndexTracks() {
    trackOfBone_.reset();
    indexedBones_ = 0;
    int64_t top = -1;
    for (uint32_t i = 0; i < trackCount_; ++i)
        if (tracks_[i].bone > top) top = tracks_[i].bone;
    // Bone numbers far past the track count are left to the linear search
    // rather than sizing a table by a number read from the file.
    const int64_t slots = top + 2;  // bone -1 (the root track) included
    // With 10 tracks the limit is 1064 slots, so a highest bone of 1062 still gets a table and
    // 1063 does not. Without a table FindTrack scans the tracks.
    if (slots > static_cast<int64_t>(trackCount_) * 4 + 1024) return;
    trackOfBone_.reset(new (std::nothrow) int32_t[static_cast<size_t>(slots)]);
    if (!trackOfBone_) return;
    for (int64_t b = 0; b < slots; ++b) trackOfBone_[b] = -1;
    // The first track of a bone wins, as the search finds it.
    for (uint32_t i = trackCount_; i-- > 0;) {
        const int32_t bone = tracks_[i].bone;
        if (bone >= -1) trackOfBone_[bone + 1] = static_cast<int32_t>(i);
    }
    indexedBones_ = static_cast<uint32_t>(slots);
}

int32_t NextMotion::FindTrack(int32_t bone) const {
    if (trackOfBone_) {
        if (bone >= -1 && static_cast<int64_t>(bone) + 1 < static_cast<int64_t>(indexedBones_)) return trackOfBone_[bone + 1];
        // The table reaches the highest bone in the file, so a bone past its end has no track.
        // Only numbers below -1, which the table leaves out, go on to the scan.
        if (bone >= -1) return -1;
    }
    for (uint32_t i = 0; i < trackCount_; ++i)
        if (tracks_[i].bone == bone) return static_cast<int32_t>(i);
    return -1;
}

uint32_t NextMotion::KeyFrame(const List& list, size_t keySize, uint32_t i) const {
    // A key starts with its frame number as a 32-bit integer; its values follow 4 bytes later.
    return ReadU32(image_ + list.offset + static_cast<size_t>(i) * keySize);
}

Vec3 NextMotion::VecKey(const List& list, uint32_t i) const {
    const uint8_t* p = image_ + list.offset + static_cast<size_t>(i) * kVecKeySize + 4;
    return {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)};
}

Quat NextMotion::QuatKey(const List& list, uint32_t i) const {
    const uint8_t* p = image_ + list.offset + static_cast<size_t>(i) * kQuatKeySize + 4;
    return {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12)};
}

// Tries segments from the cursor onward, wrapping round once. With keys at 0, 10, 20 and t = 12,
// cursor 0 fails at c = 0 and c = 1, then matches c = 2: lower is 1 and the cursor stays at 2 for
// the next call.
bool NextMotion::Search(const List& list, size_t keySize, int32_t& cursor, float t, int32_t* lower) {
    ++searches_;
    // A frame before the first key (negative included) finds no segment; it is
    // ruled out here so no negative value is ever truncated.
    if (!(t >= 0.0f)) return false;
    // Dropping the fraction cannot change the segment, since key frames are whole numbers.
    const int64_t f = static_cast<int64_t>(t);
    const int32_t count = static_cast<int32_t>(list.count);
    int32_t c = (cursor >= 0 && cursor < count) ? cursor : 0;
    for (int32_t tries = 0; tries < count; ++tries) {
        ++searchTries_;
        const int32_t lo = c > 0 ? c - 1 : 0;
        // At c = 0 both ends are the same key, so the test fails and the walk moves on.
        if (KeyFrame(list, keySize, static_cast<uint32_t>(lo)) <= f && f < KeyFrame(list, keySize, static_cast<uint32_t>(c))) {
            cursor = c;
            *lower = lo;
            return true;
        }
        c = (c + 1) % count;
    }
    return false;
}

namespace {

// t within the list's period, or NaN when the frame is not a number.
float Wrap(float x, uint32_t last) { return static_cast<float>(std::fmod(static_cast<double>(x), static_cast<double>(last))); }

float Fraction(float t, uint32_t lo, uint32_t hi) {
    // Each frame is converted before subtracting, so the difference cannot wrap as unsigned. Equal
    // frames would divide by zero.
    return lo == hi ? 0.0f : (t - static_cast<float>(lo)) / (static_cast<float>(hi) - static_cast<float>(lo));
}

}  // namespace

Vec3 NextMotion::SampleVec(const List& list, int32_t& cursor, float x, const Vec3& neutral) {
    if (list.count == 0) return neutral;
    if (list.count == 1) return VecKey(list, 0);
    const uint32_t last = list.count - 1;
    const uint32_t l = KeyFrame(list, kVecKeySize, last);
    // A list that ends at frame 0 has no period; it holds its first key.
    if (l == 0) return VecKey(list, 0);
    // Wrapping would turn the last frame into 0 and show the first key instead of the last.
    if (x == static_cast<float>(l)) return VecKey(list, last);
    // With a last key at 20, frame 25 becomes 5. The remainder keeps its sign, so -5 stays
    // negative, Search fails and the first key is held.
    const float t = Wrap(x, l);
    int32_t lo = 0;
    if (!Search(list, kVecKeySize, cursor, t, &lo)) return VecKey(list, 0);
    const uint32_t hi = static_cast<uint32_t>(cursor);
    const float u = Fraction(t, KeyFrame(list, kVecKeySize, static_cast<uint32_t>(lo)), KeyFrame(list, kVecKeySize, hi));
    const Vec3 a = VecKey(list, static_cast<uint32_t>(lo)), b = VecKey(list, hi);
    return a + (b - a) * u;
}

Quat NextMotion::SampleQuat(const List& list, int32_t& cursor, float x) {
    if (list.count == 0) return Quat{};
    if (list.count == 1) return QuatKey(list, 0);
    const uint32_t last = list.count - 1;
    const uint32_t l = KeyFrame(list, kQuatKeySize, last);
    if (l == 0) return QuatKey(list, 0);
    if (x == static_cast<float>(l)) return QuatKey(list, last);
    float t = Wrap(x, l);
    int32_t lo = 0;
    uint32_t hi = 0;
    if (Search(list, kQuatKeySize, cursor, t, &lo)) {
        hi = static_cast<uint32_t>(cursor);
    } else {
        // Before the first key: along the arc from the first to the last key,
        // with a negative fraction.
        if (std::isnan(t)) t = 0.0f;
        lo = 0;
        hi = last;
    }
    // In the fallback case, keys from 0 to 20 and t = -5 give u = -0.25.
    const float u = Fraction(t, KeyFrame(list, kQuatKeySize, static_cast<uint32_t>(lo)), KeyFrame(list, kQuatKeySize, hi));
    return m3d::Slerp(QuatKey(list, static_cast<uint32_t>(lo)), QuatKey(list, hi), u);
}

// A list without keys yields the neutral value: scale 1, no translation, default rotation.
void NextMotion::Sample(float frame, uint32_t track, NextTransform* out) {
    const Track& t = tracks_[track];
    NextMotionCursor& c = cursors_[track];
    out->scale = SampleVec(t.scale, c.scale, frame, {1, 1, 1});
    out->translation = SampleVec(t.translation, c.translation, frame, {0, 0, 0});
    out->rotation = SampleQuat(t.rotation, c.rotation, frame);
    out->scaleOrient = SampleQuat(t.scaleOrient, c.scaleOrient, frame);
}

int NextMotion::EvaluateBone(float frame, int32_t bone, Mat4* out, NextTransform* transform) {
    const int32_t track = FindTrack(bone);
    if (track < 0) return -1;
    Sample(frame, static_cast<uint32_t>(track), transform);
    NextTransform::ToMatrix(*transform, out);
    return bone;
}

int NextMotion::EvaluateBoneBlended(float frame, int32_t bone, Mat4* out, NextTransform* transform,
                                    const NextTransform& source, int32_t blendKind, float blendSpan) {
    const int32_t track = FindTrack(bone);
    if (track < 0) return -1;
    // Sampling into a local lets source be the same object as *transform, which is overwritten
    // only after the blend.
    NextTransform t;
    Sample(frame, static_cast<uint32_t>(track), &t);
    const float d = blendSpan < 0.0f ? 0.0f : (blendSpan > 1.0f ? 1.0f : blendSpan);
    const float a = frame / static_cast<float>(length_ ? length_ : 1);
    // The weight is the share of source. At frame 20 of 100 with span 0.5, kind 1 gives 1 - 0.2 /
    // 0.5 = 0.6 and reaches 0 at frame 50. Kinds 2 and 3 start at the span itself and fall with
    // the square or cube of a.
    float w = 0.0f;
    if (a < 1.0f && blendKind != 0) {
        switch (blendKind) {
        case 1: w = d > 0.0f ? 1.0f - a / d : 0.0f; break;  // a span of 0 blends nothing
        case 2: w = d - a * a; break;
        case 3: w = d - a * a * a; break;
        default: break;
        }
    }
    // Past the end of the blend the weight turns negative; this test keeps the sampled pose
    // unmixed there.
    if (w > FLT_MIN) {
        t.scale = t.scale + (source.scale - t.scale) * w;
        t.translation = t.translation + (source.translation - t.translation) * w;
        t.rotation = m3d::Slerp(t.rotation, source.rotation, w);
        t.scaleOrient = m3d::Slerp(t.scaleOrient, source.scaleOrient, w);
    }
    *transform = t;
    NextTransform::ToMatrix(t, out);
    return 0;
}

int NextMotion::Evaluate(float frame, NextTransform* transform) {
    if (trackCount_ == 0) return 0;
    const int32_t track = FindTrack(-1);
    // Without a root track the transform keeps what the caller put in it, and the result is 0
    // either way.
    if (track >= 0) Sample(frame, static_cast<uint32_t>(track), transform);
    return 0;
}
