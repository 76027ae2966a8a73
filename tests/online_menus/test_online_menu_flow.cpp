// The online menus driven frame by frame through the menu input records,
// with the idle matching network of the network-play info: the hand-over
// and its exit codes, a decide and a back in one frame, the cursor memory
// across menus, and the ranked match's fixed settings.
#include <gtest/gtest.h>

#include "app/NetInfo.h"
#include "online/menus/MatchingMenu.h"
#include "tests/widgets/WidgetHarness.h"

namespace {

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

}  // namespace
