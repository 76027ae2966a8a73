/*
 * Exercises the pack format: a marker word and an entry count, then one offset and size pair per
 * entry, then the payload, with offsets counted from the start of the pack. Packs come from
 * kit::MakeBlob, or from RawPack where the fields must be wrong or exact. Relocate checks a buffer
 * and marks it in place, while GetData gives a view without writing. A view points into the
 * caller's buffer, so the Bytes must stay alive and keep their size while it is used.
 */
#include "engine/NextBlob.h"
#include "tools/kit/BlobWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kit::Bytes;

// Reads a little-endian word; the caller must ensure that at + 4 stays within b. The top byte is
// cast before its shift because a byte of 0x80 or more, promoted to int, would be shifted into the
// sign bit.
uint32_t U32At(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::string EntryText(const NextBlobEntry& e) {
    return std::string(reinterpret_cast<const char*>(e.data), e.size);
}

// A raw pack from explicit fields, for packs the writer would never produce.
Bytes RawPack(uint32_t marker, uint32_t count, std::initializer_list<std::pair<uint32_t, uint32_t>> table,
              size_t payload) {
    // The count is written as given and need not match the table, so a header can claim 2 entries
    // with no pair behind it. The payload starts at 8 + 8 * pairs: byte 16 after one pair, 24
    // after two.
    Bytes b;
    kit::PutU32(b, marker);
    kit::PutU32(b, count);
    for (auto [offset, size] : table) {
        kit::PutU32(b, offset);
        kit::PutU32(b, size);
    }
    b.resize(b.size() + payload, 0xAB);
    return b;
}

TEST(Blob, WriterLayoutAndBinding) {
    Bytes pack = kit::MakeBlob({Bytes{}, Bytes{'h', 'e', 'l', 'l', 'o'}}, 16);
    ASSERT_EQ(37u, pack.size()) << "header and table (24 bytes), padded to 32, then 5 bytes";
    EXPECT_EQ(0u, U32At(pack, 0)) << "marker in the file";
    EXPECT_EQ(2u, U32At(pack, 4));
    // Pair i starts at byte 8 + 8 * i, so the size of entry 0 is at 12 and the offset of entry 1
    // at 16.
    EXPECT_EQ(0u, U32At(pack, 12)) << "size of the empty entry";
    EXPECT_EQ(32u, U32At(pack, 16)) << "second entry aligned to 16";

    // Copied before Relocate, which writes into pack itself.
    const Bytes original = pack;
    NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
    ASSERT_TRUE(view);
    EXPECT_EQ(0xFFFFFFFFu, U32At(pack, 0)) << "bound pack is marked";
    EXPECT_TRUE(std::equal(original.begin() + 4, original.end(), pack.begin() + 4))
        << "binding writes nothing but the marker; offsets stay offsets";
    EXPECT_EQ(2u, view.Count());
    EXPECT_EQ(0u, view.Entry(0).size);
    EXPECT_TRUE(view.Entry(0)) << "an empty entry is still a valid entry";
    EXPECT_EQ("hello", EntryText(view.Entry(1)));
    EXPECT_FALSE(view.Entry(2)) << "out of range";
    EXPECT_EQ(nullptr, view.Entry(2).data);
    EXPECT_EQ(2u, NextBlob::GetCount(pack.data(), pack.size()));
}

TEST(Blob, RelocateTwiceIsRelocateOnce) {
    Bytes pack = kit::MakeBlob({Bytes{1, 2, 3}, Bytes{4}}, 4);
    NextBlob::View first = NextBlob::Relocate(pack.data(), pack.size());
    const Bytes afterFirst = pack;
    // The marker is already set here. If binding added the base address to the offsets, a second
    // pass would add it again and the pointers below would differ.
    NextBlob::View second = NextBlob::Relocate(pack.data(), pack.size());
    EXPECT_EQ(afterFirst, pack);
    ASSERT_TRUE(second);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(first.Entry(i).data, second.Entry(i).data) << i;
        EXPECT_EQ(first.Entry(i).size, second.Entry(i).size) << i;
    }
}

TEST(Blob, NullAndEmpty) {
    // The size is plausible on purpose, so the null pointer is the reason to refuse.
    EXPECT_FALSE(NextBlob::Relocate(nullptr, 100));
    EXPECT_EQ(0u, NextBlob::GetCount(nullptr, 100));

    Bytes pack = kit::MakeBlob({});
    ASSERT_EQ(8u, pack.size());
    NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
    ASSERT_TRUE(view) << "count 0 is a valid pack";
    EXPECT_EQ(0u, view.Count());
    EXPECT_FALSE(view.Entry(0));
    EXPECT_EQ(0xFFFFFFFFu, U32At(pack, 0)) << "and it is marked";
}

TEST(Blob, MalformedPacksFailAndStayUnmarked) {
    struct Case {
        const char* what;
        Bytes pack;
        size_t size;  // bytes of the buffer given to the binder
    };
    // The wrapping cases pass if sums are done in 32 bits: 0x20000000 entries * 8 bytes is
    // 0x100000000, which becomes 0, and 16 + 0xFFFFFFF8 becomes 8. With one pair the header and
    // table fill bytes 0 to 15, so an entry at 8 or 0 overlaps them.
    const Case cases[] = {
        {"shorter than the header", RawPack(0, 0, {}, 0), 7},
        {"table past the end", RawPack(0, 2, {{24, 0}}, 0), 16},
        {"count that overflows 32-bit table arithmetic", RawPack(0, 0x20000000u, {}, 8), 16},
        {"entry past the end", RawPack(0, 1, {{16, 5}}, 4), 20},
        {"offset + size wraps 32 bits", RawPack(0, 1, {{16, 0xFFFFFFF8u}}, 16), 32},
        {"offset past the end with size 0", RawPack(0, 1, {{33, 0}}, 16), 32},
        {"entry inside the table", RawPack(0, 1, {{8, 4}}, 4), 20},
        {"entry inside the header", RawPack(0, 1, {{0, 4}}, 4), 20},
        {"already marked in the file but bad", RawPack(0xFFFFFFFFu, 1, {{16, 100}}, 4), 20},
    };
    for (const Case& c : cases) {
        Bytes pack = c.pack;
        // Guards the case list itself: a size above the real buffer would let the binder read past
        // it.
        ASSERT_LE(c.size, pack.size()) << c.what;
        // Taken from the buffer and not assumed to be 0, since the last case starts out marked.
        const uint32_t marker = U32At(pack, 0);
        EXPECT_FALSE(NextBlob::Relocate(pack.data(), c.size)) << c.what;
        EXPECT_FALSE(NextBlob::IsValid(pack.data(), c.size)) << c.what;
        EXPECT_EQ(0u, NextBlob::GetCount(pack.data(), c.size)) << c.what;
        EXPECT_EQ(marker, U32At(pack, 0)) << c.what << ": a failed bind writes nothing";
    }
}

TEST(Blob, EdgesThatFit) {
    // Exactly at the end of the buffer, and an empty entry at the very end.
    Bytes pack = RawPack(0, 2, {{24, 4}, {28, 0}}, 4);
    // Header and two pairs take 24 bytes, the payload 4, so the buffer is 28 long. Entry 0 ends at
    // 28 and entry 1 starts there with size 0: an offset equal to the buffer size is allowed, one
    // beyond it is not.
    NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
    ASSERT_TRUE(view);
    EXPECT_EQ(pack.data() + 24, view.Entry(0).data);
    EXPECT_EQ(4u, view.Entry(0).size);
    EXPECT_EQ(0u, view.Entry(1).size);
}

TEST(Blob, MarkedFileIsStillChecked) {
    // A file that arrives with the marker already set gets no trust from it:
    // its offsets are checked and read as offsets.
    Bytes pack = RawPack(0xFFFFFFFFu, 1, {{16, 3}}, 3);
    NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
    ASSERT_TRUE(view);
    EXPECT_EQ(pack.data() + 16, view.Entry(0).data);
}

TEST(Blob, NestedPacks) {
    // Offsets in a pack count from its own start, so inner can be embedded at any position without
    // rewriting its table.
    Bytes inner = kit::MakeBlob({Bytes{'a', 'b'}, Bytes{'c'}});
    Bytes outer = kit::MakeBlob({Bytes{'x'}, inner, Bytes{'y'}});
    NextBlob::View view = NextBlob::Relocate(outer.data(), outer.size());
    ASSERT_TRUE(view);

    EXPECT_FALSE(view.BindEntry(0)) << "a 1-byte sub-file is no pack";
    EXPECT_FALSE(view.BindEntry(9)) << "out of range";

    NextBlob::View sub = view.BindEntry(1);
    ASSERT_TRUE(sub);
    EXPECT_EQ(2u, sub.Count());
    EXPECT_EQ("ab", EntryText(sub.Entry(0)));
    EXPECT_EQ("c", EntryText(sub.Entry(1)));
    const size_t innerAt = static_cast<size_t>(view.Entry(1).data - outer.data());
    EXPECT_EQ(0xFFFFFFFFu, U32At(outer, innerAt)) << "the sub-pack is marked in place";
    EXPECT_EQ("y", EntryText(view.Entry(2))) << "the parent is untouched";

    // A read-only view checks nested packs without writing.
    Bytes fresh = kit::MakeBlob({inner});
    NextBlob::View ro = NextBlob::GetData(fresh.data(), fresh.size());
    ASSERT_TRUE(ro.BindEntry(0));
    EXPECT_EQ(nullptr, ro.MutableData(0));
    EXPECT_EQ(0u, U32At(fresh, 0));
    // The one-pair table ends at 16, where the nested pack begins, so this is its marker; the line
    // before checks the outer one.
    EXPECT_EQ(0u, U32At(fresh, 16));
}

TEST(Blob, AccessRechecksTheTable) {
    // A table changed after binding (here by hand) must not lead outside the
    // buffer.
    Bytes pack = kit::MakeBlob({Bytes{1, 2, 3, 4}}, 4);
    NextBlob::View view = NextBlob::Relocate(pack.data(), pack.size());
    ASSERT_TRUE(view.Entry(0));
    // Byte 12 is the size of entry 0. The pack is only 20 bytes long, so 1000 must be caught at
    // access time, as the check in Relocate has already passed.
    kit::SetU32(pack, 12, 1000);
    EXPECT_FALSE(view.Entry(0));
    EXPECT_EQ(nullptr, view.MutableData(0));
}

TEST(Blob, WriterAlignment) {
    for (uint32_t alignment : {1u, 4u, 16u}) {
        Bytes pack = kit::MakeBlob({Bytes{1}, Bytes{2, 3}, Bytes{4}}, alignment);
        NextBlob::View view = NextBlob::GetData(pack.data(), pack.size());
        ASSERT_TRUE(view) << alignment;
        // Alignment is relative to the pack's start, not to the memory address. The table ends at
        // 32, so the entries start at 32, 33, 35 for alignment 1, at 32, 36, 40 for 4 and at 32,
        // 48, 64 for 16.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(0u, (view.Entry(i).data - pack.data()) % alignment) << "entry " << i << " at " << alignment;
        EXPECT_EQ(4, view.Entry(2).data[0]) << alignment;
    }
}

}  // namespace
