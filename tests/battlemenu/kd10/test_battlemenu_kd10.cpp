// kd10 headless, an arcade battle from KD10_BATTLE and pushed keys: Start on
// device 0 opens the arcade pause menu (pictured, with the cursor row, the
// labels and the banner), the battle stands still while it is open, Start
// and the resume row close it with their results, the move list shows its
// page with the header text, and the confirmed exit (message 207) leaves
// the battle through the auto-save sequence to the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/GameOptions.h"
#include "records/SaveImage.h"
#include "common/SettingFile.h"
#include "platform/Process.h"
#include "tests/support/Kd10Run.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using kdtest::GameRun;

struct Picture : kdtest::Picture {
    // The brightest grey (the list's text colours) in a box; the fighters
    // and the stage behind are not grey.
    int MaxGrey(int x0, int y0, int x1, int y1) const {
        int m = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = Pixel(x, y);
                if (std::abs(p[0] - p[1]) <= 6 && std::abs(p[1] - p[2]) <= 6) m = std::max(m, Luma(x, y));
            }
        return m;
    }
    // The window frame's gold.
    bool Gold(int x, int y) const {
        const uint8_t* p = Pixel(x, y);
        return p[0] > 150 && p[2] < 100 && p[0] - p[2] > 80;
    }
    // Columns of the box holding the frame's gold: first and last.
    std::pair<int, int> GoldColumns(int x0, int y0, int x1, int y1) const {
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (Gold(x, y)) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
};

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

// The kit's arcade pause menu: rows at 2x the 16-px bitmap font, centred on
// the screen's middle column and on y 360, three rows 26 apart from y 321,
// each row's letters on its middle.
constexpr int kListX0 = 540, kListX1 = 760;
constexpr int kRow0Y = 321, kRowStep = 26;

int RowLuma(const Picture& p, int row) { return p.MaxGrey(kListX0, kRow0Y + row * kRowStep, kListX1, kRow0Y + row * kRowStep + 22); }

TEST(BattleMenuInKd10, ArcadePauseMenuOpensHoldsTheBattleResumesShowsTheMoveListAndLeaves) {
    kdtest::TempDir dir("kd10pause");
    for (const char* archive : {"file00.bin", "file01.bin"})
        fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
    // Auto-save on: the confirmed exit goes through the auto-save sequence.
    GetGameOptions().SetDefaults();
    GetGameOptions().system.AutoSave() = 1;
    fs::create_directories(dir.File("save"));
    ASSERT_EQ(1, WriteSaveFile(dir.File("save/save.dat")));

    std::string script;
    script += Tap(450, "Enter");                        // open
    script += Tap(495, "S");                            // cursor to row 1
    script += Tap(510, "Enter");                        // Start: close, result 0
    script += Tap(550, "Enter");                        // open again
    script += Tap(595, "S") + Tap(605, "J");            // the move list
    script += Tap(655, "K");                            // back from it
    script += Tap(690, "W") + Tap(700, "J");            // the resume row: result 1
    script += Tap(750, "Enter") + Tap(790, "S") + Tap(800, "S") + Tap(810, "J");  // the exit row
    script += Tap(850, "J");                            // yes
    const std::string hashFile = dir.File("hash.txt");
    plat::ProcessOptions options;
    options.workingDirectory = dir.Path();
    options.environment = {{"SDL_VIDEODRIVER", "offscreen"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"KD10_DEBUG", "1"},
                           {"KD10_SCREENSHOT_DIR", dir.Path()},
                           {"KD10_QUIT_AFTER_FRAMES", "1050"},
                           {"KD10_BATTLE", "1 0 1 9"},
                           {"KD10_BATTLE_HASH", hashFile},
                           {"KD10_INPUT", script},
                           {"KD10_SCREENSHOT_FRAMES", "490,502,590,645"},
                           // Each frame waits for its loads: the keys, counted
                           // from the start, meet the fight however busy the machine.
                           {"KD10_WAIT_LOADS", "1"},
                           {"KD10_DRAW_SHOTS_ONLY", "1"}};
    GameRun run;
    run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
    run.log = run.result.err + run.result.out;
    ASSERT_EQ(0, run.result.exitStatus) << run.log;

    // Opened by Start on device 0, three times; the closes and their results.
    EXPECT_EQ(450, run.FrameOfLine("pause menu: open on device 0", 0)) << run.log;
    EXPECT_EQ(550, run.FrameOfLine("pause menu: open on device 0", 1));
    EXPECT_EQ(750, run.FrameOfLine("pause menu: open on device 0", 2));
    EXPECT_FALSE(run.Has("sequence 19 (")) << "Start pauses; it brings no challenger";
    const long startClose = run.FrameOfLine("pause menu: closed, result 0");
    EXPECT_TRUE(startClose > 510 && startClose <= 512) << "Start closes at once: " << startClose;
    const long resumeClosed = run.FrameOfLine("pause menu: window closed, result 1");
    EXPECT_GT(resumeClosed, 700);
    EXPECT_EQ(resumeClosed + 1, run.FrameOfLine("pause menu: closed, result 1"));
    // The exit: result 3 on the frame the window closed; the battle takes it
    // there, and hands over through the auto-save sequence to the title.
    const long exitClosed = run.FrameOfLine("pause menu: window closed, result 3");
    ASSERT_GT(exitClosed, 850) << run.log;
    const long autoSave = run.FrameOf(29), title = run.FrameOf(4);
    EXPECT_GT(autoSave, exitClosed) << run.log;
    EXPECT_GE(title, autoSave) << run.log;
    EXPECT_LT(run.log.find(": sequence 29 ("), run.log.find(": sequence 4 (")) << "the title follows the auto-save";

    // While the menu is open the battle stands: only the slow-motion step
    // (period 12) moves in its hash.
    std::vector<std::string> hashes;
    std::ifstream in(hashFile);
    for (std::string n, h; in >> n >> h;) hashes.push_back(h);
    ASSERT_GT(hashes.size(), 600u);
    int longest = 0;
    for (size_t i = 0, runLength = 0; i + 12 < hashes.size(); ++i) {
        runLength = hashes[i] == hashes[i + 12] ? runLength + 1 : 0;
        longest = std::max(longest, static_cast<int>(runLength));
    }
    EXPECT_GE(longest, 100) << "the second pause (550 to 710) holds the battle";
    EXPECT_NE(hashes[100], hashes[112]) << "the fight itself moves";

    // The open menu: window centred, row 0 in the cursor's grey, the other
    // rows in their mid grey, labels crossing rows of strokes, the banner.
    Picture open;
    ASSERT_TRUE(open.Load(dir.File("frame_490.png")));
    const auto [left, right] = open.GoldColumns(300, 300, 980, 420);
    EXPECT_NEAR(640, (left + right) / 2, 4) << "the window is centred: " << left << " to " << right;
    EXPECT_GT(right - left, 200);
    const int cursor = RowLuma(open, 0);
    EXPECT_GE(cursor, 191);
    EXPECT_LE(cursor, 255);
    EXPECT_LT(RowLuma(open, 1), 160);
    for (int row = 0; row < 3; ++row)
        EXPECT_GE(open.TextRows(kListX0, kRow0Y + row * kRowStep, kListX1, kRow0Y + row * kRowStep + 22, 100, 6), 8)
            << "the label of row " << row;
    // The banner, right-aligned at 1180 above y 578: letters lifted off
    // their line by the wave's keyframes.
    EXPECT_GE(open.TextRows(1080, 540, 1190, 600, 150, 2), 8) << "the banner's letters";
    // Every letter of the wave, the lowest one squashed by its keyframe
    // included, stays above the help band (its dark edge over the grey).
    auto grey = [](const uint8_t* p) { return p[0] > 80 && p[0] < 115 && p[1] > 80 && p[1] < 115 && p[2] > 80 && p[2] < 115; };
    int band = -1;
    for (int y = 560; y < 700 && band < 0; ++y)
        if (open.Count(0, y, 1280, y + 1, grey) > 1100) band = y;
    ASSERT_GT(band, 0) << "the help band";
    while (band > 560 && open.BrightIn(0, band - 1, 1280, band, 25).count < 100) --band;
    const kdtest::Picture::Bright banner = open.BrightIn(1080, 540, 1200, band + 20, 150);
    ASSERT_GT(banner.count, 40);
    EXPECT_LT(banner.box[3], band) << "the banner's lowest letter row against the band's top";

    Picture moved;
    ASSERT_TRUE(moved.Load(dir.File("frame_502.png")));
    EXPECT_LT(RowLuma(moved, 0), 160) << "the cursor left row 0";
    EXPECT_GE(RowLuma(moved, 1), 191);
    Picture again;
    ASSERT_TRUE(again.Load(dir.File("frame_590.png")));
    EXPECT_GE(RowLuma(again, 0), 191) << "every open starts on row 0";
    EXPECT_LT(RowLuma(again, 1), 160);

    // The move list: Yusya's page under the header, its move lines crossing
    // rows in the page's middle, the header text above.
    Picture page;
    ASSERT_TRUE(page.Load(dir.File("frame_645.png")));
    EXPECT_GE(page.TextRows(340, 260, 940, 520, 150, 10), 40) << "the page's move lines";
    EXPECT_GE(page.TextRows(290, 150, 700, 200, 150, 4), 6) << "the header's player label and name";
}

}  // namespace

namespace {

// Training: Start opens its pause menu, the dummy settings open over it and
// the dummy's control steps twice to the right; Start there ends the pause.
TEST(BattleMenuInKd10, TrainingDummySettingsStepTheControlAndStartEndsThePause) {
    kdtest::TempDir dir("kd10training");
    for (const char* archive : {"file00.bin", "file01.bin"})
        fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
    const std::string script = Tap(400, "Enter") + Tap(440, "S") + Tap(450, "S") + Tap(460, "J") + Tap(500, "S") +
                               Tap(510, "D") + Tap(520, "D") + Tap(540, "Enter");
    plat::ProcessOptions options;
    options.workingDirectory = dir.Path();
    options.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"KD10_DEBUG", "1"},
                           {"KD10_SCREENSHOT_DIR", dir.Path()}, {"KD10_QUIT_AFTER_FRAMES", "560"},
                           {"KD10_BATTLE", "9 0 1 9"},           {"KD10_INPUT", script},
                           {"KD10_SCREENSHOT_FRAMES", "535"},    {"KD10_DRAW_SHOTS_ONLY", "1"},
                           // The rows' grey shows from the second frame drawn.
                           {"KD10_DRAW_LEAD", "1"},             {"KD10_WAIT_LOADS", "1"}};
    GameRun run;
    run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
    run.log = run.result.err + run.result.out;
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_EQ(400, run.FrameOfLine("pause menu: open on device 0", 0)) << run.log;
    const long dummyOpen = run.FrameOfLine("pause menu: open on device 0", 1);
    EXPECT_GT(dummyOpen, 460) << "the dummy settings open once the training window has closed";
    EXPECT_EQ(541, run.FrameOfLine("pause menu: closed, result 0")) << "Start ends the pause at once\n" << run.log;

    // The dummy settings: ten rows centred on y 395, 26 apart, each row's
    // letters on its middle; the control row under the cursor with its value
    // between the two arrows, on their line.
    Picture p;
    ASSERT_TRUE(p.Load(dir.File("frame_535.png")));
    auto band = [&](int row) { return std::pair<int, int>{265 + 26 * row - 1, 265 + 26 * row + 21}; };
    auto [y1, y1End] = band(1);
    EXPECT_GE(p.MaxGrey(330, y1, 600, y1End), 191) << "the cursor row";
    EXPECT_GE(p.TextRows(330, y1, 600, y1End, 120, 6), 8) << "its label";
    EXPECT_GE(p.TextRows(780, y1, 890, y1End, 120, 4), 8) << "its value";
    EXPECT_GE(p.MaxGrey(755, 285, 790, 325), 150) << "the left arrow";
    EXPECT_GE(p.MaxGrey(878, 285, 912, 325), 150) << "the right arrow";
    // The middle of the rows that hold pixels brighter than 150.
    auto middle = [&](int x0, int y0, int x1, int y1) {
        int top = -1, bottom = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (p.Luma(x, y) > 150) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        return top < 0 ? -1 : (top + bottom) / 2;
    };
    const int valueMiddle = middle(780, y1, 890, y1End), arrowMiddle = middle(755, 280, 790, 330);
    ASSERT_GE(valueMiddle, 0);
    EXPECT_NEAR(arrowMiddle, valueMiddle, 4) << "the value's letters on the arrows' middle";
    auto [y6, y6End] = band(6);
    EXPECT_LT(p.MaxGrey(330, y6, 600, y6End), 110) << "the computer level is grey while a stance steers the dummy";
    auto [y7, y7End] = band(7);
    const int other = p.MaxGrey(330, y7, 600, y7End);
    EXPECT_GT(other, 110);
    EXPECT_LT(other, 160);
}

// A training session as a player plays it: the main menu's training row
// (page 1, its first row), the player's fighter, the dummy and the stage
// chosen, punches that take the dummy's life down, then the pause menu's
// character-select row confirmed: the session leaves for the character
// select, still in training.
TEST(BattleMenuInKd10, ATrainingSessionFromTheMainMenuHitsTheDummyAndLeavesForTheSelect) {
    kdtest::TempDir dir("kd10session");
    for (const char* archive : {"file00.bin", "file01.bin"})
        fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
    std::string script = Tap(100, "D") + Tap(120, "J") + Tap(300, "U") + Tap(500, "U") + Tap(700, "U") + "1000 D down; ";
    for (long f = 1010; f < 1600; f += 12) script += Tap(f, "U");
    script += "1600 D up; " + Tap(1700, "Enter");
    for (long f = 1800; f < 1840; f += 10) script += Tap(f, "S");  // down to the character-select row
    script += Tap(1860, "J") + Tap(1920, "A") + Tap(1940, "J");      // confirm it, then Yes
    plat::ProcessOptions options;
    options.workingDirectory = dir.Path();
    options.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"KD10_DEBUG", "1"},
                           {"KD10_SCREENSHOT_DIR", dir.Path()}, {"KD10_QUIT_AFTER_FRAMES", "2100"},
                           {"KD10_MENU_START", "1"},             {"KD10_INPUT", script},
                           {"KD10_SCREENSHOT_FRAMES", "1690"},   {"KD10_DRAW_SHOTS_ONLY", "1"},
                           {"KD10_WAIT_LOADS", "1"},             {"KD10_SEED", "1"},
                           {"KD10_FRAME_LIMIT", "0"}};
    GameRun run;
    run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
    run.log = run.result.err + run.result.out;
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("main menu result 6: mode 9, next sequence 7")) << run.log;
    const long battle = run.FrameOfLine("sequence 11 (", 0);
    ASSERT_GT(battle, 0) << run.log;
    ASSERT_LT(battle, 1000) << "the session's battle before the punches\n" << run.log;
    EXPECT_GT(run.FrameOfLine("pause menu: closed, result 2", 0), 1940) << run.log;
    const long select = run.FrameOfLine("sequence 7 (", 1);
    EXPECT_GT(select, 1940) << "the session leaves for the character select\n" << run.log;
    EXPECT_GT(run.FrameOfLine("character select shown, mode 9", 1), select) << "still in training\n" << run.log;
    // Before the pause: the player's life bar full, the dummy's far shorter.
    kdtest::Picture shot;
    ASSERT_TRUE(shot.Load(dir.File("frame_1690.png")));
    const int mine = shot.Count(160, 62, 565, 76, 100), dummy = shot.Count(715, 62, 1120, 76, 100);
    EXPECT_GT(mine, 2000) << "the player's bar";
    EXPECT_LT(dummy * 10, mine * 8) << "the dummy's bar, shortened by the hits";
}

// The story row's first scene, paused with Start: the story kind's window
// centred with its two rows (the cursor on the resume row), and the
// completion line right-aligned at 100 pixels from the right edge, 190
// above the bottom.
TEST(BattleMenuInKd10, TheStorySceneShowsTheStoryPauseMenuWithItsCompletionLine) {
    kdtest::TempDir dir("kd10storypause");
    for (const char* archive : {"file00.bin", "file01.bin"})
        fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
    plat::ProcessOptions options;
    options.workingDirectory = dir.Path();
    options.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"KD10_DEBUG", "1"},
                           {"KD10_SCREENSHOT_DIR", dir.Path()}, {"KD10_MENU_START", "1"},
                           {"KD10_WAIT_LOADS", "1"},           {"KD10_DRAW_SHOTS_ONLY", "1"},
                           {"KD10_SEED", "1"},                 {"KD10_QUIT_AFTER_FRAMES", "700"},
                           {"KD10_INPUT", "100 S tap; 120 J tap; 300 U tap; 640 Enter tap"},
                           {"KD10_SCREENSHOT_FRAMES", "690"}};
    kdtest::GameRun run;
    run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
    run.log = run.result.err + run.result.out;
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const long scene = run.FrameOf(25);
    ASSERT_GT(scene, 0) << run.log;
    ASSERT_LT(scene, 600) << "the scene runs before Start\n" << run.log;
    EXPECT_EQ(640, run.FrameOfLine("pause menu: open on device 0")) << run.log;

    Picture p;
    ASSERT_TRUE(p.Load(dir.File("frame_690.png"))) << run.log;
    // The frame's sides, found from the middle outwards: the drawn town
    // behind the window has gold-coloured walls of its own.
    int left = -1, right = -1;
    for (int x = 640; x > 300 && left < 0; --x)
        for (int y = 330; y < 380 && left < 0; ++y)
            if (p.Gold(x, y)) left = x;
    for (int x = 640; x < 980 && right < 0; ++x)
        for (int y = 330; y < 380 && right < 0; ++y)
            if (p.Gold(x, y)) right = x;
    EXPECT_NEAR(640, (left + right) / 2, 4) << "the window is centred: " << left << " to " << right;
    EXPECT_GT(right - left, 200);
    EXPECT_GE(p.MaxGrey(560, 352, 720, 377), 191) << "the cursor on the resume row";
    EXPECT_LT(p.MaxGrey(560, 382, 720, 402), 160) << "the main-menu row unselected";
    EXPECT_GE(p.TextRows(560, 352, 720, 402, 100, 8), 12) << "both labels in the kit's glyphs";
    // "COMPLETION :  0.0%" ends at x 1180 (1280 - 100) on the line at y 578.
    EXPECT_GE(p.TextRows(1030, 572, 1185, 600, 150, 8), 6) << "the completion line";
    int last = -1;
    // The line's white, not the cream walls of the town behind it.
    for (int x = 1150; x < 1200; ++x)
        for (int y = 572; y < 600; ++y)
            if (p.Luma(x, y) > 200 && p.MaxGrey(x, y, x + 1, y + 1) > 200) last = x;
    EXPECT_NEAR(1178, last, 4) << "right-aligned at 100 pixels from the edge";
}

// Training in English and in German: the practice read-outs (damage, bonus
// and hits, each "label first/best") are labelled in the game's language.
// German's longer "TREFFER" pushes the hits row's numbers right of where
// English's "HITS" leaves them.
TEST(BattleMenuInKd10, TrainingReadOutsAreLabelledInTheGamesLanguage) {
    struct Row {
        int right = -1, count = 0;
        int below = 0;  // height of the read-outs' text under side 0's name plate (ends at y 192)
    };
    auto hitsRow = [](int language) {
        kdtest::TempDir dir(language == 1 ? "kd10readouts_eng" : "kd10readouts_ger");
        for (const char* archive : {"file00.bin", "file01.bin"})
            fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
        common::SettingRecord record = common::DefaultSettingRecord();
        record.textLanguage = static_cast<uint8_t>(language);
        const common::SettingBytes settings = common::EncodeSettingRecord(record);
        dir.Write("setting.cfg", std::vector<uint8_t>(settings.begin(), settings.end()));
        plat::ProcessOptions options;
        options.workingDirectory = dir.Path();
        options.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"KD10_DEBUG", "1"},
                               {"KD10_SCREENSHOT_DIR", dir.Path()}, {"KD10_QUIT_AFTER_FRAMES", "420"},
                               {"KD10_BATTLE", "9 0 1 9"},           {"KD10_SCREENSHOT_FRAMES", "410"},
                               {"KD10_DRAW_SHOTS_ONLY", "1"},        {"KD10_WAIT_LOADS", "1"}};
        const plat::ProcessResult result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
        EXPECT_EQ(0, result.exitStatus) << result.err;
        kdtest::Picture p;
        Row row;
        if (!p.Load(dir.File("frame_410.png"))) return row;
        // Side 0's read-outs, 24 pixels apart from y 215 under the name
        // plate; the hits row third.
        const kdtest::Picture::Bright b = p.BrightIn(30, 256, 300, 274, 180);
        row.right = b.box[2], row.count = b.count;
        const kdtest::Picture::Bright all = p.BrightIn(30, 198, 300, 300, 180);
        row.below = all.count > 0 ? all.box[3] - all.box[1] : 0;
        return row;
    };
    const Row english = hitsRow(1), german = hitsRow(2);
    ASSERT_GT(english.count, 20) << "the hits row is drawn";
    ASSERT_GT(german.count, 20);
    EXPECT_GT(german.right, english.right + 12) << "TREFFER is longer than HITS";
    EXPECT_GE(english.below, 2 * 24) << "all three rows clear of the name plate";
}

}  // namespace
