/*
 * Checks the save file from the live records to the disk and back. SaveSaveData packs the live
 * records into one image of fixed size and writes it to save.dat and to a dated backup;
 * LoadSaveData takes the newest good file, mends values out of range and fills the live records.
 * The records are global, so tests call ResetLiveRecords between a store and a load to prove that
 * the values came from the file. Time comes from the fixture's calendar, which makes the dated
 * names predictable, and the later tests damage files, refuse writes or kill the storing process.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "RecordsFixture.h"
#include "records/LeBytes.h"
#include "platform/ChildProcess.h"
#include "platform/os.h"

namespace {

namespace fs = std::filesystem;
using namespace SaveLayout;

// A failed read is an EXPECT because gtest's ASSERT macros need a function that returns void. The
// test goes on with whatever bytes were read, so callers compare sizes or contents themselves.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(plat::ReadWholeFile(path, bytes)) << path;
    return bytes;
}

class SaveFileTest : public RecordsFixture {
protected:
    // Stores with the calendar a second further on each time.
    void StoreAt(int64_t secondsLater) {
        // The clock moves before the store: from the start at 10:00:00, the first StoreAt(1) is
        // dated 100001. A failed ASSERT here ends this helper, not the test that called it.
        calendar_.Advance(secondsLater);
        ASSERT_EQ(1, SaveSaveData());
    }
    // The list runs from the oldest name to the newest, so front() is the first to be pruned and
    // back() the latest.
    std::vector<std::string> Backups() const { return GetSaveStorage().ListBackups("save.dat"); }
};

TEST_F(SaveFileTest, FreshStoreHasDefaultsAtTheBlockOffsets) {
    ASSERT_EQ(1, SaveSaveData());
    const std::vector<uint8_t> f = ReadFile(SavePath());
    ASSERT_EQ(kSize, f.size());
    const uint8_t* b = f.data();
    struct Word {
        size_t offset;
        uint32_t expected;
        const char* what;
    };
    // Offsets are a block's start plus row size times row plus field. Ranking rows take 28 bytes,
    // so the score of streak row 19 is at 28 * 19 + 20 = 552 in its block; a survival table takes
    // 60 bytes and a time-attack row 16.
    const Word words[] = {
        {0, 65868, "image size"},
        {4, 258, "version"},
        {kOptions, 0x80000015u, "options header"},
        {kOptions + 4, 75, "SE volume"},
        {kOptions + 60, 7, "row 0 layout 0 slot A"},
        {kOptions + 384, 6, "max versus wins"},
        {kTraining, 1, "training life recovery"},
        {kTraining + 20, 4, "training dummy attack button"},
        {kTraining + 43400, 1, "training reserved word"},
        {kUnlocks, 1, "best level of character 0"},
        {kUnlocks + 56, 1, "best level of character 14"},
        {kScoreTable + 16, 0, "score table row 0 character"},
        {kScoreTable + 20, 50000, "score table row 0 score"},
        {kStreakTable + 24, 5, "streak table row 0 streak"},
        {kStreakTable + 28 * 19 + 20, 1000, "streak table row 19 score"},
        {kCharacterLog, 0, "log uses of character 0"},
        {kSurvivalRankings + 8, 3, "survival table 0 place 0 score"},
        {kSurvivalRankings + 60 * 8 + 8, 0, "reserved survival table 8"},
        {kTimeAttackRecords, 13, "time-attack place 1 character"},
        {kTimeAttackRecords + 12, 72000, "time-attack place 1 frames"},
        {kTimeAttackRecords + 16 * 19 + 12, 140400, "time-attack place 20 frames"},
    };
    for (const Word& w : words) EXPECT_EQ(w.expected, le::GetU32(b, w.offset)) << w.what;
    // Reading the names as C strings also checks that each is closed by a NUL inside its field.
    EXPECT_STREQ("ARN", reinterpret_cast<const char*>(b + kScoreTable));
    EXPECT_STREQ("CP0", reinterpret_cast<const char*>(b + kSurvivalRankings));
    EXPECT_STREQ("CP19", reinterpret_cast<const char*>(b + kTimeAttackRecords + 16 * 19 + 4));
    EXPECT_EQ(0, b[kFlag]);
    // Reserved stretches are written as zeros, so nothing from memory reaches the file through
    // them.
    EXPECT_TRUE(std::all_of(b + kReservedTail, b + kSize, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(b + kRankingBlock, b + kScoreTable, [](uint8_t v) { return v == 0; }));
}

TEST_F(SaveFileTest, LiveRecordsRoundTrip) {
    // Each value differs from its default, and the blocks of the image are each given one, so a
    // block left out of the store or of the load shows.
    GetGameOptions().sound.seVolume = 40;
    GetGameOptions().system.layoutSelection[1] = 1;
    GetGameOptions().battleWord412 = 1234;
    GetUnlockRecord().UnlockSecret(70);
    GetUnlockRecord().bestLevel[3] = 42;
    GetTrainingInfo().SetCpuLevel(4);
    GetGameState().characterLog.AddUse(5);
    // The two tables rank the row apart: 47000 comes second by score, behind 50000, while a streak
    // of 9 comes first, ahead of 5.
    RankingRow entry{"ZED", 4, 47000, 9};
    GetGameState().ranking.Insert(entry);
    kdcs::sr::GetSrInfo().rankings.Insert(2, RankingEntry{"SUR", 99});
    kdcs::ta::GetTAInfo().records.Insert(RecordEntry{6, "FAST", 1000});
    GetSaveDataFlag().value = 7;
    ASSERT_EQ(1, SaveSaveData());

    ResetLiveRecords();
    // Makes sure the reset took effect; otherwise the checks after the load could pass on values
    // that never left memory.
    ASSERT_EQ(75, GetGameOptions().sound.seVolume);
    ASSERT_EQ(1, LoadSaveData());

    EXPECT_EQ(40, GetGameOptions().sound.seVolume);
    EXPECT_EQ(1, GetGameOptions().system.layoutSelection[1]);
    EXPECT_EQ(1234, GetGameOptions().battleWord412);
    EXPECT_EQ(1, GetUnlockRecord().Secret(70));
    EXPECT_EQ(42, GetUnlockRecord().bestLevel[3]);
    EXPECT_EQ(4, GetTrainingInfo().GetCpuLevel());
    EXPECT_EQ(1, GetGameState().characterLog.GetRow(5)[0]);
    EXPECT_EQ(47000u, GetGameState().ranking.ScoreTable()[1].score);
    EXPECT_STREQ("ZED", GetGameState().ranking.ScoreTable()[1].name);
    EXPECT_EQ(9u, GetGameState().ranking.StreakTable()[0].streak);
    EXPECT_EQ(99u, kdcs::sr::GetSrInfo().rankings.Table(2)[0].score);
    EXPECT_STREQ("FAST", kdcs::ta::GetTAInfo().records.entries[0].name);
    EXPECT_EQ(7, GetSaveDataFlag().value);
    // The pointers of the game state lead into the live block.
    EXPECT_EQ(GetRankingData().scoreTable, GetGameState().ranking.ScoreTable());
    EXPECT_EQ(&GetRankingData().log[0], GetGameState().characterLog.Rows());

    // The image written again is the file read.
    const std::vector<uint8_t> first = ReadFile(SavePath());
    ASSERT_EQ(1, SaveSaveData());
    EXPECT_EQ(first, ReadFile(SavePath()));
}

TEST_F(SaveFileTest, RecordingIsStoredEmptyAndKeptLive) {
    TrainingInfo& t = GetTrainingInfo();
    t.StartRecording();
    // Frame i holds i + 1, so the first recorded word is 1 and could not be taken for the 0
    // expected in the file.
    for (uint32_t i = 0; i < 10; ++i) t.RecordFrame(InputMaskSet{i + 1, 0, 0, 0, 0, 0});
    ASSERT_EQ(1, SaveSaveData());
    const std::vector<uint8_t> f = ReadFile(SavePath());
    EXPECT_EQ(0u, le::GetU32(f.data(), kTraining + 48)) << "recorded frames";
    EXPECT_EQ(0u, le::GetU32(f.data(), kTraining + 60)) << "first recorded frame";
    EXPECT_EQ(10, t.RecordedFrames()) << "the live recording stays for the session";
}

TEST_F(SaveFileTest, TwelveStoresLeaveTenBackups) {
    // The stores are dated 10:00:01 to 10:00:12. Ten are kept, so 01 and 02 go and 03 is the
    // oldest left.
    for (int i = 0; i < 12; ++i) StoreAt(1);
    const std::vector<std::string> backups = Backups();
    ASSERT_EQ(10u, backups.size());
    EXPECT_EQ("20261216_100003_save.dat", backups.front()) << "the two oldest went";
    EXPECT_EQ("20261216_100012_save.dat", backups.back());
}

TEST_F(SaveFileTest, TwoStoresInOneSecondShareTheBackup) {
    // Names are dated to the second, so the second store writes over the backup of the first and
    // its volume of 10 is the one found.
    StoreAt(0);
    GetGameOptions().sound.bgmVolume = 10;
    StoreAt(0);
    ASSERT_EQ(1u, Backups().size());
    const std::vector<uint8_t> b = ReadFile(SaveFolder() + Backups()[0]);
    EXPECT_EQ(10u, le::GetU32(b.data(), kOptions + 8));
}

TEST_F(SaveFileTest, DamagedFilesFallBackToTheNewestGoodBackup) {
    // The two backups carry different volumes, 11 and 22, so the volume after a load tells which
    // file was taken.
    GetGameOptions().sound.seVolume = 11;
    StoreAt(1);
    GetGameOptions().sound.seVolume = 22;
    StoreAt(1);
    const std::vector<std::string> backups = Backups();
    ASSERT_EQ(2u, backups.size());
    const std::string newest = SaveFolder() + backups[1];

    // save.dat cut short: the newest backup.
    std::vector<uint8_t> image = ReadFile(SavePath());
    dir_.Write("save/save.dat", std::vector<uint8_t>(image.begin(), image.begin() + 1000));
    ResetLiveRecords();
    ASSERT_EQ(1, LoadSaveData());
    EXPECT_EQ(22, GetGameOptions().sound.seVolume);

    // Newest backup damaged as well, at several lengths and by its version:
    // the older one.
    std::vector<uint8_t> badVersion = image;
    // The word at offset 4 is the version. The length is right here, so only 259 in place of 258
    // can have the file refused.
    le::PutU32(badVersion.data(), 4, 259);
    // An empty file, one that ends after the first two words, one a single byte short, and one
    // whole but of another version.
    const std::vector<std::vector<uint8_t>> damaged = {
        {}, std::vector<uint8_t>(image.begin(), image.begin() + 8),
        std::vector<uint8_t>(image.begin(), image.end() - 1), badVersion};
    for (const auto& bytes : damaged) {
        // With save.dat gone, only the two backups are left to choose from; the damaged one keeps
        // its name and so is still tried as the newest.
        fs::remove(SavePath());
        dir_.Write("save/" + backups[1], bytes);
        ResetLiveRecords();
        ASSERT_EQ(1, LoadSaveData()) << "damaged newest of " << bytes.size() << " bytes";
        EXPECT_EQ(11, GetGameOptions().sound.seVolume) << "damaged newest of " << bytes.size() << " bytes";
    }
}

TEST_F(SaveFileTest, FailedLoadLeavesHeaderAndBlocksAndGivesDefaultRankings) {
    GetGameOptions().sound.seVolume = 33;
    SaveImage& image = GetSaveImage();
    // The file has the right length but a wrong header, and there is no backup to turn to. Its
    // bytes must not stay in the image, whose header is still 65868 and 258 afterwards.
    dir_.Write("save/save.dat", std::vector<uint8_t>(kSize, 0xEE));
    EXPECT_FALSE(GetGameState().LoadSaveAndLink());
    EXPECT_EQ(65868u, le::GetU32(image.Data(), 0));
    EXPECT_EQ(258u, le::GetU32(image.Data(), 4));
    EXPECT_EQ(33, GetGameOptions().sound.seVolume) << "live options untouched";
    // A failed load treats the records differently: the options keep their live value 33, while
    // the rankings return to the built-in rows.
    EXPECT_EQ(50000u, GetGameState().ranking.ScoreTable()[0].score) << "built-in rows back";
    // A fresh game's first store writes its live records.
    ASSERT_EQ(1, SaveSaveData());
    EXPECT_EQ(33u, le::GetU32(ReadFile(SavePath()).data(), kOptions + 4));
}

TEST_F(SaveFileTest, UnreadableSaveIsKeptAsideBeforeAnyStore) {
    const std::vector<uint8_t> foreign(kSize, 0xAB);
    dir_.Write("save/save.dat", foreign);
    EXPECT_EQ(0, LoadSaveData());
    ASSERT_EQ(1, SaveSaveData());
    // The calendar was not moved in this test, so the name carries its starting time.
    const std::string aside = SaveFolder() + "save.dat.unreadable-20261216_100000";
    ASSERT_TRUE(fs::exists(aside)) << "files: " << testing::PrintToString(FolderFiles());
    EXPECT_EQ(foreign, ReadFile(aside));
    EXPECT_EQ(1u, Backups().size()) << "the kept copy is not taken for a backup";
}

TEST_F(SaveFileTest, MissingFolderIsCreated) {
    ASSERT_FALSE(fs::exists(SaveFolder()));
    EXPECT_EQ(0, LoadSaveData());
    EXPECT_EQ(1, SaveSaveData());
    EXPECT_TRUE(fs::exists(SavePath()));
}

TEST_F(SaveFileTest, StrayFilesAreNeverBackups) {
    StoreAt(1);
    // A backup name is eight digits, an underscore, six digits and then "_save.dat". Each stray
    // breaks that in one way: no date, a digit too few or too many, a dash, a letter.
    const std::vector<std::string> strays = {"notes_save.dat", "2026121_100000_save.dat",
                                             "20261216_1000000_save.dat", "20261216-100000_save.dat",
                                             "20261216_10000x_save.dat"};
    for (const std::string& s : strays) dir_.Write("save/" + s, std::string("x"));
    const std::vector<std::string> backups = Backups();
    ASSERT_EQ(1u, backups.size());
    EXPECT_EQ("20261216_100001_save.dat", backups[0]);
    // Twelve more stores go past the limit of ten, so pruning runs with the strays in the folder.
    for (int i = 0; i < 12; ++i) StoreAt(1);
    for (const std::string& s : strays) EXPECT_TRUE(fs::exists(SaveFolder() + s)) << s << " was pruned";
}

// A store killed midway leaves the temporary of save.dat or of its dated
// backup; the next store removes those and only those.
TEST_F(SaveFileTest, StoreRemovesTheTemporariesOfStoresKilledMidway) {
    StoreAt(1);
    // Names are matched by shape, so 99999999_999999 counts although it is no date. Between
    // "save.dat" and ".tmp" there may be a part of exactly six letters or digits.
    const std::vector<std::string> stale = {"save.dat.tmp", "20261216_100000_save.dat.tmp",
                                            "99999999_999999_save.dat.tmp", "save.dat.k3Zq9a.tmp",
                                            "20261216_100000_save.dat.AAAAAA.tmp"};
    // Near misses that must stay: five characters instead of six, a dash among the six, another
    // base name, a letter in the time, ".TMP" in capitals.
    const std::vector<std::string> foreign = {"notes.tmp", ".tmp", "save.dat.tmp.old", "x_save.dat.tmp",
                                              "save.dat.k3Zq9.tmp", "save.dat.k3-q9a.tmp", "other.k3Zq9a.tmp",
                                              "20261216_10000x_save.dat.tmp", "20261216_100000_other.dat.tmp",
                                              "20261216_100000_save.dat.TMP"};
    for (const std::string& f : stale) dir_.Write("save/" + f, std::string("torn"));
    for (const std::string& f : foreign) dir_.Write("save/" + f, std::string("x"));
    EXPECT_EQ(1u, Backups().size()) << "a temporary is never a backup";

    StoreAt(1);
    for (const std::string& f : stale) EXPECT_FALSE(fs::exists(SaveFolder() + f)) << f << " was left";
    for (const std::string& f : foreign) EXPECT_TRUE(fs::exists(SaveFolder() + f)) << f << " is not the store's";
    EXPECT_EQ(2u, Backups().size());
    ResetLiveRecords();
    EXPECT_EQ(1, LoadSaveData());
}

TEST_F(SaveFileTest, ClockSetBackNeverDeletesTheNewestStore) {
    // The backups run from 11:00 to 20:00, which fills the limit. One day back, the next store is
    // dated 20:00 of the day before, older than all of them, so pruning by date alone would delete
    // the file just written.
    for (int i = 0; i < 10; ++i) StoreAt(3600);
    calendar_.Advance(-86400);
    GetGameOptions().sound.seVolume = 5;
    ASSERT_EQ(1, SaveSaveData());
    std::string written;
    // The name is built from the calendar's present time. As the clock has not moved since the
    // store, it is the name that store used.
    GetSaveStorage().MakeBackupName(written, "save.dat");
    EXPECT_TRUE(fs::exists(written)) << "the backup just written is kept";
    EXPECT_EQ(10u, Backups().size());
}

TEST_F(SaveFileTest, SaveThatCannotBeReplacedIsNotSuccessAndTheBackupWins) {
    StoreAt(1);
    // The disk takes the backup but not save.dat, which stays old.
    plat::SetWriteRefusalForTests([](std::string_view target) {
        return target.substr(target.find_last_of('/') + 1) == "save.dat";
    });
    GetGameOptions().sound.seVolume = 64;
    calendar_.Advance(1);
    std::string failure;
    EXPECT_EQ(0, SaveSaveData(&failure)) << "a store that wrote only the backup is no success";
    // The refusal is global, so it is lifted before anything else is written; the checks above are
    // EXPECTs and cannot return early past this line.
    plat::SetWriteRefusalForTests(nullptr);
    std::string backup;
    GetSaveStorage().MakeBackupName(backup, "save.dat");
    EXPECT_EQ(SavePath() + ": the disk is full (refused by the test); the game is kept in the backup " + backup,
              failure);
    EXPECT_EQ(2u, Backups().size());
    ResetLiveRecords();
    // The old save.dat is still readable here, so this load shows that a later backup is preferred
    // to it.
    ASSERT_EQ(1, LoadSaveData());
    EXPECT_EQ(64, GetGameOptions().sound.seVolume) << "the newer backup is the one loaded";
}

// One field or more in each of several blocks is put out of range. The load still succeeds and
// gives back the default of the damaged field or row instead of refusing the file.
TEST_F(SaveFileTest, FieldsOutOfRangeAreMendedOnLoad) {
    ASSERT_EQ(1, SaveSaveData());
    std::vector<uint8_t> f = ReadFile(SavePath());
    uint8_t* b = f.data();
    le::PutU32(b, kOptions + 44, 7);                     // layout selection of row 0
    le::PutU32(b, kOptions + 60 + 32, 0xFFFF);           // row 0 layout 1 slot A
    le::PutU32(b, kOptions + 360, 99);                   // difficulty
    // Read as signed this is the lowest 32-bit number, so a check against the upper limit alone
    // would let it pass.
    le::PutU32(b, kOptions + 368, 0x80000000u);          // versus rounds
    le::PutU32(b, kTraining + 48, 5000);                 // recorded frames
    le::PutU32(b, kTraining + 56, 2);                    // playing back
    le::PutU32(b, kTraining + 43260, 400);               // input display count
    le::PutU32(b, kTraining + 12, 9);                    // dummy side
    // All 16 bytes of the name are filled, so reading it as a string would run on into the
    // character field. The whole row is replaced by its built-in one, score included.
    std::memset(b + kScoreTable + 28 * 3, 'A', 16);      // name without its NUL
    le::PutU32(b, kStreakTable + 28 * 4 + 16, 77);       // character
    std::memset(b + kSurvivalRankings + 60 * 2, 'B', 8);
    // The character becomes -1; the entry has to come back with character 3, its default.
    le::PutU32(b, kTimeAttackRecords + 16 * 5, 0xFFFFFFFFu);
    le::PutU32(b, kUnlocks + 1740, 12);                  // event rotation
    dir_.Write("save/save.dat", f);

    ASSERT_EQ(1, LoadSaveData());
    const GameOptions& o = GetGameOptions();
    EXPECT_EQ(0, o.system.layoutSelection[0]);
    EXPECT_EQ(7, o.system.layouts[0][1].slot[KeyMap::A]);
    EXPECT_EQ(2, o.rules.difficulty);
    EXPECT_EQ(1, o.rules.versusRounds);
    const TrainingInfo& t = GetTrainingInfo();
    // A recording with an impossible length cannot be played, so the frame count and the playing
    // state are both cleared.
    EXPECT_EQ(0, t.RecordedFrames());
    EXPECT_TRUE(t.IsRecordIdle());
    EXPECT_EQ(0, t.GetInputDisplayCount());
    EXPECT_EQ(1, t.GetDummyPlayer());
    EXPECT_EQ(kDefaultScoreRows[3].score, GetRankingData().scoreTable[3].score);
    EXPECT_STREQ(kDefaultScoreRows[3].name, GetRankingData().scoreTable[3].name);
    EXPECT_EQ(kDefaultStreakRows[4].character, GetRankingData().streakTable[4].character);
    EXPECT_STREQ("CP0", kdcs::sr::GetSrInfo().rankings.Table(2)[0].name);
    EXPECT_EQ(3, kdcs::ta::GetTAInfo().records.entries[5].character);
    EXPECT_EQ(0, GetUnlockRecord().eventRotation);
}

// A store killed at any moment leaves a save that loads: the file is only
// ever replaced whole.
TEST_F(SaveFileTest, StoreKilledMidWayLeavesALoadableSave) {
    // Puts a whole save.dat in place first, so that even a child killed before its first write
    // leaves something to load.
    ASSERT_EQ(1, SaveSaveData());
    for (uint32_t round = 0; round < 12; ++round) {
        plat::ChildProcess child;
        // The volume stays within 0 to 99, so the parent can tell a value that a store wrote from
        // one that none did.
        ASSERT_TRUE(child.Start([this] {
            for (int32_t i = 0;; ++i) {
                GetGameOptions().sound.seVolume = i % 100;
                calendar_.Advance(1);
                SaveSaveData();
            }
            // Never reached; it gives the lambda its int return type.
            return 0;
        }));
        // The waits grow from 0 to 33 ms, so that the kills land at different moments of a store.
        plat::SleepMs(round * 3);
        ASSERT_TRUE(child.Kill());
        EXPECT_EQ(-1, child.Wait());

        ResetLiveRecords();
        // No store writes -1, so a load that reports success without filling the options fails the
        // check below.
        GetGameOptions().sound.seVolume = -1;
        // Reads save.dat itself rather than going through LoadSaveData, where a good backup could
        // hide a torn file.
        ASSERT_EQ(1, ReadSaveFile(SavePath())) << "round " << round;
        EXPECT_GE(GetGameOptions().sound.seVolume, 0);
        EXPECT_LE(GetGameOptions().sound.seVolume, 99);
        // A store writes its backup before it prunes, so a kill between the two leaves the ten
        // kept ones and one more.
        EXPECT_LE(Backups().size(), 11u) << "at most one store was cut short before its pruning";
    }
    ASSERT_EQ(1, SaveSaveData());
    for (const auto& e : fs::directory_iterator(SaveFolder()))
        EXPECT_NE(".tmp", e.path().extension().string()) << e.path() << " outlived the next store";
}

TEST(FakeCalendarTest, DatesAcrossBoundaries) {
    // Covers the epoch, a leap day and the day after, the end of a year, and 2100, which is no
    // leap year. The last date is 3600 seconds before the epoch; rounding its negative count
    // toward zero would give the wrong day.
    const plat::LocalDateTime dates[] = {{1970, 1, 1, 0, 0, 0},   {2024, 2, 29, 23, 59, 59},
                                         {2024, 3, 1, 0, 0, 0},   {2026, 12, 31, 23, 59, 59},
                                         {2100, 3, 1, 12, 30, 5}, {1969, 12, 31, 23, 0, 0}};
    for (const plat::LocalDateTime& d : dates) {
        const plat::LocalDateTime back = plat::FakeCalendar::FromSeconds(plat::FakeCalendar::ToSeconds(d));
        EXPECT_EQ(d.year, back.year);
        EXPECT_EQ(d.month, back.month);
        EXPECT_EQ(d.day, back.day);
        EXPECT_EQ(d.hour, back.hour);
        EXPECT_EQ(d.minute, back.minute);
        EXPECT_EQ(d.second, back.second) << d.year << "-" << d.month << "-" << d.day;
    }
    plat::FakeCalendar c(plat::FakeCalendar::ToSeconds({2026, 12, 31, 23, 59, 59}));
    // One second has to carry through minute, hour, day and month into the next year.
    c.Advance(1);
    EXPECT_EQ(2027, c.Now().year);
    EXPECT_EQ(1, c.Now().month);
    EXPECT_EQ(0, c.Now().second);
}

TEST(ChildProcessTest, ExitCodeAndKill) {
    plat::ChildProcess done;
    ASSERT_TRUE(done.Start([] { return 7; }));
    EXPECT_EQ(7, done.Wait());
    EXPECT_FALSE(done.Running());
    // The first Wait used up the exit code; a child already waited for gives -1, the same answer
    // as a killed one.
    EXPECT_EQ(-1, done.Wait()) << "nothing left to wait for";
    plat::ChildProcess endless;
    ASSERT_TRUE(endless.Start([] {
        for (;;) plat::SleepMs(1);
        return 0;
    }));
    EXPECT_TRUE(endless.Kill());
    EXPECT_EQ(-1, endless.Wait()) << "killed";
}

}  // namespace

namespace {

// Picks the names that start with the prefix (rfind at position 0 is a starts-with test). They are
// sorted because the caller pairs them by index with the files in the order they were made.
std::vector<std::string> MendedCopies(const std::vector<std::string>& files) {
    std::vector<std::string> copies;
    for (const std::string& f : files)
        if (f.rfind("save.dat.mended-", 0) == 0) copies.push_back(f);
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace

// A load that has to mend a value keeps the file as it was, once however
// often it is read, and only the newest three such copies stay.
TEST_F(SaveFileTest, AMendedLoadKeepsTheOriginalOnceAndTheNewestThree) {
    StoreAt(1);
    const std::vector<uint8_t> good = ReadFile(SavePath());
    EXPECT_EQ(1, LoadSaveData());
    EXPECT_TRUE(MendedCopies(FolderFiles()).empty()) << "a stored save loads back as it is";

    std::vector<std::vector<uint8_t>> damaged;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> d = good;
        // Each pass writes a different bad volume, 1000 to 1003, so the copies can be told apart
        // by their bytes.
        le::PutU32(d.data(), kOptions + 4, 1000 + i);  // sound effect volume, of 0..100
        dir_.Write("save/save.dat", d);
        calendar_.Advance(i == 1 ? 0 : 1);  // two in the same second as well
        EXPECT_EQ(1, LoadSaveData()) << i;
        EXPECT_EQ(75, GetGameOptions().sound.seVolume) << i;
        // Reading the same file twice must not add a copy; otherwise repeats would push older
        // originals out of the three that are kept.
        EXPECT_EQ(1, LoadSaveData()) << i << ": the boot reads it again";
        damaged.push_back(d);
    }
    const std::vector<std::string> copies = MendedCopies(FolderFiles());
    ASSERT_EQ(3u, copies.size()) << testing::PrintToString(FolderFiles());
    // Four originals were damaged and the first copy was pruned, so copy k holds original k + 1.
    // Passes 0 and 1 fall in the same second, so copies made together still need names of their
    // own.
    for (size_t k = 0; k < copies.size(); ++k)
        EXPECT_EQ(damaged[k + 1], ReadFile(SaveFolder() + copies[k])) << copies[k];
    EXPECT_EQ(1u, Backups().size()) << "the copies are no backups";
}

// A long save whose copy cannot be written (here: no file may grow past the
// save's own size) is still taken, and the line says that nothing keeps it.
TEST_F(SaveFileTest, ALongSaveThatCannotBeCopiedAsideIsTakenWithALine) {
    StoreAt(1);
    std::vector<uint8_t> longer = ReadFile(SavePath());
    le::PutU32(longer.data(), kOptions + 4, 43);  // sound effect volume
    longer.resize(kSize + 300, 0x77);
    dir_.Write("save/save.dat", longer);
    ResetLiveRecords();
    rlimit before{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
    rlimit capped = before;
    // A file of kSize bytes still fits under the cap, but a copy of kSize + 300 does not. Only the
    // soft limit is lowered, so it can be raised again afterwards.
    capped.rlim_cur = kSize + 100;
    // By default this signal ends the process; ignored, it lets the write past the limit fail with
    // an error that the code can handle.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &capped));
    testing::internal::CaptureStderr();
    const int loaded = LoadSaveData();
    const std::string told = testing::internal::GetCapturedStderr();
    // The limit and the handler belong to the whole process, so both are put back before the
    // results are checked.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(1, loaded);
    EXPECT_EQ(43, GetGameOptions().sound.seVolume) << "the save's bytes are taken";
    EXPECT_NE(std::string::npos, told.find("save.dat holds " + std::to_string(kSize + 300) +
                                           " bytes, more than a save"))
        << told;
    EXPECT_NE(std::string::npos, told.find("could not be copied aside, and the next save writes over it")) << told;
    // A copy that failed partway must not stay behind under the name of a finished one.
    for (const std::string& f : FolderFiles()) EXPECT_NE(0u, f.rfind("save.dat.long-", 0)) << f;
}

// A save.dat longer than the image loads, and its bytes as they were stay
// in a copy before a store writes the image's size; a folder named save.dat
// is never touched, the backups carry the game and the failure says why.
TEST_F(SaveFileTest, ALongSaveIsKeptWholeAndAFolderInItsPlaceIsLeftAlone) {
    StoreAt(1);
    std::vector<uint8_t> longer = ReadFile(SavePath());
    le::PutU32(longer.data(), kOptions + 4, 42);  // sound effect volume
    // The image at the front stays valid; the 300 bytes of 0x77 after it are what a store of the
    // normal size would lose.
    longer.resize(kSize + 300, 0x77);
    dir_.Write("save/save.dat", longer);
    ResetLiveRecords();
    EXPECT_EQ(1, LoadSaveData());
    EXPECT_EQ(42, GetGameOptions().sound.seVolume) << "the save's bytes are taken";
    EXPECT_EQ(1, LoadSaveData()) << "the boot reads it again";
    std::vector<std::string> copies;
    for (const std::string& f : FolderFiles())
        if (f.rfind("save.dat.long-", 0) == 0) copies.push_back(f);
    ASSERT_EQ(1u, copies.size()) << testing::PrintToString(FolderFiles());
    StoreAt(1);
    // Compared only after the store, which has by then cut save.dat back to kSize, so the copy is
    // the one place that still has the extra bytes.
    EXPECT_EQ(longer, ReadFile(SaveFolder() + copies[0])) << "the file as it was";
    EXPECT_EQ(kSize, ReadFile(SavePath()).size());

    fs::remove(SavePath());
    // Writing a file below it turns save.dat into a folder that is not empty.
    dir_.Write("save/save.dat/notes.txt", std::string("mine"));
    GetGameOptions().sound.seVolume = 17;
    calendar_.Advance(1);
    std::string failure;
    EXPECT_EQ(0, SaveSaveData(&failure));
    std::string backup;
    GetSaveStorage().MakeBackupName(backup, "save.dat");
    EXPECT_EQ(SavePath() + ": it is a folder; the game is kept in the backup " + backup, failure);
    EXPECT_EQ(std::vector<uint8_t>({'m', 'i', 'n', 'e'}), ReadFile(SavePath() + "/notes.txt"));
    ResetLiveRecords();
    // The folder cannot be read as a save, so the backup of the failed store supplies the volume
    // of 17.
    EXPECT_EQ(1, LoadSaveData()) << "from the backup";
    EXPECT_EQ(17, GetGameOptions().sound.seVolume);
    EXPECT_TRUE(fs::is_directory(SavePath()));
}

TEST_F(SaveFileTest, ABatchWritesOnceWhenTheLastOneCloses) {
    {
        // Opens and closes at once with no save asked for in between.
        const SaveBatch nothingDue;
    }
    EXPECT_FALSE(fs::exists(SavePath())) << "a batch with no save due writes nothing";
    ASSERT_EQ(1, SaveSaveData());
    const std::vector<uint8_t> before = ReadFile(SavePath());
    {
        const SaveBatch outer;
        {
            const SaveBatch inner;
            GetGameOptions().sound.bgmVolume = 10;
            // Inside a batch the call only marks the save as due, so the 1 comes before anything
            // is on disk.
            EXPECT_EQ(1, SaveSaveData()) << "a due save answers as written";
        }
        // The inner batch has closed by now, but the outer one is still open; the write waits for
        // the last to close.
        EXPECT_EQ(before, ReadFile(SavePath())) << "nothing is written while a batch is open";
    }
    EXPECT_EQ(10u, le::GetU32(ReadFile(SavePath()).data(), kOptions + 8));
}

TEST_F(SaveFileTest, AVersusResultIsSavedWithEveryCounter) {
    GameState& g = GetGameState();
    g.Reset();
    g.characterLog.Clear();
    g.SetupSide(0, 0, 1, 0);
    g.SetupSide(1, 1, 2, 0);
    g.mode = GameMode::Versus;
    // Removes any file written so far, so the one read below must come from recording the result.
    fs::remove(SavePath());
    g.RecordBattleResult(0, 1);
    const std::vector<uint8_t> f = ReadFile(SavePath());
    ASSERT_EQ(SaveLayout::kSize, f.size());
    // Rows of the log follow each other in the file, kLogWords words of 4 bytes each; word(1, 3)
    // is the fourth word of the second row.
    const auto word = [&](int character, int index) {
        return le::GetI32(f.data(), kCharacterLog + (static_cast<size_t>(character) * kLogWords + index) * 4);
    };
    EXPECT_EQ(1, word(1, 1 + 2)) << "battles of the winner against the loser";
    EXPECT_EQ(1, word(2, 1 + 1)) << "and of the loser against the winner";
    // The save has to come after the last counter is raised: stored any earlier, this win would be
    // missing from the file though present in memory.
    EXPECT_EQ(1, word(1, 15 + 2)) << "the win";
}
