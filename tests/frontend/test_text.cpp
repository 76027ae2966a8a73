// Text helpers, the UTF-16 text scene's line records and the scrolling
// message lines, with the kit's message font and no device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/MessageData.h"
#include "frontend/TextUtil.h"
#include "frontend/menu/MessageScene.h"
#include "frontend/widgets/UnicodeFont.h"
#include "tests/frontend/FrontendTestSupport.h"

namespace {

TEST(TextUtil, CopiesKeepTheirTerminatorAndJoinsUseALineFeed) {
    // Six units, the largest capacity in the cases: at most five characters and the terminator.
    char16_t buf[6];
    struct Case {
        const char16_t* text;
        size_t capacity;
        std::u16string want;
    };
    // Capacity counts the terminator: "abcdef" into 6 units keeps five characters, and a capacity
    // of 1 leaves room for the terminator alone. A null text copies as an empty one.
    const Case cases[] = {
        {u"abc", 6, u"abc"}, {u"abcdef", 6, u"abcde"}, {u"abcdefgh", 1, u""}, {nullptr, 6, u""}, {u"", 6, u""},
    };
    for (const Case& c : cases) {
        const size_t n = kdcs::U16Copy(buf, c.capacity, c.text);
        EXPECT_EQ(c.want, std::u16string(buf)) << "capacity " << c.capacity;
        // The answer is the number of units copied, without the terminator.
        EXPECT_EQ(c.want.size(), n);
    }
    char16_t joined[8];
    kdcs::U16JoinLines(joined, 8, u"ab", u"cd");
    EXPECT_EQ(std::u16string(u"ab\ncd"), joined);
    // Six letters, the line feed and the terminator fill the 8 units, so nothing of the second
    // line fits.
    kdcs::U16JoinLines(joined, 8, u"abcdef", u"xyz");
    EXPECT_EQ(std::u16string(u"abcdef\n"), joined) << "cut at the capacity, terminator kept";
    // A null first line counts as empty, yet the line feed is still written.
    kdcs::U16JoinLines(joined, 8, nullptr, u"x");
    EXPECT_EQ(std::u16string(u"\nx"), joined);
}

TEST(TextUtil, PlaceFormatterReplacesOnlyOneNumber) {
    struct Case {
        const char* text;
        int value;
        std::string want;
    };
    // This is a plain replacement of the first %d and not printf: a second %d, a %s, a doubled %%
    // and a lone % come through as they are.
    const Case cases[] = {
        {"%d. place", 3, "3. place"}, {"No. %d of %d", 2, "No. 2 of %d"}, {"%s %d%%", 7, "%s 7%%"},
        {"no number", 5, "no number"}, {"%", 1, "%"}, {"end %d", -4, "end -4"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, kdcs::FormatPlace(c.text, c.value)) << c.text;
    EXPECT_EQ("", kdcs::FormatPlace(nullptr, 1));
}

TEST(TextUtil, PositiveModuloOfThePulseGreys) {
    // The built-in % would give -33 for -33 mod 256; the wanted result is -33 + 256 = 223. A
    // divisor of 0 answers 0 instead of dividing.
    const int cases[][3] = {{-33, 256, 223}, {0, 256, 0}, {300, 256, 44}, {-256, 256, 0}, {-1, 20, 19}, {5, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(c[2], kdcs::PositiveModulo(c[0], c[1])) << c[0] << " mod " << c[1];
}

TEST(UnicodeFont, LinesKeep255UnitsAndTheirTerminatorAndExtraLinesAreDropped) {
    BitmapFont font;
    kdcs::ZQUnicodeFont text;
    // Room for two lines, so the third draw below is dropped without disturbing the first two.
    text.SetFont(&font, 2);
    const std::u16string longText(300, u'x');
    text.DrawText(longText.c_str(), 1, 2, 1, 1, 1, 1);
    text.DrawTextCentered(u"two", 0, 0, 2.0f, -1.0f, 0.5f, 1.0f);
    text.DrawTextRight(u"three", 0, 0, 1, 1, 1, 1);
    ASSERT_EQ(2, text.LineCount());
    EXPECT_EQ(255u, std::u16string(text.Line(0)->text).size());
    EXPECT_EQ(0, text.Line(0)->text[255]);
    EXPECT_EQ(2, text.Line(1)->alignment);
    // Channels are clamped to 0..1 before packing as alpha, red, green, blue: 2.0 becomes FF, -1.0
    // becomes 00, and 0.5 x 255 = 127.5 rounds up to 80 hex.
    EXPECT_EQ(0xFFFF0080u, kdcs::ZQUnicodeFont::PackColor(2.0f, -1.0f, 0.5f, 1.0f));
    text.Draw(nullptr);
    EXPECT_EQ(0, text.LineCount()) << "cleared after the draw";
}

// The scrolling lines over a table and the kit's font; glyphs are counted
// in the font's batch (six vertices a glyph).
struct Scrolling : ::testing::Test {
    std::unique_ptr<fetest::Messages> messages;
    CNextSceneManager head;
    kdcs::zm::CMainMenuMessageTask* task = nullptr;
    void SetUp() override {
        // In memory the last two texts are AB\C and AB\\, four units each. The table is made
        // before the task and dropped after it, so the task's message numbers have a table to
        // refer to throughout.
        messages = std::make_unique<fetest::Messages>(nullptr, std::vector<std::u16string>{u"Saving", u"AB\\C", u"AB\\\\"});
        task = kdcs::zm::CMainMenuMessageTask::Create(nullptr, &head, 0);
        ASSERT_NE(nullptr, task);
        task->Scene().SetFont(&kdcs::GetMessageFont());
        task->Show();
    }
    void TearDown() override {
        delete task;
        messages.reset();
    }
    uint32_t GlyphsDrawn() {
        BitmapFont& font = kdcs::GetMessageFont();
        // The font's vertex count keeps running, so only the difference across this one draw is
        // used and earlier draws do not matter.
        const uint32_t before = font.DrawnVertices();
        task->Scene().Draw(nullptr);
        return (font.DrawnVertices() - before) / 6;
    }
};

TEST_F(Scrolling, ALineFrom500AtSpeed2RestartsOnceItPassesTheEdge) {
    MessageLine line;
    line.message = 0;
    line.x = 500.0f;
    line.y = 40.0f;
    const size_t i = task->AddLine(line, 2.0f);
    task->Step();
    task->Step();
    EXPECT_FLOAT_EQ(500.0f, task->Scene().Line(i).x) << "the first two frames only start the task";
    task->Step();
    EXPECT_FLOAT_EQ(498.0f, task->Scene().Line(i).x);
    // From 498 at 2 a frame, 249 steps land exactly on 0. Zero is not yet past the edge, so the
    // line restarts only on the step after, going back to 500 and moving at once to 498.
    for (int f = 0; f < 249; ++f) task->Step();
    EXPECT_FLOAT_EQ(0.0f, task->Scene().Line(i).x);
    task->Step();
    EXPECT_FLOAT_EQ(498.0f, task->Scene().Line(i).x) << "from the start again, moved by one step";

    task->Step();
    task->Hide();
    EXPECT_FALSE(task->Scene().IsEnabled());
    task->Show();
    EXPECT_FLOAT_EQ(500.0f, task->Scene().Line(i).x) << "hide then show restarts the line";
    EXPECT_FLOAT_EQ(40.0f, task->Scene().Line(i).y);
}

TEST_F(Scrolling, AHalfShownEscapeIsNeverDrawn) {
    struct Case {
        int message, visible;
        uint32_t glyphs;
    };
    const Case cases[] = {
        {1, 3, 2},   // "AB\" of "AB\C": the lone backslash dropped
        {1, 4, 4},   // the whole text
        {1, 99, 4},  // longer than the text: the text
        {1, -1, 4},  // the whole text
        {2, 4, 4},   // "AB\\": the pair stays
        {1, 0, 0},   // hidden
        {0, 2, 2},
    };
    // Clearing first leaves one line in the scene, so the glyph count belongs to this case alone.
    for (const Case& c : cases) {
        task->Scene().Clear();
        MessageLine line;
        line.message = c.message;
        line.visible = c.visible;
        task->Scene().AddLine(line);
        EXPECT_EQ(c.glyphs, GlyphsDrawn()) << "message " << c.message << " visible " << c.visible;
    }
    // Even a null font counts as a change and empties the scene, so lines have to be added after
    // the font is set.
    task->Scene().SetFont(nullptr);
    EXPECT_EQ(0u, task->Scene().LineCount()) << "a new font drops the lines";
}

}  // namespace
