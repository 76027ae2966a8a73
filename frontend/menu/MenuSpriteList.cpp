/*
 * Checks four kinds of binary list and hands out their entries by value. Each Load passes through
 * LoadHeader, which empties the list, tests the header and then holds either its own copy or the
 * caller's bytes; the animation and effect lists go on to test every nested offset. The accessors
 * share data_, size_ and count_, turn an index into a byte offset and read there, with zeros or a
 * marker for an index out of range. Without copy the caller's buffer must outlive the list and
 * stay unchanged, since the offsets are tested only at load.
 */
#include "frontend/menu/MenuSpriteList.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace menulist;

void CMenuSpriteListBase::Release() { Reset(); }

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
// data_ may point into copy_, so the two are dropped together.
void CMenuSpriteListBase::Reset() {
    std::vector<uint8_t>().swap(copy_);
    data_ = nullptr;
    size_ = 0;
    count_ = 0;
}

template <class T>
T CMenuSpriteListBase::Read(size_t offset) const {
    T value{};
    // The size is subtracted only after offset <= size_ holds, so neither side can wrap, even for
    // an offset of SIZE_MAX. memcpy is used because entries need not be aligned in the member.
    if (data_ && offset <= size_ && sizeof(T) <= size_ - offset) std::memcpy(&value, data_ + offset, sizeof(T));
    return value;
}

// With size_ 100, two entries of 20 at offset 60 fit (40 <= 40) and at offset 61 do not. A count
// of 0 passes at any offset up to size_.
bool CMenuSpriteListBase::Spans(uint64_t offset, uint64_t count, uint64_t size) const {
    // Counts are 32-bit and sizes small, so the product cannot wrap 64 bits.
    return offset <= size_ && count * size <= size_ - offset;
}

int CMenuSpriteListBase::LoadHeader(const void* data, size_t size, bool copy, const char magic[4], uint32_t version,
                                    size_t entrySize, size_t extraRoom) {
    // The old bytes go first, so data must not point into this list's own copy.
    Reset();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < kHeaderSize || std::memcmp(bytes, magic, 4) != 0) return -1;
    uint32_t v = 0, count = 0;
    std::memcpy(&v, bytes + 4, 4);
    std::memcpy(&count, bytes + 8, 4);
    // The product is taken in 64 bits so a huge count cannot wrap. Three items of 124 bytes need
    // 372 after the header, so a member under 388 bytes is refused.
    if (v != version || static_cast<uint64_t>(count) * entrySize > size - kHeaderSize) return -1;
    if (copy) {
        try {
            copy_.assign(bytes, bytes + size);
            copy_.resize(size + extraRoom);
        } catch (const std::bad_alloc&) {
            // The first allocation may have succeeded and the second failed; Reset drops the
            // half-made copy.
            Reset();
            return -1;
        }
        data_ = copy_.data();
        // This size includes the zeroed extra room, so entries appended there later pass the range
        // test in Read.
        size_ = copy_.size();
    } else {
        data_ = bytes;
        size_ = size;
    }
    count_ = count;
    return 0;
}

// -- items ----------------------------------------------------------------

int CMenuSpriteDataList::Load(const void* data, size_t size, bool copy) {
    uint32_t count = 0;
    // The count is needed before the header is checked, because the room has to be asked for
    // together with the copy. A wrong magic or version is still refused by LoadHeader.
    if (data && size >= kHeaderSize) std::memcpy(&count, static_cast<const uint8_t*>(data) + 8, 4);
    // Room for the three copies whenever the list has 86 entries, whatever
    // follows them in the member.
    const size_t extra = copy && count == kExtendedFrom ? (kExtendedTo - kExtendedFrom) * kItemSize : 0;
    if (LoadHeader(data, size, copy, "KWM ", 2, kItemSize, extra) != 0) return -1;
    // Extend writes into the bytes, so it runs on an owned copy only.
    if (copy && count_ == kExtendedFrom) Extend();
    return 0;
}

MenuSpriteItem CMenuSpriteDataList::Item(uint32_t index) const {
    if (index >= count_) return MenuSpriteItem{};
    return Read<MenuSpriteItem>(kHeaderSize + static_cast<size_t>(index) * kItemSize);
}

void CMenuSpriteDataList::Extend() {
    // 16 + 86 x 124 = 10680. The header check proved that many bytes and the extra room adds 372,
    // so the three copies fit up to 11052.
    const size_t end = kHeaderSize + static_cast<size_t>(kExtendedFrom) * kItemSize;
    // The copies go straight after entry 85; whatever the member held there
    // (nothing in a well-formed list) is not part of the list.
    uint8_t* base = copy_.data();
    // Entries 19, 70 and 71 become 86, 87 and 88. This happens before any y changes, so entry 86
    // keeps the y that entry 19 had.
    std::memmove(base + end + 0 * kItemSize, base + kHeaderSize + 19 * kItemSize, kItemSize);
    std::memmove(base + end + 1 * kItemSize, base + kHeaderSize + 70 * kItemSize, kItemSize);
    std::memmove(base + end + 2 * kItemSize, base + kHeaderSize + 71 * kItemSize, kItemSize);
    // y is the sixth 4-byte field of an item, hence byte 20.
    auto yAt = [&](uint32_t i) { return base + kHeaderSize + static_cast<size_t>(i) * kItemSize + 20; };
    auto getY = [&](uint32_t i) {
        float v = 0;
        std::memcpy(&v, yAt(i), 4);
        return v;
    };
    auto addY = [&](uint32_t i, float delta) {
        const float v = getY(i) + delta;
        std::memcpy(yAt(i), &v, 4);
    };
    // Truncated toward zero to a whole pixel; a distance no float pixel can
    // hold moves nothing.
    const float diff = getY(19) - getY(18);
    const float d = std::isfinite(diff) && std::fabs(diff) < 1.0e9f ? std::trunc(diff) : 0.0f;
    // With y 100 in entry 18 and 130.5 in entry 19, d is 30: entry 19 goes to 100.5, entries 87
    // and 88 gain 30, and entry 86 stays at 130.5.
    addY(19, -d);
    addY(87, d);
    addY(88, d);
    count_ = kExtendedTo;
    // The header inside the copy is kept equal to count_.
    std::memcpy(base + 8, &count_, 4);
}

// -- animations -----------------------------------------------------------

int CMenuSpriteAnimList::Load(const void* data, size_t size, bool copy) {
    if (LoadHeader(data, size, copy, "ASM ", 1, kAnimSize) != 0) return -1;
    for (uint32_t a = 0; a < count_; ++a) {
        const size_t entry = kHeaderSize + static_cast<size_t>(a) * kAnimSize;
        for (int t = 0; t < kTracks; ++t) {
            // An entry holds five key counts from byte 4 and five offsets from byte 24; track 2
            // has its count at byte 12 and its offset at byte 32.
            const uint32_t keys = Word(entry + 4 + 4 * t), offset = Word(entry + 24 + 4 * t);
            // A track without keys may carry any offset, as it is never followed. One bad track
            // empties the whole list.
            if (keys != 0 && (offset < kHeaderSize || !Spans(offset, keys, kKeySize[t]))) {
                Reset();
                return -1;
            }
        }
    }
    return 0;
}

uint32_t CMenuSpriteAnimList::KeyCount(uint32_t anim, int track) const {
    if (anim >= count_ || track < 0 || track >= kTracks) return 0;
    return Word(kHeaderSize + static_cast<size_t>(anim) * kAnimSize + 4 + 4 * track);
}

size_t CMenuSpriteAnimList::KeyOffset(uint32_t anim, int track, uint32_t key) const {
    // KeyCount gives 0 for a bad animation or track, so this one test covers all three arguments.
    // Key 2 of track 4 at offset 500 lies at 500 + 2 x 24 = 548.
    if (key >= KeyCount(anim, track)) return SIZE_MAX;
    const size_t offset = Word(kHeaderSize + static_cast<size_t>(anim) * kAnimSize + 24 + 4 * track);
    return offset + static_cast<size_t>(key) * kKeySize[track];
}

MenuAnimKey3 CMenuSpriteAnimList::PositionKey(uint32_t anim, uint32_t key) const {
    const size_t at = KeyOffset(anim, 0, key);
    return at == SIZE_MAX ? MenuAnimKey3{} : Read<MenuAnimKey3>(at);
}

MenuAnimKey2 CMenuSpriteAnimList::PairKey(uint32_t anim, int track, uint32_t key) const {
    // Tracks 0 and 4 have keys of other sizes and would be misread as pairs.
    if (track < 1 || track > 3) return MenuAnimKey2{};
    const size_t at = KeyOffset(anim, track, key);
    return at == SIZE_MAX ? MenuAnimKey2{} : Read<MenuAnimKey2>(at);
}

MenuAnimKey4 CMenuSpriteAnimList::ColorKey(uint32_t anim, uint32_t key) const {
    const size_t at = KeyOffset(anim, 4, key);
    return at == SIZE_MAX ? MenuAnimKey4{} : Read<MenuAnimKey4>(at);
}

// -- effects --------------------------------------------------------------

int CMenuSpriteEffectList::Load(const void* data, size_t size, bool copy) {
    if (LoadHeader(data, size, copy, "ESM ", 1, kEffectSize) != 0) return -1;
    for (uint32_t e = 0; e < count_; ++e) {
        const size_t entry = kHeaderSize + static_cast<size_t>(e) * kEffectSize;
        const uint32_t items = Word(entry), itemOffset = Word(entry + 4);
        // The item table must be proven inside the list before the loop reads step counts and
        // offsets from it; ok in the loop condition stops at the first bad item.
        bool ok = items == 0 || (itemOffset >= kHeaderSize && Spans(itemOffset, items, kEffectItemSize));
        for (uint32_t i = 0; ok && i < items; ++i) {
            const size_t item = itemOffset + static_cast<size_t>(i) * kEffectItemSize;
            const uint32_t steps = Word(item + 4), stepOffset = Word(item + 8);
            ok = steps == 0 || (stepOffset >= kHeaderSize && Spans(stepOffset, steps, kStepSize));
        }
        if (!ok) {
            Reset();
            return -1;
        }
    }
    return 0;
}

uint32_t CMenuSpriteEffectList::ItemCount(uint32_t effect) const {
    return effect < count_ ? Word(kHeaderSize + static_cast<size_t>(effect) * kEffectSize) : 0;
}

size_t CMenuSpriteEffectList::ItemOffset(uint32_t effect, uint32_t item) const {
    // An effect out of range has an item count of 0, so it ends here too.
    if (item >= ItemCount(effect)) return SIZE_MAX;
    return Word(kHeaderSize + static_cast<size_t>(effect) * kEffectSize + 4) +
           static_cast<size_t>(item) * kEffectItemSize;
}

uint32_t CMenuSpriteEffectList::ItemTarget(uint32_t effect, uint32_t item) const {
    const size_t at = ItemOffset(effect, item);
    return at == SIZE_MAX ? UINT32_MAX : Word(at);
}

uint32_t CMenuSpriteEffectList::StepCount(uint32_t effect, uint32_t item) const {
    const size_t at = ItemOffset(effect, item);
    return at == SIZE_MAX ? 0 : Word(at + 4);
}

MenuSpriteStep CMenuSpriteEffectList::Step(uint32_t effect, uint32_t item, uint32_t step) const {
    const size_t at = ItemOffset(effect, item);
    // The marker is tested first, because at + 4 would wrap round to a small offset.
    if (at == SIZE_MAX || step >= Word(at + 4)) return MenuSpriteStep{};
    return Read<MenuSpriteStep>(Word(at + 8) + static_cast<size_t>(step) * kStepSize);
}

// -- compose rectangles ---------------------------------------------------

int CMenuSpriteComposeTexList::Load(const void* data, size_t size, bool copy) {
    // The entries hold no offsets, so the header check is enough. The picture number of an entry
    // is not checked here.
    return LoadHeader(data, size, copy, "TCSM", 1, kComposeSize);
}

MenuComposeRect CMenuSpriteComposeTexList::Rect(uint32_t index) const {
    if (index >= count_) return MenuComposeRect{};
    return Read<MenuComposeRect>(kHeaderSize + static_cast<size_t>(index) * kComposeSize);
}
