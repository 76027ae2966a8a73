// The entry's command line, client size and failed start-ups.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <limits>

#include "app/AppInit.h"
#include "app/Application.h"
#include "board/Jvs.h"
#include "app/NetInfo.h"
#include "records/SaveImage.h"
#include "engine/NextFile.h"
#include "platform/os.h"
#include "store/Store.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSupport.h"

TEST(ConnectLobby, CommandLines) {
    struct Case {
        const char* line;
        bool join;
        uint64_t lobby;
    } cases[] = {
        {"", false, 0},
        {"+connect_lobby 109775241234567890", true, 109775241234567890ull},
        {"+connect_lobby 18446744073709551615", true, std::numeric_limits<uint64_t>::max()},
        {"+connect_lobby", true, 0},
        {"+connect_lobby   42 trailing", true, 42},
        // Too large for 64 bits, or signed: the flag is raised, no lobby taken.
        {"+connect_lobby 18446744073709551616", true, 0},
        {"+connect_lobby -1", true, 0},
        {"+connect_lobbyX 5", false, 0},
        {" +connect_lobby 5", false, 0},
        {"-window +connect_lobby 5", false, 0},
    };
    for (const Case& c : cases) {
        const LobbyArgument got = ParseConnectLobby(c.line);
        EXPECT_EQ(c.join, got.join) << c.line;
        EXPECT_EQ(c.lobby, got.lobby) << c.line;
    }
}

namespace {
struct OptionBoard : CJVS_NULL {
    int32_t option = 0;
    int refreshes = 0;
    int32_t Refresh() override {
        ++refreshes;
        return 1;
    }
    int32_t TestOption(int32_t) override { return option; }
};
}  // namespace

TEST(ClientSize, ResolutionTableAndBoardRules) {
    const ClientSize table[] = {{853, 480}, {1280, 720}, {1366, 768}, {1920, 1080}};
    OptionBoard board;
    for (int i = 0; i < 4; ++i) {
        ClientSize got = ChooseClientSize(true, false, &board, i);
        EXPECT_EQ(table[i].width, got.width) << i;
        EXPECT_EQ(table[i].height, got.height) << i;
    }
    // Indices the table has no entry for take entry 1.
    for (int bad : {-1, 4, 9, 255}) {
        EXPECT_EQ(1280, ChooseClientSize(true, false, &board, bad).width) << bad;
        EXPECT_EQ(720, ChooseClientSize(true, false, &board, bad).height) << bad;
    }
    EXPECT_EQ(853, ChooseClientSize(false, false, &board, 2).width) << "board did not open";
    EXPECT_EQ(853, ChooseClientSize(true, false, nullptr, 2).width) << "no board at all";
    // The arcade flag asks the board: the null board answers 0.
    EXPECT_EQ(853, ChooseClientSize(true, true, &board, 2).width);
    board.option = 1;
    EXPECT_EQ(1280, ChooseClientSize(true, true, &board, 2).width);
    EXPECT_EQ(2, board.refreshes);
}

namespace {
struct FailingStore : plat::store::StoreBackend {
    bool Start() override { return false; }
    bool HasInterface() const override { return false; }
    void RunCallbacks() override {}
    void Shutdown() override { ++shutdowns; }
    const char* Name() const override { return "failing"; }
    int shutdowns = 0;
};
}  // namespace

TEST(Entry, StoreFailureExitsNonZeroAndLeavesTheSaveAlone) {
    kdtest::TempDir dir("entry");
    const std::string previous = plat::CurrentDirectory();
    ASSERT_TRUE(plat::SetCurrentDirectory(dir.Path()));
    FailingStore store;
    EntryOptions options;
    options.store = &store;
    const int rc = GameEntry(options);
    EXPECT_NE(0, rc) << "a start-up that stops at the store is a failure";
    EXPECT_EQ(kExitStoreFailed, rc);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/save/save.dat")) << "nothing was loaded, nothing stored";
    EXPECT_EQ(0, store.shutdowns) << "a store that never started is not shut down";
    EXPECT_EQ(nullptr, GetJVS()) << "no arcade device is left behind";
    plat::SetCurrentDirectory(previous);
}

TEST(OfflineStore, StartsWithoutInterface) {
    auto store = plat::store::CreateOfflineStore();
    ASSERT_TRUE(store->Start());
    EXPECT_FALSE(store->HasInterface()) << "callers take their offline path";
    store->RunCallbacks();
    store->Shutdown();
}

// The store's reports reach the application at the next callback run, in
// order: the overlay flag follows them and a friend's invitation lands in
// the online record without the command line's pending join.
TEST(OfflineStore, ReportsReachTheApplicationWhenCallbacksRun) {
    auto store = plat::store::CreateOfflineStore();
    ASSERT_TRUE(store->Start());
    CApplication* app = GetApplication();
    kdcs::net::GetNetInfo().stateWords[0] = 7;
    plat::store::PostOverlayActivated(true);
    plat::store::PostLobbyJoinRequested(0x1100001000000001ull, 0x1860000000000002ull);
    EXPECT_EQ(0, app->IsOverlayActive()) << "nothing is delivered before the callbacks run";
    store->RunCallbacks();
    EXPECT_EQ(1, app->IsOverlayActive());
    EXPECT_EQ(0x1100001000000001ull, kdcs::net::GetNetInfo().joinFriendId);
    EXPECT_EQ(0x1860000000000002ull, kdcs::net::GetNetInfo().joinLobbyId);
    EXPECT_EQ(0, kdcs::net::GetNetInfo().stateWords[0]) << "the online state was reset first";
    plat::store::PostOverlayActivated(false);
    store->RunCallbacks();
    EXPECT_EQ(0, app->IsOverlayActive());
    store->RunCallbacks();  // nothing queued: nothing changes
    EXPECT_EQ(0, app->IsOverlayActive());
    store->Shutdown();
    kdcs::net::GetNetInfo().ResetAll();
}

// SDL's dummy video driver has no GL: the window cannot be made, so the
// application's Init fails after the loader and the board were started. The
// video driver is chosen once a process (the video subsystem stays loaded
// after the first window), so the case runs in a fresh process of its own: a
// death test's re-run of this program.
void DeviceFailureTearsDown() {
    kdtest::TempDir dir("entryinit");
    const std::string previous = plat::CurrentDirectory();
    ASSERT_TRUE(plat::SetCurrentDirectory(dir.Path()));
    const std::string video = plat::GetEnv("SDL_VIDEODRIVER");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EntryOptions options;
    const int rc = GameEntry(options);
    if (video.empty())
        unsetenv("SDL_VIDEODRIVER");
    else
        setenv("SDL_VIDEODRIVER", video.c_str(), 1);
    plat::SetCurrentDirectory(previous);
    EXPECT_EQ(kExitInitFailed, rc);
    EXPECT_TRUE(NextFile::IsBusy()) << "the loader thread was stopped (a stopped loader counts as busy)";
    EXPECT_EQ(nullptr, GetJVS()) << "the arcade devices were deleted";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/save/save.dat")) << "nothing changed, nothing stored";
}

TEST(Entry, DeviceFailureTearsDownAndExitsNonZero) {
    kdtest::ExpectInOwnProcess(DeviceFailureTearsDown);
}
