// kd10 headless with pushed keys as a newcomer presses them: the title and
// the main menu walked with Enter and the arrow keys alone, the stage select
// of the menus' player steered by them, and the key caps of the prompts and
// of the key configuration beside the rows they name, as wide as their
// keys' names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/SettingFile.h"
#include "platform/KeyCodes.h"
#include "tests/support/Kd10Run.h"

namespace {

std::string Taps(std::initializer_list<std::pair<long, const char*>> taps) {
    std::string s;
    for (const auto& [frame, key] : taps) s += std::to_string(frame) + " " + key + " tap; ";
    return s;
}

int Middle(const kdtest::Picture::Bright& b) { return (b.box[1] + b.box[3]) / 2; }

class MenuKeys : public kdtest::Kd10Fixture {};

TEST_F(MenuKeys, TitleAndMainMenuWalkWithEnterAndArrowsIntoAMode) {
    // Enter at the title; Right to the second page, Down and Up, Enter on Training.
    const std::string input =
        Taps({{800, "Enter"}, {900, "Right"}, {910, "Down"}, {920, "Up"}, {940, "Enter"}});
    const kdtest::GameRun run =
        Run({{"KD10_INPUT", input}, {"KD10_QUIT_AFTER_FRAMES", "1100"}, {"KD10_SCREENSHOT_FRAMES", "930"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    const long title = run.FrameOf(4), menu = run.FrameOf(21), select = run.FrameOf(7);
    ASSERT_GE(title, 0) << run.log;
    EXPECT_LT(title, 800) << "the title is up before Enter";
    EXPECT_GT(menu, 800) << "Enter at the title opens the main menu\n" << run.log;
    EXPECT_TRUE(run.Has("main menu result 6: mode 9,")) << "Training, reached by the arrows\n" << run.log;
    EXPECT_GT(select, 940) << "Enter on the row hands over to the character select\n" << run.log;
}

TEST_F(MenuKeys, CharacterAndStageSelectTakeSpaceEnterAndTheMenusPlayersArrows) {
    // Versus: Backspace asks to leave and, again, closes the question
    // without picking; side 0 picks with Space first (so chooses the stage),
    // side 1 on the keypad; then Right once and Enter, which is Start's key
    // as well and asks no question to leave.
    const std::string input = Taps({{100, "S"}, {110, "S"}, {130, "J"}, {300, "Back"}, {360, "Back"},
                                    {400, "Space"}, {410, "71"}, {580, "Right"}, {660, "Enter"}});
    const kdtest::GameRun run =
        Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", input}, {"KD10_QUIT_AFTER_FRAMES", "700"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("side 0 chose fighter 13, colour 1")) << "Space picks as B does, Backspace not\n" << run.log;
    ASSERT_GT(run.FrameOfLine("stage select takes input"), 0) << run.log;
    EXPECT_LT(run.FrameOfLine("stage select takes input"), 580) << run.log;
    EXPECT_TRUE(run.Has("stage select chose 1: stage 1")) << "Right turned it once, Enter decided\n" << run.log;
    EXPECT_EQ(660, run.FrameOfLine("stage select chose")) << run.log;
}

// Columns of ink in a band of rows, as runs split by gaps of at least
// `gap` blank columns: a label, a cap and a key name stand apart.
std::vector<std::pair<int, int>> InkRuns(const kdtest::Picture& p, int x0, int x1, int y0, int y1, int threshold,
                                         int gap) {
    std::vector<std::pair<int, int>> runs;
    int blank = gap;
    for (int x = x0; x < x1; ++x) {
        bool ink = false;
        for (int y = y0; y < y1 && !ink; ++y) ink = p.Luma(x, y) > threshold;
        if (!ink) {
            ++blank;
            continue;
        }
        if (blank >= gap || runs.empty()) runs.emplace_back(x, x);
        runs.back().second = x;
        blank = 0;
    }
    return runs;
}

TEST_F(MenuKeys, KeyConfigurationCapsSitOnTheirRowsClearOfTheirLabels) {
    // In German, whose long labels ("PROVOKATION") and key names share the
    // rows with the caps; player 1's B and D on keys of long names.
    common::SettingRecord record = common::DefaultSettingRecord();
    record.textLanguage = 2;
    record.players[0].codes[common::kActionB] = plat::key::Space;
    record.players[0].codes[common::kActionD] = plat::key::Tab;
    const common::SettingBytes settings = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(settings.begin(), settings.end()));
    // Options (second page, last row), its help bar typed out, key
    // configuration, then the cursor onto A (two rows below EXIT), down to
    // the appeal row and to HEAT UP.
    std::string input = Taps({{100, "Right"}, {110, "Down"}, {120, "Down"}, {130, "Down"}, {140, "Down"},
                              {160, "Enter"}, {250, "Down"}, {260, "Down"}, {270, "Down"}, {290, "Enter"},
                              {350, "Down"}, {360, "Down"}});
    for (long f = 390; f < 460; f += 10) input += std::to_string(f) + " Down tap; ";
    const kdtest::GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", input},
                                     {"KD10_QUIT_AFTER_FRAMES", "490"}, {"KD10_SCREENSHOT_FRAMES", "245,380,435,480"},
                                     {"KD10_DRAW_LEAD", "1"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    {
        // The help bar's guides, right-aligned: each word, then its key's
        // cap (drawn at the bar's cap size), as wide as "SPACE" needs, and
        // the next word after it.
        kdtest::Picture p;
        ASSERT_TRUE(p.Load(Shot(245))) << run.log;
        const auto runs = InkRuns(p, 600, 1280, 625, 700, 170, 5);
        ASSERT_EQ(4u, runs.size()) << "confirm's word and cap, back's word and cap";
        EXPECT_GE(runs[1].second - runs[1].first, 60) << "SPACE on a wide cap";
        EXPECT_GE(runs[3].second - runs[3].first, 34) << "TAB";
        EXPECT_LT(runs[3].second - runs[3].first, runs[1].second - runs[1].first) << "each cap as wide as its name";
    }
    int capMiddle[2] = {};
    for (int k = 0; k < 2; ++k) {
        kdtest::Picture p;
        ASSERT_TRUE(p.Load(Shot(k == 0 ? 380 : 480))) << run.log;
        // Player 1's panel: the lit row's name, and the lit cap of its key.
        const kdtest::Picture::Bright text = p.BrightIn(150, 232, 340, 540, 170);
        const kdtest::Picture::Bright cap = p.BrightIn(340, 232, 396, 540, 170);
        ASSERT_GT(text.count, 30) << "shot " << k;
        ASSERT_GT(cap.count, 30) << "shot " << k;
        EXPECT_NEAR(Middle(text), Middle(cap), 4) << "shot " << k << ": the cap beside its row";
        EXPECT_LT(text.box[3] - text.box[1], 30) << "shot " << k << ": one row lit";
        capMiddle[k] = Middle(cap);
        if (k == 0) {
            // Player 2's keypad keys ("NUM 7" on row A) on caps wider than a
            // row is tall, their letters as large as player 1's one-letter keys.
            const kdtest::Picture::Bright wide = p.BrightIn(860, 283, 990, 307, 100);
            ASSERT_GT(wide.count, 60) << "player 2's cap on row A";
            EXPECT_GE(wide.box[2] - wide.box[0], 36) << "the keypad key's cap, widened";
            EXPECT_LE(wide.box[2] - wide.box[0], 56);
        }
    }
    {
        // Player 2's column has no device: its notice names the start key
        // on a wide cap, drawn smaller than its texels, and ENTER's letters
        // still stand apart.
        kdtest::Picture p;
        ASSERT_TRUE(p.Load(Shot(380))) << run.log;
        int top = -1;
        std::pair<int, int> edge;
        for (int y = 600; y < 700 && top < 0; ++y)
            for (const auto& r : InkRuns(p, 740, 1060, y, y + 1, 200, 1))
                if (r.second - r.first >= 50) top = y, edge = r;
        ASSERT_GE(top, 0) << "the notice's cap";
        const auto letters = InkRuns(p, edge.first + 3, edge.second - 2, top + 12, top + 30, 235, 2);
        EXPECT_EQ(5u, letters.size()) << "E, N, T, E and R, each clear of the next";
    }
    // From A to HEAT UP: seven rows of the list further down.
    EXPECT_NEAR(7 * 26, capMiddle[1] - capMiddle[0], 8);
    // The appeal row, five below A: player 1's lit label, cap and key name,
    // and player 2's grey label and wide cap, each clear of the next.
    kdtest::Picture p;
    ASSERT_TRUE(p.Load(Shot(435))) << run.log;
    const int middle = capMiddle[0] + (capMiddle[1] - capMiddle[0]) * 5 / 7;
    const auto lit = InkRuns(p, 150, 630, middle - 12, middle + 12, 170, 5);
    ASSERT_EQ(3u, lit.size()) << "label, cap, key name apart; first run " << (lit.empty() ? 0 : lit[0].second);
    EXPECT_GE(lit[0].second - lit[0].first, 100) << "the long label";
    EXPECT_NEAR(20, lit[1].second - lit[1].first, 8) << "a square cap";
    EXPECT_GE(lit[2].second - lit[2].first, 100) << "the long key name";
    const auto grey = InkRuns(p, 670, 1150, middle - 12, middle + 12, 40, 5);
    ASSERT_EQ(2u, grey.size()) << "player 2: label and cap apart";
    EXPECT_GE(grey[0].second - grey[0].first, 100) << "the long label";
    EXPECT_GE(grey[1].second - grey[1].first, 36) << "the keypad key's wide cap";
}

TEST_F(MenuKeys, QuitQuestionNamesTheKeysOfItsAnswers) {
    // Player 1's B and D, the answers' keys, on keys of long names.
    common::SettingRecord record = common::DefaultSettingRecord();
    record.players[0].codes[common::kActionB] = plat::key::Space;
    record.players[0].codes[common::kActionD] = plat::key::Tab;
    const common::SettingBytes settings = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(settings.begin(), settings.end()));
    const kdtest::GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", Taps({{100, "Enter"}, {300, "Back"}})},
                                     {"KD10_QUIT_AFTER_FRAMES", "390"}, {"KD10_SCREENSHOT_FRAMES", "380"}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    kdtest::Picture p;
    ASSERT_TRUE(p.Load(Shot(380))) << run.log;
    // The answers' row: a cap, its answer's word right of it, twice. The
    // caps' top edges: white lines as long as the caps are wide.
    std::vector<std::pair<int, int>> caps;
    for (int y = 360; y < 400; ++y)
        for (const auto& r : InkRuns(p, 400, 880, y, y + 1, 200, 1)) {
            if (r.second - r.first < 40) continue;
            auto same = std::find_if(caps.begin(), caps.end(),
                                     [&](const auto& c) { return r.first <= c.second && c.first <= r.second; });
            if (same == caps.end()) caps.push_back(r);
            else *same = {std::min(same->first, r.first), std::max(same->second, r.second)};
        }
    std::sort(caps.begin(), caps.end());
    ASSERT_EQ(2u, caps.size()) << run.log;
    EXPECT_GE(caps[0].second - caps[0].first, 90) << "SPACE on a wide cap";
    EXPECT_GE(caps[1].second - caps[1].first, 50) << "TAB";
    EXPECT_LT(caps[1].second - caps[1].first, caps[0].second - caps[0].first) << "each cap as wide as its name";
    const kdtest::Picture::Bright yesCap = p.BrightIn(caps[0].first, 360, caps[0].second + 1, 450, 170);
    const kdtest::Picture::Bright noCap = p.BrightIn(caps[1].first, 360, caps[1].second + 1, 450, 170);
    const kdtest::Picture::Bright yes = p.BrightIn(caps[0].second + 2, 390, caps[1].first - 2, 430, 150);
    ASSERT_GT(yesCap.count, 100) << run.log;
    ASSERT_GT(noCap.count, 100) << run.log;
    ASSERT_GT(yes.count, 5) << "the word between the caps, clear of both";
    EXPECT_NEAR(Middle(yesCap), Middle(noCap), 2);
    EXPECT_NEAR(Middle(yesCap), Middle(yes), 6) << "the word on its cap's line";
    // Each cap shows its own key: the two pictures differ.
    int differ = 0;
    const int width = std::min(yesCap.box[2] - yesCap.box[0], noCap.box[2] - noCap.box[0]);
    for (int y = yesCap.box[1]; y <= yesCap.box[3]; ++y)
        for (int x = 0; x <= width; ++x)
            differ += std::abs(p.Luma(yesCap.box[0] + x, y) - p.Luma(noCap.box[0] + x, y)) > 80;
    EXPECT_GT(differ, 20);
}

}  // namespace
