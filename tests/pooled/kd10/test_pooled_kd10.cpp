// The dark knight's gathering fire in kd10: a training bout of DNight
// against the final boss, with the gauge kept full from the practice
// settings, a heat-up and heavy hits. The fire rings the struck boss, below
// and above the band of the fighters' flame auras; the same bout without
// the heat-up lands the same hits without it. The Dancer's 236 + A and the
// Souryo's released D throw their water spread along the floor toward Hime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

// The first heavy hit's fire shows about frames 700 to 720: the shots cover
// it with two shots' margin either side.
constexpr long kFirstShot = 694, kLastShot = 726, kShotStep = 4, kQuit = 730;

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

// Pause, practice settings, the gauge row's second value, resume; walk in
// and strike with C three times. With heat-up, "8" heats up first.
std::string Bout(bool heatUp) {
    std::string s = Tap(400, "Enter") + Tap(440, "S") + Tap(460, "J") + Tap(500, "S") + Tap(510, "D") +
                    Tap(540, "Enter");
    if (heatUp) s += Tap(570, "8");
    s += "580 D down; 680 D up; ";
    s += Tap(690, "I") + Tap(730, "I") + Tap(770, "I");
    return s;
}

// Fire-coloured pixels: bright red, middling green, little blue.
int FirePixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 200 && c[1] > 60 && c[1] < 210 && c[2] < 120;
        }
    return n;
}

class PooledInKd10 : public kdtest::Kd10Fixture {
protected:
    PooledInKd10() : Kd10Fixture("kd10dnight") {}
    // The most fire-coloured pixels below the auras' band, over the shots.
    int MostFireBelowTheFighters(bool heatUp) {
        std::string shots;
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep)
            shots += (shots.empty() ? "" : ",") + std::to_string(f);
        const GameRun run = Run({{"KD10_BATTLE", "9 10 14 9"},
                                 {"KD10_INPUT", Bout(heatUp)},
                                 {"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                                 {"KD10_SCREENSHOT_FRAMES", shots}});
        EXPECT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_TRUE(run.Has("pause menu: closed, result 1")) << "the practice settings closed\n" << run.log;
        int most = 0, shown = 0;
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep) {
            Picture p;
            if (!p.Load(Shot(f))) continue;
            ++shown;
            // From just above the fighters' feet (near y 560) down: the
            // auras' band ends above it, the fire's lower ring reaches in.
            most = std::max(most, FirePixels(p, 560, 520, 900, 640));
        }
        EXPECT_GE(shown, 8);
        return most;
    }
};

TEST_F(PooledInKd10, AHeatedUpHeavyHitGathersTheDarkKnightsFireAroundTheBoss) {
    const int plain = MostFireBelowTheFighters(false);
    const int heated = MostFireBelowTheFighters(true);
    std::printf("fire pixels: plain %d, heated %d\n", plain, heated);
    EXPECT_GT(heated, 1500) << "the gathering fire under the boss";
    EXPECT_GT(heated, 4 * plain + 500) << "and only after the heat-up";
}

// The water's pale blue and white ripples, paler than Hime's skirt.
int WaterPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 130 && c[1] > 150 && c[2] > 225 && c[2] > c[0] + 20;
        }
    return n;
}

struct Splash {
    const char* name;
    const char* battle;  // training: the fighter against Hime
    std::string input;
};

void PrintTo(const Splash& s, std::ostream* os) { *os << s.name; }

class WaterInKd10 : public kdtest::Kd10Fixture, public ::testing::WithParamInterface<Splash> {
protected:
    WaterInKd10() : Kd10Fixture("kd10water") {}
};

TEST_P(WaterInKd10, TheMoveThrowsTheWaterSpreadAlongTheFloor) {
    const Splash& s = GetParam();
    const std::vector<long> frames{628, 650, 660, 670};
    std::string list;
    for (long f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Run({{"KD10_BATTLE", s.battle},
                             {"KD10_INPUT", s.input},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(frames.back() + 2)},
                             {"KD10_SCREENSHOT_FRAMES", list}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    // On the floor between the fighters' feet, short of Hime.
    int before = -1, most = 0;
    for (long f : frames) {
        Picture p;
        ASSERT_TRUE(p.Load(Shot(f))) << Shot(f);
        const int n = WaterPixels(p, 580, 440, 780, 610);
        if (f == frames.front()) before = n;
        else most = std::max(most, n);
    }
    std::printf("%s: water pixels before %d, thrown %d\n", s.name, before, most);
    EXPECT_LT(before, 100) << "no water before the move";
    EXPECT_GE(most, 1500) << "the water spread on the floor";
}

std::string Tap(long f, const char* k, const char* how) { return std::to_string(f) + " " + k + " " + how + "; "; }

INSTANTIATE_TEST_SUITE_P(
    Splashes, WaterInKd10,
    ::testing::Values(Splash{"DancersQuarterCircleA", "9 6 1 9",
                             Tap(630, "S", "down") + Tap(634, "D", "down") + Tap(638, "S", "up") +
                                 Tap(640, "U", "tap") + Tap(644, "D", "up")},
                      // D held past the first hold threshold, then let go.
                      Splash{"SouryosReleasedD", "9 2 1 9", Tap(600, "K", "down") + Tap(640, "K", "up")}),
    [](const ::testing::TestParamInfo<Splash>& i) { return std::string(i.param.name); });

}  // namespace

