// kd10 headless: a fighter's super raises his caption. In a training bout
// (the gauge kept full from the practice settings) Yusya's 23623 + A slides
// his cream caption in at the top of his side of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

std::string CaptionKey(long frame, const char* key, const char* how) {
    return std::to_string(frame) + " " + key + " " + how + "; ";
}

// Pause, practice settings, the gauge row's second value, resume; then
// 23623 and A from frame f (facing right).
std::string FullGaugeThenSuper(long f) {
    std::string s;
    for (auto [at, k] : std::vector<std::pair<long, const char*>>{
             {400, "Enter"}, {440, "S"}, {460, "J"}, {500, "S"}, {510, "D"}, {540, "Enter"}})
        s += CaptionKey(at, k, "tap");
    return s + CaptionKey(f, "S", "down") + CaptionKey(f + 4, "D", "down") + CaptionKey(f + 8, "S", "up") +
           CaptionKey(f + 12, "D", "up") + CaptionKey(f + 12, "S", "down") + CaptionKey(f + 16, "D", "down") +
           CaptionKey(f + 18, "U", "tap") + CaptionKey(f + 22, "S", "up") + CaptionKey(f + 22, "D", "up");
}

// The caption's cream letters (FFE070), brighter than Hime's gold hair.
int CaptionPixels(const Picture& p) {
    int n = 0;
    for (int y = 180; y < 270; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 248 && c[1] > 212 && c[1] < 236 && c[2] > 90 && c[2] < 135;
        }
    return n;
}

class CaptionsInKd10 : public kdtest::Kd10Fixture {
protected:
    CaptionsInKd10() : Kd10Fixture("kd10caption") {}
};

TEST_F(CaptionsInKd10, YusyasSuperRaisesHisCaption) {
    const std::vector<long> frames{628, 660, 680, 700};
    std::string list;
    for (long f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Run({{"KD10_BATTLE", "9 0 1 9"},
                             {"KD10_INPUT", FullGaugeThenSuper(630)},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(frames.back() + 2)},
                             {"KD10_SCREENSHOT_FRAMES", list}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    std::vector<int> counts;
    for (long f : frames) {
        Picture p;
        ASSERT_TRUE(p.Load(Shot(f))) << Shot(f);
        counts.push_back(CaptionPixels(p));
    }
    std::printf("caption pixels: before %d, then %d %d %d\n", counts[0], counts[1], counts[2], counts[3]);
    EXPECT_LT(counts[0], 20) << "no caption before the super";
    EXPECT_GE(std::max({counts[1], counts[2], counts[3]}), 300) << "the caption once the super starts";
}

}  // namespace
