// kd10 headless: the fighters' faces and cloth. Practice bouts with the gauge
// kept full from the practice settings: the normal face shows its features
// on the head (colours no box of the figure has), the Dancer's and Souryo's
// heat-up faces change what the face shows, and no face file of any fighter
// loaded is missing. A cloak on its cloth chains moves while the Captain
// walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Kd10Run.h"
#include "tools/kit/FighterLooks.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

// Pause, practice settings, the gauge row's second value, resume; then "8"
// heats up. The first frame drawn after the menu closes may still show it:
// the shots begin well after.
std::string PracticeInput(bool heatUp) {
    std::string s = Tap(400, "Enter") + Tap(440, "S") + Tap(460, "J") + Tap(500, "S") + Tap(510, "D") +
                    Tap(540, "Enter");
    if (heatUp) s += Tap(570, "8");
    return s;
}

// The first is drawn only to close the menu.
constexpr long kFaceShots[] = {600, 700, 730, 760};

// The left fighter's head in its stance at the start of a practice bout.
struct Box {
    int x0, y0, x1, y1;
};
constexpr Box kHead{505, 360, 575, 425};

bool FigureColour(const std::vector<uint32_t>& colours, const uint8_t* c) {
    const uint32_t rgb = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    return std::find(colours.begin(), colours.end(), rgb) != colours.end();
}

// The face's own features: near-white eye whites and dark ink (pupils,
// brows, mouth lines) that are none of the figure's box colours (the boxes
// are drawn unlit in their model's colours).
int FeaturePixels(const Picture& p, const std::vector<uint32_t>& colours, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            if (FigureColour(colours, c)) continue;
            const int lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
            n += lo > 190 && hi - lo < 40;
        }
    return n;
}

// Pixels of the box whose colour differs between the two pictures.
int Differing(const Picture& a, const Picture& b, Box box) {
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const uint8_t *p = a.Pixel(x, y), *q = b.Pixel(x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
    return n;
}

class FacesInKd10 : public kdtest::Kd10Fixture {
protected:
    FacesInKd10() : Kd10Fixture("kd10faces") {}

    // The bout's shots, by the order of the frames asked for.
    std::vector<Picture> Bout(const std::string& battle, const std::string& input, long quit,
                              const std::vector<long>& frames, GameRun* run = nullptr) {
        std::string shots;
        for (long f : frames) shots += (shots.empty() ? "" : ",") + std::to_string(f);
        const GameRun r = Run({{"KD10_BATTLE", battle},
                               {"KD10_INPUT", input},
                               {"KD10_QUIT_AFTER_FRAMES", std::to_string(quit)},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
        EXPECT_EQ(0, r.result.exitStatus) << r.log;
        std::vector<Picture> out(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(out[i].Load(Shot(frames[i]))) << frames[i];
        if (run) *run = r;
        return out;
    }
};

TEST_F(FacesInKd10, HeatUpFacesOfTheDancerAndSouryoReplaceTheNormalFace) {
    const std::vector<long> frames(std::begin(kFaceShots), std::end(kFaceShots));
    for (int chara : {6, 2}) {
        SCOPED_TRACE(chara == 6 ? "Dancer" : "Souryo");
        const std::string battle = "9 " + std::to_string(chara) + " 0 9";
        const std::vector<Picture> plain = Bout(battle, PracticeInput(false), 765, frames);
        const std::vector<Picture> heated = Bout(battle, PracticeInput(true), 765, frames);
        ASSERT_EQ(frames.size(), plain.size());
        const std::vector<uint32_t> colours = fighter::FigureColours(chara, 0);
        for (size_t i = 1; i < frames.size(); ++i) {
            if (plain[i].w == 0 || heated[i].w == 0) continue;
            const int features = FeaturePixels(plain[i], colours, kHead);
            const int changed = Differing(plain[i], heated[i], kHead);
            std::printf("frame %ld: face features %d, pixels changed by the heat-up %d\n", frames[i], features,
                        changed);
            EXPECT_GE(features, 2) << "the normal face's eyes on the head, frame " << frames[i];
            EXPECT_GT(changed, 150) << "the heat-up face in place of the normal one, frame " << frames[i];
        }
    }
}

// Every face file of a fighter loaded, in both colour slots of a mirror
// match (the second player's colour 1, folder p2) and the boss's own.
TEST_F(FacesInKd10, NoFaceFileOfAFighterIsMissing) {
    for (const char* battle : {"9 0 0 9", "9 13 13 9", "9 11 14 9"}) {
        SCOPED_TRACE(battle);
        GameRun run;
        Bout(battle, "", 420, {410}, &run);
        EXPECT_NE(std::string::npos, run.log.find("kd10: 420 frames")) << run.log;
        size_t at = 0;
        while ((at = run.log.find("not found", at)) != std::string::npos) {
            const size_t begin = run.log.rfind('\n', at), end = run.log.find('\n', at);
            const std::string line = run.log.substr(begin == std::string::npos ? 0 : begin + 1,
                                                    end == std::string::npos ? std::string::npos : end - begin - 1);
            EXPECT_EQ(std::string::npos, line.find("/face/")) << line;
            at += 9;
        }
    }
}

}  // namespace

namespace {

// The cloak's pixels' farthest column behind the belt's middle (the left
// fighter faces right: behind is to the left); -1 without both.
int CloakTrail(const Picture& p, uint32_t cloak, uint32_t belt) {
    long beltSum = 0, beltCount = 0;
    int leftmost = p.w;
    for (int y = 250; y < 600; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            const uint32_t rgb = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
            if (rgb == belt) beltSum += x, ++beltCount;
            if (rgb == cloak) leftmost = std::min(leftmost, x);
        }
    if (beltCount == 0 || leftmost == p.w) return -1;
    return static_cast<int>(beltSum / beltCount) - leftmost;
}

}  // namespace

// The Captain walks forward: his cloak, on its cloth chains, lags and trails
// out behind him, farther as the walk goes on (a cloak fixed to the chest
// keeps its place behind the back).
TEST_F(FacesInKd10, TheCaptainsCloakTrailsBehindHimAsHeWalks) {
    const std::vector<uint32_t> cloth = fighter::ClothColours(7, 0);
    ASSERT_EQ(1u, cloth.size());
    const uint32_t belt = kit::LookOf(7).trim;
    const std::vector<Picture> shots = Bout("9 7 0 9", "420 D down; 540 D up; ", 470, {400, 424, 460});
    ASSERT_EQ(3u, shots.size());
    const int standing = CloakTrail(shots[0], cloth[0], belt), early = CloakTrail(shots[1], cloth[0], belt),
              later = CloakTrail(shots[2], cloth[0], belt);
    std::printf("cloak behind the belt: standing %d, walking %d then %d pixels\n", standing, early, later);
    EXPECT_GT(standing, 0) << "the cloak hangs behind him";
    EXPECT_GT(later, early + 15) << "the cloak swings out behind as he walks";
    EXPECT_GT(later, standing + 25);
}
