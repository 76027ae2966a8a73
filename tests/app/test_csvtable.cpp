/*
 * Pins the dialect that CsvTable reads, which differs from common CSV in several ways. Rows end at
 * CR LF only, quotes are dropped without protecting commas, and lines starting with two slashes
 * are comments. The first test looks at the grid's size, the second at where cells land, the third
 * at how text turns into numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/CsvTable.h"

namespace {

CsvTable Parse(const std::string& text) {
    CsvTable t;
    EXPECT_EQ(1, t.Parse(text.data(), text.size()));
    return t;
}

TEST(CsvTableTest, ShapeOfTheGrid) {
    struct Case {
        const char* what;
        std::string text;
        int columns, rows;
    };
    // The width is that of the widest line, comments included: the three-cell comment makes a
    // two-cell row part of a grid of 3 columns. With no row at all both sizes are 0, however wide
    // the comments are.
    const Case cases[] = {
        {"two rows", "a,b\r\nc\r\n", 2, 2},
        {"empty line ignored", "a,b\r\n\r\nc,d\r\n", 2, 2},
        {"comment widens", "//x,y,z\r\na,b\r\n", 3, 1},
        {"last line without CR LF", "a\r\nb,c", 2, 2},
        {"bare LF ends no row", "a\nb\r\n", 1, 1},
        {"quotes do not protect commas", "\"a,b\"\r\n", 2, 1},
        {"only quotes is no row", "\"\"\r\na\r\n", 1, 1},
        {"commas only is a row of empty cells", ",,\r\na\r\n", 3, 2},
        {"empty text", "", 0, 0},
        {"only comments", "//a,b\r\n//c", 0, 0},
        {"comment at the end without CR LF", "a\r\n//b,c", 2, 1},
    };
    for (const Case& c : cases) {
        const CsvTable t = Parse(c.text);
        EXPECT_EQ(c.columns, t.Columns()) << c.what;
        EXPECT_EQ(c.rows, t.Rows()) << c.what;
    }
}

TEST(CsvTableTest, CellsLandWhereTheyBelong) {
    // An empty line followed by a comment must not push the next row right.
    const CsvTable t = Parse("a,b\r\n\r\n//note\r\nc,d\r\n,x\r\n#12,7\r\n");
    ASSERT_EQ(4, t.Rows());
    EXPECT_STREQ("a", t.GetString(0, 0));
    EXPECT_STREQ("c", t.GetString(1, 0));
    EXPECT_STREQ("d", t.GetString(1, 1));
    EXPECT_FALSE(t.Has(2, 0)) << "empty cell";
    EXPECT_STREQ("x", t.GetString(2, 1));
    EXPECT_FALSE(t.Has(3, 0)) << "'#' cell";
    EXPECT_EQ(0, t.GetInt(3, 0));
    EXPECT_EQ(7, t.GetInt(3, 1));
    // One step outside on each side of the 4 by 2 grid. GetString then gives an empty string
    // rather than null, so callers can compare it directly.
    for (auto [r, c] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{4, 0}, std::pair{0, 2}}) {
        EXPECT_FALSE(t.Has(r, c)) << r << "," << c;
        EXPECT_STREQ("", t.GetString(r, c));
    }
    const CsvTable last = Parse("a\r\nb,c");
    EXPECT_STREQ("c", last.GetString(1, 1));
    // The first row has one cell in a grid two wide; the gap counts as empty.
    EXPECT_FALSE(last.Has(0, 1));
}

TEST(CsvTableTest, Numbers) {
    // Reading stops at the first character that does not fit, so "-7x" gives -7 and "abc" gives 0.
    // Leading blanks and a plus sign are accepted.
    const CsvTable t = Parse(" 42, -7x,+3,abc,99999999999,1.5e1,-0.25, \"2\"5\r\n");
    EXPECT_EQ(42, t.GetInt(0, 0));
    EXPECT_EQ(-7, t.GetInt(0, 1));
    EXPECT_EQ(3, t.GetInt(0, 2));
    EXPECT_EQ(0, t.GetInt(0, 3));
    EXPECT_EQ(INT32_MAX, t.GetInt(0, 4)) << "saturates";
    EXPECT_FLOAT_EQ(15.0f, t.GetFloat(0, 5));
    EXPECT_FLOAT_EQ(-0.25f, t.GetFloat(0, 6));
    EXPECT_EQ(25, t.GetInt(0, 7)) << "quotes dropped";
    EXPECT_FLOAT_EQ(0.0f, t.GetFloat(0, 3));
}

}  // namespace
