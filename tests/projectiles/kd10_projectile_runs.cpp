// kd10 headless: the gunner's quarter-circle-back special in a battle from
// KD10_BATTLE throws his shot, which flies across to the opponent: a yellow
// block between the two fighters that moves towards the right one.
#include <gtest/gtest.h>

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
    // fight has begun.
    constexpr long kFirst = 414, kLast = 430;
    std::string shots;
    for (long f = kFirst; f <= kLast; ++f) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const kdtest::GameRun run = Run({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kLast + 2)},
                                     {"KD10_BATTLE", "5 5 0 9"},
                                     {"KD10_INPUT", "400 S down; 404 A down; 407 S up; 408 U down; 410 U up; 412 A up"},
                                     {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    long firstSeen = -1, lastSeen = -1;
    double firstX = 0.0, lastX = 0.0;
    int best = 0;
    for (long f = kFirst; f <= kLast; ++f) {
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

}  // namespace
