// Start-up files a player can break, tried on kd10 itself: for each, the exit
// code, the one line on stderr (with no debug variable set), the files left
// on disk with the original always kept, and, for setting.cfg, the launcher's
// dialog on the same file showing what the game ran with.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/SettingFile.h"
#include "launcher/SettingsForm.h"
#include "platform/Process.h"
#include "platform/os.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/GameRun.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The exact length of a complete save.dat. The damaged files are built around it: one shorter, two
// of just this length and one 1000 bytes longer.
constexpr size_t kSaveSize = 65868;

// kd10's own stderr lines on top of the run's log.
struct GameRun : kdtest::GameRun {
    // The lines kd10 itself wrote to stderr ("kd10: ...").
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(result.err);
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix. Lines from libraries on the same stream are passed over.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("kd10: ", 0) == 0) lines.push_back(line);
        return lines;
    }
    const std::string& Log() const { return log; }
    // The text after "kd10: <key>" up to the end of its line, or "".
    std::string After(const std::string& key) const {
        const size_t at = log.find("kd10: " + key);
        if (at == std::string::npos) return {};
        // The 6 is the length of "kd10: ". For the key "client " the text starts 13 characters
        // after the match.
        const size_t from = at + 6 + key.size();
        // Without a closing newline the length becomes huge, and substr then stops at the end of
        // the log.
        return log.substr(from, log.find('\n', from) - from);
    }
};

std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(path, bytes);
    return bytes;
}

std::vector<uint8_t> SettingBytes(common::SettingRecord record) {
    // The fixed-size encoding is copied into a vector so that it can be damaged, written and
    // compared like the other file contents.
    const common::SettingBytes b = common::EncodeSettingRecord(record);
    return {b.begin(), b.end()};
}

std::vector<uint8_t> WindowedSettings(uint8_t language = 1) {
    common::SettingRecord r = common::DefaultSettingRecord();
    // With this resolution the game reports 1366 x 768 in a window. A file it cannot use gives
    // 1280 x 720 in full screen, so the two outcomes cannot be confused.
    r.resolution = 2;
    r.textLanguage = language;
    return SettingBytes(r);
}

// Player 1's Up key stored as 0x1FF, which no key has.
std::vector<uint8_t> DamagedKeySettings() {
    std::vector<uint8_t> bytes = WindowedSettings();
    // Key codes are stored low byte first: FF 01 is 0x1FF, or 511, the number the game's message
    // repeats. Codes that name a key run from 1 to 254.
    bytes[0x0C + 4] = 0xFF, bytes[0x0C + 5] = 0x01;
    return bytes;
}

class BadStartFiles : public ::testing::Test {
protected:
    // Qt needs its application object before a widget is built, and the settings test builds the
    // launcher's form.
    void SetUp() override { launchertest::App(); }

    // A folder with the archives linked in, less the ones named.
    void LinkArchives(const kdtest::TempDir& dir, const std::vector<std::string>& without = {}) {
        // Links spare copying the archives into each temporary folder. Leaving one out stands for
        // a player's incomplete installation.
        for (const char* archive : {"file00.bin", "file01.bin"})
            if (std::find(without.begin(), without.end(), archive) == without.end())
                fs::create_symlink(fs::path(KD10_GAME_DIR) / archive, fs::path(dir.Path()) / archive);
    }
    // Runs the real program with the temporary folder as its working directory, so it finds the
    // setting and save files placed there. The offscreen video and dummy audio drivers let it run
    // without a display or sound card, and it quits by itself after five frames.
    GameRun Start(const kdtest::TempDir& dir, bool debug) {
        plat::ProcessOptions options;
        options.workingDirectory = dir.Path();
        options.environment = {{"SDL_VIDEODRIVER", "offscreen"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"KD10_DEBUG", debug ? "1" : "0"},
                               {"KD10_QUIT_AFTER_FRAMES", "5"}};
        GameRun run;
        run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
        // The standard error text comes first and the standard output after it; the order in time
        // between the two is not kept.
        run.log = run.result.err + run.result.out;
        return run;
    }
    // Names in the save folder, sorted.
    static std::vector<std::string> SaveFolder(const kdtest::TempDir& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        // With an error code given, a folder that does not exist yields an empty list instead of
        // an exception.
        for (const auto& e : fs::directory_iterator(dir.File("save"), ec)) names.push_back(e.path().filename());
        // The order in which a folder is listed is unspecified. Sorting makes it safe to use
        // files[0] further down.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string NameStartingWith(const std::vector<std::string>& names, const std::string& prefix) {
        for (const std::string& n : names)
            if (n.rfind(prefix, 0) == 0) return n;
        return {};
    }
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Keyed by the first three letters of the message table the game reports; the value is the text
// the launcher's language box must show.
const std::map<std::string, std::string> kLanguageOfTable = {
    {"jpn", "Japanese"}, {"eng", "English"}, {"ger", "German"}, {"fra", "French"},
    {"ita", "Italian"},  {"spa", "Spanish"}, {"kor", "Korean"}};

}  // namespace

TEST_F(BadStartFiles, SettingFilesTellTheFallbackAndTheLauncherShowsWhatTheGameUsed) {
    std::vector<uint8_t> random(252);
    // The fixed formula gives the same bytes on each run: 0 for the first, 0xBB for the second.
    // With 252 bytes the file has the right length, so it has to be turned down for its content.
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;  // part of the one line, or null for none
        const char* client;
    };
    const Case cases[] = {
        {"valid", WindowedSettings(), nullptr, "1366 x 768, windowed"},
        {"empty", {}, "setting.cfg holds 0 bytes, too few for settings (252); using full screen, 1280 x 720, English",
         "1280 x 720, full screen"},
        {"252 random bytes", random, "setting.cfg is not a settings file", "1280 x 720, full screen"},
        {"language 9", WindowedSettings(9), "setting.cfg names text language 9, outside 0 to 6; using English (1)",
         "1366 x 768, windowed"},
        {"damaged key code", DamagedKeySettings(),
         "setting.cfg holds key codes that name no key (1 to 254): player 1 Up 511; those actions have no key",
         "1366 x 768, windowed"},
    };
    for (const Case& c : cases) {
        kdtest::TempDir dir("badcfg");
        LinkArchives(dir);
        const std::string path = dir.Write("setting.cfg", c.bytes);

        // The first run has debugging off, because the single line must reach a player who has set
        // nothing.
        const GameRun quiet = Start(dir, false);
        ASSERT_TRUE(quiet.result.started) << quiet.result.error;
        EXPECT_EQ(0, quiet.result.exitStatus) << c.what << "\n" << quiet.Log();
        const std::vector<std::string> lines = quiet.Lines();
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << c.what << "\n" << Joined(lines);
        } else {
            ASSERT_EQ(1u, lines.size()) << c.what << "\n" << Joined(lines);
            EXPECT_NE(std::string::npos, lines[0].find(c.line)) << c.what << "\n" << lines[0];
        }
        // This is checked before the second run, so that run is known to start from the same
        // settings.
        EXPECT_EQ(c.bytes, Bytes(path)) << c.what << ": the game never writes setting.cfg";

        // The client size and the message table are read from a run with debugging on, since the
        // quiet run is held to one line at most.
        const GameRun debug = Start(dir, true);
        ASSERT_EQ(0, debug.result.exitStatus) << c.what << "\n" << debug.Log();
        const std::string client = debug.After("client ");
        EXPECT_EQ(c.client, client) << c.what;
        const std::string table = debug.After("message table ").substr(0, 3);
        // After gives an empty string when the line is absent. Stopping here keeps the lookup with
        // at() below from throwing.
        ASSERT_EQ(1u, kLanguageOfTable.count(table)) << c.what << ": the game has a message table\n" << debug.Log();

        // The launcher on the same file.
        SettingsForm form(nullptr, QString::fromStdString(path));
        const QString size = form.findChild<QComboBox*>(QStringLiteral("cbboxResolutionList"))->currentText();
        // The game writes "1366 x 768, windowed" and the box "1366x768". The first is cut at the
        // comma and the second gets its spaces before they are compared.
        EXPECT_EQ(client.substr(0, client.find(',')),
                  QString(size).replace(QLatin1Char('x'), QStringLiteral(" x ")).toStdString())
            << c.what << ": resolution";
        const bool full = form.findChild<QCheckBox*>(QStringLiteral("cboxFullscreenMode"))->isChecked();
        EXPECT_EQ(client.find("full screen") != std::string::npos, full) << c.what << ": screen mode";
        EXPECT_EQ(kLanguageOfTable.at(table),
                  form.findChild<QComboBox*>(QStringLiteral("cbboxGameLanguage"))->currentText().toStdString())
            << c.what << ": language";
        // The two programs must agree on what a problem is: the launcher reports one exactly when
        // the game wrote a line.
        EXPECT_EQ(c.line != nullptr, !form.settingsFileProblem().isEmpty()) << c.what;
    }
}

TEST_F(BadStartFiles, DamagedSavesAreKeptAndTold) {
    // A save as the game writes it, to damage.
    std::vector<uint8_t> good;
    {
        // The good save comes from the game itself, so the test follows the format and needs no
        // copy of its layout. The run also shows that starting without a save writes no line.
        kdtest::TempDir dir("goodsave");
        LinkArchives(dir);
        dir.Write("setting.cfg", WindowedSettings());
        const GameRun first = Start(dir, false);
        ASSERT_EQ(0, first.result.exitStatus) << first.Log();
        EXPECT_TRUE(first.Lines().empty()) << "a first start is no fault\n" << Joined(first.Lines());
        good = Bytes(dir.File("save/save.dat"));
        ASSERT_EQ(kSaveSize, good.size());
    }
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 1000);
    // This has the length of a real save, so its size alone cannot give it away.
    std::vector<uint8_t> random = kdtest::MakeBytes(kSaveSize, 7, false);
    std::vector<uint8_t> damaged = good;
    // Low byte first, E8 03 is 0x03E8, or 1000. The rest of the file stays valid, so it can be
    // mended rather than set aside.
    damaged[12] = 0xE8, damaged[13] = 0x03;  // sound effect volume 1000 of 0..100
    std::vector<uint8_t> tooLong = good;
    // The save in front is intact and 1000 bytes of filler follow, which makes the 66868 bytes the
    // message names.
    tooLong.resize(kSaveSize + 1000, 0x5A);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;  // part of the one line, or null
        const char* kept;  // prefix of the file that keeps the original, or null
        bool folder = false;  // save.dat is a folder holding one file
    };
    const Case cases[] = {
        {"good", good, nullptr, nullptr},
        {"truncated", truncated, "save.dat holds 1000 bytes, too few for a save (65868); moved aside as",
         "save.dat.unreadable-"},
        {"random", random, "save.dat is not a save of this version", "save.dat.unreadable-"},
        {"damaged fields", damaged, "save.dat had values out of range, mended on loading; the file as it was is kept as",
         "save.dat.mended-"},
        {"too long", tooLong,
         "save.dat holds 66868 bytes, more than a save (65868), of which only the save's were read; the file as it "
         "was is kept as",
         "save.dat.long-"},
        {"a folder", {}, "save.dat is a folder, not a save file; it is left as it is and the game is kept only in the "
                         "dated backups; starting with a new save",
         nullptr, true},
    };
    for (const Case& c : cases) {
        kdtest::TempDir dir("badsave");
        LinkArchives(dir);
        dir.Write("setting.cfg", WindowedSettings());
        // Writing a file below save/save.dat makes save.dat itself a folder, holding something of
        // the player's that must survive.
        if (c.folder) dir.Write("save/save.dat/mine.txt", std::string("the player's own"));
        else dir.Write("save/save.dat", c.bytes);
        const GameRun run = Start(dir, false);
        EXPECT_EQ(0, run.result.exitStatus) << c.what << "\n" << run.Log();
        const std::vector<std::string> lines = run.Lines();
        // Listed after the program has exited, so the save and backup written at exit are
        // included.
        const std::vector<std::string> files = SaveFolder(dir);
        if (c.folder) {
            // Told at start, and at exit where the game went instead.
            ASSERT_EQ(2u, lines.size()) << c.what << "\n" << Joined(lines);
            EXPECT_NE(std::string::npos, lines[0].find(c.line)) << c.what << "\n" << lines[0];
            EXPECT_NE(std::string::npos,
                      lines[1].find("the save file could not be written: ./save/save.dat: it is a folder; the game "
                                    "is kept in the backup ./save/"))
                << c.what << "\n" << lines[1];
            EXPECT_EQ("the player's own", [&] {
                const std::vector<uint8_t> b = Bytes(dir.File("save/save.dat/mine.txt"));
                return std::string(b.begin(), b.end());
            }()) << c.what << ": the folder is left as it is";
            ASSERT_EQ(2u, files.size()) << c.what << ": the folder and a backup";
            // The folder and the backup are the two names, and the backup is taken as the first
            // after sorting, so its name has to sort before save.dat.
            EXPECT_NE(std::string::npos, lines[1].find(files[0])) << c.what << ": the line names the backup";
            EXPECT_EQ(kSaveSize, Bytes(dir.File("save/" + files[0])).size()) << c.what << ": a whole save";
            // The remaining checks expect a save.dat that is a file and a prefix to look for, and
            // this case has neither.
            continue;
        }
        if (!c.line) {
            EXPECT_TRUE(lines.empty()) << c.what << "\n" << Joined(lines);
            EXPECT_EQ(2u, files.size()) << c.what << ": save.dat and a backup";
            // An undamaged save must come back byte for byte, so loading it and saving it again
            // may not alter a field.
            EXPECT_EQ(good, Bytes(dir.File("save/save.dat"))) << c.what << ": stored as it was read";
            continue;
        }
        ASSERT_EQ(1u, lines.size()) << c.what << "\n" << Joined(lines);
        EXPECT_NE(std::string::npos, lines[0].find(c.line)) << c.what << "\n" << lines[0];
        const std::string kept = NameStartingWith(files, c.kept);
        ASSERT_FALSE(kept.empty()) << c.what;
        // The full name is looked for, not just the prefix, because the player has to be able to
        // find the copy from the message.
        EXPECT_NE(std::string::npos, lines[0].find(kept)) << c.what << ": the line names the copy";
        EXPECT_EQ(c.bytes, Bytes(dir.File("save/" + kept))) << c.what << ": the original, byte for byte";
        // Exactly three files means that the original was kept once and that nothing else was left
        // behind.
        EXPECT_EQ(3u, files.size()) << c.what << ": the kept original, save.dat and a backup";
        EXPECT_EQ(kSaveSize, Bytes(dir.File("save/save.dat")).size()) << c.what << ": a whole save at exit";
    }
}

TEST_F(BadStartFiles, AMissingArchiveIsNamedWithWhatItCosts) {
    kdtest::TempDir dir("noarchive");
    // The settings are valid and the other archive is present, so the one line expected can only
    // concern file01.bin.
    LinkArchives(dir, {"file01.bin"});
    dir.Write("setting.cfg", WindowedSettings());
    const GameRun run = Start(dir, false);
    EXPECT_EQ(0, run.result.exitStatus) << "the game goes on\n" << run.Log();
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(1u, lines.size()) << Joined(lines);
    EXPECT_NE(std::string::npos, lines[0].find("cannot open the archive " + dir.Path() + "/file01.bin (missing)"))
        << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("about four seconds at start and at exit")) << lines[0];
    // The failed opening must not have created an empty archive, which a later start would find in
    // place of a missing one.
    EXPECT_FALSE(fs::exists(dir.File("file01.bin")));
}
