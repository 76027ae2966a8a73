// kd10 headless: the notice shown by the start-up hook and handing over to
// the company logos; an arcade run from the main menu through the stage
// introduction into the intermission in front of its battle, with the
// screens' texts checked on the screenshots.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "records/GameOptions.h"
#include "records/SaveImage.h"
#include "common/SettingFile.h"
#include "platform/KeyCodes.h"
#include "platform/Process.h"
#include "tests/support/Kd10Run.h"

namespace fs = std::filesystem;

namespace {

using kdtest::GameRun;
using kdtest::Picture;

// The length of the top rim of the continue prompt's key cap, right of its
// plate (which ends at x 1116); 0 without a cap.
int PromptCapWidth(const Picture& p) {
    const auto caps = p.KeyCapRims(1116, 622, p.w, 640);
    return caps.size() == 1 ? caps[0].second : 0;
}

class ArcadeKd10 : public kdtest::Kd10Fixture {
protected:
    ArcadeKd10() : Kd10Fixture("arcadekd10") {}
    GameRun Start(Env env) {
        env.insert(env.begin(), {"KD10_FRAME_LIMIT", "0"});
        return Run(env);
    }
    // The same run under a 1280 x 720 and then a 1366 x 768 window: each
    // run's log and its shot at `frame` go to `check` (window 0 or 1), and
    // the two shots must be the same bytes.
    void UnderTwoWindows(const Env& env, long frame,
                         const std::function<void(int window, const GameRun&, const Picture&)>& check) {
        std::vector<uint8_t> bytes[2];
        for (int window = 0; window < 2; ++window) {
            SCOPED_TRACE(window == 0 ? "1280 x 720" : "1366 x 768");
            WriteWindowSetting(window);
            const GameRun run = Start(env);
            ASSERT_EQ(0, run.result.exitStatus) << run.log;
            EXPECT_TRUE(run.Has(window == 0 ? "client 1280 x 720" : "client 1366 x 768")) << run.log;
            Picture shot;
            ASSERT_TRUE(shot.Load(Shot(frame))) << run.log;
            std::ifstream in(Shot(frame), std::ios::binary);
            bytes[window].assign(std::istreambuf_iterator<char>(in), {});
            check(window, run, shot);
        }
        EXPECT_FALSE(bytes[0].empty());
        EXPECT_TRUE(bytes[0] == bytes[1]) << "the frame does not depend on the window";
    }
    // Window 0 is the default setting's 1280 x 720, window 1 the 1366 x 768
    // of resolution 2.
    void WriteWindowSetting(int window) {
        common::SettingRecord record = common::DefaultSettingRecord();
        record.resolution = window == 0 ? common::DefaultSettingRecord().resolution : 2;
        const common::SettingBytes setting = common::EncodeSettingRecord(record);
        dir_.Write("setting.cfg", std::vector<uint8_t>(setting.begin(), setting.end()));
    }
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

// From the notice on, by pushed keys only: Enter skips the first logo and
// leaves the title for the main menu; arcade, the select's fighter, the
// stage introduction and the intermission; then the player walks up and
// attacks until the computer side is beaten, and lets go: the win comment
// shows its title and quote, then the next stage introduction, the
// intermission with both names and the second battle follow, each on
// screen in letters.
TEST_F(ArcadeKd10, AWonBattleLeadsThroughTheWinCommentToTheNextBattle) {
    // The main menu shows at frame 980; the arcade keys count from there.
    constexpr long kMenu = 975;
    constexpr long kNotice = 90, kLogo = 250, kTitle = 940, kMainMenu = 1075, kSelect = 1300, kIntro = 1721,
                   kFaceOff = 1985, kFight = 3000;
    // The player walks up and attacks (D) every 12 frames
    // until the battle is over; keys at and after `letGo` are left out.
    const auto script = [&](long letGo) {
        std::string keys = "300 Enter tap; 960 Enter tap; ";
        for (const auto& [f, key] : {std::pair{100L, "J tap"}, {300L, "U tap"}, {1000L, "D down"}})
            keys += std::to_string(kMenu + f) + " " + key + "; ";
        for (long f = kMenu + 1020; f < std::min(letGo, kMenu + 6000); f += 12) keys += std::to_string(f) + " K tap; ";
        return keys + std::to_string(std::min(letGo, kMenu + 6000)) + " D up; ";
    };
    // How long the battle lasts follows the fighters and the computer's
    // play: a first run without shots finds the frame the win comment
    // comes at. The run is the same up to there whatever keys come later,
    // so the second run lets go at that frame and takes its shots.
    long commentFrame = -1;
    {
        const GameRun scout = Start({{"KD10_START_SEQUENCE", "1"}, {"KD10_INPUT", script(1L << 30)},
                                     {"KD10_QUIT_AFTER_FRAMES", std::to_string(kMenu + 6100)}});
        ASSERT_EQ(0, scout.result.exitStatus) << scout.log;
        commentFrame = scout.FrameOf(12);
        ASSERT_GT(commentFrame, scout.FrameOf(11)) << "the first battle ended\n" << scout.log;
        ASSERT_TRUE(scout.Has("win comment: side 0 (fighter 0) won,")) << "the first battle was won\n" << scout.log;
    }
    // The second half's checks, each wanted some frames after its screen's
    // start: the win comment 150 on, the next stage introduction (442
    // after the comment) 280 on, the intermission (896 after it) 160 on.
    // Each gets shots every 20 frames from 40 before to 60 after, for the
    // frames to move a little.
    constexpr long kStep = 20;
    const long kWanted[] = {commentFrame + 150, commentFrame + 442 + 280, commentFrame + 896 + 160};
    std::vector<long> windowShots;
    for (long wanted : kWanted)
        for (long f = wanted - 40; f <= wanted + 60; f += kStep) windowShots.push_back(f);
    const long kLastShot = windowShots.back();
    std::string shots;
    for (long f : {kNotice, kLogo, kTitle, kMainMenu, kSelect, kIntro, kFaceOff, kFight})
        shots += std::to_string(f) + ",";
    for (long f : windowShots) shots += std::to_string(f) + ",";
    shots.pop_back();
    const GameRun run = Start({{"KD10_START_SEQUENCE", "1"}, {"KD10_INPUT", script(commentFrame)},
                               {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLastShot + 5)},
                               {"KD10_SCREENSHOT_FRAMES", shots}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("the boot hands over to sequence 1")) << run.log;
    // Each screen is up at its shot, well inside its stay.
    EXPECT_GE(run.FrameOf(3), kLogo + 100) << "the logos at their shot\n" << run.log;
    EXPECT_LE(run.FrameOf(4), kTitle - 200) << "the title's fade-in over by its shot\n" << run.log;
    EXPECT_GE(run.FrameOf(21), kTitle + 20) << run.log;
    EXPECT_LE(run.FrameOf(21), kMainMenu - 90) << "the main menu settled by its shot\n" << run.log;
    EXPECT_LE(run.FrameOf(7), kSelect - 100) << run.log;
    EXPECT_GE(run.FrameOf(9), kSelect + 100) << run.log;
    EXPECT_LE(run.FrameOf(9), kIntro - 250) << run.log;
    // The first attack (kMenu + 1020) skips the intermission: its shot is
    // taken before, with side 0's side in.
    EXPECT_LE(run.FrameOf(10), kFaceOff - 80) << "side 0 in by the face-off's shot\n" << run.log;
    EXPECT_TRUE(run.Has("main menu result 0: mode 1, next sequence 7")) << run.log;
    {
        Picture shot;
        ASSERT_TRUE(shot.Load(Shot(kNotice)));
        EXPECT_GE(shot.TextRows(440, 190, 840, 245, 128, 8), 15) << "the notice's title";
        EXPECT_GE(shot.TextRows(340, 320, 940, 505, 128, 12), 50) << "the notice's text";
        ASSERT_TRUE(shot.Load(Shot(kLogo)));
        EXPECT_GE(shot.TextRows(440, 300, 840, 380, 128), 20) << "the first logo's maker";
        ASSERT_TRUE(shot.Load(Shot(kTitle)));
        EXPECT_GE(shot.TextRows(100, 190, 1180, 330, 128), 60) << "the game's name";
        // The cockpit's prompt, once (the picture keeps its band plain), and
        // the picture's line naming the keys under it.
        EXPECT_GE(shot.TextRows(540, 575, 740, 600, 128), 6) << "the press-Start prompt";
        EXPECT_LT(shot.TextRows(420, 575, 860, 625, 128), 15) << "no second, larger prompt";
        EXPECT_GE(shot.TextRows(400, 625, 880, 655, 128), 10) << "the keys to press";
        ASSERT_TRUE(shot.Load(Shot(kMainMenu)));
        EXPECT_GE(shot.TextRows(500, 90, 780, 130, 180, 8), 15) << "the main menu's title";
        EXPECT_GE(shot.TextRows(330, 300, 490, 490, 200, 4), 60) << "the main menu's rows";
        ASSERT_TRUE(shot.Load(Shot(kSelect)));
        EXPECT_GE(shot.TextRows(360, 40, 920, 80, 180, 8), 20) << "the select's title";
        EXPECT_GE(shot.TextRows(360, 200, 800, 630, 200, 4), 150) << "the fighters' cells";
        ASSERT_TRUE(shot.Load(Shot(kIntro)));
        EXPECT_GE(shot.TextRows(0, 0, shot.w, shot.h, 160, 8), 20) << "the stage introduction's texts";
        ASSERT_TRUE(shot.Load(Shot(kFaceOff)));
        EXPECT_GE(shot.TextRows(190, 555, 410, 590, 180, 8), 12) << "side 0's title line";
        EXPECT_GE(shot.TextRows(170, 600, 440, 670, 180, 4), 20) << "side 0's name in letters";
        ASSERT_TRUE(shot.Load(Shot(kFight)));
        EXPECT_GE(shot.TextRows(600, 55, 680, 105, 180, 4), 20) << "the battle's timer";
        EXPECT_GE(shot.TextRows(180, 90, 330, 120, 128, 4), 10) << "side 0's hit points";
    }
    const long firstBattle = run.FrameOf(11), comment = run.FrameOf(12);
    ASSERT_GT(firstBattle, 0) << run.log;
    ASSERT_GT(comment, firstBattle) << "the first battle was won\n" << run.log;
    EXPECT_EQ(commentFrame, comment) << "the same run as the first\n" << run.log;
    const size_t commentAt = run.log.find(": sequence 12 (");
    const auto after = [&](int id) -> long {
        const size_t at = run.log.find(": sequence " + std::to_string(id) + " (", commentAt);
        if (at == std::string::npos) return -1;
        return std::strtol(run.log.c_str() + run.log.rfind("kd10: frame ", at) + 12, nullptr, 10);
    };
    const long intro = after(9), intermission = after(10), secondBattle = after(11);
    ASSERT_GT(intro, comment) << "the next stage introduction\n" << run.log;
    ASSERT_GE(secondBattle, intro + 420) << run.log;
    EXPECT_EQ(secondBattle, intermission) << "the intermission goes in front of the second battle\n" << run.log;
    // The first shot at or after the frame, which must be one of its window's.
    const auto shotAfter = [&](long frame) {
        const auto f = std::lower_bound(windowShots.begin(), windowShots.end(), frame);
        return f == windowShots.end() || *f >= frame + kStep ? -1L : *f;
    };
    const long commentShot = shotAfter(comment + 150), introShot = shotAfter(intro + 280),
               nextShot = shotAfter(intermission + 160);
    ASSERT_GT(commentShot, 0) << "no shot 150 frames into the win comment at " << comment << "\n" << run.log;
    ASSERT_GT(introShot, 0) << "no shot 280 frames into the stage introduction at " << intro << "\n" << run.log;
    ASSERT_GT(nextShot, 0) << "no shot 160 frames into the intermission at " << intermission << "\n" << run.log;
    ASSERT_LT(commentShot, intro) << "the win comment left before its shot\n" << run.log;
    Picture shot;
    ASSERT_TRUE(shot.Load(Shot(commentShot)));
    EXPECT_GE(shot.TextRows(450, 45, 830, 135, 160, 8), 25) << "the win comment's title";
    EXPECT_GE(shot.TextRows(535, 410, 790, 440, 160, 8), 8) << "the winner's picture caption";
    EXPECT_GE(shot.TextRows(150, 525, 1130, 555, 128, 8), 6) << "the quote";
    ASSERT_TRUE(shot.Load(Shot(introShot)));
    EXPECT_GE(shot.TextRows(0, 0, shot.w, shot.h, 160, 8), 20) << "the stage introduction's texts";
    ASSERT_TRUE(shot.Load(Shot(nextShot)));
    EXPECT_GE(shot.TextRows(170, 600, 440, 670, 180, 4), 20) << "side 0's name in letters";
    EXPECT_GE(shot.TextRows(850, 600, 1120, 670, 180, 4), 20) << "side 1's name in letters";
}

// The whole arcade run as a player meets it, by pushed keys only, with the
// options a player may set for a short run (one round a battle, the
// opponents at the lowest level, the highest damage): the player walks up
// and attacks (C) through the route; the final battle follows the eighth at
// once (no win comment between them). The final opponent is hurt only by a
// heated-up fighter: a player who heats up (8) in the final between the
// blows wins it, and its win comment, with him as the winner quoting his line at
// the final opponent, leads to the ending, never to game over, and on to
// the ranking; a player who never heats up loses it, and its win comment
// names the final opponent the winner with his quote at the player, then
// game over and the ranking follow. The game is installed as a player has
// it (the settings file, the loose files beside the archives): no file the
// whole run asks for is missing.
TEST_F(ArcadeKd10, TheArcadeRunsFinalBattleWonLeadsToTheEndingAndLostToGameOver) {
    WriteWindowSetting(0);
    for (const char* loose : {"bgm.bin", "data"}) fs::create_symlink(fs::path(KD10_GAME_DIR) / loose, dir_.File(loose));
    GetGameOptions().SetDefaults();
    GetGameOptions().rules.difficulty = 0;
    GetGameOptions().rules.damageLevel = 4;
    GetGameOptions().rules.computerRounds = 0;
    struct Case {
        bool heatUp;
        int after;           // the sequence after the final's win comment
        const char* winner;  // its debug line: fighter 0 against character 14
    };
    // The run goes the same way up to the final whatever keys follow: the
    // run that never heats up finds the frame at which the final starts, and
    // the other heats up from there.
    long finalStart = -1;
    for (const Case& c : {Case{false, 16, "win comment: side 1 (fighter 14) won against the player, quote 210\n"},
                          Case{true, 17, "win comment: side 0 (fighter 0) won, quote 14\n"}}) {
        SCOPED_TRACE(c.heatUp ? "heating up: won" : "never heating up: lost");
        if (c.heatUp) {
            ASSERT_GT(finalStart, 0) << "the final was found";
        }
        fs::remove_all(dir_.File("save"));
        fs::create_directories(dir_.File("save"));
        ASSERT_EQ(1, WriteSaveFile(dir_.File("save/save.dat")));
        // The ranking comes by frame 19000.
        constexpr long kQuit = 36000;
        std::string script = "100 J tap; 300 U tap; 1000 D down; ";
        // A blow every 8 frames keeps the computer under pressure: with
        // wider gaps it gets in between the blows and wins on the way. C
        // mostly; throws (7) into the second battle, against Hime, whom C
        // alone loses to; B around the fourth battle's end, through the
        // sixth and the final; D through the seventh.
        const auto button = [](long f) {
            if (f >= 3300 && f < 4300) return "7";
            if (f >= 14300 && f < 16100) return "K";
            return (f >= 9300 && f < 10710) || (f >= 12500 && f < 17000) ? "J" : "I";
        };
        for (long f = 1020; f < kQuit - 20; f += 8) {
            const bool final = c.heatUp && f >= finalStart;
            // In the final: a blow every step, whose landed hits fill the
            // heat gauge, and heating up (8) between the blows once it is full.
            script += std::to_string(f) + " " + button(f) + " tap; ";
            if (final) script += std::to_string(f + 4) + " 8 tap; ";
        }
        const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", script},
                                   {"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        // The battles, the win comments, game over, the ending and the
        // ranking in the order they came.
        std::vector<int> ids;
        std::string order;
        for (size_t at = run.log.find(": sequence "); at != std::string::npos;
             at = run.log.find(": sequence ", at + 1)) {
            const int id = std::atoi(run.log.c_str() + at + 11);
            if (id != 11 && id != 12 && id != 16 && id != 17 && id != 6) continue;
            ids.push_back(id);
            order += std::to_string(id) + "@" +
                     std::to_string(std::strtol(run.log.c_str() + run.log.rfind("kd10: frame ", at) + 12, nullptr, 10)) +
                     " ";
        }
        SCOPED_TRACE(order);
        if (!c.heatUp) {
            size_t battles = 0;
            for (size_t at = run.log.find(": sequence 11 ("); at != std::string::npos && finalStart < 0;
                 at = run.log.find(": sequence 11 (", at + 1))
                if (++battles == 9)
                    finalStart = std::strtol(run.log.c_str() + run.log.rfind("kd10: frame ", at) + 12, nullptr, 10);
        }
        // Seven battles each with its win comment, the eighth, the final
        // battle at once after it, its win comment, then the ending or game
        // over, and the ranking.
        std::vector<int> wanted;
        for (int b = 0; b < 7; ++b) wanted.insert(wanted.end(), {11, 12});
        wanted.insert(wanted.end(), {11, 11, 12, c.after, 6});
        ASSERT_GE(ids.size(), wanted.size());
        EXPECT_EQ(wanted, std::vector<int>(ids.begin(), ids.begin() + static_cast<long>(wanted.size())));
        EXPECT_TRUE(run.Has(c.winner));
        size_t against = 0;
        for (size_t at = run.log.find("won against the player"); at != std::string::npos;
             at = run.log.find("won against the player", at + 1))
            ++against;
        EXPECT_EQ(c.heatUp ? 0u : 1u, against) << "the player won every battle before the final";
        for (const char* missing : {"not found", "not loaded", "cannot open"}) {
            const size_t at = run.log.find(missing);
            if (at == std::string::npos) continue;
            const size_t from = run.log.rfind('\n', at) + 1;
            ADD_FAILURE() << "a missing file: " << run.log.substr(from, run.log.find('\n', at) - from);
        }
    }
    GetGameOptions().SetDefaults();
}

// The arcade run from the main menu into its first battle, the player
// walking up and punching: the battle's per-frame hash is the same under
// a 1280 x 720 and a 1366 x 768 window, from its first frame on.
TEST_F(ArcadeKd10, AnArcadeRunHashesTheSameUnderTwoWindows) {
    std::string script = "100 J tap; 300 U tap; 1000 D down; ";
    for (long f = 1020; f < 1560; f += 12) script += std::to_string(f) + " U tap; ";
    script += "1560 D up";
    std::vector<std::string> hashes[2];
    for (int window = 0; window < 2; ++window) {
        SCOPED_TRACE(window == 0 ? "1280 x 720" : "1366 x 768");
        WriteWindowSetting(window);
        const std::string hashFile = dir_.File("hash" + std::to_string(window) + ".txt");
        const GameRun run = Start({{"KD10_MENU_START", "1"}, {"KD10_INPUT", script},
                                   {"KD10_QUIT_AFTER_FRAMES", "1600"}, {"KD10_SCREENSHOT_FRAMES", "1590"},
                                   {"KD10_BATTLE_HASH", hashFile}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_TRUE(run.Has(window == 0 ? "client 1280 x 720" : "client 1366 x 768")) << run.log;
        ASSERT_GT(run.FrameOf(11), run.FrameOf(9)) << "the battle after the stage introduction\n" << run.log;
        std::ifstream in(hashFile);
        for (std::string line; std::getline(in, line);) hashes[window].push_back(line);
    }
    ASSERT_GE(hashes[0].size(), 300u) << "the battle's frames";
    ASSERT_EQ(hashes[0].size(), hashes[1].size());
    for (size_t f = 0; f < hashes[0].size(); ++f) ASSERT_EQ(hashes[0][f], hashes[1][f]) << "frame " << f;
}

// The intermission from the start hook between characters 10 and 12: each
// side's two-line name (title plate over the name) in letters, the same
// bytes under a 1280 x 720 and a 1366 x 768 window.
TEST_F(ArcadeKd10, TheIntermissionShowsBothTwoLineNamesTheSameUnderTwoWindows) {
    UnderTwoWindows({{"KD10_START_SEQUENCE", "10 10 0 12 0"}, {"KD10_QUIT_AFTER_FRAMES", "165"},
                     {"KD10_SCREENSHOT_FRAMES", "160"}},
                    160, [](int, const GameRun& run, const Picture& shot) {
                        EXPECT_TRUE(run.Has("side 1 plays fighter 12 in colour 0")) << run.log;
                        EXPECT_GE(shot.TextRows(190, 555, 410, 590, 180, 12), 12) << "side 0's title line";
                        // "DARK KNIGHT" on two lines: the first keeps its
                        // place in the whole name, where a one-line name
                        // stands below the title plate; the second is
                        // centred one line lower.
                        EXPECT_GE(shot.TextRows(50, 605, 250, 670, 180, 4), 25) << "side 0's first name line";
                        EXPECT_GE(shot.TextRows(170, 685, 440, 752, 180, 4), 25) << "side 0's second name line";
                        EXPECT_EQ(0, shot.Count(40, 600, 450, 607, 180)) << "the name clear of the title plate";
                        EXPECT_GE(shot.TextRows(870, 565, 1090, 600, 180, 12), 12) << "side 1's title line";
                        EXPECT_GE(shot.TextRows(850, 610, 1110, 665, 180, 6), 25) << "side 1's name line";
                        EXPECT_GE(shot.TextRows(570, 320, 710, 400, 150, 4), 40) << "the VS between them";
                    });
}

// The intermission between the Dark Lord and the Dark Knight: each in his
// own portraits (the Lord's on red, the Knight's on blue), and side 1's
// second name line, "KNIGHT", ends short of the screen's right edge.
TEST_F(ArcadeKd10, TheIntermissionShowsEachDarkFighterInHisOwnPicturesAndKeepsNamesOnScreen) {
    const GameRun run = Start({{"KD10_START_SEQUENCE", "10 14 0 10 0"}, {"KD10_QUIT_AFTER_FRAMES", "171"},
                               {"KD10_SCREENSHOT_FRAMES", "170"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("side 0 plays fighter 14 in colour 0")) << run.log;
    Picture shot;
    ASSERT_TRUE(shot.Load(Shot(170))) << run.log;
    const auto red = [](const uint8_t* p) { return p[0] > 120 && p[0] > p[2] + 60; };
    const auto blue = [](const uint8_t* p) { return p[2] > 120 && p[2] > p[0] + 60; };
    EXPECT_GE(shot.Count(250, 210, 490, 240, red), 2000) << "the Dark Lord's large portrait";
    EXPECT_EQ(0, shot.Count(250, 210, 490, 240, blue)) << "not the Dark Knight's";
    EXPECT_GE(shot.Count(40, 130, 160, 140, red), 300) << "the Dark Lord's small portrait";
    EXPECT_GE(shot.Count(930, 210, 1170, 240, blue), 2000) << "the Dark Knight's large portrait";
    EXPECT_GE(shot.TextRows(900, 685, 1230, 752, 180, 4), 25) << "side 1's second name line";
    EXPECT_EQ(0, shot.Count(1248, 600, 1280, 768, 200)) << "no letter at the right edge";
}

// The continue screen from the start hook shows its first count-down
// digit, a large yellow 9, beside the player's picture.
TEST_F(ArcadeKd10, TheContinueDigitIsTheSameUnderTwoWindows) {
    UnderTwoWindows({{"KD10_START_SEQUENCE", "15"}, {"KD10_QUIT_AFTER_FRAMES", "101"},
                     {"KD10_SCREENSHOT_FRAMES", "100"}},
                    100, [](int, const GameRun& run, const Picture& shot) {
                        EXPECT_EQ(-1, run.FrameOf(16)) << "still counting at the shot\n" << run.log;
                        int yellow = 0;
                        for (int y = 310; y < 480; ++y)
                            for (int x = 790; x < 930; ++x) yellow += shot.Near(x, y, 0xFFE040, 40);
                        EXPECT_GE(yellow, 4000) << "the digit's face";
                        EXPECT_GE(shot.TextRows(790, 310, 930, 480, 128, 2), 120) << "a digit, not a bar";
                        EXPECT_GE(shot.TextRows(680, 110, 1040, 165, 180, 8), 30) << "the title";
                        // Start's key, Enter by default, on a wide cap beside
                        // the words that ask for it.
                        EXPECT_GE(PromptCapWidth(shot), 90) << "ENTER's cap";
                        EXPECT_GE(shot.TextRows(1124, 640, 1240, 682, 200, 8), 18) << "the key's name";
                    });
}

// The continue screen counting down (the start hook puts side 0's cockpit
// into its count-down): the first digit keeps the layout's shadow, and once
// the count has moved on, the new digit stands alone, with no shadow of
// the 9 left behind it.
TEST_F(ArcadeKd10, TheContinueDigitCountsDownAndLeavesNoShadowOfTheNine) {
    // Start on P: the prompt's cap names the key the player has, on a
    // square cap.
    common::SettingRecord record = common::DefaultSettingRecord();
    record.players[0].codes[common::kActionStart] = plat::key::P;
    const common::SettingBytes setting = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(setting.begin(), setting.end()));
    const GameRun run = Start({{"KD10_START_SEQUENCE", "15"}, {"KD10_QUIT_AFTER_FRAMES", "425"},
                               {"KD10_SCREENSHOT_FRAMES", "100,420"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_EQ(-1, run.FrameOf(16)) << "still counting at the last shot\n" << run.log;
    Picture first, later;
    ASSERT_TRUE(first.Load(Shot(100))) << run.log;
    ASSERT_TRUE(later.Load(Shot(420))) << run.log;
    // The face is full yellow; the shadow is the same yellow at 0.4 over
    // the dark ground.
    const auto face = [](const uint8_t* p) { return p[0] > 200 && p[1] > 180 && p[2] < 120; };
    const auto shadow = [](const uint8_t* p) {
        return p[0] > 60 && p[0] < 150 && p[1] > 50 && p[1] < 140 && p[2] < 50 && p[0] > p[2] + 40;
    };
    // Shadow pixels away from the face's own soft edge.
    const auto shadows = [&](const Picture& p) {
        int n = 0;
        for (int y = 300; y < 490; ++y)
            for (int x = 780; x < 940; ++x) {
                bool nearFace = false;
                for (int dy = -3; dy <= 3 && !nearFace; ++dy)
                    for (int dx = -3; dx <= 3 && !nearFace; ++dx) nearFace = face(p.Pixel(x + dx, y + dy));
                n += !nearFace && shadow(p.Pixel(x, y));
            }
        return n;
    };
    EXPECT_GE(first.Count(780, 300, 940, 490, face), 3000) << "the 9";
    EXPECT_GE(shadows(first), 100) << "the 9's shadow";
    EXPECT_GE(later.Count(780, 300, 940, 490, face), 3000) << "a later digit";
    EXPECT_LT(shadows(later), 20) << "no shadow left behind";
    int changed = 0;
    for (int y = 300; y < 490; ++y)
        for (int x = 780; x < 940; ++x) changed += face(first.Pixel(x, y)) != face(later.Pixel(x, y));
    EXPECT_GT(changed, 800) << "the digit changed";
    EXPECT_NEAR(60, PromptCapWidth(later), 5) << "P's square cap beside the prompt";
    // The rim makes four edges on every row; the letter's strokes more.
    EXPECT_GE(later.TextRows(1124, 640, 1200, 682, 200, 6), 18) << "the key's letter";
    EXPECT_EQ(0, later.Count(1196, 625, 1280, 695, 200)) << "nothing of a wider cap";
}

// The stage introduction from the start hook: the route map's red marker
// pointing down at the first stage's dot, with its word above it, clear of
// the dot's name beneath, and the stage's name.
TEST_F(ArcadeKd10, TheStageMarkerIsTheSameUnderTwoWindows) {
    UnderTwoWindows({{"KD10_START_SEQUENCE", "9"}, {"KD10_QUIT_AFTER_FRAMES", "301"},
                     {"KD10_SCREENSHOT_FRAMES", "300"}},
                    300, [](int, const GameRun&, const Picture& shot) {
                        int red = 0;
                        for (int y = 435; y < 480; ++y)
                            for (int x = 275; x < 325; ++x) red += shot.Near(x, y, 0xE03020, 40);
                        EXPECT_GE(red, 200) << "the marker";
                        int elsewhere = 0;
                        for (int y = 280; y < 560; y += 2)
                            for (int x = 400; x < 1200; x += 2) elsewhere += shot.Near(x, y, 0xE03020, 40);
                        EXPECT_EQ(0, elsewhere) << "one marker, at the first stage";
                        EXPECT_GE(shot.TextRows(276, 434, 324, 450, 180, 4), 5) << "its word, above it";
                        EXPECT_GE(shot.TextRows(500, 600, 780, 640, 180, 8), 20) << "the stage's name";
                        // The cockpit's lines (from y 24) end above the "next
                        // stage" plate's gold frame on the band.
                        auto gold = [](const uint8_t* p) { return p[0] > 150 && p[1] > 130 && p[2] < 130 && p[0] - p[2] > 50; };
                        int plate = -1;
                        for (int y = 0; y < 140 && plate < 0; ++y)
                            if (shot.Count(120, y, 280, y + 1, gold) > 80) plate = y;
                        ASSERT_GT(plate, 0) << "the plate's frame";
                        const Picture::Bright lines = shot.BrightIn(100, 0, 1180, plate, 200);
                        EXPECT_GT(lines.count, 60) << "the cockpit's lines above the plate (its top at " << plate << ")";
                        EXPECT_LT(lines.box[3] + 2, plate) << "the lines end above the plate's frame";
                    });
}

// The win comment types its quote letter by letter: 100 frames in, the
// first half stands in the quote box and the rest is still blank; 30
// frames later the line reaches on.
TEST_F(ArcadeKd10, HalfAQuoteIsTheSameUnderTwoWindows) {
    UnderTwoWindows({{"KD10_START_SEQUENCE", "12 0 0 3 0"}, {"KD10_QUIT_AFTER_FRAMES", "131"},
                     {"KD10_SCREENSHOT_FRAMES", "100,130"}},
                    100, [this](int, const GameRun&, const Picture& shot) {
                        EXPECT_GE(shot.TextRows(185, 528, 420, 552, 128, 8), 6) << "the quote's first half";
                        EXPECT_EQ(0, shot.TextRows(425, 528, 640, 552, 128, 2)) << "the rest not yet typed";
                        Picture later;
                        ASSERT_TRUE(later.Load(Shot(130)));
                        EXPECT_GE(later.TextRows(425, 528, 640, 552, 128, 8), 6) << "typed on";
                    });
}


// The win comment's quote in the game's language: Japanese and German type
// their own lines into the quote box, not the English one.
TEST_F(ArcadeKd10, TheWinQuoteIsTypedInTheGamesLanguage) {
    std::vector<Picture> shots;
    for (int language : {1, 0, 2}) {
        SCOPED_TRACE("language " + std::to_string(language));
        common::SettingRecord record = common::DefaultSettingRecord();
        record.textLanguage = static_cast<uint8_t>(language);
        const common::SettingBytes setting = common::EncodeSettingRecord(record);
        dir_.Write("setting.cfg", std::vector<uint8_t>(setting.begin(), setting.end()));
        const GameRun run = Start({{"KD10_START_SEQUENCE", "12 0 0 3 0"}, {"KD10_QUIT_AFTER_FRAMES", "131"},
                                   {"KD10_SCREENSHOT_FRAMES", "130"}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        shots.emplace_back();
        ASSERT_TRUE(shots.back().Load(Shot(130))) << run.log;
        EXPECT_GE(shots.back().TextRows(185, 520, 1100, 560, 128, 8), 6) << "the quote typed";
        EXPECT_FALSE(run.Has("arcade: layout")) << "the language's win comment pack is read\n" << run.log;
    }
    for (size_t k = 1; k < shots.size(); ++k) {
        int differ = 0;
        for (int y = 520; y < 560; ++y)
            for (int x = 185; x < 1100; ++x) differ += std::abs(shots[0].Luma(x, y) - shots[k].Luma(x, y)) > 80;
        EXPECT_GT(differ, 300) << "language " << (k == 1 ? 0 : 2) << ": its own words, not the English";
        // The title plate over the winner (x 448 to 832, y 42 to 138) is
        // the language's picture: its word differs from "WINNER".
        int title = 0;
        for (int y = 50; y < 130; ++y)
            for (int x = 460; x < 820; ++x) title += std::abs(shots[0].Luma(x, y) - shots[k].Luma(x, y)) > 80;
        EXPECT_GT(title, 200) << "language " << (k == 1 ? 0 : 2) << ": the title plate's own word";
    }
}
// The new challenger whirls its layout: early on the title's white letters
// are wound about the centre, reaching far above and below their band;
// after 120 frames the plain layout stands, under either window. The
// whirled frame is the same under a 1280 x 720 and a 1366 x 768 window.
TEST_F(ArcadeKd10, TheNewChallengerUnwindsItsSpiralIntoThePlainLayout) {
    UnderTwoWindows({{"KD10_START_SEQUENCE", "19"}, {"KD10_QUIT_AFTER_FRAMES", "201"},
                     {"KD10_SCREENSHOT_FRAMES", "100,200"}},
                    100, [this](int, const GameRun& run, const Picture& shot) {
                        EXPECT_TRUE(run.Has("the boot hands over to sequence 19")) << run.log;
                        const Picture::Bright wound = shot.BrightIn(0, 0, shot.w, shot.h, 235);
                        EXPECT_GE(wound.count, 2000) << "the title's letters";
                        EXPECT_LT(wound.box[1], 200) << "wound up above their band";
                        EXPECT_GT(wound.box[3], 520) << "and below it";
                        Picture later;
                        ASSERT_TRUE(later.Load(Shot(200)));
                        const Picture::Bright plain = later.BrightIn(0, 0, later.w, later.h, 235);
                        EXPECT_GE(plain.count, 2000) << "the title's letters";
                        EXPECT_GE(plain.box[1], 280) << "in their band";
                        EXPECT_LE(plain.box[3], 370) << "in their band";
                        EXPECT_GE(later.TextRows(200, 295, 1080, 365, 200, 16), 40) << "one line of letters across";
                    });
}

}  // namespace
