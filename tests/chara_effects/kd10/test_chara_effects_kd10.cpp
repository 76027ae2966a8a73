// The heat-up companions in kd10: training bouts with the gauge kept full
// from the practice settings. After the heat-up Yusya's green dragon hovers
// above and behind him, over the fighters' heads, and Hime's five doves
// circle her; the same bouts without the heat-up show neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

constexpr long kFirstShot = 610, kLastShot = 650, kShotStep = 10, kQuit = 655;

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

// Pause, practice settings, the gauge row's second value, resume; then "8"
// heats up.
std::string Bout(bool heatUp) {
    std::string s = Tap(400, "Enter") + Tap(440, "S") + Tap(460, "J") + Tap(500, "S") + Tap(510, "D") +
                    Tap(540, "Enter");
    if (heatUp) s += Tap(570, "8");
    return s;
}

// The dragon's scales: a clear green, far more green than red or blue.
int DragonPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[1] > 120 && c[1] > c[0] + 60 && c[1] > c[2] + 60;
        }
    return n;
}

// The doves' orange beaks.
int BeakPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 200 && c[1] > 120 && c[1] < 200 && c[2] < 90;
        }
    return n;
}

class CharaEffectsInKd10 : public kdtest::Kd10Fixture {
protected:
    CharaEffectsInKd10() : Kd10Fixture("kd10dragon") {}
    // The fewest pixels the count finds in its box over the shots.
    int Fewest(const char* battle, bool heatUp, int (*count)(const Picture&, int, int, int, int), int x0, int y0,
               int x1, int y1) {
        std::string shots;
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep)
            shots += (shots.empty() ? "" : ",") + std::to_string(f);
        const GameRun run = Run({{"KD10_BATTLE", battle},
                                 {"KD10_INPUT", Bout(heatUp)},
                                 {"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                                 {"KD10_SCREENSHOT_FRAMES", shots}});
        EXPECT_EQ(0, run.result.exitStatus) << run.log;
        int fewest = 1 << 30, shown = 0;
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep) {
            Picture p;
            if (!p.Load(Shot(f))) continue;
            ++shown;
            fewest = std::min(fewest, count(p, x0, y0, x1, y1));
        }
        EXPECT_EQ(5, shown);
        return fewest;
    }
};

TEST_F(CharaEffectsInKd10, TheHeatUpBringsYusyasDragonBesideHim) {
    const int plain = Fewest("9 0 1 9", false, &DragonPixels, 200, 200, 700, 360);
    const int heated = Fewest("9 0 1 9", true, &DragonPixels, 200, 200, 700, 360);
    std::printf("dragon pixels: plain %d, heated %d\n", plain, heated);
    EXPECT_LT(plain, 50) << "no dragon without the heat-up";
    EXPECT_GT(heated, 3000) << "the dragon in every shot after it has risen";
}

}  // namespace

TEST_F(CharaEffectsInKd10, TheHeatUpSendsHimesDovesAroundHer) {
    const int plain = Fewest("9 1 0 9", false, &BeakPixels, 360, 360, 700, 640);
    const int heated = Fewest("9 1 0 9", true, &BeakPixels, 360, 360, 700, 640);
    std::printf("beak pixels: plain %d, heated %d\n", plain, heated);
    EXPECT_LT(plain, 10) << "no doves without the heat-up";
    EXPECT_GT(heated, 60) << "five doves beside her in every shot";
}
