// kd10 headless: the ranking show after the attract demo from a seeded
// save, then the company logos; the ending picture under its credits, fast
// forwarded, handing over to the ranking; the operator test mode opened by
// the scripted board's test switch, its patterns, a saved rule and the exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "records/GameOptions.h"
#include "records/RankingInfo.h"
#include "records/SaveImage.h"
#include "common/SettingFile.h"
#include "platform/Process.h"
#include "tests/support/GameRun.h"
#include "tests/support/Picture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using kdtest::GameRun;
using kdtest::Picture;

class EndingKd10 : public ::testing::Test {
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
                               {"KD10_DRAW_SHOTS_ONLY", "1"},
                               // Unpaced frames outrun a load: each frame waits
                               // for its loads, so they end on the same frame.
                               {"KD10_WAIT_LOADS", "1"},
                               {"KD10_SCREENSHOT_DIR", dir_.Path()}};
        for (auto& e : env) {
            auto same = std::find_if(options.environment.begin(), options.environment.end(),
                                     [&](const auto& o) { return o.first == e.first; });
            if (same != options.environment.end()) same->second = e.second;
            else options.environment.push_back(e);
        }
        GameRun run;
        run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
        run.log = run.result.err + run.result.out;
        return run;
    }
    std::string Shot(long frame) const { return dir_.File("frame_" + std::to_string(frame) + ".png"); }

    // A save whose score ranking starts with a record run and whose
    // options have the given difficulty.
    std::vector<uint8_t> SeedSave(int32_t difficulty) {
        SaveImage& image = GetSaveImage();
        image.Reset();
        image.Unpack();
        RankingBlock& ranking = GetRankingData();
        RankingRow& top = ranking.scoreTable[0];
        std::memset(top.name, 0, sizeof top.name);
        std::memcpy(top.name, "ZED", 3);
        top.character = 3;
        top.score = 123456789u;  // shown capped at 99,999,999
        for (int c = 0; c < 14; ++c) ranking.log[c][0] = 10 + c;  // uses
        GetGameOptions().rules.difficulty = difficulty;
        image.Pack();
        std::vector<uint8_t> bytes(image.Data(), image.Data() + SaveImage::Size());
        dir_.Write("save/save.dat", bytes);
        return bytes;
    }
    std::vector<uint8_t> ReadSave() const {
        std::ifstream in(dir_.File("save/save.dat"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    int32_t SavedDifficulty() const {
        const std::vector<uint8_t> bytes = ReadSave();
        if (AcceptSaveImage(bytes.data(), bytes.size()) != 1) return -1;
        return GetGameOptions().rules.difficulty;
    }
    kdtest::TempDir dir_{"endingkd10"};
};

// The attract demo (2700 frames, started from the boot hook in place of
// the title's wait) hands over to the ranking show: five pages of 240
// frames, then the logos.
TEST_F(EndingKd10, TheRankingShowFollowsTheAttractDemoAndHandsOverToTheLogos) {
    SeedSave(2);
    // The demo's fighters are drawn at random and their loads take their
    // frames: the show starts about frame 3100 (3074 and 3113 seen), so the
    // shots cover 2900 to 3700, a step under page 0's 130 frames between
    // its entrance and its end; the run lasts until the logos follow a show
    // that starts as late as the last shot.
    constexpr long kFirst = 2900, kLast = 3700, kStep = 100;
    std::string shots;
    for (long f = kFirst; f <= kLast; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start({{"KD10_START_SEQUENCE", "5"},
                               {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLast + 5 * 240 + 300)},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("the boot hands over to sequence 5")) << run.log;
    const long demo = run.FrameOf(10), ranking = run.FrameOf(6), logos = run.LastFrameOf(2);
    ASSERT_GT(demo, 0) << run.log;
    ASSERT_GT(ranking, demo + 2700) << run.log;
    EXPECT_GE(logos, ranking + 5 * 240) << "every page runs its length\n" << run.log;
    EXPECT_LE(logos, ranking + 5 * 240 + 200) << run.log;
    // Page 0 stands 100 frames after the screen's start: past its fade-in.
    long shot = -1;
    for (long f = kFirst; f <= kLast; f += kStep)
        if (f >= ranking + 100 && shot < 0) shot = f;
    ASSERT_GT(shot, 0) << "the ranking came late: frame " << ranking;
    Picture page;
    ASSERT_TRUE(page.Load(Shot(shot))) << Shot(shot);
    EXPECT_GE(page.TextRows(500, 40, 780, 110, 160, 6), 25) << "the title's letters";
    EXPECT_GE(page.TextRows(110, 176, 300, 200, 128, 8), 8) << "the seeded first row's initials and score";
    EXPECT_GE(page.TextRows(110, 160, 300, 690, 128, 8), 100) << "ten rows of the left column";
    EXPECT_GE(page.TextRows(710, 160, 900, 690, 128, 8), 100) << "ten rows of the right column";
    EXPECT_GE(page.TextRows(20, 166, 100, 210, 128, 2), 10) << "the first row's portrait";
}

// The ranking show from the start hook over the seeded save: page 0's
// title and rows, and page 4's grid with "-" on its diagonal and each row's
// sum, the same bytes under a 1280 x 720 and a 1366 x 768 window.
TEST_F(EndingKd10, TheRankingPagesAreTheSameUnderTwoWindows) {
    SeedSave(2);
    std::vector<uint8_t> bytes[2][2];
    for (int window = 0; window < 2; ++window) {
        if (window == 1) {
            common::SettingRecord record = common::DefaultSettingRecord();
            record.resolution = 2;
            const common::SettingBytes setting = common::EncodeSettingRecord(record);
            dir_.Write("setting.cfg", std::vector<uint8_t>(setting.begin(), setting.end()));
        }
        const GameRun run = Start({{"KD10_START_SEQUENCE", "6"},
                                   {"KD10_WAIT_LOADS", "1"},
                                   {"KD10_QUIT_AFTER_FRAMES", "1085"},
                                   {"KD10_SCREENSHOT_FRAMES", "110,1080"}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        ASSERT_TRUE(run.Has("the boot hands over to sequence 6")) << run.log;
        EXPECT_TRUE(run.Has(window == 0 ? "client 1280 x 720" : "client 1366 x 768")) << run.log;
        for (int page = 0; page < 2; ++page) {
            std::ifstream in(Shot(page == 0 ? 110 : 1080), std::ios::binary);
            bytes[window][page].assign(std::istreambuf_iterator<char>(in), {});
        }
        if (window == 1) continue;
        Picture first, grid;
        ASSERT_TRUE(first.Load(Shot(110)));
        EXPECT_GE(first.TextRows(500, 40, 780, 110, 160, 6), 25) << "the title's letters";
        EXPECT_GE(first.TextRows(110, 176, 300, 200, 128, 8), 8) << "the seeded first row's initials and score";
        ASSERT_TRUE(grid.Load(Shot(1080)));
        EXPECT_GE(grid.TextRows(400, 40, 880, 110, 160, 6), 25) << "the grid's title";
        // Cell (i, i) holds a dash, (i, i + 1) a number: fewer lit pixels.
        const auto lit = [&](int column, int row) {
            int n = 0;
            const int cx = 170 + 70 * column, cy = 181 + 46 * row;
            for (int y = cy - 12; y < cy + 12; ++y)
                for (int x = cx - 14; x < cx + 14; ++x) n += grid.Luma(x, y) > 160;
            return n;
        };
        for (int i = 0; i < 11; ++i) {
            EXPECT_GE(lit(i, i), 4) << "the dash of row " << i;
            EXPECT_GT(lit(i + 1, i), 2 * lit(i, i)) << "row " << i << ": a number beside the dash";
        }
        EXPECT_GE(grid.TextRows(1040, 160, 1100, 700, 128, 4), 100) << "the row sums";
    }
    for (int page = 0; page < 2; ++page) {
        EXPECT_FALSE(bytes[0][page].empty());
        EXPECT_TRUE(bytes[0][page] == bytes[1][page]) << "page " << (page == 0 ? 0 : 4) << " depends on the window";
    }
}

// The ending from the start hook: the picture of character 0 (yusya) under
// the credits; decide held from frame 60 rolls them ten times as fast; a
// decide press after the finish leaves for the ranking. Paced, so that the
// screen's load takes the frames it takes in play.
TEST_F(EndingKd10, TheEndingRollsItsCreditsOverThePictureAndLeavesForTheRanking) {
    const GameRun run = Start({{"KD10_START_SEQUENCE", "17"}, {"KD10_QUIT_AFTER_FRAMES", "800"},
                               {"KD10_FRAME_LIMIT", "60"},
                               {"KD10_INPUT", "60 J down; 640 J up; 680 J tap"},
                               {"KD10_SCREENSHOT_FRAMES", "300"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("the boot hands over to sequence 17")) << run.log;
    ASSERT_TRUE(run.Has("the ending shows data/menu/ending_eng/ending_yusya.dds")) << run.log;
    EXPECT_FALSE(run.Has("shows nothing")) << run.log;
    // Fast, the credits take some 400 frames after the fade-in.
    const size_t finished = run.log.find("the credits have finished after ");
    ASSERT_NE(std::string::npos, finished) << run.log;
    const long frames = std::strtol(run.log.c_str() + finished + 32, nullptr, 10);
    EXPECT_GT(frames, 380) << run.log;
    EXPECT_LT(frames, 700) << "at normal speed they take over 3000\n" << run.log;
    const long ranking = run.FrameOf(6);
    ASSERT_GT(ranking, 400) << run.log;
    // Leaving, the normal clear's achievements (30 and 49) complete the
    // first hidden item's group.
    EXPECT_TRUE(run.Has("achievement 49 completes group 0: secret 83 unlocked")) << run.log;
    Picture shot;
    ASSERT_TRUE(shot.Load(Shot(300)));
    // The gallery's picture of row 0 is a flat colour with its number and name.
    EXPECT_GE(shot.TextRows(440, 0, 840, shot.h, 160, 6), 150) << "credit lines over the picture";
    int ground = 0;
    for (int y = 0; y < shot.h; y += 8)
        for (int x : {40, 200, 1080, 1240}) ground += shot.Luma(x, y) > 20;
    EXPECT_GE(ground, 300) << "the picture fills the screen behind the credits";
}

// Side 0 as fighter 0 in colour 5: the ending plays the comic. First its
// ending picture stands behind the title, the hero smiling in his own skin
// over a drawn scene; by frame 500 the first panel covers it, a drawn scene
// with its caption in dark letters on a cream box along its foot. The
// text language is German: the comic is the German one.
TEST_F(EndingKd10, FighterZeroInColourFivePlaysTheComic) {
    common::SettingRecord record = common::DefaultSettingRecord();
    record.textLanguage = 2;
    const common::SettingBytes setting = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(setting.begin(), setting.end()));
    const GameRun run = Start({{"KD10_START_SEQUENCE", "17 0 5"},
                               {"KD10_QUIT_AFTER_FRAMES", "510"},
                               {"KD10_WAIT_LOADS", "1"},
                               {"KD10_SCREENSHOT_FRAMES", "100,500"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("side 0 plays fighter 0 in colour 5")) << run.log;
    ASSERT_TRUE(run.Has("the ending shows data/menu/ending/ending_comic_ger.bin as the comic")) << run.log;
    Picture first, later;
    ASSERT_TRUE(first.Load(Shot(100)));
    ASSERT_TRUE(later.Load(Shot(500)));
    for (const Picture* p : {&first, &later}) {
        EXPECT_GE(p->TextRows(440, 20, 840, 100, 160, 10), 30) << "the title over the comic";
        int lit = 0;
        for (int y = 120; y < 640; y += 4)
            for (int x = 20; x < 1260; x += 4) lit += p->Luma(x, y) > 40;
        EXPECT_GE(lit, 30000) << "a picture fills the screen";
    }
    int face = 0;
    for (int y = 380; y < 560; y += 2)
        for (int x = 540; x < 740; x += 2) face += first.Near(x, y, 0xF0C8A0, 16);
    EXPECT_GE(face, 3000) << "the hero's face in the ending picture";
    int cream = 0;
    for (int y = 660; y < 740; y += 2)
        for (int x = 60; x < 1220; x += 4) cream += later.Near(x, y, 0xF4E9C8, 16);
    EXPECT_GE(cream, 4000) << "the first panel's caption box";
    EXPECT_GE(later.DarkTextRows(60, 670, 1220, 730, 80, 8), 20) << "the caption's words";
    int changed = 0;
    for (int y = 150; y < 600; y += 4)
        for (int x = 300; x < 980; x += 4) changed += std::abs(first.Luma(x, y) - later.Luma(x, y)) > 40;
    EXPECT_GE(changed, 1500) << "the panel over the ending picture";
}

// The scripted board's switch at frame 600 replaces every screen with the
// test menu. Decide on its first frames does nothing; then the screen
// patterns, DIFFICULTY to HARD, RETURN, YES, and EXIT, which ends the game.
// The test-mode runs are paced, so that the boot's loads are done by frame 600.
TEST_F(EndingKd10, TheTestSwitchOpensTheTestModeWhichSavesARuleAndExits) {
    SeedSave(2);
    const std::string input =
        "600 test tap; 604 J tap;"            // decide on the menu's first frames: ignored
        "640 J tap; 680 J tap; 720 J tap;"    // grid, patches, back to the grid
        "740 test tap;"                       // back to the main menu
        "800 S tap; 804 S tap; 808 S tap; 812 S tap; 820 J tap;"  // GAME CONFIGURATION
        "840 D tap; 860 W tap; 870 J tap;"    // HARD, up to RETURN, the prompt
        "880 A tap; 890 J tap;"               // YES
        "900 S tap; 904 S tap; 908 S tap; 920 J tap";  // EXIT (RESET)
    const GameRun run = Start({{"KD10_BOARD", "scripted"}, {"KD10_INPUT", input}, {"KD10_FRAME_LIMIT", "60"},
                               {"KD10_QUIT_AFTER_FRAMES", "1200"},
                               {"KD10_SCREENSHOT_FRAMES", "630,660,700,850"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("the test switch opens the test menu")) << run.log;
    const size_t entry = run.log.find("income 0x5000000"), saved = run.log.find("income 0x6000000"),
                 exit = run.log.find("income 0x8000000");
    ASSERT_NE(std::string::npos, entry) << run.log;
    ASSERT_NE(std::string::npos, saved) << run.log;
    ASSERT_NE(std::string::npos, exit) << run.log;
    EXPECT_LT(entry, saved);
    EXPECT_LT(saved, exit);
    EXPECT_FALSE(run.Has("kd10: 1200 frames")) << "EXIT ends the game before the limit\n" << run.log;
    EXPECT_EQ(3, SavedDifficulty()) << "HARD reached save.dat";

    Picture menu, grid, patches, rules;
    ASSERT_TRUE(menu.Load(Shot(630)));
    EXPECT_GE(menu.TextRows(500, 30, 780, 64, 128, 8), 10) << "\"[ TEST MODE ]\" in yellow";
    EXPECT_TRUE(menu.Near(170, 108, 0xFF0000, 80) || menu.TextRows(160, 96, 480, 120, 60, 8) >= 6)
        << "the selected entry in red";
    EXPECT_GE(menu.TextRows(160, 90, 560, 300, 128, 6), 80) << "eight entries";
    ASSERT_TRUE(grid.Load(Shot(660)));
    for (int x : {64, 640, 1216}) EXPECT_GT(grid.Luma(x, 40), 200) << "a vertical line at x " << x;
    EXPECT_LT(grid.Luma(96, 40), 30) << "black between the lines";
    EXPECT_GT(grid.Luma(16, 1), 200) << "the top-left corner marker";
    EXPECT_GT(grid.Luma(1279, 760), 200) << "the bottom-right corner marker";
    ASSERT_TRUE(patches.Load(Shot(700)));
    const int pw = (1280 - 150) / 15, ph = (768 - 150) / 7;
    EXPECT_TRUE(patches.Near(75 + pw / 2, 75 + ph / 2, 0xFF0000, 12)) << "row 0 starts red";
    EXPECT_TRUE(patches.Near(75 + pw * 14 + pw / 2, 75 + ph / 2, 0x000000, 12)) << "and ends black";
    EXPECT_TRUE(patches.Near(75 + pw * 7 + pw / 2, 75 + ph * 4 + ph / 2, 0xFFFF00, 12)) << "row 4's middle yellow";
    ASSERT_TRUE(rules.Load(Shot(850)));
    EXPECT_GE(rules.TextRows(640, 96, 760, 120, 60, 6), 6) << "HARD beside DIFFICULTY";
}

// NO on the prompt keeps the rules: save.dat keeps its bytes. FACTORY
// SETTING with YES puts the defaults into it.
TEST_F(EndingKd10, TheTestModeKeepsTheSaveOnNoAndWritesTheFactorySettingOnYes) {
    const std::vector<uint8_t> seeded = SeedSave(4);
    const std::string keep =
        "600 test tap; 640 S tap; 644 S tap; 648 S tap; 652 S tap; 660 J tap;"
        "680 D tap; 700 W tap; 710 J tap; 730 J tap;"  // HARD, RETURN, NO
        "740 S tap; 744 S tap; 748 S tap; 760 J tap";  // EXIT
    GameRun run = Start({{"KD10_BOARD", "scripted"}, {"KD10_INPUT", keep}, {"KD10_QUIT_AFTER_FRAMES", "1000"},
                         {"KD10_FRAME_LIMIT", "60"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_FALSE(run.Has("income 0x6000000")) << run.log;
    EXPECT_TRUE(run.Has("income 0x8000000")) << run.log;
    EXPECT_TRUE(ReadSave() == seeded) << "save.dat changed";

    const std::string factory =
        "600 test tap; 640 S tap; 644 S tap; 648 S tap; 652 S tap; 656 S tap; 670 J tap;"
        "690 A tap; 700 J tap;"                         // YES
        "720 S tap; 724 S tap; 740 J tap";              // EXIT
    run = Start({{"KD10_BOARD", "scripted"}, {"KD10_INPUT", factory}, {"KD10_QUIT_AFTER_FRAMES", "1000"},
                 {"KD10_FRAME_LIMIT", "60"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("income 0x6000000")) << run.log;
    EXPECT_EQ(2, SavedDifficulty()) << "the factory difficulty";
}

}  // namespace
