// The heat-up companions in kd10: training bouts with the gauge kept full
// from the practice settings. After the heat-up Yusya's green dragon hovers
// above and behind him, over the fighters' heads, and Hime's five doves
// circle her; the same bouts without the heat-up show neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Stark magenta or green, far from the colours Yusya wears: what a palette
// that sweeps the hues paints over a heated body.
int SweptHuePixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += (c[0] > 160 && c[2] > 140 && c[1] + 70 < std::min(c[0], c[2])) ||
                 (c[1] > 140 && c[1] > c[0] + 50 && c[1] > c[2] + 50);
        }
    return n;
}

class CharaEffectsInKd10 : public kdtest::Kd10Fixture {
protected:
    CharaEffectsInKd10() : Kd10Fixture("kd10dragon") {}
    struct Box {
        int (*count)(const Picture&, int, int, int, int);
        int x0, y0, x1, y1;
    };
    // The fewest pixels the count finds in its box over the shots; with a
    // second box, the most that one's count finds goes to *most.
    int Fewest(const char* battle, bool heatUp, int (*count)(const Picture&, int, int, int, int), int x0, int y0,
               int x1, int y1, const Box* also = nullptr, int* most = nullptr) {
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
            if (also && most) *most = std::max(*most, also->count(p, also->x0, also->y0, also->x1, also->y1));
        }
        EXPECT_EQ(5, shown);
        return fewest;
    }
};

TEST_F(CharaEffectsInKd10, TheHeatUpBringsYusyasDragonBesideHim) {
    const int plain = Fewest("9 0 1 9", false, &DragonPixels, 200, 200, 700, 360);
    // His body, below the dragon: the heat-up's colour layer lights him in
    // one warm family, not in a sweep of hues.
    const Box body{&SweptHuePixels, 440, 360, 660, 580};
    int swept = 0;
    const int heated = Fewest("9 0 1 9", true, &DragonPixels, 200, 200, 700, 360, &body, &swept);
    std::printf("dragon pixels: plain %d, heated %d; swept-hue pixels on him %d\n", plain, heated, swept);
    EXPECT_LT(plain, 50) << "no dragon without the heat-up";
    EXPECT_GT(heated, 3000) << "the dragon in every shot after it has risen";
    EXPECT_LT(swept, 60) << "the heated body in magenta and green";
}

}  // namespace

TEST_F(CharaEffectsInKd10, TheHeatUpSendsHimesDovesAroundHer) {
    const int plain = Fewest("9 1 0 9", false, &BeakPixels, 360, 360, 700, 640);
    const int heated = Fewest("9 1 0 9", true, &BeakPixels, 360, 360, 700, 640);
    std::printf("beak pixels: plain %d, heated %d\n", plain, heated);
    EXPECT_LT(plain, 10) << "no doves without the heat-up";
    EXPECT_GT(heated, 60) << "five doves beside her in every shot";
}

namespace {

// A run of the practice bout with more keys after its set-up; the shots'
// pictures by frame (missing ones empty).
struct ShotRun {
    GameRun run;
    std::vector<std::pair<long, Picture>> shots;
};

// The breath's flames: a deep orange, neither the dragon's yellow belly
// nor its red eye.
int FirePixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 220 && c[1] > 60 && c[1] < 170 && c[2] < 90;
        }
    return n;
}

// Gold: the coins' faces and rims.
int GoldPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 200 && c[1] > 150 && c[1] < 240 && c[2] < 110 && c[0] > c[2] + 110;
        }
    return n;
}

// The whip's brown links.
int WhipPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 80 && c[0] < 150 && c[1] > 35 && c[1] < 80 && c[2] > 20 && c[2] < 70 && c[0] > c[2] + 40;
        }
    return n;
}

// The charge wing's violet, far brighter than the stage's dark purple.
int WingPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.w); ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 80 && c[0] < 150 && c[1] > 50 && c[1] < 110 && c[2] > 110 && c[2] < 180 && c[2] > c[1] + 30;
        }
    return n;
}

std::string Key(long frame, const char* key, const char* how) {
    return std::to_string(frame) + " " + key + " " + how + "; ";
}

// 236 and a button from frame f (facing right).
std::string QuarterCircle(long f, const char* button) {
    return Key(f, "S", "down") + Key(f + 4, "D", "down") + Key(f + 8, "S", "up") + Key(f + 10, button, "tap") +
           Key(f + 14, "D", "up");
}

// 63214 and a button from frame f (facing right).
std::string HalfCircleBack(long f, const char* button) {
    return Key(f, "D", "down") + Key(f + 4, "S", "down") + Key(f + 8, "D", "up") + Key(f + 12, "A", "down") +
           Key(f + 16, "S", "up") + Key(f + 18, button, "tap") + Key(f + 22, "A", "up");
}

// 23623 and a button from frame f (facing right).
std::string DoubleQuarter(long f, const char* button) {
    return Key(f, "S", "down") + Key(f + 4, "D", "down") + Key(f + 8, "S", "up") + Key(f + 12, "D", "up") +
           Key(f + 12, "S", "down") + Key(f + 16, "D", "down") + Key(f + 18, button, "tap") + Key(f + 22, "S", "up") +
           Key(f + 22, "D", "up");
}

class FighterEffectsInKd10 : public kdtest::Kd10Fixture {
protected:
    FighterEffectsInKd10() : Kd10Fixture("kd10charafx") {}
    ShotRun Shots(const std::string& battle, const std::string& input, const std::vector<long>& frames) {
        std::string list;
        for (long f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
        ShotRun r;
        r.run = Run({{"KD10_BATTLE", battle},
                     {"KD10_INPUT", input},
                     {"KD10_QUIT_AFTER_FRAMES", std::to_string(frames.back() + 3)},
                     {"KD10_SCREENSHOT_FRAMES", list}});
        EXPECT_EQ(0, r.run.result.exitStatus) << r.run.log;
        for (long f : frames) {
            Picture p;
            EXPECT_TRUE(p.Load(Shot(f))) << Shot(f);
            r.shots.emplace_back(f, std::move(p));
        }
        return r;
    }
};

int Most(const ShotRun& r, long from, long to, int (*count)(const Picture&, int, int, int, int), int x0, int y0,
         int x1, int y1) {
    int most = 0;
    for (const auto& [f, p] : r.shots)
        if (f >= from && f <= to && p.w > 0) most = std::max(most, count(p, x0, y0, x1, y1));
    return most;
}

}  // namespace

// After the heat-up, 236 + A has the dragon breathe: fire at its mouth,
// which the idle dragon before it never shows.
TEST_F(FighterEffectsInKd10, YusyasDragonBreathesFireOnHisCommand) {
    const ShotRun r = Shots("9 0 1 9", Bout(true) + QuarterCircle(650, "U"), {640, 672, 680, 688, 696});
    // Above the fighters, below the gauges.
    const int before = Most(r, 640, 640, &FirePixels, 0, 240, 1280, 470);
    const int during = Most(r, 672, 696, &FirePixels, 0, 240, 1280, 470);
    std::printf("fire pixels: idle %d, breathing %d\n", before, during);
    EXPECT_LT(before, 30) << "no fire from the idle dragon";
    EXPECT_GT(during, 400) << "the breath's flames";
}

// Ninja's super (23623 + C) with the practice gauge full flings his gold.
TEST_F(FighterEffectsInKd10, NinjasSuperFlingsARushOfCoins) {
    const ShotRun r = Shots("9 8 1 9", Bout(false) + DoubleQuarter(600, "I"), {598, 620, 628, 636, 644, 652});
    // The stage between the gauges.
    const int before = Most(r, 598, 598, &GoldPixels, 0, 240, 1280, 680);
    const int during = Most(r, 620, 652, &GoldPixels, 0, 240, 1280, 680);
    std::printf("gold pixels: before %d, rush %d\n", before, during);
    EXPECT_LT(before, 30) << "no gold before the super";
    EXPECT_GT(during, 300) << "the coins of the rush";
}

// The Assassin's catch (63214 + A) lashes the common set's whip; her
// heat-up special (23623 + B) spreads her charge wing.
TEST_F(FighterEffectsInKd10, TheAssassinsCatchLashesHerWhipAndHerChargeSpreadsHerWing) {
    const ShotRun r = Shots("9 4 1 9", Bout(false) + HalfCircleBack(600, "U") + DoubleQuarter(660, "J"),
                            {598, 622, 628, 634, 686, 694, 702});
    const int whipBefore = Most(r, 598, 598, &WhipPixels, 0, 240, 1280, 680);
    const int whip = Most(r, 622, 634, &WhipPixels, 0, 240, 1280, 680);
    const int wingBefore = Most(r, 598, 634, &WingPixels, 0, 240, 1280, 680);
    const int wing = Most(r, 686, 702, &WingPixels, 0, 240, 1280, 680);
    std::printf("whip pixels: before %d, lash %d; wing pixels: before %d, charge %d\n", whipBefore, whip, wingBefore,
                wing);
    EXPECT_LT(whipBefore, 30) << "no whip before the catch";
    EXPECT_GT(whip, 60) << "the whip's links";
    EXPECT_LT(wingBefore, 30) << "no wing before the charge";
    EXPECT_GT(wing, 300) << "the spread wing";
}
