// The HUD's name plates spell the fighter's name as every other screen does:
// the kit draws plate p for the fighter the battle's nameplate table gives
// it, with the one name table the game and the kit share.
#include <gtest/gtest.h>

#include <string>

#include "records/GameMode.h"
#include "battle/hud/Gauge.h"
#include "tools/kit/FighterNames.h"
#include "tools/kit/HudArt.h"

namespace {

TEST(NamePlates, EachPlateNamesTheFighterTheBattleShowsItFor) {
    for (int c = 0; c < kit::kFighterNames; ++c) {
        EXPECT_EQ(std::string(GetCharaName(c)), kit::FighterName(c)) << "fighter " << c << ": the game's and the kit's name";
        int portrait = -1, plate = -1;
        ASSERT_TRUE(hud::GetNameplateIndices(c, &portrait, &plate)) << c;
        const int p = plate - kit::hud::kPortraits;
        ASSERT_GE(p, 0) << c;
        // Fighters that share a plate (a guest or the boss in another's
        // colours) wear the first one's; the first one is always its owner.
        int owner = c;
        for (int o = 0; o < c; ++o) {
            int op = -1;
            hud::GetNameplateIndices(o, nullptr, &op);
            if (op == plate) {
                owner = o;
                break;
            }
        }
        EXPECT_EQ(owner, kit::HudPlateFighter(p)) << "fighter " << c << " plate " << p;
    }
    EXPECT_EQ(-1, kit::HudPlateFighter(kit::hud::kPortraits));
    EXPECT_EQ("", std::string(GetCharaName(kit::kFighterNames)));
}

}  // namespace
