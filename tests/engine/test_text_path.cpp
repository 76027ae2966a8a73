/*
 * Checks the engine's text scanners, path splitter, Shift_JIS case folding and interpolation
 * against tables of input and expected output. The scanners take a pointer and a byte count by
 * reference and move both on, so a Cursor carries that pair from call to call, and the tests look
 * at the text left over as well as the text returned. Text too long for its buffer is expected to
 * come back shortened and terminated, while the cursor still passes the whole of it.
 */
#include "engine/NextMath.h"
#include "engine/NextPath.h"
#include "engine/NextString.h"
#include "engine/NextText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

// Owns the text that p points into, so the bytes last as long as the scan. A copy would hold its
// own text but a p still aimed at the source's, so pass a Cursor by reference.
struct Cursor {
    explicit Cursor(const std::string& s) : text(s), p(text.data()), left(text.size()) {}
    std::string Rest() const { return std::string(p, left); }
    // Must stay declared before p and left: members are initialised in declaration order, and both
    // are taken from this string.
    std::string text;
    const char* p;
    size_t left;
};

// ---------------------------------------------------------------------------
// Text scanning
// ---------------------------------------------------------------------------

TEST(Text, ReadFieldCases) {
    struct Case {
        const char* input;
        const char* field;  // null: none
        const char* rest;
    };
    // A comma inside quotes does not split, and the quotes stay in the field. In ",z" the empty
    // field gives null, yet its comma is consumed, so the next read starts at "z".
    const Case cases[] = {
        {"a,b", "a", "b"},
        {"\"x,y\",z", "\"x,y\"", "z"},
        {",z", nullptr, "z"},
        {"   lead", "lead", ""},
        {"a \"q\" b,c", "a \"q\" b", "c"},
        {"last", "last", ""},
        {"", nullptr, ""},
        {"  ", nullptr, ""},
    };
    for (const Case& c : cases) {
        Cursor cur(c.input);
        const char* got = NextText::ReadField(cur.p, cur.left);
        if (c.field) {
            ASSERT_NE(nullptr, got) << c.input;
            EXPECT_STREQ(c.field, got) << c.input;
        } else {
            EXPECT_EQ(nullptr, got) << c.input;
        }
        EXPECT_EQ(c.rest, cur.Rest()) << c.input;
    }
}

TEST(Text, ReadFieldHonoursTheCount) {
    Cursor cur("abc,def");
    // Two of the seven bytes are offered, so the field must end at the count, with neither a comma
    // nor a terminator there to stop it.
    cur.left = 2;
    EXPECT_STREQ("ab", NextText::ReadField(cur.p, cur.left));
    EXPECT_EQ(0u, cur.left);
}

TEST(Text, ReadLineWalksLines) {
    Cursor cur("\r\n\nfirst\r\nsecond\n\n\rthird");
    EXPECT_STREQ("first", NextText::ReadLine(cur.p, cur.left));
    EXPECT_EQ("second\n\n\rthird", cur.Rest()) << "the line's CR and LF are consumed";
    EXPECT_STREQ("second", NextText::ReadLine(cur.p, cur.left));
    EXPECT_STREQ("third", NextText::ReadLine(cur.p, cur.left));
    EXPECT_EQ(0u, cur.left);
    // At the end of the text ReadLine gives an empty string where ReadField gives null, so null
    // cannot serve as the end mark of a loop over lines.
    const char* end = NextText::ReadLine(cur.p, cur.left);
    ASSERT_NE(nullptr, end);
    EXPECT_STREQ("", end);
}

TEST(Text, LongTextIsCutNotOverflowed) {
    const std::string longField(3000, 'x');
    // One byte of the buffer goes to the terminator. The 3000 characters test the cut as long as
    // kBufferSize is at most 3000.
    const size_t cap = NextText::kBufferSize - 1;

    Cursor line(longField + "\nnext");
    EXPECT_EQ(cap, std::strlen(NextText::ReadLine(line.p, line.left)));
    EXPECT_STREQ("next", NextText::ReadLine(line.p, line.left)) << "the cut part of the line is consumed";

    Cursor field(longField + ",next");
    EXPECT_EQ(cap, std::strlen(NextText::ReadField(field.p, field.left)));
    EXPECT_EQ("next", field.Rest());

    const std::string quoted = "\"" + longField + "\"";
    EXPECT_EQ(cap, std::strlen(NextText::StripQuotes(quoted.c_str())));
}

TEST(Text, StripQuotesCases) {
    // Both ends lose at most one quote, independently of each other. A lone quote leaves an empty
    // string, and a quote in the middle stays.
    const std::pair<const char*, const char*> cases[] = {
        {"\"abc\"", "abc"}, {"\"abc", "abc"}, {"abc\"", "abc"}, {"abc", "abc"},
        {"\"", ""},         {"\"\"", ""},     {"", ""},         {"a\"b", "a\"b"},
    };
    for (auto [in, out] : cases) EXPECT_STREQ(out, NextText::StripQuotes(in)) << in;
}

TEST(Text, SkipSpacesAndNewlines) {
    Cursor cur("  \r\n\r x");
    NextText::SkipSpaces(cur.p, cur.left);
    EXPECT_EQ("\r\n\r x", cur.Rest());
    // The result is the count still left, not the number skipped: three of five bytes go and two
    // remain.
    EXPECT_EQ(2u, NextText::SkipNewlines(cur.p, cur.left));
    EXPECT_EQ(" x", cur.Rest());
    EXPECT_EQ(2u, NextText::SkipNewlines(cur.p, cur.left)) << "nothing to skip";
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

TEST(Path, SplitCases) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The directory keeps its trailing separator and becomes "./" when the path has none. The
    // extension starts at the last dot of the file name, so "a.b.c" gives "a.b" and ".c", while
    // the dot in "dir.v2/noext" does not count.
    const Case cases[] = {
        {"file.txt", "", "./", "file", ".txt"},
        {"data\\stage\\st01.nxb", "", "data\\stage\\", "st01", ".nxb"},
        {"data/se/bank.bin", "", "data/se/", "bank", ".bin"},
        {"C:\\game\\a.b.c", "C:", "\\game\\", "a.b", ".c"},
        {"dir.v2/noext", "", "dir.v2/", "noext", ""},
        {"mixed\\sep/x.y", "", "mixed\\sep/", "x", ".y"},
        {"", "", "./", "", ""},
        {"trailing/", "", "trailing/", "", ""},
    };
    for (const Case& c : cases) {
        NextPathParts parts;
        NextPath::SplitInto(c.path, &parts);
        EXPECT_STREQ(c.drive, parts.drive) << c.path;
        EXPECT_STREQ(c.dir, parts.directory) << c.path;
        EXPECT_STREQ(c.name, parts.name) << c.path;
        EXPECT_STREQ(c.ext, parts.extension) << c.path;
        EXPECT_EQ(std::string(c.drive) + c.dir, parts.driveDirectory) << c.path;
        EXPECT_EQ(std::string(c.name) + c.ext, parts.nameExtension) << c.path;

        char* drive = nullptr;
        char* dir = nullptr;
        char* ext = nullptr;
        // Null in the name's place shows that a caller may leave out a part. A part absent from
        // the path must still arrive as an empty string, not as a null pointer.
        NextPath::Split(c.path, &drive, &dir, nullptr, &ext);
        ASSERT_TRUE(drive && dir && ext) << c.path;
        EXPECT_STREQ(c.drive, drive) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
    }
}

TEST(Path, LongPartsAreCut) {
    // Name and extension fit their own 256 bytes but not together in 260.
    const std::string name(250, 'n');
    const std::string ext = "." + std::string(200, 'e');
    const std::string dir = std::string(400, 'd').append("/");
    NextPathParts parts;
    NextPath::SplitInto((dir + name + ext).c_str(), &parts);
    EXPECT_EQ(name, parts.name);
    EXPECT_EQ(ext, parts.extension);
    EXPECT_EQ(255u, std::strlen(parts.directory));
    // Name and extension come to 250 + 201 = 451 characters. The 259 kept are the whole name, the
    // dot and eight of the e's.
    EXPECT_EQ(259u, std::strlen(parts.nameExtension));
    EXPECT_EQ((name + ext).substr(0, 259), parts.nameExtension);
    EXPECT_EQ(255u, std::strlen(parts.driveDirectory));
}

// ---------------------------------------------------------------------------
// Case folding
// ---------------------------------------------------------------------------

TEST(String, CaseFoldingSkipsShiftJisPairs) {
    struct Case {
        std::string in, upper, lower;
    };
    // The literals are split after a hex escape because a following a to f would be read as more
    // hex digits. After 0x82 the "a" is the second byte of a pair and stays, while the "b" behind
    // it folds.
    const Case cases[] = {
        {"data/Stage01", "DATA/STAGE01", "data/stage01"},
        {"\x82" "a" "b", "\x82" "a" "B", "\x82" "a" "b"},       // trail byte in a..z untouched
        {"\x9F" "z" "Z", "\x9F" "z" "Z", "\x9F" "z" "z"},
        {"\xED" "a" "a", "\xED" "a" "A", "\xED" "a" "a"},       // 0xED starts a pair
        {"\xFC" "A" "a", "\xFC" "A" "A", "\xFC" "A" "a"},
        {"\xE0" "a" "a", "\xE0" "A" "A", "\xE0" "a" "a"},       // 0xE0 does not
        {"\x80" "a", "\x80" "A", "\x80" "a"},
        {"\xA0" "a", "\xA0" "A", "\xA0" "a"},
        {"x\x81", "X\x81", "x\x81"},                            // lead byte at the end
    };
    for (const Case& c : cases) {
        std::string up = c.in;
        // Folds in place up to the terminator that data() supplies. With a lead byte at the end,
        // the next byte is that terminator, so skipping a pair must not step over it.
        NextString::ToUpper(up.data());
        EXPECT_EQ(c.upper, up) << c.in;
        std::string low = c.in;
        NextString::ToLower(low.data());
        EXPECT_EQ(c.lower, low) << c.in;
    }
}

// ---------------------------------------------------------------------------
// Interpolation
// ---------------------------------------------------------------------------

TEST(Math, LerpAndBezier) {
    EXPECT_EQ(3.0f, NextMath::Lerp(2.0f, 6.0f, 0.25f));
    EXPECT_EQ(2.0f, NextMath::Lerp(2.0f, 6.0f, 0.0f));

    // Exact ends even where the blend would round.
    const float a = 0.1f, b = 7.3f, c = 1.0f / 3.0f;
    EXPECT_EQ(a, NextMath::QuadBezier(a, b, c, 0.0f));
    // Parameters outside 0 to 1 give the nearer end instead of extrapolating.
    EXPECT_EQ(a, NextMath::QuadBezier(a, b, c, -2.0f));
    EXPECT_EQ(a, NextMath::QuadBezier(a, b, c, std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(c, NextMath::QuadBezier(a, b, c, 1.0f));
    EXPECT_EQ(c, NextMath::QuadBezier(a, b, c, 5.0f));
    EXPECT_EQ(2.5f, NextMath::QuadBezier(0.0f, 4.0f, 2.0f, 0.5f)) << "0.25 a + 0.5 b + 0.25 c";
}

}  // namespace
