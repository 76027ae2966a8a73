// The online menus driven frame by frame through the menu input records,
// with the idle matching network of the network-play info: the hand-over
// and its exit codes, a decide and a back in one frame, the cursor memory
// across menus, and the ranked match's fixed settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/GameOptions.h"
#include "app/NetInfo.h"
#include "online/menus/MatchingMenu.h"
#include "tests/widgets/WidgetHarness.h"

namespace {

// The matching network the menus see: statuses the test sets.
class FakeMatching final : public kdcs::IMatchingNetwork {
public:
    int GetStartStatus() override { return start; }
    int GetCreateStatus() override { return create; }
    int GetSearchStatus() override { return search; }
    int GetResultChannelStatus() override { return channel; }
    int GetRegisterStatus() override { return regist; }
    int GetHostInfoStatus() override { return hostInfo; }
    int GetJoinerStatus() override { return joiner; }
    int GetLobbyList(std::vector<kdcs::SteamLobbySettings>* list) override {
        list->resize(list->size() + static_cast<size_t>(lobbies));
        return lobbies;
    }
    void GetHostSettings(kdcs::SteamLobbySettings* host) override { host->matchKind = hostKind; }
    int GetJoinStatus() override { return join; }
    int GetPeerResultFlag() override { return peerFlag; }
    int GetPeerResultChoice() override { return peerChoice; }
    int SendResultChoice(int32_t choice, int32_t flag, int32_t) override {
        if (flag) sentFinal = choice;
        return 1;
    }
    void ResetMatching() override { ++resets; }
    int start = 2, create = 2, search = 2, joiner = 2, channel = 2, regist = 2, hostInfo = 2;
    int lobbies = 1, hostKind = 1;
    int join = 0, peerFlag = 0, peerChoice = 0, sentFinal = -1, resets = 0;
};
FakeMatching* g_fake = nullptr;
kdcs::IMatchingNetwork* MakeFake() { return g_fake = new FakeMatching; }
// Installed before the network-play info is first made.
const bool g_installed = (kdcs::net::SetMatchingNetworkFactory(&MakeFake), true);

using kdcs::MatchingMenuContext;
using kdcs::ezmenu::MatchingMenuTask;
using wtest::Bit;
using wtest::Harness;

constexpr uint32_t kDown = 1u << 1, kDecide = Bit(6), kBack = Bit(5);

struct Menus {
    Harness h;
    MatchingMenuContext context;
    MatchingMenuTask* menu = nullptr;

    Menus() {
        kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
        (void)g_installed;
        *g_fake = FakeMatching{};
        info.ResetMenuCursor();
        kdcs::ezmenu::SetSharedCursorMemory(&info.cursor);
    }
    ~Menus() { kdcs::ezmenu::SetSharedCursorMemory(nullptr); }

    // Opens a menu on device 0 with the remembered cursor, as the manager does.
    MatchingMenuTask* Open(MatchingMenuTask* m) {
        menu = m;
        EXPECT_NE(nullptr, m);
        m->SetContext(&context);
        m->Init();
        m->Open(0, 1);
        h.Until([&] { return m->Phase() == 1; });
        h.Frame();
        return m;
    }
    // Frames until the menu closed; its exit code.
    int32_t Close() {
        h.Until([&] { return menu->ExitCode() != 0 || !menu->IsActive(); });
        return menu->ExitCode();
    }
    // The successor, opened in place of the closed menu.
    MatchingMenuTask* Follow() {
        MatchingMenuTask* next = menu->TakeNextMenu();
        menu->SetAlive(false);
        h.Frame();
        return Open(next);
    }
};

TEST(OnlineMenus, DecideWinsOverBackOnTheSameFrame) {
    Menus m;
    m.Open(kdcs::ezmenu::CreateMatchingTopMenu(m.h.Manager(), &m.h.head, 10));
    EXPECT_EQ(1, m.context.topMenuShown);
    m.h.Frame(kDecide | kBack);
    EXPECT_EQ(2, m.Close()) << "the ranked match was chosen, online play not left";
    ASSERT_NE(nullptr, m.menu->NextMenu());
    EXPECT_STREQ("MatchingModeMenu", m.menu->NextMenu()->Name());
    EXPECT_EQ(0, m.context.playerMatch);
    EXPECT_EQ(1, kdcs::net::GetNetInfo().cursor.depth);
    // Back alone in the mode menu returns to the top menu one level up.
    m.Follow();
    m.h.Frame(kBack);
    EXPECT_EQ(2, m.Close());
    EXPECT_STREQ("MatchingTopMenu", m.menu->NextMenu()->Name());
    EXPECT_EQ(0, kdcs::net::GetNetInfo().cursor.depth);
    // And back in the top menu leaves online play.
    m.Follow();
    m.h.Frame(kBack);
    EXPECT_EQ(1, m.Close());
    EXPECT_EQ(nullptr, m.menu->NextMenu());
    EXPECT_EQ(21, m.context.nextSequence);
    m.menu->SetAlive(false);
    m.h.Frame();
}

TEST(OnlineMenus, ReopenedMenusStartOnTheRememberedRow) {
    Menus m;
    m.Open(kdcs::ezmenu::CreateMatchingTopMenu(m.h.Manager(), &m.h.head, 10));
    m.h.Frame(kDown);
    m.h.Frame();
    EXPECT_EQ(1, m.menu->Cursor());
    m.h.Frame(kDecide);
    EXPECT_EQ(2, m.Close());
    EXPECT_EQ(1, m.context.playerMatch);
    m.Follow();  // the mode menu, a level deeper, starts on its first row
    EXPECT_EQ(0, m.menu->Cursor());
    m.h.Frame(kBack);
    EXPECT_EQ(2, m.Close());
    m.Follow();  // the top menu again: on player match
    EXPECT_EQ(1, m.menu->Cursor());
    m.menu->Abort();
    EXPECT_EQ(1, m.Close()) << "an abort leaves online play";
    m.menu->SetAlive(false);
    m.h.Frame();
}

TEST(OnlineMenus, RankedHostMenuOffersOnlyCreateVoiceChatAndBack) {
    Menus m;
    m.context.playerMatch = 0;
    m.context.rounds = m.context.timer = 2;
    m.context.hostType = 0;
    m.Open(kdcs::ezmenu::CreateMatchingHostModeMenu(m.h.Manager(), &m.h.head, 10));
    // Rows: create, timer, rounds, voice chat, host type, back.
    EXPECT_TRUE(m.menu->ItemState(0).selectable);
    EXPECT_FALSE(m.menu->ItemState(1).selectable);
    EXPECT_FALSE(m.menu->ItemState(2).selectable);
    EXPECT_TRUE(m.menu->ItemState(3).selectable);
    EXPECT_FALSE(m.menu->ItemState(4).selectable);
    m.h.Frame(kDown);
    m.h.Frame();
    EXPECT_EQ(3, m.menu->Cursor()) << "down skips the fixed settings";
    // The value shown for a setting outside its entries is "-".
    EXPECT_STREQ("-", m.menu->GetValueText(1, 9, 0));
    m.h.Frame(kBack);
    EXPECT_EQ(2, m.Close());
    EXPECT_EQ(2, m.context.rounds) << "the settings are written back";
    m.menu->SetAlive(false);
    m.h.Frame();
}

TEST(OnlineMenus, RankedConfirmationCountsElevenSecondsDown) {
    Menus m;
    m.context.playerMatch = 0;
    m.Open(kdcs::ezmenu::CreateMatchingConfirmRankMatchMenu(m.h.Manager(), &m.h.head, 10, 0));
    for (int i = 0; i < 30; ++i) m.h.Frame();
    EXPECT_EQ(0, m.menu->ExitCode()) << "waiting for the join";
    g_fake->join = 2;
    m.h.Frame();
    EXPECT_STREQ("11", m.menu->GetValueText(7, 0, 0));
    for (int i = 0; i < 60 * 11 - 2; ++i) m.h.Frame();
    EXPECT_STREQ("0", m.menu->GetValueText(7, 0, 0));
    EXPECT_EQ(0, m.menu->ExitCode());
    EXPECT_EQ(1, m.Close()) << "the battle starts when the count ends";
    EXPECT_EQ(7, m.context.nextSequence);
    EXPECT_EQ(0, kdcs::net::GetNetInfo().matchKind);
    kdcs::net::GetNetInfo().ApplyOptions();
    m.menu->SetAlive(false);
    m.h.Frame();
}

TEST(OnlineMenus, ResultRematchKeepsTheRulesAndTimeUpQuitsAndRestores) {
    GameRules& rules = GetGameOptions().rules;
    for (const bool rematch : {true, false}) {
        Menus m;
        m.context.playerMatch = 1;
        kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
        info.ApplyOptions();
        rules.versusRounds = 3;
        info.OverrideOptions(0, 3, 0);
        m.Open(kdcs::ezmenu::CreateMatchingResultMenu(m.h.Manager(), &m.h.head, 10));
        if (rematch) {
            // The local side takes the rematch, the peer's final choice too.
            m.h.Frame(kDecide);
            g_fake->peerFlag = 1;
            g_fake->peerChoice = 6;
            EXPECT_EQ(1, m.Close());
            EXPECT_EQ(7, m.context.nextSequence);
            EXPECT_EQ(6, g_fake->sentFinal);
            EXPECT_TRUE(info.IsOnline()) << "a rematch keeps the agreed rules";
            EXPECT_EQ(0, rules.versusRounds);
        } else {
            // Nobody chooses: after 30 seconds both are sent to quit.
            for (int i = 0; i < 30 * 60 - 10; ++i) m.h.Frame();
            EXPECT_EQ(0, m.menu->ExitCode());
            EXPECT_EQ(2, m.Close());
            EXPECT_EQ(7, g_fake->sentFinal) << "the final quit was sent";
            EXPECT_TRUE(m.menu->IsItemHidden(6)) << "the rematch row is gone";
            EXPECT_STREQ("MatchingTopMenu", m.menu->NextMenu()->Name());
            EXPECT_FALSE(info.IsOnline()) << "quitting restores the player's own rules";
            EXPECT_EQ(3, rules.versusRounds);
        }
        info.ApplyOptions();
        m.menu->SetAlive(false);
        m.h.Frame();
    }
}

TEST(OnlineMenus, BoardDisplayIgnoresBackBeforeItsViewRan) {
    Menus m;
    m.menu = kdcs::ezmenu::CreateMatchingScoreBoardDisp(m.h.Manager(), &m.h.head, 10, 0);
    m.menu->SetContext(&m.context);
    m.menu->Init();
    m.menu->Open(0, 1);
    // Back on the opening frames: the view has not run its first frame.
    m.h.Frame(kBack);
    EXPECT_EQ(0, m.menu->PendingExitCode());
    m.h.Until([&] { return m.menu->Phase() == 1; });
    for (int i = 0; i < 30; ++i) m.h.Frame();
    m.h.Frame(kBack);
    EXPECT_EQ(2, m.Close()) << "back works while the board is still loading";
    EXPECT_STREQ("MatchingScoreBoardMenu", m.menu->NextMenu()->Name());
    m.menu->SetAlive(false);
    m.h.Frame();
}

}  // namespace

namespace {
TEST(OnlineMenus, WaitingRowsShowTheirText) {
    Menus m;
    m.context.playerMatch = 1;
    m.Open(kdcs::ezmenu::CreateMatchingWaitPlayerMenu(m.h.Manager(), &m.h.head, 10));
    for (int i = 0; i < 5; ++i) m.h.Frame();
    // The window holds its one row's label.
    const char* label = GetAsciiMessage(215);
    ASSERT_NE(nullptr, label);
    EXPECT_GE(m.menu->ContentWidth(), m.menu->LabelFont()->MeasureText(label, 1.0f));
    EXPECT_GT(m.menu->ContentWidth(), 60);
    m.menu->SetAlive(false);
    m.h.Frame();
}
}  // namespace

namespace {
// Every row of the list menus leads where it says: the next menu by name,
// online play left (exit 1) for the top menu's last row, and the settings
// a row presets for the menu it opens.
TEST(OnlineMenus, ListMenuRowsLeadToTheirMenus) {
    using Maker = MatchingMenuTask* (*)(INextTaskManager*, CNextScene*, uint32_t);
    struct Case {
        Maker make;
        int row;  // rows down from the first; -1 back (D)
        const char* next;  // nullptr: online play left
        int rounds;        // the context's rounds after the choice
    };
    const Case cases[] = {
        {kdcs::ezmenu::CreateMatchingTopMenu, 0, "MatchingModeMenu", 1},
        {kdcs::ezmenu::CreateMatchingTopMenu, 2, "MatchingScoreBoardMenu", 1},
        {kdcs::ezmenu::CreateMatchingTopMenu, 3, nullptr, 1},
        {kdcs::ezmenu::CreateMatchingModeMenu, 0, "MatchingQuickSearchPlayerMenu", 1},
        {kdcs::ezmenu::CreateMatchingModeMenu, 1, "MatchingCustomModeMenu", 0},
        {kdcs::ezmenu::CreateMatchingModeMenu, 2, "MatchingHostModeMenu", 2},
        {kdcs::ezmenu::CreateMatchingModeMenu, 3, "MatchingTopMenu", 1},
        {kdcs::ezmenu::CreateMatchingScoreBoardMenu, 0, "MatchingScoreBoardDisp", 1},
        {kdcs::ezmenu::CreateMatchingScoreBoardMenu, 2, "MatchingScoreBoardDisp", 1},
        {kdcs::ezmenu::CreateMatchingScoreBoardMenu, 3, "MatchingTopMenu", 1},
        {kdcs::ezmenu::CreateMatchingScoreBoardMenu, -1, "MatchingTopMenu", 1},
        {kdcs::ezmenu::CreateMatchingScoreBoardLocalDataMenu, 1, "MatchingScoreBoardDisp", 1},
        {kdcs::ezmenu::CreateMatchingScoreBoardLocalDataMenu, 3, "MatchingScoreBoardMenu", 1},
        {kdcs::ezmenu::CreateMatchingScoreBoardLocalDataMenu, -1, "MatchingScoreBoardMenu", 1},
    };
    for (const Case& c : cases) {
        Menus m;
        m.Open(c.make(m.h.Manager(), &m.h.head, 10));
        SCOPED_TRACE(std::string(m.menu->Name()) + " row " + std::to_string(c.row));
        for (int i = 0; i < c.row; ++i) {
            m.h.Frame(kDown);
            m.h.Frame();
        }
        EXPECT_EQ(std::max(c.row, 0), m.menu->Cursor());
        m.h.Frame(c.row < 0 ? kBack : kDecide);
        EXPECT_EQ(c.next ? 2 : 1, m.Close());
        if (c.next) {
            ASSERT_NE(nullptr, m.menu->NextMenu());
            EXPECT_STREQ(c.next, m.menu->NextMenu()->Name());
        } else {
            EXPECT_EQ(nullptr, m.menu->NextMenu());
        }
        EXPECT_EQ(c.rounds, m.context.rounds);
        m.menu->SetAlive(false);
        m.h.Frame();
    }
}
}  // namespace

namespace {
// The waits, searches and confirmations end where the network's statuses
// and the player lead: the next menu by name, or online play left (exit
// 1); a failure keeps the screen open for its message with the way back
// already set.
TEST(OnlineMenus, StepScreensEndWhereTheirStatusesLead) {
    using namespace kdcs::ezmenu;
    using Maker = MatchingMenuTask* (*)(INextTaskManager*, CNextScene*, uint32_t);
    struct Case {
        const char* what;
        Maker make;
        int playerMatch;
        void (*set)(FakeMatching&);
        uint32_t input;    // pressed on the tenth frame
        int exit;          // the exit code; 0: open, waiting for a failure's answer
        const char* next;  // the menu handed over to; nullptr none
    };
    const Case cases[] = {
        {"quick search, player", CreateMatchingQuickSearchPlayerMenu, 1, [](FakeMatching& f) { f.lobbies = 2; }, 0,
         2, "MatchingConfirmPlayerMenu"},
        {"quick search, ranked", CreateMatchingQuickSearchPlayerMenu, 0, [](FakeMatching& f) { f.lobbies = 3; }, 0,
         2, "MatchingConfirmRankMatchMenu"},
        {"quick search, nobody", CreateMatchingQuickSearchPlayerMenu, 1, [](FakeMatching& f) { f.lobbies = 0; }, 0,
         0, nullptr},
        {"filtered search, player", CreateMatchingSearchPlayerMenu, 1, [](FakeMatching&) {}, 0, 2,
         "MatchingPlayerSelectMenu"},
        {"filtered search fails", CreateMatchingSearchPlayerMenu, 0, [](FakeMatching& f) { f.search = 3; }, 0, 0,
         nullptr},
        {"host, joiner came", CreateMatchingWaitPlayerMenu, 0, [](FakeMatching&) {}, 0, 2,
         "MatchingConfirmRankMatchMenu"},
        {"host, no lobby", CreateMatchingWaitPlayerMenu, 1, [](FakeMatching& f) { f.create = 3; }, 0, 0,
         "MatchingHostModeMenu"},
        {"host leaves", CreateMatchingWaitPlayerMenu, 1, [](FakeMatching& f) { f.joiner = 0; }, kBack, 2,
         "MatchingHostModeMenu"},
        {"friend joins a ranked host", CreateMatchingWaitBattleStartMenuFriend, 1,
         [](FakeMatching& f) { f.hostKind = 0; }, 0, 2, "MatchingConfirmRankMatchMenu"},
        {"friend's start fails", CreateMatchingWaitBattleStartMenuFriend, 1, [](FakeMatching& f) { f.start = 3; }, 0,
         0, "MatchingTopMenu"},
        {"player accepts",
         [](INextTaskManager* m, CNextScene* s, uint32_t p) { return CreateMatchingConfirmPlayerMenu(m, s, p, 1); }, 1,
         [](FakeMatching&) {}, kDecide, 2, "MatchingWaitBattleStartMenu"},
        {"player declines",
         [](INextTaskManager* m, CNextScene* s, uint32_t p) { return CreateMatchingConfirmPlayerMenu(m, s, p, 1); }, 1,
         [](FakeMatching&) {}, kBack, 2, "MatchingHostModeMenu"},
        {"battle start",
         [](INextTaskManager* m, CNextScene* s, uint32_t p) { return CreateMatchingWaitBattleStartMenu(m, s, p, 2); },
         1, [](FakeMatching& f) { f.join = 2; }, 0, 1, nullptr},
        {"battle start, join lost",
         [](INextTaskManager* m, CNextScene* s, uint32_t p) { return CreateMatchingWaitBattleStartMenu(m, s, p, 2); },
         1, [](FakeMatching& f) { f.join = 4; }, 0, 0, "MatchingCustomModeMenu"},
        {"result channel", CreateMatchingResultWaitMenu, 1, [](FakeMatching&) {}, 0, 2, "MatchingResultMenu"},
        {"result channel fails", CreateMatchingResultWaitMenu, 1, [](FakeMatching& f) { f.channel = 3; }, 0, 2,
         "MatchingTopMenu"},
        {"ranked result, read", CreateMatchingRankMatchResultMenu, 0, [](FakeMatching&) {}, kDecide, 2,
         "MatchingTopMenu"},
        {"local data refused", CreateMatchingRegistLocalDataMenu, 1, [](FakeMatching& f) { f.regist = 3; }, 0, 2,
         "MatchingScoreBoardLocalDataMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menus m;
        c.set(*g_fake);
        m.context.playerMatch = c.playerMatch;
        m.Open(c.make(m.h.Manager(), &m.h.head, 10));
        for (int i = 0; i < 10; ++i) m.h.Frame();
        m.h.Frame(c.input);
        if (c.exit != 0) {
            EXPECT_EQ(c.exit, m.Close());
        } else {
            for (int i = 0; i < 120; ++i) m.h.Frame();
            EXPECT_EQ(0, m.menu->ExitCode()) << "it waits for the failure's answer";
            EXPECT_EQ(c.next ? 2 : 0, m.menu->PendingExitCode());
        }
        if (c.next) {
            ASSERT_NE(nullptr, m.menu->NextMenu());
            EXPECT_STREQ(c.next, m.menu->NextMenu()->Name());
        } else {
            EXPECT_EQ(nullptr, m.menu->NextMenu());
        }
        if (c.exit == 1) {
            EXPECT_EQ(7, m.context.nextSequence) << "the battle's select is next";
        }
        kdcs::net::GetNetInfo().ApplyOptions();
        m.menu->SetAlive(false);
        m.h.Frame();
    }
}
}  // namespace

namespace {
// A settings page keeps the values its rows set, writes them to the context
// as it hands over, and its go row opens the page's next menu; back (D) on
// the filter also gives up the search the network started.
TEST(OnlineMenus, SettingsPagesWriteTheirRowsAndGoOn) {
    using namespace kdcs::ezmenu;
    constexpr uint32_t kUp = Bit(0), kRight = Bit(3);
    struct Case {
        MatchingMenuTask* (*make)(INextTaskManager*, CNextScene*, uint32_t);
        uint32_t last;  // decide on the go row, or back
        const char* next;
        int voiceChat;  // after one step right from 1
        int resets;
    };
    const Case cases[] = {
        {CreateMatchingHostModeMenu, kDecide, "MatchingWaitPlayerMenu", 2, 0},
        {CreateMatchingCustomModeMenu, kDecide, "MatchingSearchPlayerMenu", 2, 0},
        {CreateMatchingHostModeMenu, kBack, "MatchingModeMenu", 2, 0},
        {CreateMatchingCustomModeMenu, kBack, "MatchingModeMenu", 2, 1},
    };
    for (const Case& c : cases) {
        Menus m;
        m.context.playerMatch = 1;
        m.context.voiceChat = 1;
        m.Open(c.make(m.h.Manager(), &m.h.head, 10));
        SCOPED_TRACE(std::string(m.menu->Name()) + (c.last == kBack ? " back" : " go"));
        for (const uint32_t key : {kDown, kDown, kDown, kRight, kUp, kUp, kUp}) {
            m.h.Frame(key);
            m.h.Frame();
        }
        EXPECT_EQ(0, m.menu->Cursor());
        EXPECT_EQ(1, m.context.voiceChat) << "the page keeps its values until it hands over";
        m.h.Frame(c.last);
        EXPECT_EQ(2, m.Close());
        ASSERT_NE(nullptr, m.menu->NextMenu());
        EXPECT_STREQ(c.next, m.menu->NextMenu()->Name());
        EXPECT_EQ(c.voiceChat, m.context.voiceChat);
        EXPECT_EQ(c.resets, g_fake->resets);
        m.menu->SetAlive(false);
        m.h.Frame();
    }
}
}  // namespace
