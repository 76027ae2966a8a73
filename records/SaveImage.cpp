/*
 * Keeps the game's records in one fixed-size byte image and moves that image to and from disk.
 * Packing copies the live records to fixed offsets in the image, and unpacking copies them back.
 * Loading tries the main file, then the dated backups newest first; storing writes the main file
 * and a new dated backup, then prunes old ones. Loads and stores share one static image, so each
 * overwrites what it held. While a SaveBatch is open a store is only noted, and it runs when the
 * last batch closes.
 */
#include "records/SaveImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "records/GameOptions.h"
#include "records/LeBytes.h"
#include "records/ModeInfo.h"
#include "records/TrainingInfo.h"
#include "records/UnlockRecord.h"
#include "engine/NextDebug.h"
#include "platform/Calendar.h"
#include "platform/FolderFiles.h"
#include "platform/os.h"

using namespace SaveLayout;

SaveDataFlag& GetSaveDataFlag() {
    static SaveDataFlag flag;
    return flag;
}

namespace {
// Value-initialised first, so whatever the two copied tables do not cover starts at zero. The copy
// lengths come from the destinations, so the built-in rows must be at least that large.
RankingBlock MakeDefaultRankingBlock() {
    RankingBlock block{};
    std::memcpy(block.scoreTable, kDefaultScoreRows, sizeof block.scoreTable);
    std::memcpy(block.streakTable, kDefaultStreakRows, sizeof block.streakTable);
    return block;
}
}  // namespace

// The live rankings start with their built-in rows, so the save image, made
// on first use, need not reset them (which would lose what was played before).
RankingBlock& GetRankingData() {
    static RankingBlock block = MakeDefaultRankingBlock();
    return block;
}

// Reset starts at offset 8 and leaves the two header words alone, so they are set here.
SaveImage::SaveImage() {
    le::PutU32(Data(), 0, kSize);
    le::PutU32(Data(), 4, kVersion);
    Reset();
}

// Defaults are packed from fresh objects, so the live options, training data and unlocks keep
// their values.
void SaveImage::Reset() {
    uint8_t* image = Data();
    RelinkRankingView();

    GameOptions options;
    options.Unpack(image + kOptions);  // keeps the word that defaults leave alone
    options.SetDefaults();
    options.Pack(image + kOptions);

    // On the heap because of its size: the stored form has the room from 428 up to 43840, which is
    // 43412 bytes.
    auto training = std::make_unique<TrainingInfo>();
    training->Pack(image + kTraining);

    MakeDefaultRankingBlock().Pack(image + kRankingBlock);
    RankingTables().Pack(image + kSurvivalRankings);
    RecordTable().Pack(image + kTimeAttackRecords);
    GetSaveDataFlag().Reset();
    // Clears the last 15999 bytes (65868 - 49869). Pack never writes there, so whatever a loaded
    // file holds in this tail is carried into later stores.
    std::memset(image + kReservedTail, 0, kSize - kReservedTail);

    UnlockRecord unlocks;
    unlocks.Unpack(image + kUnlocks);  // padding is kept
    unlocks.Reset();
    unlocks.Pack(image + kUnlocks);
}

void SaveImage::Pack() {
    uint8_t* image = Data();
    le::PutU32(image, 0, kSize);
    le::PutU32(image, 4, kVersion);
    GetGameOptions().Pack(image + kOptions);
    GetTrainingInfo().Pack(image + kTraining);
    GetRankingData().Pack(image + kRankingBlock);
    RelinkRankingView();
    // The survival tables take 900 bytes from 48648, ending at 49548 where the time-attack records
    // begin; those take 320 and end at the flag byte, 49868. The parts touch, so a change in
    // either stored size would overwrite its neighbour.
    kdcs::sr::GetSrInfo().rankings.Pack(image + kSurvivalRankings);
    kdcs::ta::GetTAInfo().records.Pack(image + kTimeAttackRecords);
    GetUnlockRecord().Pack(image + kUnlocks);
    image[kFlag] = GetSaveDataFlag().value;
}

// Does not look at the header words, so the caller must check size and version first, as
// AcceptSaveImage does.
void SaveImage::Unpack() {
    const uint8_t* image = Data();
    GetGameOptions().Unpack(image + kOptions);
    GetTrainingInfo().Unpack(image + kTraining);
    GetRankingData().Unpack(image + kRankingBlock);
    RelinkRankingView();
    kdcs::sr::GetSrInfo().rankings.Unpack(image + kSurvivalRankings);
    kdcs::ta::GetTAInfo().records.Unpack(image + kTimeAttackRecords);
    GetUnlockRecord().Unpack(image + kUnlocks);
    GetSaveDataFlag().value = image[kFlag];
}

SaveImage& GetSaveImage() {
    static SaveImage image;
    return image;
}

// ---------------------------------------------------------------------------

void SaveStorage::SetFolder(std::string folder) {
    // An empty folder stays empty, which makes the paths relative to the current directory; "save"
    // becomes "save/".
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    folder_ = std::move(folder);
}

namespace {

std::string LocalTimeStamp() {
    const plat::LocalDateTime t = plat::LocalNow();
    char stamp[32];
    // The remainders hold each field to its width, so the stamp has 15 characters, the length
    // IsBackupName counts on.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", t.year % 10000, t.month % 100,
                  t.day % 100, t.hour % 100, t.minute % 100, t.second % 100);
    return stamp;
}

}  // namespace

// Stamp and "_" make the 16 characters IsBackupName expects before the name. Two stores within one
// second get the same name, and the second replaces the first.
void SaveStorage::MakeBackupName(std::string& out, const std::string& name) const {
    out = folder_ + LocalTimeStamp() + "_" + name;
}

bool SaveStorage::IsBackupName(const std::string& file, const std::string& name) {
    // "YYYYmmdd_HHMMSS_" followed by the base name.
    constexpr size_t kStamp = 16;
    // For "save.dat" the whole name must have 24 characters, 16 + 8. Testing the length first also
    // keeps the indexing below in range.
    if (file.size() != kStamp + name.size() || file.compare(kStamp, name.size(), name) != 0) return false;
    for (size_t i = 0; i < kStamp; ++i) {
        const bool separator = i == 8 || i == 15;
        if (separator ? file[i] != '_' : (file[i] < '0' || file[i] > '9')) return false;
    }
    return true;
}

std::vector<std::string> SaveStorage::ListBackups(const std::string& name) const {
    std::vector<std::string> files, backups;
    plat::ListFolderFiles(folder_, files);
    for (const std::string& f : files)
        if (IsBackupName(f, name)) backups.push_back(f);
    return backups;  // sorted: the time stamp makes name order the order of creation
}

// Matches by name alone, so it must run before a store writes its own temporaries, as it does in
// SaveSaveData.
void SaveStorage::RemoveStaleTemporaries(const std::string& name) const {
    std::vector<std::string> files;
    plat::ListFolderFiles(folder_, files);
    for (const std::string& f : files) {
        const std::string target = plat::ReplaceTemporaryTarget(f);
        if (!target.empty() && (target == name || IsBackupName(target, name))) plat::RemoveFile(folder_ + f);
    }
}

bool SaveStorage::FindBackup(std::string& out, const std::string& name, int k) const {
    const std::vector<std::string> backups = ListBackups(name);
    if (k < 0 || static_cast<size_t>(k) >= backups.size()) return false;
    // Counts from the end of the oldest-first list: with 4 backups, k = 0 gives index 3 and k = 3
    // gives index 0. The range check above keeps the unsigned subtraction from wrapping.
    out = folder_ + backups[backups.size() - 1 - static_cast<size_t>(k)];
    return true;
}

void SaveStorage::PruneBackups(const std::string& name, const std::string& keepPath) const {
    const std::vector<std::string> backups = ListBackups(name);
    size_t remaining = backups.size();
    const size_t keep = static_cast<size_t>(GetBackupCount());
    // Goes from the oldest up and counts only deletions that worked. With 12 backups and 10 to
    // keep, indices 0 and 1 go; if index 0 is keepPath, 1 and 2 go instead.
    for (size_t i = 0; i < backups.size() && remaining > keep; ++i) {
        const std::string path = folder_ + backups[i];
        if (path == keepPath) continue;
        if (plat::RemoveFile(path)) --remaining;
    }
}

SaveStorage& GetSaveStorage() {
    static SaveStorage storage;
    return storage;
}

// ---------------------------------------------------------------------------

int AcceptSaveImage(const uint8_t* data, size_t size, bool* mended) {
    if (mended) *mended = false;
    // The size is tested before the version word is read, and both before the shared image is
    // touched.
    if (!data || size < kSize || le::GetU32(data, 4) != kVersion) {
        // When loading goes on to another file, a later success fills the block again through
        // Unpack.
        GetRankingData().Zero();
        return 0;
    }
    SaveImage& image = GetSaveImage();
    std::memcpy(image.Data(), data, kSize);
    image.Unpack();
    // A stored image packs back to itself; any difference is a mended value.
    image.Pack();
    // The header counts too: a file whose first word is not 65868 is accepted, but reported as
    // mended because Pack rewrites that word.
    if (mended) *mended = std::memcmp(image.Data(), data, kSize) != 0;
    return 1;
}

int ReadSaveFile(const std::string& path, bool* mended, int64_t* fileSize) {
    // Read into scratch, so that a bad file leaves the image whole.
    std::vector<uint8_t> scratch(kSize);
    int64_t got = -1, size = -1;
    {
        plat::File file;
        if (file.Open(path, plat::File::Mode::ReadExisting)) {
            size = file.Size();
            got = file.ReadAt(0, scratch.data(), kSize);
        }
    }
    if (fileSize) *fileSize = size;
    // A negative count, as after a failed open, is passed on as size 0, and a short file gives too
    // few bytes; AcceptSaveImage refuses both.
    return AcceptSaveImage(scratch.data(), got < 0 ? 0 : static_cast<size_t>(got), mended);
}

int WriteSaveFile(const std::string& path, std::string* why) {
    SaveImage& image = GetSaveImage();
    // Packed on each call, so a retry writes the live records as they are at that moment.
    image.Pack();
    return plat::WriteFileReplace(path, image.Data(), SaveImage::Size(), why) ? 1 : 0;
}

namespace {

void TellPlayer(const std::string& line) { plat::DebugOutput(("kd10: " + line + "\n").c_str()); }

// The boot reads the save twice; what is left as it was is told once.
void TellPlayerOnce(const std::string& line) {
    static std::string last;
    // Compares with the last line only, so two lines told in turn would both appear again.
    if (line == last) return;
    last = line;
    TellPlayer(line);
}

// Why a save file that is there was not taken.
std::string WhyNotASave(const std::string& path) {
    // Opens the file again because ReadSaveFile gives only 0 or 1. The tests follow the order of
    // AcceptSaveImage, size before version.
    plat::File file;
    if (!file.Open(path, plat::File::Mode::ReadExisting)) return "cannot be read";
    const int64_t size = file.Size();
    uint8_t head[8] = {};
    if (size < 0 || file.ReadAt(0, head, sizeof head) < 0) return "cannot be read";
    if (static_cast<uint64_t>(size) < kSize)
        return "holds " + std::to_string(size) + " bytes, too few for a save (" + std::to_string(kSize) + ")";
    return "is not a save of this version (" + std::to_string(le::GetU32(head, 4)) + ", not " +
           std::to_string(kVersion) + ")";
}

// A save file that is there but cannot be read is moved aside under a name
// that is no backup, so the next store cannot overwrite the only copy.
std::string KeepUnreadableSave(const std::string& path) {
    // The name does not start with the prefix of the mended or long copies either, so their
    // pruning in KeepOriginal passes it by.
    const std::string aside = path + ".unreadable-" + LocalTimeStamp();
    return plat::RenamePath(path, aside) ? aside : std::string{};
}

bool IsKeptCopyName(const std::string& file, const std::string& prefix) {
    return file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0;
}

// What a path that is not a file is, for a line.
std::string WhatIsThere(const std::string& path) {
    return plat::KindOfPath(path) == plat::PathKind::Folder ? "is a folder, not a save file"
                                                            : "is not a regular file";
}

// Keeps the bytes of a save that the next store would not write back as
// they are (kind "mended" or "long"), unless the newest copy of that kind
// holds them already (the boot reads the save a second time). The newest
// kMendedCopies copies are kept. Gives the copy's path, empty when none was
// made; `failed` when one was due and could not be written.
struct KeptCopy {
    std::string path;
    bool failed = false;
};
// A path means a copy was made, failed means one was due but not made, and neither means the
// newest copy already matches.
KeptCopy KeepOriginal(const SaveStorage& storage, const std::string& path, const char* kind) {
    std::vector<uint8_t> original;
    if (!plat::ReadWholeFile(path, original)) return {{}, true};
    std::string prefix = SaveStorage::kSaveName;
    prefix.append(".").append(kind).append("-");
    std::vector<std::string> files, copies;
    plat::ListFolderFiles(storage.Folder(), files);
    for (const std::string& f : files)
        if (IsKeptCopyName(f, prefix)) copies.push_back(f);
    // The stamps have equal length, so name order is time order and back() is the newest copy.
    std::sort(copies.begin(), copies.end());
    std::vector<uint8_t> newest;
    if (!copies.empty() && plat::ReadWholeFile(storage.Folder() + copies.back(), newest) && newest == original)
        return {};
    const std::string stem = storage.Folder() + prefix + LocalTimeStamp();
    std::string copy = stem;
    // A second copy within the same second gets "-2", so the write below does not replace the
    // first.
    for (int n = 2; plat::FileExists(copy); ++n) copy = stem + "-" + std::to_string(n);
    if (!plat::WriteFileReplace(copy, original.data(), original.size())) return {{}, true};
    copies.push_back(copy.substr(storage.Folder().size()));
    std::sort(copies.begin(), copies.end());
    // With 5 copies, indices 0 and 1 go and 3 stay. Adding on the left, instead of subtracting
    // from the size, avoids wrapping when there are fewer than 3.
    for (size_t i = 0; i + kMendedCopies < copies.size(); ++i) {
        const std::string old = storage.Folder() + copies[i];
        // After the clock was set back the new copy can sort among the oldest, so it is spared by
        // name.
        if (old != copy) plat::RemoveFile(old);
    }
    return {copy, false};
}

}  // namespace

int LoadSaveData() {
    SaveStorage& storage = GetSaveStorage();
    std::string path;
    storage.MakePath(path, SaveStorage::kSaveName);
    // Counts from 0 through the retry count, so a file that fails is tried 11 times.
    for (int attempt = 0; attempt <= storage.GetRetryCount(); ++attempt) {
        bool mended = false;
        int64_t size = -1;
        if (!ReadSaveFile(path, &mended, &size)) continue;
        const bool tooLong = size > static_cast<int64_t>(kSize);
        if (mended || tooLong) {
            // A file that is both mended and too long is kept once, under "mended".
            const KeptCopy copy = KeepOriginal(storage, path, mended ? "mended" : "long");
            std::string what;
            if (tooLong)
                what = " holds " + std::to_string(size) + " bytes, more than a save (" + std::to_string(kSize) +
                       "), of which only the save's were read";
            if (mended) what += std::string(tooLong ? ", and" : "") + " had values out of range, mended on loading";
            if (!copy.path.empty()) TellPlayer(path + what + "; the file as it was is kept as " + copy.path);
            else if (copy.failed)
                TellPlayerOnce(path + what + "; the file as it was could not be copied aside, and the next save "
                                             "writes over it");
        }
        return 1;
    }
    std::string line;
    // A missing file leaves the line empty, so a first start says nothing, yet the backups are
    // still tried.
    const plat::PathKind kind = plat::KindOfPath(path);
    if (kind == plat::PathKind::File) {
        // The reason must be found before the move, since it is read from the file at this path.
        const std::string why = WhyNotASave(path);
        const std::string aside = KeepUnreadableSave(path);
        line = path + " " + why + (aside.empty() ? "; it could not be moved aside" : "; moved aside as " + aside);
    } else if (kind != plat::PathKind::Missing) {
        // Not moved: it may hold what its owner put there. Stores go to the
        // dated backups only while it is there.
        line = path + " " + WhatIsThere(path) + "; it is left as it is and the game is kept only in the dated backups";
    }
    // Each backup gets one try. One that loads fills the live records only; save.dat is not
    // written until the next store.
    for (int k = 0; k < storage.GetBackupCount(); ++k) {
        std::string backup;
        if (!storage.FindBackup(backup, SaveStorage::kSaveName, k)) break;
        if (ReadSaveFile(backup)) {
            if (!line.empty()) TellPlayerOnce(line + "; using the backup " + backup);
            return 1;
        }
    }
    if (!line.empty()) TellPlayerOnce(line + "; starting with a new save");
    return 0;
}

namespace {

// Counts the open batches, so nested ones lead to one write when the outermost closes.
int g_saveBatches = 0;
bool g_saveDue = false;

}  // namespace

SaveBatch::SaveBatch() { ++g_saveBatches; }

SaveBatch::~SaveBatch() {
    // The count drops before the store; were it still above 0, SaveSaveData would only note the
    // save again.
    if (--g_saveBatches > 0 || !g_saveDue) return;
    g_saveDue = false;
    SaveSaveData();
}

int SaveSaveData(std::string* failure) {
    if (g_saveBatches > 0) {
        g_saveDue = true;
        return 1;
    }
    SaveStorage& storage = GetSaveStorage();
    plat::MakeDirectories(storage.Folder());
    storage.RemoveStaleTemporaries(SaveStorage::kSaveName);
    std::string path, backup, why, backupWhy;
    storage.MakePath(path, SaveStorage::kSaveName);
    bool saved = false, backedUp = false;
    for (int attempt = 0; attempt < storage.GetRetryCount() && !saved; ++attempt)
        saved = WriteSaveFile(path, &why) != 0;
    // Named once, before the tries, so that retries aim at one file even as the clock moves on.
    // The backup is written whether or not save.dat was.
    storage.MakeBackupName(backup, SaveStorage::kSaveName);
    for (int attempt = 0; attempt < storage.GetRetryCount() && !backedUp; ++attempt)
        backedUp = WriteSaveFile(backup, &backupWhy) != 0;
    if (!saved) {
        NextDebug::Printf("save: %s could not be written: %s\n", path.c_str(), why.c_str());
        // A stale save.dat would be read before the newer backup.
        if (backedUp) plat::RemoveFile(path);
        if (failure)
            *failure = path + ": " + why +
                       (backedUp ? "; the game is kept in the backup " + backup
                                 : "; the backup " + backup + " could not be written either: " + backupWhy);
    }
    // Runs after the new backup is written, so that one counts among the 10 kept. If it failed,
    // the empty path protects nothing.
    storage.PruneBackups(SaveStorage::kSaveName, backedUp ? backup : std::string{});
    return saved ? 1 : 0;
}
