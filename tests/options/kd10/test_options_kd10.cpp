// kd10 headless with pushed keys: the main menu's option row opens the
// option screen; auto-save is switched on, the BGM volume goes from 75 down
// to 60 and backing out twice closes the screen with a save, which writes
// save.dat with 60 in its options block; opening and closing again without
// a change asks for no save. The sound group is pictured on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/GameOptions.h"
#include "records/SaveImage.h"
#include "platform/Process.h"
#include "tests/support/Kd10Run.h"

namespace fs = std::filesystem;

namespace {

using kdtest::Picture;

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

TEST(OptionsInKd10, BgmVolumeDownToSixtyIsSavedAndAnUnchangedCloseAsksForNoSave) {
    kdtest::TempDir dir("kd10options");
    for (const char* archive : {"file00.bin", "file01.bin"})
        fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
    std::string script;
    // Page 1 of the main menu, down to its last row, the options.
    script += Tap(100, "D") + Tap(110, "S") + Tap(120, "S") + Tap(130, "S") + Tap(140, "S") + Tap(160, "J");
    // Down to the save row and in; down to auto-save, on, and back out.
    script += Tap(200, "S") + Tap(210, "S") + Tap(220, "S") + Tap(230, "S") + Tap(245, "J");
    script += Tap(280, "S") + Tap(290, "S") + Tap(300, "D") + Tap(315, "K");
    // Up to the sound row and in; fifteen steps left on the BGM volume.
    script += Tap(350, "W") + Tap(360, "W") + Tap(375, "J");
    for (int k = 0; k < 15; ++k) script += Tap(410 + 6 * k, "A");
    constexpr long kShot = 505;
    // Back to the top group, back out of the screen; later open and close
    // it again without a change.
    script += Tap(520, "K") + Tap(550, "K") + Tap(640, "J") + Tap(700, "K");
    plat::ProcessOptions options;
    options.workingDirectory = dir.Path();
    options.environment = {{"SDL_VIDEODRIVER", "offscreen"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"KD10_DEBUG", "1"},
                           {"KD10_MENU_START", "1"},
                           {"KD10_INPUT", script},
                           {"KD10_QUIT_AFTER_FRAMES", "780"},
                           {"KD10_SCREENSHOT_FRAMES", std::to_string(kShot)},
                           {"KD10_SCREENSHOT_DIR", dir.Path()},
                           // The keys count frames from the start: each frame
                           // waits for its loads, so the menu is up on the same
                           // frame however busy the machine; only the shot and
                           // the frame before it are drawn (the group's title
                           // shows from the second frame it is drawn).
                           {"KD10_WAIT_LOADS", "1"},
                           {"KD10_DRAW_SHOTS_ONLY", "1"},
                           {"KD10_DRAW_LEAD", "1"}};
    const plat::ProcessResult result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
    const std::string log = result.err + result.out;
    ASSERT_EQ(0, result.exitStatus) << log;
    const size_t opened = log.find("options: opened");
    ASSERT_NE(std::string::npos, opened) << log;
    const size_t saved = log.find("options: closed, save", opened);
    ASSERT_NE(std::string::npos, saved) << "auto-save switched on and the volume changed\n" << log;
    const size_t again = log.find("options: opened", saved);
    ASSERT_NE(std::string::npos, again) << log;
    EXPECT_NE(std::string::npos, log.find("options: closed, no save", again))
        << "nothing changed while auto-save was on\n" << log;

    // save.dat was written during the run, with 60 in its options block.
    std::ifstream in(dir.File("save/save.dat"), std::ios::binary);
    ASSERT_TRUE(in) << log;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(SaveLayout::kSize, bytes.size());
    GameOptions stored;
    stored.Unpack(bytes.data() + SaveLayout::kOptions);
    EXPECT_EQ(60, stored.sound.bgmVolume);
    EXPECT_EQ(1, stored.system.AutoSave());
    EXPECT_EQ(75, stored.sound.seVolume);

    // The sound group: its content 800 x 420 at (640, 370), the arrows
    // beside the BGM volume's value on the first row (y 190), the labels in
    // dark letters of the kit's glyphs down the left.
    Picture p;
    ASSERT_TRUE(p.Load(dir.File("frame_" + std::to_string(kShot) + ".png"))) << log;
    ASSERT_EQ(1280, p.w);
    const int ground = p.Luma(640, 560);
    EXPECT_GT(ground, 110) << "the window's light ground inside the content";
    EXPECT_GT(p.Count(920, 175, 960, 205, 200), 15) << "left arrow before the value";
    EXPECT_GT(p.Count(985, 175, 1020, 205, 200), 15) << "right arrow after the value";
    for (int row = 1; row < 10; ++row) {
        if (row == 3 || row == 4 || row == 6 || row == 7) continue;  // tests refused on a dummy device
        const int y = 190 + 40 * row;
        EXPECT_GE(p.DarkTextRows(295, y - 10, 520, y + 10, 90), 4) << "label of row " << row;
    }
    EXPECT_GE(p.DarkTextRows(930, 190 + 40 - 10, 985, 190 + 40 + 10, 90, 3), 3) << "the voice volume's 75";
    // The group's title in light letters on the band above the window.
    EXPECT_GT(p.Count(560, 44, 720, 70, 220), 60) << "the title \"SOUND\" on its band";
    // The main menu's right-hand labels (x 720, rows from y 260) lie under
    // the window's translucent ground: they are put away while it is open,
    // so the ground there is plain.
    EXPECT_EQ(0, p.Count(700, 255, 800, 455, ground + 10)) << "main-menu labels show through the option window";
    // The row's help on the bar under the window, in bright letters over
    // the bar's dark ground rather than under it.
    EXPECT_GE(p.TextRows(90, 622, 600, 645, 180, 8), 4) << "the help line, bright";
    // At the bar's right end the keys that work on a volume row, as caps of
    // player 1's bindings over the bar's ground: A and D change the value,
    // K goes back (the back cap last, at the edge).
    EXPECT_GT(p.Count(1170, 630, 1240, 696, 200), 150) << "the back key's cap";
    EXPECT_GT(p.Count(1010, 630, 1135, 696, 200), 350) << "the two value keys' caps";
    EXPECT_EQ(0, p.Count(1000, 671, 1240, 690, 200)) << "the caps stand inside the bar, clear of its frame";
    EXPECT_GE(p.TextRows(1136, 638, 1170, 656, 180, 4), 3) << "the back guide's word";
}

}  // namespace
