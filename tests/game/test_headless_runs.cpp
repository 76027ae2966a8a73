// kd10 run headless from start to quit: the screens' frame numbers, PNG
// screenshots of the logos, the title and the main menu with their texts,
// Start at the title, Escape with the save written, the main menu's rows,
// and a settings file that picks the window and language.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/SettingFile.h"
#include "platform/Process.h"
#include "platform/os.h"
#include "tests/support/Kd10Run.h"
#include "tools/kit/FighterLooks.h"
#include "tools/kit/GalleryArt.h"

namespace fs = std::filesystem;

namespace {

using kdtest::GameRun;
using kdtest::Picture;

class Kd10 : public kdtest::Kd10Fixture {
protected:
    GameRun Start(const Env& env) { return Run(env); }
    std::vector<std::string> SaveFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_.File("save"), ec)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

constexpr long kBootFrames = 3;      // the boot screen hands over on its fourth frame
constexpr long kLogoLoadFrames = 2;  // request, then build, when the loader keeps up
constexpr long kLoadSlack = 10;      // frames the loader may take longer under load
constexpr long kFadeIn = 30, kHold = 60, kDisplay = 240, kFadeOut = 30;
constexpr long kLogosStart = kBootFrames + kLogoLoadFrames;

// Frames from..from+count-1 as a screenshot list.
std::string FrameRange(long from, long count) {
    std::string list;
    for (long f = from; f < from + count; ++f) list += (list.empty() ? "" : ",") + std::to_string(f);
    return list;
}

// Frames from the main menu's first drawn frame to the end of its opening
// effect and the help line's typing.
constexpr long kMenuSettled = 110;
// The kit's main menu: labels of page 0 at x 330, page 1 at 720, rows 40
// apart from y 260; the highlight bar runs 90 px either side of a label.
constexpr int kLabelX = 330, kRightLabelX = 720, kRowY = 260, kRowStep = 40;

bool Gold(const Picture& p, int x, int y) {
    const uint8_t* c = p.Pixel(x, y);
    return c[0] > 140 && c[0] > c[1] && c[1] > c[2] && c[0] - c[2] > 60;
}

void ExpectMainMenuPageZero(const Picture& picture, const std::string& what) {
    ASSERT_EQ(1280, picture.w) << what;
    // The gold bar left of row 0's label, and none beside the other rows.
    const uint8_t* bar = picture.Pixel(kLabelX - 40, kRowY + 14);
    EXPECT_TRUE(Gold(picture, kLabelX - 40, kRowY + 14))
        << "the highlight on row 0, " << what << ": " << int(bar[0]) << " " << int(bar[1]) << " " << int(bar[2]);
    for (int row = 1; row < 6; ++row)
        EXPECT_FALSE(Gold(picture, kLabelX - 40, kRowY + kRowStep * row + 14)) << "row " << row << ", " << what;
    for (int row = 0; row < 6; ++row)
        EXPECT_GE(picture.TextRows(kLabelX - 4, kRowY + kRowStep * row, kLabelX + 150, kRowY + kRowStep * row + 30,
                                   180, 4),
                  8)
            << "the label of row " << row << ", " << what;
    for (int row = 0; row < 5; ++row)
        EXPECT_GE(picture.TextRows(kRightLabelX - 4, kRowY + kRowStep * row, kRightLabelX + 150,
                                   kRowY + kRowStep * row + 30, 180, 4),
                  8)
            << "the label of row " << row + 6 << ", " << what;
    EXPECT_GE(picture.TextRows(180, 624, 520, 642, 150, 8), 5) << "the help line, " << what;
}

// The leftmost column of light text in the band of a row's label.
int LabelLeft(const Picture& p, int row) {
    for (int x = 200; x < 640; ++x)
        for (int y = kRowY + kRowStep * row + 2; y < kRowY + kRowStep * row + 28; ++y)
            if (p.Luma(x, y) > 200) return x;
    return -1;
}

}  // namespace

TEST_F(Kd10, BootLogosOpeningTitleByFrame) {
    // The logos start once the loader has their files, which a loaded
    // machine may delay by a few frames: shoot every candidate frame and
    // pick the ones that match the frame the run reports.
    const long midFadeOffset = kFadeIn / 2 - 1;  // the 15th of 30 fade-in frames
    const long holdOffset = kFadeIn + kHold / 2;
    const std::string shots = FrameRange(kLogosStart + midFadeOffset, kLoadSlack) + "," +
                              FrameRange(kLogosStart + holdOffset, kLoadSlack);
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", "1100"}, {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_TRUE(run.result.started) << run.result.error;
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_EQ(0, run.FrameOf(0)) << run.log;
    EXPECT_EQ(kBootFrames, run.FrameOf(2)) << "the logos follow the boot screen";
    const long built = run.FrameOfLine("logos built");
    ASSERT_GE(built, kLogosStart - 1) << run.log;
    ASSERT_LT(built, kLogosStart - 1 + kLoadSlack) << "the logo files took too long\n" << run.log;
    const long logosStart = built + 1;
    const long perLogo = kFadeIn + kHold + kDisplay + kFadeOut;
    EXPECT_EQ(360, perLogo);
    EXPECT_EQ(logosStart + 2 * perLogo, run.FrameOf(3)) << "720 frames of logos with no input\n" << run.log;
    EXPECT_GT(run.FrameOf(4), run.FrameOf(3)) << "the title follows the opening";
    EXPECT_FALSE(run.Has("ostrel.dds not found")) << run.log;
    const long midFade = logosStart + midFadeOffset, hold = logosStart + holdOffset;

    Picture full, half;
    ASSERT_TRUE(full.Load(Shot(hold))) << Shot(hold);
    ASSERT_TRUE(half.Load(Shot(midFade))) << Shot(midFade);
    ASSERT_EQ(1280, full.w) << "screenshots are the 1280 x 768 frame";
    ASSERT_EQ(768, full.h);
    const auto box = full.BrightBox(24);
    ASSERT_GE(box[0], 0) << "the logo shows";
    EXPECT_NEAR(640, (box[0] + box[2] + 1) / 2.0, 2.0) << "centred across";
    EXPECT_NEAR(384, (box[1] + box[3] + 1) / 2.0, 2.0) << "centred down";
    const int cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    const double ratio = static_cast<double>(half.Luma(cx, cy)) / std::max(1, full.Luma(cx, cy));
    // Frame 15 of 30: colour and alpha are both trunc(0.5 x 255), so the
    // blended logo shows at (127 / 255) squared of its full level.
    const double level = 127.0 / 255.0;
    EXPECT_NEAR(level * level, ratio, 0.03) << "half-way through the 30-frame fade-in";

    // The first logo: its maker's name dark on a light card, the name above
    // the middle and a line of smaller text below it.
    EXPECT_GT(full.Luma(640, 384), 180) << "a light card";
    EXPECT_GE(full.TextRows(440, 300, 840, 380, 128), 20) << "the maker's name";
    EXPECT_GE(full.TextRows(500, 415, 780, 445, 128), 8) << "the line under it";
    EXPECT_EQ(0, full.TextRows(440, 372, 840, 390, 128, 2)) << "the middle of the card is plain";
}

TEST_F(Kd10, StartAtTheTitleThenEscapeWritesTheSave) {
    // With no input the title waits 360 frames after its fade-in, so a shot
    // near the end of the probe shows it.
    const long titleShot = 1090;
    // Forty frames before it the cockpit's blinking prompt is lit.
    const long promptShot = titleShot - 40;
    const GameRun probe = Start({{"KD10_QUIT_AFTER_FRAMES", "1100"},
                                 {"KD10_SCREENSHOT_FRAMES", std::to_string(promptShot) + "," + std::to_string(titleShot)}});
    ASSERT_EQ(0, probe.result.exitStatus) << probe.log;
    const long title = probe.FrameOf(4);
    ASSERT_GT(title, 0) << probe.log;
    ASSERT_LT(title, titleShot - 90) << "the title came too late for its shot\n" << probe.log;
    EXPECT_FALSE(probe.Has("title_eng.dds not found")) << probe.log;
    {
        Picture picture;
        ASSERT_TRUE(picture.Load(Shot(titleShot)));
        EXPECT_GE(picture.BrightBox(24)[0], 0) << "the title shows once its fade-in is over";
        // Light on dark: the game's name across the upper half, the keys to
        // press below (the blinking prompt over them is the cockpit's).
        EXPECT_GE(picture.TextRows(100, 190, 1180, 330, 128), 60) << "the game's name";
        EXPECT_GE(picture.TextRows(400, 625, 880, 655, 128), 10) << "the keys to press";
        EXPECT_EQ(0, picture.TextRows(0, 470, 1280, 540, 128, 2)) << "a plain field between";
        EXPECT_EQ(0u, picture.KeyCapRims(400, 570, 880, 612).size()) << "the prompt's key blinks with its words";
        // Lit, the prompt names the key: player 1's Enter on a cap after it.
        ASSERT_TRUE(picture.Load(Shot(promptShot)));
        const auto cap = picture.KeyCapRims(400, 570, 880, 612);
        ASSERT_EQ(1u, cap.size()) << "the prompt's key";
        EXPECT_GE(cap[0].second, 32) << "ENTER on a wide cap";
        EXPECT_GE(picture.TextRows(cap[0].first - 110, 584, cap[0].first - 4, 598, 160, 8), 6) << "PRESS START";
    }
    fs::remove_all(dir_.File("save"));

    // The opening plays in real time, so the title's first frame moves with
    // the machine's load: Start is tapped every 20 frames over a wide window
    // and the taps before the title's fade-in has ended do nothing. It is
    // player 2's Start (numpad Enter, code 156): Enter also confirms in the
    // main menu and would lead on into a mode.
    std::string script;
    for (long f = title + 60; f <= title + 600; f += 20) script += std::to_string(f) + " 156 tap; ";
    const long quit = title + 700;
    script += std::to_string(quit) + " Esc tap";
    // Shots between the taps, from where the main menu has settled when the
    // first tap that counts leads on (it shows 80 frames after the title)
    // to two taps' worth after it.
    constexpr long kShotStep = 40;
    const long firstShot = title + 190, lastShot = title + 270;
    std::string shots;
    for (long f = firstShot; f <= lastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start({{"KD10_INPUT", script}, {"KD10_QUIT_AFTER_FRAMES", "5000"},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << "Escape quits with 0\n" << run.log;
    const long runTitle = run.FrameOf(4);
    ASSERT_GT(runTitle, 0) << run.log;
    const long menu = run.FrameOf(21);
    ASSERT_GT(menu, runTitle) << "a Start press at the title leads on\n" << run.log;
    EXPECT_LE(menu, title + 600 + 40) << "Start leads on to the main menu after the title's fade-out";
    EXPECT_FALSE(run.Has("sequence 21 (main menu) is not built")) << "the real main menu, not a placeholder";
    const long shown = run.FrameOfLine("main menu shown");
    ASSERT_GE(shown, menu) << run.log;
    {
        // Once its opening effect is over: the first row lit, the first
        // page's six labels and the help line in the kit's glyphs.
        long shot = firstShot;
        while (shot < shown + kMenuSettled) shot += kShotStep;
        ASSERT_LE(shot, lastShot) << "a shot inside the main menu";
        Picture picture;
        ASSERT_TRUE(picture.Load(Shot(shot))) << Shot(shot);
        ExpectMainMenuPageZero(picture, "frame " + std::to_string(shot));
    }
    EXPECT_TRUE(run.Has("kd10: " + std::to_string(quit) + " frames")) << "Escape ends the run within its frame";

    const std::vector<std::string> files = SaveFiles();
    ASSERT_EQ(2u, files.size()) << "save.dat and one backup";
    EXPECT_EQ("save.dat", files[1]);
    EXPECT_EQ(65868u, fs::file_size(dir_.File("save/save.dat")));
    EXPECT_EQ(65868u, fs::file_size(dir_.File("save/" + files[0])));

}

// The main menu straight after the boot (KD10_MENU_START), shot once its
// opening is over: the same bytes under the 1280 x 720 and 1366 x 768
// windows, and in German the page-0 labels sit 30 px further left.
TEST_F(Kd10, TheMainMenuIsTheSameInBothWindowsAndShiftsItsLabelsInGerman) {
    // The menu shows at frame 5 once its loads are served; a frame or two
    // later when they are slow, so each run is pictured at the same number
    // of frames after the menu showed, from shots around that frame.
    constexpr long kAfterShown = kMenuSettled + 10, kFirstShot = 123, kLastShot = 128;
    std::string shots;
    for (long f = kFirstShot; f <= kLastShot; ++f) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    struct Setup {
        uint8_t resolution, language;
    };
    const Setup setups[3] = {{0, 1}, {2, 1}, {0, 2}};
    Picture pictures[3];
    std::vector<char> bytes[3];
    for (int i = 0; i < 3; ++i) {
        common::SettingRecord record = common::DefaultSettingRecord();
        record.resolution = setups[i].resolution;
        record.textLanguage = setups[i].language;
        const common::SettingBytes settings = common::EncodeSettingRecord(record);
        dir_.Write("setting.cfg", std::vector<uint8_t>(settings.begin(), settings.end()));
        for (long f = kFirstShot; f <= kLastShot; ++f) fs::remove(Shot(f));
        const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLastShot + 1)},
                                   {"KD10_SCREENSHOT_FRAMES", shots}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        const long shown = run.FrameOfLine("main menu shown");
        ASSERT_GE(shown, 0) << run.log;
        const long shot = shown + kAfterShown;
        ASSERT_LE(shot, kLastShot) << "the menu came late\n" << run.log;
        ASSERT_GE(shot, kFirstShot) << run.log;
        ASSERT_TRUE(pictures[i].Load(Shot(shot)));
        std::ifstream in(Shot(shot), std::ios::binary);
        bytes[i].assign(std::istreambuf_iterator<char>(in), {});
    }
    ExpectMainMenuPageZero(pictures[0], "1280 x 720");
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the frame does not depend on the window";
    const int english = LabelLeft(pictures[0], 0), german = LabelLeft(pictures[2], 0);
    ASSERT_GT(english, 0);
    EXPECT_EQ(english - 30, german) << "row 0's label in German";
    EXPECT_GE(pictures[2].TextRows(kLabelX - 34, kRowY, kLabelX + 120, kRowY + 30, 180, 4), 8);
}

// Down twice and confirm on the menu device: versus (mode 7) on the
// character select, where side 0 steps from its route's fighter to the
// sample fighter and both take it (the second in colour 1), then the stage
// select, then the battle and its loading intermission. Player 1 then walks
// up and punches while player 2 stands: player 1 wins the match, his first
// win in a row, and the pair is back on the character select.
TEST_F(Kd10, DownTwiceAndConfirmPlaysVersusWithTheSampleFighters) {
    const std::string hashFile = dir_.File("hash.txt");
    // The last confirm skips the intermission once it has faded in.
    std::string script = "100 S tap; 110 S tap; 130 J tap; 300 D tap; 310 U tap; 320 71 tap; 500 U tap; 760 J tap; "
                         "900 D down; ";
    for (long f = 920; f < 4400; f += 12) script += std::to_string(f) + " U tap; ";
    script += "4400 D up";
    const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", script},
                               {"KD10_QUIT_AFTER_FRAMES", "4600"}, {"KD10_BATTLE_HASH", hashFile}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("main menu result 2: mode 7, next sequence 7")) << run.log;
    EXPECT_TRUE(run.Has("main menu leaves with row 2, the music stopped")) << run.log;
    const long select = run.FrameOf(7);
    ASSERT_GT(select, 130) << run.log;
    EXPECT_TRUE(run.Has("side 0 chose fighter 0, colour 0")) << run.log;
    EXPECT_TRUE(run.Has("side 1 chose fighter 0, colour 1")) << run.log;
    EXPECT_TRUE(run.Has("stage select chose 0: stage 0")) << run.log;
    EXPECT_GT(run.FrameOf(11), select + 300) << "the battle follows the stage select\n" << run.log;
    EXPECT_GT(run.FrameOf(10), 0) << "with its loading intermission";
    long battleFrames = 0;
    std::ifstream in(hashFile);
    for (std::string line; std::getline(in, line);) ++battleFrames;
    EXPECT_GT(battleFrames, 0) << "the battle ran\n" << run.log;
    const size_t battleAt = run.log.find(": sequence 11 (");
    ASSERT_NE(std::string::npos, battleAt) << run.log;
    EXPECT_TRUE(run.Has("versus match won by side 0, 1 wins in a row")) << run.log;
    EXPECT_NE(std::string::npos, run.log.find(": sequence 7 (", battleAt)) << "back to the select\n" << run.log;
}

// Up from the first row wraps to the quit row; confirming it ends the game
// with code 0 long before the frame limit.
TEST_F(Kd10, TheQuitRowEndsTheGameWithZero) {
    const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", "100 W tap; 120 J tap"},
                               {"KD10_QUIT_AFTER_FRAMES", "900"}, {"KD10_DRAW_SHOTS_ONLY", "1"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("main menu result 5: ")) << run.log;
    EXPECT_TRUE(run.Has("next sequence 4")) << run.log;
    EXPECT_FALSE(run.Has("kd10: 900 frames")) << "the quit request ends the run\n" << run.log;
}

// Right flips to page 1 (row 6), three times down is row 9: online matching,
// with the menu's music playing on.
TEST_F(Kd10, TheOnlineRowLeadsToMatchingWithTheMusicKept) {
    const GameRun run = Start({{"KD10_MENU_START", "1"},
                               {"KD10_INPUT", "100 D tap; 110 S tap; 120 S tap; 130 S tap; 150 J tap"},
                               {"KD10_QUIT_AFTER_FRAMES", "260"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("main menu result 9: ")) << run.log;
    EXPECT_TRUE(run.Has("next sequence 28")) << run.log;
    EXPECT_TRUE(run.Has("main menu leaves with row 9, the music kept")) << run.log;
    EXPECT_GT(run.FrameOf(28), 150) << run.log;
}

TEST_F(Kd10, SettingsPickTheWindowAndTheLanguage) {
    common::SettingRecord record = common::DefaultSettingRecord();
    record.resolution = 2;
    record.textLanguage = 1;
    const common::SettingBytes bytes = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", "10"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("kd10: client 1366 x 768")) << run.log;
    EXPECT_TRUE(run.Has("kd10: message table eng")) << run.log;

    record.resolution = 9;  // no such entry: the default window
    const common::SettingBytes odd = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(odd.begin(), odd.end()));
    const GameRun again = Start({{"KD10_QUIT_AFTER_FRAMES", "10"}});
    ASSERT_EQ(0, again.result.exitStatus) << again.log;
    EXPECT_TRUE(again.Has("kd10: client 1280 x 720")) << again.log;
}

// The resident particle pack is read, checked and built at game start.
TEST_F(Kd10, LoadsTheParticlePack) {
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", "30"}});
    ASSERT_TRUE(run.result.started) << run.result.error;
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("particle pack: 577 records, 1 animations")) << run.log;
    EXPECT_FALSE(run.Has("particle pack: table refused")) << run.log;
    EXPECT_FALSE(run.Has("particle effect could not be made")) << run.log;
}

// Player 2 on the first controller, which is pulled out once the title is
// up: the information box slides in with notice 341 (the controller is
// gone), a framed window with a line of text, and leaves again. Without any
// controller nothing is lost, so nothing is shown.
TEST_F(Kd10, APulledOutPadShowsItsNoticeAtTheTitle) {
    common::SettingRecord record = common::DefaultSettingRecord();
    record.players[1].device = common::DeviceByteForJoystick(0);
    const common::SettingBytes bytes = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    constexpr long kUnplug = 800, kShot = kUnplug + 60, kGone = kUnplug + 260;
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kGone + 1)},
                               {"KD10_PAD_UNPLUG", std::to_string(kUnplug)},
                               {"KD10_SCREENSHOT_FRAMES", std::to_string(kUnplug - 1) + "," + std::to_string(kShot) +
                                                              "," + std::to_string(kGone)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const long title = run.FrameOf(4);
    ASSERT_GT(title, 0) << run.log;
    ASSERT_LT(title, kUnplug) << "the title is up when the pad goes";
    Picture before, shown, after;
    ASSERT_TRUE(before.Load(Shot(kUnplug - 1)));
    ASSERT_TRUE(shown.Load(Shot(kShot)));
    ASSERT_TRUE(after.Load(Shot(kGone)));
    // Side 0's box at the upper left: its frame over the title's dark
    // field, and the start of the notice's line ("Controller disconnected")
    // left of the title's first letter.
    constexpr int kFrameX = 78, kFrameY = 170;
    EXPECT_GT(shown.Luma(kFrameX, kFrameY), before.Luma(kFrameX, kFrameY) + 40) << "the box's frame";
    EXPECT_EQ(0, before.TextRows(94, 186, 128, 214, 110, 4)) << "no text there before";
    EXPECT_GE(shown.TextRows(94, 186, 128, 214, 110, 4), 3) << "the notice's text";
    EXPECT_NEAR(before.Luma(kFrameX, kFrameY), after.Luma(kFrameX, kFrameY), 8) << "the box has left";
    EXPECT_EQ(0, after.TextRows(94, 186, 128, 214, 110, 4));
}

// The menus' window skin comes from the packed sample data at game start.
TEST_F(Kd10, LoadsTheWindowSkin) {
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", "10"}});
    ASSERT_TRUE(run.result.started) << run.result.error;
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("window skin data/common/window/window.bin, 23 pieces")) << run.log;
    EXPECT_FALSE(run.Has("windows draw without frames")) << run.log;
}

// The window's first frame goes out before the resident data and the
// menus' skin are loaded, not after them with the boot screen's.
TEST_F(Kd10, TheFirstFrameIsShownBeforeTheStartUpLoads) {
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", "2"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const size_t shown = run.log.find("first frame drawn at ");
    ASSERT_NE(std::string::npos, shown) << run.log;
    EXPECT_EQ(shown, run.log.rfind("first frame drawn at ")) << "said once\n" << run.log;
    for (const char* later : {"particle pack: 577 records", "window skin data/common/window/window.bin",
                              "(boot)"}) {
        const size_t at = run.log.find(later);
        ASSERT_NE(std::string::npos, at) << later << "\n" << run.log;
        EXPECT_LT(shown, at) << later << "\n" << run.log;
    }
}

// The title's attract count of 360 frames leads to the demo battle.
TEST_F(Kd10, TheTitleStartsTheDemoBattle) {
    // The title shows from frame 743 and waits until 1077 (the demo starts at
    // 1137): shots over that wait and one either side.
    constexpr long kFirstShot = 780, kLastShot = 1100, kShotStep = 40, kQuit = 2000;
    std::string shots;
    for (long f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    // The demo's fight, shot every 20 frames around 300 frames into it (its
    // battle starts at frame 1490, after the intermission's full time).
    constexpr long kDemoShotStep = 20, kFirstDemoShot = 1740, kLastDemoShot = 1860;
    for (long f = kFirstDemoShot; f <= kLastDemoShot; f += kDemoShotStep) shots += "," + std::to_string(f);
    const std::string hashFile = dir_.File("demo_hash.txt");
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                               {"KD10_SCREENSHOT_FRAMES", shots},
                               {"KD10_BATTLE_HASH", hashFile}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const long title = run.FrameOf(4);
    const long demo = run.FrameOf(5);
    ASSERT_GT(title, 0) << run.log;
    ASSERT_GT(demo, 0) << run.log;
    // The cockpit's prompt under the title's middle, 70 frames of every 100.
    int prompts = 0, shown = 0;
    for (long f = kFirstShot; f <= kLastShot; f += kShotStep) {
        if (f < title + 2 * kFadeIn || f > demo - 2 * kFadeOut) continue;
        Picture shot;
        if (!shot.Load(Shot(f))) continue;
        ++shown;
        prompts += shot.TextRows(540, 570, 740, 600, 128) >= 6;
    }
    ASSERT_GE(shown, 5) << "shots of the waiting title";
    EXPECT_GE(prompts, shown / 2) << "the cockpit's prompt on the title";
    // The title's load and fade-in, 360 counted frames, then its fade-out.
    EXPECT_GE(demo - title, 360 + kFadeOut / 2);
    EXPECT_LE(demo - title, 360 + 2 * kFadeIn + kFadeOut + kLoadSlack);
    EXPECT_GT(run.FrameOf(10), 0) << "the loading intermission in front of the battle";
    // The debug log of the title's wait and of the demo's fight tells
    // changes, not frames: no line comes back frame after frame.
    std::map<std::string, int> lines;
    for (size_t at = 0, end; at < run.log.size(); at = end + 1) {
        end = run.log.find('\n', at);
        if (end == std::string::npos) end = run.log.size();
        ++lines[run.log.substr(at, end - at)];
    }
    for (const auto& [line, count] : lines) EXPECT_LT(count, 60) << "printed " << count << " times: " << line;

    // 300 frames into the demo's battle (the hash file counts them from its
    // intro), both fighters are on the stage: the skin of two figures' heads
    // and hands, below the HUD. The demo draws its pair and the computer
    // steers both, so where they stand is not fixed: the figures are found
    // as runs of columns holding skin.
    long battleFrames = 0;
    std::ifstream in(hashFile);
    for (std::string line; std::getline(in, line);) ++battleFrames;
    const long shot = (kQuit - battleFrames + 300 + kDemoShotStep - 1) / kDemoShotStep * kDemoShotStep;
    ASSERT_GE(shot, kFirstDemoShot) << "the demo's battle started early: " << battleFrames << " frames";
    ASSERT_LE(shot, kLastDemoShot) << "the demo's battle started late: " << battleFrames << " frames";
    Picture picture;
    ASSERT_TRUE(picture.Load(Shot(shot))) << Shot(shot);
    // Every class's own skin; the HUD's two portrait boxes (their busts
    // are painted in it too) do not count.
    std::vector<uint32_t> skins;
    for (int c = 0; c < kit::kLooks; ++c) skins.push_back(kit::LookOf(c).skin);
    // The battle's speed lines blend white into the stage's green in thin
    // streaks that pass through the paler skins' shades: skin counts where
    // a 3x3 block of pixels all holds one class's skin, as on a face or a hand.
    const auto near = [&](int x, int y, uint32_t s) {
        if (x < 0 || y < 0 || x >= picture.w || y >= picture.h) return false;
        if (y < 195 && (x < 185 || x >= picture.w - 185)) return false;
        return picture.Near(x, y, s, 6);
    };
    const auto solid = [&](int x, int y) {
        return std::any_of(skins.begin(), skins.end(), [&](uint32_t s) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!near(x + dx, y + dy, s)) return false;
            return true;
        });
    };
    std::vector<uint8_t> blocks(size_t(picture.w) * size_t(picture.h), 0);
    for (int y = 1; y + 1 < picture.h; ++y)
        for (int x = 1; x + 1 < picture.w; ++x) blocks[size_t(y) * size_t(picture.w) + size_t(x)] = solid(x, y);
    const auto isSkin = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int bx = x + dx, by = y + dy;
                if (bx >= 0 && by >= 0 && bx < picture.w && by < picture.h &&
                    blocks[size_t(by) * size_t(picture.w) + size_t(bx)])
                    return true;
            }
        return false;
    };
    int skin = 0, top = picture.h;
    std::vector<int> columns(size_t(picture.w), 0);
    for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x)
            if (isSkin(x, y)) ++skin, ++columns[size_t(x)], top = std::min(top, y);
    EXPECT_GE(skin, 1200) << "two fighters' heads and hands";
    EXPECT_GE(top, 200) << "standing on the floor, under the HUD";
    // A figure's head is a run of skin columns; two figures give two runs
    // unless they overlap on screen.
    int runs = 0, widest = 0;
    for (int x = 0, run = 0; x <= picture.w; ++x) {
        const bool on = x < picture.w && columns[size_t(x)] >= 8;
        if (on) ++run;
        if (!on && run > 0) ++runs, widest = std::max(widest, run), run = 0;
    }
    EXPECT_GE(runs, 1) << "a figure on the stage";
    EXPECT_LE(widest, 400) << "figures, not a field of skin colour";
}

// A battle from KD10_BATTLE plays the same frames whatever the window: its
// seed is fixed, and the fighters' screen clamp works in the render space.
TEST_F(Kd10, ABattleFromTheEnvironmentHashesTheSameAtTwoResolutions) {
    // The first size drawn every sixteenth frame up to the end of the frames
    // compared (a picture taken of each), the second drawn only at its first
    // frame: neither the size nor the drawing changes the battle.
    std::vector<std::string> hashes[2];
    const int resolutions[2] = {0, 2};
    std::string drawn;
    for (int f = 16; f <= 240; f += 16) drawn += (drawn.empty() ? "" : ",") + std::to_string(f);
    const std::string shots[2] = {drawn, ""};
    for (int i = 0; i < 2; ++i) {
        common::SettingRecord record = common::DefaultSettingRecord();
        record.resolution = resolutions[i];
        const common::SettingBytes bytes = common::EncodeSettingRecord(record);
        dir_.Write("setting.cfg", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        const std::string hashFile = dir_.File("hash" + std::to_string(i) + ".txt");
        const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", "320"},
                                   {"KD10_BATTLE", "5 0 0 0"},
                                   {"KD10_BATTLE_HASH", hashFile},
                                   {"KD10_SCREENSHOT_FRAMES", shots[i]}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        // The boot's follower is the battle, with its loading intermission.
        EXPECT_GT(run.FrameOf(10), 0) << run.log;
        std::ifstream in(hashFile);
        for (std::string line; std::getline(in, line);) hashes[i].push_back(line);
    }
    // The intro, the fight's start and a couple of seconds of the computer's play.
    for (int i = 0; i < 2; ++i) ASSERT_GE(hashes[i].size(), 220u) << i;
    for (size_t f = 0; f < 220; ++f) ASSERT_EQ(hashes[0][f], hashes[1][f]) << "frame " << f;
}

// The battle draws both fighters into the render space: once the fight's
// fade-in is over, a standing figure on each side of the screen's middle, on
// the dark field of the darkness stage, with open floor between them.
// The sample pair, then the last roster index against the boss (who shares
// index 10's files under a script and model of its own).
class Kd10Pair : public Kd10, public ::testing::WithParamInterface<const char*> {};

TEST_P(Kd10Pair, ABattleFromTheEnvironmentShowsBothFighters) {
    // The loader sets the battle's first frame, so shots are taken over a
    // range and the one 300 battle frames in (the hash file counts them) is
    // checked: the intro's dimming is over by then.
    // The battle starts at frame 27, so the shot is frame 330.
    constexpr long kQuit = 360, kFirstShot = 310, kShotStep = 10, kIntoBattle = 300;
    std::string shots;
    for (long f = kFirstShot; f < kQuit; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const std::string hashFile = dir_.File("hash.txt");
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                               {"KD10_BATTLE", std::string("5 ") + GetParam() + " 9"},
                               {"KD10_BATTLE_HASH", hashFile},
                               {"KD10_SCREENSHOT_FRAMES", shots},
                               {"KD10_DRAW_SHOTS_ONLY", "1"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_GT(run.FrameOf(10), 0) << "the battle's loading intermission\n" << run.log;
    long battleFrames = 0;
    std::ifstream in(hashFile);
    for (std::string line; std::getline(in, line);) ++battleFrames;
    const long start = kQuit - battleFrames;
    long shot = kFirstShot;
    while (shot < start + kIntoBattle) shot += kShotStep;
    ASSERT_LT(shot, kQuit) << "the battle started late, at frame " << start;
    Picture picture;
    ASSERT_TRUE(picture.Load(Shot(shot))) << Shot(shot);
    ASSERT_EQ(1280, picture.w);
    ASSERT_EQ(768, picture.h);
    for (auto [x, y] : {std::pair{10, 10}, std::pair{1270, 10}, std::pair{10, 758}, std::pair{1270, 758}})
        EXPECT_LT(picture.Luma(x, y), 24) << "a dark field at " << x << ", " << y;
    // The fighters stand 20 units apart around the floor's middle; the
    // camera frames both in the lower middle of the screen.
    // Above the HUD's magic gauges.
    constexpr int kTop = 250, kBottom = 680, kThreshold = 40;
    const Picture::Bright left = picture.BrightIn(0, kTop, 640, kBottom, kThreshold);
    const Picture::Bright right = picture.BrightIn(640, kTop, 1280, kBottom, kThreshold);
    // The boss burns: its flame aura trails behind it, wider than a figure.
    const bool boss = std::string(GetParam()).ends_with(" 14");
    for (const auto* side : {&left, &right}) {
        const char* name = side == &left ? "left" : "right";
        EXPECT_GE(side->count, 3000) << "a fighter on the " << name;
        ASSERT_GE(side->box[0], 0) << name;
        EXPECT_GE(side->box[3] - side->box[1], 150) << "a standing figure on the " << name;
        EXPECT_LE(side->box[2] - side->box[0], boss && side == &right ? 640 : 250)
            << "one figure, not a field, on the " << name;
    }
    if (boss) {
        int fire = 0;
        for (int y = kTop; y < kBottom; ++y)
            for (int x = 640; x < 1280; ++x) {
                const uint8_t* p = picture.Pixel(x, y);
                fire += p[0] > 200 && p[0] > p[2] + 60 ? 1 : 0;
            }
        EXPECT_GE(fire, 2000) << "the boss's burning aura";
    }
    EXPECT_LT(left.box[2], 640 - 20) << "the left fighter keeps to its half";
    EXPECT_GT(right.box[0], 640 + 20) << "the right fighter keeps to its half";
    EXPECT_EQ(0, picture.BrightIn(left.box[2] + 5, kTop, right.box[0] - 5, kBottom, kThreshold).count)
        << "open floor between the two";
}

INSTANTIATE_TEST_SUITE_P(RosterPairs, Kd10Pair, ::testing::Values("0 1", "13 14"));

// The left player's attack buttons in turn during a battle from KD10_BATTLE:
// the standing attacks' trails show, the flame's red-orange among them (no
// fighter part and nothing of the dark stage is that colour).
TEST_F(Kd10, ABattleFromTheEnvironmentShowsTheAttacksTrails) {
    // The trail of the first attacks that swing through the stand-in's
    // height, about frames 400 to 430: shots over those and a few either side.
    constexpr long kQuit = 450, kFirstShot = 384, kShotStep = 6;
    std::string script, shots;
    const char* const buttons[] = {"U", "J", "I", "K"};
    for (long f = 250, k = 0; f < kQuit; f += 30, ++k) script += std::to_string(f) + " " + buttons[k % 4] + " tap;";
    for (long f = kFirstShot; f < kQuit; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                               {"KD10_BATTLE", "5 0 1 9"},
                               {"KD10_INPUT", script},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    int best = 0;
    long bestShot = 0;
    for (long f = kFirstShot; f < kQuit; f += kShotStep) {
        Picture picture;
        if (!picture.Load(Shot(f))) continue;
        int flame = 0;
        for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
            const int r = picture.rgb[i], g = picture.rgb[i + 1], b = picture.rgb[i + 2];
            if (r > 180 && b < 90 && r > g + 60) ++flame;
        }
        if (flame > best) best = flame, bestShot = f;
    }
    EXPECT_GE(best, 150) << "a flame trail in some shot; the most red-orange, " << best << " pixels, in frame "
                         << bestShot;
}

// Yusya walks up to the stand-in and punches: each hit shows the common hit
// effects over the stage: the soft blue flash of effect 3 (a model adding its
// light, no flat box) and the hit spark's sprites.
TEST_F(Kd10, ABattleFromTheEnvironmentShowsTheHitEffects) {
    constexpr long kQuit = 372, kFirstShot = 348, kShotStep = 4;
    std::string script = "200 D down;330 D up;", shots;
    for (long f = 335; f < kQuit; f += 12) script += std::to_string(f) + " U tap;";  // 335, 347, 359
    for (long f = kFirstShot; f < kQuit; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                               {"KD10_BATTLE", "5 0 1 9"},
                               {"KD10_INPUT", script},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    int bestGlow = 0, bestSpot = 0, flat = 0;
    for (long f = kFirstShot; f < kQuit; f += kShotStep) {
        Picture picture;
        if (!picture.Load(Shot(f))) continue;
        int glow = 0, spot = 0;
        // Between the HUD's top and its gauges at the bottom.
        for (int y = 250; y < 660 && y < picture.h; ++y)
            for (int x = 0; x < picture.w; ++x) {
                const size_t i = (size_t(y) * size_t(picture.w) + size_t(x)) * 3;
                const int r = picture.rgb[i], g = picture.rgb[i + 1], b = picture.rgb[i + 2];
                if (b > 220 && g > 190 && r > 90 && r < 190) ++glow;         // the flash's blue light
                if (r > 235 && g > 235 && b > 200) ++spot;                // the hit spark's white heart
                // The flat light blue of a lit box, which the flash is not.
                flat += std::abs(r - 0x80) < 12 && std::abs(g - 0xE0) < 12 && b > 240;
            }
        bestGlow = std::max(bestGlow, glow);
        bestSpot = std::max(bestSpot, spot);
    }
    EXPECT_GE(bestGlow, 100) << "the hit's model effect in some shot";
    EXPECT_LT(flat, 40) << "the flash is soft light, not a flat box";
    EXPECT_GE(bestSpot, 30) << "the hit's spark in some shot";
}

// A battle on a stage shows the stage: the sky in the clear colour its script
// set, and its props in their colours left and right behind the fighters.
TEST_F(Kd10, BattlesShowTheirStage) {
    struct Case {
        int stage;
        uint32_t sky, propLeft, propRight;
    } cases[] = {
        {0, 0x0C0A28, 0xE0A040, 0x80C0FF},  // planet
        {6, 0x3C78BE, 0xA08060, 0xE0E0E0},  // ship
        {9, 0x080612, 0x24123A, 0x1C0E2C},  // darkness
    };
    constexpr long kQuit = 450, kShot = 440, kIntoBattle = 300;
    for (const Case& c : cases) {
        const std::string hashFile = dir_.File("hash" + std::to_string(c.stage) + ".txt");
        const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                                   {"KD10_BATTLE", "5 0 1 " + std::to_string(c.stage)},
                                   {"KD10_BATTLE_HASH", hashFile},
                                   {"KD10_SCREENSHOT_FRAMES", std::to_string(kShot)},
                                   {"KD10_DRAW_SHOTS_ONLY", "1"}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_FALSE(run.Has("did not build")) << run.log;
        long battleFrames = 0;
        std::ifstream in(hashFile);
        for (std::string line; std::getline(in, line);) ++battleFrames;
        ASSERT_GE(battleFrames - (kQuit - kShot), kIntoBattle) << "the battle started late";
        Picture picture;
        ASSERT_TRUE(picture.Load(Shot(kShot))) << Shot(kShot);
        // The corners the HUD leaves free.
        for (auto [x, y] : {std::pair{10, 10}, std::pair{1270, 100}})
            EXPECT_TRUE(picture.Near(x, y, c.sky, 3)) << "stage " << c.stage << ": the sky at " << x << ", " << y;
        EXPECT_TRUE(picture.Near(200, 360, c.propLeft, 12)) << "stage " << c.stage << ": the left prop";
        EXPECT_TRUE(picture.Near(1070, 330, c.propRight, 12)) << "stage " << c.stage << ": the right prop";
        // The figures standing about the stage (the ship's sailors in view)
        // are scenery, not the stark red of a bare test model.
        auto stark = [](const uint8_t* p) { return p[0] > 200 && p[1] < 50 && p[2] < 50; };
        EXPECT_LT(picture.Count(0, 200, picture.w, 660, stark), 20) << "stage " << c.stage << ": stark red";
    }
}

// The battle's HUD over the fight: player 1 walks in and punches, the life
// bars of both sides show, the right one with the red trail of a hit, the
// timer between them; the hits' sparks flash between the fighters.
TEST_F(Kd10, ABattleFromTheEnvironmentShowsTheHud) {
    // Attacks cut a walk short, so the walk comes first, then the punches;
    // a hit's trail fades within a few dozen frames, so the shots follow
    // the hits closely: the first hit's, from about frame 344, and a shot
    // either side of it.
    constexpr long kQuit = 384, kFirstShot = 340, kLastShot = 352, kShotStep = 4;
    std::string script = "200 D down; 330 D up";
    for (long f = 335; f < kQuit; f += 12) script += "; " + std::to_string(f) + " U tap";
    std::string shots;
    for (long f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                               {"KD10_BATTLE", "5 0 1 9"},
                               {"KD10_INPUT", script},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    int trails = 0, frames = 0, sparks = 0;
    for (long f = kFirstShot; f <= kLastShot; f += kShotStep) {
        Picture shot;
        ASSERT_TRUE(shot.Load(Shot(f))) << Shot(f);
        ++frames;
        const uint8_t* left = &shot.rgb[(static_cast<size_t>(69) * shot.w + 300) * 3];
        EXPECT_GT(left[1], 180) << "frame " << f << ": side 0's full bar";
        EXPECT_GT(left[2], 180) << "frame " << f << ": side 0's full bar";
        EXPECT_GE(shot.TextRows(600, 56, 680, 104, 128, 2), 20) << "frame " << f << ": the timer's digits";
        EXPECT_GE(shot.TextRows(940, 90, 1110, 120, 128, 4), 8) << "frame " << f << ": side 1's life number";
        bool red = false;
        for (int x = 716; x < 1140 && !red; ++x) {
            const uint8_t* p = &shot.rgb[(static_cast<size_t>(69) * shot.w + x) * 3];
            red = p[0] > 120 && p[1] < 60 && p[2] < 60;
        }
        trails += red;
        // The hit's spark between the two fighters: its white heart and ring
        // (nothing else there is that white).
        int white = 0;
        for (int y = 300; y < 560; ++y)
            for (int x = 440; x < 840; ++x) {
                const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.w + x) * 3];
                white += p[0] > 235 && p[1] > 235 && p[2] > 200;
            }
        sparks = std::max(sparks, white);
    }
    EXPECT_GE(trails, 1) << "the red trail of a hit on side 1, in " << frames << " shots";
    EXPECT_GE(sparks, 100) << "a hit spark between the fighters in some shot";
}

// A battle from KD10_BATTLE announces its round and the fight: the calls in
// the log at their frames, and the gold "FIGHT!" across the middle of some
// shot, the strokes of its letters crossing the rows.
TEST_F(Kd10, ABattleFromTheEnvironmentAnnouncesTheRoundAndTheFight) {
    // The banner shows from about frame 220 to 270: shots over those and a
    // couple either side.
    constexpr long kQuit = 320, kFirstShot = 200, kLastShot = 290, kShotStep = 10;
    std::string shots;
    for (long f = kFirstShot; f <= kLastShot; f += kShotStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                               {"KD10_BATTLE", "5 0 1 9"},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("banner 39 part 0 frame 25 sound 122")) << "round 1's call\n" << run.log;
    EXPECT_TRUE(run.Has("banner 22 part 0 frame 0 sound 107")) << "the fight's call\n" << run.log;
    EXPECT_TRUE(run.Has("banner 22 part 0 frame 1 particle 137")) << "the fight's burst\n" << run.log;
    EXPECT_FALSE(run.Has("banner 22 part 1 ")) << "only part 0 sounds and bursts";
    const std::string blur = "banner 22 part 0 frame 1 blur 129";
    const size_t firstBlur = run.log.find(blur);
    ASSERT_NE(std::string::npos, firstBlur) << "the fight's echo blurs\n" << run.log;
    EXPECT_NE(std::string::npos, run.log.find(blur, firstBlur + blur.size())) << "two of them";
    int best = 0, bestRows = 0;
    for (long f = kFirstShot; f <= kLastShot; f += kShotStep) {
        Picture picture;
        if (!picture.Load(Shot(f))) continue;
        int gold = 0;
        for (int y = 300; y < 470; ++y)
            for (int x = 280; x < 1000; ++x) {
                const uint8_t* p = picture.Pixel(x, y);
                gold += p[0] > 220 && p[1] > 150 && p[1] < 215 && p[2] < 90;
            }
        if (gold > best) best = gold, bestRows = picture.TextRows(280, 300, 1000, 470, 128, 10);
    }
    EXPECT_GE(best, 20000) << "the gold letters of the fight banner in some shot";
    EXPECT_GE(bestRows, 60) << "rows crossing the letters' strokes";
}

// Time attack starts with a full gauge: Yusya enters 23623 + A and his super
// shows his cut-in sliding in at the lower right, his name in gold, and
// speed lines rushing out over the stage, where no shot before it has any.
TEST_F(Kd10, ASuperInABattleFromTheEnvironmentShowsItsCutInAndSpeedLines) {
    constexpr long kAt = 330, kQuit = 402, kFirstShot = 340, kShotStep = 6;
    const std::string script = std::to_string(kAt) + " S down;" + std::to_string(kAt + 4) + " D down;" +
                               std::to_string(kAt + 8) + " S up;" + std::to_string(kAt + 12) + " D up;" +
                               std::to_string(kAt + 12) + " S down;" + std::to_string(kAt + 16) + " D down;" +
                               std::to_string(kAt + 18) + " U tap;" + std::to_string(kAt + 22) + " S up;" +
                               std::to_string(kAt + 22) + " D up";
    // A shot before the super, then shots from its start (about frame 352)
    // over its cut-in, which shows until about 376.
    constexpr long kSuperShot = 352, kLastShot = 376;
    std::vector<long> frames = {kFirstShot};
    for (long f = kSuperShot; f <= kLastShot; f += kShotStep) frames.push_back(f);
    std::string shots;
    for (long f : frames) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    const GameRun run = Start({{"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                               {"KD10_BATTLE", "11 0 1 9"},
                               {"KD10_DRAW_SHOTS_ONLY", "1"},
                               {"KD10_INPUT", script},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    int bestGold = 0, bestLines = 0, linesBefore = 0;
    long goldShot = 0;
    for (long f : frames) {
        Picture picture;
        if (!picture.Load(Shot(f))) continue;
        int gold = 0, lines = 0;
        for (int y = 600; y < 740; ++y)
            for (int x = 840; x < 1280; ++x) {
                const uint8_t* p = picture.Pixel(x, y);
                gold += p[0] > 220 && p[1] > 170 && p[2] < 120;
            }
        // The stage's left edge and its sky between the props: dark greens
        // and browns, never near white.
        for (int y = 190; y < 420; ++y)
            for (int x = 0; x < 130; ++x) {
                const uint8_t* p = picture.Pixel(x, y);
                lines += p[0] > 150 && p[1] > 150 && p[2] > 150;
            }
        if (f < kAt + 16) linesBefore = std::max(linesBefore, lines);
        bestLines = std::max(bestLines, lines);
        if (gold > bestGold) bestGold = gold, goldShot = f;
    }
    EXPECT_GE(bestGold, 4000) << "the cut-in's gold name in the lower right; best shot " << goldShot;
    EXPECT_EQ(0, linesBefore) << "no lines before the super";
    EXPECT_GE(bestLines, 400) << "speed lines over the stage's edge";
}

// The gallery from the main menu (row 8, sequence 22) on a fresh save: the
// grid with "  2%", the pictures down to line 14, etc_51 at 1280 x 748,
// next to etc_52 at 1280 x 720, zoom held at 1.25, back to the grid scrolled
// to the picture, and out to the main menu again.
TEST_F(Kd10, TheGalleryShowsItsGridAndTheTwoOpenPicturesAndLeavesToTheMainMenu) {
    std::string input = "100 D tap; 110 S tap; 120 S tap; 140 J tap; 300 J tap";
    long f = 320;
    for (int i = 0; i < 14; ++i, f += 10) input += "; " + std::to_string(f) + " S tap";
    for (int i = 0; i < 3; ++i, f += 10) input += "; " + std::to_string(f) + " D tap";
    input += "; 500 J tap; 650 O tap; 780 U down; 900 U up; 910 K tap; 1010 K tap; 1030 K tap";
    const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", input}, {"KD10_QUIT_AFTER_FRAMES", "1200"},
                               {"KD10_SCREENSHOT_FRAMES", "290,620,640,770,780,890,1000"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("next sequence 22")) << run.log;
    const long first = run.FrameOfLine("gallery picture 87 (etc_51.dds) shown at 1280 x 748");
    const long second = run.FrameOfLine("gallery picture 88 (etc_52.dds) shown at 1280 x 720");
    ASSERT_GT(first, 500) << run.log;
    ASSERT_GT(second, 650) << run.log;
    ASSERT_LT(first, 580) << "the fade-in ends before the shots";
    ASSERT_LT(second, 730) << run.log;
    EXPECT_TRUE(run.Has("gallery zoom 1.25")) << run.log;
    const long done = run.FrameOfLine("the gallery is done");
    ASSERT_GT(done, 1030) << run.log;
    const long menu = run.log.rfind(": sequence 21 (");
    ASSERT_NE(std::string::npos, menu) << run.log;
    EXPECT_GT(menu, run.log.find("the gallery is done")) << "back to the main menu";

    // The kit's drawn pictures of rows 87 and 88 (and row 88's thumbnail):
    // a shot shows one where most points of a grid over it match the
    // picture's own pixels at the place the view puts them (DXT1 blurs the
    // sharpest edges). screenY gives a picture row the screen row it shows on.
    auto shows = [](const Picture& shot, const kit::Picture& picture, auto screenY, int x0, int y0, int x1, int y1) {
        int points = 0, matching = 0;
        for (int y = y0; y < y1; y += 37)
            for (int x = x0; x < x1; x += 41) {
                const int sy = screenY(y);
                if (sy < 0 || sy >= shot.h || x >= shot.w) continue;
                ++points;
                matching += shot.Near(x, sy, picture.At(uint32_t(x), uint32_t(y)) & 0xFFFFFFu, 24);
            }
        return points > 0 && matching * 10 >= points * 8;
    };
    const kit::Picture row87 = kit::GalleryRowPicture(87), row88 = kit::GalleryRowPicture(88);
    Picture grid, etc51, etc52, zoomed, back;
    ASSERT_TRUE(grid.Load(Shot(290)));
    EXPECT_GE(grid.TextRows(110, 500, 230, 545, 180, 2), 4) << "the share under the category column";
    EXPECT_GE(grid.TextRows(90, 622, 400, 642, 150, 8), 4) << "the help line";
    EXPECT_TRUE(grid.Near(350, 212, 0x30343C, 16)) << "row 0 is locked";
    ASSERT_TRUE(etc51.Load(Shot(640)));
    EXPECT_TRUE(etc51.Near(640, 4, 0x000000, 8)) << "above a 748-line picture";
    EXPECT_TRUE(etc51.Near(640, 763, 0x000000, 8));
    EXPECT_TRUE(shows(etc51, row87, [](int y) { return y + 10; }, 0, 0, 1280, 748)) << "etc_51's drawn scene";
    ASSERT_TRUE(etc52.Load(Shot(770)));
    EXPECT_TRUE(etc52.Near(640, 20, 0x000000, 8)) << "above a 720-line picture";
    EXPECT_TRUE(etc52.Near(640, 750, 0x000000, 8));
    EXPECT_TRUE(shows(etc52, row88, [](int y) { return y + 24; }, 0, 0, 1280, 720)) << "etc_52's drawn scene";
    ASSERT_TRUE(zoomed.Load(Shot(890)));
    // At 1.25 about the screen's centre, along a column through it.
    auto zoomedAt = [&](int sy) { return row88.At(640, uint32_t(360 + (sy - 384) * 4 / 5)) & 0xFFFFFFu; };
    EXPECT_TRUE(zoomed.Near(640, 4, zoomedAt(4), 24)) << "zoomed past the screen's height";
    EXPECT_TRUE(zoomed.Near(640, 764, zoomedAt(764), 24));
    ASSERT_TRUE(back.Load(Shot(1000)));
    const kit::Picture thumb = kit::GalleryThumbnailPicture(88);
    EXPECT_TRUE(back.Near(350, 212, thumb.At(10, 10) & 0xFFFFFFu, 24)) << "the grid scrolled to row 88";
}

// The gallery's second page with the sample movies: the opening movie plays
// (the game's name in its cream letters), ends by itself back on the page,
// then the story staff roll, sped up by holding confirm, rolls its headings
// and names to its end, and the gallery leaves to the main menu.
TEST_F(Kd10, TheGalleryPlaysTheOpeningMovieAndTheStoryStaffRoll) {
    fs::create_symlink(fs::path(KD10_GAME_DIR) / "data", fs::path(dir_.Path()) / "data");
    const std::string input =
        "100 D tap; 110 S tap; 120 S tap; 140 J tap; 300 S tap; 320 J tap; 340 J tap; 600 D tap; 610 D tap; "
        "630 J tap; 700 J down; 1200 J up; 1450 K tap; 1480 K tap; 1500 K tap";
    const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", input}, {"KD10_QUIT_AFTER_FRAMES", "1600"},
                               {"KD10_SCREENSHOT_FRAMES", "400,430,460,760,800"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const long shown = run.FrameOfLine("gallery movie ");
    EXPECT_TRUE(run.Has("opening_eng.wmv shown at 640 x 384")) << run.log;
    const long over = run.FrameOfLine("the gallery movie is over");
    ASSERT_GT(shown, 340) << run.log;
    ASSERT_LT(shown, 420) << run.log;
    ASSERT_GT(over, shown) << run.log;
    ASSERT_LT(over, 600) << "back on the page before the cursor moves";
    const long rollOver = run.FrameOfLine("the story staff roll is over");
    ASSERT_GT(rollOver, 800) << run.log;
    ASSERT_LT(rollOver, 1450) << run.log;
    const long done = run.FrameOfLine("the gallery is done");
    ASSERT_GT(done, 1500) << run.log;
    EXPECT_NE(std::string::npos, run.log.find(": sequence 21 (", run.log.find("the gallery is done"))) << run.log;

    int cream = 0;
    for (long frame : {400L, 430L, 460L}) {
        Picture movie;
        if (!movie.Load(Shot(frame))) continue;
        int n = 0;
        for (int y = 240; y < 350; ++y)
            for (int x = 200; x < 1080; ++x) {
                const uint8_t* p = movie.Pixel(x, y);
                n += p[0] > 200 && p[1] > 190 && p[2] > 140 && p[0] > p[2] + 20;
            }
        cream = std::max(cream, n);
    }
    EXPECT_GE(cream, 3000) << "the game's name in the movie's frames";
    for (long frame : {760L, 800L}) {
        Picture roll;
        ASSERT_TRUE(roll.Load(Shot(frame)));
        EXPECT_GE(roll.TextRows(140, 0, 1140, 768, 180, 6), 40) << "lines of the roll at frame " << frame;
        int yellow = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 900; x < 1140; ++x) {
                const uint8_t* p = roll.Pixel(x, y);
                yellow += p[0] > 200 && p[1] > 200 && p[2] < 190;
            }
        EXPECT_GE(yellow, 100) << "names in pale yellow at frame " << frame;
    }
}

// A minute of a battle against the computer as a player hears it, through
// SDL's disk audio driver at the game's own pace, installed as a player has
// it (the music pack beside the archives): from the first sound on, no second
// is silent (the round calls, the stage music running on between rounds,
// lowered under the knock-out and raised again), and
// the whole minute sits near the mixer's level for music at the default
// volume, loud but not clipped.
TEST_F(Kd10, AMinuteOfABattleIsNeverSilentForASecond) {
    for (const char* loose : {"bgm.bin", "data"}) {
        std::error_code ec;
        fs::create_symlink(fs::path(KD10_GAME_DIR) / loose, dir_.File(loose), ec);
        ASSERT_FALSE(ec) << loose;
    }
    const std::string raw = dir_.File("sound.raw");
    const GameRun run = Start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw},
                               {"KD10_FRAME_LIMIT", "60"}, {"KD10_SLEEP_PACING", "1"},
                               {"KD10_BATTLE", "6 0 1 0"}, {"KD10_QUIT_AFTER_FRAMES", "3720"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_FALSE(run.Has("no music plays")) << run.log;
    // The second round starts inside the minute: its round call's banner.
    size_t rounds = 0;
    for (size_t at = run.log.find("banner 39 part 0 frame 5 "); at != std::string::npos;
         at = run.log.find("banner 39 part 0 frame 5 ", at + 1))
        ++rounds;
    EXPECT_GE(rounds, 2u) << "a round ended and the next began";
    // 16-bit stereo at 44.1 kHz.
    constexpr size_t kRate = 44100;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    const size_t frames = pcm.size() / 2;
    auto rms = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from * 2; i < to * 2; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
        return std::sqrt(sum / static_cast<double>(std::max<size_t>(1, (to - from) * 2)));
    };
    // The start: the loading's quiet until the first tenth of a second with sound.
    size_t first = 0;
    while (first + kRate / 10 <= frames && rms(first, first + kRate / 10) < 100.0) first += kRate / 10;
    ASSERT_GE(frames, first + 55 * kRate) << "most of a minute of sound after the first, from " << first;
    const size_t end = std::min(frames, first + 60 * kRate);
    for (size_t at = first; at + kRate <= end; at += kRate / 2)
        EXPECT_GT(rms(at, at + kRate), 60.0) << "a silent second from " << static_cast<double>(at - first) / kRate
                                              << " s";
    const double level = rms(first, end);
    EXPECT_GT(level, 500.0) << "about -36 dBFS or more";
    EXPECT_LT(level, 12000.0);
    size_t clipped = 0;
    for (size_t i = first * 2; i < end * 2; ++i) clipped += pcm[i] == 32767 || pcm[i] == -32768;
    EXPECT_LT(clipped, (end - first) / 100) << "clipped samples";
}
