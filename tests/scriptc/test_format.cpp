// The shared format header: ActionKey, its order and search, and the opcode
// table's parameter byte counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "scriptc/KroFormat.h"

using kro::ActionKey;

TEST(ActionKey, BuildsFromTextCutAtEight) {
    // Text is packed low byte first: N o t E is 4E 6F 74 45 and reads as 0x45746F4E, and the last
    // four characters form the high word the same way.
    ActionKey notEntry("NotEntry");
    EXPECT_EQ(0x45746F4Eu, notEntry.Low()) << "N o t E";
    EXPECT_EQ(0x7972746Eu, notEntry.High()) << "n t r y";
    EXPECT_EQ(ActionKey("ABCDEFGH"), ActionKey("ABCDEFGHIJ"));
    // A null pointer and an empty string both have to give the empty key, so neither may be read
    // as text.
    EXPECT_TRUE(ActionKey(static_cast<const char*>(nullptr)).Empty());
    EXPECT_TRUE(ActionKey("").Empty());
    EXPECT_EQ(std::string_view("NotEntry"), notEntry.Text());
    EXPECT_NE(ActionKey("Stand0"), ActionKey("Stand1"));
}

TEST(ActionKey, OrderIsHighWordThenLowWord) {
    // Up to four characters leave the high word zero, so the low word decides, and its top byte is
    // the fourth character. "dg1" is 0x00316764 and sorts before "Sit0", 0x30746953, although d
    // follows S in ASCII. "B" (0x42) precedes "AB" (0x4241), and "ZZZZ" precedes "AAAAA" because a
    // fifth character makes the high word nonzero.
    struct Case {
        const char* a;
        const char* b;
    } cases[] = {
        {"dg1", "Sit0"}, {"Stand0", "Stand1"}, {"dg1", "dg2"}, {"A", "B"}, {"B", "AB"}, {"ZZZZ", "AAAAA"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ActionKey(c.a) < ActionKey(c.b)) << c.a << " before " << c.b;
        EXPECT_EQ(-1, kro::CompareKeys(c.a, c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(1, kro::CompareKeys(c.b, c.a)) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(0, kro::CompareKeys("Same", "Same"));
}

TEST(ActionKey, SortAndSearchAgree) {
    std::vector<ActionKey> table;
    for (const char* n : {"Stand0", "Sit0", "dg1", "dg2", "Walk", "FStep", "NotEntry", "A", "AB", "B", "Z9_x"})
        table.emplace_back(n);
    std::sort(table.begin(), table.end());
    // The search gets entries through a callback by index, so it can run over any storage that
    // yields keys. The names in the table are distinct, which is why each lookup has exactly one
    // right index.
    auto keyOf = [&](size_t i) { return table[i]; };
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(long(i), kro::FindSortedKey(table.size(), table[i], keyOf)) << table[i].Text();
    EXPECT_EQ(-1, kro::FindSortedKey(table.size(), ActionKey("Missing"), keyOf));
    EXPECT_EQ(-1, kro::FindSortedKey(0, ActionKey("A"), [](size_t) -> ActionKey {
                  ADD_FAILURE() << "an empty table reads no entry";
                  return {};
              }));
    std::vector<ActionKey> one = {ActionKey("Only")};
    // at() throws on a bad index, so a search that reads past the single entry fails the test even
    // if its result is right.
    EXPECT_EQ(0, kro::FindSortedKey(1, ActionKey("Only"), [&](size_t i) { return one.at(i); }));
    EXPECT_EQ(-1, kro::FindSortedKey(1, ActionKey("Other"), [&](size_t i) { return one.at(i); }));
}

TEST(OpcodeTable, ParameterBytesOfEveryOpcode) {
    // The sizes are written out as literals so that a change to the table shows up here. Opcode 75
    // takes 40 bytes, for example: eight 4-byte fields and one 8-byte key.
    const uint32_t expected[77] = {
        20, 20, 8,  16, 12, 24, 12, 16, 16, 8,  8,  8,  0,  4,  12, 16, 20, 8,  28, 20,
        4,  4,  16, 8,  4,  12, 16, 16, 8,  16, 16, 4,  12, 16, 4,  4,  4,  16, 8,  28,
        8,  4,  8,  20, 16, 8,  4,  0,  52, 12, 24, 16, 16, 20, 0,  8,  12, 16, 20, 24,
        40, 4,  8,  24, 20, 20, 12, 16, 16, 12, 20, 12, 20, 4,  8,  40, 0,
    };
    for (uint32_t op = 0; op < 77; ++op)
        EXPECT_EQ(expected[op], kro::kParamBytes[op]) << "opcode " << op << " " << kro::OpcodeSpec(op).keyword;
    // There is one keyword more than there are opcodes, because _EffectColor and _EffectColorHex
    // share opcode 39. A lookup by opcode must yield the first of the two.
    EXPECT_EQ(78u, kro::kKeywordCount);
    EXPECT_STREQ("_EffectColor", kro::OpcodeSpec(39).keyword) << "canonical spelling of 39";
    EXPECT_STREQ("Terminate", kro::OpcodeSpec(76).keyword);
}

TEST(Format, AlignAndLittleEndianHelpers) {
    EXPECT_EQ(0u, kro::AlignUp(0));
    EXPECT_EQ(16u, kro::AlignUp(1));
    EXPECT_EQ(48u, kro::AlignUp(40));
    uint8_t b[4];
    kro::WriteU32(b, 0x11223344u);
    EXPECT_EQ(0x44, b[0]);
    EXPECT_EQ(0x11, b[3]);
    EXPECT_EQ(0x11223344u, kro::ReadU32(b));
    kro::WriteF32(b, 1.5f);
    EXPECT_EQ(1.5f, kro::ReadF32(b));
}

TEST(Format, RecordsAreLaidOutFieldByField) {
    uint8_t hdr[16];
    kro::WriteHeader(hdr, {{'K', 'R', 'O', ' '}, 0x100, 0x30, 2});
    const uint8_t wantHdr[16] = {'K', 'R', 'O', ' ', 0, 1, 0, 0, 0x30, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(wantHdr, hdr, 16));
    kro::KROHeader h = kro::ReadHeader(hdr);
    EXPECT_EQ(0x30u, h.tableOffset);
    EXPECT_EQ(2u, h.sectionCount);

    uint8_t rec[32];
    // The record is filled with 0xCC first, so the comparison passes only if WriteSection itself
    // zeroes the last twelve bytes.
    std::memset(rec, 0xCC, sizeof rec);
    kro::WriteSection(rec, {ActionKey("NotEntry"), 0x40, 0x50, 0x60});
    const uint8_t wantRec[32] = {'N', 'o', 't', 'E', 'n', 't', 'r', 'y', 0x40, 0, 0, 0, 0x50, 0, 0, 0,
                                 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(wantRec, rec, 32));
    kro::KROSectionRecord s = kro::ReadSection(rec);
    EXPECT_EQ(ActionKey("NotEntry"), s.key);
    EXPECT_EQ(0x60u, s.loop);
}

TEST(Format, FloatRoundingWithoutOverflow) {
    EXPECT_EQ(1.5f, kro::ToF32(1.5));
    // This double lies slightly above the largest float but rounds back to it, while 1e39 is too
    // far out and becomes infinity. C++ leaves a plain cast from a double outside the float range
    // undefined, so ToF32 has to settle these results itself.
    EXPECT_EQ(std::numeric_limits<float>::max(), kro::ToF32(3.4028235e38));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), kro::ToF32(1e39));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), kro::ToF32(-1e300));
    EXPECT_TRUE(std::isnan(kro::ToF32(std::nan(""))));
}
