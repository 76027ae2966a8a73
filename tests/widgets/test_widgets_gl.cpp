// Headless GL frames of the widget kit read back, every label in the kit's
// glyphs and every icon from the kit's button picture: a prompt bar of two
// rows, the message box in English (wrapped) and Japanese (not), the help
// bar with both guides, and the arrows at two frames of their loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "text/MessageData.h"
#include "battle/ButtonIcons.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "frontend/widgets/ButtonMessage.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/KeyCaps.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/Window.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/frontend/FrontendTestSupport.h"
#include "tests/frontend/MenuGl.h"
#include "tests/widgets/WidgetHarness.h"
#include "tools/mkbattle/BattleArt.h"

namespace {

// Frame size in pixels. Find clips to it and passes kW to PixelAt as the row width, so both must
// match the frames that gl.Frame returns. The tests lay out around its middle, 640 by 384.
constexpr uint32_t kW = 1280, kH = 768;
constexpr uint32_t kClear = 0xFF203040u;

// The menu device with the kit's button icons.
struct Gl : fetest::MenuGl {
    // Without a device the body returns before it touches graphic, so each test must check ok and
    // skip before it builds a harness on the device.
    Gl() : MenuGl({.name = "widgets", .clear = kClear, .sprites = 1024}) {
        if (!ok) return;
        const kit::Bytes icons = kit::ButtonIconsDds();
        SetButtonIconTexture(graphic.TexManager()->LoadFromMemory(icons.data(), icons.size(), "button.dds", false));
    }
    // A derived destructor runs before its base's, so the icon texture is given up while the
    // MenuGl part is still alive. It also runs after a constructor that returned early with no
    // icons loaded.
    ~Gl() { FreeButtonIcons(); }
};

// The starting bounds are inside out, so the first hit sets all four; both ends are inclusive.
// With count 0 they stay at 1 << 30 and -1, and two empty boxes compare equal, so test count
// before relying on the bounds.
struct Box {
    int count = 0;
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};
// Pixels passing test inside the rectangle, and their bounds.
Box Find(const std::vector<uint8_t>& px, int left, int top, int right, int bottom,
         const std::function<bool(uint32_t)>& test) {
    Box b;
    // Right and bottom are exclusive. The rectangle is clipped to the frame before the casts to
    // unsigned, so a caller may pass one that hangs over an edge; one wholly outside gives count
    // 0.
    for (int y = std::max(top, 0); y < std::min(bottom, static_cast<int>(kH)); ++y)
        for (int x = std::max(left, 0); x < std::min(right, static_cast<int>(kW)); ++x)
            if (test(gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y)))) {
                ++b.count;
                b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
            }
    return b;
}
// The glyphs' ink: bright and grey.
bool Ink(uint32_t c) {
    // All three channels must be above 170 and within 23 of each other. The clear colour's red is
    // 0x20, or 32, so bare background fails; so does a strongly tinted pixel, however bright.
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return std::min({r, g, b}) > 170 && std::max({r, g, b}) - std::min({r, g, b}) < 24;
}
// Letters drawn small: grey strokes over the dark window.
bool SmallInk(uint32_t c) {
    // Same spread as Ink with a lower floor, so whatever passes Ink passes here too. Small strokes
    // blend with what lies behind them and may not reach 170.
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return std::min({r, g, b}) > 80 && std::max({r, g, b}) - std::min({r, g, b}) < 24;
}
// The icon cells' blue fill.
bool IconFill(uint32_t c) {
    // Blue has to lead red by more than 25, which keeps a cap's white number out of the fill: 255
    // is not above 255 + 25.
    const int r = (c >> 16) & 0xFF, b = c & 0xFF;
    return b > r + 25 && b > 60;
}

// Distinct bands of rows holding ink.
int InkLines(const std::vector<uint8_t>& px, int left, int top, int right, int bottom) {
    int lines = 0;
    bool in = false;
    // Counts steps from an empty row to an inked one: ink, ink, blank, ink gives 2. Lines with no
    // blank row between them merge into one, and anything bright beside the text within left to
    // right counts as well.
    for (int y = top; y < bottom; ++y) {
        const bool row = Find(px, left, y, right, y + 1, Ink).count > 0;
        if (row && !in) ++lines;
        in = row;
    }
    return lines;
}

TEST(WidgetsGl, PromptBarOfTwoRowsWithAlignedColumns) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    // Declared after gl, so it is destroyed first, while the device it points to still exists. The
    // other tests keep the same order.
    wtest::Harness h(&gl.graphic);
    static const int32_t icons0[3] = {4, 5, 6}, icons1[2] = {7, 14};
    static const int32_t messages0[3] = {209, 210, 211}, messages1[2] = {212, 20};
    // Three prompts over two, numbered straight through below: 0 to 2 are the first row, 3 and 4
    // the second, so i % 3 is the column. The arrays are static because the local struct Bar may
    // not use automatic variables of the function around it.
    static const kdcs::scn::ButtonPromptRow rows[2] = {{3, messages0, icons0}, {2, messages1, icons1}};
    struct Bar final : kdcs::scn::CSButtonMessageTask {
        using CSButtonMessageTask::CSButtonMessageTask;
        void Setup() override {
            CreateWindow(8);
            Layout(640, 384, 20, rows, 2);
        }
    };
    auto* bar = new Bar(h.Manager(), &h.head, 0, 100);
    bar->Setup();
    bar->ChangeState(1);
    // State 3 is what the capture waits for; one more frame runs after it before the picture is
    // read.
    h.Until([&] { return bar->GetState() == 3; });
    h.Frame();
    const std::vector<uint8_t> px = gl.Frame(h.head, "prompt_bar.png");
    // 64 * 0.7 / 2 is 22.4, cut to 22, so each icon is searched in a 44 by 44 square and 300 of
    // its 1936 pixels must be blue.
    const int half = static_cast<int>(64 * 0.7f / 2);
    std::vector<Box> fills;
    for (int i = 0; i < 5; ++i) {
        const int cx = static_cast<int>(bar->Icon(i).GetX()), cy = static_cast<int>(bar->Icon(i).GetY());
        fills.push_back(Find(px, cx - half, cy - half, cx + half, cy + half, IconFill));
        EXPECT_GT(fills.back().count, 300) << "icon " << i << " drawn from the button picture";
        EXPECT_GT(Find(px, cx - 12, cy - 8, cx + 12, cy + 8, Ink).count, 20) << "icon " << i << "'s number";
        const int lx = static_cast<int>(bar->LabelX(i)), ly = static_cast<int>(bar->LabelY(i));
        // The shortest label, "OK", inks about 30 pixels at its small scale,
        // starting clear of its cap's rim.
        EXPECT_GT(Find(px, lx, ly, lx + bar->ColumnWidth(i % 3), ly + 16, SmallInk).count, 12) << "label " << i;
        // The three columns just left of the label must hold no bright ink. This uses Ink, not
        // SmallInk, so dimmer grey there is allowed.
        EXPECT_EQ(0, Find(px, lx - 3, ly, lx, ly + 16, Ink).count) << "label " << i << " touches its cap";
    }
    EXPECT_EQ(fills[0].minX, fills[3].minX) << "column 0 lines up";
    EXPECT_EQ(fills[1].minX, fills[4].minX) << "column 1 lines up";
    EXPECT_GT(fills[3].minY, fills[0].maxY) << "two rows";
}

TEST(WidgetsGl, MessageBoxInEnglishWrapsAndInJapaneseDoesNot) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    std::u16string english;
    // The sentence is 33 characters with its space, so sixteen make 528, enough to need the three
    // lines or more expected below.
    for (int i = 0; i < 16; ++i) english += u"The save data could not be read. ";
    const std::u16string japanese = u"セーブデータを読み込めませんでした。新たな道が開かれた";
    struct Case {
        int language;
        std::u16string text;
        const char* png;
    };
    for (const Case& c : {Case{1, english, "message_box_english.png"}, Case{0, japanese, "message_box_japanese.png"}}) {
        // A new harness for each case, so the language, the message table and the box of one case
        // don't carry into the next.
        wtest::Harness h(&gl.graphic, c.language, {{700, c.text}});
        auto* box = kdcs::scn::MessageBoxA::Create(h.Manager(), &h.head, 100, 7);
        box->ShowMessage(700, 0, 0, 640, 384);
        h.Until([&] { return box->GetState() == 2; });
        h.Frame();
        const std::vector<uint8_t> px = gl.Frame(h.head, c.png);
        const float line = kdcs::GetMessageFont().LineHeight();
        const int textTop = static_cast<int>(box->MainText().Y());
        const int lines = box->MainText().LineCount();
        // The band ends after the box's own line count, which keeps the answer buttons below out
        // of the ink and line counts.
        const int textBottom = textTop + static_cast<int>(line * static_cast<float>(lines));
        const Box text = Find(px, 0, textTop, kW, textBottom, Ink);
        EXPECT_GT(text.count, 200) << c.png;
        // Ties the layout to the picture: the lines the box reports must be the bands of ink
        // really drawn.
        EXPECT_EQ(lines, InkLines(px, 0, textTop, kW, textBottom)) << c.png;
        if (c.language == 1) {
            EXPECT_GE(lines, 3) << c.png;
            EXPECT_LE(text.maxX - text.minX, 1090) << c.png << ": wrapped at 1090 pixels";
            // The lower bound catches text broken much too early, which the 1090 limit alone would
            // let pass.
            EXPECT_GT(text.maxX - text.minX, 900) << c.png;
        } else {
            EXPECT_EQ(1, lines) << c.png << ": language 0 keeps its one line";
        }
        // The two answer buttons under the text: icons and labels.
        for (int i = 0; i < 2; ++i) {
            const int cx = static_cast<int>(box->Icon(i).GetX()), cy = static_cast<int>(box->Icon(i).GetY());
            EXPECT_GT(Find(px, cx - 30, cy - 30, cx + 30, cy + 30, IconFill).count, 800) << c.png << " icon " << i;
            const int lx = static_cast<int>(box->Label(i).X());
            EXPECT_GT(Find(px, lx, cy - 10, lx + 60, cy + 10, Ink).count, 30) << c.png << " label " << i;
        }
    }
}

TEST(WidgetsGl, HelpBarWithBothGuides) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    wtest::Harness h(&gl.graphic, 1, {{701, u"Choose a mode and press the button to start"}});
    auto* box = kdcs::menu::ZQTextBoxTask::Create(h.Manager(), &h.head, 0, 100, false);
    box->SetDefaults();
    box->SetMessage(701);
    box->Open(4, 2, 1);
    h.Until([&] { return box->IsOpen(); });
    h.Frame();
    const std::vector<uint8_t> px = gl.Frame(h.head, "help_bar.png");
    const int y = box->TextY();
    const Box text = Find(px, box->TextX(), y, box->TextX() + 700, y + 18, Ink);
    EXPECT_GT(text.count, 150) << "the typed message";
    // An inked pixel well right of TextX would mean that the first letters are absent or the text
    // is shifted.
    EXPECT_NEAR(box->TextX(), text.minX, 3);
    for (int s = 0; s < 2; ++s) {
        const auto& g = box->Guide(s);
        const int lx = static_cast<int>(g.label.X()), ly = static_cast<int>(g.label.Y());
        EXPECT_GT(Find(px, lx, ly, lx + static_cast<int>(g.label.Width()), ly + 18, Ink).count, 40) << "guide " << s;
        bool first = true;
        for (int j = 0; j < 4; ++j) {
            // A guide has four icon slots and may leave some unused. Skipping here also leaves
            // first set, so the word is compared with the first cap shown, even if slot 0 is
            // empty.
            if (!g.shown[j]) continue;
            const int cx = static_cast<int>(g.icons[j].GetX());
            // Searched from 600 to 690, taller than the band, so that a cap sticking out is seen;
            // a search cut to 620 and 670 could not fail the two checks below.
            const Box cap = Find(px, cx - 24, 600, cx + 24, 690, IconFill);
            EXPECT_GT(cap.count, 700) << "guide " << s << " icon " << j;
            // Inside the bar's frame (its inner band runs from 620 to 670).
            EXPECT_GE(cap.minY, 620) << "guide " << s << " icon " << j;
            EXPECT_LE(cap.maxY, 670) << "guide " << s << " icon " << j;
            if (first) {
                EXPECT_LE(lx + static_cast<int>(g.label.Width()) + 4, cap.minX) << "guide " << s << ": the word clear of its cap";
            }
            first = false;
        }
    }
    // With guide 0 the leftmost, keeping the ticker short of its word keeps it short of both
    // guides.
    EXPECT_LT(box->Guide(0).label.X(), box->Guide(1).label.X());
    // The ticker runs in the bar short of the guides: no letter under a word or cap.
    EXPECT_LE(box->ClipRight(), box->Guide(0).label.X());
    std::vector<uint8_t> later;
    for (int frame = 0; frame < 1000; ++frame) {
        // Taken before this pass's h.Frame(), so the picture shows the ticker after 150 steps of
        // the loop.
        if (frame == 150) later = gl.Frame(h.head, "help_bar_ticker.png");  // the first copy half out
        h.Frame();
        for (int copy = 0; copy < 2; ++copy)
            for (int i = 0; i < box->Typing(copy)->Count(); ++i) {
                // Positions are checked on each of the 1000 frames, pixels on one. ASSERT ends the
                // test at the first stray letter instead of repeating the failure for the frames
                // that follow.
                const auto& c = box->Typing(copy)->Character(i).scene;
                if (!c.IsEnabled()) continue;
                ASSERT_GE(c.x, 12.0f) << "frame " << frame;
                ASSERT_LE(c.x, box->ClipRight()) << "frame " << frame;
            }
    }
    const int clip = static_cast<int>(box->ClipRight());
    EXPECT_GT(Find(later, 0, box->TextY(), clip, box->TextY() + 18, Ink).count, 100) << "the ticker shows";
    EXPECT_EQ(0, Find(later, clip + 1, box->TextY(), static_cast<int>(box->Guide(0).label.X()) - 1, box->TextY() + 18, Ink).count)
        << "nothing between the ticker and the first guide";
}

// A row of guides for a screen's own prompt: up and down sharing one word,
// the confirm key with its own, and a guide of words alone, centred on its
// point; each word right of its cap and clear of the next guide, the caps
// drawn at their place. Hidden, the row draws nothing.
TEST(WidgetsGl, KeyCapGuideRowLaysCapsAndWordsOutCentred) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    wtest::Harness h(&gl.graphic, 1, {{702, u"Choose"}, {703, u"Confirm"}, {704, u"$ End"}});
    kdcs::scn::KeyCapGuideRow row;
    // The row is put into h.head and declared after h, so it is destroyed before the list it was
    // inserted in.
    row.Insert(&h.head, 100);
    // Message -1 gives this cap no word of its own, so it shares the one set for Down next to it.
    // In slot 3 the -1 is in the input's place instead, and no cap is shown.
    row.Set(0, InputBits::Up, -1, 0);
    row.Set(1, InputBits::Down, 702, 0);
    row.Set(2, InputBits::B, 703, 0);
    row.Set(3, -1, 704);
    constexpr float kCapScale = 44.0f / 64.0f, kWordScale = 1.5f;
    const float width = row.Place(640, 400, kCapScale, kWordScale);
    row.Show(true);
    h.Frame();
    const std::vector<uint8_t> px = gl.Frame(h.head, "guide_row.png");
    const auto& caps = row.Caps();
    ASSERT_EQ(4, row.Count());
    EXPECT_FALSE(caps.Cap(3).IsEnabled()) << "no cap for the words alone";
    float left[3], right[3];
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(caps.Cap(n).IsEnabled()) << n;
        // Width is in unscaled pixels, so the cap's scale is applied here, as the word's scale is
        // in end() below.
        const float half = static_cast<float>(caps.Width(n)) * kCapScale / 2;
        left[n] = caps.Cap(n).GetX() - half, right[n] = caps.Cap(n).GetX() + half;
        EXPECT_FLOAT_EQ(400, caps.Cap(n).GetY()) << n;
        // A 64 pixel cap at 44/64 is 44 high; centred on 400 its top edge is at 378, inside the
        // rows 376 to 379 searched.
        const Box rim = Find(px, static_cast<int>(left[n]), 376, static_cast<int>(right[n]), 380, Ink);
        EXPECT_GT(rim.count, 20) << "cap " << n << "'s top rim";
    }
    const auto end = [&](int n) {
        return row.Word(n).X() + kdcs::GetMessageFont().MeasureWidth(row.Word(n).Text()) * kWordScale;
    };
    // The row runs from the first cap's left edge to the end of the last word, and the width Place
    // returned must cover exactly that, half on each side of 640.
    EXPECT_NEAR(640 - width / 2, left[0], 1) << "the row centred";
    EXPECT_NEAR(640 + width / 2, end(3), 1) << "the row centred";
    EXPECT_LE(right[0], left[1]) << "up and down side by side";
    EXPECT_LT(left[1] - right[0], 8) << "up and down share the word";
    // Starts at 1 because slot 0 has no word, and stops before 3, which has no cap to stand clear
    // of.
    for (int n = 1; n < 3; ++n) {
        EXPECT_GE(row.Word(n).X(), right[n] + 4) << "word " << n << " clear of its cap";
        const int x0 = static_cast<int>(row.Word(n).X()), x1 = static_cast<int>(end(n));
        EXPECT_GT(Find(px, x0, 385, x1, 415, Ink).count, 30) << "word " << n;
    }
    EXPECT_LE(end(1) + 16, left[2]) << "the next guide stands apart";
    EXPECT_LE(end(2) + 16, row.Word(3).X()) << "the words alone stand apart";
    row.Show(false);
    // Hiding is followed by a frame before the picture is taken, and the whole width of the row's
    // band is searched.
    h.Frame();
    const std::vector<uint8_t> hidden = gl.Frame(h.head, "guide_row_hidden.png");
    EXPECT_EQ(0, Find(hidden, 0, 360, kW, 440, Ink).count) << "a hidden row draws nothing";
}

TEST(WidgetsGl, ArrowsAtTwoFramesOfTheirLoop) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    wtest::Harness h(&gl.graphic);
    auto* arrow = kdcs::scn::ZQItemArrow::Create(h.Manager(), &h.head, 0, 100);
    // The arrows stand half the spread to each side of x, at 540 and 740, so splitting the picture
    // at 640 parts them.
    arrow->x = 640, arrow->y = 384, arrow->spread = 200;
    arrow->Show();
    // Anything off the clear colour; the arrows fade to a faint grey.
    auto drawn = [](uint32_t c) { return !gfxtest::Near(kClear, c, 12); };
    struct Shot {
        Box left, right;
        uint32_t brightest = 0;  // red channel of the left arrow's brightest pixel
    };
    auto shoot = [&](const std::string& png) {
        const std::vector<uint8_t> px = gl.Frame(h.head, png);
        Shot s{Find(px, 0, 300, 640, 470, drawn), Find(px, 640, 300, kW, 470, drawn)};
        // Find serves as a plain walk over the pixels here: the test notes the highest red and
        // returns false, and the Box is dropped. Background counts too, so brightest does not fall
        // below the clear colour's 32.
        Find(px, 0, 300, 640, 470, [&](uint32_t c) {
            s.brightest = std::max(s.brightest, (c >> 16) & 0xFF);
            return false;
        });
        return s;
    };
    h.Frame();  // counter 1: at the spread, nearly opaque
    const Shot early = shoot("arrows_frame1.png");
    for (int i = 0; i < 19; ++i) h.Frame();
    // The drift and the fade below hold for this count alone, so a different one ends the test.
    ASSERT_EQ(20, arrow->Counter());  // drifted out 4 pixels, alpha 0.11
    const Shot late = shoot("arrows_frame20.png");
    // Asserted because the bounds of an empty Box would make the position checks meaningless.
    ASSERT_GT(early.left.count, 100);
    ASSERT_GT(early.right.count, 100);
    // The kit's triangle points 8 pixels out from its centre; the left one is mirrored.
    EXPECT_NEAR(640 - 100 - 8, early.left.minX, 2);
    EXPECT_NEAR(640 + 100 + 8, early.right.maxX, 2);
    // The triangle must still stand out when faint: white at alpha 0.11 over red 32 gives about
    // 57, which is 25 off the clear colour and past the tolerance of 12. The same 57 is under the
    // limit of 90 below.
    EXPECT_EQ(early.left.minX - 4, late.left.minX) << "drifted outward";
    EXPECT_EQ(early.right.maxX + 4, late.right.maxX);
    EXPECT_GT(early.brightest, 200u);
    EXPECT_LT(late.brightest, 90u) << "fading out";
    // The mask is set on an arrow already showing, without another Show(), and a frame runs before
    // each picture so that the change is drawn.
    arrow->mask = 2;
    h.Frame();
    const Shot right = shoot("arrows_mask2.png");
    EXPECT_EQ(0, right.left.count) << "mask 2: the right arrow alone";
    EXPECT_GT(right.right.count, 0);
    arrow->mask = 1;
    h.Frame();
    const Shot left = shoot("arrows_mask1.png");
    EXPECT_GT(left.left.count, 0) << "mask 1: the left arrow alone";
    EXPECT_EQ(0, left.right.count);
}

}  // namespace
