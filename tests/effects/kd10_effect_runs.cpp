// kd10 headless: Yusya's rising blow in a battle from KD10_BATTLE throws up
// the common set's sample strike, a model effect read from the set files
// with both collision sets, an attack from its action script, a palette and
// a mask. The shots show the slab in its palette's magenta (its own texture
// is black), drawn in front of the fighters but hidden where the front-layer
// fighter (player 1, under mask selector 0) stands, and covering the other;
// its attack lands on the opponent, whose life bar shortens.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

class EffectsInKd10 : public kdtest::Kd10Fixture {
protected:
    EffectsInKd10() : Kd10Fixture("kd10strike") {}
};

bool Magenta(const uint8_t* c) { return c[0] > 200 && c[1] < 110 && c[2] > 170; }
// The fighters' blue clothes.
bool Blue(const uint8_t* c) { return c[2] > 120 && c[2] > c[0] + 50 && c[0] <= 200; }

int CountIn(const Picture& p, int x0, int y0, int x1, int y1, bool (*is)(const uint8_t*)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += is(p.Pixel(x, y));
    return n;
}

// Pixels of a life bar's fill on the bar's middle row (cyan, green, then
// yellow as it falls).
int LifeBarFill(const Picture& p, int side) {
    const int x0 = side == 0 ? 150 : 710, x1 = side == 0 ? 570 : 1130;
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        const uint8_t* c = p.Pixel(x, 68);
        n += c[1] > 140 && (c[1] > c[2] + 80 || c[2] > c[0] + 40);
    }
    return n;
}

TEST_F(EffectsInKd10, TheSampleStrikeDrawsInItsPaletteMaskedAndLandsItsAttack) {
    // Forward, down, down-forward and A (the left player faces right): the
    // rising blow, whose table word spawns common effect 133 on its frame 4.
    constexpr long kBefore = 433, kShown = 436, kAfter = 448;
    const GameRun run = Run({{"KD10_BATTLE", "5 0 1 9"},
                             {"KD10_INPUT", "420 D down; 422 D up; 424 S down; 427 D down; 429 S up; 430 U tap; 434 D up"},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(kAfter + 2)},
                             {"KD10_SCREENSHOT_FRAMES", std::to_string(kBefore) + "," + std::to_string(kShown) + "," +
                                                            std::to_string(kAfter)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("Effect3DTask: effect 133 of side 0 landed a hit on side 1")) << run.log;
    Picture before, shown, after;
    ASSERT_TRUE(before.Load(Shot(kBefore)));
    ASSERT_TRUE(shown.Load(Shot(kShown)));
    ASSERT_TRUE(after.Load(Shot(kAfter)));
    EXPECT_LT(CountIn(before, 0, 200, 1280, 680, &Magenta), 50) << "no slab before the blow";
    EXPECT_GT(CountIn(shown, 0, 200, 1280, 680, &Magenta), 20000) << "the slab in its palette's colour";
    // Yusya's chest (player 1, the front layer) and the opponent's, both
    // inside the slab's box.
    constexpr int kArea = 48 * 50;
    EXPECT_GT(CountIn(shown, 522, 410, 570, 460, &Blue), kArea * 9 / 10) << "Yusya shows through the slab";
    EXPECT_LT(CountIn(shown, 522, 410, 570, 460, &Magenta), kArea / 20);
    constexpr int kOpponentArea = 43 * 50;
    EXPECT_GT(CountIn(shown, 812, 410, 855, 460, &Magenta), kOpponentArea * 9 / 10) << "the slab covers the opponent";
    EXPECT_LT(CountIn(shown, 812, 410, 855, 460, &Blue), kOpponentArea / 20);
    EXPECT_EQ(LifeBarFill(before, 0), LifeBarFill(after, 0)) << "Yusya untouched";
    EXPECT_LT(LifeBarFill(after, 1), LifeBarFill(before, 1) - 10) << "the opponent's bar shortens";
}

}  // namespace
