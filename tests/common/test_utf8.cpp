/*
 * Checks the UTF-8 decoder, validator and encoders against tables of byte strings. The shared
 * cases go through both error modes and the validator, which must agree on validity, and
 * well-formed text is encoded again to prove the round trip. Two local tables then cover decoding
 * a single character and encoding code points at the edges of the legal range. Hex turns the bytes
 * into readable text for the failure messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Utf8.h"
#include "tests/support/Utf8Cases.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned loop variable keeps bytes from 0x80 up from indexing digits with a negative
    // value.
    for (unsigned char c : bytes) out += std::string(out.empty() ? "" : " ") + digits[c >> 4] + digits[c & 15];
    return out;
}

}  // namespace

TEST(Utf8, EachInputDecodesReplacedOrRejectedAsItsRowSays) {
    for (const kdtest::Utf8Case& c : kdtest::Utf8Cases()) {
        const std::string where = std::string(c.what) + " [" + Hex(c.bytes) + "]";
        std::u32string replaced;
        EXPECT_EQ(c.valid, common::DecodeUtf8(c.bytes, replaced, common::Utf8Errors::Replace)) << where;
        EXPECT_EQ(c.replaced, replaced) << where;
        EXPECT_EQ(c.valid, common::IsValidUtf8(c.bytes)) << where;

        std::u32string rejected;
        EXPECT_EQ(c.valid, common::DecodeUtf8(c.bytes, rejected, common::Utf8Errors::Reject)) << where;
        // Rejecting stops where the first U+FFFD would stand.
        EXPECT_EQ(c.replaced.substr(0, c.replaced.find(common::kReplacementCharacter)), rejected) << where;

        // Well-formed text goes back to the same bytes.
        if (c.valid) {
            std::string back;
            for (char32_t code : replaced) common::AppendUtf8(back, code);
            EXPECT_EQ(c.bytes, back) << where;
        }
    }
}

TEST(Utf8, OneCharacterAtATimeGivesItsLengthOrNone) {
    const struct {
        const char* bytes;
        char32_t code;
        size_t length;
    } cases[] = {
        {"A", U'A', 1},         {"\xC3\xA9z", 0xE9, 2},      {"\xE3\x81\x82", 0x3042, 3},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},                  {"\xC0\x80", 0, 0},
        {"\xED\xA0\x80", 0, 0}, {"\xF4\x90\x80\x80", 0, 0},  {"\xE3\x81", 0, 0},
        {"\x80", 0, 0},         {"", 0, 0},
    };
    for (const auto& c : cases) {
        const common::Utf8Char got = common::DecodeUtf8Char(c.bytes);
        EXPECT_EQ(c.length, got.length) << Hex(c.bytes);
        // Length 0 marks a rejected or empty input, whose code is left unchecked.
        if (c.length) {
            EXPECT_EQ(c.code, got.code) << Hex(c.bytes);
        }
    }
}

// 0xD800 and 0xDFFF are the ends of the surrogate range and 0x110000 is one past the last code
// point; each must come out as U+FFFD, which is EF BF BD in UTF-8.
TEST(Utf8, EncodersNeverWriteASurrogateOrAValuePastTheLast) {
    const struct {
        char32_t code;
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {0x41, "A", u"A"},
        {0x7FF, "\xDF\xBF", u"\u07FF"},
        {0xFFFF, "\xEF\xBF\xBF", u"\uFFFF"},
        {0x1F600, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {0xD800, "\xEF\xBF\xBD", u"\uFFFD"},
        {0xDFFF, "\xEF\xBF\xBD", u"\uFFFD"},
        {0x110000, "\xEF\xBF\xBD", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        std::string utf8;
        std::u16string utf16;
        common::AppendUtf8(utf8, c.code);
        common::AppendUtf16(utf16, c.code);
        EXPECT_EQ(c.utf8, utf8) << std::hex << static_cast<uint32_t>(c.code);
        EXPECT_EQ(c.utf16, utf16) << std::hex << static_cast<uint32_t>(c.code);
    }
}
