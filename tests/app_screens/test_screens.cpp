// The front screens driven frame by frame without a window: the logos' and
// the title's frame counts, join requests, the Start press, the opening's
// movie choice and the attract-sound setting.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Application.h"
#include "frontend/title/CorpLogo.h"
#include "app/Fade.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "records/ModeInfo.h"
#include "frontend/title/Opening.h"
#include "frontend/title/Title.h"
#include "frontend/title/TitleScreens.h"
#include "frontend/title/TitleSequences.h"
#include "frontend/title/UCSeq.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/DdsWriter.h"

namespace {

// Records what the screens ask of the services; join requests arrive on
// chosen frames of the test's count.
class FakeServices : public IFrontScreenServices {
public:
    // The frame pointer must be set before a screen asks. It points at the fixture's counter, so a
    // number in joinFrames means that call of Screens::Frame.
    int IsAnyJoinRequest() override { return joinFrames.count(*frame) ? 1 : 0; }
    // Clearing is only counted. A frame listed in joinFrames goes on answering 1 for as long as it
    // lasts.
    void ClearJoinRequests() override { ++clears; }
    void SetCockpitMode(int mode) override { modes.push_back(mode); }
    void SetCockpitVisible(int, int) override {}
    void SetSoundMute(bool mute) override { muted = mute ? 1 : 0; }
    void PlaySound(int number) override { sounds.push_back(number); }
    // Just side 0 has credits here; another side or a slot outside 0 to 4 answers 0 and never
    // reads past the array.
    int CreditOp(int slot, int side) override { return side == 0 && slot >= 0 && slot < 5 ? credits[slot] : 0; }

    const int* frame = nullptr;
    std::set<int> joinFrames;
    int credits[5] = {};
    int clears = 0;
    // The -1 means that no screen has set the mute yet, which keeps "never told" apart from "sound
    // on".
    int muted = -1;
    std::vector<int> modes, sounds;
};

kit::Bytes SmallDds() {
    // 16 x 8 pixels of 4 bytes make 512 bytes, the size passed to the writer below.
    std::vector<uint32_t> px(16 * 8, 0xFF808080u);
    kit::DdsDesc d;
    d.width = 16;
    d.height = 8;
    return kit::WriteDds(d, reinterpret_cast<const uint8_t*>(px.data()), px.size() * 4);
}

// The archive is written once for the suite and shared, while the loader, the task manager and the
// fade are made anew for each test. Tests drive the screens through Frame and look at the head of
// the sequence list with First.
class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kdtest::TempDir("Screens");
        writer_ = new kit::ArchiveWriter;
        writer_->Add("data/menu/corplogo/ostrel.dds", SmallDds(), 1);
        writer_->Add("data/menu/corplogo/pellwick.dds", SmallDds(), 1);
        writer_->Add("data/menu/title/title_eng.dds", SmallDds(), 1);
        ASSERT_TRUE(writer_->Write(dir_->Path())) << writer_->Error();
        table_ = new kit::LoaderTable(*writer_);
    }
    static void TearDownTestSuite() {
        delete table_;
        delete writer_;
        delete dir_;
    }
    // The steps depend on each other: the directory is set before the archives open, the task
    // manager exists before the fade that is created on it, and the services have their frame
    // counter before the screens can reach them. The flags and options at the end are globals that
    // outlive a test, so each test starts by resetting them.
    void SetUp() override {
        saved_ = plat::CurrentDirectory();
        ASSERT_TRUE(plat::SetCurrentDirectory(dir_->Path()));
        NextFile::SetArchiveTable(table_->Get());
        ASSERT_EQ(0, NextFile::Start(64));
        NextFile::OpenArchives();
        tasks_ = CNextTaskManager::Create(nullptr, "AppTM");
        ASSERT_NE(nullptr, CreateGlobalFade(tasks_, &list_));
        services_.frame = &frame_;
        SetFrontScreenServices(&services_);
        // The screens lead to each other through the factory, as in the game.
        RegisterTitleSequences();
        SetLogosSeen(false);
        SetTitleEntryFlag(false);
        GetGameState().movieFlag = 0;
        GetGameOptions().SetDefaults();
        kdcs::GetKDCSInfo() = kdcs::KDCSInfo{};
    }
    // The sequences go first, while the services, tasks and loader they may use still stand. The
    // services pointer is then dropped because services_ dies with the fixture, and the pressed
    // bits are cleared because the input records are global.
    void TearDown() override {
        CNextSequence::DeleteAll();
        for (CGameInput& r : GetGameInputs().records) r.raw.pressed = 0;
        SetFrontScreenServices(nullptr);
        tasks_->Release();
        NextFile::Shutdown();
        NextFile::SetArchiveTable(nullptr);
        plat::SetCurrentDirectory(saved_);
    }
public:
    // One frame as the application runs it: its tasks, then the sequences.
    // The loader is let finish first, so that every run sees the same frames.
    void Frame() {
        NextFile::WaitIdle();
        // The counter rises before anything runs, so during the first call it reads 1. A test that
        // wants a join request in the coming frame must therefore list frame_ + 1.
        ++frame_;
        tasks_->Run();
        CNextSequenceTop::Static().RunAll();
    }
    // The first sequence of the list (the static head's follower).
    static CNextSequence* First() { return CNextSequenceTop::Static().GetNext(); }

protected:

    static kdtest::TempDir* dir_;
    static kit::ArchiveWriter* writer_;
    static kit::LoaderTable* table_;
    std::string saved_;
    CNextSceneManager list_;
    CNextTaskManager* tasks_ = nullptr;
    FakeServices services_;
    int frame_ = 0;
};

kdtest::TempDir* Screens::dir_ = nullptr;
kit::ArchiveWriter* Screens::writer_ = nullptr;
kit::LoaderTable* Screens::table_ = nullptr;

// Frames that the logos spend showing logos (state 2) until they place
// their follower; -1 when they never end.
int LogoFrames(Screens& t, CorpLogo::Sequence* logos) {
    // The state is read before each frame, so a frame counts when the logos enter it in state 2.
    // The bound of 5000 turns logos that never end into -1 instead of a hang.
    int shown = 0;
    for (int i = 0; i < 5000; ++i) {
        if (logos->GetState() == 3) return shown;
        if (logos->GetState() == 2) ++shown;
        t.Frame();
    }
    return -1;
}

TEST_F(Screens, LogosTake720FramesAndFadeByIntegerSteps) {
    auto* logos = static_cast<CorpLogo::Sequence*>(CorpLogo::Create());
    ASSERT_NE(nullptr, logos);
    EXPECT_EQ(720, LogoFrames(*this, logos)) << "2 x (30 + 60 + 240 + 30)";
    Frame();
    EXPECT_TRUE(GetLogosSeen());
    // The logos may still head the list at this point, so they are stepped over to find what
    // follows them.
    CNextSequence* next = First();
    while (next && next == logos) next = next->GetNext();
    EXPECT_NE(nullptr, dynamic_cast<Opening::Sequence*>(next)) << "the opening follows";
}

TEST_F(Screens, LogoColoursFollowTheFrameCount) {
    auto* logos = static_cast<CorpLogo::Sequence*>(CorpLogo::Create());
    std::vector<uint32_t> colour;
    std::vector<int> logo;
    for (int i = 0; i < 800 && logos->GetState() != 3; ++i) {
        Frame();
        if (logos->GetState() == 2) {
            colour.push_back(logos->GetSprite(logos->GetLogo()).GetColor(0));
            logo.push_back(logos->GetLogo());
        }
    }
    // The checks below index up to 360, so a run that ended early has to stop the test here.
    ASSERT_GE(colour.size(), 720u);
    // colour[k] is after k frames of the logos (colour[0]: just built).
    EXPECT_EQ(0u, colour[0]);
    // 15 x 255 / 30 is 127.5, cut to 127, which is 0x7F in each byte.
    EXPECT_EQ(0x7F7F7F7Fu, colour[15]) << "half-way through the fade-in: 15/30 x 255";
    EXPECT_EQ(0xFFFFFFFFu, colour[30]);
    EXPECT_EQ(0xFFFFFFFFu, colour[330]) << "last frame of the display";
    // The fade-out begins at 30 + 60 + 240 = 330, so frame 345 is 15 frames into it: 255 - 127 =
    // 128, or 0x80. Rounding up in the fade-in would give 128 there and 127 here.
    EXPECT_EQ(0x80808080u, colour[345]) << "fading out: 255 - 127";
    EXPECT_EQ(0, logo[359]);
    EXPECT_EQ(1, logo[360]) << "the second logo starts after 360 frames";
}

TEST_F(Screens, JoinRequestsShortenOrSkipTheLogos) {
    // Each logo has 30 frames of fade-in, 60 of hold, 240 of display and 30 of fade-out. Frame 100
    // lies in the display, which starts after 90, so a join there goes straight to the fade-out;
    // on a first run the second logo still takes its full 360, which makes 490. Frame 40 lies in
    // the hold and counts only when the logos were seen before: 40 + 30 = 70.
    struct Case {
        bool seen;
        int joinAt;
        int frames;
    } cases[] = {
        {false, 100, 100 + 30 + 360},  // first run: only the first logo's display ends early
        {false, 40, 720},              // during the hold, before the logos were seen: no effect
        {true, 40, 40 + 30},           // seen: the rest of the logos is skipped
        {true, 100, 100 + 30},
    };
    for (const Case& c : cases) {
        CNextSequence::DeleteAll();
        SetLogosSeen(c.seen);
        auto* logos = static_cast<CorpLogo::Sequence*>(CorpLogo::Create());
        // Frame numbers of the test's count at which logo frame joinAt runs.
        frame_ = 0;
        int shown = 0;
        // The previous case's join frame has to go, since the frame numbers start again from 0.
        services_.joinFrames.clear();
        for (int i = 0; i < 2000 && logos->GetState() != 3; ++i) {
            if (logos->GetState() == 2) {
                // The count rises before the frame runs, so at shown == joinAt the coming frame is
                // the one that must see the request.
                ++shown;
                if (shown == c.joinAt) services_.joinFrames.insert(frame_ + 1);
            }
            Frame();
        }
        EXPECT_EQ(c.frames, shown) << "seen " << c.seen << " join at " << c.joinAt;
    }
}

// Runs the title until it leaves state 2, pressing Start on a device in the
// frame whose count of frames after the fade-in is pressAt (at least 2).
// Answers the title's count when it left.
int TitleWait(Screens& t, Title::Sequence* title, int pressAt = -1, int device = 0) {
    // The records of the menu devices start at kMenuDeviceRecords, so device 2 is the third of
    // them.
    CGameInput& record = GetGameInputs().records[Title::kMenuDeviceRecords + device];
    for (int i = 0; i < 2000; ++i) {
        // The bit is cleared before each frame, so Start is down for a single frame.
        record.raw.pressed = 0;
        // The count still reads pressAt - 1 here and reaches pressAt in the frame that sees the
        // press. A pressAt of 1 would wait for a count of 0, which also stands all through the
        // load and the fade-in, hence the lower limit of 2.
        if (pressAt > 1 && title->GetCountdown() == pressAt - 1) record.raw.pressed = InputBit(Title::kStartBit);
        t.Frame();
        if (title->GetState() == 3) return title->GetCountdown();
    }
    return -1;
}

TEST_F(Screens, TitleWaits360FramesAfterItsFadeThenTheAttractBattle) {
    auto* title = static_cast<Title::Sequence*>(Title::Create());
    EXPECT_EQ(360, TitleWait(*this, title));
    EXPECT_EQ(5, title->GetNextId());
    // The title stays in the list for some frames after it reaches state 3, so the test gives it
    // up to 40 to make way for its follower.
    for (int i = 0; i < 40 && First() == title; ++i) Frame();
    auto* next = dynamic_cast<UCSeq*>(First());
    ASSERT_NE(nullptr, next) << "the attract battle is not built: its placeholder follows";
    EXPECT_EQ("unavailable 5", next->GetName());
    EXPECT_TRUE(services_.sounds.empty()) << "no sound on the way to the attract battle";
    EXPECT_EQ((std::vector<int>{8, 1, 9}), services_.modes);
    // Running out of time leaves the flag unset; a Start press sets it, as the test of device two
    // shows.
    EXPECT_FALSE(GetTitleEntryFlag());
}

TEST_F(Screens, CreditsHoldTheCountdownUnlessFreePlay) {
    // Of the 140 frames, 2 go to the load and 16 to the fade-in, so a free count reaches 122.
    // Credits in slot 2 hold it at 0 unless operationMode is 2, free play. Slot 4 sets it back
    // each frame before it counts again, so it never gets past 1.
    struct Case {
        const char* what;
        int slot;
        int32_t operationMode;
        int countdown;
    } cases[] = {
        {"credits in: no countdown", 2, 0, 0},
        {"credits in at free play: counts", 2, 2, 140 - 2 - 16},  // less the load and the fade-in
        {"a coin going in restarts the count each frame", 4, 0, 1},
    };
    for (const Case& c : cases) {
        CNextSequence::DeleteAll();
        services_.credits[c.slot] = 1;
        GetGameOptions().system.operationMode = c.operationMode;
        auto* title = static_cast<Title::Sequence*>(Title::Create());
        for (int i = 0; i < 140; ++i) Frame();
        EXPECT_EQ(c.countdown, title->GetCountdown()) << c.what;
        EXPECT_EQ(2, title->GetState()) << c.what;
        // The credit is taken back so that the next case sees its own slot alone.
        services_.credits[c.slot] = 0;
    }
}

TEST_F(Screens, StartOnDeviceTwoMakesItTheMenuDevice) {
    auto* title = static_cast<Title::Sequence*>(Title::Create());
    EXPECT_EQ(100, TitleWait(*this, title, 100, 2));
    EXPECT_EQ(21, title->GetNextId());
    EXPECT_EQ(2, kdcs::GetKDCSInfo().menuDevice);
    // The other device is 0 when the menu device is 2; the second title below shows the case where
    // 0 is already taken.
    EXPECT_EQ(0, kdcs::GetKDCSInfo().otherDevice);
    EXPECT_EQ(0, kdcs::GetKDCSInfo().playerSide);
    for (int i = 0; i < 40 && First() == title; ++i) Frame();
    auto* next = dynamic_cast<UCSeq*>(First());
    ASSERT_NE(nullptr, next);
    EXPECT_EQ("unavailable 21", next->GetName());
    EXPECT_EQ((std::vector<int>{3}), services_.sounds);
    EXPECT_TRUE(GetTitleEntryFlag());

    CNextSequence::DeleteAll();
    auto* again = static_cast<Title::Sequence*>(Title::Create());
    // A press at count 5 is enough here, as this run is only about the devices and not about when
    // the title leaves.
    TitleWait(*this, again, 5, 0);
    EXPECT_EQ(0, kdcs::GetKDCSInfo().menuDevice);
    EXPECT_EQ(1, kdcs::GetKDCSInfo().otherDevice) << "device 0 leaves device 1 as the other";
}

TEST_F(Screens, AttractSoundOffMutesTheTitleAndSilencesTheMovie) {
    for (int attract : {0, 1}) {
        // The title of the first pass has to go before a second one is created, or both would run
        // in the same frame.
        CNextSequence::DeleteAll();
        GetGameOptions().system.attractSound = attract;
        GetGameOptions().sound.bgmVolume = 80;
        Title::Create();
        Frame();
        EXPECT_EQ(attract ? 0 : 1, services_.muted) << "attract sound " << attract;
        // A volume of 80 becomes 0.8 of full. With the attract sound off the movie gets 0 whatever
        // the volume option says.
        EXPECT_FLOAT_EQ(attract ? 0.8f : 0.0f, Opening::MovieVolume(GetGameOptions()));
    }
    GetGameOptions().sound.balance = -250;
    EXPECT_FLOAT_EQ(-1.0f, Opening::MovieBalance(GetGameOptions()));
}

TEST_F(Screens, KoreanPlaysTheEnglishMovieAndAFailedMovieGoesToTheTitle) {
    const char* expected[] = {"data/movie/opening.wmv",     "data/movie/opening_eng.wmv", "data/movie/opening_ger.wmv",
                              "data/movie/opening_fra.wmv", "data/movie/opening_ita.wmv", "data/movie/opening_spa.wmv",
                              "data/movie/opening_eng.wmv", "data/movie/opening_eng.wmv"};
    // Seven languages have numbers 0 to 6, so 7 and the -1 below are out of range: both fall back
    // to the English movie, and neither may read past the list.
    for (int l = 0; l < 8; ++l) EXPECT_STREQ(expected[l], OpeningMovieFor(l)) << "language " << l;
    EXPECT_STREQ(expected[1], OpeningMovieFor(-1));

    kdcs::GetKDCSInfo().language = 6;
    Opening::Create();
    // The archive holds no movie, so the opening cannot play one. The loop stops when the title
    // heads the list, or after 60 frames.
    for (int i = 0; i < 60 && !dynamic_cast<Title::Sequence*>(First()); ++i) Frame();
    // Just the end of the path is compared, as a directory may stand in front of it. The size
    // check keeps the subtraction below from wrapping round when the path is short.
    const std::string path = Opening::Sequence::LastMoviePath();
    const std::string tail = "data/movie/opening_eng.wmv";
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(tail, path.substr(path.size() - tail.size()));
    EXPECT_NE(nullptr, dynamic_cast<Title::Sequence*>(First())) << "a movie that cannot play leads to the title";
}

TEST(FrontScreenServices, DefaultsReachTheGameStatesCockpitAndKeepFlagsInTheModeInfo) {
    struct Cockpit : ICockpitManager {
        ICockpitTask* GetTask(int) override { return nullptr; }
        void ResetTasks() override {}
        void SetVisible(int, int) override {}
        void SetWaitMessage(int) override {}
        int IsAnyBusy() override { return busy; }
        void ClearBusy() override { busy = 0; }
        void SetMode(int m) override { mode = m; }
        int busy = 1;
        int mode = -1;
    } cockpit;
    // Null puts the default services in place, the ones under test here.
    SetFrontScreenServices(nullptr);
    IFrontScreenServices& services = GetFrontScreenServices();
    // The game state is global and this test has no fixture to reset it. The pointer must be put
    // back before the local cockpit goes out of scope, or it would dangle.
    ICockpitManager* const saved = GetGameState().cockpit;
    GetGameState().cockpit = nullptr;
    EXPECT_EQ(0, services.IsAnyJoinRequest()) << "no cockpit: no join request";
    services.SetCockpitMode(3);  // nothing to tell
    GetGameState().cockpit = &cockpit;
    EXPECT_EQ(1, services.IsAnyJoinRequest());
    services.ClearJoinRequests();
    EXPECT_EQ(0, services.IsAnyJoinRequest());
    services.SetCockpitMode(8);
    EXPECT_EQ(8, cockpit.mode);
    GetGameState().cockpit = saved;

    // The setters write into the mode info, where the flags are kept as numbers, so each is
    // checked there directly. The logo flag gets its old value back, while the title flag is left
    // cleared.
    const bool seen = GetLogosSeen();
    SetLogosSeen(true);
    EXPECT_EQ(1, kdcs::GetKDCSInfo().logosSeen);
    SetLogosSeen(seen);
    SetTitleEntryFlag(true);
    EXPECT_EQ(1, kdcs::GetKDCSInfo().titleEntry);
    SetTitleEntryFlag(false);
    EXPECT_FALSE(GetTitleEntryFlag());
}

}  // namespace
