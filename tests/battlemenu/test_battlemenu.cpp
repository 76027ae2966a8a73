// The in-battle menus on a task manager of their own, driven through the
// menu input records: the training dummy's value stepping and enable rules,
// the reset rows, Start inside a sub-menu, the pause kinds' close codes, the
// story completion line, the banner's loop, and the move-list window's page
// switch, scroll arrows and reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "records/TrainingInfo.h"
#include "frontend/battlemenu/PauseKinds.h"
#include "frontend/battlemenu/SkillList.h"
#include "frontend/battlemenu/TrainingMenu.h"
#include "frontend/menu/FrontSequences.h"
#include "frontend/widgets/MessageBox.h"
#include "frontend/widgets/Window.h"
#include "engine/NextShader.h"
#include "tests/frontend/FrontendTestSupport.h"
#include "tests/widgets/WidgetHarness.h"
#include "tools/kit/MessageText.h"

namespace {

using namespace kdcs::pause;
using kdcs::skill::CSkillList;
using wtest::Bit;

// These are bit numbers, not masks: Tap and the tests put them through Bit before they reach
// Frame.
constexpr int kUp = 0, kDown = 1, kRight = 3, kBack = 5, kConfirm = 6, kStart = 14;
constexpr uint32_t kPriority = 240000;

// A texture of a size and nothing else: the move list only asks its size.
class FakeTex final : public INextTex {
public:
    FakeTex(uint32_t w, uint32_t h) : w_(w), h_(h) {}
    void GetInfo(uint32_t* w, uint32_t* h, gfx::Format* f) override {
        if (w) *w = w_;
        if (h) *h = h_;
        if (f) *f = gfx::Format::A8R8G8B8;
    }
    void SetToStage(int) override {}
    // Release only lowers the count and never deletes the object, even at zero. Whoever creates a
    // FakeTex has to delete it, which the move-list tests do themselves.
    uint32_t Release() override { return --refs; }
    gfx::Texture* GetTexture() override { return nullptr; }
    gfx::Texture* GetBaseTexture() override { return nullptr; }
    const char* GetName() override { return "fake"; }
    void SetTexture(gfx::Texture*) override {}
    bool IsPlaceholder() override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t refs = 1;

private:
    uint32_t w_, h_;
};

// The training record, the device words, the selections and the confirmation box are global and
// outlive a test, so the fixture sets them before each test and clears what a test may have left
// in them. The harness is a member, so every test has a task manager of its own.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetTrainingInfo().Reset();
        // A device word that is not zero marks its device as refused for the dummy's control, so
        // all four start at zero. The two lines below give side 0 device 0 and side 1 device 1.
        for (int d = 0; d < 4; ++d) kdcs::GetKDCSInfo().DeviceWord(d) = 0;
        GameStateSelections()[0].device = 0;
        GameStateSelections()[1].device = 1;
    }
    void TearDown() override {
        for (int d = 0; d < 4; ++d) kdcs::GetKDCSInfo().DeviceWord(d) = 0;
        kdcs::GetKDCSInfo().menuDevice = 0;
        // The box a test registers lives on that test's own manager, so the global pointer must
        // not be carried into the next test.
        SetConfirmationBox(nullptr);
        kdcs::skill::ReleaseSkillListResources();
    }
    // One frame with a button pressed on device 0, then one with nothing.
    void Tap(int bit) {
        // The empty frame parts one press from the next, so two taps in a row count as two presses
        // and not as one held button. A tap thus costs two frames; tests that check the very frame
        // of a press call Frame directly.
        h.Frame(Bit(bit));
        h.Frame();
    }
    // Opens on device 0 and waits for the list to run.
    void OpenAndWait(CSPauseMenu* menu) {
        // Phase 1 is the running list. Until may also give up without reaching it, hence the
        // assertion after the wait. A failed ASSERT leaves only this helper, not the test that
        // called it.
        menu->Open(0);
        h.Until([&] { return menu->GetPhase() == 1; });
        ASSERT_EQ(1, menu->GetPhase());
    }
    template <typename T>
    T* Make() {
        // The menu is created under the harness's manager and built before it is returned, so it
        // can be refreshed or opened at once. No test deletes it.
        auto* m = new T(h.Manager(), &h.head, kPriority);
        m->Build();
        return m;
    }
    wtest::Harness h;
};

// Row of an item id in a table.
int RowOf(const PauseMenuItem* table, int n, int id) {
    // Rows do not follow the ids: in the dummy table ids 2 and 4 stand before id 5, but id 3 does
    // not. Tests therefore look rows up by id; the answer is -1 if no row has it.
    for (int i = 0; i < n; ++i)
        if (table[i].id == id) return i;
    return -1;
}

// Values 4 to 7 stand for devices 0 to 3. A step to the right passes over the pausing player's own
// device and the flagged ones, and beyond 7 it wraps to 0. With device 1 pausing and 0 and 2
// flagged, a step from 3 refuses 4 (flagged), 5 (own) and 6 (flagged) and stops at 7.
TEST_F(MenuTest, DummyControlSteppedRightSkipsOwnAndFlaggedDevices) {
    struct Case {
        int menuDevice;
        std::vector<int> flagged;
        int from, expected;
    } cases[] = {
        {0, {}, 3, 5},            // 4 is the player's own device 0
        {0, {1}, 3, 6},           // device 1 flagged
        {0, {1, 2, 3}, 3, 0},     // every device refused: wraps to 0
        {2, {}, 3, 4},            // device 0 free when another device pauses
        {1, {0, 2}, 3, 7},
        {0, {}, 7, 0},            // the last value wraps
    };
    CSEnemySetting* dummy = Make<CSEnemySetting>();
    for (const Case& c : cases) {
        // The trace number packs the case: 203 is device 2 pausing, starting from value 3.
        SCOPED_TRACE(c.menuDevice * 100 + c.from);
        // The player's own device is read from menuDevice, not from the device the menu is opened
        // on: OpenAndWait passes 0 in every case, yet with menuDevice 2 the step may land on 4,
        // which is device 0.
        kdcs::GetKDCSInfo().menuDevice = c.menuDevice;
        for (int d = 0; d < 4; ++d) kdcs::GetKDCSInfo().DeviceWord(d) = 0;
        for (int d : c.flagged) kdcs::GetKDCSInfo().DeviceWord(d) = 1;
        GetTrainingInfo().SetDummyAction(c.from);
        OpenAndWait(dummy);
        Tap(kDown);  // row 1, dummy control
        ASSERT_EQ(1, dummy->GetCursor());
        Tap(kRight);
        EXPECT_EQ(c.expected, GetTrainingInfo().GetDummyAction());
        // The list keeps values of its own beside the training record, so both are checked after
        // the step.
        EXPECT_EQ(c.expected, dummy->ItemValue(1)) << "the list shows it on the same frame";
        // The one menu serves all the cases, so it has to be fully closed before the next one
        // opens it.
        dummy->RequestClose();
        h.Until([&] { return !dummy->IsOpen(); });
    }
}

TEST_F(MenuTest, DummyRowsAreEnabledByWhoSteersTheDummy) {
    // Ids of the rows that are grey for each dummy control value.
    struct Case {
        // Of the values tried, id 7 is open only at 3, while ids 2, 3, 4 and 8 are open only at 0
        // and 1. At 4 and 7, where a device steers the dummy, all five are grey.
        int control;
        std::vector<int> grey;
    } cases[] = {{0, {7}}, {1, {7}}, {3, {2, 3, 4, 8}}, {4, {2, 3, 4, 7, 8}}, {7, {2, 3, 4, 7, 8}}};
    CSEnemySetting* dummy = Make<CSEnemySetting>();
    for (const Case& c : cases) {
        GetTrainingInfo().SetDummyAction(c.control);
        // The menu is not open here, so the enable flags follow the new control value only through
        // this call.
        dummy->RefreshItems();
        for (int row = 0; row < 10; ++row) {
            const int id = kDummyItems[row].id;
            const bool grey = std::find(c.grey.begin(), c.grey.end(), id) != c.grey.end();
            EXPECT_EQ(!grey, dummy->ItemEnabled(row)) << "control " << c.control << ", id " << id;
        }
    }
    // At 3 the cursor jumps over the grey rows in one frame.
    GetTrainingInfo().SetDummyAction(3);
    OpenAndWait(dummy);
    // The first tap reaches row 1, the dummy control itself; the second has to pass the two grey
    // rows and stop at id 5.
    Tap(kDown);
    Tap(kDown);
    EXPECT_EQ(RowOf(kDummyItems, 10, 5), dummy->GetCursor()) << "rows of ids 2 and 4 skipped";
}

TEST_F(MenuTest, ResetRowsRestoreTheDefaultsOnTheSameFrame) {
    TrainingInfo& t = GetTrainingInfo();
    CSPracticeSetting* practice = Make<CSPracticeSetting>();
    // The settings start away from their defaults, otherwise the checks would pass without any
    // reset: 1, 1 and 0 here against 0, 0 and 2 expected below.
    t.SetPracticeSetting3(1), t.SetPracticeSetting2(1), t.SetPracticeSetting1(0);
    OpenAndWait(practice);
    Tap(kUp);  // wraps to the reset row
    ASSERT_EQ(4, practice->GetCursor());
    // A single frame instead of a tap: the list must show the defaults before another frame has
    // run.
    h.Frame(Bit(kConfirm));
    const int practiceIds[3] = {1, 2, 3}, practiceDefaults[3] = {0, 0, 2};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(practiceDefaults[k], practice->ItemValue(RowOf(kPracticeItems, 5, practiceIds[k]))) << k;

    CSEnemySetting* dummy = Make<CSEnemySetting>();
    // Again no setting starts at its default. In the order set here the values are 1, 3, 2, 0, 0,
    // 0, 4, 1, against 0, 0, 0, 4, 1, 1, 2, 0 after the reset.
    t.SetDummyAction(1), t.SetGuardRule(3), t.SetAirRecovery(2), t.SetDummyAttackButton(0);
    t.SetCounterHits(0), t.SetLifeRecovery(0), t.SetCpuLevel(4), t.SetRecordPlaybackFlag(1);
    OpenAndWait(dummy);
    Tap(kUp);
    ASSERT_EQ(9, dummy->GetCursor());
    h.Frame(Bit(kConfirm));
    const int dummyDefaults[8] = {0, 0, 0, 4, 1, 1, 2, 0};
    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ(dummyDefaults[id - 1], dummy->ItemValue(RowOf(kDummyItems, 10, id))) << "id " << id;
}

// Start has to reach through two levels at once. In the frame of the press the training window
// goes straight to phase 3 while the dummy settings begin their own closing in phase 2; the
// pause's open flag drops one frame later.
TEST_F(MenuTest, StartInsideASubMenuClosesItTheTrainingWindowAndThePauseInOneFrame) {
    CSPauseMenu* menu = CreatePauseMenu(kPauseTraining, h.Manager(), &h.head, kPriority);
    auto* training = dynamic_cast<CSPauseMenuTraining*>(menu);
    ASSERT_NE(nullptr, training);
    // Two entries are pushed so that the count is above 0 before opening; without them the check
    // for a cleared display would prove nothing.
    GetTrainingInfo().PushInputDisplay(6, 1);
    GetTrainingInfo().PushInputDisplay(2, 0);
    ASSERT_GT(GetTrainingInfo().GetInputDisplayCount(), 0);
    OpenAndWait(training);
    EXPECT_EQ(0, GetTrainingInfo().GetInputDisplayCount()) << "opening clears the input display";
    Tap(kDown);
    Tap(kDown);  // the dummy settings
    h.Frame(Bit(kConfirm));
    h.Until([&] { return training->Dummy()->GetPhase() == 1; });
    ASSERT_EQ(1, training->Dummy()->GetPhase());
    // State 2 means the dummy settings are in front; the move-list test further down takes state 0
    // as the plain list.
    ASSERT_EQ(2, training->GetState());
    h.Frame(Bit(kStart));
    EXPECT_EQ(3, training->GetPhase()) << "the pause ends at once";
    EXPECT_EQ(0, training->GetResult()) << "the Start shortcut leaves the result 0";
    EXPECT_EQ(2, training->Dummy()->GetPhase()) << "the sub-menu closes";
    h.Frame();
    EXPECT_EQ(0, training->IsOpen());

    // Reopened: the list again, with the input display cleared.
    h.Until([&] { return !training->Dummy()->IsOpen(); });
    GetTrainingInfo().PushInputDisplay(4, 2);
    OpenAndWait(training);
    EXPECT_EQ(0, GetTrainingInfo().GetInputDisplayCount());
    EXPECT_EQ(0, training->GetCursor());
}

TEST_F(MenuTest, ModesGetTheirKinds) {
    struct Case {
        // Modes 6 and 7 get kind 3, the two-player menu, and mode 9 gets kind 1, training. The
        // others listed, including the far-off 40, fall back to kind 0, arcade. None of them gives
        // kind 2.
        int mode, kind;
    } cases[] = {{0, 0}, {1, 0}, {5, 0}, {6, 3}, {7, 3}, {8, 0}, {9, 1}, {10, 0}, {11, 0}, {12, 0}, {40, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.kind, PauseMenuKindForMode(c.mode)) << c.mode;
    // Kind 4 is past the last one, and the factory answers with null instead of a default menu.
    EXPECT_EQ(nullptr, CreatePauseMenu(4, h.Manager(), &h.head, kPriority));
    EXPECT_NE(nullptr, dynamic_cast<CSPauseMenuVS2P*>(CreatePauseMenuForMode(7, h.Manager(), &h.head, kPriority)));
    EXPECT_NE(nullptr, dynamic_cast<CSPauseMenuTraining*>(CreatePauseMenuForMode(9, h.Manager(), &h.head, kPriority)));
    EXPECT_NE(nullptr, dynamic_cast<CSPauseMenuArcade*>(CreatePauseMenuForMode(1, h.Manager(), &h.head, kPriority)));
}

// The result on the frame the window finished closing, with the open flag
// still up; the next frame the menu is closed.
struct CloseSeen {
    // A field left at -1 was never observed, which keeps "not seen" apart from a real result or
    // flag of 0.
    int result = -1, openThen = -1, openAfter = -1;
};
CloseSeen RunToClose(wtest::Harness& h, CSPauseMenu* menu) {
    CloseSeen seen;
    // Runs at most 200 frames and records only a result other than 0. A menu that closes with 0
    // therefore comes back as -1, so the back-button check below does not use this helper. It also
    // relies on opening the menu to clear the last result, or the old code would be taken on the
    // first frame.
    for (int n = 0; n < 200 && menu->IsOpen(); ++n) {
        h.Frame();
        if (menu->GetResult() != 0 && seen.result < 0) {
            seen.result = menu->GetResult();
            seen.openThen = menu->IsOpen();
            h.Frame();
            seen.openAfter = menu->IsOpen();
            break;
        }
    }
    return seen;
}

TEST_F(MenuTest, TwoPlayerExitsAnswerTheirCodesOnTheClosingFrame) {
    // The box gets 250000 where the menus have 240000. It must be registered before an exit row is
    // confirmed, as the menu asks its question through it.
    auto* box = kdcs::scn::MessageBoxA::Create(h.Manager(), &h.head, 250000, 1);
    ASSERT_NE(nullptr, box);
    SetConfirmationBox(box);
    struct Case {
        int row, code;
    } cases[] = {{2, 2}, {3, 3}};
    CSPauseMenu* menu = CreatePauseMenu(kPauseVS2P, h.Manager(), &h.head, kPriority);
    for (const Case& c : cases) {
        OpenAndWait(menu);
        EXPECT_EQ(0, menu->GetCursor()) << "every open starts on row 0";
        for (int k = 0; k < c.row; ++k) Tap(kDown);
        // The first confirm only raises the question. The second one, after the box has opened,
        // accepts it without moving the choice, and the menu then closes with the row's code.
        h.Frame(Bit(kConfirm));
        h.Until([&] { return box->IsOpen(); });
        ASSERT_TRUE(box->IsOpen());
        h.Frame();  // the box takes answers once its parts show
        h.Frame(Bit(kConfirm));
        const CloseSeen seen = RunToClose(h, menu);
        EXPECT_EQ(c.code, seen.result) << "row " << c.row;
        EXPECT_EQ(1, seen.openThen);
        EXPECT_EQ(0, seen.openAfter);
    }
    // The resume row: 1; the back button: the Start path's 0.
    OpenAndWait(menu);
    // Resuming asks nothing: one confirm on row 0 closes the window with code 1.
    h.Frame(Bit(kConfirm));
    EXPECT_EQ(1, RunToClose(h, menu).result);
    OpenAndWait(menu);
    // Back skips the closing animation: phase 3 comes in the frame of the press, the open flag
    // drops in the next, and the result stays 0.
    h.Frame(Bit(kBack));
    EXPECT_EQ(3, menu->GetPhase());
    h.Frame();
    EXPECT_EQ(0, menu->IsOpen());
    EXPECT_EQ(0, menu->GetResult());
}

TEST_F(MenuTest, StoryCompletionLine) {
    struct Case {
        // The percentage is cut to one decimal, not rounded: 42.57 gives 42.5, not 42.6. Languages
        // 0 and 1 have a space before the colon and x 1180. The others tried have none, x 1140,
        // and a number padded to four characters, so 7.0 gets an extra space and 100.0 does not.
        float percent;
        int language;
        const char* text;
        int x;
    } cases[] = {{42.57f, 0, "DONE : 42.5%", 1180}, {42.57f, 1, "DONE : 42.5%", 1180}, {7.0f, 2, "DONE:  7.0%", 1140},
                 {100.0f, 5, "DONE: 100.0%", 1140}, {0.0f, 6, "DONE:  0.0%", 1140}};
    for (const Case& c : cases) {
        char out[64];
        int x = 0;
        FormatCompletion("DONE", c.percent, c.language, out, sizeof out, &x);
        EXPECT_STREQ(c.text, out) << c.language;
        EXPECT_EQ(c.x, x) << c.language;
    }
}

TEST_F(MenuTest, AFourLetterBannerLoopsEvery70Frames) {
    CSPauseMenu* menu = CreatePauseMenu(kPauseArcade, h.Manager(), &h.head, kPriority);
    std::vector<int> counters;
    bool keyframesSeen = false;
    // Two whole loops of 70 frames, so that each frame of the first has its partner in the second.
    for (int f = 0; f < 140; ++f) {
        menu->DrawWaveText("WAVE");
        counters.push_back(menu->BannerCounter());
        // At counter 6 the last two letters take keyframes 1 and 0.
        if (menu->BannerCounter() == 6) {
            // The wave starts at the last letter and runs towards the first: letter 3 is one
            // keyframe ahead of letter 2, and letter 1 has not moved yet.
            const WaveKeyframe* l = menu->LetterRecords();
            EXPECT_EQ(kWaveTable[1].y, l[3].y);
            EXPECT_EQ(kWaveTable[0].y, l[2].y);
            EXPECT_EQ(0, l[1].y);
            EXPECT_FLOAT_EQ(kWaveTable[0].scaleX, l[2].scaleX);
            keyframesSeen = true;
        }
    }
    EXPECT_TRUE(keyframesSeen);
    for (size_t f = 0; f + 70 < counters.size(); ++f) EXPECT_EQ(counters[f], counters[f + 70]) << f;
    // Equal counters 70 frames apart would also fit a shorter loop, such as 35 frames, or a
    // counter that stands still. The highest value, 69, rules those out.
    EXPECT_EQ(69, *std::max_element(counters.begin(), counters.end()));
}

// --- the move list ----------------------------------------------------------------------

class MoveListTest : public MenuTest {
protected:
    // Windows on the kit's skin, which animate their opening and closing.
    void SetUp() override {
        // The base set-up comes first, then the graphic, because the skin is built on it. If an
        // assertion fails here the test body is skipped, but TearDown still runs.
        MenuTest::SetUp();
        NextGraphicInit init;
        init.renderWidth = 1280;
        init.renderHeight = 768;
        init.shadowSize = 64;
        ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(1280, 768), init));
        ASSERT_TRUE(fetest::BuildKitSkin(&graphic));
    }
    void Pages(int c0, int c1) {
        // Fills the shared resources by hand, in place of the reader task, and has to run before
        // List. A side given kNoPage gets no texture. A second call overwrites the pointers, so
        // the textures of the first must be deleted before it.
        auto& r = kdcs::skill::GetSkillListResources();
        r.characters[0] = c0, r.characters[1] = c1;
        r.pages[0] = c0 != kdcs::skill::kNoPage ? new FakeTex(640, kdcs::skill::PageHeight(c0)) : nullptr;
        r.pages[1] = c1 != kdcs::skill::kNoPage ? new FakeTex(640, kdcs::skill::PageHeight(c1)) : nullptr;
        r.header = new FakeTex(640, 48);
    }
    void TearDown() override {
        auto& r = kdcs::skill::GetSkillListResources();
        // The textures are deleted and their pointers cleared before the base TearDown releases
        // the shared resources, which must not meet a deleted texture. The skin then goes before
        // the graphic it was built on.
        for (INextTex*& t : r.pages) delete t, t = nullptr;
        delete r.header;
        r.header = nullptr;
        MenuTest::TearDown();
        kdcs::scn::ReleaseWindowSkin();
        graphic.Release();
        NextShader::ReleasePool();
    }
    CNextGraphic graphic;
    CSkillList* List() { return CSkillList::Create(h.Manager(), &h.head, kPriority); }
};

TEST_F(MoveListTest, PageSwitchFadesOutClosesOpensAndFadesIn) {
    Pages(0, 1);
    CSkillList* list = List();
    ASSERT_TRUE(list->SetPage(0));
    h.Until([&] { return list->GetState() == CSkillList::kShown; });
    ASSERT_EQ(0, list->CurrentPage());
    EXPECT_FALSE(list->ArrowShown(CSkillList::kArrowPrev));
    // This only files the request; the list still reports kShown until a frame has run.
    list->NextPage();
    // Per frame: the alpha, and the window's state.
    std::vector<float> alphas;
    std::vector<int> windows;
    // The test for n == 0 lets the first frame run although the state is still kShown; without it
    // the loop would end before the switch began. The limit of 100 ends a switch that never
    // finishes.
    for (int n = 0; n < 100 && (n == 0 || list->GetState() != CSkillList::kShown); ++n) {
        h.Frame();
        alphas.push_back(list->Alpha());
        windows.push_back(list->Window()->state);
    }
    // Adding 0.5 before the cast rounds to the nearest seventh, so a float just under 6 is not
    // written as 5. The whole switch takes 29 frames: 7, 6, 3, 6 and 7.
    std::string trace;
    for (size_t i = 0; i < alphas.size(); ++i)
        trace += std::to_string(static_cast<int>(alphas[i] * 7.0f + 0.5f)) + "/" + std::to_string(windows[i]) + " ";
    // Alpha in sevenths / window state (1 open, 2 closing, 3 closed, 0
    // opening): the frame that sees the request, the 7-frame fade out (its
    // last step closes the window), the window's 6-frame close, the three
    // steps back through set-up, the 6-frame open and the 7-frame fade in.
    EXPECT_EQ("7/1 6/1 5/1 4/1 3/1 2/1 1/1 0/2 0/2 0/2 0/2 0/2 0/2 0/3 0/3 0/3 0/0 0/0 0/0 0/0 0/0 0/0 "
              "1/1 2/1 3/1 4/1 5/1 6/1 7/1 ",
              trace);
    EXPECT_EQ(1, list->CurrentPage());
    EXPECT_FLOAT_EQ(1.0f, list->Alpha());
    EXPECT_TRUE(list->ArrowShown(CSkillList::kArrowPrev));
    EXPECT_FALSE(list->ArrowShown(CSkillList::kArrowNext));
}

TEST_F(MoveListTest, TallPagesShowTheScrollArrows) {
    struct Case {
        int character;
        bool down;
    } cases[] = {{2, false}, {13, false}, {8, true}, {5, true}};
    for (const Case& c : cases) {
        Pages(c.character, kdcs::skill::kNoPage);
        CSkillList* list = List();
        list->SetPage(0);
        h.Until([&] { return list->GetState() == CSkillList::kShown; });
        h.Frame();
        const int height = kdcs::skill::PageHeight(c.character);
        EXPECT_EQ(c.down, list->ArrowShown(CSkillList::kArrowDown)) << height;
        EXPECT_FALSE(list->ArrowShown(CSkillList::kArrowUp)) << height;
        EXPECT_EQ(c.down ? height - 465 : 0, list->MaxScroll());
        if (c.down) {
            // The steps go on for 100 frames whatever the page's height, and the scroll must end
            // exactly at its maximum, where the down arrow goes and the up arrow stays.
            for (int k = 0; k < 100; ++k) list->ScrollDown(), h.Frame();
            EXPECT_EQ(list->MaxScroll(), list->Scroll());
            EXPECT_FALSE(list->ArrowShown(CSkillList::kArrowDown));
            EXPECT_TRUE(list->ArrowShown(CSkillList::kArrowUp));
        }
        // The list is released and given a frame to leave the manager before the textures it uses
        // are deleted. The next round creates its own.
        list->Release();
        h.Frame();
        auto& r = kdcs::skill::GetSkillListResources();
        for (INextTex*& t : r.pages) delete t, t = nullptr;
        delete r.header;
        r.header = nullptr;
    }
}

// The window shows 465 pixels of a page: one pixel more scrolls by one.
TEST(MoveListPages, APageScrollsOnlyPastTheShownHeight) {
    const struct {
        int height, scroll;
    } cases[] = {{0, 0}, {275, 0}, {464, 0}, {465, 0}, {466, 1}, {545, 80}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.scroll, kdcs::skill::PageMaxScroll(c.height)) << c.height;
        // PageScrolls has to agree with the maximum at the border too: 465 does not scroll, while
        // 466 does, by 1.
        EXPECT_EQ(c.scroll > 0, kdcs::skill::PageScrolls(c.height)) << c.height;
    }
}

TEST_F(MoveListTest, AOnePlayerBattleHasOnePageAndCannotSwitch) {
    Pages(3, kdcs::skill::kNoPage);
    CSkillList* list = List();
    EXPECT_FALSE(list->SetPage(1)) << "a page without a texture is refused";
    // A page number beyond the two sides is refused like an empty side, with false and no page
    // requested.
    EXPECT_FALSE(list->SetPage(15));
    ASSERT_TRUE(list->SetPage(0));
    h.Until([&] { return list->GetState() == CSkillList::kShown; });
    // With no second page the request is dropped: after a frame the list is still shown and the
    // requested page is still 0.
    list->NextPage();
    h.Frame();
    EXPECT_EQ(CSkillList::kShown, list->GetState());
    EXPECT_EQ(0, list->RequestedPage());
    EXPECT_FALSE(list->ArrowShown(CSkillList::kArrowNext));
}

TEST_F(MoveListTest, ThePausingSideWithoutAPageGoesBackToTheList) {
    // Only side 0 has a page. The selections are then swapped, so device 0, which opens the menu,
    // belongs to side 1 and its page lookup fails.
    Pages(0, kdcs::skill::kNoPage);
    CSPauseMenu* menu = CreatePauseMenu(kPauseArcade, h.Manager(), &h.head, kPriority);
    GameStateSelections()[0].device = 1;  // device 0 plays side 1, which has no page
    GameStateSelections()[1].device = 0;
    OpenAndWait(menu);
    Tap(kDown);
    // Earlier taps may have left sounds in the record; clearing it ties the sound 1 looked for
    // below to this confirm.
    wtest::Sounds().clear();
    h.Frame(Bit(kConfirm));
    h.Until([&] { return menu->GetState() == 0 && menu->IsWindowOpen(); }, 60);
    EXPECT_EQ(0, menu->GetState()) << "back to the list";
    EXPECT_NE(std::find(wtest::Sounds().begin(), wtest::Sounds().end(), 1), wtest::Sounds().end());
}

TEST_F(MoveListTest, TheReaderIsReadyWithABadPageAndReadsByLanguage) {
    EXPECT_STREQ(kdcs::skill::SkillListFolder(1), kdcs::skill::SkillListFolder(6)) << "Korean reads English";
    EXPECT_STREQ("data/common/skilllist", kdcs::skill::SkillListFolder(0));
    EXPECT_STREQ("data/common/skilllist_spa", kdcs::skill::SkillListFolder(5));
    EXPECT_EQ(nullptr, kdcs::skill::CreateSkillListReaderForSide(2, 0)) << "another side reads nothing";
    CNextTask* reader = kdcs::skill::CreateSkillListReaderForSide(1, 4);
    ASSERT_NE(nullptr, reader);
    // A page file that is no image: the reader still reports ready.
    auto& r = kdcs::skill::GetSkillListResources();
    static uint8_t junk[16] = {'n', 'o', 't', ' ', 'd', 'd', 's'};
    // The reader frees the buffer it is given, so the bytes are copied into malloc memory instead
    // of passing the static array. File slot 2 is the one that feeds page 1.
    r.files[2].data = static_cast<uint8_t*>(std::malloc(sizeof junk));
    std::memcpy(r.files[2].data, junk, sizeof junk);
    r.files[2].size = sizeof junk;
    EXPECT_TRUE(reader->Initialise());
    EXPECT_TRUE(reader->IsInitialised());
    // The failed page leaves the same state as a side without one, a null texture and kNoPage,
    // which SetPage then refuses.
    EXPECT_EQ(nullptr, r.pages[1]);
    EXPECT_EQ(kdcs::skill::kNoPage, r.characters[1]);
    EXPECT_EQ(nullptr, r.files[2].data) << "the buffer is freed";
    EXPECT_EQ(580, kdcs::skill::PageHeight(0));
    EXPECT_EQ(280, kdcs::skill::PageHeight(15)) << "no page: the index is clamped";
}

// The help lines of the pause rows come from the UTF-16 table and the
// fighters' names from the 8-bit one, at overlapping numbers: each table
// holds its own text there, as the content kit writes them.
TEST(PauseMenuTexts, HelpLinesAndFighterNamesKeepTheirOwnTables) {
    kit::MessageSource shared, narrowOnly;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages.txt", shared, &error)) << error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages_8bit.txt", narrowOnly, &error)) << error;
    constexpr int kEnglish = 1;
    const auto wide = [&](int n) { return n < int(shared.Count()) ? shared.texts[kEnglish][n] : std::string(); };
    // Falls back on the wide text where the 8-bit table has none, so a number missing there gives
    // the same string from both lookups.
    const auto narrow = [&](int n) {
        if (n < int(narrowOnly.Count()) && !narrowOnly.texts[kEnglish][n].empty()) return narrowOnly.texts[kEnglish][n];
        return wide(n);
    };
    struct Table {
        const char* kind;
        const PauseMenuItem* rows;
        int count;
    };
    const Table tables[] = {{"arcade", kArcadeItems, 3}, {"story", kStoryItems, 2}, {"versus", kVS2PItems, 4},
                            {"training", kTrainingItems, 6}};
    for (const Table& t : tables)
        for (int r = 0; r < t.count; ++r) {
            const int n = t.rows[r].help;
            const std::string help = wide(n);
            EXPECT_FALSE(help.empty()) << t.kind << " row " << r << " help " << n;
            // The guard is needed because of that fallback: without an 8-bit text, narrow(n) would
            // be the help line itself and the comparison would fail.
            if (n < int(narrowOnly.Count()) && !narrowOnly.texts[kEnglish][n].empty()) {
                EXPECT_NE(narrow(n), help) << t.kind << " row " << r << " help " << n << ": the 8-bit text";
            }
            EXPECT_EQ(std::string::npos, help.find("Pause help")) << t.kind << " row " << r << ": a placeholder";
        }
    EXPECT_NE(wide(185), wide(186)) << "the arcade and the story resume rows have their own help";
    std::vector<std::string> names;
    for (int c = 0; c < 15; ++c) {
        // Names take messages 177 to 191, so they overlap the help lines: fighters 8 and 9 sit at
        // 185 and 186, the two resume lines compared above. A name containing "help" would mean
        // the wrong table was read.
        const std::string name = narrow(177 + c);
        EXPECT_FALSE(name.empty()) << "fighter " << c;
        EXPECT_EQ(std::string::npos, name.find("help")) << "fighter " << c << ": \"" << name << "\"";
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), name)) << "fighter " << c << " " << name;
        names.push_back(name);
    }
}

// The information screen's notices read the UTF-16 table at numbers where
// the 8-bit one keeps the loading screen's and the cockpit's words: every
// notice has its own lines in every language, and a fighter's notices name
// that fighter.
TEST(StoryNoticeTexts, EachNoticeNamesItsFighterInEveryLanguage) {
    kit::MessageSource shared, narrowOnly;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages.txt", shared, &error)) << error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages_8bit.txt", narrowOnly, &error)) << error;
    constexpr int kEnglish = 1;
    auto text = [](const kit::MessageSource& m, int language, int n) {
        return n < int(m.Count()) ? m.texts[size_t(language)][size_t(n)] : std::string();
    };
    // The fighter of each notice: the first and the second reward of the
    // characters with a story.
    const int fighterOfNotice[24] = {0, 13, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 0, 13, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12};
    std::vector<std::string> firsts;
    for (int notice = 0; notice < 25; ++notice) {
        int first = -1, second = -1;
        ASSERT_TRUE(kdcs::StoryNoticeMessages(notice, &first, &second));
        for (int l = 0; l < 7; ++l) {
            EXPECT_FALSE(text(shared, l, first).empty()) << "notice " << notice << " language " << l;
            EXPECT_FALSE(text(shared, l, second).empty()) << "notice " << notice << " language " << l;
        }
        // The 8-bit table must have words at the same numbers, otherwise the two tables would not
        // overlap here and the test would show nothing about which one is read.
        for (int n : {first, second})
            EXPECT_FALSE(text(narrowOnly, kEnglish, n).empty())
                << "message " << n << ": the 8-bit table keeps its own words";
        const std::string line = text(shared, kEnglish, first);
        EXPECT_EQ(firsts.end(), std::find(firsts.begin(), firsts.end(), line)) << notice << ": " << line;
        firsts.push_back(line);
        if (notice < 24) {
            // Notice 1, for example, belongs to fighter 13, whose name is message 190 of the 8-bit
            // table; the English line has to contain it.
            const std::string name = text(narrowOnly, kEnglish, 177 + fighterOfNotice[notice]);
            EXPECT_NE(std::string::npos, line.find(name)) << notice << ": \"" << line << "\" names " << name;
        }
    }
    int half = -1, nearly = -1;
    // Notices 0 and 12 are the two rewards of fighter 0, so their second lines must differ. Null
    // is passed for the first message, which is not needed here.
    kdcs::StoryNoticeMessages(0, nullptr, &half);
    kdcs::StoryNoticeMessages(12, nullptr, &nearly);
    EXPECT_NE(text(shared, kEnglish, half), text(shared, kEnglish, nearly)) << "each reward says what it gives";
}

}  // namespace
