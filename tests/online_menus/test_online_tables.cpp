// The online menus' tables: the settings' value texts, the cursor memory,
// the agreed rules in the options, the ranked search's pick, and the
// registration of the screen and sequence 28.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "records/GameOptions.h"
#include "app/NetInfo.h"
#include "app/SequenceFactory.h"
#include "engine/NextRandom.h"
#include "frontend/menu/MenuFramework.h"
#include "online/menus/MatchingManager.h"
#include "online/menus/MatchingMenu.h"

namespace {

using kdcs::ezmenu::MatchSetting;
using kdcs::ezmenu::MatchSettingLabel;

TEST(MatchSettingLabels, EveryEntryAndNothingOutside) {
    struct Case {
        MatchSetting setting;
        std::vector<int32_t> labels;
    };
    const Case cases[] = {
        {MatchSetting::kRounds, {212, 43, 44, 45, 46, 47}}, {MatchSetting::kTimer, {212, 38, 39, 40, 41}},
        {MatchSetting::kVoiceChat, {212, 220, 221}},        {MatchSetting::kHostType, {224, 491}},
        {MatchSetting::kSystem, {212, 262, 263}},           {MatchSetting::kSameLanguage, {212, 429}},
    };
    for (const Case& c : cases) {
        for (size_t v = 0; v < c.labels.size(); ++v)
            EXPECT_EQ(c.labels[v], MatchSettingLabel(c.setting, static_cast<int32_t>(v)));
        // A peer's lobby may hold any value: outside the entries there is no label.
        for (int32_t v : {-1, static_cast<int32_t>(c.labels.size()), 99, INT32_MIN})
            EXPECT_EQ(-1, MatchSettingLabel(c.setting, v)) << v;
        EXPECT_STREQ("-", kdcs::ezmenu::MatchSettingText(c.setting, static_cast<int32_t>(c.labels.size())));
    }
}

TEST(OnlineCursorMemory, PushPopAndReset) {
    kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
    info.ResetMenuCursor();
    info.cursor.cursor[0] = 2;
    info.PushMenuCursor();
    EXPECT_EQ(1, info.cursor.depth);
    EXPECT_EQ(0, info.cursor.cursor[1]);
    EXPECT_EQ(0, info.cursor.count[1]);
    info.cursor.changed = 1;
    info.PopMenuCursor();
    EXPECT_EQ(0, info.cursor.depth);
    EXPECT_EQ(0, info.cursor.changed);
    EXPECT_EQ(2, info.cursor.cursor[0]) << "the level gone back to keeps its row";
    // Popping below the top level stays at it; pushing stops at level 31.
    info.PopMenuCursor();
    info.PopMenuCursor();
    EXPECT_EQ(0, info.cursor.depth);
    for (int i = 0; i < 40; ++i) info.PushMenuCursor();
    EXPECT_EQ(31, info.cursor.depth);
    info.ResetMenuCursor();
    EXPECT_EQ(0, info.cursor.depth);
    for (int i = 0; i < MenuCursorStack::kLevels; ++i) {
        EXPECT_EQ(0, info.cursor.cursor[i]);
        EXPECT_EQ(1, info.cursor.count[i]);
    }
}

TEST(OnlineRules, OverrideClampsAndTheDamageLevelIsShared) {
    kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
    info.ApplyOptions();
    GameRules& rules = GetGameOptions().rules;
    rules.timerSpeed = 1, rules.versusRounds = 2, rules.ruleSwitch = 0, rules.damageLevel = 4;
    // Values from a peer's lobby beyond the menus' ranges.
    info.OverrideOptions(9, -3, 7);
    EXPECT_EQ(4, rules.versusRounds);
    EXPECT_EQ(0, rules.timerSpeed);
    EXPECT_EQ(1, rules.ruleSwitch);
    EXPECT_EQ(1, rules.damageLevel) << "both sides play the default damage";
    EXPECT_TRUE(info.IsOnline());
    // A second override while the first holds keeps the player's own saved.
    info.OverrideOptions(0, 3, 0);
    info.ApplyOptions();
    EXPECT_EQ(1, rules.timerSpeed);
    EXPECT_EQ(2, rules.versusRounds);
    EXPECT_EQ(4, rules.damageLevel);
    EXPECT_FALSE(info.IsOnline());
}

TEST(RankedSearch, LowestPingBelowFiveLobbiesElseOneOfTheThreeLowest) {
    // Four lobbies: always the lowest; an unmeasured ping sorts after 200 ms.
    EXPECT_EQ(2, kdcs::ezmenu::RankedLobbyPick({90, 40, 10, 70}));
    EXPECT_EQ(1, kdcs::ezmenu::RankedLobbyPick({-1, 200, -1, 300}));
    EXPECT_EQ(0, kdcs::ezmenu::RankedLobbyPick({50, 50, 50, 50})) << "equal pings keep the list order";
    // Five lobbies: one of the three lowest, each of them for some seed.
    std::set<int32_t> seen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RandomSeed(seed);
        SetRandomDrawCounter(0);
        const int32_t pick = kdcs::ezmenu::RankedLobbyPick({300, 20, -1, 10, 30});
        EXPECT_TRUE(pick == 1 || pick == 3 || pick == 4) << pick;
        EXPECT_EQ(1u, GetRandomDrawCounter()) << "the draw is counted";
        seen.insert(pick);
    }
    EXPECT_EQ(3u, seen.size());
    // The same seed picks the same lobby on both machines.
    RandomSeed(7);
    const int32_t a = kdcs::ezmenu::RankedLobbyPick({300, 20, -1, 10, 30});
    RandomSeed(7);
    EXPECT_EQ(a, kdcs::ezmenu::RankedLobbyPick({300, 20, -1, 10, 30}));
}

TEST(MatchingScreen, KindFourAndSequenceTwentyEight) {
    RegisterMatchingMenus();
    EXPECT_STREQ("matching.bin", kdcs::menu::MenuKindLayoutFile(4));
    kdcs::menu::MenuManagerTaskBase* screen = kdcs::menu::CreateMenuManager(4, nullptr, nullptr, 100);
    ASSERT_NE(nullptr, screen);
    auto* manager = dynamic_cast<kdcs::menu::MatchingManagerTask*>(screen);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ("data/menu/menu_eng/matching.bin", screen->GetLayoutFile());
    // The context's start values.
    const kdcs::MatchingMenuContext& c = manager->Context();
    EXPECT_EQ(21, c.nextSequence);
    EXPECT_EQ(1, c.timer);
    EXPECT_EQ(1, c.rounds);
    EXPECT_EQ(2, c.voiceChat);
    EXPECT_EQ(2, c.system);
    EXPECT_EQ(0, c.opponentName[0]);
    delete screen;
    EXPECT_NE(nullptr, GetSequenceCreator(SequenceId::Matching));
}

}  // namespace
