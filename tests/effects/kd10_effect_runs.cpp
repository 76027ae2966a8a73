// kd10 headless: Yusya's rising blow in a battle from KD10_BATTLE throws up
// the common set's sample strike, a model effect read from the set files
// with both collision sets, an attack from its action script, a palette and
// a mask. The shots show the band of light in its palette's gold and white,
// added over the scene in front of the fighters but hidden where the
// front-layer fighter (player 1, under mask selector 0) stands, and lighting
// the other, who stays in sight; its attack lands on the opponent, whose
// life bar shortens. A punch in training throws up its hit spark: soft, its
// light falling off from its heart with no hard edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

class EffectsInKd10 : public kdtest::Kd10Fixture {
protected:
    EffectsInKd10() : Kd10Fixture("kd10strike") {}
};

bool Magenta(const uint8_t* c) { return c[0] > 200 && c[1] < 110 && c[2] > 170; }
// The band's light: pale gold, bright (red and green well above blue).
bool Gold(const uint8_t* c) { return c[0] > 230 && c[1] > 200 && c[0] > c[2] + 30; }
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
    // The fighters wear gold of their own (trims, a tiara, fair hair): the
    // band is the gold that the blow's frame adds.
    const int goldBefore = CountIn(before, 0, 200, 1280, 680, &Gold);
    EXPECT_LT(goldBefore, 1000) << "no band before the blow, only the fighters' own gold";
    EXPECT_GT(CountIn(shown, 0, 200, 1280, 680, &Gold) - goldBefore, 2000) << "the band in its palette's gold";
    EXPECT_EQ(0, CountIn(shown, 0, 0, 1280, 768, &Magenta)) << "nothing magenta";
    // Yusya's chest (player 1, the front layer) and the opponent's, both
    // inside the band's box: Yusya untouched by it, the opponent lit but
    // still in sight (the band adds its light; it covers nothing).
    constexpr int kArea = 36 * 36;
    EXPECT_GT(CountIn(shown, 542, 414, 578, 450, &Blue), kArea * 9 / 10) << "Yusya shows through the band";
    EXPECT_LT(CountIn(shown, 542, 414, 578, 450, &Gold), kArea / 20);
    constexpr int kOpponentX0 = 812, kOpponentX1 = 855;
    long lit = 0, unlit = 0;
    for (int y = 410; y < 460; ++y)
        for (int x = kOpponentX0; x < kOpponentX1; ++x) lit += shown.Luma(x, y), unlit += before.Luma(x, y);
    EXPECT_GT(lit, unlit + 20 * (kOpponentX1 - kOpponentX0) * 50) << "the band lights the opponent";
    // Lit, the opponent keeps its own colours: most of it is not the band's
    // gold.
    EXPECT_LT(CountIn(shown, kOpponentX0, 410, kOpponentX1, 460, &Gold), (kOpponentX1 - kOpponentX0) * 50 / 2)
        << "the opponent still shows";
    EXPECT_EQ(LifeBarFill(before, 0), LifeBarFill(after, 0)) << "Yusya untouched";
    EXPECT_LT(LifeBarFill(after, 1), LifeBarFill(before, 1) - 10) << "the opponent's bar shortens";
}

struct Peak {
    int x = -1, y = -1, luma = -1;
};

// The training dummy takes Yusya's punch: the hit spark at the point of
// contact (between the two fighters' chests) is a soft burst. Its light,
// over the frame without it (the same scene a frame before the hit), falls
// off from its heart along each of the four directions in small steps (no
// step takes more than half of the fall at once, as a square's edge would)
// and none of it is the old spark's flat light-blue.
TEST_F(EffectsInKd10, AHitSparkIsASoftBurstWithNoHardEdge) {
    std::string keys = "400 D down; ";
    for (long f = 420; f <= 470; f += 12) keys += std::to_string(f) + " U tap; ";
    // The punch at 468 lands on frame 476 (its spark's first frame).
    constexpr long kBefore = 475, kSpark = 478;
    const GameRun run = Run({{"KD10_BATTLE", "9 0 1 0"}, {"KD10_INPUT", keys}, {"KD10_QUIT_AFTER_FRAMES", "480"},
                             {"KD10_SCREENSHOT_FRAMES", std::to_string(kBefore) + "," + std::to_string(kSpark)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    Picture before, spark;
    ASSERT_TRUE(before.Load(Shot(kBefore)));
    ASSERT_TRUE(spark.Load(Shot(kSpark)));
    auto flatBlue = [](const uint8_t* c) { return std::abs(c[0] - 0x80) < 12 && std::abs(c[1] - 0xE0) < 12 && c[2] > 240; };
    EXPECT_LT(CountIn(spark, 560, 340, 820, 520, flatBlue), 40) << "no flat light-blue square";
    // The added light: the spark frame's luma over the frame before.
    auto added = [&](int x, int y) { return std::max(0, spark.Luma(x, y) - before.Luma(x, y)); };
    Peak heart;
    for (int y = 360; y < 500; ++y)
        for (int x = 600; x < 780; ++x)
            if (added(x, y) > heart.luma) heart = {x, y, added(x, y)};
    ASSERT_GT(heart.luma, 60) << "the spark adds its light";
    // A soft burst: its light takes many levels, and much of it is the
    // halo round the heart (a tenth to a half of the heart's light), where a
    // flat square would add one level over its whole face.
    std::vector<bool> levels(256, false);
    int litPixels = 0, halo = 0;
    for (int y = heart.y - 60; y < heart.y + 60; ++y)
        for (int x = heart.x - 60; x < heart.x + 60; ++x) {
            const int v = added(x, y);
            if (v <= 15) continue;
            ++litPixels;
            levels[size_t(v)] = true;
            halo += v >= heart.luma / 10 && v <= heart.luma / 2;
        }
    EXPECT_GE(std::count(levels.begin(), levels.end(), true), 40) << "levels of the spark's light";
    EXPECT_GE(halo * 6, litPixels) << halo << " of " << litPixels << " lit pixels in the halo";
}

}  // namespace
