/*
 * Checks the option records: the packed bytes of the defaults, the button layouts, the small rule
 * helpers and the factory reset. Most cases work on a local GameOptions, GameRules or
 * SystemConfig; the factory reset works on the global records, because it reaches the rankings of
 * the game state as well as the options.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RecordsFixture.h"
#include "records/LeBytes.h"

namespace {

using OptionsTest = RecordsFixture;

TEST_F(OptionsTest, DefaultsMatchTheStoredTable) {
    GameOptions o;
    // SetDefaults leaves this word alone, so 0x1234 is expected back at offset 412 of the packed
    // bytes.
    o.battleWord412 = 0x1234;
    o.SetDefaults();
    std::vector<uint8_t> b(GameOptions::kStoredSize);
    o.Pack(b.data());
    const std::pair<size_t, uint32_t> expected[] = {
        {0, 0x80000015u}, {4, 75}, {8, 75}, {12, 0}, {16, 75}, {20, 0}, {24, 1}, {28, 1}, {32, 0},
        {36, 1}, {40, 1}, {44, 0}, {56, 0}, {348, 1}, {352, 0}, {356, 1}, {360, 2}, {364, 1},
        {368, 1}, {372, 1}, {376, 1}, {380, 1}, {384, 6}, {388, 0}, {392, 0}, {396, 1}, {400, 0},
        {404, 0}, {408, 0}, {412, 0x1234}, {416, 0}};
    for (const auto& [offset, value] : expected) EXPECT_EQ(value, le::GetU32(b.data(), offset)) << "offset " << offset;
    const uint32_t preset[8] = {7, 6, 4, 5, 11, 9, 10, 8};
    // Nine maps of eight words follow offset 60; the last word is at 60 + 32 * 8 + 4 * 7 = 344,
    // just before the entry at 348.
    for (int map = 0; map < 9; ++map)
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(preset[s], le::GetU32(b.data(), 60 + 32 * map + 4 * s)) << "map " << map << " slot " << s;
}

TEST_F(OptionsTest, ButtonPresetsAndStoreButtonPreset) {
    GameOptions o;
    SystemConfig& s = o.system;
    s.layoutSelection[2] = 1;
    s.layouts[2][1].slot[KeyMap::A] = 12;
    s.layouts[2][0].slot[KeyMap::A] = 13;
    s.ApplyButtonPreset(2);
    EXPECT_EQ(7, s.layouts[2][1].slot[KeyMap::A]) << "the selected layout takes its preset";
    EXPECT_EQ(13, s.layouts[2][0].slot[KeyMap::A]) << "the other layout is left";

    // The spare map is the source here: its 16 goes into the layout the player has selected, and
    // the other layout keeps 5.
    s.spare.slot[KeyMap::D] = 16;
    o.StoreButtonPreset(2);
    EXPECT_EQ(16, s.layouts[2][1].slot[KeyMap::D]);
    EXPECT_EQ(5, s.layouts[2][0].slot[KeyMap::D]);
    o.StoreButtonPreset(4);  // no such player: nothing
    o.StoreButtonPreset(-1);

    // Unlike StoreButtonPreset, -1 is a valid argument here: it resets the selections and the maps
    // of both layouts.
    s.ApplyButtonPreset(-1);
    EXPECT_EQ(0, s.layoutSelection[2]);
    EXPECT_EQ(7, s.layouts[2][0].slot[KeyMap::A]);
    EXPECT_EQ(5, s.layouts[2][1].slot[KeyMap::D]);
    EXPECT_EQ(8, s.spare.slot[KeyMap::HeatUp]);
}

TEST_F(OptionsTest, RuleHelpers) {
    GameRules r{};
    // Settings 0 to 5 give 5 * (setting + 1); settings 6 and 7, like a negative one, give -1.
    const int32_t wins[] = {5, 10, 15, 20, 25, 30, -1, -1, -1};
    for (int32_t setting = 0; setting < 8; ++setting) {
        r.maxVersusWins = setting;
        EXPECT_EQ(wins[setting], r.GetMaxVsWins()) << "setting " << setting;
    }
    r.maxVersusWins = -3;
    EXPECT_EQ(-1, r.GetMaxVsWins());

    // A value out of range becomes 1; it is not cut to the nearest limit.
    r.timerSpeed = 4;
    r.versusRounds = 5;
    r.computerRounds = 5;
    r.FixOutOfRange();
    EXPECT_EQ(1, r.timerSpeed);
    EXPECT_EQ(1, r.versusRounds);
    EXPECT_EQ(1, r.computerRounds);

    struct Case {
        int32_t coins, credits, n, expected;
    };
    // In these cases n is kept when it is below coins / credits and becomes 0 otherwise: 4 / 1
    // keeps 3, but 4 / 2 = 2 does not.
    const Case cases[] = {{2, 1, 3, 0}, {4, 1, 3, 3}, {4, 2, 3, 0}, {1, 1, 0, 0}, {3, 1, 2, 2}};
    for (const Case& c : cases) {
        SystemConfig s{};
        s.coinsPerCredit = c.coins;
        s.creditsPerFee = c.credits;
        // Starts at 9, which no case expects, so a call that writes nothing fails.
        s.continueCoins = 9;
        s.SetContinueCoins(c.n);
        EXPECT_EQ(c.expected, s.continueCoins) << c.coins << " coins, " << c.credits << " credits, n " << c.n;
    }
    for (int32_t mode = 0; mode < 4; ++mode) {
        SystemConfig s{};
        s.operationMode = mode;
        EXPECT_EQ(mode >= 2, s.IsFreePlay()) << "mode " << mode;
    }
}

TEST_F(OptionsTest, ResetToFactoryRestoresTheRankings) {
    GetGameState().ranking.ScoreTable()[0].score = 1;
    GetGameOptions().sound.seVolume = 3;
    GetGameOptions().ResetToFactory();
    EXPECT_EQ(75, GetGameOptions().sound.seVolume);
    EXPECT_EQ(50000u, GetGameState().ranking.ScoreTable()[0].score);
}

}  // namespace
