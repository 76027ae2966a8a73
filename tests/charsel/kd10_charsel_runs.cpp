// kd10 headless, pushed keys only: the character select from the main menu,
// its grid with both cursors and the names, the time limit's "30" and "5" in
// arcade, the story completion text and the stage select open over the grid,
// each the same frame under two window sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "records/SaveImage.h"
#include "records/UnlockRecord.h"
#include "common/SettingFile.h"
#include "platform/Process.h"
#include "tests/support/GameRun.h"
#include "tests/support/Picture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using kdtest::GameRun;
using kdtest::Picture;

bool Red(const uint8_t* p) { return p[0] > 200 && p[1] < 90 && p[2] < 90; }
bool Blue(const uint8_t* p) { return p[2] > 200 && p[0] < 90 && p[1] < 140; }
bool Gold(const uint8_t* p) { return p[0] > 200 && p[1] > 180 && p[2] < 170; }

// The key caps of the guides under a side's name, left to right.
std::vector<std::pair<int, int>> GuideCaps(const Picture& p, int x0, int x1) { return p.KeyCapRims(x0, 655, x1, 685); }

class CharaSelectKd10 : public ::testing::Test {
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
                               {"KD10_DRAW_SHOTS_ONLY", "1"},
                               // Loads end on the same frame however busy the machine.
                               {"KD10_WAIT_LOADS", "1"},
                               {"KD10_SCREENSHOT_DIR", dir_.Path()}};
        for (auto& e : env) options.environment.push_back(e);
        GameRun run;
        run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
        run.log = run.result.err + run.result.out;
        return run;
    }
    std::string Shot(long frame) const { return dir_.File("frame_" + std::to_string(frame) + ".png"); }
    std::vector<uint8_t> ShotBytes(long frame) const {
        std::ifstream in(Shot(frame), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Window 0: no settings file, the default 1280 x 720 window; window 1:
    // the settings file's 1366 x 768.
    void UseWindow(int window) {
        const fs::path setting = fs::path(dir_.Path()) / "setting.cfg";
        fs::remove(setting);
        if (window == 0) return;
        common::SettingRecord record = common::DefaultSettingRecord();
        record.resolution = 2;
        const common::SettingBytes bytes = common::EncodeSettingRecord(record);
        dir_.Write("setting.cfg", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    static const char* WindowLine(int window) { return window == 0 ? "client 1280 x 720" : "client 1366 x 768"; }
    kdtest::TempDir dir_{"charselkd10"};
};

// Versus: both cursors on their lit cells with the names under the
// portraits; then both decide, the stage select opens with its pictures and
// music line, and the battle follows. Both shots are the same bytes in a
// 1280 x 720 and a 1366 x 768 window.
TEST_F(CharaSelectKd10, VersusShowsBothCursorsTheStageSelectAndGoesToTheBattle) {
    std::vector<uint8_t> grid[2], stages[2];
    for (int window = 0; window < 2; ++window) {
        UseWindow(window);
        const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_FRAME_LIMIT", "0"},
                                   {"KD10_INPUT", "100 S tap; 110 S tap; 130 J tap; 400 U tap; 410 71 tap; "
                                                  "600 D tap; 680 U tap"},
                                   {"KD10_QUIT_AFTER_FRAMES", "900"},
                                   {"KD10_SCREENSHOT_FRAMES", "380,640"}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_TRUE(run.Has(WindowLine(window))) << run.log;
        const long input = run.FrameOfLine("character select takes input");
        ASSERT_GT(input, 0) << run.log;
        ASSERT_LT(input + 20, 380) << "the screen came late\n" << run.log;
        grid[window] = ShotBytes(380);
        stages[window] = ShotBytes(640);
        if (window == 1) continue;  // the same bytes as window 0's, checked below
        Picture shot;
        ASSERT_TRUE(shot.Load(Shot(380)));
        // Side 0's red cursor on cell 0, side 1's blue on cell 1, both lit.
        EXPECT_GE(shot.Count(520, 185, 650, 315, Red), 800) << "side 0's cursor";
        EXPECT_GE(shot.Count(630, 185, 760, 315, Blue), 800) << "side 1's cursor";
        EXPECT_GE(shot.Count(510, 175, 770, 325, Gold), 1500) << "the lit cells";
        EXPECT_LE(shot.Count(400, 290, 880, 420, Gold), 4000) << "only the two lit";
        // The names under the portraits, in letters.
        EXPECT_GE(shot.TextRows(80, 585, 320, 635, 160, 8), 20) << "side 0's name";
        EXPECT_GE(shot.TextRows(960, 585, 1200, 635, 160, 8), 20) << "side 1's name";
        EXPECT_GE(shot.TextRows(340, 30, 940, 90, 160, 12), 25) << "the title";
        // Under each side's name, its own player's keys: the confirm key
        // and the back key, each on a cap with its word after it; side 1's
        // keypad keys on wider caps than side 0's J.
        const auto left = GuideCaps(shot, 0, 640), right = GuideCaps(shot, 640, 1280);
        ASSERT_EQ(2u, left.size()) << "side 0's confirm and back caps";
        ASSERT_EQ(2u, right.size()) << "side 1's confirm and back caps";
        EXPECT_NEAR(40, left[0].second, 4) << "J on a square cap";
        EXPECT_GE(right[0].second, 60) << "NUM 4 on a wide cap";
        for (const auto& caps : {left, right}) {
            const int word = caps[0].first + caps[0].second + 8;
            EXPECT_GE(shot.TextRows(word, 676, caps[1].first - 4, 704, 150, 4), 8) << "the confirm word at " << word;
        }
        // The cockpit's lines (the wins of each side, from y 24) stand above
        // the title's frame, clear of its gold line.
        auto frameGold = [](const uint8_t* p) { return p[0] > 170 && p[1] > 120 && p[2] < 100 && p[0] - p[2] > 100; };
        int frameTop = -1;
        for (int y = 0; y < 130 && frameTop < 0; ++y)
            if (shot.Count(250, y, 1030, y + 1, frameGold) > 400) frameTop = y;
        ASSERT_GT(frameTop, 0) << "the title's frame";
        const Picture::Bright lines = shot.BrightIn(250, 0, 1030, frameTop, 160);
        EXPECT_GT(lines.count, 60) << "the cockpit's lines above the frame (its top at " << frameTop << ")";
        EXPECT_LT(lines.box[3] + 2, frameTop) << "the lines end above the frame's line";
        EXPECT_TRUE(run.Has("side 0 chose fighter 13, colour 0")) << run.log;
        EXPECT_TRUE(run.Has("side 1 chose fighter 0, colour 0")) << run.log;
        const long open = run.FrameOfLine("stage select takes input");
        ASSERT_GT(open, 0) << run.log;
        ASSERT_LT(open, 600) << run.log;
        EXPECT_TRUE(run.Has("stage select chose 1: stage 1")) << "one slide right, then the decision\n" << run.log;
        EXPECT_TRUE(run.Has("sequence 11 (battle)")) << run.log;
        ASSERT_TRUE(shot.Load(Shot(640)));
        EXPECT_GE(shot.TextRows(500, 320, 780, 410, 160, 8), 20) << "the centre stage's name";
        EXPECT_GE(shot.TextRows(440, 520, 840, 550, 140, 8), 6) << "the music line";
        // The choices above and below it stand whole on the line's window,
        // not cut through their letters.
        for (auto [y0, y1] : {std::pair{504, 532}, std::pair{550, 578}}) {
            const Picture::Bright b = shot.BrightIn(560, y0, 760, y1, 120);
            EXPECT_GE(b.box[3] - b.box[1], 10) << "the neighbour in rows " << y0 << " to " << y1;
        }
        EXPECT_LE(shot.TextRows(440, 575, 840, 600, 140, 8), 0) << "the music list is cut below its window";
        // Under it the chooser's keys: A and D slide, W and S change the
        // music, J decides, each pair's word after its second cap.
        const auto caps = shot.KeyCapRims(300, 660, 980, 700);
        ASSERT_EQ(5u, caps.size()) << "A, D, W, S and J";
        for (const auto& cap : caps) EXPECT_NEAR(40, cap.second, 4) << "a square cap at " << cap.first;
        for (size_t word : {1u, 3u}) {
            const int x0 = caps[word].first + caps[word].second + 8, x1 = caps[word + 1].first - 8;
            EXPECT_GE(shot.TextRows(x0, 676, x1, 704, 150, 4), 8) << "the word after cap " << word;
        }
        EXPECT_GE(shot.TextRows(caps[4].first + 48, 676, caps[4].first + 160, 704, 150, 4), 8) << "Confirm";
        // Between the frame's top edge and the first row the window is
        // solid: none of the grid's names under it shows through.
        EXPECT_EQ(0, shot.Count(558, 501, 722, 508, 60)) << "the grid through the music window's top";
    }
    EXPECT_FALSE(grid[0].empty());
    EXPECT_TRUE(grid[0] == grid[1]) << "the grid's frame depends on the window";
    EXPECT_FALSE(stages[0].empty());
    EXPECT_TRUE(stages[0] == stages[1]) << "the stage select's frame depends on the window";
}

// Arcade: the time limit starts at "30" above the grid, the player's pick
// hands over to the stage introduction.
TEST_F(CharaSelectKd10, ArcadeShowsTheTimeLimitAndHandsOverToTheStageIntroduction) {
    // A step of 20 puts two shots in the first second's 52 frames after the
    // select takes input.
    std::string shots;
    for (long f = 230; f <= 330; f += 20) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    std::vector<uint8_t> bytes[2];
    for (int window = 0; window < 2; ++window) {
        UseWindow(window);
        const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", "100 J tap; 340 U tap"},
                                   {"KD10_FRAME_LIMIT", "0"}, {"KD10_QUIT_AFTER_FRAMES", "520"},
                                   {"KD10_SCREENSHOT_FRAMES", shots}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_TRUE(run.Has(WindowLine(window))) << run.log;
        const long input = run.FrameOfLine("character select takes input");
        ASSERT_GT(input, 0) << run.log;
        long shot = -1;
        for (long f = 230; f <= 330; f += 20)
            if (f > input + 2 && f < input + 55) shot = f;
        ASSERT_GT(shot, 0) << "no shot in the first second of the time limit\n" << run.log;
        bytes[window] = ShotBytes(shot);
        Picture p;
        ASSERT_TRUE(p.Load(Shot(shot)));
        EXPECT_GE(p.TextRows(590, 105, 690, 158, 160, 4), 25) << "two digits";
        EXPECT_GE(p.Count(595, 105, 640, 158, [](const uint8_t* c) { return c[0] > 200 && c[1] > 200; }), 60)
            << "the tens digit";
        // Player 1 alone chooses: his guides only.
        EXPECT_EQ(2u, GuideCaps(p, 0, 640).size()) << "side 0's confirm and back caps";
        EXPECT_EQ(0u, GuideCaps(p, 640, 1280).size()) << "no guide for side 1, who does not choose";
        if (window == 0) {
            // Side 1, whom nobody plays, asks for its Start key: the
            // keypad's Enter, on a wide cap after the words, above the
            // title's frame (in the prompt's turn of the line's texts);
            // side 0, who plays, asks for none.
            Picture join;
            ASSERT_TRUE(join.Load(Shot(270)));
            const auto cap = join.KeyCapRims(640, 10, 1280, 50);
            ASSERT_EQ(1u, cap.size()) << "side 1's join prompt's key";
            EXPECT_GE(cap[0].second, 32) << "NUM ENTER on a wide cap";
            EXPECT_GE(join.TextRows(cap[0].first - 180, 24, cap[0].first - 4, 40, 160, 8), 6) << "the prompt before it";
            EXPECT_EQ(0u, join.KeyCapRims(0, 10, 640, 50).size()) << "no key asked of side 0";
            EXPECT_EQ(0, join.Count(cap[0].first, 44, cap[0].first + cap[0].second, 45,
                                    [](const uint8_t* c) { return c[0] > 180 && c[2] > 180; }))
                << "the cap ends above the frame's gold line";
        }
        EXPECT_TRUE(run.Has("side 0 chose fighter 0, colour 0")) << run.log;
        EXPECT_TRUE(run.Has("sequence 9 follows")) << run.log;
    }
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the \"30\" frame depends on the window";
}

// Twenty-five seconds into the arcade time limit the single digit "5" stands
// alone where the two digits were, drawn as a five: a top bar, the upper
// stroke on the left only, the lower bowl on the right.
TEST_F(CharaSelectKd10, TheTimeLimitShowsAFiveAloneAfterTwentyFiveSeconds) {
    // A step of 20 puts two shots in the 40 frames looked at.
    std::string shots;
    for (long f = 1700; f <= 1820; f += 20) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    std::vector<uint8_t> bytes[2];
    for (int window = 0; window < 2; ++window) {
        UseWindow(window);
        const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", "100 J tap"}, {"KD10_FRAME_LIMIT", "0"},
                                   {"KD10_QUIT_AFTER_FRAMES", "1822"}, {"KD10_SCREENSHOT_FRAMES", shots}});
        const long input = run.FrameOfLine("character select takes input");
        ASSERT_GT(input, 0) << run.log;
        EXPECT_TRUE(run.Has(WindowLine(window))) << run.log;
        // The counter starts on the selection's first frame: r = 5 for its
        // frames 1500 to 1559.
        long shot = -1;
        for (long f = 1700; f <= 1820; f += 20)
            if (shot < 0 && f >= input + 1510 && f < input + 1550) shot = f;
        ASSERT_GT(shot, 0) << "no shot while the digit shows 5\n" << run.log;
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_FALSE(run.Has("chose fighter")) << "nobody decided before the time ran out\n" << run.log;
        bytes[window] = ShotBytes(shot);
        Picture p;
        ASSERT_TRUE(p.Load(Shot(shot)));
        auto white = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
        EXPECT_GE(p.Count(632, 112, 652, 117, white), 60) << "the top bar";
        EXPECT_GE(p.Count(629, 118, 637, 123, white), 25) << "the upper stroke on the left";
        EXPECT_LE(p.Count(645, 118, 655, 123, white), 4) << "no upper stroke on the right";
        EXPECT_GE(p.Count(646, 132, 656, 140, white), 40) << "the lower bowl on the right";
        EXPECT_LE(p.Count(629, 132, 637, 139, white), 4) << "nothing low on the left";
        EXPECT_LE(p.Count(560, 105, 626, 158, white), 0) << "no tens digit";
    }
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the \"5\" frame depends on the window";
}

// A cursor move changes the large picture through a soft cross-wipe of 8
// frames: four frames in, the old fighter's green and the new one's red
// share the frame; once it ends, only the new picture is left, moved by its
// fighter's draw offset.
TEST_F(CharaSelectKd10, TheLargePictureWipesToTheNewFighter) {
    const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", "100 S tap; 110 S tap; 130 J tap; 350 D tap"},
                               {"KD10_FRAME_LIMIT", "0"}, {"KD10_WAIT_LOADS", "1"}, {"KD10_QUIT_AFTER_FRAMES", "372"},
                               {"KD10_SCREENSHOT_FRAMES", "340,354,370"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const long input = run.FrameOfLine("character select takes input");
    ASSERT_GT(input, 0) << run.log;
    ASSERT_LT(input, 340) << run.log;
    auto green = [](const uint8_t* c) { return c[1] > 90 && c[1] > c[0] + 30 && c[1] > c[2]; };
    auto red = [](const uint8_t* c) { return c[0] > 120 && c[0] > c[1] + 60 && c[0] > c[2] + 60; };
    Picture before, during, after;
    ASSERT_TRUE(before.Load(Shot(340)) && during.Load(Shot(354)) && after.Load(Shot(370)));
    EXPECT_GE(before.Count(90, 260, 340, 560, green), 20000) << "the first fighter's picture";
    EXPECT_GE(during.Count(90, 260, 350, 560, green), 2000) << "the old picture is still wiping out";
    EXPECT_GE(during.Count(90, 260, 350, 560, red), 2000) << "the new picture is wiping in";
    EXPECT_LE(after.Count(90, 260, 350, 560, green), 50) << "the wipe is over";
    EXPECT_GE(after.Count(90, 260, 350, 560, red), 30000) << "the new fighter's picture";
    // Its draw offset moves it 20 pixels right of the layout's place.
    EXPECT_GE(after.Count(330, 300, 345, 500, red), 1000) << "the picture's right part, moved by its offset";
}

// Story mode with 27 of the first fighter's 53 story checkpoints reached:
// under his picture the completion line reads message 268 over " 50%"
// (truncated), in the cockpit font, centred at x 296 from y 537 on.
TEST_F(CharaSelectKd10, TheStoryCompletionShowsFiftyPercent) {
    SaveImage& image = GetSaveImage();
    image.Reset();
    image.Unpack();
    UnlockRecord& unlocks = GetUnlockRecord();
    for (int k = 0; k < 27; ++k) unlocks.checkpoints[0][k] = 1;
    ASSERT_EQ(50, static_cast<int>(unlocks.GetCharaCompletion(0)));
    image.Pack();
    fs::create_directories(fs::path(dir_.Path()) / "save");
    std::ofstream(fs::path(dir_.Path()) / "save" / "save.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.Data()), static_cast<std::streamsize>(SaveImage::Size()));
    // The text stands from the select's first frames on: a shot every 40
    // frames finds it soon after.
    std::string shots;
    for (long f = 260; f <= 420; f += 40) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    std::vector<uint8_t> bytes[2];
    for (int window = 0; window < 2; ++window) {
        UseWindow(window);
        const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", "100 S tap; 120 J tap"},
                                   {"KD10_FRAME_LIMIT", "0"}, {"KD10_QUIT_AFTER_FRAMES", "422"},
                                   {"KD10_SCREENSHOT_FRAMES", shots}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_TRUE(run.Has(WindowLine(window))) << run.log;
        ASSERT_TRUE(run.Has("character select shown, mode 10")) << run.log;
        const long input = run.FrameOfLine("character select takes input");
        ASSERT_GT(input, 0) << run.log;
        long shot = -1;
        for (long f = 260; f <= 420; f += 40)
            if (shot < 0 && f > input + 2) shot = f;
        ASSERT_GT(shot, 0) << run.log;
        bytes[window] = ShotBytes(shot);
        Picture p;
        ASSERT_TRUE(p.Load(Shot(shot)));
        // Two lines of letters centred on x 296: the message, then the value.
        EXPECT_GE(p.TextRows(196, 530, 396, 552, 170, 6), 5) << "message 268";
        EXPECT_GE(p.TextRows(256, 553, 336, 575, 170, 4), 5) << "the percentage";
        // " 50%": a blank cell (the space), then three inked cells of 8
        // pixels (the digits and the sign); "  0%" or "100%" would fill
        // them otherwise.
        auto light = [](const uint8_t* c) { return c[0] > 170 && c[1] > 170 && c[2] > 170; };
        EXPECT_EQ(0, p.Count(270, 553, 284, 569, light)) << "the leading space";
        EXPECT_GE(p.Count(285, 553, 293, 569, light), 6) << "the 5";
        EXPECT_GE(p.Count(293, 553, 301, 569, light), 6) << "the 0";
        EXPECT_GE(p.Count(301, 553, 313, 569, light), 6) << "the per-cent sign";
        // The plate lies over the lower edge of his card: the card's own
        // name must not show through it beside the line.
        auto faint = [](const uint8_t* c) {
            const int most = std::max({c[0], c[1], c[2]});
            return most > 45 && most < 170;
        };
        EXPECT_EQ(0, p.Count(180, 520, 262, 546, faint)) << "the card's name through the plate";
    }
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the completion text's frame depends on the window";
}

}  // namespace
