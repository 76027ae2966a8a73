// kd10 headless with pushed keys: survival from the main menu; the first
// opponent is beaten by walking up and punching, the second one wins, and
// the survival result screen shows the one beaten character's row in the
// kit's glyphs before the confirm button leads on to the game-over screen.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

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
    const uint8_t* Pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
    int Luma(int x, int y) const {
        const uint8_t* p = Pixel(x, y);
        return (p[0] + p[1] + p[2]) / 3;
    }
    // Rows of the box crossing light letters.
    int TextRows(int x0, int y0, int x1, int y1, int edges = 4) const {
        int rows = 0;
        for (int y = y0; y < y1; ++y) {
            int changes = 0;
            bool light = Luma(x0, y) > 170;
            for (int x = x0 + 1; x < x1; ++x) {
                const bool now = Luma(x, y) > 170;
                changes += now != light;
                light = now;
            }
            rows += changes >= edges;
        }
        return rows;
    }
};

long FrameOfSequence(const std::string& log, int id, size_t from = 0) {
    const size_t at = log.find(": sequence " + std::to_string(id) + " (", from);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind("kd10: frame ", at);
    return line == std::string::npos ? -1 : std::strtol(log.c_str() + line + 12, nullptr, 10);
}

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

TEST(ResultsInKd10, ASurvivalRunWithOneWinEndsOnItsResultScreenWithOneRowThenTheGameOverScreen) {
    kdtest::TempDir dir("kd10results");
    for (const char* archive : {"file00.bin", "file01.bin"})
        fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
    // Down to the survival row, confirm; in the battle walk right and punch.
    std::string script = Tap(100, "S") + Tap(110, "S") + Tap(120, "S") + Tap(130, "S") + Tap(150, "J");
    script += "300 D down; ";
    for (long f = 320; f < 2900; f += 12) script += Tap(f, "U");
    script += "2900 D up; ";
    // The confirm button at the result screen's exit prompt.
    constexpr long kFirstConfirm = 3200, kQuit = 3700;
    for (long f = kFirstConfirm; f < kQuit - 100; f += 20) script += Tap(f, "J");
    std::string shots;
    for (long f = 2400; f < kFirstConfirm; f += 10) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    plat::ProcessOptions options;
    options.workingDirectory = dir.Path();
    options.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                           {"KD10_DEBUG", "1"},
                           {"KD10_MENU_START", "1"},         {"KD10_INPUT", script},
                           {"KD10_DRAW_SHOTS_ONLY", "1"},    {"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                           {"KD10_SCREENSHOT_FRAMES", shots}, {"KD10_SCREENSHOT_DIR", dir.Path()}};
    const plat::ProcessResult result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
    const std::string log = result.err + result.out;
    ASSERT_EQ(0, result.exitStatus) << log;
    ASSERT_NE(std::string::npos, log.find("main menu result 4: mode 8")) << "the survival row\n" << log;
    const long first = FrameOfSequence(log, 11);
    ASSERT_GT(first, 0) << log;
    const size_t firstAt = log.find(": sequence 11 (");
    const long second = FrameOfSequence(log, 11, firstAt + 1);
    ASSERT_GT(second, first) << "the first battle was won: the next one follows\n" << log;
    const long results = FrameOfSequence(log, 26);
    ASSERT_GT(results, second) << "the second battle was lost: the survival results\n" << log;
    EXPECT_EQ(-1, FrameOfSequence(log, 11, log.find(": sequence 11 (", firstAt + 1) + 1))
        << "no third battle\n" << log;
    const size_t shownAt = log.find(": the survival results are shown with 1 rows");
    ASSERT_NE(std::string::npos, shownAt) << log;
    const size_t shownLine = log.rfind("kd10: frame ", shownAt);
    const long shown = std::strtol(log.c_str() + shownLine + 12, nullptr, 10);
    const long gameOver = FrameOfSequence(log, 16);
    EXPECT_GT(gameOver, kFirstConfirm) << "the confirm button leaves the results for the game-over screen\n" << log;

    // Once its row has counted up (20 frames of delay and 65 of count-up
    // after the fade-in) and the total has settled: the face of the beaten character and its count
    // on the row's plate, the title and the total line.
    long shot = 2400;
    while (shot < shown + 200) shot += 10;
    ASSERT_LT(shot, kFirstConfirm) << "the results came too late for their shots\n" << log;
    Picture p;
    ASSERT_TRUE(p.Load(dir.File("frame_" + std::to_string(shot) + ".png"))) << log;
    ASSERT_EQ(1280, p.w);
    EXPECT_GE(p.TextRows(180, 280, 320, 320), 10) << "the row's count";
    EXPECT_GE(p.TextRows(90, 276, 162, 324, 2), 10) << "the face card's number and name";
    EXPECT_LT(p.TextRows(570, 280, 820, 320, 2), 2) << "no second row";
    EXPECT_GE(p.TextRows(400, 40, 880, 90), 20) << "the title";
    EXPECT_GE(p.TextRows(380, 145, 900, 190), 15) << "the total line";
}

}  // namespace
