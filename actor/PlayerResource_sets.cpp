/*
 * Answers lookups in a model record: collision sets and events by motion number through one
 * bounds-checked helper, and face values by a linear search of the packed keys.
 */
#include <algorithm>

#include "actor/CollisionSet.h"
#include "actor/MotionEvent.h"
#include "actor/PlayerResource.h"

namespace {
template <class T>
const T* At(const std::vector<std::unique_ptr<T>>& v, int32_t motion) {
    if (motion < 0 || static_cast<size_t>(motion) >= v.size()) return nullptr;
    // A slot inside the range may itself hold null, so callers have to test the result for a valid
    // motion number too.
    return v[static_cast<size_t>(motion)].get();
}
}  // namespace

const CCollision* PlayerModelRecord::AttackSet(int32_t motion) const { return At(attackSets, motion); }
const CCollision* PlayerModelRecord::BodySet(int32_t motion) const { return At(bodySets, motion); }
const CMotionEvent* PlayerModelRecord::Events(int32_t motion) const { return At(motionEvents, motion); }

// Entries of 16 bytes: the packed key, its value and a spare word; the
// header's count, cut to what the file holds.
bool PlayerModelRecord::FaceValue(int64_t key, int32_t* value) const {
    if (!faceTable || faceHeader <= 0) return false;
    constexpr size_t kEntry = 16;
    // A header count of 10 over an 80-byte body gives 5 entries, so a short file is not read past
    // its end.
    const size_t n = std::min(static_cast<size_t>(faceHeader), faceTableSize / kEntry);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = faceTable + i * kEntry;
        uint64_t k = 0;
        // The key is little-endian: byte 7 is shifted in first and ends highest, byte 0 lowest.
        for (int b = 7; b >= 0; --b) k = (k << 8) | e[b];
        if (static_cast<int64_t>(k) != key) continue;
        // The first matching entry wins. A null value pointer turns the call into a plain test for
        // the key.
        if (value)
            *value = static_cast<int32_t>(uint32_t(e[8]) | uint32_t(e[9]) << 8 | uint32_t(e[10]) << 16 |
                                          uint32_t(e[11]) << 24);
        return true;
    }
    return false;
}
