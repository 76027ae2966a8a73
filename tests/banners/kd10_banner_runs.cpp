// kd10 headless: a time-attack battle from the environment where the sample
// fighter knocks the stand-in out with his third super. The frame of the
// knock-out is blurred (the stage's sharp prop edges smeared), and the
// knock-out banner follows in its red letters. A knock-out by a plain attack
// blurs the frame about the contact too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

class BannersKd10 : public kdtest::Kd10Fixture {
protected:
    BannersKd10() : Kd10Fixture("bannerskd10") {}
};

// 23623 + A from the frame given.
std::string Super(long k) {
    const auto at = [](long f, const char* what) { return std::to_string(f) + " " + what + ";"; };
    return at(k, "S down") + at(k + 4, "D down") + at(k + 8, "S up") + at(k + 12, "D up") + at(k + 12, "S down") +
           at(k + 16, "D down") + at(k + 18, "U tap") + at(k + 22, "S up") + at(k + 22, "D up");
}

// Sharp steps of colour between neighbouring pixels along the rows of the box.
int Edges(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x + 1 < x1; ++x) {
            const uint8_t *a = p.Pixel(x, y), *b = p.Pixel(x + 1, y);
            n += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
        }
    return n;
}

TEST_F(BannersKd10, AKnockOutBlursTheFrameAndShowsItsBanner) {
    const std::string script = "200 D down;320 D up;" + Super(340) + Super(460) + Super(580);
    const GameRun run = Run({{"KD10_BATTLE", "11 0 1 9"},
                             {"KD10_INPUT", script},
                             {"KD10_QUIT_AFTER_FRAMES", "625"},
                             {"KD10_SCREENSHOT_FRAMES", "600,610,620"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("banner 23 part 0 frame 0 sound 108")) << "the knock-out banner\n" << run.log;
    Picture before, blurred, banner;
    ASSERT_TRUE(before.Load(Shot(600)));
    ASSERT_TRUE(blurred.Load(Shot(610)));
    ASSERT_TRUE(banner.Load(Shot(620)));
    // The props left and right of the fighters, under the speed lines.
    const int sharp = Edges(before, 100, 330, 470, 420) + Edges(before, 950, 330, 1200, 420);
    const int smeared = Edges(blurred, 100, 330, 470, 420) + Edges(blurred, 950, 330, 1200, 420);
    EXPECT_GE(sharp, 150) << "the props' edges before the knock-out";
    EXPECT_LT(smeared * 3, sharp) << "the blur smears them: " << smeared << " of " << sharp;
    int red = 0;
    for (int y = 300; y < 460; ++y)
        for (int x = 400; x < 880; ++x) {
            const uint8_t* c = banner.Pixel(x, y);
            red += c[0] > 200 && c[1] < 90 && c[2] < 90;
        }
    EXPECT_GE(red, 8000) << "the red letters of the knock-out banner";
}

// Two supers bring the stand-in low; walking in with plain attacks knocks
// him out. The knock-out aura smears the stage's props while the banner shows.
TEST_F(BannersKd10, AKnockOutByAPlainAttackBlursTheFrame) {
    std::string script = "200 D down;320 D up;" + Super(340) + Super(460) + "580 D down;";
    for (long f = 590; f < 1000; f += 14) script += std::to_string(f) + " U tap;";
    const GameRun run = Run({{"KD10_BATTLE", "11 0 1 9"},
                             {"KD10_INPUT", script},
                             {"KD10_QUIT_AFTER_FRAMES", "885"},
                             {"KD10_SCREENSHOT_FRAMES", "840,880"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("banner 23 part 0 frame 0 sound 108")) << "the knock-out banner\n" << run.log;
    Picture before, blurred;
    ASSERT_TRUE(before.Load(Shot(840)));
    ASSERT_TRUE(blurred.Load(Shot(880)));
    // The props right of the fighters, clear of the banner's letters.
    const int sharp = Edges(before, 840, 230, 1280, 300) + Edges(before, 880, 330, 1200, 420);
    const int smeared = Edges(blurred, 840, 230, 1280, 300) + Edges(blurred, 880, 330, 1200, 420);
    EXPECT_GE(sharp, 120) << "the props' edges before the knock-out";
    EXPECT_LT(smeared * 3, sharp) << "the aura smears them: " << smeared << " of " << sharp;
}

}  // namespace
