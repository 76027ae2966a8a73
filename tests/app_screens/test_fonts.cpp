// The glyph font (".abc" v4 and v5: loading, measuring, batching on the null
// device) and the cockpit fonts (file checks, glyph lookup, line queue).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/CockpitFont.h"
#include "text/MessageData.h"
#include "engine/NextBytes.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "tools/kit/FontWriter.h"

namespace {

using kit::Bytes;

// Codes 32..126, glyph i of code 32 + i: A = 1, B = 8 (9 after loading), C = 9.
kit::AbcFileV4 SimpleV4() {
    kit::AbcFileV4 f;
    f.glyphSize = 20;
    f.textureWidth = 256;
    f.textureHeight = 128;
    f.firstCode = 32;
    f.lastCode = 126;
    // That makes 95 glyphs with equal measures, so expected widths depend only on the number of
    // characters. The edges at 1.0 make the loader's one-texel correction easy to see.
    for (int c = 32; c <= 126; ++c) f.glyphs.push_back({1.0f, 1.0f, 1.0f, 1.0f, 1, 8, 9});
    return f;
}

TEST(BitmapFont, LoadsVersion4WithItsCorrections) {
    const Bytes file = kit::WriteAbcV4(SimpleV4());
    BitmapFont font;
    ASSERT_EQ(0, font.Load(nullptr, file.data(), file.size()));
    EXPECT_FLOAT_EQ(21.0f, font.GlyphSize());
    EXPECT_FLOAT_EQ(20.0f, font.LineHeight());
    // The answer is the file's last code, not its 95 glyphs.
    EXPECT_EQ(126, font.CodeCount());
    const BitmapGlyph* g = font.GlyphFor('A');
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(9, g->b) << "B grows by one";
    // The right edge comes in by one texel of the 256 wide texture, 1 - 1/256; the bottom likewise
    // by 1/128.
    EXPECT_FLOAT_EQ(255.0f / 256.0f, g->right);
    EXPECT_FLOAT_EQ(127.0f / 128.0f, g->bottom);
    EXPECT_EQ(font.GlyphFor(32), font.GlyphFor(5)) << "codes below the first map to glyph 0";
    EXPECT_EQ(font.GlyphFor(32), font.GlyphFor(0x3042)) << "codes past the map use glyph 0";
}

TEST(BitmapFont, LoadsVersion5AndRejectsWhatDoesNotFit) {
    kit::AbcFileV5 v5;
    v5.glyphSize = 24;
    v5.lineHeight = 30;
    // The map is indexed by character code and holds glyph numbers, so codes 1 and 2 share glyph
    // 1.
    v5.codeMap = {0, 1, 1, 7};  // code 3 points past the two glyphs
    v5.glyphs = {{0, 0, 0.5f, 0.5f, 0, 10, 2}, {0.5f, 0, 1, 0.5f, 3, 12, 4}};
    const Bytes good = kit::WriteAbcV5(v5);
    BitmapFont font;
    ASSERT_EQ(0, font.Load(nullptr, good.data(), good.size()));
    EXPECT_FLOAT_EQ(24.0f, font.GlyphSize());
    // Glyph 1 keeps its B of 12: version 5 does not get the extra one that version 4 glyphs get.
    EXPECT_EQ(12, font.GlyphFor(2)->b);
    EXPECT_EQ(font.GlyphFor(0), font.GlyphFor(3)) << "a map entry past the glyphs uses glyph 0";

    Bytes v4 = kit::WriteAbcV4(SimpleV4());
    Bytes zeroWidth = v4;
    kit::SetU32(zeroWidth, 8, 0);
    Bytes backwards = v4;
    // The word holds the first code in its low half and the last code in its high half, so this
    // makes the range run from 126 down to 32.
    kit::SetU32(backwards, 20, 126 | 32u << 16);
    Bytes tooManyGlyphs = good;
    // The glyph count follows 22 header bytes and four map entries of two bytes, at offset 30. It
    // now claims 3 glyphs where the file holds 2.
    kit::SetU32(tooManyGlyphs, 22 + 2 * 4, 3);
    Bytes version6 = good;
    kit::SetU32(version6, 0, 6);
    // The cut at 24 bytes leaves one of the four map entries. Bytes(3, 4) is three bytes of value
    // 4, shorter than the four-byte version number.
    struct Case {
        const char* what;
        Bytes file;
    } bad[] = {
        {"v4 cut inside its glyphs", Bytes(v4.begin(), v4.end() - 1)},
        {"v4 texture width 0", zeroWidth},
        {"v4 first code above the last", backwards},
        {"v5 glyph count past the file", tooManyGlyphs},
        {"v5 cut inside its code map", Bytes(good.begin(), good.begin() + 24)},
        {"another version", version6},
        {"three bytes", Bytes(3, 4)},
    };
    // The font still holds the good version 5 file when the loop starts, so the first case also
    // shows that a failed load drops what was loaded before. An unloaded font answers null, not
    // glyph 0.
    for (const Case& c : bad) {
        EXPECT_EQ(kFontE_FAIL, font.Load(nullptr, c.file.data(), c.file.size())) << c.what;
        EXPECT_FALSE(font.IsLoaded()) << c.what;
        EXPECT_EQ(nullptr, font.GlyphFor('A')) << c.what;
    }
}

TEST(BitmapFont, MeasuresLinesAndBreaks) {
    const Bytes file = kit::WriteAbcV4(SimpleV4());
    BitmapFont font;
    ASSERT_EQ(0, font.Load(nullptr, file.data(), file.size()));
    // A character advances by A + C = 10. The first line is 21 high and each further line adds 20,
    // so two lines are 41. A break counts as one character of the line it starts: "cdef" plus the
    // break is 50. The width is that of the widest line, or of the first line alone when firstOnly
    // is set.
    struct Case {
        const char16_t* text;
        bool firstOnly;
        float width, height;
    } cases[] = {
        {u"abc", false, 30, 21},
        {u"ab\\ncdef", false, 50, 41},  // "\n" starts line 2 and counts there
        {u"ab\ncdef", false, 50, 41},
        {u"abcd\\nx", true, 40, 21},
        {u"<i>a</i>", false, 80, 21},    // tags measure as characters
        {u"", false, 0, 21},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that Measure writes both results even for the empty text, whose
        // width is 0.
        float w = -1, h = -1;
        ASSERT_EQ(0, font.Measure(c.text, &w, &h, c.firstOnly));
        EXPECT_FLOAT_EQ(c.width, w) << std::u16string(c.text).size();
        EXPECT_FLOAT_EQ(c.height, h) << std::u16string(c.text).size();
    }
    float w, h;
    EXPECT_EQ(kFontE_INVALIDARG, font.Measure(nullptr, &w, &h, false));
    EXPECT_EQ(kFontE_INVALIDARG, font.Measure(u"a", nullptr, &h, false));
    font.SetScale(2.0f, 0.5f);
    // Only the horizontal scale counts for a width: 30 * 2.
    EXPECT_FLOAT_EQ(60.0f, font.MeasureWidth(u"abc"));
}

// The null device keeps its calls as text lines, so tests can check what a font draws without a
// window or a graphics card.
class FontOnNullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = 1280;
        init.renderHeight = 768;
        init.shadowSize = 64;
        // The device must exist first, because the shader and text systems are both set up from
        // it.
        ASSERT_TRUE(graphic_.InitOnDevice(gfx::CreateNullDevice(1280, 768), init));
        ASSERT_TRUE(NextShader::InitSystem(graphic_.Device(), false));
        ASSERT_EQ(1, InitTextSystem(&graphic_));
        EXPECT_EQ(-1, InitTextSystem(&graphic_)) << "made once";
        file_ = kit::WriteAbcV4(SimpleV4());
        ASSERT_EQ(0, font_.Load(nullptr, file_.data(), file_.size()));
    }
    void TearDown() override {
        // Both systems are released here, while graphic_ and its device are still alive; the
        // members are destroyed only after TearDown.
        ReleaseTextSystem();
        NextShader::ReleasePool();
    }
    // Triangle counts of the text draws recorded since the last call.
    std::vector<int> Draws() {
        // Lines of other calls are skipped, and a draw counts only when both of its numbers can be
        // read. The record is cleared at the end, so the next call sees new draws only.
        std::vector<int> out;
        for (const std::string& line : *graphic_.Device()->RecordedCalls())
            if (line.rfind("DrawPrimitiveUP", 0) == 0) {
                unsigned kind = 0, count = 0;
                if (std::sscanf(line.c_str(), "DrawPrimitiveUP %u %u", &kind, &count) == 2)
                    out.push_back(static_cast<int>(count));
            }
        graphic_.Device()->ClearRecordedCalls();
        return out;
    }
    CNextGraphic graphic_;
    Bytes file_;
    BitmapFont font_;
};

TEST_F(FontOnNullDevice, ABatchHolds128Glyphs) {
    // Throws away whatever the set-up recorded.
    Draws();
    const std::u16string text(129, u'a');
    font_.Draw(&graphic_, 10, 20, 0xFFFFFFFFu, text.c_str(), 0);
    // A glyph is two triangles, so 128 glyphs fill a draw of 256 and the 129th goes out alone as
    // 2.
    EXPECT_EQ((std::vector<int>{256, 2}), Draws());
    // Glyphs are counted with six vertices each, two separate triangles that share none.
    EXPECT_EQ(129u * 6, font_.DrawnVertices());

    // Nested begins draw once at the outermost end.
    font_.BeginDraw(&graphic_);
    font_.Draw(&graphic_, 0, 0, 0xFFFFFFFFu, u"ab", 0);
    font_.Draw(&graphic_, 0, 40, 0xFFFFFFFFu, u"cd", 0);
    // Nothing reaches the device while the outer begin is open. The four glyphs of both texts then
    // go out as one draw of 8 triangles.
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(0, font_.EndDraw(&graphic_));
    EXPECT_EQ((std::vector<int>{8}), Draws());
    EXPECT_EQ(kFontE_FAIL, font_.EndDraw(&graphic_)) << "an end without a begin";
}

TEST_F(FontOnNullDevice, LinesItalicsAndAlignment) {
    // Both coordinates are floored before drawing: 100.7 becomes 100 and 50.2 becomes 50, and the
    // break adds 20 to y.
    font_.Draw(&graphic_, 100.7f, 50.2f, 0xFF00FF00u, u"a\\nb", 0);
    EXPECT_FLOAT_EQ(110.0f, font_.GetCursorX()) << "the second line starts at floor(x): 100 + A 1 + C 9";
    EXPECT_FLOAT_EQ(70.0f, font_.GetCursorY()) << "one line height down";

    // The text is 40 wide, so right alignment starts it at 160; centring starts it at 180 and
    // leaves the cursor at 220.
    font_.Draw(&graphic_, 200, 0, 0xFFFFFFFFu, u"abcd", BitmapFont::kAlignRight);
    EXPECT_FLOAT_EQ(200.0f, font_.GetCursorX()) << "right-aligned text ends at x";
    font_.Draw(&graphic_, 200, 0, 0xFFFFFFFFu, u"abcd", BitmapFont::kAlignCenter);
    EXPECT_FLOAT_EQ(220.0f, font_.GetCursorX());
    font_.Draw(&graphic_, 0, 100, 0xFFFFFFFFu, u"a\nb", BitmapFont::kCenterVertical);
    EXPECT_FLOAT_EQ(99.0f, font_.GetCursorY()) << "centred on y: starts at floor(100 - 41 / 2), one line down";

    // The italic tags shift the pen and slant the top edge.
    font_.Draw(&graphic_, 0, 0, 0xFFFFFFFFu, u"<i>a</i>", 0);
    // Drawing takes the tags out of the text, so only the letter's 10 remains, although Measure
    // counts all eight characters as 80.
    EXPECT_FLOAT_EQ(10.0f, font_.GetCursorX()) << "the two shifts cancel";
}

// ---------------------------------------------------------------------------

struct CockpitFiles {
    Bytes tex, dat, chars;
};

// Nine fonts of 16 x 16 cells, 16 to a row; codes 32..126 have glyphs with
// trims 2 and 3, code 'X' none.
CockpitFiles MakeCockpitFiles() {
    std::vector<kit::CockpitFontMetrics> metrics(9);
    std::vector<kit::CockpitGlyphRecord> records;
    for (int f = 0; f < 9; ++f) {
        kit::CockpitGlyphRecord r;
        // The index table is addressed by code - 32, and -1 marks a code without a glyph.
        r.index.fill(-1);
        for (int code = 32; code <= 126; ++code) {
            if (code == 'X') continue;
            // The index is taken before the push, so it is the position the new glyph will get.
            // After the skipped 'X' positions and cells differ: 'Y' is glyph 56 but cell 57.
            r.index[code - 32] = static_cast<int32_t>(r.glyphs.size());
            r.glyphs.push_back({static_cast<uint8_t>(code - 32), 2, 3});
        }
        records.push_back(r);
    }
    // The texture bytes stay empty; Build accepts that here, as these tests look at metrics and
    // positions, not pixels.
    return {Bytes{}, kit::WriteCockpitFontDat(metrics), kit::WriteCockpitCharPack(records)};
}

bool BuildSet(CockpitFontSet& set, const CockpitFiles& f) {
    return set.Build(f.tex.data(), f.tex.size(), f.dat.data(), f.dat.size(), f.chars.data(), f.chars.size(), nullptr);
}

// The same set is used throughout. It is loaded with good files first, so the first bad case must
// also clear it.
TEST(CockpitFonts, RejectFilesThatDoNotFit) {
    const CockpitFiles good = MakeCockpitFiles();
    CockpitFontSet set;
    ASSERT_TRUE(BuildSet(set, good));
    EXPECT_EQ(nullptr, set.Face(0).Find(10)) << "codes below 32 have no glyph";
    EXPECT_EQ(nullptr, set.Face(0).Find('X'));
    ASSERT_NE(nullptr, set.Face(0).Find('A'));
    EXPECT_EQ('A' - 32, set.Face(0).Find('A')->cell);

    CockpitFiles tablePastEnd = good;
    kit::SetU32(tablePastEnd.dat, 12, 40);
    CockpitFiles noRow = good;
    // Font entries start after a 16-byte header, and the word 8 bytes into an entry is its number
    // of cells per row.
    kit::SetU32(noRow.dat, 16 + 8, 0);
    CockpitFiles shortDat = good;
    // Keeps the 16-byte header and eight entries of 16 bytes, one short of the nine fonts needed.
    shortDat.dat.resize(16 + 8 * 16);
    // Font 0's index entry for code 33 points past its glyphs.
    CockpitFiles badIndex = good;
    // The word at offset 8 of the pack gives the place of font 0's record. Its index table begins
    // 16 bytes into the record, and 4 more bytes reach the entry of code 33. The font has only 94
    // glyphs, so 5000 is out of range.
    const uint32_t record0 = NextBytes::ReadU32(badIndex.chars.data() + 8);
    kit::SetU32(badIndex.chars, record0 + 16 + 4, 5000);
    CockpitFiles noPack = good;
    noPack.chars.resize(12);
    struct Case {
        const char* what;
        CockpitFiles files;
    } cases[] = {
        {"font table past the end", tablePastEnd}, {"0 cells per row", noRow},
        {"eight fonts only", shortDat},            {"glyph index past the glyphs", badIndex},
        {"glyph pack cut", noPack},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(BuildSet(set, c.files)) << c.what;
        EXPECT_FALSE(set.IsLoaded()) << c.what;
    }
}

// CockpitFont objects take their faces from the one shared set, so each test fills it before
// creating a scene and releases it afterwards.
class CockpitText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(BuildSet(GetCockpitFonts(), MakeCockpitFiles())); }
    void TearDown() override { ReleaseCockpitFonts(); }
};

TEST_F(CockpitText, QueueCutsHiddenDropsAndTrimsLift) {
    std::unique_ptr<CockpitFont> scene(CockpitFont::Create(0, 4));
    ASSERT_NE(nullptr, scene);
    const std::string longText(200, 'a');
    scene->DrawText(longText.c_str(), 10, 100, 0xFFFFFFFFu);
    ASSERT_EQ(1, scene->QueuedCount());
    EXPECT_EQ(128u, std::string(scene->GetLine(0)->text).size()) << "a line keeps 128 characters";

    for (int font : {0, 1, 2, 6, 7, 8}) {
        scene->ClearText();
        scene->SetFont(font);
        scene->DrawText("a", 10, 100, 0xFFFFFFFFu);
        const bool lifted = font == 2 || font >= 6;
        EXPECT_EQ(lifted ? 92 : 100, scene->GetLine(0)->y) << "font " << font;
    }
    // A font number out of range falls back to font 0.
    scene->SetFont(99);
    EXPECT_EQ(0, scene->GetFont());

    scene->ClearText();
    for (int i = 0; i < 6; ++i) scene->DrawText("a", 0, 0, 0);
    EXPECT_EQ(4, scene->QueuedCount()) << "a full queue takes no more";

    scene->SetEnabled(false);
    // Four lines are still queued here. The call on a disabled scene removes them and does not add
    // its own text.
    scene->DrawText("b", 0, 0, 0);
    EXPECT_EQ(0, scene->QueuedCount()) << "a hidden scene drops its queue";
}

TEST_F(CockpitText, MeasureAndRenderUseTrimsAndTheMissingCell) {
    std::unique_ptr<CockpitFont> scene(CockpitFont::Create(0, 2));
    // Each glyph gives up its trims of 2 and 3 from the 16 pixel cell and advances by 11.
    EXPECT_EQ(3 * (16 - 5), scene->MeasureText("abc", 1.0f));
    EXPECT_EQ(16 + 11, scene->MeasureText("Xa", 1.0f)) << "no glyph: the full cell";
    EXPECT_EQ(0, scene->MeasureText(nullptr, 1.0f));
    EXPECT_EQ(2 * 3 * 11, scene->MeasureText("abc", 2.0f));
    EXPECT_EQ(16, scene->GetLineHeight(-1));
    EXPECT_EQ(0, scene->GetLineHeight(2)) << "minus font 2's top trim";

    // Code 10 is no line break here: it is looked up like other codes, finds no glyph and takes a
    // full cell. The line is 11 + 16 + 16 + 11 = 54 wide, so centring on 200 starts it at 173.
    const char text[] = {'a', 10, 'X', 'b', 0};
    scene->DrawTextCentered(text, 200, 50, 0xFFFFFFFFu);
    const int32_t x0 = scene->GetLine(0)->x;
    EXPECT_EQ(200 - (11 + 16 + 16 + 11) / 2, x0);
    // Render would otherwise empty the queue, and the line's sprites are read after it.
    scene->SetClearAfterDraw(false);
    scene->Render(nullptr);
    const CockpitFont::Line& line = *scene->GetLine(0);
    EXPECT_FLOAT_EQ(static_cast<float>(x0 - 2), line.sprites[0].GetX()) << "left trim";
    // Code 10 and 'X' have no glyph: cell 255 (row 15, column 15) at the full advance.
    NextSpriteRect r;
    line.sprites[1].GetSrcRectInt(&r);
    EXPECT_EQ(240, r.x);
    EXPECT_EQ(240, r.y);
    // A glyph is drawn left of the pen by its left trim, while a missing one starts right at the
    // pen. The 'a' moves the pen by 11, from 173 to 184.
    EXPECT_FLOAT_EQ(static_cast<float>(x0 - 2 + 16 - 3), line.sprites[1].GetX());
    EXPECT_FLOAT_EQ(static_cast<float>(x0 - 2 + 16 - 3 + 16), line.sprites[2].GetX());
    EXPECT_EQ(1, scene->QueuedCount());
}

// Japanese and Korean lines are UTF-8: a character past Latin-1 draws the
// message font's glyph, scaled to the face's glyph rows; a broken sequence
// reads byte by byte as Latin-1; a character neither font has leaves a blank
// cell, not the missing-glyph box.
TEST_F(CockpitText, Utf8LinesDrawWideCharactersFromTheMessageFont) {
    const kit::MessageFontFiles files = kit::MakeUnicodeMessageFont(16, u"\u65E5");
    // The message font and the UTF-8 switch are shared by the whole process, so both are put back
    // at the end of the test.
    BitmapFont& font = kdcs::GetMessageFont();
    ASSERT_EQ(0, font.Load(nullptr, files.glyphs.data(), files.glyphs.size()));
    ASSERT_TRUE(font.HasGlyph(0x65E5));
    ASSERT_FALSE(font.HasGlyph(0x672C));
    const BitmapGlyph& g = *font.GlyphFor(0x65E5);
    const float k = 16.0f / font.GlyphSize();
    // The advance is scaled first and then cut to whole pixels; adding a and c after cutting each
    // could differ by one.
    const int32_t wide = static_cast<int32_t>((g.a + g.c) * k);
    ASSERT_GT(wide, 8);
    // The literal is split because a hex escape takes in all hex digits that follow, and 'b' is
    // one.
    const char* sun = "a\xE6\x97\xA5" "b";
    std::unique_ptr<CockpitFont> scene(CockpitFont::Create(0, 2));
    kdcs::GetAsciiMessageData().SetUtf8(true);
    struct Case {
        const char* text;
        int32_t width;
    } cases[] = {
        {sun, 11 + wide + 11},
        {"a\xE6\x9C\xAC" "b", 11 + 16 + 11},    // no glyph anywhere: one blank cell
        {"\xE6\x97" "a", 16 + 16 + 11},          // cut sequence: two Latin-1 bytes
        {"\xC0\x80", 16 + 16},                   // overlong form: two Latin-1 bytes
    };
    for (const Case& c : cases) EXPECT_EQ(c.width, scene->MeasureText(c.text, 1.0f)) << c.text;

    scene->SetClearAfterDraw(false);
    scene->DrawText(sun, 100, 50, 0xFFFFFFFFu);
    scene->Render(nullptr);
    const CockpitFont::Line& line = *scene->GetLine(0);
    EXPECT_FLOAT_EQ(98.0f, line.sprites[0].GetX());
    // The first 'a' moves the pen from 100 to 111, and the wide glyph's own left space, scaled and
    // cut, is added to that.
    EXPECT_FLOAT_EQ(static_cast<float>(111 + static_cast<int32_t>(g.a * k)), line.sprites[1].GetX());
    EXPECT_FLOAT_EQ(k, line.sprites[1].GetScaleY());
    EXPECT_FLOAT_EQ(static_cast<float>(111 + wide - 2), line.sprites[2].GetX()) << "the next character's sprite";

    // Fixed cells (10 apart here): a wide character takes two, its glyph in their middle.
    scene->SetProportional(false);
    // A spacing of -6 narrows the 16 pixel cell to 10.
    scene->SetSpacing(-6);
    EXPECT_EQ(10 + 20 + 10, scene->MeasureText(sun, 1.0f));
    scene->ClearText();
    scene->DrawText(sun, 100, 50, 0xFFFFFFFFu);
    scene->Render(nullptr);
    const CockpitFont::Line& fixed = *scene->GetLine(0);
    // The wide character owns the pixels from 110 to 130. Half of what its advance leaves free
    // goes before it.
    EXPECT_FLOAT_EQ(static_cast<float>(110 + (20 - wide) / 2 + static_cast<int32_t>(g.a * k)), fixed.sprites[1].GetX());
    // Fixed cells ignore the trims, so 'b' sits exactly at 130 with no 2 taken off.
    EXPECT_FLOAT_EQ(130.0f, fixed.sprites[2].GetX());
    scene->SetProportional(true);
    scene->SetSpacing(0);

    kdcs::GetAsciiMessageData().SetUtf8(false);
    // The three bytes of the wide character now count as three characters without glyphs, 16
    // pixels each.
    EXPECT_EQ(11 + 3 * 16 + 11, scene->MeasureText(sun, 1.0f)) << "a Latin-1 line reads byte by byte";
    font.Clear();
}

// Screens count and cut a line by whole characters: a UTF-8 sequence
// is one character, never split; a Latin-1 line is a byte a character.
TEST_F(CockpitText, Utf8LinesCountAndCutByWholeCharacters) {
    const std::string sun = "a\xE6\x97\xA5" "b";  // a, one three-byte character, b
    kdcs::GetAsciiMessageData().SetUtf8(true);
    EXPECT_EQ(3u, CockpitCharCount(sun.c_str()));
    EXPECT_EQ(3u, CockpitCharCount("\xE6\x97" "a")) << "a cut sequence: a character a byte";
    // Counts the bytes of the first two characters, 1 + 3. Asking for more characters than the
    // text has gives its full 5 bytes.
    EXPECT_EQ(4u, CockpitCharBytes(sun.c_str(), 2));
    EXPECT_EQ(5u, CockpitCharBytes(sun.c_str(), 9));
    // Limits 2 and 3 end inside the three-byte character, so only the 'a' is kept; at 4 the
    // character fits whole.
    struct Cut {
        size_t limit, kept;
    } cuts[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {50, 5}};
    for (const Cut& c : cuts) EXPECT_EQ(c.kept, CockpitCutBytes(sun.c_str(), c.limit)) << c.limit;

    std::unique_ptr<CockpitFont> scene(CockpitFont::Create(0, 2));
    char full[127 + 4];
    std::memset(full, 'a', 127);
    // Copies the three bytes of the character and the closing zero. With 127 letters before it the
    // line has one byte left of its 128, too few for the character, so it is left out whole.
    std::memcpy(full + 127, "\xE6\x97\xA5", 4);
    scene->DrawText(full, 0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(127u, std::strlen(scene->GetLine(0)->text)) << "the line's room ends before the character";

    kdcs::GetAsciiMessageData().SetUtf8(false);
    EXPECT_EQ(5u, CockpitCharCount(sun.c_str()));
    EXPECT_EQ(2u, CockpitCutBytes(sun.c_str(), 2)) << "Latin-1: a byte a character";
}

}  // namespace
