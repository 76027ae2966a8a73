// The HUD's name plates spell the fighter's name as every other screen does:
// the kit draws plate p for the fighter the battle's nameplate table gives
// it, with the one name table the game and the kit share.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "records/GameMode.h"
#include "battle/hud/Gauge.h"
#include "engine/NextBlob.h"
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
    EXPECT_EQ(-1, kit::HudPlateFighter(kit::hud::kOwnPortraits));
    EXPECT_EQ("", std::string(GetCharaName(kit::kFighterNames)));
}

// The kit's pack carries the own rows of the fighters that share one in the
// table above, so in battle the Ninja's, the Necromancer's and the Dark
// Lord's plates read their own names and no two fighters wear one portrait;
// a pack of the table's 24 falls back to the shared rows.
TEST(NamePlates, WithTheOwnRowsEveryFighterWearsHisOwnPlateAndPortrait) {
    const kit::Bytes pack = kit::HudNameplatePack();
    const NextBlob::View view = NextBlob::GetData(pack.data(), pack.size());
    ASSERT_EQ(static_cast<uint32_t>(hud::kOwnNameplateMembers), view.Count());
    std::set<int> portraits, plates;
    for (int c = 0; c < kit::kFighterNames; ++c) {
        int portrait = -1, plate = -1;
        ASSERT_TRUE(hud::GetOwnNameplateIndices(c, view.Count(), &portrait, &plate)) << c;
        ASSERT_LT(plate, static_cast<int>(view.Count())) << c;
        ASSERT_LT(portrait, static_cast<int>(view.Count())) << c;
        EXPECT_TRUE(portraits.insert(portrait).second) << "fighter " << c << " shares portrait " << portrait;
        EXPECT_TRUE(plates.insert(plate).second) << "fighter " << c << " shares plate " << plate;
        // Sub-files 12..23 are plates 0..11, 27..29 the own plates 12..14.
        const int p = plate >= hud::kNameplateMembers + 3 ? plate - hud::kNameplateMembers - 3 + kit::hud::kPortraits
                                                          : plate - kit::hud::kPortraits;
        EXPECT_EQ(c, kit::HudPlateFighter(p)) << "fighter " << c << " plate " << p;
        // The name's letters and rim stay inside the border (the longest,
        // "DARK KNIGHT", crossed it at the common size).
        const kit::Picture art = kit::HudPlatePicture(p);
        int outside = 0;
        for (uint32_t y = 0; y < art.height; ++y)
            for (uint32_t x : {0u, 1u, 2u, 3u, art.width - 4, art.width - 3, art.width - 2, art.width - 1})
                outside += (art.At(x, y) & 0xFFu) > 0xC0u && ((art.At(x, y) >> 16) & 0xFFu) > 0xC0u;
        EXPECT_EQ(0, outside) << "fighter " << c << "'s name at the plate's edge";
        EXPECT_TRUE(portrait < kit::hud::kPortraits || (portrait >= hud::kNameplateMembers &&
                                                        portrait < hud::kNameplateMembers + 3))
            << "fighter " << c << " portrait sub-file " << portrait;
        int shared = -1, sharedPlate = -1;
        hud::GetNameplateIndices(c, &shared, &sharedPlate);
        int small = -1, smallPlate = -1;
        ASSERT_TRUE(hud::GetOwnNameplateIndices(c, hud::kNameplateMembers, &small, &smallPlate));
        EXPECT_EQ(shared, small) << c;
        EXPECT_EQ(sharedPlate, smallPlate) << c;
    }
    EXPECT_FALSE(hud::GetOwnNameplateIndices(kit::kFighterNames, view.Count(), nullptr, nullptr));
}

}  // namespace
