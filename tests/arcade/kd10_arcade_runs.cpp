// kd10 headless: the notice shown by the start-up hook and handing over to
// the company logos; an arcade run from the main menu through the stage
// introduction into the intermission in front of its battle, with the
// screens' texts checked on the screenshots.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct GameRun {
    plat::ProcessResult result;
    std::string log;
    // The frame at which the sequence with that number was created; -1 if never.
    long FrameOf(int id) const {
        const size_t at = log.find(": sequence " + std::to_string(id) + " (");
        if (at == std::string::npos) return -1;
        const size_t line = log.rfind("kd10: frame ", at);
        return line == std::string::npos ? -1 : std::strtol(log.c_str() + line + 12, nullptr, 10);
    }
    bool Has(const std::string& text) const { return log.find(text) != std::string::npos; }
};

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool Load(const std::string& path) {
        int n = 0;
        uint8_t* data = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!data) return false;
        rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
        stbi_image_free(data);
        return true;
    }
    int Luma(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return (p[0] + p[1] + p[2]) / 3;
    }
    // Rows of the box whose run crosses the threshold at least `edges` times,
    // as a line of letters does and a plain field or a bar does not.
    int TextRows(int x0, int y0, int x1, int y1, int threshold, int edges) const {
        int rows = 0;
        for (int y = y0; y < y1 && y < h; ++y) {
            int changes = 0;
            bool light = Luma(x0, y) > threshold;
            for (int x = x0 + 1; x < x1 && x < w; ++x) {
                const bool now = Luma(x, y) > threshold;
                changes += now != light;
                light = now;
            }
            rows += changes >= edges;
        }
        return rows;
    }
};

class ArcadeKd10 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* archive : {"file00.bin", "file01.bin"})
            fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir_.Path()) / archive);
    }
    GameRun Start(std::vector<std::pair<std::string, std::string>> env) {
        plat::ProcessOptions options;
        options.workingDirectory = dir_.Path();
        options.environment = {{"SDL_VIDEODRIVER", "offscreen"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"KD10_DEBUG", "1"},
                               {"KD10_FRAME_LIMIT", "0"},
                               {"KD10_SCREENSHOT_DIR", dir_.Path()}};
        for (auto& e : env) options.environment.push_back(e);
        GameRun run;
        run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
        run.log = run.result.err + run.result.out;
        return run;
    }
    std::string Shot(long frame) const { return dir_.File("frame_" + std::to_string(frame) + ".png"); }
    kdtest::TempDir dir_{"arcadekd10"};
};

// The notice comes after the boot (frame 3 on), holds 122 main frames
// between its two 30-frame fades and hands over to the company logos.
TEST_F(ArcadeKd10, TheNoticeShowsItsTextAndHandsOverToTheLogos) {
    const GameRun run = Start({{"KD10_START_SEQUENCE", "1"}, {"KD10_QUIT_AFTER_FRAMES", "260"},
                               {"KD10_SCREENSHOT_FRAMES", "90"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("the boot hands over to sequence 1")) << run.log;
    const long logos = run.log.rfind(": sequence 2 (");
    ASSERT_NE(std::string::npos, static_cast<size_t>(logos)) << run.log;
    EXPECT_GE(std::strtol(run.log.c_str() + run.log.rfind("kd10: frame ", logos) + 12, nullptr, 10), 3 + 30 + 122)
        << run.log;
    Picture shot;
    ASSERT_TRUE(shot.Load(Shot(90)));
    EXPECT_GE(shot.TextRows(440, 190, 840, 245, 128, 8), 15) << "the title";
    EXPECT_GE(shot.TextRows(340, 320, 940, 505, 128, 12), 50) << "four lines of text";
}

// Confirm on the first row: arcade (mode 1), the character select (A on
// the route's fighter), the stage introduction for 420 frames and more,
// then the battle with its intermission in front of it, showing both
// sides' names in letters.
TEST_F(ArcadeKd10, AnArcadeRunGoesThroughTheStageIntroductionAndTheIntermissionIntoTheBattle) {
    const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", "100 J tap; 300 U tap"},
                               {"KD10_QUIT_AFTER_FRAMES", "1090"}, {"KD10_SCREENSHOT_FRAMES", "700,1080"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("main menu result 0: mode 1, next sequence 7")) << run.log;
    EXPECT_TRUE(run.Has("side 0 chose fighter 0, colour 0")) << run.log;
    const long select = run.FrameOf(7), intro = run.FrameOf(9), battle = run.FrameOf(11),
               intermission = run.FrameOf(10);
    ASSERT_GT(intro, select) << run.log;
    EXPECT_GE(battle, intro + 420) << run.log;
    EXPECT_EQ(battle, intermission) << "the intermission goes in front of the battle\n" << run.log;
    ASSERT_LE(intermission + 60, 1080L) << "the run came late\n" << run.log;
    Picture shot;
    ASSERT_TRUE(shot.Load(Shot(700)));
    EXPECT_GE(shot.TextRows(0, 0, shot.w, shot.h, 160, 8), 20) << "the stage introduction's texts";
    ASSERT_TRUE(shot.Load(Shot(1080)));
    EXPECT_GE(shot.TextRows(170, 600, 440, 670, 180, 4), 20) << "side 0's name in letters";
    EXPECT_GE(shot.TextRows(850, 600, 1120, 670, 180, 4), 20) << "side 1's name in letters";
}

}  // namespace
