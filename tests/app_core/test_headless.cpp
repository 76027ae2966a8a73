// The headless driver's script and frame lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/os.h"

// Feeds the headless run's text inputs to their parsers and asks the driver what it would do at
// given frames. The script and frame-list tests judge the answer, the container that was filled
// and, for scripts, the error text. The driver tests configure a fresh HeadlessDriver, either
// through its setters or by setting KD10_ variables and calling LoadFromEnvironment. The
// environment and the active clock belong to the whole process, so these tests unset their
// variables when done, and the pacing test loads a second driver to bring the system clock back.
TEST(HeadlessScript, KeyNames) {
    struct Case {
        const char* name;
        uint32_t code;
    } cases[] = {{"Esc", 0x01}, {"enter", 0x1C}, {"Space", 0x39}, {"Up", 0xC8}, {"Right", 0xCD},
                 {"Q", 0x10},   {"a", 0x1E},     {"M", 0x32},     {"1", 0x02},  {"0", 0x0B},
                 {"0x1c", 0x1C}, {"28", 0x1C},   {"Nope", 0},     {"0x100", 0}, {"", 0}};
    // Code 0 means no key: an unknown name, an empty one and 0x100, one past a byte, all give it.
    // Numbers are read in hex and in decimal, so 0x1c and 28 both give the code of enter.
    for (const Case& c : cases) EXPECT_EQ(c.code, plat::ScriptKeyCode(c.name)) << c.name;
}

TEST(HeadlessScript, LinesAndTaps) {
    std::vector<plat::ScriptedKey> keys;
    std::string error;
    // Three entries make four keys, because the tap becomes a press and a release. Frame 900 is
    // written before 10, yet the keys come back ordered by frame; the comment and the blank line
    // add nothing.
    ASSERT_TRUE(plat::ParseInputScript("# start at the title\n900 Enter tap; 10 Esc down\n\n20 Esc up", keys, &error))
        << error;
    ASSERT_EQ(4u, keys.size());
    EXPECT_EQ(10u, keys[0].frame);
    EXPECT_TRUE(keys[0].down);
    EXPECT_EQ(20u, keys[1].frame);
    EXPECT_FALSE(keys[1].down);
    EXPECT_EQ(900u, keys[2].frame);
    EXPECT_EQ(0x1Cu, keys[2].code);
    EXPECT_TRUE(keys[2].down);
    EXPECT_EQ(901u, keys[3].frame) << "a tap lets go on the next frame";
    EXPECT_FALSE(keys[3].down);
}

TEST(HeadlessScript, BadLinesRejectTheScript) {
    // 4294967295 is the largest 32-bit frame, so a tap there has no next frame for its release.
    // 99999999999 does not fit 32 bits even for a plain down.
    for (const char* bad : {"x Enter tap", "10 Nope tap", "10 Enter", "10 Enter hold", "10 Enter tap extra",
                            "-5 Enter tap", "4294967295 Enter tap", "99999999999 Enter down"}) {
        std::vector<plat::ScriptedKey> keys;
        std::string error;
        EXPECT_FALSE(plat::ParseInputScript(bad, keys, &error)) << bad;
        EXPECT_TRUE(keys.empty()) << bad;
        EXPECT_NE(std::string::npos, error.find("line 1")) << bad;
    }
}

TEST(HeadlessScript, FrameLists) {
    std::vector<uint32_t> frames;
    ASSERT_TRUE(plat::ParseFrameList("400, 45,1000", frames));
    EXPECT_EQ((std::vector<uint32_t>{45, 400, 1000}), frames);
    // The vector still holds three frames here, so an empty text must clear it as well as succeed.
    // An empty list is valid, while an empty item as in "1,,2" is not.
    EXPECT_TRUE(plat::ParseFrameList("", frames));
    EXPECT_TRUE(frames.empty());
    for (const char* bad : {"1,,2", "a", "1;2", "-1"}) EXPECT_FALSE(plat::ParseFrameList(bad, frames)) << bad;
}

TEST(HeadlessDriver, ScreenshotsAndQuit) {
    plat::HeadlessDriver d;
    d.SetScreenshots({30, 10}, "/tmp/x");
    EXPECT_TRUE(d.WantsScreenshot(10));
    EXPECT_FALSE(d.WantsScreenshot(11));
    EXPECT_EQ("/tmp/x/frame_30.png", d.ScreenshotPath(30));
    EXPECT_FALSE(d.QuitDue(1000000)) << "no limit";
    // The limit is the first frame at which quitting is due: with 5, frame 4 still runs.
    d.SetQuitAfter(5);
    EXPECT_FALSE(d.QuitDue(4));
    EXPECT_TRUE(d.QuitDue(5));
}

TEST(HeadlessDriver, DrawingOnlyTheShotsKeepsTheFirstFrameAndTheLeadBeforeEachShot) {
    plat::HeadlessDriver d;
    d.SetScreenshots({30, 10}, "");
    for (uint32_t f : {0u, 5u, 7u, 31u, 100u}) EXPECT_TRUE(d.WantsDraw(f)) << "every frame by default: " << f;
    // With no lead given, just frame 0 and the shots themselves are drawn.
    d.SetDrawShotsOnly(true);
    for (uint32_t f : {0u, 10u, 30u}) EXPECT_TRUE(d.WantsDraw(f)) << f;
    for (uint32_t f : {1u, 9u, 11u, 29u, 31u, 1000u}) EXPECT_FALSE(d.WantsDraw(f)) << f;
    // A lead of 2 adds the two frames before each shot: 8 and 9 for shot 10, 28 and 29 for shot
    // 30. Nothing is added after a shot.
    d.SetDrawShotsOnly(true, 2);
    for (uint32_t f : {0u, 8u, 9u, 10u, 28u, 29u, 30u}) EXPECT_TRUE(d.WantsDraw(f)) << f;
    for (uint32_t f : {1u, 7u, 11u, 27u, 31u, 1000u}) EXPECT_FALSE(d.WantsDraw(f)) << f;
}

// The seed and the load wait come from the environment; a seed that is no
// 32-bit number leaves the clock to seed the game.
TEST(HeadlessDriver, TheSeedAndTheLoadWaitComeFromTheEnvironment) {
    struct Case {
        const char* seed;
        bool given;
        uint32_t value;
    };
    // The 0x prefix is honoured, so 0x10 is 16. 4294967296 is refused, not wrapped to 0, and 12abc
    // shows that the whole text must be a number.
    for (const Case& c : {Case{"7", true, 7}, Case{"0x10", true, 16}, Case{"4294967295", true, 4294967295u},
                          Case{"4294967296", false, 0}, Case{"-1", false, 0}, Case{"12abc", false, 0},
                          Case{"", false, 0}}) {
        setenv("KD10_SEED", c.seed, 1);
        setenv("KD10_WAIT_LOADS", "1", 1);
        plat::HeadlessDriver d;
        d.LoadFromEnvironment();
        uint32_t seed = 0;
        EXPECT_EQ(c.given, d.Seed(&seed)) << c.seed;
        if (c.given) {
            EXPECT_EQ(c.value, seed) << c.seed;
        }
        EXPECT_TRUE(d.WaitsForLoads());
    }
    // Unsetting serves twice: the checks below need the variables gone, and later tests in this
    // process must not inherit them.
    unsetenv("KD10_SEED");
    unsetenv("KD10_WAIT_LOADS");
    plat::HeadlessDriver d;
    d.LoadFromEnvironment();
    uint32_t seed = 0;
    EXPECT_FALSE(d.Seed(&seed));
    EXPECT_FALSE(d.WaitsForLoads());
}

// Sleep pacing swaps the clock the frame limiter spins on for one whose
// spin step sleeps; without it the system clock is back.
TEST(HeadlessDriver, SleepPacingPutsTheLimiterOnTheSleepingClock) {
    setenv("KD10_SLEEP_PACING", "1", 1);
    plat::HeadlessDriver on;
    on.LoadFromEnvironment();
    EXPECT_TRUE(on.SleepsWhilePacing());
    EXPECT_EQ(&plat::SleepingSystemClock(), &plat::ActiveClock());
    // Eight pauses of half a millisecond come to 4 ms; the bound of 3 leaves a millisecond of
    // slack. There is no upper bound, since a sleep may last longer than asked.
    const uint32_t before = plat::SystemClock().NowMs();
    for (int i = 0; i < 8; ++i) plat::ActiveClock().SpinPause();
    EXPECT_GE(plat::SystemClock().NowMs() - before, 3u) << "each spin step sleeps half a millisecond";
    unsetenv("KD10_SLEEP_PACING");
    plat::HeadlessDriver off;
    off.LoadFromEnvironment();
    EXPECT_FALSE(off.SleepsWhilePacing());
    EXPECT_EQ(&plat::SystemClock(), &plat::ActiveClock());
}

// The frame log names each n-th frame once, however often a waiting frame
// comes back, and is silent when unset or not a number.
TEST(HeadlessDriver, TheFrameLogNamesEveryNthFrameOnce) {
    struct Case {
        const char* every;
        std::string logged;
    };
    for (const Case& c : {Case{"3", "0 3 6 "}, Case{"1", "0 1 2 3 4 5 6 7 "}, Case{"", ""}, Case{"0", ""},
                          Case{"x", ""}}) {
        setenv("KD10_FRAME_LOG", c.every, 1);
        plat::HeadlessDriver d;
        testing::internal::CaptureStderr();
        d.LoadFromEnvironment();
        // Frames 0 and 3 are pushed repeatedly, the way a waiting frame comes back, and may still
        // be logged just once each.
        for (uint32_t f : {0u, 0u, 1u, 2u, 3u, 3u, 3u, 4u, 5u, 6u, 7u}) d.PushEventsFor(f);
        const std::string out = testing::internal::GetCapturedStderr();
        std::string logged;
        for (size_t at = out.find("kd10: frame "); at != std::string::npos; at = out.find("kd10: frame ", at + 1)) {
            // The searched text is 12 characters long, so num lands on the first digit, and the
            // number runs to the next blank.
            const size_t num = at + 12, end = out.find(' ', num);
            logged += out.substr(num, end - num) + " ";
            EXPECT_EQ(out.substr(end, 4), " at ") << out;
        }
        EXPECT_EQ(c.logged, logged) << "KD10_FRAME_LOG=" << c.every << ": " << out;
    }
    unsetenv("KD10_FRAME_LOG");
}
