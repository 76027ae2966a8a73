// The key caps of the button icons: how a key's name is laid out on a cap
// and the cells of the cap texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/widgets/KeyCaps.h"

namespace {

using kdcs::scn::KeyCapPixels;
using kdcs::scn::LayOutKeyCap;
using kdcs::scn::kKeyCapCell;
using kdcs::scn::kKeyCapCells;
using kdcs::scn::kKeyCapColumns;

TEST(KeyCaps, NamesAreLaidOutToFitACap) {
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        int32_t scale;
    };
    const Case kCases[] = {
        {"J", {"J"}, 3},
        {"Up", {"UP"}, 3},
        {"Enter", {"ENTER"}, 2},
        {"Num 4", {"NUM 4"}, 2},
        {"Num Enter", {"NUM", "ENTER"}, 2},
        {"Backspace", {"BKSP"}, 2},
        {"Page Down", {"PG DN"}, 2},
        {"Pad 10", {"PAD", "10"}, 2},
        {"Browser Favorites", {"BROWSER", "FAVORITE"}, 1},
        {"", {}, 0},
    };
    for (const Case& c : kCases) {
        const kdcs::scn::KeyCapText t = LayOutKeyCap(c.label);
        EXPECT_EQ(c.lines, t.lines) << c.label;
        EXPECT_EQ(c.scale, t.scale) << c.label;
        for (const std::string& line : t.lines)
            EXPECT_LE(static_cast<int32_t>(line.size()) * (5 * t.scale + 1), kKeyCapCell - 8)
                << c.label << ": '" << line << "' is wider than the cap";
    }
}

// The white letter pixels of cell n: how many, and their box.
struct Letters {
    int count = 0, x0 = kKeyCapCell, y0 = kKeyCapCell, x1 = -1, y1 = -1;
};
Letters LettersOf(const std::vector<uint32_t>& px, int n) {
    const int width = kKeyCapColumns * kKeyCapCell;
    const int left = n % kKeyCapColumns * kKeyCapCell, top = n / kKeyCapColumns * kKeyCapCell;
    Letters l;
    for (int y = 0; y < kKeyCapCell; ++y)
        for (int x = 0; x < kKeyCapCell; ++x)
            if (px[static_cast<size_t>(top + y) * width + left + x] == 0xFFFFFFFFu) {
                ++l.count;
                l.x0 = std::min(l.x0, x), l.y0 = std::min(l.y0, y);
                l.x1 = std::max(l.x1, x), l.y1 = std::max(l.y1, y);
            }
    return l;
}

TEST(KeyCaps, EachCellShowsItsOwnLabelCentredOnItsCap) {
    std::vector<std::string> labels(kKeyCapCells);
    labels[5] = "K";
    labels[6] = "J";
    labels[14] = "Enter";
    labels[15] = "Num Enter";
    const std::vector<uint32_t> px = KeyCapPixels(labels);
    ASSERT_EQ(static_cast<size_t>(kKeyCapCells * kKeyCapCell * kKeyCapCell), px.size());
    for (int n : {5, 6, 14, 15}) {
        const Letters l = LettersOf(px, n);
        EXPECT_GT(l.count, 20) << "cell " << n << " (" << labels[static_cast<size_t>(n)] << ")";
        // Inside the cap's edge, and centred on the cell within a pixel or two.
        EXPECT_GE(l.x0, 3) << n;
        EXPECT_LE(l.x1, kKeyCapCell - 4) << n;
        EXPECT_NEAR(kKeyCapCell / 2, (l.x0 + l.x1 + 1) / 2, 3) << n;
        EXPECT_NEAR(kKeyCapCell / 2, (l.y0 + l.y1 + 1) / 2, 3) << n;
    }
    EXPECT_EQ(0, LettersOf(px, 0).count) << "a bit with no key shows a bare cap";
    EXPECT_GT(LettersOf(px, 15).y1 - LettersOf(px, 15).y0, LettersOf(px, 14).y1 - LettersOf(px, 14).y0)
        << "two lines stand taller than one";
    // J and K are different pictures.
    const int width = kKeyCapColumns * kKeyCapCell;
    int differ = 0;
    for (int y = 0; y < kKeyCapCell; ++y)
        for (int x = 0; x < kKeyCapCell; ++x)
            differ += px[static_cast<size_t>(y) * width + 5 * kKeyCapCell + x] !=
                      px[static_cast<size_t>(y) * width + 6 * kKeyCapCell + x];
    EXPECT_GT(differ, 20);
    // Every cell has its cap, opaque at the middle and clear at the corner.
    for (int n = 0; n < kKeyCapCells; ++n) {
        const int left = n % kKeyCapColumns * kKeyCapCell, top = n / kKeyCapColumns * kKeyCapCell;
        EXPECT_EQ(0u, px[static_cast<size_t>(top) * width + left] >> 24) << n;
        EXPECT_GE(px[static_cast<size_t>(top + kKeyCapCell / 2) * width + left + 8] >> 24, 0xF0u) << n;
    }
}

// Long names on wide caps: the letters of one or two on a square cap keep
// their size, the cap widens for them; each cap stands centred in its
// 128-wide cell with its letters inside its edge, a gap between letters.
TEST(KeyCaps, LongNamesTakeAWiderCapWithFullSizeLetters) {
    using kdcs::scn::KeyCapWidth;
    using kdcs::scn::kWideCapCell;
    using kdcs::scn::kWideCapColumns;
    struct Case {
        const char* label;
        std::vector<std::string> lines;
        int32_t scale;
    };
    const Case kCases[] = {
        {"Num 7", {"NUM 7"}, 3},
        {"Enter", {"ENTER"}, 3},
        {"Print Screen", {"PRT SC"}, 3},
        {"Num Enter", {"NUM", "ENTER"}, 3},
        {"Browser Favorites", {"BROWSER", "FAVORITES"}, 2},
    };
    std::vector<std::string> labels(kKeyCapCells);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        const kdcs::scn::KeyCapText t = kdcs::scn::LayOutWideKeyCap(c.label);
        EXPECT_EQ(c.lines, t.lines) << c.label;
        EXPECT_EQ(c.scale, t.scale) << c.label;
        labels[i] = c.label;
    }
    EXPECT_EQ(kKeyCapCell, KeyCapWidth("J"));
    EXPECT_EQ(kKeyCapCell, KeyCapWidth("Up"));
    const std::vector<uint32_t> px = kdcs::scn::WideKeyCapPixels(labels);
    const int width = kWideCapColumns * kWideCapCell;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const int capW = KeyCapWidth(kCases[i].label);
        EXPECT_GT(capW, kKeyCapCell) << kCases[i].label;
        EXPECT_LE(capW, kWideCapCell) << kCases[i].label;
        const int left = static_cast<int>(i) % kWideCapColumns * kWideCapCell + (kWideCapCell - capW) / 2;
        const int top = static_cast<int>(i) / kWideCapColumns * kKeyCapCell;
        int x0 = width, x1 = -1, count = 0;
        for (int y = top; y < top + kKeyCapCell; ++y)
            for (int x = left - 4; x < left + capW + 4; ++x)
                if (px[static_cast<size_t>(y) * width + static_cast<size_t>(x)] == 0xFFFFFFFFu)
                    ++count, x0 = std::min(x0, x), x1 = std::max(x1, x);
        EXPECT_GT(count, 60) << kCases[i].label;
        EXPECT_GE(x0, left + 6) << kCases[i].label << ": letters inside the cap's edge";
        EXPECT_LE(x1, left + capW - 7) << kCases[i].label;
        EXPECT_GE(px[static_cast<size_t>(top + kKeyCapCell / 2) * width + static_cast<size_t>(left + 4)] >> 24, 0xF0u)
            << kCases[i].label << ": the cap's ground";
        EXPECT_EQ(0u, px[static_cast<size_t>(top + kKeyCapCell / 2) * width + static_cast<size_t>(left - 2)] >> 24)
            << kCases[i].label << ": clear beside the cap";
    }
    // The big letters of one line stand a whole block (3 texels) apart, so
    // that a cap drawn at 0.7 keeps them apart: ENTER's five letters fill
    // every column of their own, with four gaps between them.
    {
        const int capW = KeyCapWidth("Enter"), left = kWideCapCell + (kWideCapCell - capW) / 2;
        std::vector<int> gaps;
        int blank = 0;
        bool inked = false;
        for (int x = left; x < left + capW; ++x) {
            bool ink = false;
            for (int y = 0; y < kKeyCapCell && !ink; ++y)
                ink = px[static_cast<size_t>(y) * width + static_cast<size_t>(x)] == 0xFFFFFFFFu;
            if (ink && inked && blank > 0) gaps.push_back(blank);
            if (ink) inked = true, blank = 0;
            else ++blank;
        }
        EXPECT_EQ((std::vector<int>{3, 3, 3, 3}), gaps);
        // As wide as the letters, their gaps and the pads need, made even so
        // that the cap stands exactly in its cell's middle.
        EXPECT_EQ(5 * 15 + 4 * 3 + 2 * 10 + 1, capW);
    }
}

}  // namespace
