// Headless GL frames of the front end read back: the nine window styles
// open and at frames 2 and 4 of their opening in one 1280 x 768 picture,
// the same bytes under two window sizes, and the information box's notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "records/ModeInfo.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "frontend/widgets/InfoBox.h"
#include "frontend/widgets/Window.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/frontend/FrontendTestSupport.h"
#include "tests/frontend/MenuGl.h"

namespace {

using kdcs::scn::ZQWindow;

// The size of the render space and so of each picture read back, whatever the window's client size
// is.
constexpr uint32_t kW = 1280, kH = 768;
constexpr uint32_t kClear = 0xFF203040u;

// The colour expected when one colour is drawn over another with an alpha from 0 to 255. Each
// channel is rounded to the nearest value and the result is always opaque. Black over a blue of 64
// at alpha 178 gives (0 + 64 * 77 + 127) / 255 = 19.
uint32_t Blend(uint32_t over, uint32_t under, uint32_t alpha) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const uint32_t a = (over >> s) & 0xFF, b = (under >> s) & 0xFF;
        out |= ((a * alpha + b * (255 - alpha) + 127) / 255) << s;
    }
    return out;
}

// A window of the given client size drawing into the 1280 x 768 render space.
// The menu device at a client size, with message tables of the test's texts.
struct Frontend : fetest::MenuGl {
    std::unique_ptr<fetest::Messages> messages;
    Frontend(int clientWidth, int clientHeight, const std::vector<std::u16string>& texts)
        : MenuGl({.name = "frontend",
                  .clear = kClear,
                  .clientWidth = static_cast<uint32_t>(clientWidth),
                  .clientHeight = static_cast<uint32_t>(clientHeight),
                  .sprites = 1024}) {
        // The messages are built on the graphic, so they are made only when the device came up;
        // otherwise the pointer stays null.
        if (ok) messages = std::make_unique<fetest::Messages>(&graphic, texts);
    }
    // The messages go while the graphic in the base class still exists.
    ~Frontend() { messages.reset(); }
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

constexpr int kWinW = 120, kWinH = 180;
// These are window centres. The nine columns run from 72 to 1208, so windows 120 wide cover x 12
// to 1268 and leave 22 pixels between neighbours.
int ColumnX(int style) { return 72 + style * 142; }
// Rows at 150, 400 and 650. With a height of 180 the windows reach from y 60 to 740, inside the
// 768 lines.
int RowY(int row) { return 150 + row * 250; }
// Open, then frames 2 and 4 of the opening.
constexpr int kRowSteps[3] = {6, 2, 4};

// Builds all 27 windows in one scene, nine styles in each of three opening stages, so that a
// single frame holds everything the test samples.
std::vector<uint8_t> DrawStyles(Frontend& f, const std::string& png) {
    CNextSceneManager head;
    std::vector<ZQWindow*> windows;
    for (int row = 0; row < 3; ++row)
        for (int style = 0; style < kdcs::scn::kWindowStyles; ++style) {
            auto* w = static_cast<ZQWindow*>(ZQWindow::Create(nullptr, &head, 100, style, 0));
            w->SetTitle(7);
            w->OpenAt(ColumnX(style), RowY(row), kWinW, kWinH);
            // The windows are stepped by hand and not by a running frame loop, so each row is
            // frozen at an exact stage of its opening.
            for (int i = 0; i < kRowSteps[row]; ++i) w->Step();
            windows.push_back(w);
        }
    std::vector<uint8_t> px = f.Frame(head, png);
    // The pixels have been read back by now, and the windows must go before the scene they were
    // created in, which is a local here.
    for (ZQWindow* w : windows) delete w;
    return px;
}

TEST(FrontendGl, NineStylesOpenAndOpeningAreTheSameBytesAtTwoWindowSizes) {
    std::vector<uint8_t> first, second;
    {
        Frontend f(1280, 720, {});
        // Only the first device may be missing without a failure. Once it has come up, the second
        // one must too, hence the assert there. The scopes end the first device before the second
        // is created.
        if (!f.ok) GTEST_SKIP() << "no headless GL device";
        first = DrawStyles(f, "window_styles_1280x720.png");
    }
    {
        Frontend f(1366, 768, {});
        ASSERT_TRUE(f.ok);
        second = DrawStyles(f, "window_styles_1366x768.png");
    }
    // Four bytes a pixel in the render size, not in the window's. It is asserted because the
    // lookups below index into this buffer.
    ASSERT_EQ(first.size(), static_cast<size_t>(kW) * kH * 4);
    EXPECT_TRUE(first == second) << "the frame does not depend on the window";
    EXPECT_TRUE(ReadFile("window_styles_1280x720.png") == ReadFile("window_styles_1366x768.png"));

    auto at = [&](int x, int y) { return gfxtest::PixelAt(first, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y)); };
    auto expectNear = [&](uint32_t want, int x, int y, const std::string& what) {
        const uint32_t got = at(x, y);
        EXPECT_TRUE(gfxtest::Near(want, got, 3)) << what << ": want " << gfxtest::Hex(want) << " got " << gfxtest::Hex(got);
    };
    // Corner entries of the skin by style family: top-left, top-right,
    // bottom-left, bottom-right.
    struct Corners {
        uint32_t tl, tr, bl, br;
    };
    // The title styles' title ends lie over the top corners.
    const Corners light{2, 4, 1, 3}, titled{5, 6, 1, 3}, dark{13, 15, 12, 14}, bar{22, 22, 22, 22};
    // Indexed by style. Style 5 has an entry only to keep the positions right: the loop leaves
    // before reading it.
    const Corners byStyle[9] = {light, titled, dark, bar, dark, dark, titled, light, dark};
    for (int style = 0; style < 9; ++style) {
        const int X = ColumnX(style), Y = RowY(0);
        // Sample points three pixels inside each edge, clear of the cut border. Style 0 in the top
        // row is centred on 72, 150, which gives l 15, r 128, t 63 and b 236.
        const int l = X - kWinW / 2 + 3, r = X + kWinW / 2 - 4, t = Y - kWinH / 2 + 3, b = Y + kWinH / 2 - 4;
        const std::string s = "style " + std::to_string(style);
        // The four corners and the centre must all show the clear colour.
        if (style == 5) {
            for (auto [x, y] : {std::pair{l, t}, {r, t}, {l, b}, {r, b}, {X, Y}})
                expectNear(kClear, x, y, s + " is invisible");
            continue;
        }
        const Corners& c = byStyle[style];
        expectNear(kit::WindowSkinColor(c.tl), l, t, s + " top-left");
        expectNear(kit::WindowSkinColor(c.tr), r, t, s + " top-right");
        expectNear(kit::WindowSkinColor(c.bl), l, b, s + " bottom-left");
        expectNear(kit::WindowSkinColor(c.br), r, b, s + " bottom-right");
        // A wide tolerance makes this check stricter, since it asserts a difference: even a colour
        // roughly like the border fails it.
        EXPECT_FALSE(gfxtest::Near(kit::kWindowSkinBorder, at(X - kWinW / 2, Y - kWinH / 2), 40))
            << s << ": the border texels are cut away";
    }
    // Style 3's sides stay hidden: its square (black at 0.7) shows there.
    expectNear(Blend(0xFF000000u, kClear, 178), ColumnX(3) - kWinW / 2 + 3, RowY(0), "style 3 side");
    // Frame 4: full width, corners at alpha 0.6; frame 2: 112 wide, alpha 0.2.
    expectNear(Blend(kit::WindowSkinColor(2), kClear, 153), ColumnX(0) - kWinW / 2 + 3, RowY(2) - kWinH / 2 + 3,
               "frame 4 top-left");
    // At 112 wide the left edge lies 56 from the centre, so the sample moves in with it: 72 - 56 +
    // 3 = 19.
    expectNear(Blend(kit::WindowSkinColor(2), kClear, 50), ColumnX(0) - 56 + 3, RowY(1) - kWinH / 2 + 3,
               "frame 2 top-left");
    // x is 13 here: inside the full-width window, which starts at 12, but outside the one of frame
    // 2, which starts at 16.
    expectNear(kClear, ColumnX(0) - kWinW / 2 + 1, RowY(1) - kWinH / 2 + 3, "frame 2 is narrower");
}

// -- the information box --------------------------------------------------

struct Lit {
    int count = 0;
    // With nothing found, minX stays huge and maxX stays -1, values that the position checks would
    // accept. The pixel count has to be checked as well.
    int minX = 1 << 30, maxX = -1;
};
// Pixels of the text's grey (bright, near-equal channels) in the given rows.
Lit GreyText(const std::vector<uint8_t>& px, int top, int bottom) {
    Lit lit;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < static_cast<int>(kW); ++x) {
            const uint32_t c = gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            // The darkest channel must exceed 110 and the channels may differ by less than 24. A
            // grey of 200, 205, 198 counts; the clear colour, whose darkest channel is 32, does
            // not.
            if (std::min({r, g, b}) > 110 && std::max({r, g, b}) - std::min({r, g, b}) < 24) {
                ++lit.count;
                lit.minX = std::min(lit.minX, x), lit.maxX = std::max(lit.maxX, x);
            }
        }
    return lit;
}

TEST(FrontendGl, InformationBoxNoticesOneTwoLinesSqueezedAndFromTheRight) {
    std::u16string wide;
    // 240 units: the whole text fits a line record.
    for (int i = 0; i < 20; ++i) wide += u"Wide notice ";
    Frontend f(1280, 768, {u"Controller disconnected", u"Plug it back in", wide});
    if (!f.ok) GTEST_SKIP() << "no headless GL device";
    struct Case {
        const char* png;
        // Indices into the texts given to the Frontend, where -1 means no second line, and the
        // player side the box is shown for.
        int first, second, side;
    };
    const Case cases[] = {
        {"infobox_one_line.png", 0, -1, 0},
        {"infobox_two_lines.png", 0, 1, 0},
        {"infobox_squeezed.png", 2, -1, 0},
        {"infobox_side1.png", 0, -1, 1},
    };
    const float line = kdcs::GetMessageFont().LineHeight() * 0.7f;
    for (const Case& c : cases) {
        // A new scene for each case, so a box from an earlier one cannot be drawn into this
        // picture.
        CNextSceneManager head;
        // The side is global state, so it is set before the box is created and goes back to 0
        // after the loop.
        kdcs::GetKDCSInfo().playerSide = c.side;
        kdcs::scn::ZQInfoBox* box = kdcs::scn::ZQInfoBox::Create(nullptr, &head, 0, -2);
        auto* window = static_cast<ZQWindow*>(box->Window());
        box->Post(c.first, c.second, false);
        // Into the hold: the window's six frames and the 20-step slide.
        for (int i = 0; i < 40 && box->Phase() != 2; ++i) {
            // The box does not step its window, so both are stepped, in this order. The limit of
            // 40 ends the loop for a box that never reaches its hold, and the assert below then
            // reports it.
            box->Step();
            window->Step();
        }
        ASSERT_EQ(2, box->Phase()) << c.png;
        box->Step();
        window->Step();
        const std::vector<uint8_t> px = f.Frame(head, c.png);
        // The box is centred on y 200, so its top follows from its height, which differs between
        // one and two lines.
        const int top = 200 - static_cast<int>(box->Height() / 2);
        const Lit first = GreyText(px, top, top + static_cast<int>(line) + 1);
        EXPECT_GT(first.count, 40) << c.png << ": the first line's glyphs";
        if (c.side == 1)
            EXPECT_GT(first.minX, 640) << c.png << ": the box came in on the right";
        else
            EXPECT_LT(first.maxX, 1280 - 60) << c.png;
        // The band starts just below the first line's rows, so the two cannot share pixels. With a
        // line height of 28 the first band covers top to top + 28 and this one top + 30 to top +
        // 55.
        const Lit below = GreyText(px, top + static_cast<int>(line) + 2, top + static_cast<int>(2 * line));
        if (c.second >= 0)
            EXPECT_GT(below.count, 40) << c.png << ": the second line one scaled line lower";
        else
            EXPECT_EQ(0, below.count) << c.png << ": one line only";
        if (c.first == 2) {
            // An upper bound alone would also pass for a text squeezed far too much; the lower
            // bound shows that the width up to the cap is used.
            EXPECT_LE(first.maxX - first.minX, 1090) << c.png;
            EXPECT_GT(first.maxX - first.minX, 1000) << c.png << ": squeezed to the cap, not beyond";
        }
        // Both were created in the scene and both are deleted by hand, before the scene goes out
        // of scope.
        delete window;
        delete box;
    }
    kdcs::GetKDCSInfo().playerSide = 0;
}

}  // namespace
