/*
 * Checks packs held in memory and hands out bounded access to their sub-files. Relocate and
 * GetData both pass through Check, and a View is built just when it succeeds; Relocate also gives
 * the View a writable pointer, which MutableData and BindEntry depend on. Entry reads the table
 * afresh on each call.
 */
#include "engine/NextBlob.h"

#include "engine/NextBytes.h"

namespace NextBlob {

namespace {

using NextBytes::ReadU32;
using NextBytes::WriteU32;

// Computed in 64 bits because a hostile count could wrap 32: 0x20000000 entries of 8 bytes alone
// make 0x100000000.
uint64_t TableEnd(uint32_t count) {
    return kHeaderSize + static_cast<uint64_t>(count) * kTableEntrySize;
}

// Entry check shared by binding and by every access: the table may have been
// changed since binding (a sibling's marker written over it), so accessors
// never trust what binding saw.
bool EntryFits(uint64_t offset, uint64_t size, uint64_t tableEnd, uint64_t bufferSize) {
    if (offset + size > bufferSize) return false;
    // An empty entry may point into the table, since it covers no bytes there.
    return size == 0 || offset >= tableEnd;
}

bool Check(const uint8_t* p, size_t size, uint32_t* countOut) {
    if (!p || size < kHeaderSize) return false;
    const uint32_t count = ReadU32(p + 4);
    const uint64_t tableEnd = TableEnd(count);
    // Must come before the loop, which reads the table up to count.
    if (tableEnd > size) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + kHeaderSize + static_cast<size_t>(i) * kTableEntrySize;
        if (!EntryFits(ReadU32(e), ReadU32(e + 4), tableEnd, size)) return false;
    }
    *countOut = count;
    return true;
}

}  // namespace

NextBlobEntry View::Entry(uint32_t i) const {
    if (!base_ || i >= count_) return {};
    const uint8_t* e = base_ + kHeaderSize + static_cast<size_t>(i) * kTableEntrySize;
    const uint32_t offset = ReadU32(e);
    const uint32_t size = ReadU32(e + 4);
    if (!EntryFits(offset, size, TableEnd(count_), size_)) return {};
    return {base_ + offset, size};
}

uint8_t* View::MutableData(uint32_t i) const {
    if (!writable_) return nullptr;
    NextBlobEntry e = Entry(i);
    return e ? writable_ + (e.data - base_) : nullptr;
}

View View::BindEntry(uint32_t i) const {
    NextBlobEntry e = Entry(i);
    if (!e) return {};
    if (writable_) return Relocate(writable_ + (e.data - base_), e.size);
    return GetData(e.data, e.size);
}

View Relocate(void* pack, size_t size) {
    auto* p = static_cast<uint8_t*>(pack);
    uint32_t count = 0;
    if (!Check(p, size, &count)) return {};
    // Written after the check, so a rejected pack stays untouched, and skipped when present, so
    // binding again writes nothing.
    if (ReadU32(p) != kBoundMarker) WriteU32(p, kBoundMarker);
    return View(p, p, size, count);
}

View GetData(const void* pack, size_t size) {
    auto* p = static_cast<const uint8_t*>(pack);
    uint32_t count = 0;
    if (!Check(p, size, &count)) return {};
    return View(p, nullptr, size, count);
}

uint32_t GetCount(const void* pack, size_t size) { return GetData(pack, size).Count(); }

bool IsValid(const void* pack, size_t size) { return GetData(pack, size).IsValid(); }

}  // namespace NextBlob
