// The front end's small sequences on no device, run through the sequence
// list: auto-save in front of its follower with the save written while it
// runs, the story notices in order, the auto-load notice's timing and skip,
// the option screen on its own, and the main menu without a readable
// option screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Application.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "frontend/widgets/NowLoading.h"
#include "records/SaveImage.h"
#include "app/SequenceFactory.h"
#include "records/UnlockRecord.h"
#include "battle/VSMain.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "frontend/FrontendModules.h"
#include "frontend/menu/FrontSequences.h"
#include "frontend/menu/MainMenu.h"
#include "frontend/menu/MenuFramework.h"
#include "frontend/widgets/MessageBox.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"

namespace {

using kdcs::menu::MenuCommand;
using kdcs::menu::MenuManagerTaskBase;

// A screen that does nothing, and remembers the sequence that ran it.
class Marker final : public CNextSequence {
public:
    explicit Marker(int32_t number) : number(number) {}
    void Run() override {}
    int32_t number;
};

// Counts the calls of each id's marker creator. SetUp zeroes it, so a 1 in a test means exactly
// one creation within that test.
int32_t g_made[SequenceId::Count] = {};
// The frame in which an id's marker was last made. SetUp does not clear this array, so an entry
// means something only once g_made shows that the marker was made in the current test.
uint32_t g_madeAtRun[SequenceId::Count] = {};
// Frames run since SetUp. Frame raises it before anything runs, so a marker made in the first
// frame records 1 and 0 is free to mean "not yet".
uint32_t g_runs = 0;
// The id is a template argument because the creator signature carries nothing but an unused
// pointer. Each instantiation is a separate function that counts in its own slot.
template <int N>
CNextSequence* MakeMarker(void*) {
    ++g_made[N];
    g_madeAtRun[N] = g_runs;
    return new Marker(N);
}

// A screen that hands over to nothing and ends.
class Ender final : public CNextSequence {
public:
    // The flag is added to those already set, so asking for the end does not wipe other state. One
    // frame is enough to finish this screen.
    void Run() override { SetFlags(GetFlags() | kFlagEndRequested); }
};

// The fixture changes process-wide state (the sequence list, three creators, the save folder and
// the file reader), and TearDown puts it back so that the order of the tests does not matter.
class Sequences : public ::testing::Test {
protected:
    void SetUp() override {
        // The sequence list is static. A screen left by another test would turn up in List() and
        // be run by Frame.
        CNextSequence::DeleteAll();
        NextFile::SetArchiveTable(nullptr);
        // A delay of 0 for these tests; TearDown goes back to 1000.
        NextFile::SetRetryDelay(0);
        ASSERT_EQ(0, NextFile::Start(16));
        RegisterFrontendModules();
        // The real creators have to be read before the registrations below overwrite them, since
        // TearDown restores them from this list.
        for (int32_t id : {SequenceId::CorpLogo, SequenceId::Title, SequenceId::MainMenu})
            saved_.push_back({id, GetSequenceCreator(id)});
        RegisterSequenceCreator(SequenceId::CorpLogo, MakeMarker<SequenceId::CorpLogo>);
        RegisterSequenceCreator(SequenceId::Title, MakeMarker<SequenceId::Title>);
        RegisterSequenceCreator(SequenceId::MainMenu, MakeMarker<SequenceId::MainMenu>);
        std::fill(std::begin(g_made), std::end(g_made), 0);
        g_runs = 0;
        // The old folder is remembered before the switch. From here on save.dat lands in the
        // test's own directory, which is where the tests look for it.
        folder_ = GetSaveStorage().Folder();
        GetSaveStorage().SetFolder(dir_.Path() + "/");
        appTasks_ = CNextTaskManager::Create(&scene_, "app");
        // The storage task lives in the application's task list, so it gets its turn only through
        // Frame, after the sequences of the same frame.
        storage_ = kdcs::mc::MCTask::Create(appTasks_, nullptr, 0);
    }
    void TearDown() override {
        // The sequences go first, while the storage task, the save folder and the file reader they
        // may use are still there.
        CNextSequence::DeleteAll();
        for (auto [id, creator] : saved_) RegisterSequenceCreator(id, creator);
        // The option tests register a fake screen for kind 1; clearing it keeps the fake from
        // reaching a later test.
        kdcs::menu::RegisterMenuManagerKind(1, nullptr);
        appTasks_->Release();
        GetSaveStorage().SetFolder(folder_);
        NextFile::Shutdown();
        NextFile::SetRetryDelay(1000);
    }
    // One frame: the sequences, then the application's tasks.
    void Frame() {
        // Counted before the sequences run, so a creator called from RunAll records the number of
        // the frame it is in and not of the one before.
        ++g_runs;
        CNextSequenceTop::Static().RunAll();
        appTasks_->Run();
    }
    static std::vector<CNextSequence*> List() {
        std::vector<CNextSequence*> out;
        // The walk starts behind the head of the list, so the head itself is not returned.
        // Sequences marked for deletion are still linked and have to be filtered out. The pointers
        // are good only until the next Frame.
        for (CNextSequence* s = CNextSequenceTop::Current()->GetNext(); s; s = s->GetNext())
            if (!s->IsDeleteRequested()) out.push_back(s);
        return out;
    }
    // Stricter than List: a screen that has asked for its end may still be linked, but it already
    // counts as gone here.
    template <class T>
    static bool Has() {
        for (CNextSequence* s : List())
            if (dynamic_cast<T*>(s) && !s->IsEndRequested()) return true;
        return false;
    }
    // Gives -1 for null and for a sequence that is not a Marker. No id can equal it, because the
    // ids index g_made.
    static int32_t MarkerNumber(CNextSequence* s) {
        auto* m = dynamic_cast<Marker*>(s);
        return m ? m->number : -1;
    }

    kdtest::TempDir dir_{"frontseq"};
    std::string folder_;
    std::vector<std::pair<int32_t, SequenceCreator>> saved_;
    CNextSceneManager scene_;
    CNextTaskManager* appTasks_ = nullptr;
    kdcs::mc::MCTask* storage_ = nullptr;
};

TEST_F(Sequences, AutoSaveSitsBetweenTheScreenAndItsFollowerAndWritesTheSaveWhileItRuns) {
    // Constructing the sequence is enough to link it, as the order check below shows: nothing else
    // adds s, yet it comes first.
    auto* s = new Ender;
    CNextSequence* save = kdcs::InsertAutoSaveSequence(s, SequenceId::Title);
    ASSERT_NE(nullptr, dynamic_cast<kdcs::CSAutoSaveSequence*>(save));
    const std::vector<CNextSequence*> order = List();
    // The follower is made together with the auto-save screen, before a single frame has run, so
    // all three are listed at once.
    ASSERT_EQ(3u, order.size());
    EXPECT_EQ(s, order[0]);
    EXPECT_EQ(save, order[1]);
    EXPECT_EQ(SequenceId::Title, MarkerNumber(order[2]));
    const std::string path = dir_.File("save.dat");
    bool writtenWhileRunning = false;
    // The save is written on the storage's own thread: frames a millisecond
    // apart give it real time on a loaded machine.
    for (int f = 0; f < 3000 && Has<kdcs::CSAutoSaveSequence>(); ++f) {
        Frame();
        plat::SleepMs(1);
        // Both conditions must hold at the same moment. A save that appeared only after the screen
        // had asked for its end would leave the flag false.
        if (std::filesystem::exists(path) && Has<kdcs::CSAutoSaveSequence>()) writtenWhileRunning = true;
    }
    EXPECT_FALSE(Has<kdcs::CSAutoSaveSequence>()) << "the auto-save screen ends";
    EXPECT_TRUE(writtenWhileRunning) << "save.dat is written while the auto-save screen is up";
    ASSERT_TRUE(std::filesystem::exists(path));
    // Mere existence would also be true of a half-written file; the full layout size shows that
    // the save was completed.
    EXPECT_EQ(SaveLayout::kSize, std::filesystem::file_size(path));
    // Has turns false on the end request alone. One more frame lets the ended screen leave the
    // list, so that the follower stands at its front.
    Frame();
    ASSERT_FALSE(List().empty());
    EXPECT_EQ(SequenceId::Title, MarkerNumber(List().front())) << "the follower is next";
}

// The notices go to a box the test answers.
class AnsweredBox final : public kdcs::scn::IMessageBox {
public:
    void SetTextScale(float, float) override {}
    void ShowMessage(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    // A result of 5 stands for an open, unanswered box: IsOpen and IsClosed both derive from it. A
    // test answers by writing another value, such as 0. A null text is recorded as an empty
    // string, since a string cannot be built from null.
    void Show(const char16_t* text, int32_t row, int32_t, int32_t, int32_t) override {
        shown.push_back(text ? text : u"");
        rows.push_back(row);
        result = 5;
    }
    // Closing leaves the result alone, so only the test's own write counts as an answer.
    void Close() override {}
    int32_t GetResult() override { return result; }
    void SetInputLocked(bool) override {}
    int32_t GetDevice() override { return 0; }
    bool IsOpen() override { return result == 5; }
    bool IsClosed() override { return result != 5; }
    std::vector<std::u16string> shown;
    std::vector<int32_t> rows;
    int32_t result = 0;
};

TEST_F(Sequences, InformationShowsNoticesThreeThenSevenEachUntilAnsweredThenTheTitle) {
    int32_t* flags = kdcs::secret::GetSecretRelease().flags;
    std::fill(flags, flags + 25, 0);
    // Two flags that are not neighbours: 3 has to be shown before 7, with the unset ones between
    // them passed over.
    flags[7] = flags[3] = 1;
    GetGameOptions().system.AutoSave() = 0;
    AnsweredBox box;
    auto* info = static_cast<kdcs::CSInformationSequence*>(CreateSequence(SequenceId::Information));
    ASSERT_NE(nullptr, info);
    // Put in before the first frame, so that the very first notice already goes to the test's box.
    info->SetMessageBox(&box);
    for (int f = 0; f < 10; ++f) Frame();
    ASSERT_EQ(1u, box.shown.size());
    EXPECT_EQ(3, info->CurrentNotice()) << "the lowest first";
    EXPECT_EQ(1, box.rows[0]) << "with the OK row";
    for (int f = 0; f < 20; ++f) Frame();
    EXPECT_EQ(1u, box.shown.size()) << "it stays until answered";
    box.result = 0;
    for (int f = 0; f < 4; ++f) Frame();
    ASSERT_EQ(2u, box.shown.size());
    EXPECT_EQ(7, info->CurrentNotice());
    // Answered notices are ticked off in the sequence's own copy, which is why entry 3 is 0 here
    // while the global flag is still 1.
    EXPECT_EQ(0, info->Copy()[3]);
    EXPECT_EQ(1, flags[3]) << "the global flags stay for the next story choice";
    box.result = 0;
    for (int f = 0; f < 6; ++f) Frame();
    EXPECT_EQ(2u, box.shown.size());
    EXPECT_EQ(1, g_made[SequenceId::Title]) << "auto-save off: the title follows";
    EXPECT_EQ(0, g_made[SequenceId::AutoSave]);
    // The flags are global, so they are cleared again for the tests that follow.
    std::fill(flags, flags + 25, 0);
}

TEST_F(Sequences, InformationWithoutNoticesAndAutoSaveOnGoesThroughTheAutoSave) {
    int32_t* flags = kdcs::secret::GetSecretRelease().flags;
    std::fill(flags, flags + 25, 0);
    GetGameOptions().system.AutoSave() = 1;
    CreateSequence(SequenceId::Information);
    for (int f = 0; f < 4; ++f) Frame();
    EXPECT_TRUE(Has<kdcs::CSAutoSaveSequence>());
    // The marker counts as made although the auto-save is still running, because the follower is
    // created when the auto-save is inserted and not when it ends.
    EXPECT_EQ(1, g_made[SequenceId::Title]) << "the title waits behind the auto-save";
    GetGameOptions().system.AutoSave() = 0;
}

// Three things decide together: the exit must be a leave, the target must be one that saves, and
// the option must be on. The checks vary one at a time. No fixture is needed, as only the options
// are read.
TEST(BattleHandOver, ALeaveGoesThroughTheAutoSaveScreenWhenTheOptionsAskForIt) {
    GetGameOptions().system.AutoSave() = 1;
    EXPECT_TRUE(VSMain::HandsOverThroughAutoSave(VSMain::kExitLeave, SequenceId::Title));
    EXPECT_TRUE(VSMain::HandsOverThroughAutoSave(VSMain::kExitLeave, SequenceId::CharaSelect));
    EXPECT_FALSE(VSMain::HandsOverThroughAutoSave(VSMain::kExitLeave, SequenceId::Information));
    EXPECT_FALSE(VSMain::HandsOverThroughAutoSave(VSMain::kExitLeave, SequenceId::Matching));
    EXPECT_FALSE(VSMain::HandsOverThroughAutoSave(VSMain::kExitNone, SequenceId::Title));
    EXPECT_FALSE(VSMain::HandsOverThroughAutoSave(VSMain::kExitCharaSelect, SequenceId::CharaSelect));
    // The first case again with nothing changed but the option, so the different answer can come
    // from the option alone.
    GetGameOptions().system.AutoSave() = 0;
    EXPECT_FALSE(VSMain::HandsOverThroughAutoSave(VSMain::kExitLeave, SequenceId::Title));
}

TEST_F(Sequences, AutoLoadHandsOverToTheLogosInThe602ndFrameOfItsNotice) {
    auto* seq = static_cast<kdcs::CAutoLoadSequence*>(CreateSequence(SequenceId::AutoLoad));
    ASSERT_NE(nullptr, seq);
    uint32_t noticeStart = 0;
    bool page2Both = false, page3One = false;
    // A bound above 602 plus the frames before the notice, so a sequence that never hands over
    // fails the checks below and does not hang the test.
    for (int f = 0; f < 700; ++f) {
        Frame();
        if (g_made[SequenceId::CorpLogo]) break;  // the sequence is gone
        kdcs::zm::CStorageAccessTask* task = seq->Task();
        if (!task) continue;
        // Taken once, on the first frame that ends in state 2. If that is frame 5, the notice's
        // first frame is 6 and its 602nd is 607, which is 5 + 602.
        if (!noticeStart && task->GetState() == 2) noticeStart = g_runs;
        // Overwritten in every frame of the page, so the value left at the end is that of the
        // page's last frame.
        if (task->ShownPage() == 2) page2Both = task->LineShown(0) && task->LineShown(1);
        if (task->ShownPage() == 3) page3One = !task->LineShown(0) && task->LineShown(1);
    }
    ASSERT_GT(noticeStart, 0u);
    ASSERT_EQ(1, g_made[SequenceId::CorpLogo]);
    // noticeStart is the frame that ended in state 2; the notice's frames
    // are the ones after it.
    EXPECT_EQ(noticeStart + 602, g_madeAtRun[SequenceId::CorpLogo]) << "the 602nd frame of the notice";
    EXPECT_TRUE(page2Both) << "page 2 shows both lines";
    EXPECT_TRUE(page3One) << "page 3 shows line 1 alone";
}

TEST_F(Sequences, AutoLoadIsSkippedAtOnceByDecideOnAnyMenuDevice) {
    CreateSequence(SequenceId::AutoLoad);
    // Five frames without input make no logo screen, so the one that appears after the press is
    // due to the press.
    for (int f = 0; f < 5; ++f) Frame();
    EXPECT_EQ(0, g_made[SequenceId::CorpLogo]);
    CGameInput& pad = GetGameInputs().records[8 + 2];
    pad.UpdateMasks(InputBit(InputBits::D), true);
    Frame();
    // The input record is global. It is cleared before the check, so the held button cannot reach
    // a later test.
    pad.Clear();
    EXPECT_EQ(1, g_made[SequenceId::CorpLogo]) << "bit 5 on the third menu device";
}

// An option screen that finishes when told and asks for a save.
class FakeOptions final : public MenuManagerTaskBase {
public:
    using MenuManagerTaskBase::MenuManagerTaskBase;
    kdcs::menu::MenuInfo* GetMenuInfo() override { return nullptr; }
    // Command 1 asks whether the screen is done and command 2 whether it wants a save. The answer
    // is written only when the command gives its size as at least 12 bytes; otherwise it is left
    // untouched.
    void Command(MenuCommand* c) override {
        commands.push_back(c->number);
        if (c->number == 1 && c->size >= 12) c->answer = done;
        if (c->number == 2 && c->size >= 12) c->answer = wantSave;
    }
    // Loading and initialising succeed at once, so the fake needs no layout file.
    bool RequestLoad() override {
        loaded_ = 1;
        return true;
    }
    bool Initialise() override {
        initialised_ = 1;
        return true;
    }
    bool HasInput() const override { return true; }
    std::vector<int32_t> commands;
    // With done at 0 the screen stays open until a test sets it, and a close then asks for a save.
    int32_t done = 0, wantSave = 1;
    // The screen is created inside the code under test, so this is how a test gets hold of it. It
    // is overwritten by each creation and owns nothing.
    static FakeOptions* last;
};
FakeOptions* FakeOptions::last = nullptr;
// A layout that does not parse.
class UnreadableOptions final : public MenuManagerTaskBase {
public:
    using MenuManagerTaskBase::MenuManagerTaskBase;
    kdcs::menu::MenuInfo* GetMenuInfo() override { return nullptr; }
};

MenuManagerTaskBase* MakeFakeOptions(INextTaskManager* m, CNextScene* s, uint32_t p) {
    FakeOptions::last = new FakeOptions(m, s, p);
    return FakeOptions::last;
}
MenuManagerTaskBase* MakeUnreadableOptions(INextTaskManager* m, CNextScene* s, uint32_t p) {
    auto* screen = new UnreadableOptions(m, s, p);
    const uint8_t junk[16] = {1, 2, 3};
    // The layout is handed over directly, so no archive is needed to bring the screen to a failing
    // parse.
    screen->HoldLayout(junk, sizeof junk);
    return screen;
}

TEST_F(Sequences, TheOptionSequenceWithoutAnOptionScreenGoesBackToTheMainMenuAtOnce) {
    kdcs::menu::RegisterMenuManagerKind(1, nullptr);
    CreateSequence(SequenceId::MenuKind1);
    for (int f = 0; f < 4; ++f) Frame();
    EXPECT_EQ(1, g_made[SequenceId::MainMenu]);
}

TEST_F(Sequences, TheOptionSequenceOpensAsksClosesSavesAndReturnsToTheMainMenu) {
    kdcs::menu::RegisterMenuManagerKind(1, MakeFakeOptions);
    CreateSequence(SequenceId::MenuKind1);
    // Enough frames for the opening and for several questions. As done is still 0, the main menu
    // must not have been made.
    for (int f = 0; f < 6; ++f) Frame();
    ASSERT_NE(nullptr, FakeOptions::last);
    FakeOptions* options = FakeOptions::last;
    EXPECT_EQ(0, g_made[SequenceId::MainMenu]);
    ASSERT_FALSE(options->commands.empty());
    EXPECT_EQ(0, options->commands.front()) << "Command 0 opens it";
    EXPECT_EQ(1, options->commands.back()) << "then Command 1 asks every frame";
    options->done = 1;
    // This one frame covers the whole close: command 1 is answered with done, command 2 follows,
    // and the save is on disk when the frame returns. There is no waiting loop here as there is in
    // the auto-save test.
    Frame();
    EXPECT_EQ(2, options->commands.back()) << "Command 2 closes it";
    EXPECT_TRUE(std::filesystem::exists(dir_.File("save.dat"))) << "and the save it asked for is made";
    EXPECT_EQ(0, g_made[SequenceId::MainMenu]) << "the main menu waits for the save";
    for (int f = 0; f < 3; ++f) Frame();
    EXPECT_EQ(1, g_made[SequenceId::MainMenu]);
}

TEST_F(Sequences, AMainMenuWhoseOptionLayoutCannotBeReadKeepsNoOptionScreen) {
    CNextSceneManager scene;
    CNextTaskManager* tasks = CNextTaskManager::Create(&scene, "menu");
    kdcs::menu::RegisterMenuManagerKind(1, MakeUnreadableOptions);
    // No frame is run on either menu: what OptionScreen returns is already settled when the
    // constructor ends.
    auto* without = new kdcs::menu::ZQMainmenuManagerTask(tasks, &scene, 1);
    EXPECT_EQ(nullptr, without->OptionScreen());
    kdcs::menu::RegisterMenuManagerKind(1, MakeFakeOptions);
    auto* with = new kdcs::menu::ZQMainmenuManagerTask(tasks, &scene, 1);
    EXPECT_EQ(FakeOptions::last, with->OptionScreen()) << "a screen that reads its input is kept";
    tasks->Release();
}

}  // namespace
