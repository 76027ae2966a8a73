// kd10 headless with pushed keys: the gallery's movie in a game folder that
// has every opening movie but the German one, played in German. The movie
// cannot open, so the gallery gives it up and shows the extras page again,
// where the keys still work and lead out to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/SettingFile.h"
#include "tests/support/Kd10Run.h"

namespace fs = std::filesystem;

namespace {

class GalleryInKd10 : public kdtest::Kd10Fixture {};

TEST_F(GalleryInKd10, WithoutTheLanguagesMovieTheExtrasPageComesBack) {
    const fs::path movies = fs::path(KD10_GAME_DIR) / "data" / "movie";
    const fs::path here = fs::path(dir_.Path()) / "data" / "movie";
    fs::create_directories(here);
    int linked = 0;
    for (const auto& e : fs::directory_iterator(movies)) {
        if (e.path().filename() == "opening_ger.wmv") continue;
        fs::create_symlink(e.path(), here / e.path().filename());
        ++linked;
    }
    ASSERT_GE(linked, 2) << "the sample movies";
    ASSERT_TRUE(fs::exists(here / "opening_eng.wmv"));
    common::SettingRecord record = common::DefaultSettingRecord();
    record.textLanguage = 2;
    const common::SettingBytes bytes = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // The gallery (page 1, row 8), down to the extras, in, and confirm the
    // movie; once the page is back, right to the arcade roll's tile, then
    // back twice.
    constexpr long kShot = 420, kHelpShot = 290;  // as in the shot list below
    const std::string input =
        "100 D tap; 110 S tap; 120 S tap; 140 J tap; 300 S tap; 320 J tap; 340 J tap; 400 D tap; "
        "440 K tap; 470 K tap";
    const kdtest::GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", input},
                                     {"KD10_QUIT_AFTER_FRAMES", "620"},
                                     {"KD10_SCREENSHOT_FRAMES", "290,420"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("kd10: message table ger")) << run.log;
    EXPECT_TRUE(run.Has("opening_ger.wmv cannot be played")) << run.log;
    EXPECT_FALSE(run.Has("shown at 640 x 384")) << "no movie plays\n" << run.log;
    const long done = run.FrameOfLine("the gallery is done");
    ASSERT_GT(done, 470) << "the keys work again after the failed movie\n" << run.log;
    EXPECT_NE(std::string::npos, run.log.find(": sequence 21 (", run.log.find("the gallery is done"))) << run.log;

    // The extras page again, its frame moved to the second tile.
    kdtest::Picture p;
    ASSERT_TRUE(p.Load(Shot(kShot))) << run.log;
    EXPECT_TRUE(p.Near(360, 215, 0x283C78, 24)) << "the movie's tile";
    EXPECT_TRUE(p.Near(545, 215, 0x6A2C30, 24)) << "the arcade roll's tile";
    EXPECT_TRUE(p.Near(730, 215, 0x2C5A34, 24)) << "the story roll's tile";
    EXPECT_GT(p.Count(515, 190, 525, 310, 150), 40) << "the frame beside the second tile";

    // On the first page the help bar names its keys: player 1's confirm and
    // back caps at its right end (back last, at the edge), each after its
    // word.
    kdtest::Picture first;
    ASSERT_TRUE(first.Load(Shot(kHelpShot))) << run.log;
    EXPECT_GT(first.Count(1170, 630, 1240, 696, 200), 150) << "the back key's cap";
    EXPECT_GT(first.Count(950, 630, 1165, 696, 200), 300) << "the confirm key's cap and the back word";
    EXPECT_GE(first.TextRows(1100, 638, 1172, 656, 180, 4), 3) << "the back guide's word";
    // The category plates' words (44 high, centred at y 300, 370 and 440)
    // stand on their middles, as many rows of letters above as below.
    for (int centre : {300, 370, 440}) {
        EXPECT_GE(first.TextRows(40, centre - 20, 290, centre, 150, 4), 4) << "upper half of the plate at " << centre;
        EXPECT_GE(first.TextRows(40, centre, 290, centre + 20, 150, 4), 4) << "lower half of the plate at " << centre;
    }
}

// The extras page's arcade roll, which the gallery plays without an
// ending picture: its credit plates rise centred over a backdrop of its own
// that no panel of the gallery's page veils, and the closing plate stands
// whole inside the screen.
TEST_F(GalleryInKd10, TheArcadeRollStandsCentredOverItsBackdrop) {
    const std::string input =
        "100 D tap; 110 S tap; 120 S tap; 140 J tap; 300 S tap; 320 J tap; 340 D tap; 360 J tap";
    const kdtest::GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", input},
                                     {"KD10_QUIT_AFTER_FRAMES", "1255"},
                                     {"KD10_SCREENSHOT_FRAMES", "700,1250"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    kdtest::Picture credits, closing;
    ASSERT_TRUE(credits.Load(Shot(700))) << run.log;
    ASSERT_TRUE(closing.Load(Shot(1250))) << run.log;
    const auto gold = [](const uint8_t* p) { return p[0] > 90 && p[0] > p[2] + 40 && p[1] > p[2] + 20; };
    EXPECT_GT(closing.Count(400, 50, 1200, 64, gold), 400) << "the backdrop's rule";
    EXPECT_GT(closing.Count(90, 50, 320, 64, gold), 100) << "the rule's left end, under no panel of the page";
    // The credit plates' text either side of the centre, none far right.
    const kdtest::Picture::Bright plates = credits.BrightIn(0, 80, 1280, 700, 200);
    ASSERT_GT(plates.count, 500) << run.log;
    EXPECT_NEAR(640, (plates.box[0] + plates.box[2]) / 2, 40) << "the credits centred";
    // "THANK YOU FOR PLAYING": whole, centred, clear of the right edge.
    const kdtest::Picture::Bright thanks = closing.BrightIn(0, 340, 1280, 430, 200);
    ASSERT_GT(thanks.count, 1000) << run.log;
    EXPECT_NEAR(640, (thanks.box[0] + thanks.box[2]) / 2, 40);
    EXPECT_LT(thanks.box[2], 1100) << "the plate's end inside the screen";
}

}  // namespace
