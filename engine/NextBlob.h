// Relocatable packs: a header and a table of {offset, size} pairs that address
// sub-files inside the same buffer.
//
//   offset 0  u32 marker (0xFFFFFFFF once bound in memory)
//   offset 4  u32 count
//   offset 8  count x {u32 offset from the pack start, u32 size}
//
// Binding checks the header, the table and every entry against the buffer
// size and then marks the pack; the offsets stay offsets and are reached
// through a View. The marker is never taken as proof of validity: a View can
// only come from a successful check, so the View is what remembers that a
// buffer was validated.
#pragma once

#include <cstddef>
#include <cstdint>

struct NextBlobEntry {
    const uint8_t* data = nullptr;  // null when the index is out of range
    uint32_t size = 0;

    explicit operator bool() const { return data != nullptr; }
};

namespace NextBlob {

constexpr uint32_t kBoundMarker = 0xFFFFFFFFu;
constexpr size_t kHeaderSize = 8;
constexpr size_t kTableEntrySize = 8;

// A validated pack. Empty (false) when binding failed. The view does not own
// the buffer, which must outlive it and must not move.
class View {
public:
    View() = default;

    explicit operator bool() const { return base_ != nullptr; }
    bool IsValid() const { return base_ != nullptr; }
    uint32_t Count() const { return count_; }
    size_t Size() const { return size_; }
    const uint8_t* Base() const { return base_; }

    // {data, size} of sub-file i, or {null, 0} for an index out of range.
    // Every call re-checks the entry against the buffer.
    NextBlobEntry Entry(uint32_t i) const;
    // Writable bytes of sub-file i; null out of range or on a read-only view.
    uint8_t* MutableData(uint32_t i) const;

    // Binds sub-file i as a nested pack. A writable view marks the sub-pack
    // (as Relocate does); a read-only view only checks it.
    View BindEntry(uint32_t i) const;

private:
    friend View Relocate(void* pack, size_t size);
    friend View GetData(const void* pack, size_t size);
    View(const uint8_t* base, uint8_t* writable, size_t size, uint32_t count)
        : base_(base), writable_(writable), size_(size), count_(count) {}

    const uint8_t* base_ = nullptr;
    uint8_t* writable_ = nullptr;
    size_t size_ = 0;
    uint32_t count_ = 0;
};

// Checks the pack against its buffer size and marks it. A null or malformed
// pack gives an empty view and is left untouched. Binding an already marked
// pack checks it again and changes nothing.
View Relocate(void* pack, size_t size);

// Checks the pack without writing to it.
View GetData(const void* pack, size_t size);

// Count of sub-files of a valid pack; 0 for a null or malformed one.
uint32_t GetCount(const void* pack, size_t size);

// True when the pack fits its buffer: header, table, and every non-empty
// entry inside the buffer after the table (so marking a nested pack can never
// write into its parent's table).
bool IsValid(const void* pack, size_t size);

}  // namespace NextBlob
