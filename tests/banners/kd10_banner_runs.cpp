// kd10 headless: a time-attack battle from the environment where the sample
// fighter knocks the stand-in out with his third super. The frame of the
// knock-out is blurred (the stage's sharp prop edges smeared), the
// knock-out banner follows in its red letters, and "YOU WIN" after it. A
// knock-out by a plain attack blurs the frame about the contact too.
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

// 23623 + A from the frame given, two frames a step: the computer jumps in
// on a player who crouches long, so the motion keeps its crouch short.
std::string Super(long k) {
    const auto at = [](long f, const char* what) { return std::to_string(f) + " " + what + ";"; };
    return at(k, "S down") + at(k + 2, "D down") + at(k + 4, "S up") + at(k + 6, "D up") + at(k + 6, "S down") +
           at(k + 8, "D down") + at(k + 9, "U tap") + at(k + 11, "S up") + at(k + 11, "D up");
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
    const std::string script = "200 D down;320 D up;" + Super(330) + Super(450) + Super(560);
    const GameRun run = Run({{"KD10_BATTLE", "11 0 1 9"},
                             {"KD10_INPUT", script},
                             {"KD10_QUIT_AFTER_FRAMES", "861"},
                             {"KD10_SCREENSHOT_FRAMES", "580,588,600,840,860"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("banner 23 part 0 frame 0 sound 108")) << "the knock-out banner\n" << run.log;
    // The winner's banner: the human side won, so "YOU WIN" with its call.
    EXPECT_TRUE(run.Has("banner 24 part 0 frame 0 sound 110")) << "the winner banner\n" << run.log;
    EXPECT_FALSE(run.Has("banner 24 part 1 frame 0 sound")) << "only part 0 sounds";
    // "YOU WIN" stands by frame 840, after the knock-out banner has gone.
    int bestWhite = 0, bestGold = 0;
    for (long f : {840, 860}) {
        Picture shot;
        if (!shot.Load(Shot(f))) continue;
        int white = 0, gold = 0;
        for (int y = 330; y < 430; ++y) {
            for (int x = 320; x < 610; ++x) {
                const uint8_t* c = shot.Pixel(x, y);
                white += c[0] > 235 && c[1] > 235 && c[2] > 235;
            }
            for (int x = 680; x < 960; ++x) {
                const uint8_t* c = shot.Pixel(x, y);
                gold += c[0] > 220 && c[1] > 150 && c[1] < 215 && c[2] < 90;
            }
        }
        if (white + gold > bestWhite + bestGold) bestWhite = white, bestGold = gold;
    }
    EXPECT_GE(bestWhite, 4000) << "the white \"YOU\"";
    EXPECT_GE(bestGold, 4000) << "the gold \"WIN\"";
    Picture before, blurred, banner;
    ASSERT_TRUE(before.Load(Shot(580)));
    ASSERT_TRUE(blurred.Load(Shot(588)));
    ASSERT_TRUE(banner.Load(Shot(600)));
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
    // The computer keeps its distance, jumps and hits back, so the walk
    // with D attacks lasts a while.
    std::string script = "200 D down;320 D up;" + Super(330) + Super(450) + "570 D down;";
    for (long f = 580; f < 900; f += 14) script += std::to_string(f) + " K tap;";
    const GameRun run = Run({{"KD10_BATTLE", "11 0 1 9"},
                             {"KD10_INPUT", script},
                             {"KD10_QUIT_AFTER_FRAMES", "871"},
                             {"KD10_SCREENSHOT_FRAMES", "810,866"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("banner 23 part 0 frame 0 sound 108")) << "the knock-out banner\n" << run.log;
    Picture before, blurred;
    ASSERT_TRUE(before.Load(Shot(810)));
    ASSERT_TRUE(blurred.Load(Shot(866)));
    // The props right of the fighters, clear of the banner's letters.
    const int sharp = Edges(before, 840, 230, 1280, 300) + Edges(before, 880, 330, 1200, 420);
    const int smeared = Edges(blurred, 840, 230, 1280, 300) + Edges(blurred, 880, 330, 1200, 420);
    EXPECT_GE(sharp, 120) << "the props' edges before the knock-out";
    EXPECT_LT(smeared * 3, sharp) << "the aura smears them: " << smeared << " of " << sharp;
}

// Light blue pixels: the first player's colours of the versus message.
int Blue(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[2] > 170 && c[2] > c[0] + 70 && c[1] > 100;
        }
    return n;
}

int White(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 235 && c[1] > 235 && c[2] > 235;
        }
    return n;
}

// A versus battle between two players opens with the versus message over
// the fighters' entrance: "1P" and "2P" over the two characters' names,
// "VS" between them, in the first player's blue; it leaves in white with
// the white fade that ends the entrance, before the round is called.
TEST_F(BannersKd10, AVersusBattleOpensWithTheVersusMessage) {
    // The message stands in blue about frames 40 to 44 and leaves in white
    // from 48, before the fade whitens the floor at about 72: the shots
    // reach two steps before the blue and four into the white.
    constexpr long kFirstShot = 32, kLastShot = 64, kStep = 4;
    std::string shots;
    for (long f = kFirstShot; f <= kLastShot; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Run({{"KD10_BATTLE", "7 0 1 9"},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLastShot + 1)},
                             {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    // The name parts take the characters' frames (0 and 1), the entry
    // textures of player 0, then the exit textures.
    EXPECT_TRUE(run.Has("versus message part 4 player 0 step 0 texture 4")) << run.log;
    EXPECT_TRUE(run.Has("versus message part 5 player 0 step 1 texture 5")) << run.log;
    EXPECT_TRUE(run.Has("versus message part 5 leaves with texture 11")) << run.log;
    const size_t leaves = run.log.find("versus message part 0 leaves");
    const size_t round = run.log.find("banner 39 part 0");
    EXPECT_TRUE(leaves != std::string::npos && (round == std::string::npos || leaves < round))
        << "the message leaves before the round's banner";
    // The boxes of "1P", the first name, "2P" and the second name.
    const int boxes[4][4] = {{270, 280, 370, 328}, {240, 366, 400, 404}, {910, 280, 1010, 328}, {870, 366, 1050, 404}};
    long blueShot = -1, whiteShot = -1;
    int bestBlue = 0;
    for (long f = kFirstShot; f <= kLastShot; f += kStep) {
        Picture shot;
        if (!shot.Load(Shot(f))) continue;
        int blue = 0, white = 0, legible = 0;
        for (const auto& b : boxes) {
            blue += Blue(shot, b[0], b[1], b[2], b[3]);
            white += White(shot, b[0], b[1], b[2], b[3]);
            legible += shot.TextRows(b[0], b[1], b[2], b[3], 128, 2) >= 12;
        }
        const uint8_t* floor = shot.Pixel(640, 650);
        const bool whitened = floor[0] > 200 && floor[1] > 200 && floor[2] > 200;
        if (blue > bestBlue && legible == 4) bestBlue = blue, blueShot = f;
        if (blueShot >= 0 && f > blueShot && whiteShot < 0 && !whitened && white >= 600) whiteShot = f;
    }
    EXPECT_GE(bestBlue, 2500) << "the labels and names in blue, every box legible (shot " << blueShot << ")";
    EXPECT_GT(whiteShot, blueShot) << "then in white as the message leaves";
    if (blueShot >= 0) {
        Picture shot;
        ASSERT_TRUE(shot.Load(Shot(blueShot)));
        EXPECT_GE(Blue(shot, 570, 320, 710, 420), 3000) << "the V and the S";
    }
}

}  // namespace
