// The darkness stage in kd10: the land its script spawns (common effect 130)
// lies under the fighters in its violet, the plain ground shows in front of
// it, the sky keeps the script's colour and the figures stand on the land
// whole; its fog layer (common effect 92) is a band of mist across the sky.
// The ship stage's lamp on the deck house (common effect 135, the light cone)
// throws its warm beam slanting across the sky toward the deck.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Kd10Run.h"
#include "tools/kit/StageWriter.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

class StageKd10 : public kdtest::Kd10Fixture {
protected:
    StageKd10() : Kd10Fixture("stagekd10") {}
};

TEST_F(StageKd10, TheDarknessLandLiesUnderTheFighters) {
    constexpr long kQuit = 450, kShot = 440;
    const GameRun run = Run({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                             {"KD10_BATTLE", "5 0 1 9"},
                             {"KD10_SCREENSHOT_FRAMES", std::to_string(kShot)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    Picture picture;
    ASSERT_TRUE(picture.Load(Shot(kShot))) << Shot(kShot);
    ASSERT_EQ(1280, picture.w);
    const uint32_t land = kit::kDarknessLandColour & 0xFFFFFFu;
    // Between the fighters' feet and in front of them: the land; nearer the
    // camera, past its front edge: the stage's own ground.
    EXPECT_TRUE(picture.Near(640, 540, land, 6)) << "the land between the fighters";
    EXPECT_TRUE(picture.Near(640, 580, land, 6)) << "the land in front of them";
    EXPECT_TRUE(picture.Near(640, 700, 0x100C18, 6)) << "the ground beyond the land";
    EXPECT_TRUE(picture.Near(10, 10, 0x080612, 3)) << "the script's sky";
    int landPixels = 0;
    for (int y = 440; y < 640; ++y)
        for (int x = 0; x < picture.w; ++x) landPixels += picture.Near(x, y, land, 6);
    EXPECT_GE(landPixels, 100000) << "a wide band of land";
    // The mist lightens the sky along its band, and the sky below it is clear.
    const uint32_t sky = 0x080612;
    for (int x : {450, 640, 900}) {
        EXPECT_GE(picture.Luma(x, 190), picture.Luma(x, 300) + 6) << "mist over the sky at " << x;
        EXPECT_TRUE(picture.Near(x, 300, sky, 3)) << "clear sky below the mist at " << x;
    }
    // The figures' legs reach down over the land on both sides.
    constexpr int kTop = 470, kBottom = 570, kThreshold = 45;
    EXPECT_GE(picture.Count(0, kTop, 640, kBottom, kThreshold), 1000) << "the left fighter's legs";
    EXPECT_GE(picture.Count(640, kTop, 1280, kBottom, kThreshold), 1000) << "the right fighter's legs";
}

TEST_F(StageKd10, TheShipsLampThrowsItsBeamAcrossTheDeck) {
    constexpr long kQuit = 450, kShot = 440;
    const GameRun run = Run({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                             {"KD10_BATTLE", "5 0 1 6"},
                             {"KD10_SCREENSHOT_FRAMES", std::to_string(kShot)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    Picture picture;
    ASSERT_TRUE(picture.Load(Shot(kShot))) << Shot(kShot);
    ASSERT_EQ(1280, picture.w);
    // The beam's warm light, whiter where it is densest, over the blue sky.
    auto lamp = [](const uint8_t* p) { return p[0] > 200 && p[1] > 180 && p[2] > 120 && p[0] > p[2] + 30; };
    // From the deck house's top toward the left fighter's head, and over
    // nothing else: the sky beyond it keeps the script's colour.
    EXPECT_GE(picture.Count(280, 260, 490, 360, lamp), 2000) << "the beam beside the deck house";
    EXPECT_LT(picture.Count(560, 200, 980, 360, lamp), 200) << "no light far along the sky";
    const uint32_t sky = 0x3C78BE;
    for (int x : {640, 900}) EXPECT_TRUE(picture.Near(x, 300, sky, 10)) << "the sky at " << x;
}

}  // namespace
