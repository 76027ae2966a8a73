// The kit's text: the message source, its conversions, and the glyph atlases
// and pictures drawn with the outline fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/TypeFace.h"
#include "tests/support/Utf8Cases.h"

namespace {

using kit::Bytes;

// Copying the bytes instead of casting the pointer lets a value sit at an odd or unaligned offset,
// as one may after a table of 16-bit entries. The value takes the host's byte order, and nothing
// checks the range, so at + 4 must not pass the end of b.
uint32_t U32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Put together low byte first, whatever the host's order; the shift binds before the OR. Bytes
// 0x5C 0xD5 give 0xD55C. Both bytes must lie inside b.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
float F32(const Bytes& b, size_t at) {
    float f = 0;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}
// Glyph spacing fields are signed, so the same 16 bits are read again as two's complement: 0xFFFF
// is -1, not 65535.
int16_t S16(const Bytes& b, size_t at) { return static_cast<int16_t>(U16(b, at)); }

// A DDS file of one A8R8G8B8 level as a picture.
kit::Picture FromDds(const Bytes& dds) {
    // A DDS header stores the height at byte 12 and the width at byte 16, so the offsets run
    // backwards here to give the picture its width first.
    kit::Picture p(U32(dds, 16), U32(dds, 12), 0);
    // Pixels start at 128: 4 bytes of magic and a 124-byte header. The copy's length comes from
    // the picture just sized, so the file must hold width * height * 4 bytes behind its header,
    // with no padding between rows.
    std::memcpy(p.argb.data(), dds.data() + 128, p.argb.size() * 4);
    return p;
}

// Texels with at least half coverage in [x0, x1) x [y0, y1).
int Inked(const kit::Picture& p, int x0, int y0, int x1, int y1) {
    // Only alpha is looked at, so this suits glyph atlases; on an opaque ground every texel would
    // count. The box is clamped to the picture, and an empty or reversed one gives 0.
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, static_cast<int>(p.height)); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, static_cast<int>(p.width)); ++x)
            if ((p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >> 24) >= 128) ++n;
    return n;
}

TEST(MessageSource, RowsByNumberAndLanguage) {
    // Each row brings one edge: a comment, a blank line, a CR LF end, a language with no text at
    // all, doubled and trailing spaces, and a last line with no line end.
    const std::string source =
        "# comment\n"
        "\n"
        "3 eng Now Loading\r\n"
        "3 ger Wird geladen\n"
        "3 jpn \xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\n"
        "1 kor\n"
        "5 spa  two  spaces kept  \n"
        "5 fra A\\nB";
    kit::MessageSource m;
    std::string error;
    ASSERT_TRUE(kit::ParseMessageSource(source, m, &error)) << error;
    // Numbers index from 0, so a highest number of 5 makes six slots, with 0, 2 and 4 never given.
    ASSERT_EQ(6u, m.Count()) << "the highest number makes the count";
    // Every language gets the full length, even index 4, which has no line in the source. One
    // bound on the count therefore covers an index into any language.
    for (const auto& rows : m.texts) EXPECT_EQ(6u, rows.size());
    EXPECT_EQ("Now Loading", m.texts[1][3]) << "a CR before the line end goes";
    EXPECT_EQ("Wird geladen", m.texts[2][3]);
    EXPECT_EQ(u"\u30ED\u30FC\u30C9", kit::Utf8ToUtf16(m.texts[0][3]));
    EXPECT_EQ("", m.texts[6][1]);
    // Of the two spaces after the code the first is the separator and the second belongs to the
    // text; the two at the end are kept as well.
    EXPECT_EQ(" two  spaces kept  ", m.texts[5][5]) << "the text stands as written after one separator";
    EXPECT_EQ("A\\nB", m.texts[3][5]) << "the two characters of a line break stay";
    EXPECT_EQ("", m.texts[1][0]) << "a message without a line is empty";
    EXPECT_EQ("", m.texts[4][3]);
}

TEST(MessageSource, MalformedLinesNameTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"1 eng a\n1 eng b\n", "line 2: message 1 eng is given twice"},
        {"1 eng a\n\n2 deu b\n", "line 3: unknown language"},
        {"1 english a\n", "line 1: unknown language"},
        {"65536 eng a\n", "line 1: message number above 65535"},
        {"eng 1 a\n", "line 1: expected"},
        {"12\n", "line 1: expected"},
        {"1\teng\n7eng a\n", "line 2: expected"},
    };
    for (const Case& c : cases) {
        kit::MessageSource m;
        std::string error;
        EXPECT_FALSE(kit::ParseMessageSource(c.source, m, &error)) << c.source;
        // Position 0 means the message starts with the expected words; the parser may add detail
        // after them without breaking the test.
        EXPECT_EQ(0u, error.find(c.error)) << c.source << " gave " << error;
    }
}

TEST(MessageSource, TheSampleSourceReads) {
    kit::MessageSource m;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/text/messages.txt", m, &error)) << error;
    // This has to be an ASSERT: it leaves the test before the loop can index 282 and 283 in a
    // table that is too short.
    ASSERT_GT(m.Count(), 283u);
    for (int l = 0; l < kit::kMessageLanguages; ++l) {
        EXPECT_FALSE(m.texts[static_cast<size_t>(l)][282].empty()) << kit::kMessageLanguageCodes[l] << ": loading";
        EXPECT_FALSE(m.texts[static_cast<size_t>(l)][283].empty()) << kit::kMessageLanguageCodes[l] << ": done";
    }
}

// The front end reads the places with one number each and the 32 music
// names; the text widgets' edge cases sit at 495-503.
TEST(MessageSource, TheSampleHasTheFrontEndsTexts) {
    kit::MessageSource m;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_SOURCE_DIR "/data/text/messages.txt", m, &error)) << error;
    ASSERT_GT(m.Count(), 503u);
    for (int l = 0; l < kit::kMessageLanguages; ++l) {
        const auto& t = m.texts[static_cast<size_t>(l)];
        const char* lang = kit::kMessageLanguageCodes[l];
        for (size_t n = 278; n <= 281; ++n) {
            // Looks for the one number the text is formatted with. The second search starts just
            // behind this % sign, so another %d or a %% after it fails. The npos check must come
            // first, since npos + 1 wraps to 0.
            const size_t at = t[n].find("%d");
            EXPECT_TRUE(at != std::string::npos && t[n].find('%', at + 1) == std::string::npos) << lang << " " << n;
        }
        for (size_t n = 325; n <= 356; ++n) EXPECT_FALSE(t[n].empty()) << lang << ": music name " << n;
        // Lengths are counted in UTF-16 units, not bytes: a kana takes three bytes in UTF-8 but
        // one unit here, so one figure can hold for every language.
        EXPECT_EQ(127u, kit::Utf8ToUtf16(t[497]).size()) << lang;
        EXPECT_EQ(256u, kit::Utf8ToUtf16(t[500]).size()) << lang;
        EXPECT_GT(kit::Utf8ToUtf16(t[496]).size(), 1024u) << lang;
        EXPECT_EQ('\\', t[502].back()) << lang << ": a lone trailing backslash";
        EXPECT_NE(std::string::npos, kit::ExpandLineBreaks(t[503]).find('\n')) << lang;
    }
}

TEST(MessageText, LineBreaksBecomeCode10AndOtherEscapesStay) {
    // The literal's doubled backslash is one character, so the input is the four characters a, \,
    // n, b and the result has three.
    EXPECT_EQ("a\nb", kit::ExpandLineBreaks("a\\nb"));
    EXPECT_EQ("say \\\"hi\\\"", kit::ExpandLineBreaks("say \\\"hi\\\""));
    EXPECT_EQ("end \\", kit::ExpandLineBreaks("end \\"));
    EXPECT_EQ("\n\n", kit::ExpandLineBreaks("\\n\\n"));
}

TEST(MessageText, Conversions) {
    std::string latin;
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the C
    // of CK would join \x9C. The bytes C3 9C are U+00DC, which becomes the single byte DC.
    EXPECT_TRUE(kit::Utf8ToLatin1("ZUR\xC3\x9C" "CK", latin));
    EXPECT_EQ("ZUR\xDC" "CK", latin);
    // Failure still fills the output: the three bytes of the kanji become one question mark, and
    // the text after it is converted as usual.
    EXPECT_FALSE(kit::Utf8ToLatin1("\xE5\xAE\x8C!", latin)) << "a kanji has no Latin-1 form";
    EXPECT_EQ("?!", latin);
    EXPECT_EQ(u"\U0001F600", kit::Utf8ToUtf16("\xF0\x9F\x98\x80")) << "beyond the BMP: a surrogate pair";
    // C3 wants a continuation byte and finds a, so only C3 is replaced and a survives. E3 81 is
    // cut off by the end of the text and gives two replacements, one per byte.
    EXPECT_EQ(U"\uFFFDa\uFFFD\uFFFD", kit::DecodeUtf8("\xC3" "a\xE3\x81")) << "each byte of a cut sequence becomes U+FFFD";
}

// The kit's texts: a malformed byte is one U+FFFD (a lone surrogate
// included), so no UTF-16 table it writes holds half a pair.
TEST(MessageText, MalformedBytesBecomeReplacementsAndNoUnpairedSurrogateIsWritten) {
    for (const kdtest::Utf8Case& c : kdtest::Utf8Cases()) {
        EXPECT_EQ(c.replaced, kit::DecodeUtf8(c.bytes)) << c.what;
        const std::u16string wide = kit::Utf8ToUtf16(c.bytes);
        for (size_t i = 0; i < wide.size(); ++i) {
            const char16_t u = wide[i];
            if (u >= 0xD800 && u <= 0xDBFF) {
                // Stops the test when a high half is the last unit, before its partner is read.
                ASSERT_LT(i + 1, wide.size()) << c.what;
                EXPECT_TRUE(wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) << c.what << " unit " << i;
                // Steps over the low half just checked; otherwise the next turn would take it for
                // an unpaired one.
                ++i;
            } else {
                EXPECT_FALSE(u >= 0xDC00 && u <= 0xDFFF) << c.what << " unit " << i;
            }
        }
    }
}

TEST(CockpitFontAtlas, GlyphsSitInTheirCellsWithTheirOwnAdvance) {
    const kit::CockpitFontImage font = kit::MakeCockpitFont(16, 32, 16);
    ASSERT_FALSE(font.texture.empty());
    const kit::Picture atlas = FromDds(font.texture);
    EXPECT_EQ(256u, atlas.width);
    // Codes 32 to 255 are 224 cells, 14 rows of 16, or 448 texels; the texture is 512 high, the
    // next power of two.
    EXPECT_EQ(512u, atlas.height) << "14 rows of 32";
    EXPECT_EQ(16u, font.metrics.cellsPerRow);
    const kit::TypeFace face(kit::FontStyle::Bold, 12);
    for (unsigned char c : std::string("AWi0@\xDC")) {
        // The index table starts at code 32. The loop variable is unsigned so that 0xDC gives
        // entry 188 and not a negative one; its cell is column 12 of row 11, with its corner at
        // (192, 352).
        const int32_t index = font.record.index[c - 32];
        ASSERT_GE(index, 0) << c;
        const kit::CockpitGlyphDesc& g = font.record.glyphs[static_cast<size_t>(index)];
        EXPECT_EQ(c - 32, g.cell);
        const int x0 = (g.cell % 16) * 16, y0 = (g.cell / 16) * 32;
        EXPECT_EQ(0, Inked(atlas, x0, y0, x0 + 16, y0 + 16)) << c << ": the top rows stay blank";
        EXPECT_GT(Inked(atlas, x0, y0 + 16, x0 + 16, y0 + 32), 8) << c << ": the glyph is drawn";
        EXPECT_GE(g.leftTrim, 0);
        EXPECT_GE(g.rightTrim, 0);
    }
    auto advance = [&](char c) {
        const kit::CockpitGlyphDesc& g = font.record.glyphs[static_cast<size_t>(font.record.index[c - 32])];
        // The trims are the blank columns taken off the left and right of the 16-wide cell, and
        // what remains is the advance.
        return 16 - g.leftTrim - g.rightTrim;
    };
    EXPECT_LT(advance('i'), advance('W')) << "proportional";
    EXPECT_EQ(advance('0'), advance('9')) << "digits share one width";
    // -1 marks a code without a glyph, so an entry must be tested before it is used to index
    // glyphs.
    EXPECT_EQ(-1, font.record.index[127 - 32]) << "no glyph for DEL";
    EXPECT_EQ(-1, font.record.index[0x85 - 32]) << "nor for the C1 controls";
    EXPECT_GE(font.record.index[0], 0) << "space has a glyph (its advance)";
    EXPECT_EQ(0, Inked(atlas, 0, 0, 16, 32)) << "and no ink";
}

TEST(MessageFonts, LatinV4HasProportionalGlyphsOfLatin1) {
    const kit::MessageFontFiles font = kit::MakeMessageFont(16);
    const Bytes& abc = font.glyphs;
    ASSERT_EQ(4u, U32(abc, 0));
    EXPECT_EQ(16u, U32(abc, 4));
    EXPECT_EQ(32, U16(abc, 20));
    EXPECT_EQ(255, U16(abc, 22));
    // A 28-byte head, then 24 bytes for each of the 224 codes from 32 to 255: 5404 bytes in all.
    // Checking the size here covers the glyph reads below.
    ASSERT_EQ(28u + 224u * 24u, abc.size());
    const kit::Picture atlas = FromDds(font.texture);
    EXPECT_EQ(U32(abc, 8), atlas.width);
    // Records stand in code order with no map between: A, code 65, is record 33 and starts at byte
    // 28 + 33 * 24 = 820.
    auto glyph = [&](int code) { return size_t{28} + static_cast<size_t>(code - 32) * 24; };
    auto advance = [&](int code) { return S16(abc, glyph(code) + 16) + S16(abc, glyph(code) + 20); };
    EXPECT_LT(advance('i'), advance('W'));
    EXPECT_GT(advance(0xE9), 0) << "e acute";
    for (int code : {int{'A'}, int{'g'}, 0xC4}) {
        const size_t at = glyph(code);
        // Box corners are stored as fractions of the atlas, so they are scaled by its size to get
        // texels.
        const int x0 = static_cast<int>(F32(abc, at) * atlas.width), y0 = static_cast<int>(F32(abc, at + 4) * atlas.height);
        const int x1 = static_cast<int>(F32(abc, at + 8) * atlas.width), y1 = static_cast<int>(F32(abc, at + 12) * atlas.height);
        EXPECT_EQ(17, y1 - y0) << code << ": the box is the glyph size plus the reader's one row";
        EXPECT_EQ(x1 - x0, S16(abc, at + 18) + 1) << code << ": b is one column short of the box";
        EXPECT_GT(Inked(atlas, x0, y0, x1, y1), 10) << code;
    }
}

TEST(MessageFonts, UnicodeV5MapsTheGivenCharacters) {
    const std::u16string wanted = u"\u9332\u753B\uD55C";
    // The first character is asked for twice, so the glyph count below also shows that duplicates
    // are dropped.
    const kit::MessageFontFiles font = kit::MakeUnicodeMessageFont(16, wanted + u"\u9332");
    const Bytes& abc = font.glyphs;
    ASSERT_EQ(5u, U32(abc, 0));
    EXPECT_EQ(16.0f, F32(abc, 4));
    const uint16_t last = U16(abc, 20);
    EXPECT_EQ(0xD55C, last) << "the map runs to the highest code";
    // The map holds one 16-bit entry for every code from 0 to the last, used or not. With 0xD55C
    // (54620) as the last, the count sits at 22 + 2 * 54621 = 109264.
    const size_t countAt = 22 + 2 * (static_cast<size_t>(last) + 1);
    ASSERT_GE(abc.size(), countAt + 4);
    const uint32_t count = U32(abc, countAt);
    EXPECT_EQ(1u + 95u + 3u, count) << "the fallback, ASCII, and each wanted character once";
    ASSERT_EQ(countAt + 4 + count * 24, abc.size());
    // Gives the glyph number for a code, with 0 as the fallback glyph. The code must not lie above
    // the last one, or the read runs on into the glyph records.
    auto map = [&](char16_t c) { return U16(abc, 22 + 2 * static_cast<size_t>(c)); };
    EXPECT_EQ(0, map(u'\u3042')) << "a character not asked for draws the fallback";
    EXPECT_EQ(0, map(0x7F));
    const kit::Picture atlas = FromDds(font.texture);
    for (char16_t c : wanted) {
        const uint16_t g = map(c);
        ASSERT_GT(g, 0) << static_cast<int>(c);
        const size_t at = countAt + 4 + static_cast<size_t>(g) * 24;
        const int x0 = static_cast<int>(F32(abc, at) * atlas.width), y0 = static_cast<int>(F32(abc, at + 4) * atlas.height);
        const int x1 = static_cast<int>(F32(abc, at + 8) * atlas.width), y1 = static_cast<int>(F32(abc, at + 12) * atlas.height);
        EXPECT_EQ(x1 - x0, S16(abc, at + 18)) << "v5 boxes are b wide";
        EXPECT_GT(Inked(atlas, x0, y0, x1, y1), 20) << static_cast<int>(c) << ": drawn from the Japanese or the Korean face";
    }
}

TEST(MessageFonts, JapaneseAndKoreanLettersCentreOnTheLatinCapitals) {
    // 録 and 画 from the Japanese face, 한 and 타 from the Korean one, beside
    // the capitals H and A; at the menus' cell and at a larger one.
    const std::u16string wide = u"\u9332\u753B\uD55C\uD0C0";
    for (uint32_t cell : {16u, 32u}) {
        const kit::MessageFontFiles font = kit::MakeUnicodeMessageFont(cell, wide);
        const Bytes& abc = font.glyphs;
        const size_t countAt = 22 + 2 * (static_cast<size_t>(U16(abc, 20)) + 1);
        const kit::Picture atlas = FromDds(font.texture);
        // The ink's first and last rows in the glyph's box, from its top.
        auto inkRows = [&](char16_t c) {
            const size_t at = countAt + 4 + static_cast<size_t>(U16(abc, 22 + 2 * static_cast<size_t>(c))) * 24;
            // Adding a half rounds to the nearest texel, so a corner that comes back from its
            // fraction as 31.999 gives 32 and not 31. A row lost here would shift the rows this
            // test compares.
            const int x0 = static_cast<int>(F32(abc, at) * atlas.width + 0.5f);
            const int y0 = static_cast<int>(F32(abc, at + 4) * atlas.height + 0.5f);
            const int x1 = x0 + S16(abc, at + 18);
            // -1 stands for no ink at all, which the ASSERTs on the results catch before any
            // middle is worked out.
            std::pair<int, int> rows{-1, -1};
            for (int y = y0; y < y0 + static_cast<int>(cell); ++y)
                if (Inked(atlas, x0, y, x1, y + 1) > 0) {
                    // The first row is set once, while the second is overwritten by each inked row
                    // and so ends as the last.
                    if (rows.first < 0) rows.first = y - y0;
                    rows.second = y - y0;
                }
            return rows;
        };
        const auto h = inkRows(u'H'), a = inkRows(u'A');
        ASSERT_GE(h.first, 0);
        EXPECT_EQ(h, a) << "the capitals share their rows";
        EXPECT_GT(h.first, 0) << "the capitals stay where the cell's baseline puts them";
        for (char16_t c : wide) {
            const auto r = inkRows(c);
            ASSERT_GE(r.first, 0) << static_cast<int>(c);
            EXPECT_GT(r.first, 0) << static_cast<int>(c) << ": the letter's top inside its box";
            // Middles twice over. The quads that draw these letters sample
            // half a texel above their boxes, so in the atlas their middle
            // lies level with the capitals' or up to a row above, never below.
            const int apart = (r.first + r.second) - (h.first + h.second);
            // Sums of first and last rows avoid halves. Capitals on rows 3 to 14 sum to 17 and a
            // letter on rows 1 to 15 to 16: -1, half a row higher, which passes. The limits 0 and
            // -2 are level and one full row up.
            EXPECT_LE(apart, 0) << static_cast<int>(c) << " in a cell of " << cell;
            EXPECT_GE(apart, -2) << static_cast<int>(c) << " in a cell of " << cell;
        }
    }
}

TEST(Pictures, CentredTextInksAroundItsCentre) {
    kit::Picture p(400, 100, 0xFF000000u);
    const kit::TypeFace face(kit::FontStyle::Bold, 40);
    ASSERT_TRUE(face.IsOpen());
    p.DrawTextCentered(face, "HOLD", 200, 50, 0xFFFFFFFFu);
    // The bounds start inside out, so the first inked texel sets all four, and x1 is still -1 if
    // nothing was drawn. Ink is judged by the blue channel, because the black ground is as opaque
    // as the white text.
    int x0 = 400, x1 = -1, y0 = 100, y1 = -1;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if ((p.At(x, y) & 0xFF) > 128) {
                x0 = std::min(x0, static_cast<int>(x)), x1 = std::max(x1, static_cast<int>(x));
                y0 = std::min(y0, static_cast<int>(y)), y1 = std::max(y1, static_cast<int>(y));
            }
    ASSERT_GE(x1, 0) << "ink";
    EXPECT_NEAR(200, (x0 + x1) / 2.0, 4.0);
    EXPECT_NEAR(50, (y0 + y1) / 2.0, 6.0) << "capitals sit about the middle of the line box";
    EXPECT_GT(x1 - x0, 80);
    EXPECT_EQ(0xFF000000u, p.At(10, 10)) << "the ground outside stays";
    kit::Picture clear(64, 32, 0x00000000u);
    clear.DrawText(face, "I", 10, 30, 0xFF20C040u);
    bool keptColour = false;
    // One exact match is enough: edge texels are only partly covered, but a texel inside the stem
    // has to come out as the text colour, with nothing of the empty field mixed in.
    for (uint32_t v : clear.argb) keptColour = keptColour || v == 0xFF20C040u;
    EXPECT_TRUE(keptColour) << "full coverage over a transparent field keeps the text's own colour";
}

}  // namespace
