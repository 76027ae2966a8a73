// kd10 headless with pushed keys: survival from the main menu; the first
// opponent is beaten by walking up and punching, the second one wins, and
// the survival result screen shows the one beaten character's row in the
// kit's glyphs before the confirm button leads on to the game-over screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/GameOptions.h"
#include "records/SaveImage.h"

#include "platform/Process.h"
#include "tests/support/Kd10Run.h"

namespace {

// Rows of the box crossing light letters.
int TextRows(const kdtest::Picture& p, int x0, int y0, int x1, int y1, int edges = 4) {
    return p.TextRows(x0, y0, x1, y1, 170, edges);
}

long FrameOfSequence(const std::string& log, int id, size_t from = 0) {
    const size_t at = log.find(": sequence " + std::to_string(id) + " (", from);
    if (at == std::string::npos) return -1;
    const size_t line = log.rfind("kd10: frame ", at);
    return line == std::string::npos ? -1 : std::strtol(log.c_str() + line + 12, nullptr, 10);
}

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

class ResultsInKd10 : public kdtest::Kd10Fixture {
protected:
    ResultsInKd10() : Kd10Fixture("kd10results") {}
};

TEST_F(ResultsInKd10, ASurvivalRunWithOneWinEndsOnItsResultScreenWithOneRowThenTheGameOverScreen) {
    // Down to the survival row, confirm; in the battle walk right and punch
    // with J (the computer fights back: tapping U instead loses the first
    // battle).
    std::string script = Tap(100, "S") + Tap(110, "S") + Tap(120, "S") + Tap(130, "S") + Tap(150, "J");
    script += "300 D down; ";
    for (long f = 320; f < 2900; f += 12) script += Tap(f, "J");
    script += "2900 D up; ";
    // The confirm button at the result screen's exit prompt. The punch also
    // decides in the character select, whose hand-over takes the frames to
    // about 490 before the first battle.
    constexpr long kFirstConfirm = 3800, kQuit = 4300;
    for (long f = kFirstConfirm; f < kQuit - 100; f += 20) script += Tap(f, "J");
    // The results are shown from frame 3087 and stand still from 200 frames
    // on until the confirm: shots every 20 frames about frame 3454.
    constexpr long kFirstShot = 3360, kLastShot = 3560, kStep = 20;
    std::string shots;
    for (long f = kFirstShot; f <= kLastShot; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    // Paced: the music's fade between the battles takes real time, so an
    // unpaced run starts the second battle later against the same keys.
    const kdtest::GameRun run = Run({{"KD10_MENU_START", "1"},
                                     {"KD10_INPUT", script},
                                     {"KD10_QUIT_AFTER_FRAMES", std::to_string(kQuit)},
                                     {"KD10_SCREENSHOT_FRAMES", shots}});
    const plat::ProcessResult& result = run.result;
    const std::string& log = run.log;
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
    long shot = kFirstShot;
    while (shot < shown + 200) shot += kStep;
    ASSERT_LE(shot, kLastShot) << "the results came too late for their shots\n" << log;
    kdtest::Picture p;
    ASSERT_TRUE(p.Load(dir_.File("frame_" + std::to_string(shot) + ".png"))) << log;
    ASSERT_EQ(1280, p.w);
    EXPECT_GE(TextRows(p, 180, 280, 320, 320), 10) << "the row's count";
    EXPECT_GE(TextRows(p, 90, 276, 162, 324, 2), 10) << "the face card's portrait and name";
    // The card shows the beaten fighter's face, not a number on a flat ground.
    const int skin = p.Count(80, 270, 172, 316, [](const uint8_t* c) {
        return c[0] > 200 && c[1] > 150 && c[1] < 225 && c[2] > 110 && c[2] < 190 && c[0] > c[2] + 40;
    });
    EXPECT_GE(skin, 100) << "the beaten fighter's face on the card";
    EXPECT_LT(TextRows(p, 570, 280, 820, 320, 2), 2) << "no second row";
    EXPECT_GE(TextRows(p, 400, 40, 880, 90), 20) << "the title";
    // The title's gold frame stands clear below the cockpit's line (y 31).
    int frameAbove = 0, frameBelow = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 330; x < 950; ++x) (y < 40 ? frameAbove : frameBelow) += p.Near(x, y, 0xC8A03C, 30);
    EXPECT_GE(frameBelow, 1000) << "the title's frame";
    EXPECT_EQ(0, frameAbove) << "the title's frame reaches up to the cockpit's line";
    EXPECT_GE(TextRows(p, 380, 145, 900, 190), 15) << "the total line";
}

// Time attack played by keys from the main menu, with the options a player
// may set (the lowest level, the highest damage): the player walks up and
// attacks with K and I by turns, heats up (8) between every other blow (the
// last opponent is hurt by nothing else, and the computer fights back), opens
// and shuts the pause menu with Start now and then, and that
// Start also buys a continue after a lost stage. All thirteen stages
// beaten, the result screen asks for a name: "KD" typed there is stored in
// first place for the player's fighter. The run goes the same way up to the
// name entry whatever keys follow it, so a first run finds the frame at
// which the entry asks, and the second types the name from there.
TEST_F(ResultsInKd10, ATimeAttackRunByKeysEndsWithItsNameTypedAtTheResults) {
    GetGameOptions().SetDefaults();
    GetGameOptions().rules.difficulty = 0;
    GetGameOptions().rules.damageLevel = 4;
    std::filesystem::create_directories(dir_.File("save"));
    ASSERT_EQ(1, WriteSaveFile(dir_.File("save/save.dat")));
    GetGameOptions().SetDefaults();
    const auto run = [&](long mashUntil, long quit, const std::string& tail) {
        std::string script = Tap(100, "D") + Tap(110, "S") + Tap(130, "J") + Tap(300, "D") + Tap(310, "U") +
                             "1000 D down; ";
        for (long f = 1010, k = 0; f < mashUntil; f += 12, ++k) {
            if (k % 2 == 0 && f + 6 < mashUntil) script += Tap(f + 6, "8");
            if (k % 25 == 5) script += Tap(f, "Enter");
            script += Tap(f, k % 2 ? "I" : "K");
        }
        script += std::to_string(mashUntil) + " D up; " + tail;
        // Too long for one variable: one event a line in a file.
        {
            std::ofstream keys(dir_.File("keys.txt"));
            for (size_t at = 0, end; (end = script.find("; ", at)) != std::string::npos; at = end + 2)
                keys << script.substr(at, end - at) << "\n";
        }
        std::filesystem::remove_all(dir_.File("save"));
        std::filesystem::create_directories(dir_.File("save"));
        GetGameOptions().rules.difficulty = 0;
        GetGameOptions().rules.damageLevel = 4;
        const int written = WriteSaveFile(dir_.File("save/save.dat"));
        GetGameOptions().SetDefaults();
        EXPECT_EQ(1, written);
        return Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT_SCRIPT", dir_.File("keys.txt")},
                    {"KD10_QUIT_AFTER_FRAMES", std::to_string(quit)}});
    };
    // The thirteen stages take about 62000 frames with their continues.
    const kdtest::GameRun first = run(99000, 100000, "");
    ASSERT_EQ(0, first.result.exitStatus) << first.log;
    EXPECT_TRUE(first.Has("main menu result 7: mode 11")) << "the time-attack row";
    EXPECT_TRUE(first.Has("the time-attack results are shown with 13 rows"));
    const long asks = first.FrameOfLine("the result screen asks for a name");
    ASSERT_GT(asks, 0);
    // 'K' is ten steps down from 'A', 'D' seven up from 'K', and the end
    // mark five up from 'D'.
    long f = asks + 40;
    std::string name;
    auto taps = [&](const char* key, int n) {
        for (int i = 0; i < n; ++i, f += 8) name += Tap(f, key);
    };
    taps("S", 10), taps("J", 1), taps("W", 7), taps("J", 1), taps("W", 5), taps("J", 1);
    const kdtest::GameRun second = run(asks, f + 400, name);
    ASSERT_EQ(0, second.result.exitStatus) << second.log;
    EXPECT_EQ(asks, second.FrameOfLine("the result screen asks for a name")) << "the same run up to the entry";
    EXPECT_TRUE(second.Has("the result screen stores \"KD\" for character 0 at place 1")) << second.log;
}

// The time-attack result screen in kd10, from a finished run of thirteen
// stages given at start: thirteen rows, a new record, "KD" typed with the
// keys, the exit prompt, then the game-over screen; save.dat, written as
// the game ends, holds the record in its time-attack block.
TEST_F(ResultsInKd10, ATimeAttackRecordIsTypedAndStoredInTheSave) {
    std::string times;
    uint32_t total = 0;
    for (int s = 0; s < 13; ++s) {
        const uint32_t frames = 1800u + 100u * static_cast<uint32_t>(s);
        total += frames;
        times += (s ? "," : "") + std::to_string(frames);
    }
    // The name entry asks from about frame 760: 'K' is ten steps down from
    // 'A', 'D' seven up from 'K', and the end mark five up from 'D'.
    long f = 800;
    std::string script;
    auto taps = [&](const char* key, int n) {
        for (int i = 0; i < n; ++i, f += 8) script += Tap(f, key);
    };
    taps("S", 10), taps("J", 1), taps("W", 7), taps("J", 1);
    const long typed = f + 10;
    taps("W", 5), taps("J", 1);
    const long entered = f;
    for (long k = entered + 60; k < entered + 300; k += 20) script += Tap(k, "J");
    const kdtest::GameRun run = Run({{"KD10_START_SEQUENCE", "27"}, {"KD10_FRAME_LIMIT", "0"},
                                     {"KD10_TIME_ATTACK", times},
                                     {"KD10_INPUT", script},
                                     {"KD10_QUIT_AFTER_FRAMES", std::to_string(entered + 420)},
                                     {"KD10_SCREENSHOT_FRAMES", std::to_string(typed)}});
    const std::string& log = run.log;
    ASSERT_EQ(0, run.result.exitStatus) << log;
    EXPECT_TRUE(run.Has("the time-attack results are shown with 13 rows")) << log;
    const long asks = run.FrameOfLine("the result screen asks for a name");
    ASSERT_GT(asks, 0) << log;
    ASSERT_LT(asks, 800) << "the keys come after the name entry opens\n" << log;
    const size_t stored = log.find("the result screen stores \"KD\" for character ");
    ASSERT_NE(std::string::npos, stored) << log;
    const int character = std::atoi(log.c_str() + stored + std::strlen("the result screen stores \"KD\" for character "));
    EXPECT_NE(std::string::npos, log.find("at place 1", stored)) << log;
    EXPECT_GT(FrameOfSequence(log, 16), entered) << "the exit prompt leads on to the game-over screen\n" << log;

    std::ifstream in(dir_.File("save/save.dat"), std::ios::binary);
    ASSERT_TRUE(in) << log;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(SaveLayout::kSize, bytes.size());
    const uint8_t* block = bytes.data() + SaveLayout::kTimeAttackRecords;
    auto le32 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    EXPECT_EQ(static_cast<uint32_t>(character), le32(block));
    EXPECT_EQ(0, std::memcmp("KD\0\0\0\0\0\0", block + 4, 8)) << "the name padded with zeros";
    EXPECT_EQ(total, le32(block + 12));

    // The typed letters on screen in the kit's glyphs.
    kdtest::Picture p;
    ASSERT_TRUE(p.Load(Shot(typed))) << log;
    EXPECT_GE(TextRows(p, 380, 60, 900, 210, 2), 10) << "the record line with the name";
    // At the foot, while letters are typed, the keys that type them: up
    // and down (W and S) choose a letter, B (J) confirms it, each on a cap
    // with its word, and then what the end and delete marks do.
    const auto caps = p.KeyCapRims(300, 680, 980, 700);
    ASSERT_EQ(3u, caps.size()) << "the up, down and confirm keys' caps";
    EXPECT_LT(caps[1].first - caps[0].first, 50) << "up and down side by side";
    EXPECT_GE(TextRows(p, caps[1].first + 44, 700, caps[2].first - 4, 726, 4), 8) << "the letter word";
    EXPECT_GE(TextRows(p, caps[2].first + 44, 700, 980, 726, 8), 8) << "the confirm word and the marks' words";
}

}  // namespace
