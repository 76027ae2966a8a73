// The Wizard's spells in kd10, each cast by its command in a training bout
// (the gauge kept full from the practice settings) against Hime: the spell's
// colour is absent before the command and shows after it, in the stage
// between the gauges. 236 + A and C throw star dust, 236 + B lays the ground
// hold that springs on the opponent and shows him held, 23623 + A casts the
// high slash, the high blow and the big bang under his caption, 23623 + B
// lays the mines that blink and go off, 214 + B in the air drops the trap
// father, and in heat-up 214 + A twice gathers and casts the meteor shower
// over its summon circle, whose pieces come down on Hime in her half of the
// stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

std::string Key(long frame, const char* key, const char* how) {
    return std::to_string(frame) + " " + key + " " + how + "; ";
}

// Pause, practice settings, the gauge row's second value, resume.
std::string FullGauge() {
    std::string s;
    for (auto [f, k] : std::vector<std::pair<long, const char*>>{
             {400, "Enter"}, {440, "S"}, {460, "J"}, {500, "S"}, {510, "D"}, {540, "Enter"}})
        s += Key(f, k, "tap");
    return s;
}

// 236 and a button from frame f (facing right).
std::string QuarterCircle(long f, const char* button) {
    return Key(f, "S", "down") + Key(f + 4, "D", "down") + Key(f + 8, "S", "up") + Key(f + 10, button, "tap") +
           Key(f + 14, "D", "up");
}

// 214 and a button from frame f (facing right).
std::string QuarterBack(long f, const char* button) {
    return Key(f, "S", "down") + Key(f + 4, "A", "down") + Key(f + 8, "S", "up") + Key(f + 10, button, "tap") +
           Key(f + 14, "A", "up");
}

// 23623 and a button from frame f (facing right).
std::string DoubleQuarter(long f, const char* button) {
    return Key(f, "S", "down") + Key(f + 4, "D", "down") + Key(f + 8, "S", "up") + Key(f + 12, "D", "up") +
           Key(f + 12, "S", "down") + Key(f + 16, "D", "down") + Key(f + 18, button, "tap") + Key(f + 22, "S", "up") +
           Key(f + 22, "D", "up");
}

// The kit's colours of the spells, lit.
enum class Hue { Gold, Green, Pink, White, PaleBlue, Orange, Red, Violet, Cyan, Caption, Meteor };

bool Is(Hue h, const uint8_t* c) {
    const int r = c[0], g = c[1], b = c[2];
    switch (h) {
        // Brighter than Hime's gold hair (F0D070).
        case Hue::Gold: return r > 248 && g > 190 && b < 130;
        // Brighter than Hime's mint top (73D8AD).
        case Hue::Green: return g > 235 && r < 150 && b < 170 && g > r + 60;
        case Hue::Pink: return r > 220 && g < 140 && b > 150;
        case Hue::White: return r > 235 && g > 235 && b > 235;
        case Hue::PaleBlue: return r > 130 && r < 200 && g > 170 && b > 230;
        case Hue::Orange: return r > 220 && g > 100 && g < 190 && b < 80;
        case Hue::Red: return r > 200 && g < 110 && b < 110;
        case Hue::Violet: return r > 120 && b > 200 && g < 130 && b > r + 40;
        // With some red, unlike the Wizard's staff in heat-up (00F3FF).
        case Hue::Cyan: return g > 180 && b > 200 && r > 32 && r < 120;
        // The caption's cream letters.
        case Hue::Caption: return r > 230 && g > 220 && b > 150 && b < 215;
        // The meteor pieces' deep orange, redder than the big bang's.
        case Hue::Meteor: return r > 230 && g > 60 && g < 135 && b < 70;
    }
    return false;
}

struct Look {
    Hue hue;
    int x0, y0, x1, y1;
    int least;  // pixels on the busiest shot of the spell
    bool stage = false;  // a look over the stage, clear of the training read-outs
};

// The training read-outs' white rows (damage, bonus, hits) under the first
// player's name plate reach into the top of the stage's box.
bool InReadOuts(int x, int y) { return x < 200 && y < 285; }

int Count(const Picture& p, const Look& l) {
    int n = 0;
    for (int y = std::max(0, l.y0); y < std::min(l.y1, p.h); ++y)
        for (int x = std::max(0, l.x0); x < std::min(l.x1, p.w); ++x)
            n += !(l.stage && InReadOuts(x, y)) && Is(l.hue, p.Pixel(x, y));
    return n;
}

// The stage between the gauges, and the caption's plate at the top left.
constexpr int kTop = 240, kBottom = 690;
constexpr long kSettled = 590;

struct Spell {
    const char* name;
    std::string input;      // after the gauge is filled
    long before;            // a shot before the command
    std::vector<long> cast; // shots while the spell shows
    std::vector<Look> looks;
    const char* logLine;    // a line the run must log, or null
};

void PrintTo(const Spell& s, std::ostream* os) { *os << s.name; }

std::vector<Spell> Spells() {
    const Look stage = {Hue::Gold, 0, kTop, 1280, kBottom, 0, true};
    auto on = [&](Hue h, int least) {
        Look l = stage;
        l.hue = h;
        l.least = least;
        return l;
    };
    return {
        {"StarDustOfGroupA", QuarterCircle(630, "U"), 628, {660, 670, 680}, {on(Hue::Gold, 300)}, nullptr},
        {"StarDustOfGroupB", QuarterCircle(630, "I"), 628, {660, 670, 680}, {on(Hue::Gold, 300)}, nullptr},
        {"GroundHoldAndTheHeldOpponent", QuarterCircle(630, "J"), 628, {650, 670, 690},
         {on(Hue::Green, 2000), on(Hue::Pink, 600)}, nullptr},
        {"HighSlashHighBlowBigBangAndCaption", DoubleQuarter(630, "U"), 628, {656, 660, 670},
         {on(Hue::White, 2000), on(Hue::PaleBlue, 2000), on(Hue::Orange, 8000),
          {Hue::Caption, 0, 190, 640, 270, 400}},
         nullptr},
        {"MineField", DoubleQuarter(630, "J"), 628, {660, 680, 730}, {on(Hue::Red, 2000)}, nullptr},
        {"TrapFatherFromTheAir", Key(630, "W", "down") + Key(636, "W", "up") + QuarterBack(642, "J"), 628,
         {662, 670}, {on(Hue::Violet, 400)}, nullptr},
        {"MeteorShowerOverItsSummonCircle", Key(600, "8", "tap") + QuarterBack(650, "U") + QuarterBack(710, "U"),
         628, {670, 730, 816, 820, 840}, {on(Hue::Cyan, 5000), {Hue::Meteor, 640, kTop, 1280, kBottom, 3000}},
         "Meteor: piece 5 falls"},
    };
}

class WizardSpellsInKd10 : public kdtest::Kd10Fixture, public ::testing::WithParamInterface<Spell> {
protected:
    WizardSpellsInKd10() : Kd10Fixture("kd10spell") {}
};

TEST_P(WizardSpellsInKd10, TheCommandCastsTheSpell) {
    const Spell& s = GetParam();
    // Drawn first, the shot after the pause menu still shows its fading
    // rows; the shot before the command is the next one.
    std::vector<long> frames{kSettled, s.before};
    frames.insert(frames.end(), s.cast.begin(), s.cast.end());
    std::string list;
    for (long f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Run({{"KD10_BATTLE", "9 3 1 9"},
                             {"KD10_INPUT", FullGauge() + s.input},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(frames.back() + 2)},
                             {"KD10_SCREENSHOT_FRAMES", list}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    std::vector<Picture> shots(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_TRUE(shots[i].Load(Shot(frames[i]))) << Shot(frames[i]);
    for (const Look& l : s.looks) {
        const int before = Count(shots[1], l);
        int most = 0;
        for (size_t i = 2; i < shots.size(); ++i) most = std::max(most, Count(shots[i], l));
        std::printf("%s, hue %d: before %d, cast %d\n", s.name, int(l.hue), before, most);
        EXPECT_LT(before, l.least / 10) << "hue " << int(l.hue) << " before the command";
        EXPECT_GE(most, l.least) << "hue " << int(l.hue) << " once cast";
    }
    if (s.logLine) {
        EXPECT_TRUE(run.Has(s.logLine)) << s.logLine;
    }
}

INSTANTIATE_TEST_SUITE_P(Spells, WizardSpellsInKd10, ::testing::ValuesIn(Spells()),
                         [](const ::testing::TestParamInfo<Spell>& i) { return std::string(i.param.name); });

}  // namespace
