// kd10 headless with pushed keys: every fighting row of the main menu, and
// the gallery's, is entered from a fresh menu and leads on to its mode's
// next sequence (the versus, online, options and quit rows have runs of
// their own).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/Kd10Run.h"

namespace {

struct RowCase {
    const char* name;
    int row;
    const char* keys;  // from the first row: D flips to page 1, S steps down
    int mode;          // the game mode the row sets; -1 when it sets none
    int next;          // the sequence it hands over to
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name << " (row " << c.row << ")"; }

const RowCase kRows[] = {
    {"Arcade", 0, "", 1, 7},        {"Story", 1, "S", 10, 7},           {"VersusCpu", 3, "SSS", 6, 7},
    {"Survival", 4, "SSSS", 8, 7},  {"Training", 6, "D", 9, 7},         {"TimeAttack", 7, "DS", 11, 7},
    {"Gallery", 8, "DSS", -1, 22},
};

class MainMenuRows : public kdtest::Kd10Fixture, public ::testing::WithParamInterface<RowCase> {};

TEST_P(MainMenuRows, EnteringTheRowLeadsToItsSequence) {
    const RowCase& c = GetParam();
    std::string input;
    long frame = 100;
    for (const char* k = c.keys; *k; ++k, frame += 10) input += std::to_string(frame) + " " + *k + " tap; ";
    const long confirm = frame + 10;
    input += std::to_string(confirm) + " J tap";
    const kdtest::GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_FRAME_LIMIT", "0"}, {"KD10_INPUT", input},
                                     {"KD10_QUIT_AFTER_FRAMES", std::to_string(confirm + 160)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const std::string result = "main menu result " + std::to_string(c.row) + ": ";
    ASSERT_TRUE(run.Has(result)) << run.log;
    const size_t at = run.log.find(result);
    const std::string line = run.log.substr(at, run.log.find('\n', at) - at);
    if (c.mode >= 0) {
        EXPECT_NE(std::string::npos, line.find("mode " + std::to_string(c.mode) + ",")) << line;
    }
    EXPECT_NE(std::string::npos, line.find("next sequence " + std::to_string(c.next))) << line;
    EXPECT_TRUE(run.Has("main menu leaves with row " + std::to_string(c.row))) << run.log;
    EXPECT_GT(run.FrameOf(c.next), confirm) << "sequence " << c.next << " follows the confirm\n" << run.log;
}

INSTANTIATE_TEST_SUITE_P(Kd10, MainMenuRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RowCase>& i) { return std::string(i.param.name); });

}  // namespace
