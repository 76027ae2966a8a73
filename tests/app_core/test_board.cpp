// The arcade board layer: the null board, the income devices and the home
// credit manager.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/CreditManager.h"
#include "app/GameState.h"
#include "board/Income.h"
#include "board/Jvs.h"
#include "records/LeBytes.h"
#include "engine/NextTask.h"
#include "platform/Calendar.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"

// Every answer of the null board, in the order a game asks them: it opens,
// polls and closes without a device and reports no switch, error or test
// state; only the mode and sizes it is given come back.
TEST(NullBoard, AnswersEveryQueryWithoutADevice) {
    CJVS_NULL board;
    struct Case {
        const char* query;
        std::function<int()> ask;
        int expected;
    };
    // The calls are stored here and made in table order by the loop below, so Close comes last. In
    // the mode and size rows the comma operator runs the setter first and returns the getter's
    // answer.
    const Case cases[] = {
        {"Open", [&] { return board.Open("COM2"); }, 1},
        {"Poll", [&] { return board.Poll(); }, 1},
        {"GetLayout", [&] { return board.GetLayout(); }, 1},
        {"Output", [&] { return board.Output(); }, 1},
        {"Refresh", [&] { return board.Refresh(); }, 1},
        {"Unused8", [&] { return board.Unused8(); }, 0},
        {"Unused9", [&] { return board.Unused9(); }, 2},
        {"GetInitStatus", [&] { return board.GetInitStatus(); }, 1},
        {"HasServiceSwitchError", [&] { return board.HasServiceSwitchError(); }, 0},
        {"HasIOError", [&] { return board.HasIOError(); }, 0},
        {"IsTestSwitchOn", [&] { return board.IsTestSwitchOn(); }, 0},
        {"IsSwitchPressed(3)", [&] { return board.IsSwitchPressed(3); }, 0},
        {"TestOption(2)", [&] { return board.TestOption(2); }, 0},
        {"GetMode after SetMode(1)", [&] { return board.SetMode(1), board.GetMode(); }, 1},
        {"GetSizeA after SetSizes(64, 64)", [&] { return board.SetSizes(64, 64), board.GetSizeA(); }, 64},
        {"Close", [&] { return board.Close(); }, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.ask()) << c.query;
    EXPECT_STREQ("JVS Interface NULLPO Version", board.GetVersion());
    // The version and the switch data are read after Close, so both must still answer on a closed
    // board.
    const uint8_t* sw = board.GetSwitchData(0, 0);
    for (size_t i = 0; i < IJVS::kSwitchBufferSize; ++i) ASSERT_EQ(0, sw[i]) << "switch byte " << i;
}

TEST(ArcadeDevices, FlagChoosesTheIncomeDevice) {
    ASSERT_EQ(1, CreateArcadeDevices(0));
    ASSERT_NE(nullptr, GetJVS());
    ASSERT_NE(nullptr, GetIncome());
    EXPECT_STREQ("Income Interface NULL Version", GetIncome()->GetVersion());
    // Success here means only that the call was accepted; no log is expected from this device.
    EXPECT_EQ(1, GetIncome()->Open("d:\\income.log")) << "the null device touches no file";
    EXPECT_EQ(1, GetIncome()->Record(IncomeKind::kBoot, 0));
    // Called again with no delete in between, it replaces the income device, as the new version
    // text shows.
    ASSERT_EQ(1, CreateArcadeDevices(1));
    EXPECT_STREQ("Income Libraly Version 1.0 2004/04/15", GetIncome()->GetVersion());
    EXPECT_EQ(1, DeleteArcadeDevices());
    EXPECT_EQ(nullptr, GetJVS());
    EXPECT_EQ(nullptr, GetIncome());
}

// Runs each test against a fixed clock and its own folder, so the bytes of the log can be
// predicted. path_ is built from dir_, so dir_ must stay declared before it.
class IncomeFile : public ::testing::Test {
protected:
    void SetUp() override {
        calendar_.Set(plat::FakeCalendar::ToSeconds({2026, 12, 16, 10, 30, 5}));
        plat::SetActiveCalendar(&calendar_);
    }
    // calendar_ dies with the fixture, so it must not stay the active calendar.
    void TearDown() override { plat::SetActiveCalendar(nullptr); }
    // Reads the file anew on each call, which lets a test check its size while the log is still
    // open.
    std::vector<uint8_t> Log() const {
        std::vector<uint8_t> bytes;
        plat::ReadWholeFile(path_, bytes);
        return bytes;
    }
    plat::FakeCalendar calendar_;
    kdtest::TempDir dir_{"income"};
    std::string path_ = dir_.File("income.log");
};

TEST_F(IncomeFile, OpenRecordCloseAppendRecords) {
    CIncome income;
    ASSERT_EQ(1, income.Open(path_.c_str()));
    EXPECT_EQ(0, income.Open(path_.c_str())) << "second open";
    // Opening writes a record of its own, so one is already there before anything is recorded.
    ASSERT_EQ(kIncomeRecordSize, Log().size()) << "the second open wrote nothing";
    EXPECT_EQ(1, income.Record(IncomeKind::kCoin, 7));
    EXPECT_EQ(1, income.Close());
    EXPECT_EQ(0, income.Close());
    EXPECT_EQ(0, income.Record(IncomeKind::kCoin, 1)) << "closed";
    const std::vector<uint8_t> log = Log();
    // Opened, coin and closed make three records; the refused open, close and record calls added
    // nothing.
    ASSERT_EQ(3 * kIncomeRecordSize, log.size());
    const uint32_t kinds[3] = {IncomeKind::kOpened, IncomeKind::kCoin, IncomeKind::kClosed};
    // Records are 24 bytes long and start at 0, 24 and 48: the kind comes first, the value at
    // offset 4 and the time at offset 8.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kinds[i], le::GetU32(log.data(), 24 * i)) << i;
    EXPECT_EQ(7u, le::GetU32(log.data(), 24 + 4));
    // 2026-12-16 was a Wednesday.
    const uint8_t* t = log.data() + 24 + 8;
    // Eight 16-bit fields, low byte first: year, month, weekday, day, hour, minute, second and a
    // final 0. The weekday counts from Sunday as 0, so Wednesday is 3; the year 2026 is stored as
    // EA 07.
    const uint16_t want[8] = {2026, 12, 3, 16, 10, 30, 5, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], t[2 * i] | t[2 * i + 1] << 8) << "time field " << i;
}

TEST_F(IncomeFile, FailuresAnswerZero) {
    CIncome income;
    EXPECT_EQ(0, income.Open(dir_.File("missing/folder/income.log").c_str())) << "log cannot be written";
    EXPECT_FALSE(income.IsOpen());
    // The 300 letters alone pass the limit, however short the folder's path is.
    const std::string longName = dir_.Path() + "/" + std::string(300, 'n');
    EXPECT_EQ(0, income.Open(longName.c_str())) << "names of 260 characters and more are refused";
    EXPECT_EQ(0, income.Open("COM999")) << "no such port";
    EXPECT_EQ(0, income.Open("COMX"));
    EXPECT_FALSE(income.IsOpen());
}

TEST(HomeCredits, AlwaysLetsPlayAndForgetsItself) {
    CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "AppTM");
    ASSERT_NE(nullptr, tasks);
    // Created under the task manager, which ends its life on Release; credits must not be used
    // after that.
    CCreditManagerCons* credits = CCreditManagerCons::Create(tasks, nullptr);
    ASSERT_NE(nullptr, credits);
    EXPECT_EQ(CCreditManagerCons::kPriority, credits->GetPriority());
    for (int slot : {1, 2, 3, 4, 10, 11}) EXPECT_EQ(0, credits->Query(slot, 0)) << slot;
    // The two permissions answer 1 without any coin being inserted, while the numbered slots above
    // answer 0.
    EXPECT_EQ(1, credits->Query(ICreditManager::kCanPlay, 1));
    EXPECT_EQ(1, credits->Query(ICreditManager::kCanContinue, 0));
    EXPECT_EQ(0, credits->HasCoinError());
    // Entered by hand so that the release has a global pointer to clear.
    GetGameState().creditManager = credits;
    tasks->Release();
    EXPECT_EQ(nullptr, GetGameState().creditManager) << "no dangling credit manager";
}
