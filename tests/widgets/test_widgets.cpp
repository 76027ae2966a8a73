// The widget kit on no device, driven frame by frame through the menu input
// records: the message box's answers, the prompt bar's columns, the help
// bar's typing, guides and ticker, the list menu's cursor and values, the
// join prompt and the leaderboard's cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text/BitmapFont.h"
#include "app/GameServices.h"
#include "text/MessageData.h"
#include "frontend/widgets/NowLoading.h"
#include "frontend/FrontendModules.h"
#include "frontend/widgets/ButtonMessage.h"
#include "frontend/widgets/EzMenu.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/ScoreBoard.h"
#include "frontend/widgets/TextBox.h"
#include "frontend/widgets/Window.h"
#include "tests/frontend/FrontendTestSupport.h"
#include "tests/widgets/WidgetHarness.h"

namespace {

using kdcs::scn::MessageBoxA;
using wtest::Bit;
using wtest::Harness;
using wtest::Sounds;

// These are bit numbers and go through Bit() to become a mask. The kUp to kRight constants further
// down are already masks, so the two kinds must not be mixed.
constexpr int kConfirm = 6, kBack = 5, kStart = 14;

// -- message box ------------------------------------------------------------

MessageBoxA* ShowBox(Harness& h, int row, int device, const char16_t* text = u"Save the game?") {
    MessageBoxA* box = MessageBoxA::Create(h.Manager(), &h.head, -2, 7);
    EXPECT_NE(nullptr, box);
    EXPECT_EQ(0, box->GetResult()) << "idle";
    box->Show(text, row, device, 640, 384);
    // The result is 5 as soon as Show returns, before a frame has run. State 2 takes some frames
    // to come, and a press is only worth sending once it is reached.
    EXPECT_EQ(5, box->GetResult());
    EXPECT_GT(h.Until([&] { return box->GetState() == 2; }), 0);
    EXPECT_EQ(2, box->GetState()) << "waiting";
    return box;
}

// Results seen from the frame of the press on, until the box is idle again.
std::vector<int> ResultsAfterPress(Harness& h, MessageBoxA* box, int device, int bit) {
    // One mask for each of four pads, so device must be 0 to 3. The 5 that lets a box take any pad
    // is a setting of the box and would index past the end here.
    uint32_t masks[4] = {};
    masks[device] = Bit(bit);
    h.Frame(masks[0], masks[1], masks[2], masks[3]);
    // The first result is read after the frame that carries the press, and thirty more follow with
    // nothing held, so the list has 31 entries and also covers the frames after the answer.
    std::vector<int> seen{box->GetResult()};
    for (int i = 0; i < 30; ++i) {
        h.Frame();
        seen.push_back(box->GetResult());
    }
    return seen;
}

// For confirm on row 0 the list of results must look like 5, 5, 5, 5, ... 1, 0, 0, ... A caller
// that polls once a frame thus sees the answer exactly once.
TEST(MessageBox, AnswersAsBusyThenOneFrameOfTheAnswerThenZero) {
    struct Case {
        // Row and device are given to Show, while pressDevice is the pad that is pressed. They
        // differ only for the box that takes any pad. The last field is the bank entry that must
        // be heard.
        int row, device, pressDevice, bit, answer, sound;
    };
    const Case cases[] = {
        {0, 0, 0, kConfirm, 1, 3}, {0, 0, 0, kBack, 2, 1}, {1, 2, 2, kConfirm, 3, 3},
        {2, 1, 1, kStart, 4, 3},   {0, 5, 3, kConfirm, 1, 3},  // device 5 takes any pad
    };
    for (const Case& c : cases) {
        // Each case has its own harness, so no box, held button or sound from the case before can
        // reach this one.
        Harness h;
        MessageBoxA* box = ShowBox(h, c.row, c.device);
        const std::vector<int> seen = ResultsAfterPress(h, box, c.pressDevice, c.bit);
        const std::string what = "row " + std::to_string(c.row) + " bit " + std::to_string(c.bit);
        const auto first = std::find(seen.begin(), seen.end(), c.answer);
        ASSERT_NE(first, seen.end()) << what;
        // At least four busy results have to come before the answer, so an answer handed out
        // straight on the press would fail here.
        EXPECT_GT(first - seen.begin(), 3) << what << ": busy while the window closes";
        EXPECT_TRUE(std::all_of(seen.begin(), first, [](int r) { return r == 5; })) << what;
        EXPECT_EQ(1, std::count(seen.begin(), seen.end(), c.answer)) << what << ": the answer stands one frame";
        EXPECT_TRUE(std::all_of(first + 1, seen.end(), [](int r) { return r == 0; })) << what;
        // The whole list is compared, so a second sound during the closing frames would fail as
        // well as a wrong one.
        EXPECT_EQ(std::vector<int32_t>{c.sound}, Sounds()) << what;
        EXPECT_TRUE(box->IsClosed()) << what;
    }
}

TEST(MessageBox, IgnoresOtherDevicesLockedInputAndTheButtonlessRowUntilClose) {
    {
        Harness h;
        MessageBoxA* box = ShowBox(h, 0, 0);
        // Each press is followed by an empty frame, so the buttons are pressed afresh five times
        // and not held once. Pads 1 and 2 press here while the box listens to pad 0.
        for (int i = 0; i < 5; ++i) h.Frame(0, Bit(kConfirm), Bit(kBack), 0), h.Frame();
        EXPECT_EQ(5, box->GetResult()) << "device 0 alone answers";
    }
    {
        Harness h;
        MessageBoxA* box = ShowBox(h, 0, 0);
        // The lock is set after the box has reached its waiting state, so the lock alone, and not
        // the opening animation, keeps the presses out.
        box->SetInputLocked(true);
        for (int i = 0; i < 5; ++i) h.Frame(Bit(kConfirm)), h.Frame();
        EXPECT_EQ(5, box->GetResult()) << "locked input is not read";
        EXPECT_TRUE(box->Label(0).IsEnabled() && box->Label(1).IsEnabled()) << "the buttons still show";
        EXPECT_TRUE(Sounds().empty());
    }
    {
        Harness h;
        MessageBoxA* box = ShowBox(h, 3, 0);
        EXPECT_EQ(0, box->ButtonCount());
        // All three answering buttons go down together, which covers the answers of rows 0 to 2 in
        // one press.
        for (int i = 0; i < 5; ++i) h.Frame(Bit(kConfirm) | Bit(kBack) | Bit(kStart)), h.Frame();
        EXPECT_EQ(5, box->GetResult()) << "row 3 has no button to answer with";
        // With no button on the row, Close is what ends the box. The result must then go from 5 to
        // 0 without passing through 1 to 4, or a caller would take the closing for an answer.
        box->Close();
        std::vector<int> seen;
        for (int i = 0; i < 20; ++i) h.Frame(), seen.push_back(box->GetResult());
        EXPECT_EQ(0, seen.back());
        EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](int r) { return r >= 1 && r <= 4; }));
    }
    {
        // Closed before the window has opened: it closes all the same.
        Harness h;
        MessageBoxA* box = MessageBoxA::Create(h.Manager(), &h.head, -2, 7);
        box->Show(u"x", 0, 0, 640, 384);
        // No frame runs between Show and Close, so the request arrives before the window has begun
        // to open and has to be remembered until it can be carried out.
        box->Close();
        h.Until([&] { return box->GetResult() == 0; }, 30);
        EXPECT_EQ(0, box->GetResult());
        EXPECT_EQ(4, box->GetState());
    }
}

// The height of the box follows from the number of lines, so the line count is checked both for
// line feeds in the text and for those that wrapping adds.
TEST(MessageBox, HeightCountsLineFeedsAndEnglishWrapsAt1090) {
    Harness h;
    MessageBoxA* box = MessageBoxA::Create(h.Manager(), &h.head, -2, 7);
    BitmapFont& font = kdcs::GetMessageFont();
    const float line = font.LineHeight();
    box->Show(u"one\ntwo\nthree", 1, 0, 640, 384);
    EXPECT_EQ(3, box->MainText().LineCount());
    // Three lines and the button row; the text's top is half that above y.
    const float buttons = std::max(line, 32.0f);
    // The block of text and buttons is centred on y. With a line height of 30 it is 3 * 30 + 32 =
    // 122 high, and the text starts at 384 - 61 = 323.
    EXPECT_FLOAT_EQ(384.0f - (3 * line + buttons) / 2, box->MainText().Y());
    std::u16string longText;
    // Forty times 15 characters make 600 with no line feed among them. That is several lines at
    // 1090 pixels, yet with the added feeds it stays below the 1023 units the text buffer holds,
    // so nothing is cut off before the comparison below.
    for (int i = 0; i < 40; ++i) longText += u"wrapping words ";
    box->Show(longText.c_str(), 3, 0, 640, 384);
    const std::u16string shown = box->MainText().Text();
    EXPECT_GT(box->MainText().LineCount(), 2);
    size_t start = 0;
    while (start < shown.size()) {
        // On the last line find returns npos, which min turns into the length of the text. Start
        // then lands one past the end and the loop stops.
        const size_t end = std::min(shown.find(u'\n', start), shown.size());
        const std::u16string one = shown.substr(start, end - start);
        // Wrapping removes nothing, so the space at which a line was broken may still stand at its
        // end. One space of extra width is allowed for it.
        EXPECT_LE(font.MeasureWidth(one.c_str()), 1090.0f + font.MeasureWidth(u" ")) << "a line runs past the wrap";
        start = end + 1;
    }
    // Taking the line feeds out must give back the input exactly, which shows that no space was
    // swallowed and no word was cut.
    std::u16string unwrapped = shown;
    unwrapped.erase(std::remove(unwrapped.begin(), unwrapped.end(), u'\n'), unwrapped.end());
    EXPECT_EQ(longText, unwrapped) << "wrapping only adds line feeds";
    kdcs::GetKDCSInfo().language = 0;
    // The text goes through Show again after the language changes, since the wrapping is done when
    // the text is set.
    box->Show(longText.c_str(), 3, 0, 640, 384);
    EXPECT_EQ(longText, std::u16string(box->MainText().Text())) << "language 0 is not wrapped";
}

// Boxes come from two places, the storage task and the menu services. Both must be of the concrete
// class, which the casts check, and the two must be separate objects with their own window
// priorities.
TEST(MessageBox, TheStorageTaskAndTheApplicationGetRealBoxes) {
    Harness h;
    // Registration comes before the storage task and the box are created, because both creations
    // are expected to give the registered kind of box.
    RegisterFrontendModules();
    kdcs::mc::MCTask* storage = kdcs::mc::MCTask::Create(h.Manager(), &h.head, 0);
    ASSERT_NE(nullptr, storage);
    auto* own = dynamic_cast<MessageBoxA*>(storage->MessageBox());
    ASSERT_NE(nullptr, own) << "the storage task's own box";
    EXPECT_EQ(24, own->Window()->GetPriority());
    CNextTask* global = GetMenuServices().CreateMessageBox(h.Manager(), &h.head, -2, 7);
    auto* box = dynamic_cast<MessageBoxA*>(global);
    ASSERT_NE(nullptr, box);
    EXPECT_NE(static_cast<CNextTask*>(own), global);
    EXPECT_EQ(-2, box->Window()->GetPriority());
    box->Show(u"Saved", 1, 5, 640, 384);
    h.Until([&] { return box->GetState() == 2; });
    h.Frame(0, 0, Bit(kConfirm));
    // The answer stands for one frame only, so the wait stops at the first result other than 5.
    // Running a fixed number of frames instead would most likely read the 0 that follows.
    h.Until([&] { return box->GetResult() != 5; });
    EXPECT_EQ(3, box->GetResult()) << "row 1 answers OK from any pad";
    // The services are set outside the harness and would outlast it, so they are cleared before
    // the next test.
    SetMenuServices(nullptr);
}

TEST(UnicodeDisp, CopiesAndWrapsKeepTheirTerminatorInTheBuffer) {
    Harness h;
    kdcs::scn::UnicodeDisp disp;
    disp.SetFont(&kdcs::GetMessageFont());
    const std::u16string huge(3000, u'a');
    disp.SetText(huge.c_str());
    // Of 3000 units 1023 remain, which leaves the last of 1024 places for the terminator.
    EXPECT_EQ(1023u, std::u16string(disp.Text()).size());
    std::u16string words;
    while (words.size() < 2000) words += u"ab ";
    // Every word wants a line feed before it at a wrap width of 1 pixel.
    disp.SetText(words.c_str(), 1.0f, 1.0f);
    const std::u16string out = disp.Text();
    // Here the text grows while it is wrapped. Every three units of a word and its space gain a
    // line feed, so the limit has to hold for the output and not just for the input.
    EXPECT_EQ(1023u, out.size()) << "line feeds stop at the buffer's end";
    // Four units a word fit about 255 times into 1023, so more than 200 feeds show that wrapping
    // went on close to the end of the buffer.
    EXPECT_GT(std::count(out.begin(), out.end(), u'\n'), 200);
    // A null text leaves an empty string, so the long text from before must not show through.
    disp.SetText(nullptr, 100.0f);
    EXPECT_EQ(0, disp.Text()[0]);
}

// -- prompt bar ---------------------------------------------------------------

class TwoRowBar final : public kdcs::scn::CSButtonMessageTask {
public:
    using CSButtonMessageTask::CSButtonMessageTask;
    void Setup() override {
        CreateWindow(8);
        // The 20 is the space before, between and after the columns, which the test counts four
        // times for three columns.
        Layout(640, 600, 20, rows_, 2);
    }
    // The task deletes itself here, after giving back its window. It therefore has to be made with
    // new, and the test must not delete it.
    void OnDead() override {
        ReleaseWindow();
        delete this;
    }
    static constexpr int32_t kIcons0[3] = {4, 5, 6}, kIcons1[2] = {7, 14};
    // Messages pair with icons by position. The -1 gives the third prompt an icon but no label, so
    // its column is as wide as the icon alone.
    static constexpr int32_t kMessages0[3] = {209, 210, -1}, kMessages1[2] = {212, 20};
    // The first number of a row is the length of both its arrays and has to change with them.
    // Prompts are numbered on through the rows, so the second row starts at prompt 3.
    kdcs::scn::ButtonPromptRow rows_[2] = {{3, kMessages0, kIcons0}, {2, kMessages1, kIcons1}};
};

TEST(PromptBar, ColumnsLineUpAcrossRowsAndWidenForTheLongerLabel) {
    Harness h;
    auto* bar = new TwoRowBar(h.Manager(), &h.head, 0, 100);
    bar->Setup();
    ASSERT_EQ(5, bar->PromptCount());
    ASSERT_EQ(3, bar->ColumnCount());
    BitmapFont& font = kdcs::GetMessageFont();
    auto label = [&](int n) { return font.MeasureWidth(kdcs::GetUnicodeMessage(n)) * 0.65f; };
    const float icon = 64 * 0.7f;
    const float gap = kdcs::scn::CSButtonMessageTask::kCapLabelGap;
    // The sum is cut to a whole number once, at the end, so the expected value must not round its
    // parts. The column without a label shows it: 64 * 0.7 = 44.8 becomes 44.
    EXPECT_EQ(static_cast<int>(icon + gap + std::max(label(209), label(212))), bar->ColumnWidth(0));
    EXPECT_EQ(static_cast<int>(icon + gap + std::max(label(210), label(20))), bar->ColumnWidth(1));
    EXPECT_EQ(static_cast<int>(icon), bar->ColumnWidth(2)) << "an icon without a label";
    EXPECT_EQ(20 + bar->ColumnWidth(0) + 20 + bar->ColumnWidth(1) + 20 + bar->ColumnWidth(2) + 20,
              bar->ContentWidth());
    for (int k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(bar->Icon(k).GetX(), bar->Icon(3 + k).GetX()) << "column " << k;
        EXPECT_FLOAT_EQ(bar->LabelX(k), bar->LabelX(3 + k));
        EXPECT_GT(bar->Icon(3 + k).GetY(), bar->Icon(k).GetY()) << "the second row lies lower";
    }
    bar->ChangeState(1);
    h.Until([&] { return bar->GetState() == 3; });
    EXPECT_TRUE(bar->IsOpen());
    h.Frame();
    // Five prompts less the one with message -1 leave four labels.
    EXPECT_EQ(4, bar->Text().LineCount()) << "labels of numbers above 0 only";
    bar->ChangeState(4);
    h.Until([&] { return bar->GetState() == 0; });
    EXPECT_FALSE(bar->IsOpen());
    EXPECT_EQ(kdcs::scn::kWindowClosed, bar->Window()->state);
}

// -- help bar -------------------------------------------------------------------

kdcs::menu::ZQTextBoxTask* OpenHelp(Harness& h, int message, int kind = 4, float speed = 1.5f) {
    auto* box = kdcs::menu::ZQTextBoxTask::Create(h.Manager(), &h.head, 0, 100, false);
    // The defaults come first, so that whatever they reset is set again by the calls below. Speed
    // and message are both in place before Open starts the box.
    box->SetDefaults();
    box->SetTypingSpeed(speed);
    box->SetMessage(message);
    box->Open(kind, 0, 1);
    return box;
}

TEST(HelpBar, TypesOneAndAHalfCharactersAFrameAndStartsLineTwoOneFontSizeLower) {
    Harness h(nullptr, 1, {{600, u"abcdefghij\nklmnopqrstuvwxyz"}});
    auto* box = OpenHelp(h, 600);
    kdcs::menu::ZQFontCharaTaskManager* typing = box->Typing(0);
    std::vector<int> started;
    for (int i = 0; i < 8; ++i) h.Frame(), started.push_back(typing->Started());
    // The count is 1.5 times the frames since the first, rounded up: 1.5 gives 2, 3 stays 3, 4.5
    // gives 5, and the eighth frame has 10.5, which gives 11.
    EXPECT_EQ((std::vector<int>{0, 2, 3, 5, 6, 8, 9, 11}), started);
    h.Until([&] { return typing->GetState() == 3; });
    const auto& a = typing->Character(0).scene;
    // The line feed takes an index of its own. The letters a to j are 0 to 9, the feed is 10, and
    // k is therefore 11.
    const auto& k = typing->Character(11).scene;
    EXPECT_FLOAT_EQ(a.x, k.x) << "line 2 starts at the base x";
    // Lines are set apart by the glyph size here, whereas the message box counts in the font's
    // line height.
    EXPECT_FLOAT_EQ(a.y + kdcs::GetMessageFont().GlyphSize(), k.y);
    EXPECT_FLOAT_EQ(static_cast<float>(box->TextX()), a.x);
}

TEST(HelpBar, EmptyOrNoMessageOpensWithTheGuidesAndTheTickerKeepsItsCopiesApart) {
    // There are two ways to have nothing to type: no message at all, and a message that exists but
    // is empty. Neither may leave the bar waiting for a last character.
    for (int message : {-1, 601}) {
        Harness h(nullptr, 1, {{601, u""}});
        auto* box = OpenHelp(h, message);
        h.Until([&] { return box->IsOpen(); }, 60);
        EXPECT_TRUE(box->IsOpen()) << "message " << message << " has nothing to type";
        EXPECT_TRUE(box->Guide(0).label.IsEnabled());
    }
    Harness h(nullptr, 1, {{602, u"A help line that runs as a ticker"}});
    auto* box = OpenHelp(h, 602);
    h.Until([&] { return box->IsOpen(); });
    ASSERT_TRUE(box->IsOpen());
    // Guide kind 4: set 0 first, then set 1.
    const auto& g0 = box->Guide(0);
    const auto& g1 = box->Guide(1);
    EXPECT_EQ(0, g0.set);
    EXPECT_EQ(1, g1.set);
    EXPECT_EQ(std::u16string(kdcs::GetUnicodeMessage(20)), g0.label.Text());
    EXPECT_EQ(std::u16string(kdcs::GetUnicodeMessage(21)), g1.label.Text());
    EXPECT_LT(g0.label.X() + g0.label.Width(), g1.label.X());
    // Each mask bit shows the icon at the same position. 5 is binary 0101 and shows icons 0 and 2;
    // 10 is 1010 and shows 1 and 3.
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), std::vector<int>(g0.shown, g0.shown + 4)) << "mask 5";
    EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), std::vector<int>(g1.shown, g1.shown + 4)) << "mask 10";
    auto* first = box->Typing(0);
    auto* second = box->Typing(1);
    const float start = first->BaseX();
    int frames = 0;
    while (first->BaseX() == start && frames < 100) h.Frame(), ++frames;
    EXPECT_EQ(60, frames) << "the ticker starts 60 frames after the guides";
    const float text = kdcs::GetMessageFont().MeasureWidth(first->Text());
    // The distance between the two copies. A text of up to 1280 pixels gives 1280 + 300 = 1580,
    // and one of 1500 gives 1800, so a longer text pushes the copies further apart.
    const float reach = 1280 + std::max(0.0f, text - 1280) + 300;
    for (int i = 0; i < 1500; ++i) {
        h.Frame();
        // The absolute distance is compared because either copy may be the one in front. The
        // assertion stops the test at the first bad frame and so avoids repeating the failure for
        // the rest of the 1500.
        ASSERT_FLOAT_EQ(reach, std::fabs(second->BaseX() - first->BaseX())) << "frame " << i;
    }
    box->Close();
    h.Until([&] { return box->IsClosed(); });
    EXPECT_TRUE(box->IsClosed());
}

// A row that confirms, steps a value and goes back names all three; moving to
// a row that only steps and goes back drops the confirm guide at once, with
// no retyping. The value guide shows the caps of the bits it was given.
TEST(HelpBar, ChangesItsGuidesWhileOpenAndShowsTheBitsASetWasGiven) {
    using kdcs::menu::ZQTextBoxTask;
    Harness h(nullptr, 1, {{603, u"Listen to the music."}});
    auto* box = ZQTextBoxTask::Create(h.Manager(), &h.head, 0, 100, false);
    box->SetDefaults();
    // Set 2 gets four bits, but the mask 3 in the next call shows only the first two, bits 2 and
    // 3. The other two stay stored and hidden.
    box->SetGuideBits(2, {2, 3, 7, 4});
    box->SetGuideButtons(2, 3);
    box->SetMessage(603);
    box->Open(4, 2, 2);
    h.Until([&] { return box->IsOpen(); });
    ASSERT_TRUE(box->IsOpen());
    EXPECT_EQ(-1, box->Guide(2).set) << "kind 4 fills two slots";

    // No frame runs between this call and the checks, so slots, labels and positions have to be
    // rebuilt inside the call itself.
    box->SetGuideKind(ZQTextBoxTask::kGuideConfirmValueBack);
    const int sets[3] = {box->Guide(0).set, box->Guide(1).set, box->Guide(2).set};
    EXPECT_EQ((std::vector<int>{0, 2, 1}), std::vector<int>(sets, sets + 3));
    // This stands for slot 1 and not for set 2. After the change to kind 7 below, slot 1 holds set
    // 1, so the name no longer fits there.
    const auto& value = box->Guide(1);
    EXPECT_EQ(std::u16string(kdcs::GetUnicodeMessage(23)), value.label.Text());
    EXPECT_EQ((std::vector<int>{2, 3}), std::vector<int>(value.bits, value.bits + 2)) << "left and right";
    EXPECT_EQ((std::vector<int>{1, 1, 0, 0}), std::vector<int>(value.shown, value.shown + 4));
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(box->Guide(s).label.IsEnabled()) << "slot " << s;
    // Left to right, the back guide last and inside the bar's right edge.
    EXPECT_LT(box->Guide(0).label.X(), value.label.X());
    EXPECT_LT(value.icons[1].GetX(), box->Guide(2).label.X());
    EXPECT_LE(box->Guide(2).label.X() + box->Guide(2).label.Width(), 1280.0f);
    EXPECT_EQ((std::vector<int>{5, 6}), std::vector<int>(box->Guide(0).bits, box->Guide(0).bits + 2))
        << "a set given no bits keeps 5, 6, 7, 4";

    // Without the confirm set the remaining sets move up one slot, 2 into slot 0 and 1 into slot
    // 1. Slot 2 must be hidden or it would go on showing the old back guide.
    box->SetGuideKind(7);
    EXPECT_EQ(2, box->Guide(0).set);
    EXPECT_EQ(1, box->Guide(1).set);
    EXPECT_FALSE(box->Guide(2).label.IsEnabled()) << "the emptied slot hides";
    EXPECT_TRUE(box->Guide(0).label.IsEnabled());
    EXPECT_TRUE(box->IsOpen());
}

TEST(FontCharaManager, CopiesAtMost128UnitsAndReducesEscapedQuotes) {
    Harness h;
    auto* typing = kdcs::menu::ZQFontCharaTaskManager::Create(h.Manager(), &h.head, 0, 100);
    const std::u16string huge(500, u'x');
    typing->SetText(huge.c_str());
    EXPECT_EQ(128, typing->Count());
    EXPECT_EQ(128u, std::u16string(typing->Text()).size());
    // Once the compiler has read the literal, the text holds a backslash before each quote and one
    // more at the very end. The first two are dropped with their quotes kept; the last has no
    // quote after it.
    typing->SetText(u"say \\\"hi\\\" \\");
    EXPECT_EQ(std::u16string(u"say \"hi\" \\"), typing->Text()) << "a lone backslash at the end stays";
}

// -- list menu ------------------------------------------------------------------

class TestMenu final : public kdcs::ezmenu::EzMenuTask {
public:
    using EzMenuTask::EzMenuTask;
    int32_t Run() override {
        // The results are added up, so one confirmed action must leave exactly 1, and a press
        // counted over two frames would show.
        chosen += UpdateItems();
        return 1;
    }
    int32_t GetItemValue(int32_t id) override { return values[id]; }
    bool IsItemEnabled(int32_t id) override { return !disabled[id]; }
    const char* GetValueText(int32_t id, int32_t value, int32_t) override {
        // The text is kept in a member because its pointer is handed out; a local string would be
        // gone on return. It holds until the next call for the same id. Id 9 gets forty extra
        // letters to make a very wide row.
        texts[id] = std::to_string(value) + (id == 9 ? std::string(40, 'W') : "");
        return texts[id].c_str();
    }
    void SetItemValue(int32_t id, int32_t value) override {
        values[id] = value;
        // Every write is logged in order, so the test can find a value out of range even if a
        // later write put it right.
        set.push_back({id, value});
    }
    // These arrays are indexed by the item's id, its second field, so ids in the tables must stay
    // within 0 to 15.
    int values[16] = {};
    bool disabled[16] = {};
    std::string texts[16];
    std::vector<std::pair<int, int>> set;
    int chosen = 0;
};

using kdcs::ezmenu::EzMenuItem;
// Rows: 0 action, 1 display, 2 choice 0..2, 3 disabled, 4 range 5..7, 5 display, 6 range first = end.
const EzMenuItem kItems[] = {
    {100, 0, EzMenuItem::kAction, 0, 0, 0, 0},  {101, 1, EzMenuItem::kDisplay, 0, 0, 0, 0},
    {102, 2, EzMenuItem::kChoice, 1, 1, 0, 3},  {103, 3, EzMenuItem::kChoice, 1, 1, 0, 3},
    {104, 4, EzMenuItem::kRange, 1, 1, 5, 8},   {105, 5, EzMenuItem::kDisplay, 0, 0, 0, 0},
    {106, 6, EzMenuItem::kRange, 1, 1, 4, 4},
};

TestMenu* StartMenu(Harness& h, const EzMenuItem* items, int count, int title = -1) {
    auto* menu = new TestMenu(h.Manager(), &h.head, 10);
    menu->CreateWidgets(0);
    // Items 4 and 6 have ranges that begin at 5 and 4, so the zero they start with would lie
    // outside. Values and the disabled flag are set before the menu gets its items and picks its
    // cursor.
    menu->values[4] = 5;
    menu->values[6] = 4;
    menu->disabled[3] = true;
    menu->SetItems(640, 300, 16, items, count, title, 0);
    menu->Start(0, 0);
    h.Until([&] { return menu->Phase() == 1; });
    EXPECT_EQ(1, menu->Phase());
    return menu;
}

constexpr uint32_t kUp = 1u << 0, kDown = 1u << 1, kLeft = 1u << 2, kRight = 1u << 3;

TEST(ListMenu, CursorSkipsAndValuesStepByKind) {
    struct Step {
        uint32_t press;
        int cursor;   // after the press
        int id, value;  // the value of item id after the press (-1: none checked)
        std::vector<int32_t> sounds;
        const char* what;
        // Bit 0 is the left arrow and bit 1 the right one. At the first value of a range only
        // right is left, giving 2; at the last only left, giving 1; in between both, giving 3.
        int mask = -1;  // the arrows beside the value, when checked
    };
    // The steps form one run, each starting where the last one ended, so inserting or moving one
    // changes what the later ones should expect. For example, the first three go from row 0 to 6,
    // 4 and 2.
    const Step steps[] = {
        {kUp, 6, -1, 0, {5}, "up from the first row wraps to the last selectable row"},
        {kUp, 4, -1, 0, {5}, "past the display row"},
        {kUp, 2, -1, 0, {5}, "past the disabled row"},
        {kLeft, 2, 2, 2, {5}, "a choice wraps left to its last value", 3},
        {kRight, 2, 2, 0, {5}, "and right back to its first"},
        {kDown, 4, -1, 0, {5}, "down past the disabled row"},
        {kLeft, 4, 4, 5, {}, "a range stops silently at its first value", 2},
        {kRight, 4, 4, 6, {5}, "and steps with a sound", 3},
        {kRight, 4, 4, 7, {5}, "to its last value", 1},
        {kRight, 4, 4, 7, {}, "which stops at its last value", 1},
        {kDown, 6, -1, 0, {5}, "down past the display row"},
        {kRight, 6, 6, 4, {}, "first = end keeps its one value"},
        {kLeft, 6, 6, 4, {}, "both ways"},
        {kDown, 0, -1, 0, {5}, "down from the last wraps to the first"},
        {Bit(kConfirm), 0, 0, 0, {3}, "an action is chosen with the confirm button"},
    };
    Harness h;
    TestMenu* menu = StartMenu(h, kItems, 7);
    EXPECT_EQ(0, menu->Cursor());
    for (const Step& s : steps) {
        // Sounds and writes are cleared before each press, so a step is compared with its own and
        // an empty list means silence.
        Sounds().clear();
        menu->set.clear();
        h.Frame(s.press);
        // The empty frame lets go of the button. Without it, two equal presses in a row would
        // reach the menu as one held button.
        h.Frame();
        EXPECT_EQ(s.cursor, menu->Cursor()) << s.what;
        if (s.id >= 0) {
            EXPECT_EQ(s.value, menu->values[s.id]) << s.what;
        }
        EXPECT_EQ(s.sounds, Sounds()) << s.what;
        if (s.mask >= 0) {
            EXPECT_EQ(s.mask, menu->Arrows()->mask) << s.what;
            EXPECT_TRUE(menu->Arrows()->IsShown()) << s.what;
        }
        for (const auto& [id, value] : menu->set) {
            // Looking up by id works because in this table each item's id equals its position.
            const EzMenuItem& item = kItems[id];
            if (item.kind == EzMenuItem::kAction) continue;
            EXPECT_GE(value, item.first) << s.what;
            // The end is exclusive, so 5 to 8 allows up to 7. For the item with 4 and 4, end - 1
            // would be 3, below its first value, and max keeps the limit at 4.
            EXPECT_LE(value, std::max(item.first, item.end - 1)) << s.what << ": a value outside the item's range";
        }
    }
    EXPECT_EQ(1, menu->chosen);
    menu->RequestCancel();
    // The request does not end the menu at once, so the test waits for it to stop before asking
    // how it ended.
    h.Until([&] { return !menu->IsRunning(); });
    EXPECT_EQ(1, menu->EndedByCancel());
}

TEST(ListMenu, OneSelectableRowIsSilentAndAWideTitleWidensTheWindow) {
    const EzMenuItem one[] = {{100, 0, EzMenuItem::kAction, 0, 0, 0, 0}, {101, 1, EzMenuItem::kDisplay, 0, 0, 0, 0}};
    Harness h;
    TestMenu* menu = StartMenu(h, one, 2);
    for (uint32_t press : {kUp, kDown, kUp}) {
        h.Frame(press), h.Frame();
        EXPECT_EQ(0, menu->Cursor());
    }
    EXPECT_TRUE(Sounds().empty()) << "one selectable row makes no sound";
    // A title over an item with no label or value: the title sets the width.
    const EzMenuItem bare[] = {{-1, 0, EzMenuItem::kAction, 0, 0, 0, 0}};
    auto* titled = new TestMenu(h.Manager(), &h.head, 10);
    titled->CreateWidgets(1);
    titled->SetItems(640, 300, 16, bare, 1, 7, 0);
    const int titleWidth = titled->Window()->GetTitleWidth();
    // A title of no width would make the next comparison pass without showing that the title
    // counts, hence the assertion.
    ASSERT_GT(titleWidth, 0);
    EXPECT_EQ(titleWidth + 60, titled->ContentWidth());
    // Items wider than the title keep their own width.
    const EzMenuItem wide[] = {{-1, 9, EzMenuItem::kChoice, 1, 1, 0, 2}};
    titled->SetItems(640, 300, 16, wide, 1, 7, 0);
    // The choice runs from 0 to 1, and its text is the number followed by forty letters, so the
    // width is measured on the text for 1.
    const int values = titled->LabelFont()->MeasureText(("1" + std::string(40, 'W')).c_str(), 1.0f) + 16;
    // This makes sure the row really is wider than the title with its 60 pixels of margin;
    // otherwise the next check would not tell the two apart.
    ASSERT_GT(values + 16, titleWidth + 60);
    EXPECT_EQ(values + 16, titled->ContentWidth()) << "the value column and the gap";
}

TEST(ListMenu, RememberedCursorBeyondTheCountIsClamped) {
    MenuCursorStack memory;
    memory.cursor[0] = 12;
    // The menus are given the address of a local variable. The inner block ends the harness first,
    // and the pointer is cleared before the variable goes away.
    kdcs::ezmenu::SetSharedCursorMemory(&memory);
    {
        Harness h;
        auto* menu = new TestMenu(h.Manager(), &h.head, 10);
        menu->CreateWidgets(0);
        menu->SetItems(640, 300, 16, kItems, 3, -1, 0);
        // With three items the last index is 2, so the remembered 12 is already brought down when
        // the items are set.
        EXPECT_EQ(2, memory.cursor[0]);
        // SetItems has done its clamping by now, so a new value beyond the end shows whether Start
        // checks again for itself.
        memory.cursor[0] = 9;  // changed behind the menu's back
        menu->Start(0, 1);
        EXPECT_EQ(2, menu->Cursor()) << "the last item";
        h.Until([&] { return menu->Phase() == 1; });
        h.Frame(kUp), h.Frame();
        // From row 2 the cursor passes the display row 1 and lands on row 0, which must then stand
        // in the shared memory too.
        EXPECT_EQ(0, memory.cursor[0]) << "the menu writes its cursor back";
    }
    kdcs::ezmenu::SetSharedCursorMemory(nullptr);
}

// -- arrows and join ------------------------------------------------------------

TEST(ItemArrow, LoopDriftsFivePixelsOutIn31FramesAndTurnsVertical) {
    Harness h;
    auto* arrow = kdcs::scn::ZQItemArrow::Create(h.Manager(), &h.head, 0, 100);
    // The spread is the full distance between the two arrows, so the left one rests at 640 - 100 /
    // 2 = 590.
    arrow->x = 640, arrow->y = 300, arrow->spread = 100;
    arrow->Show();
    std::vector<int> lefts;
    for (int i = 0; i < 31; ++i) h.Frame(), lefts.push_back(static_cast<int>(arrow->Sprite(0).GetX()));
    EXPECT_EQ(590, lefts.front());
    EXPECT_EQ(590 - 5, *std::min_element(lefts.begin(), lefts.end()));
    // The first and the 31st sample agree and the counter is at 0 again, so the drift can repeat
    // without a jump.
    EXPECT_EQ(590, lefts[30]) << "back at the spread after the period";
    EXPECT_EQ(0, arrow->Counter());
    arrow->vertical = 1;
    h.Frame();
    // Turned vertical, both arrows give up their sideways offset. The first sits at the centre x,
    // and the spread now separates them in height, the first one on top.
    EXPECT_FLOAT_EQ(640.0f, arrow->Sprite(0).GetX());
    EXPECT_LT(arrow->Sprite(0).GetY(), arrow->Sprite(1).GetY());
}

TEST(JoinPrompt, LowerDeviceJoinsAndCancelClosesBothBeforeFinished) {
    {
        Harness h;
        auto* join = kdcs::scn::CSJoinController::Create(h.Manager(), &h.head, 0);
        // The argument is the device that is already playing. It cannot join, which the press
        // below on pad 0 shows.
        join->Start(0);
        h.Until([&] { return join->Box()->IsOpen(); });
        h.Frame(Bit(kStart));  // the excluded device is ignored
        EXPECT_EQ(0, join->HasJoined());
        h.Frame(0, 0, Bit(kStart), Bit(kStart));
        EXPECT_EQ(1, join->HasJoined());
        EXPECT_EQ(2, join->GetJoinedDevice()) << "the lower device of the two";
        h.Until([&] { return join->IsFinished() != 0; });
        EXPECT_EQ(1, join->IsFinished());
        EXPECT_EQ(0, join->IsActive());
    }
    {
        Harness h;
        auto* join = kdcs::scn::CSJoinController::Create(h.Manager(), &h.head, 0);
        join->Start(1);
        h.Until([&] { return join->Box()->IsOpen(); });
        // Pad 1 is the excluded device of this second prompt: it cannot join but can still cancel.
        h.Frame(0, Bit(kBack));
        int frames = 0;
        while (!join->IsFinished() && frames < 100) {
            // The prompt has to stay active through all closing frames, so a caller that waits for
            // the end does not carry on while the windows are still on screen.
            EXPECT_EQ(1, join->IsActive());
            h.Frame(), ++frames;
        }
        EXPECT_EQ(0, join->HasJoined());
        EXPECT_GT(frames, 4) << "the closing animations run first";
        EXPECT_TRUE(join->Box()->IsClosed());
        EXPECT_EQ(kdcs::scn::kWindowClosed, join->Bar()->Window()->state);
        EXPECT_FALSE(join->Square().IsEnabled());
    }
}

TEST(JoinState, FlagAboveFiveAndValueModSix) {
    // 7 is above 5, so the flag is set, and 7 mod 6 leaves 1. The 5 below is its own remainder and
    // clears the flag again.
    kdcs::scn::SetJoinState(7);
    EXPECT_EQ(1, kdcs::scn::GetJoinState().flag);
    EXPECT_EQ(1, kdcs::scn::GetJoinState().value);
    kdcs::scn::SetJoinState(5);
    EXPECT_EQ(0, kdcs::scn::GetJoinState().flag);
    EXPECT_EQ(5, kdcs::scn::GetJoinState().value);
    kdcs::scn::ResetJoinState();
    EXPECT_EQ(0, kdcs::scn::GetJoinState().value);
}

// -- leaderboard ------------------------------------------------------------------

class TestBoard final : public kdcs::scn::CNetScoreBoardTask {
public:
    using CNetScoreBoardTask::CNetScoreBoardTask;
    void OnCursorMoved() override { ++moved; }
    void OnCursorAtTop() override { ++top; }
    void OnCursorAtBottom() override { ++bottom; }
    bool IsMessageMode() override { return message; }
    const char16_t* GetMessageText() override { return u"Please wait"; }
    const char* GetCellText(int32_t, int32_t) override { return "cell"; }
    // The flag is a member of the base class that the test can reach only from a derived one.
    void EnableHighlight() { highlightEnabled_ = 1; }
    int moved = 0, top = 0, bottom = 0;
    bool message = false;
};

TEST(Leaderboard, EdgeHooksMessageModeAndWindowHeight) {
    Harness h;
    auto* board = new TestBoard(h.Manager(), &h.head, 0, 100);
    board->CreateWidgets(0);
    static const int32_t widths[3] = {100, 300, 200}, aligns[3] = {0, 1, 2};
    board->SetTable(640, 384, widths, aligns, 3, 5);
    const int line = board->LineHeight();
    ASSERT_GT(line, 0);
    // Five rows plus three make eight line heights.
    EXPECT_EQ(8 * line, board->TableHeight()) << "R rows give R + 3 line heights";
    EXPECT_EQ(600, board->TableWidth());
    board->EnableHighlight();
    board->Open(0);
    h.Until([&] { return board->GetState() == 3; });
    h.Frame();
    // The table is centred on 384, so its top is four lines above. With a line of 20 that is 304,
    // and the highlight of row 0 starts at 344.
    EXPECT_FLOAT_EQ(384.0f - 4 * line + 2 * line, board->Highlight().Vertices()[0].y) << "two lines below the top";
    // At row 0 the press upwards calls the top hook and moves nothing. The moved count of 4 after
    // the four presses down confirms that it was not counted.
    h.Frame(kUp), h.Frame();
    EXPECT_EQ(1, board->top);
    EXPECT_EQ(0, board->CursorRow());
    for (int i = 0; i < 4; ++i) h.Frame(kDown), h.Frame();
    EXPECT_EQ(4, board->CursorRow());
    EXPECT_EQ(4, board->moved);
    // One press beyond the last row, index 4 of five, calls the bottom hook, and the cursor stays
    // without wrapping round.
    h.Frame(kDown), h.Frame();
    EXPECT_EQ(1, board->bottom);
    EXPECT_EQ(4, board->CursorRow());
    EXPECT_TRUE(board->Highlight().IsEnabled());
    board->message = true;
    // Row 4 has rows above it, so this press would move the cursor to 3 if message mode did not
    // hold it.
    h.Frame(kUp), h.Frame();
    EXPECT_EQ(4, board->CursorRow()) << "message mode moves no cursor";
    EXPECT_FALSE(board->Highlight().IsEnabled());
    board->StartClose();
    h.Until([&] { return board->GetState() == 0; });
    EXPECT_FALSE(board->IsShown());
}

}  // namespace
