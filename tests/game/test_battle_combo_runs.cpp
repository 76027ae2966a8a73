// kd10 battles from KD10_BATTLE where a player lands a combo: the Dancer's
// dancing super, mashed, hits the reeling opponent again, and the
// screenshots show the combo count over side 0's gauges (the kit's
// digit and its "HITS" label where the display puts them) with both life
// bars, the trail of the hits and the timer, and the HUD's portraits, told
// apart by their pips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Kd10Run.h"
#include "tools/kit/ComboArt.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

class Kd10Combo : public kdtest::Kd10Fixture {
public:
    Kd10Combo() : kdtest::Kd10Fixture("kd10combo") {}

protected:
    GameRun Start(const std::string& script, const std::string& shots, long quit) const {
        return Run({{"KD10_QUIT_AFTER_FRAMES", std::to_string(quit)},
                    {"KD10_BATTLE", "11 6 3 9"},
                    {"KD10_INPUT", script},
                    {"KD10_SCREENSHOT_FRAMES", shots}});
    }
};

// Where the count of side 0 rests: the ones digit centred at (305, 270),
// tens 54 to its left, the label centred at (350, 290); all at scale 1 once
// the count has slid in.
constexpr int kOnesX = 305, kDigitY = 270, kDigitSpacing = 54, kLabelX = 350, kLabelY = 290;
constexpr int kHitLabelCell = 10;  // the kit's cell of the "HITS" label

// Of a cell of the kit's combo art drawn centred at (cx, cy): its opaque
// texels, and the share of them (in %) whose shot pixel has the texel's own
// colour (the display draws its cells untinted once it rests).
int MatchOfCell(const Picture& shot, const kit::ComboArtImage& art, int cell, int cx, int cy) {
    const kit::ComboArtCell c = kit::ComboCell(cell);
    int ink = 0, match = 0;
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x) {
            const uint32_t t = art.At(c.x + x, c.y + y);
            if ((t >> 24) != 0xFF) continue;
            const int px = cx - static_cast<int>(c.width) / 2 + static_cast<int>(x);
            const int py = cy - static_cast<int>(c.height) / 2 + static_cast<int>(y);
            if (px < 0 || py < 0 || px >= shot.w || py >= shot.h) continue;
            ++ink;
            match += shot.Near(px, py, t & 0xFFFFFF, 48);
        }
    return ink > 50 ? 100 * match / ink : 0;
}

// Gold pips along row y of [x0, x1): runs of gold pixels.
int GoldPipsInRow(const Picture& p, int x0, int x1, int y) {
    int pips = 0;
    bool in = false;
    for (int x = x0; x < x1; ++x) {
        const uint8_t* c = p.Pixel(x, y);
        const bool gold = c[0] > 150 && c[1] > 100 && c[2] < 110 && c[0] - c[2] > 80;
        pips += gold && !in;
        in = gold;
    }
    return pips;
}

// Side 0 is the Dancer (character 6), side 1 the Wizard (3). Time attack
// starts with a full gauge: the Dancer enters 23623 + B and mashes back and
// A through her dancing super, which may hit once more at each fourth mash;
// the second hit lands while the opponent still reels.
TEST_F(Kd10Combo, AMashedSuperShowsTheComboCountOverTheGauges) {
    constexpr long kAt = 330, kQuit = 460, kFirstShot = 345, kShotStep = 4;
    std::string script = std::to_string(kAt) + " S down;" + std::to_string(kAt + 4) + " D down;" +
                         std::to_string(kAt + 8) + " S up;" + std::to_string(kAt + 12) + " D up;" +
                         std::to_string(kAt + 12) + " S down;" + std::to_string(kAt + 16) + " D down;" +
                         std::to_string(kAt + 18) + " J tap;" + std::to_string(kAt + 22) + " S up;" +
                         std::to_string(kAt + 22) + " D up";
    for (long f = kAt + 24; f <= kAt + 70; f += 2) script += ";" + std::to_string(f) + " A tap;" + std::to_string(f) + " U tap";
    // A shot before the super, then shots from just before the count slides
    // in (about frame 373) to after it rests (from about 385) and after the
    // super's caption, drawn over it, has risen away.
    constexpr long kCountShot = 369, kFreshShot = 401, kLastShot = 449;
    std::vector<long> frames = {kFirstShot};
    for (long f = kCountShot; f <= kLastShot; f += kShotStep) frames.push_back(f);
    std::string shots;
    for (long f : frames) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start(script, shots, kQuit);
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("combo side 0: 2 hits")) << "the second hit found the opponent reeling\n" << run.log;

    const kit::ComboArtImage art = kit::ComboArt();
    Picture first;
    ASSERT_TRUE(first.Load(Shot(kFirstShot))) << Shot(kFirstShot);
    // Before the super lands: neither the count nor its label.
    EXPECT_LT(MatchOfCell(first, art, 2, kOnesX, kDigitY), 30) << "no count before the combo";
    EXPECT_LT(MatchOfCell(first, art, kHitLabelCell, kLabelX, kLabelY), 30) << "no label before the combo";
    int bestDigit = 0, bestLabel = 0;
    long best = -1;
    for (long f : frames) {
        Picture shot;
        ASSERT_TRUE(shot.Load(Shot(f))) << Shot(f);
        const int digit = MatchOfCell(shot, art, 2, kOnesX, kDigitY);
        const int label = MatchOfCell(shot, art, kHitLabelCell, kLabelX, kLabelY);
        if (digit + label > bestDigit + bestLabel) bestDigit = digit, bestLabel = label, best = f;
    }
    ASSERT_GE(best, 0) << "no shot shows the count";
    EXPECT_GE(bestDigit, 80) << "the digit 2 in the kit's colours, in % of its ink (shot " << best << ")";
    EXPECT_GE(bestLabel, 80) << "the label in the kit's colours, in % of its ink (shot " << best << ")";
    Picture shot;
    ASSERT_TRUE(shot.Load(Shot(best)));
    // One digit only: no tens digit of the kit's colours left of it.
    for (int d = 0; d < 10; ++d)
        EXPECT_LT(MatchOfCell(shot, art, d, kOnesX - kDigitSpacing, kDigitY), 30) << "a tens digit " << d;
    EXPECT_GE(shot.TextRows(kLabelX - 64, kLabelY - 20, kLabelX + 64, kLabelY + 20, 128, 6), 10)
        << "the strokes of the label's letters";
    // While the hits are fresh (before the super's caption has gone and
    // with it the count's best shot) a shot shows both life bars, side 1's
    // with the red trail of the hits, and the timer's digits between them.
    int trail = -1, bar = 0;
    long freshest = frames[1];
    for (long f : frames) {
        if (f < kCountShot || f > kFreshShot) continue;
        Picture at;
        ASSERT_TRUE(at.Load(Shot(f))) << Shot(f);
        int t = 0, b = 0;
        for (int x = 716; x < 1120; ++x) {
            const uint8_t* p = at.Pixel(x, 69);
            t += p[0] > 120 && p[1] < 60 && p[2] < 60;
            b += p[0] > 150 && p[1] > 150 && p[2] < 120;
        }
        if (t > trail) trail = t, bar = b, freshest = f;
    }
    Picture fresh;
    ASSERT_TRUE(fresh.Load(Shot(freshest)));
    const uint8_t* full = fresh.Pixel(300, 69);
    EXPECT_TRUE(full[1] > 180 && full[2] > 180) << "side 0's full bar";
    EXPECT_GE(trail, 40) << "side 1's red trail";
    EXPECT_GE(bar, 40) << "side 1's bar, in the caution colour";
    EXPECT_GE(fresh.TextRows(600, 56, 680, 104, 128, 2), 20) << "the timer's digits";

    // The portraits, before the hits flash them: each its own, told by its
    // pips. The Dancer's portrait 2 has three in one row; the Wizard's
    // portrait 10 has eleven, six and five, the second row's lower half
    // under the name plate. Side 0's portrait is drawn mirrored; pips read
    // the same either way.
    constexpr int kPipRow = 148, kSecondRow = 158;
    EXPECT_EQ(3, GoldPipsInRow(first, 28, 156, kPipRow)) << "side 0's pips";
    EXPECT_EQ(0, GoldPipsInRow(first, 28, 156, kSecondRow)) << "side 0 has one row";
    EXPECT_EQ(6, GoldPipsInRow(first, 1124, 1252, kPipRow)) << "side 1's first row";
    EXPECT_EQ(5, GoldPipsInRow(first, 1124, 1252, kSecondRow)) << "side 1's second row";
}

}  // namespace
