// kd10 headless: the fighters' projectile specials in battles from
// KD10_BATTLE. The gunner's quarter-circle-back special throws his shot,
// which flies across to the opponent: a yellow block between the two
// fighters that moves towards the right one. Odile's skull, the Hero's shot
// and Yusya's slugger, thrown by their own specials, fly the same way and
// hit the opponent, whose life bar shortens.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "tests/support/Kd10Run.h"

namespace {

class Kd10Projectile : public kdtest::Kd10Fixture {
protected:
    Kd10Projectile() : Kd10Fixture("kd10shot") {}
};

struct Blob {
    int count = 0;
    long sumX = 0;
    double CentreX() const { return count ? double(sumX) / count : -1.0; }
};

// The shot's yellow (the kit's shot colour, lit): neither skin nor the HUD's
// gold, which is darker, is that saturated.
Blob YellowBetweenTheGauges(const kdtest::Picture& p) {
    Blob b;
    for (int y = 300; y < 600 && y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            if (c[0] > 230 && c[1] > 190 && c[2] < 130) {
                ++b.count;
                b.sumX += x;
            }
        }
    return b;
}

TEST_F(Kd10Projectile, TheGunnersShotFliesAcrossTheStage) {
    // Down, down-back, back and A (the left player faces right), once the
    // fight has begun. The shot shows from about frame 417 and moves some 13
    // pixels a frame: every other frame shows it move.
    constexpr long kFirst = 414, kLast = 430, kStep = 2;
    std::string shots;
    for (long f = kFirst; f <= kLast; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const kdtest::GameRun run = Run({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kLast + 2)},
                                     {"KD10_BATTLE", "5 5 0 9"},
                                     {"KD10_INPUT", "400 S down; 404 A down; 407 S up; 408 U down; 410 U up; 412 A up"},
                                     {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    long firstSeen = -1, lastSeen = -1;
    double firstX = 0.0, lastX = 0.0;
    int best = 0;
    for (long f = kFirst; f <= kLast; f += kStep) {
        kdtest::Picture picture;
        ASSERT_TRUE(picture.Load(Shot(f))) << Shot(f);
        const Blob b = YellowBetweenTheGauges(picture);
        best = std::max(best, b.count);
        if (b.count < 150) continue;
        if (firstSeen < 0) firstSeen = f, firstX = b.CentreX();
        lastSeen = f, lastX = b.CentreX();
    }
    ASSERT_GE(firstSeen, 0) << "no shot in frames " << kFirst << " to " << kLast << "; at most " << best
                            << " yellow pixels";
    EXPECT_LT(best, 3000) << "a shot, not a field";
    EXPECT_GT(lastSeen, firstSeen) << "seen on more than one frame";
    EXPECT_GT(lastX, firstX + 10.0) << "flying towards the right fighter";
}

// The right side's life bar on its middle row: pixels of its cyan, which
// shows the bar whole, and of the green it turns once he is hurt.
struct LifeBar {
    int cyan = 0, green = 0;
};
LifeBar RightLifeBar(const kdtest::Picture& p) {
    LifeBar b;
    for (int x = 710; x < 1130; ++x) {
        const uint8_t* c = p.Pixel(x, 68);
        b.cyan += c[2] > 200 && c[1] > 200 && c[0] < 180;
        b.green += c[1] > 140 && c[1] > c[2] + 80;
    }
    return b;
}

struct ThrownShot {
    const char* name;
    const char* battle;  // mode 5: the right side stands still
    const char* input;   // the special, once the fight has begun
};

class Kd10Thrown : public kdtest::Kd10Fixture, public ::testing::WithParamInterface<ThrownShot> {
protected:
    Kd10Thrown() : Kd10Fixture("kd10thrown") {}
};

TEST_P(Kd10Thrown, TheSpecialThrowsItsProjectileAcrossToTheOpponent) {
    const ThrownShot& c = GetParam();
    const long kShots[] = {416, 420, 424, 428, 444};
    std::string shots;
    for (long f : kShots) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const kdtest::GameRun run = Run({{"KD10_QUIT_AFTER_FRAMES", "446"},
                                     {"KD10_BATTLE", c.battle},
                                     {"KD10_INPUT", c.input},
                                     {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    int seen = 0;
    LifeBar before, after;
    double firstX = -1.0, lastX = -1.0;
    for (long f : kShots) {
        kdtest::Picture picture;
        ASSERT_TRUE(picture.Load(Shot(f))) << Shot(f);
        if (f == kShots[0]) before = RightLifeBar(picture);
        after = RightLifeBar(picture);
        if (f == kShots[std::size(kShots) - 1]) continue;
        const Blob b = YellowBetweenTheGauges(picture);
        EXPECT_LT(b.count, 3000) << "frame " << f << ": a projectile, not a field";
        if (b.count < 150) continue;
        ++seen;
        if (firstX < 0.0) firstX = b.CentreX();
        lastX = b.CentreX();
    }
    EXPECT_GE(seen, 3) << "the projectile in flight on most of the frames before it lands";
    EXPECT_GT(lastX, firstX + 60.0) << "flying towards the right fighter";
    EXPECT_GT(before.cyan, 300) << "the opponent's whole life bar before the hit";
    EXPECT_LT(before.green, 20);
    EXPECT_GT(after.green, 300) << "the projectile hit him";
    EXPECT_LT(after.cyan, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, Kd10Thrown,
    ::testing::Values(
        // Down, down-forward, forward and A (the left player faces right).
        ThrownShot{"OdilesSkull", "5 12 0 9", "400 S down; 403 D down; 405 S up; 406 U down; 408 U up; 408 D up"},
        ThrownShot{"TheHerosShot", "5 13 0 9", "400 S down; 403 D down; 405 S up; 406 U down; 408 U up; 408 D up"},
        // The same with C.
        ThrownShot{"YusyasSlugger", "5 0 12 9",
                   "400 S down; 403 D down; 405 S up; 406 I down; 408 I up; 408 D up"}),
    [](const ::testing::TestParamInfo<ThrownShot>& i) { return std::string(i.param.name); });

}  // namespace
