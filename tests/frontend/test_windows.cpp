// Window frames on the null device: six frames to open and six to close,
// the minimum size, the layers of the styles, the skin's checks, and the
// information box's queue, sizes and sides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/ModeInfo.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "frontend/widgets/InfoBox.h"
#include "frontend/widgets/Window.h"
#include "tests/frontend/FrontendTestSupport.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "tools/kit/TypeFace.h"

namespace {

using kdcs::scn::IWindow;
using kdcs::scn::ZQWindow;

// Shared by the window and information box tests. On the null device nothing is read back; the
// checks look at states, sizes, colours and enabled flags instead.
struct Windows : ::testing::Test {
    CNextGraphic graphic;
    CNextSceneManager head;
    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = 1280;
        init.renderHeight = 768;
        init.shadowSize = 64;
        ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init));
        ASSERT_TRUE(fetest::BuildKitSkin(&graphic));
    }
    void TearDown() override {
        // The skin is shared by all windows and was built on this device, so it is released before
        // the device.
        kdcs::scn::ReleaseWindowSkin();
        graphic.Release();
        NextShader::ReleasePool();
    }
    // The test owns the window: it advances it by calling Step and deletes it itself.
    static ZQWindow* Make(CNextScene* scene, int style, int direction = 0) {
        return static_cast<ZQWindow*>(ZQWindow::Create(nullptr, scene, 100, style, direction));
    }
    // Counts the steps until the state is reached, or answers -1 after 20. It steps before it
    // looks, so a window already in that state still takes at least one step.
    static int StepsTo(ZQWindow* w, int state) {
        for (int n = 1; n <= 20; ++n) {
            w->Step();
            if (w->state == state) return n;
        }
        return -1;
    }
};

TEST_F(Windows, SixFramesToOpenAndSixToCloseEvenWhenNeverOpened) {
    for (int direction : {0, 1}) {
        ZQWindow* w = Make(&head, 0, direction);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(kdcs::scn::kWindowClosed, w->state);
        // Close on a window that never opened still leaves the closed state and runs the full six
        // frames; had it stayed closed, the count would be 1.
        w->Close();
        EXPECT_EQ(6, StepsTo(w, kdcs::scn::kWindowClosed)) << "never opened, direction " << direction;
        w->OpenAt(640, 384, 300, 200);
        EXPECT_EQ(6, StepsTo(w, kdcs::scn::kWindowOpen)) << "direction " << direction;
        EXPECT_EQ(300, w->Current().width);
        w->Close();
        EXPECT_EQ(6, StepsTo(w, kdcs::scn::kWindowClosed)) << "direction " << direction;
        for (int i = 0; i < w->PieceCount(); ++i) EXPECT_FALSE(w->Piece(i).IsEnabled());
        EXPECT_FALSE(w->Background().IsEnabled());
        delete w;
    }
}

TEST_F(Windows, OpeningWidensFromTheMinimumAndFadesInAcross) {
    ZQWindow* w = Make(&head, 0);
    // The odd width of 301 shows that only the moving frames are raised to an even width, while
    // the target is kept as given.
    w->OpenAt(640, 384, 301, 200);
    EXPECT_EQ(302, w->Target().width + 1) << "the target keeps its odd width";
    std::vector<int> widths;
    std::vector<uint32_t> alphas;
    for (int i = 0; i < 6; ++i) {
        w->Step();
        widths.push_back(w->Current().width);
        alphas.push_back(w->Piece(0).GetColor(0) >> 24);
    }
    // counter 0..4: min + (int)(((1 - t^4) x 0.3 + 0.7) x (301 - 48)), raised to even; then the target.
    EXPECT_EQ((std::vector<int>{226, 270, 292, 300, 300, 301}), widths);
    // 1 - t in steps of a fifth, times 255 truncated.
    EXPECT_EQ((std::vector<uint32_t>{0, 50, 101, 153, 204, 255}), alphas);
    delete w;

    ZQWindow* down = Make(&head, 0, 1);
    down->OpenAt(640, 384, 300, 201);
    down->Step();
    // Unlike the width, which is already at seven tenths of its way on the first frame, the height
    // starts at the bare minimum of 48.
    EXPECT_EQ(48u, static_cast<uint32_t>(down->Current().height)) << "the height grows from the minimum";
    EXPECT_EQ(255u, down->Piece(0).GetColor(0) >> 24) << "direction 1 never fades";
    delete down;
}

TEST_F(Windows, SmallRectanglesAreRaisedToTheCornersAndNoStretchIsNegative) {
    ZQWindow* w = Make(&head, 0);
    EXPECT_EQ(48, w->MinimumWidth()) << "two 24-pixel corners";
    EXPECT_EQ(48, w->MinimumHeight());
    // Unraised, the part between the corners would be 10 - 48 = -38 wide and its piece would get a
    // negative scale; at 48 it is exactly 0.
    w->SetRect(100, 100, 10, 5);
    EXPECT_EQ(48, w->Target().width);
    EXPECT_EQ(48, w->Target().height);
    for (int i = 0; i < w->PieceCount(); ++i) {
        EXPECT_GE(w->Piece(i).GetScaleX(), 0.0f) << "piece " << i;
        EXPECT_GE(w->Piece(i).GetScaleY(), 0.0f) << "piece " << i;
    }
    delete w;
}

TEST_F(Windows, StylesShowTheirLayersOnly) {
    struct Case {
        int style;
        int title;
        int shown;  // pieces enabled once open
        bool titleSquare;
    };
    // Style 1 with title 7 gains three pieces, 8 + 3 = 11, and the title square. With 494 the same
    // style shows only its eight frame pieces and no square.
    const Case cases[] = {
        {0, 494, 8, false}, {1, 494, 8, false}, {1, 7, 11, true}, {3, 494, 6, false},
        {5, 494, 0, false}, {8, 494, 8, false}, {42, 494, 8, false} /* clamped to 8 */,
    };
    for (const Case& c : cases) {
        ZQWindow* w = Make(&head, c.style);
        w->SetTitle(c.title);
        w->OpenAt(640, 384, 300, 200);
        StepsTo(w, kdcs::scn::kWindowOpen);
        int shown = 0;
        for (int i = 0; i < w->PieceCount(); ++i) shown += w->Piece(i).IsEnabled();
        EXPECT_EQ(c.shown, shown) << "style " << c.style << " title " << c.title;
        EXPECT_EQ(c.titleSquare, w->TitleSquare().IsEnabled()) << "style " << c.style << " title " << c.title;
        delete w;
    }
    ZQWindow* hidden = Make(&head, 1);
    hidden->SetTitle(7);
    hidden->SetTitleVisible(false);
    hidden->OpenAt(640, 384, 300, 200);
    StepsTo(hidden, kdcs::scn::kWindowOpen);
    EXPECT_FALSE(hidden->TitleSquare().IsEnabled()) << "a hidden title shows no title parts";
    delete hidden;
}

TEST_F(Windows, BadSkinsAreRefusedAndWindowsThenHaveNoFrame) {
    using kit::Bytes;
    const Bytes picture = kit::WindowSkinPicture().ToDds();
    std::vector<MenuComposeRect> rects;
    // Entries are numbered from 1 but the vector starts at 0, so rects[7] below is entry 8 and
    // rects[3] is entry 4.
    for (uint32_t e = 1; e <= kit::kWindowSkinEntries; ++e) rects.push_back(kit::WindowSkinRect(e));
    // A skin pack is a blob of two parts in this order: the picture, then the list of rectangles.
    // The bad cases change one thing at a time.
    auto pack = [&](std::vector<MenuComposeRect> r) { return kit::MakeBlob({picture, kit::WriteMenuComposeList(r)}); };
    std::vector<MenuComposeRect> short22(rects.begin(), rects.end() - 1), thin = rects, outside = rects;
    thin[7].width = 2;
    outside[3].x = 250;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"22 entries", pack(short22)},
        {"a piece 2 texels wide", pack(thin)},
        {"a piece outside the picture", pack(outside)},
        {"no compose list", kit::MakeBlob({picture})},
        {"not a pack", Bytes(64, 0x5A)},
    };
    for (const Case& c : cases) {
        Bytes b = c.bytes;
        EXPECT_FALSE(kdcs::scn::BuildWindowSkin(&graphic, b.data(), b.size())) << c.what;
        // SetUp had built a good skin, so this also shows that a refused build does not leave the
        // earlier one in use.
        EXPECT_FALSE(kdcs::scn::GetWindowSkin().valid) << c.what;
        ZQWindow* w = Make(&head, 0);
        // A window made without a valid skin has no pieces, so loops over them do nothing, while
        // its timing and background go on as usual.
        EXPECT_EQ(0, w->PieceCount()) << c.what;
        w->OpenAt(640, 384, 300, 200);
        EXPECT_EQ(6, StepsTo(w, kdcs::scn::kWindowOpen)) << c.what << ": it still opens";
        EXPECT_TRUE(w->Background().IsEnabled()) << c.what << ": the square still shows";
        delete w;
    }
    // After the refusals a good skin can be built again in the same run.
    EXPECT_TRUE(fetest::BuildKitSkin(&graphic));
}

// -- the information box --------------------------------------------------

struct InfoBoxes : Windows {
    std::unique_ptr<fetest::Messages> messages;
    kdcs::scn::ZQInfoBox* box = nullptr;
    void SetUp() override {
        Windows::SetUp();
        std::u16string wide;
        // 40 times 12 characters makes 480, far wider than the box may grow, so this notice has to
        // be squeezed.
        for (int i = 0; i < 40; ++i) wide += u"Wide notice ";
        messages = std::make_unique<fetest::Messages>(nullptr, std::vector<std::u16string>{
                                                                   u"First notice", u"Second line", wide, u"Urgent"});
        // The side is global state. It is set to 0 here and again in TearDown, so a test that
        // switches to side 1 does not affect the next one.
        kdcs::GetKDCSInfo().playerSide = 0;
        box = kdcs::scn::ZQInfoBox::Create(nullptr, &head, 0, -2);
        ASSERT_NE(nullptr, box);
    }
    void TearDown() override {
        // The box and its window are deleted separately, and the window first, because it is
        // reached through the box. The test for null covers a SetUp that stopped before the box
        // was made.
        if (box) delete box->Window();
        delete box;
        messages.reset();
        kdcs::GetKDCSInfo().playerSide = 0;
        Windows::TearDown();
    }
    // Steps until the box shows a notice; answers the number shown.
    int NextShown() {
        // A notice counts as new only once phase 0 has been seen and phase 1 follows. Without the
        // idle flag, a notice still on show from the previous call would be reported again. The
        // answer is -100 after 400 steps, which is no message number.
        bool idle = box->Phase() == 0;
        for (int i = 0; i < 400; ++i) {
            box->Step();
            // The window is stepped by hand along with the box, as no task manager runs here.
            static_cast<ZQWindow*>(box->Window())->Step();
            idle |= box->Phase() == 0;
            if (idle && box->Phase() == 1) return box->CurrentFirst();
        }
        return -100;
    }
};

TEST_F(InfoBoxes, OneAndTwoLineNoticesAndTheSqueezeToTheWidestLine) {
    const float lineHeight = kdcs::GetMessageFont().LineHeight();
    // The second number is the lower line's message; -1 leaves the notice with one line.
    box->Post(0, -1, false);
    ASSERT_EQ(0, NextShown());
    EXPECT_FLOAT_EQ(lineHeight * 0.7f, box->Height());
    EXPECT_FLOAT_EQ(0.7f * kdcs::GetMessageFont().MeasureWidth(u"First notice"), box->Width());
    box->Hide();
    box->Post(0, 1, false);
    ASSERT_EQ(0, NextShown());
    // The lower line doubles the height; each line takes the font's line height times 0.7.
    EXPECT_FLOAT_EQ(lineHeight * 0.7f * 2, box->Height());
    box->Hide();
    box->Post(2, -1, false);
    ASSERT_EQ(2, NextShown());
    // The width stops at 1090, and the longer text is fitted by narrowing it across, so only the
    // horizontal scale drops below 1.
    EXPECT_FLOAT_EQ(1090.0f, box->Width());
    EXPECT_LT(box->TextScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(1.0f, box->TextScaleY()) << "the vertical scale stays 0.7";
}

TEST_F(InfoBoxes, EachSideEntersFromItsOwnEdge) {
    box->Post(0, -1, false);
    ASSERT_EQ(0, NextShown());
    EXPECT_EQ(1, box->Side());
    EXPECT_LT(box->X(), 0.0f) << "side 0 starts off the left edge";
    box->Hide();
    // The side is changed after the box was created, and the next notice follows it, so it is read
    // afresh and not fixed at creation.
    kdcs::GetKDCSInfo().playerSide = 1;
    box->Post(0, -1, false);
    ASSERT_EQ(0, NextShown());
    EXPECT_EQ(-1, box->Side());
    EXPECT_GT(box->X(), 1280.0f) << "side 1 starts off the right edge";
}

TEST_F(InfoBoxes, UrgentNoticesGoNextAndAFullQueueDropsThe64th) {
    box->Post(0, -1, false);
    box->Post(1, -1, false);
    // No step has run yet, so all three are still waiting and the urgent one, posted last, can
    // pass both others. Those keep their order, 0 then 1.
    box->Post(3, -1, true);
    EXPECT_EQ(3, NextShown()) << "the urgent notice first";
    EXPECT_EQ(0, NextShown());
    EXPECT_EQ(1, NextShown());
    box->Hide();
    for (int i = 0; i < 64; ++i) box->Post(i % 2, -1, false);
    // The queue holds 63 waiting notices, so of the 64 posts only the last is lost.
    EXPECT_EQ(63, box->Waiting()) << "the 64th post is dropped, not the queue emptied";
    box->Post(3, -1, true);
    EXPECT_EQ(63, box->Waiting()) << "an urgent post into a full queue is dropped too";
    // Message 0 was the first of the refill. Had the urgent post been let in, this would be 3.
    EXPECT_EQ(0, NextShown());
}

}  // namespace
