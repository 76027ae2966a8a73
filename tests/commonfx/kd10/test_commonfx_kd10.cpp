// Hit sparks in kd10: a training bout of the sample pair, the near fighter
// walking in and striking. The spark's white star and ring flash on the
// struck fighter's chest; the same walk without the strike shows none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

// The strike's spark shows about frames 490 to 500 (a second strike, from
// further off once he is knocked back, misses): the shots cover it with
// three shots' margin either side.
constexpr long kFirstShot = 480, kLastShot = 512, kShotStep = 4, kQuit = 517;

// Near-white pixels: the spark's core and ring, brighter than skin, cloth
// and the trails' grey.
int WhitePixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 235 && c[1] > 235 && c[2] > 235;
        }
    return n;
}

class CommonFxInKd10 : public kdtest::Kd10Fixture {
protected:
    CommonFxInKd10() : Kd10Fixture("kd10sparks") {}
    // The shots' most spark pixels on the struck fighter's chest, and how
    // many shots held at least some.
    std::pair<int, int> Sparks(bool strike) {
        std::string shots;
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep)
            shots += (shots.empty() ? "" : ",") + std::to_string(f);
        std::string input = "380 D down; 470 D up; ";
        if (strike) input += "480 I tap; ";
        const GameRun run = Run({{"KD10_BATTLE", "9 0 1 9"},
                                 {"KD10_INPUT", input},
                                 {"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                                 {"KD10_SCREENSHOT_FRAMES", shots}});
        EXPECT_EQ(0, run.result.exitStatus) << run.log;
        int most = 0, with = 0, shown = 0;
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep) {
            Picture p;
            if (!p.Load(Shot(f))) continue;
            ++shown;
            const int n = WhitePixels(p, 680, 395, 800, 480);
            most = std::max(most, n);
            with += n >= 40;
        }
        EXPECT_GE(shown, 7);
        return {most, with};
    }
};

TEST_F(CommonFxInKd10, StrikesThatLandFlashTheirSparksOnTheStruckFighter) {
    const auto [plainMost, plainShots] = Sparks(false);
    const auto [struckMost, struckShots] = Sparks(true);
    std::printf("spark pixels: walk %d in %d shots, strikes %d in %d shots\n", plainMost, plainShots, struckMost,
                struckShots);
    EXPECT_LT(plainMost, 40) << "no spark without a hit";
    EXPECT_GE(struckMost, 150) << "the spark's core and ring";
    EXPECT_GE(struckShots, 2) << "the flash lasts beyond one shot";
}

}  // namespace
