// The sample chapter in kd10, headless, with pushed keys only: the story row
// of the main menu, the character select, Main00A (picture, portrait, typed
// lines, name plate, question, telop), its battle, and then either Main00B
// in the town stage it loads, with the chosen answer's line, and the staff
// roll over the hero's story picture, on to the information screen and the
// title; or, after a lost battle, Main00L's continue question, whose first
// answer fights again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/SettingFile.h"
#include "tests/support/Kd10Run.h"

namespace {

using kdtest::GameRun;
using kdtest::Picture;

// The story row's first scene starts on frame kStandInStory + kStoryAfterSelect:
// the frame the select's stand-in handed over on, and the frames the
// character select takes until the punch at frame 300 decides.
constexpr long kStandInStory = 179, kStoryAfterSelect = 287;
constexpr long kScene = kStandInStory + kStoryAfterSelect;
// The battle after Main00A starts near kScene + 755; the hero walks right and
// throws his quarter-circle punch from kBattleKeys until the battle ends (at
// the latest kBattleKeysEnd), which beats the opponent.
constexpr long kBattleKeys = kScene + 800, kBattleKeysEnd = kScene + 2600;
// Frames counted from the story scene after the battle: from kHoldPunch the
// punch button is held, which speeds up the staff roll. It is let go on the
// information screen, and pressed again to answer its notice.
constexpr long kHoldPunch = 544, kReleasePunch = 1124, kAnswerNotice = 1154;

std::string Tap(long frame, const char* key) { return std::to_string(frame) + " " + key + " tap; "; }

// The menu, the select and Main00A: the pages turned with B (key J), the
// second answer (one step down) chosen.
std::string ChapterKeys() {
    std::string keys = "100 S tap; 120 J tap; 300 U tap; ";
    for (long f : {330, 350, 370, 400, 440, 460, 520}) keys += Tap(kScene + f, "J");
    keys += Tap(kScene + 500, "S");
    return keys;
}

// The chapter's keys with the battle's keys stopping at battleEnd, the frame
// the story scene after it starts; the later keys are counted from there.
std::string WinningKeys(long battleEnd = kBattleKeysEnd) {
    const long end = std::min(battleEnd, kBattleKeysEnd);
    std::string keys = ChapterKeys() + std::to_string(kBattleKeys) + " D down; ";
    auto at = [](long f, const char* key, const char* how) { return std::to_string(f) + " " + key + " " + how + "; "; };
    // Down, down-forward, forward and punch, walking forward in between.
    for (long f = kBattleKeys + 20; f + 8 < end; f += 20)
        keys += at(f, "D", "up") + at(f, "S", "down") + at(f + 3, "D", "down") + at(f + 6, "S", "up") + Tap(f + 8, "U");
    keys += at(end, "D", "up");
    if (battleEnd >= kBattleKeysEnd) return keys;
    return keys + at(battleEnd + kHoldPunch, "J", "down") + at(battleEnd + kReleasePunch, "J", "up") +
           Tap(battleEnd + kAnswerNotice, "J");
}

std::string List(const std::vector<long>& frames) {
    std::string list;
    for (long f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    return list;
}

// The story's cream letters.
int Cream(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 200 && c[1] > 185 && c[2] > 130 && c[2] < 225;
        }
    return n;
}

// The glint's white heart in a box: its mean x, or -1 when it is not there.
int GlintX(const Picture& p, int x0, int y0, int x1, int y1) {
    long sum = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            if (c[0] > 235 && c[1] > 225 && c[2] > 200) sum += x, ++n;
        }
    return n >= 12 ? static_cast<int>(sum / n) : -1;
}

// Its gold rays: bright, yellow pixels.
int Gold(const Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 180 && c[1] > 140 && c[2] < 120;
        }
    return n;
}

// Main00A's backdrop, the town under its day sky: a blue sky pixel.
bool Sky(const Picture& p, int x, int y) {
    const uint8_t* c = p.Pixel(x, y);
    return c[2] > 150 && c[2] > c[0] + 25;
}

// The full target's clear colour, which nothing may show.
int MagentaPixels(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const uint8_t* c = p.Pixel(x, y);
            n += c[0] > 200 && c[1] < 80 && c[2] > 200;
        }
    return n;
}

// The sequences the run went through, in order, with their frames.
std::string HandOvers(const std::string& log) {
    std::string list;
    for (size_t at = log.find(": sequence "); at != std::string::npos; at = log.find(": sequence ", at + 1)) {
        const size_t line = log.rfind("kd10: frame ", at);
        const size_t space = log.find(' ', line + 12);
        const size_t end = log.find('(', at);
        list += log.substr(line + 12, space - line - 12) + log.substr(at, end - at) + "\n";
    }
    return list;
}

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class StoryKd10 : public kdtest::Kd10Fixture {
protected:
    StoryKd10() : Kd10Fixture("kd10story") {}
    void UseWindow(uint8_t resolution) {
        common::SettingRecord record = common::DefaultSettingRecord();
        record.resolution = resolution;
        const common::SettingBytes settings = common::EncodeSettingRecord(record);
        dir_.Write("setting.cfg", std::vector<uint8_t>(settings.begin(), settings.end()));
    }
    // The frame at which the story scene after the battle the hero wins
    // starts: the computer's fight decides when, so a first run finds it
    // (-1 when none follows the battle within the run).
    long WonSceneFrame() {
        const GameRun probe = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", WinningKeys()},
                                   {"KD10_QUIT_AFTER_FRAMES", std::to_string(kBattleKeysEnd + 100)}});
        // The run may have saved the colour the chapter unlocks.
        std::filesystem::remove_all(std::filesystem::path(dir_.Path()) / "save");
        const size_t battle = probe.log.find(": sequence 11 (");
        if (battle == std::string::npos) return -1;
        const size_t won = probe.log.find(": sequence 25 (", battle);
        if (won == std::string::npos) return -1;
        return std::strtol(probe.log.c_str() + probe.log.rfind("kd10: frame ", won) + 12, nullptr, 10);
    }
    // The frame at which the story scene after the lost battle starts: the
    // computer's fight decides it, so a first run without pacing finds it
    // (-1 when none follows within the run).
    long LostSceneFrame(const std::string& keys) {
        const GameRun probe = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", keys}, {"KD10_FRAME_LIMIT", "0"},
                                   {"KD10_QUIT_AFTER_FRAMES", "14000"}});
        const size_t battle = probe.log.find(": sequence 11 (");
        if (battle == std::string::npos) return -1;
        const size_t lost = probe.log.find(": sequence 25 (", battle);
        if (lost == std::string::npos) return -1;
        return std::strtol(probe.log.c_str() + probe.log.rfind("kd10: frame ", lost) + 12, nullptr, 10);
    }
};

// Main00A's glint spawns on the portrait as it starts to slide in; halfway
// through the slide the portrait still stands left of its place.
constexpr long kGlintSpawns = 70, kSliding = 80;

// Main00A's shots: the window opening, the typed lines, the question, the telop.
std::vector<long> SceneShots() {
    std::vector<long> shots;
    // The portrait sliding in with its glint, the window opening, and the
    // italic line typing.
    shots.push_back(kScene + kSliding);
    for (long f = 94; f <= 100; f += 2) shots.push_back(kScene + f);
    for (long f : {300, 330, 408, 420}) shots.push_back(kScene + f);
    // The question once the cursor moved down (at 500) and before the
    // answer (at 520), and the telop, up from about 610 to 630.
    for (long f = 505; f <= 515; f += 5) shots.push_back(kScene + f);
    for (long f = 590; f <= 640; f += 10) shots.push_back(kScene + f);
    return shots;
}

void ExpectMain00A(const GameRun& run, const std::vector<long>& shots, const std::string& dir) {
    auto shot = [&](long f) { return dir + "/frame_" + std::to_string(f) + ".png"; };
    const long typed = run.FrameOfLine("story message 0 types for speaker 0");
    const long italic = run.FrameOfLine("story message 1 types for speaker 0");
    const long asked = run.FrameOfLine("story question 2 asks with 3 answers");
    const long answered = run.FrameOfLine("story answer 1 chosen");
    ASSERT_GT(typed, 0) << run.log;
    ASSERT_LT(typed, kScene + 300) << "the first message types before the shots\n" << run.log;
    EXPECT_GT(italic, typed) << run.log;
    ASSERT_GT(asked, italic) << run.log;
    ASSERT_LT(asked, kScene + 480) << "the question is up for its shots\n" << run.log;
    EXPECT_GT(answered, asked) << "the second answer, chosen with B\n" << run.log;

    // The gallery's cg_00 (a drawn town: sky above, a street below), the
    // portrait's face, the window's cream letters and the name plate.
    constexpr uint32_t kSkin = 0xF2C9A0;
    Picture typing;
    ASSERT_TRUE(typing.Load(shot(kScene + 330)));
    EXPECT_TRUE(Sky(typing, 100, 300)) << "the picture as the backdrop";
    const uint8_t* street = typing.Pixel(40, 650);
    EXPECT_TRUE(street[0] >= street[2] && street[0] > 60 && !Sky(typing, 40, 650)) << "the town's street";
    EXPECT_TRUE(typing.Near(930, 300, kSkin, 12)) << "the portrait's face";
    EXPECT_TRUE(typing.Near(640, 740, 0x0A0E1C, 24) || typing.Luma(640, 735) < 40) << "the window's body";
    EXPECT_GE(typing.TextRows(215, 578, 1060, 600, 140, 8), 6) << "the first line typed";
    EXPECT_GE(Cream(typing, 215, 575, 1060, 700), 150) << "the story's cream letters";
    EXPECT_GE(typing.TextRows(182, 525, 366, 556, 160, 4), 6) << "the speaker's name on the plate";
    Picture first;
    ASSERT_TRUE(first.Load(shot(kScene + 300)));
    EXPECT_LT(Cream(first, 215, 575, 1060, 700), Cream(typing, 215, 575, 1060, 700)) << "the text types on";

    // The glint attached to the portrait: gold beside the hero's head, 140
    // units to its left (the portrait faces left, so the offset is mirrored),
    // sliding in with it; looked for above the hero's headband, below which
    // the sky's clouds show beside his head.
    EXPECT_EQ(kScene + kGlintSpawns, run.FrameOfLine("story effect 134 spawns")) << run.log;
    const int glint = GlintX(typing, 700, 130, 880, 205);
    EXPECT_NEAR(790, glint, 3) << "the glint beside the head";
    EXPECT_GE(Gold(typing, 730, 120, 850, 230), 40) << "its gold rays";
    EXPECT_TRUE(Sky(typing, 700, 220)) << "the picture around it";
    Picture sliding;
    ASSERT_TRUE(sliding.Load(shot(kScene + kSliding)));
    // The face's left edge on a row through it, where the sky ends (the
    // portrait fades in as it slides).
    auto faceEdge = [](const Picture& p) {
        int x = 780;
        while (x < 1000 && Sky(p, x, 300)) ++x;
        return x;
    };
    const int shift = faceEdge(typing) - faceEdge(sliding);
    EXPECT_GE(shift, 8) << "the portrait still slides in";
    EXPECT_NEAR(shift, glint - GlintX(sliding, 700, 130, 880, 205), 2) << "the glint moves with it";

    // The window half open: its body between the picture and its own colour.
    Picture closed;
    ASSERT_TRUE(closed.Load(shot(kScene + 94)));
    const int pictureLuma = closed.Luma(300, 650), openLuma = typing.Luma(300, 650);
    EXPECT_GT(pictureLuma, openLuma + 40) << "the window darkens the picture";
    int halfOpen = 0;
    for (long f = kScene + 96; f <= kScene + 100; f += 2) {
        Picture p;
        ASSERT_TRUE(p.Load(shot(f)));
        const int l = p.Luma(300, 650);
        halfOpen += l < pictureLuma - 10 && l > openLuma + 10;
    }
    EXPECT_GE(halfOpen, 1) << "a frame of the window half open";
    EXPECT_GT(typed, kScene + 100) << "the window opens before its first message types\n" << run.log;

    // The italic line half typed under the name plate: more of it later.
    ASSERT_LT(italic, kScene + 408) << run.log;
    ASSERT_GT(italic + 60, kScene + 420) << "the italic line still types at the second shot\n" << run.log;
    Picture early, later;
    ASSERT_TRUE(early.Load(shot(kScene + 408)));
    ASSERT_TRUE(later.Load(shot(kScene + 420)));
    const int earlyInk = Cream(early, 215, 575, 1060, 605), laterInk = Cream(later, 215, 575, 1060, 605);
    EXPECT_GE(earlyInk, 30) << "the italic line begun";
    EXPECT_GT(laterInk, earlyInk + 30) << "and typing on";
    EXPECT_GE(early.TextRows(182, 525, 366, 556, 160, 4), 6) << "the name plate over the italic line";

    // The question: the cursor bar on the second answer once it moved.
    Picture question;
    long questionShot = 0;
    for (long f : shots)
        if (f > kScene + 500 && f < answered && f > asked + 20) questionShot = f;
    ASSERT_NE(0, questionShot) << run.log;
    ASSERT_TRUE(question.Load(shot(questionShot)));
    EXPECT_GE(question.TextRows(480, 340, 800, 360, 150, 8), 4) << "the question line";
    EXPECT_GE(Cream(question, 520, 388, 760, 408), 60) << "the chosen answer, bright";
    EXPECT_LT(Cream(question, 520, 364, 760, 384), 10) << "the first answer, grey";
    EXPECT_GE(question.TextRows(520, 364, 760, 384, 150, 8), 4) << "the first answer light enough to read";
    // Under the answers, inside the window, the keys that answer: up and
    // down (W and S) with their word, then B (J) with its own.
    const auto caps = question.KeyCapRims(460, 430, 820, 460);
    ASSERT_EQ(3u, caps.size()) << "the up, down and confirm keys' caps";
    for (const auto& cap : caps) EXPECT_NEAR(40, cap.second, 4) << "a square cap at " << cap.first;
    EXPECT_LT(caps[1].first - caps[0].first, 50) << "up and down side by side";
    EXPECT_GE(question.TextRows(caps[1].first + 44, 452, caps[2].first - 4, 478, 150, 4), 8) << "the choosing word";
    EXPECT_GE(question.TextRows(caps[2].first + 44, 452, 800, 478, 150, 4), 8) << "the confirming word";

    // The telop: the chapter's title over the darkened picture.
    int bestTitle = 0;
    bool darkened = false;
    for (long f = kScene + 590; f <= kScene + 640; f += 10) {
        Picture telop;
        if (!telop.Load(shot(f))) continue;
        const int title = Cream(telop, 540, 290, 740, 370);
        if (title > bestTitle) bestTitle = title, darkened = telop.Luma(100, 300) < typing.Luma(100, 300) - 20;
    }
    EXPECT_GE(bestTitle, 80) << "the telop's title";
    EXPECT_TRUE(darkened) << "the band over the picture";
}

// The whole chapter won: Main00A, the battle, Main00B in the town with the
// second answer's line and a smile, the staff roll over story_yusya.dds, the
// information screen and the title.
TEST_F(StoryKd10, TheChapterPlaysThroughItsBattleAndStaffRollToTheTitle) {
    const long won = WonSceneFrame();
    ASSERT_GT(won, kBattleKeys) << "the hero wins the battle";
    std::vector<long> shots = SceneShots();
    // Main00B's line types some 85 frames after it starts, in the town; the
    // staff roll, sped up by the held punch, is up from about won + 600 to
    // won + 800; the notice box stands at kBox and the title at kLast.
    const long kBox = won + 1144, kLast = won + 1394;
    std::vector<long> talkShots, rollShots, battleShots;
    for (long f = kBattleKeys; f < won; f += 20) battleShots.push_back(f);
    shots.insert(shots.end(), battleShots.begin(), battleShots.end());
    for (long f = won + 44; f <= won + 294; f += 50) talkShots.push_back(f);
    for (long f = won + 494; f <= won + 894; f += 50) rollShots.push_back(f);
    shots.insert(shots.end(), talkShots.begin(), talkShots.end());
    shots.insert(shots.end(), rollShots.begin(), rollShots.end());
    shots.push_back(kBox);
    shots.push_back(kLast);
    const GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", WinningKeys(won)},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLast + 1)},
                             {"KD10_SCREENSHOT_FRAMES", List(shots)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("main menu result 1: mode 10, next sequence 7")) << run.log;
    EXPECT_TRUE(run.Has("side 0 chose fighter 0, colour 0")) << run.log;
    ASSERT_EQ(kScene, run.FrameOf(25)) << "the select hands over to the story\n" << run.log;
    ExpectMain00A(run, shots, dir_.Path());
    ASSERT_TRUE(run.Has("story scene Main00A ends; sequence 11 follows")) << run.log;
    // Every file the start and the battle read is there, and the battle
    // (its strike included) never shows the full target's clear colour.
    for (size_t at = run.log.find(" not found"); at != std::string::npos; at = run.log.find(" not found", at + 1)) {
        const size_t line = run.log.rfind('\n', at) + 1;
        EXPECT_NE(0, run.log.compare(line, 9, "NextFile:")) << run.log.substr(line, at - line) << " is missing";
    }
    for (long f : battleShots) {
        Picture p;
        ASSERT_TRUE(p.Load(Shot(f))) << f;
        EXPECT_EQ(0, MagentaPixels(p)) << "magenta in the battle at frame " << f;
    }
    const long battle = run.FrameOf(11);
    ASSERT_GT(battle, kScene + 640) << run.log;
    ASSERT_LT(battle, kBattleKeys) << "the battle is up before the hero walks\n" << run.log;

    // The battle won, the next scene is Main00B: the second answer's line.
    const size_t second = run.log.find(": sequence 25 (", run.log.find(": sequence 11 ("));
    ASSERT_NE(std::string::npos, second) << "a story scene follows the battle\n" << run.log;
    const long after = std::strtol(run.log.c_str() + run.log.rfind("kd10: frame ", second) + 12, nullptr, 10);
    ASSERT_EQ(won, after) << "the battle ends as in the first run\n" << run.log;
    const long line = run.FrameOfLine("story message 8 types for speaker 0");
    EXPECT_GT(line, after) << "the second answer's line\n" << run.log;
    ASSERT_TRUE(run.Has("story scene Main00B ends; sequence 30 follows")) << run.log;
    const long information = run.FrameOf(30), title = run.FrameOf(4);
    ASSERT_GT(information, after) << run.log;
    ASSERT_GT(title, information) << "the information screen leads to the title\n" << run.log;
    ASSERT_LT(title + 100, kLast) << run.log;

    // The chapter's 27 story items are half the hero's story: his fourth
    // colour is unlocked, and the information screen tells so in its box
    // until the notice is answered.
    const long notice = run.FrameOfLine("information notice 0");
    ASSERT_GT(notice, information) << run.log;
    ASSERT_LT(notice, kBox) << run.log;
    EXPECT_GT(title, won + kAnswerNotice) << "the notice waits for its answer\n" << run.log;
    Picture box;
    ASSERT_TRUE(box.Load(Shot(kBox)));
    EXPECT_GE(box.TextRows(490, 354, 790, 368, 150, 8), 8) << "the notice's first line";
    EXPECT_GE(box.TextRows(490, 370, 790, 384, 150, 8), 8) << "its second line";
    EXPECT_LT(box.Luma(300, 370), 10) << "over the screen's black";

    // Main00B's message under the smiling portrait, in the town the scene
    // loaded: its sky in the stage script's clear colour, its props.
    const long town = run.FrameOfLine("story background 0 loads stage 1");
    EXPECT_GT(town, after) << "Main00B loads the town stage\n" << run.log;
    EXPECT_LT(town, line) << run.log;
    EXPECT_FALSE(run.Has("did not build")) << run.log;
    long talkShot = 0;
    for (long f : talkShots)
        if (f > line + 40 && talkShot == 0) talkShot = f;
    Picture talk;
    ASSERT_TRUE(talk.Load(Shot(talkShot))) << talkShot;
    EXPECT_TRUE(talk.Near(100, 300, 0x78AAE6, 3) && talk.Near(600, 100, 0x78AAE6, 3)) << "the town's sky";
    EXPECT_TRUE(talk.Near(40, 350, 0xB04030, 12)) << "the town's left prop";
    EXPECT_TRUE(talk.Near(1240, 300, 0xD0C0A0, 12)) << "the town's right prop";
    EXPECT_TRUE(talk.Near(930, 300, 0xF2C9A0, 12)) << "the portrait over the stage";
    EXPECT_GE(talk.TextRows(215, 578, 1060, 600, 140, 8), 6) << "the answer's line";
    EXPECT_GE(talk.TextRows(182, 525, 366, 556, 160, 4), 6) << "the name plate";

    // The staff roll: credits in both columns over the story picture (a
    // castle at sunset: its sky grades from the top down, its hill is dark).
    // Its "STAFF" plate in the corner stands whole above the bottom bar.
    int rolls = 0, plates = 0;
    for (long f : rollShots) {
        Picture roll;
        if (f >= information || !roll.Load(Shot(f))) continue;
        const bool picture = roll.Luma(60, 300) > 30 && std::abs(roll.Luma(60, 60) - roll.Luma(60, 300)) > 10 &&
                             roll.Luma(60, 700) < roll.Luma(60, 300);
        if (picture && roll.TextRows(140, 30, 400, 740, 150, 4) >= 20 && roll.TextRows(1000, 30, 1145, 740, 150, 4) >= 20)
            ++rolls;
        if (picture && roll.TextRows(1165, 698, 1255, 726, 180, 4) >= 12)
            ++plates;
    }
    EXPECT_GE(rolls, 2) << "the staff roll over story_yusya.dds";
    EXPECT_GE(plates, 2) << "the roll's plate above the bottom bar";

    // The title's letters.
    Picture end;
    long titleShot = kLast;
    ASSERT_TRUE(end.Load(Shot(titleShot)));
    EXPECT_GE(Cream(end, 130, 200, 1150, 320), 5000) << "the title's name";
}

// The same chapter at 1280 x 720 and at 1366 x 768: Main00A's shots are the
// same bytes, and the hand-over list and the battle's per-frame hashes match.
TEST_F(StoryKd10, TheChapterIsTheSameInBothWindows) {
    const std::vector<long> shots = SceneShots();
    std::string handOvers[2], hashes[2];
    std::vector<std::vector<char>> pictures[2];
    for (int i = 0; i < 2; ++i) {
        UseWindow(i == 0 ? 1 : 2);
        // Each run starts from no save: the first run's save holds the
        // colour the chapter unlocks, which would leave the second without
        // its notice.
        std::filesystem::remove_all(std::filesystem::path(dir_.Path()) / "save");
        const long won = WonSceneFrame();
        ASSERT_GT(won, kBattleKeys) << "the hero wins the battle";
        const std::string hashFile = dir_.File("hash" + std::to_string(i) + ".txt");
        const GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", WinningKeys(won)},
                                 {"KD10_QUIT_AFTER_FRAMES", std::to_string(won + 1244)}, {"KD10_BATTLE_HASH", hashFile},
                                 {"KD10_SCREENSHOT_FRAMES", List(shots)}});
        ASSERT_EQ(0, run.result.exitStatus) << run.log;
        EXPECT_TRUE(run.Has(i == 0 ? "kd10: client 1280 x 720" : "kd10: client 1366 x 768")) << run.log;
        ASSERT_TRUE(run.Has("story scene Main00B ends; sequence 30 follows")) << run.log;
        handOvers[i] = HandOvers(run.log);
        hashes[i] = std::string(Bytes(hashFile).data(), Bytes(hashFile).size());
        for (long f : shots) pictures[i].push_back(Bytes(Shot(f)));
    }
    EXPECT_EQ(handOvers[0], handOvers[1]);
    EXPECT_FALSE(hashes[0].empty()) << "the battle wrote its hashes";
    EXPECT_TRUE(hashes[0] == hashes[1]) << "the battle's frames hash the same";
    for (size_t k = 0; k < shots.size(); ++k) {
        EXPECT_FALSE(pictures[0][k].empty()) << shots[k];
        EXPECT_TRUE(pictures[0][k] == pictures[1][k]) << "frame " << shots[k] << " differs between the windows";
    }
}

// A lost battle (the hero stands still) plays Main00L over the picture: the
// hero's line, then the continue question in the game's own words; its first
// answer fights the same battle again.
TEST_F(StoryKd10, ALostBattlePlaysTheLostSceneWhoseRetryFightsAgain) {
    const long at = LostSceneFrame(ChapterKeys());
    ASSERT_GT(at, 0) << "the computer wins the battle";
    const long kTalk = at + 108, kQuestion = at + 198, kAnswer = at + 208, kLast = at + 308;
    std::string keys = ChapterKeys() + Tap(at + 88, "J") + Tap(at + 128, "J") + Tap(kAnswer, "J");
    const GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", keys},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLast)},
                             {"KD10_SCREENSHOT_FRAMES", List({kTalk, kQuestion})}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_TRUE(run.Has("story scene Main00A ends; sequence 11 follows")) << run.log;
    const size_t battle = run.log.find(": sequence 11 (");
    const size_t lost = run.log.find(": sequence 25 (", battle);
    ASSERT_NE(std::string::npos, lost) << "a story scene follows the lost battle\n" << run.log;
    const long scene = std::strtol(run.log.c_str() + run.log.rfind("kd10: frame ", lost) + 12, nullptr, 10);
    ASSERT_LT(scene, kTalk - 80) << run.log;
    ASSERT_LT(run.FrameOfLine("story message 11 types for speaker 0"), kTalk) << run.log;
    const long talk = run.FrameOfLine("story message 11 types for speaker 0");
    const long asked = run.FrameOfLine("story question 230 asks with 2 answers");
    ASSERT_GT(talk, scene) << "Main00L's line\n" << run.log;
    ASSERT_GT(asked, talk) << run.log;
    ASSERT_LT(asked, kQuestion - 30) << "the question is open for its shot\n" << run.log;
    EXPECT_TRUE(run.Has("story answer 0 chosen")) << run.log;
    EXPECT_TRUE(run.Has("story scene Main00L ends; sequence 11 follows")) << "the retry\n" << run.log;
    const size_t retry = run.log.find(": sequence 11 (", lost);
    ASSERT_NE(std::string::npos, retry) << "the battle again\n" << run.log;

    Picture line, question;
    ASSERT_TRUE(line.Load(Shot(kTalk)));
    EXPECT_TRUE(Sky(line, 100, 300)) << "the picture as the backdrop";
    EXPECT_TRUE(line.Near(930, 300, 0xF2C9A0, 12)) << "the portrait's face";
    EXPECT_GE(line.TextRows(215, 578, 1060, 600, 140, 8), 6) << "the hero's line";
    ASSERT_TRUE(question.Load(Shot(kQuestion)));
    EXPECT_GE(question.TextRows(560, 360, 720, 375, 150, 4), 4) << "the question";
    EXPECT_GE(Cream(question, 560, 378, 720, 392), 40) << "the first answer under the cursor";
    EXPECT_GE(question.TextRows(560, 395, 720, 408, 100, 4), 4) << "the second answer";
}

}  // namespace

namespace {

// Start during Main00A opens the story's pause menu over the scene: its
// window with the resume and leave rows and the completion banner; the leave
// row, confirmed, ends the story on the information screen, without a battle.
TEST_F(StoryKd10, StartOpensThePauseMenuWhoseLeaveRowEndsTheStory) {
    constexpr long kOpen = kScene + 340, kShot = kScene + 380, kLast = kScene + 700;
    const std::string keys = "100 S tap; 120 J tap; 300 U tap; " + Tap(kOpen, "Enter") + Tap(kScene + 390, "S") +
                             Tap(kScene + 400, "J") + Tap(kScene + 440, "J");
    const GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", keys},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLast)},
                             {"KD10_SCREENSHOT_FRAMES", std::to_string(kShot)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    ASSERT_EQ(kScene, run.FrameOf(25)) << run.log;
    EXPECT_EQ(kOpen, run.FrameOfLine("pause menu: open on device 0")) << run.log;
    const long left = run.FrameOfLine("pause menu: window closed, result 3");
    ASSERT_GT(left, kScene + 440) << "the leave row, confirmed\n" << run.log;
    const long information = run.FrameOf(30);
    EXPECT_GT(information, left) << run.log;
    EXPECT_FALSE(run.Has("sequence 11 (")) << "no battle\n" << run.log;

    Picture open;
    ASSERT_TRUE(open.Load(Shot(kShot)));
    auto gold = [&](int x, int y) {
        const uint8_t* c = open.Pixel(x, y);
        return c[0] > 150 && c[2] < 130 && c[0] - c[2] > 60;
    };
    EXPECT_TRUE(gold(640, 300) && gold(640, 420)) << "the window's frame above and below the rows";
    EXPECT_TRUE(gold(410, 360) && gold(870, 360)) << "and at its sides, centred";
    // Two rows 26 apart from y 334, each row's letters on its middle.
    EXPECT_GE(open.TextRows(560, 334, 720, 358, 150, 4), 6) << "the resume row";
    EXPECT_GE(open.TextRows(560, 361, 720, 383, 120, 4), 6) << "the leave row";
    EXPECT_GE(open.TextRows(1040, 578, 1180, 594, 150, 4), 6) << "the completion banner";
    EXPECT_GE(open.TextRows(90, 624, 400, 642, 150, 8), 6) << "the resume row's help line";
    int showingThrough = 0;  // the scene's third line, dimmed, where the help box were see-through
    for (int y = 645; y < 668; ++y)
        for (int x = 215; x < 1060; ++x) showingThrough += open.Luma(x, y) > 40;
    EXPECT_LT(showingThrough, 5) << "the scene's lines hidden under the help box";
    EXPECT_TRUE(Sky(open, 100, 300)) << "the scene behind";
}

}  // namespace

namespace {

// In German the lost battle plays the shared scene, "CommonGameOver": its
// title in a telop over the picture, then the continue question in German,
// whose first answer fights again.
TEST_F(StoryKd10, InGermanALostBattlePlaysTheSharedLostScene) {
    common::SettingRecord record = common::DefaultSettingRecord();
    record.textLanguage = 2;
    const common::SettingBytes settings = common::EncodeSettingRecord(record);
    dir_.Write("setting.cfg", std::vector<uint8_t>(settings.begin(), settings.end()));
    std::string keys = "100 S tap; 120 J tap; 300 U tap; ";
    for (long f = kScene + 300; f <= kScene + 560; f += 30) keys += Tap(f, "J");
    const long at = LostSceneFrame(keys);
    ASSERT_GT(at, 0) << "the computer wins the battle";
    const long kRetryKeys = at + 360, kLast = at + 500;
    for (long f = kRetryKeys; f < kLast; f += 40) keys += Tap(f, "J");
    // The telop's title is up from about 170 to 220 frames into the scene;
    // the question opens about 330 frames in.
    std::vector<long> shots;
    for (long f = at + 128; f <= at + 248; f += 20) shots.push_back(f);
    for (long f = at + 308; f < kRetryKeys; f += 20) shots.push_back(f);
    const GameRun run = Run({{"KD10_MENU_START", "1"}, {"KD10_INPUT", keys},
                             {"KD10_QUIT_AFTER_FRAMES", std::to_string(kLast)},
                             {"KD10_SCREENSHOT_FRAMES", List(shots)}});
    ASSERT_EQ(0, run.result.exitStatus) << run.log;
    EXPECT_TRUE(run.Has("kd10: message table ger")) << run.log;
    ASSERT_TRUE(run.Has("story scene Main00A ends; sequence 11 follows")) << run.log;
    const size_t lost = run.log.find(": sequence 25 (", run.log.find(": sequence 11 ("));
    ASSERT_NE(std::string::npos, lost) << run.log;
    const long scene = std::strtol(run.log.c_str() + run.log.rfind("kd10: frame ", lost) + 12, nullptr, 10);
    const long asked = run.FrameOfLine("story question 230 asks with 2 answers");
    ASSERT_GT(asked, scene) << run.log;
    ASSERT_LT(asked, kRetryKeys) << "the question is up before the keys\n" << run.log;
    EXPECT_TRUE(run.Has("story scene CommonGameOver ends; sequence 11 follows")) << "the retry\n" << run.log;

    // The telop's title, then the question's German lines.
    int title = 0, question = 0;
    for (long f : shots) {
        Picture p;
        if (f <= scene || !p.Load(Shot(f))) continue;
        if (f < asked) title = std::max(title, Cream(p, 540, 290, 740, 370));
        else if (f < kRetryKeys) question = std::max(question, p.TextRows(540, 360, 740, 410, 120, 4));
    }
    EXPECT_GE(title, 80) << "the scene's title";
    EXPECT_GE(question, 10) << "the continue question";
}

}  // namespace
