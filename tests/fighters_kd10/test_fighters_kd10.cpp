// kd10 headless: the fighter classes in battles from KD10_BATTLE against the
// computer opponent. The left player walks in and attacks, the computer
// steers the right side; the screenshots show each side's life bar shorten
// and the fighters' figures, Necro's dog a figure of its own beside him.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/Kd10Run.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

constexpr long kFirstShot = 400, kLastShot = 1300, kShotStep = 60, kQuit = kLastShot + 2;

// Walks in now and then and presses the four attack buttons in turn.
std::string LeftPlayerFights() {
    std::string s;
    const char* const buttons[] = {"U", "J", "I", "K"};
    for (long f = 380, k = 0; f < kLastShot; f += 16, ++k) {
        if (k % 6 == 0) s += std::to_string(f) + " D down; " + std::to_string(f + 10) + " D up; ";
        s += std::to_string(f + 12) + " " + buttons[k % 4] + " tap; ";
    }
    return s;
}

// Pixels of a life bar's fill on the bar's middle row: cyan when whole,
// green, then yellow as it falls; the HUD's frames and texts are white or
// grey, the trail of a fresh loss dark red.
int LifeBarFill(const Picture& p, int side) {
    const int x0 = side == 0 ? 150 : 710, x1 = side == 0 ? 570 : 1130;
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        const uint8_t* c = p.Pixel(x, 68);
        n += c[1] > 140 && (c[1] > c[2] + 80 || c[2] > c[0] + 40);
    }
    return n;
}

// The colours the figures of the given characters are drawn in (their
// boxes are unlit: a pixel of a figure is one of its model's colours), in
// every colour variant.
std::vector<uint32_t> FigureColours(std::initializer_list<int> characters) {
    std::vector<uint32_t> colours;
    for (int c : characters)
        for (int v = 0; v < 7; ++v)
            for (uint32_t rgb : fighter::FigureColours(c, v)) colours.push_back(rgb);
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours;
}

// Standing or jumping figures: runs of columns where the fighters' own
// colours fill more than a spark's or a hand's height; the camera follows
// the fight up and down, so the whole stage below the HUD is searched. A
// figure seen side-on can show a gap between its parts (a leg, a cloak, a
// skirt): close runs no wider together than one figure (about 70 pixels)
// are one.
int FiguresOnTheFloor(const Picture& p, const std::vector<uint32_t>& colours) {
    std::vector<std::pair<int, int>> runs;
    int width = 0;
    for (int x = 0; x <= p.w; ++x) {
        int own = 0;
        for (int y = 200; y < 680 && x < p.w; ++y) {
            const uint8_t* c = p.Pixel(x, y);
            own += std::binary_search(colours.begin(), colours.end(), uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
        }
        if (own >= 100) {
            ++width;
            continue;
        }
        if (width > 0) {
            if (!runs.empty() && x - width - runs.back().second <= 8 && x - runs.back().first < 70)
                runs.back().second = x;
            else
                runs.emplace_back(x - width, x);
        }
        width = 0;
    }
    return int(std::count_if(runs.begin(), runs.end(), [](const auto& r) { return r.second - r.first >= 10; }));
}

struct Fight {
    int firstFill[2] = {}, lastFill[2] = {};
    int mostFigures = 0, fewestFigures = 99;
};

class FightersInKd10 : public kdtest::Kd10Fixture {
protected:
    FightersInKd10() : Kd10Fixture("kd10class") {}
    Fight Battle(const std::string& left, const std::string& right) {
        std::string shots;
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep)
            shots += (shots.empty() ? "" : ",") + std::to_string(f);
        // Mode 6: the right side is the computer's.
        const GameRun run = Run({{"KD10_BATTLE", "6 " + left + " " + right + " 9"},
                                 {"KD10_INPUT", LeftPlayerFights()},
                                 {"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                                 {"KD10_SCREENSHOT_FRAMES", shots}});
        Fight fight;
        EXPECT_EQ(0, run.result.exitStatus) << run.log;
        const std::vector<uint32_t> colours = FigureColours({std::stoi(left), std::stoi(right), 15});
        for (long f = kFirstShot; f <= kLastShot; f += kShotStep) {
            Picture p;
            if (!p.Load(Shot(f))) {
                ADD_FAILURE() << Shot(f);
                continue;
            }
            for (int s = 0; s < 2; ++s) {
                if (f == kFirstShot) fight.firstFill[s] = LifeBarFill(p, s);
                fight.lastFill[s] = LifeBarFill(p, s);
            }
            const int figures = FiguresOnTheFloor(p, colours);
            fight.mostFigures = std::max(fight.mostFigures, figures);
            fight.fewestFigures = std::min(fight.fewestFigures, figures);
        }
        return fight;
    }
};

void ExpectBothSidesHurt(const Fight& fight) {
    for (int s = 0; s < 2; ++s) {
        EXPECT_GT(fight.firstFill[s], 350) << "side " << s << "'s full life bar";
        EXPECT_LT(fight.lastFill[s], fight.firstFill[s]) << "side " << s << " was hit";
        EXPECT_GT(fight.lastFill[s], 0) << "side " << s << " still stands";
    }
}

// Necro fights with his dog beside him: three figures on the floor, never
// more, and both sides land hits.
TEST_F(FightersInKd10, NecroFightsWithHisDogAtHisSide) {
    const Fight fight = Battle("5", "11");
    ExpectBothSidesHurt(fight);
    EXPECT_EQ(3, fight.mostFigures) << "Gunner, Necro and the dog";
    EXPECT_GE(fight.fewestFigures, 2);
}

// The other classes, two to a battle, each landing hits on the other.
class ClassPairInKd10 : public FightersInKd10, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClassPairInKd10, BothClassesLandHits) {
    const std::string pair = GetParam();
    const size_t space = pair.find(' ');
    const Fight fight = Battle(pair.substr(0, space), pair.substr(space + 1));
    ExpectBothSidesHurt(fight);
    EXPECT_LE(fight.mostFigures, 2) << "two fighters";
    EXPECT_GE(fight.mostFigures, 1);
}

// Hime and Souryo, Wizard and Ninja, Odile and Hero, Dancer and Captain,
// Dwarf against Yusya.
INSTANTIATE_TEST_SUITE_P(Classes, ClassPairInKd10, ::testing::Values("1 2", "3 8", "12 13", "7 6", "9 0"));

}  // namespace
