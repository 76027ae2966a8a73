// The attract demo under the cockpit: a Start press makes the cockpit busy
// and ends the demo, to the title when pressed in the intro and, by the
// game mode, to the ranking when pressed in the fight.
#include <gtest/gtest.h>

#include <string>

#include "board/CreditManager.h"
#include "input/GameInput.h"
#include "app/GameState.h"
#include "battle/VSMain.h"
#include "battle/hud/Cockpit.h"
#include "engine/NextTask.h"
#include "tools/battle/BattleHarness.h"

namespace {

TEST(DemoCockpit, StartEndsTheDemoToTheTitleOrTheRanking) {
    struct Case {
        int32_t pressIn;  // the battle screen's state when Start is pressed
        int32_t handOver;
    } cases[] = {{4, 4}, {6, 6}};
    for (const Case& c : cases) {
        duel::BattleConfig config;
        config.stagingDir = KD_TEST_STAGING;
        duel::BattleHarness h(config);
        std::string error;
        ASSERT_TRUE(h.Start(&error)) << error;
        CCreditManagerCons* credits = CCreditManagerCons::Create(nullptr, nullptr);
        GetGameState().creditManager = credits;
        CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "AppTM");
        ASSERT_NE(nullptr, tasks);
        CCockpitManager* cockpit = CCockpitManager::Create(tasks, nullptr, 0);
        ASSERT_NE(nullptr, cockpit);
        GetGameState().cockpit = cockpit;
        CGameInput& menu = GetGameInputs().Record(GameInputs::kMenuGroup, 0);
        int32_t entered = -1, pressedAt = -1, busyAt = -1;
        for (uint32_t f = 0; f < 2000 && h.HandedOver() < 0; ++f) {
            h.Step();
            const VSMain* b = h.Battle();
            // Pressed a few frames into the state.
            if (b && b->GetState() == c.pressIn && entered < 0) entered = static_cast<int32_t>(f);
            const bool press = pressedAt < 0 && entered >= 0 && f == static_cast<uint32_t>(entered) + 3;
            if (press) {
                pressedAt = static_cast<int32_t>(f);
                EXPECT_EQ(c.pressIn, b->GetState()) << "still in the state when pressed";
            }
            menu.raw.pressed = press ? 1u << InputBits::Start : 0u;
            tasks->Run();
            menu.raw.pressed = 0;
            if (busyAt < 0 && cockpit->IsAnyBusy()) busyAt = static_cast<int32_t>(f);
        }
        EXPECT_GE(pressedAt, 0) << "state " << c.pressIn << " was reached";
        EXPECT_EQ(pressedAt, busyAt) << "the press makes the cockpit busy at once";
        EXPECT_EQ(c.handOver, h.HandedOver()) << "Start in state " << c.pressIn;
        tasks->Release();
        delete credits;
        GetGameState().creditManager = nullptr;
    }
}

}  // namespace
