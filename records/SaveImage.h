// The save image (the exact 65868-byte copy of "save.dat"), the save file
// with its dated backups, and the live ranking block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/RankingInfo.h"

class SaveDataFlag {
public:
    void Reset() {}
    uint8_t value = 0;
};

SaveDataFlag& GetSaveDataFlag();

namespace SaveLayout {
constexpr size_t kSize = 65868;
constexpr uint32_t kVersion = 258;
constexpr size_t kOptions = 8;
constexpr size_t kTraining = 428;
constexpr size_t kUnlocks = 43840;
constexpr size_t kRankingBlock = 45780;
constexpr size_t kScoreTable = 45788;
constexpr size_t kStreakTable = 46348;
constexpr size_t kCharacterLog = 46908;
constexpr size_t kSurvivalRankings = 48648;
constexpr size_t kTimeAttackRecords = 49548;
constexpr size_t kFlag = 49868;
constexpr size_t kReservedTail = 49869;
}  // namespace SaveLayout

class SaveImage {
public:
    SaveImage();

    void Reset();
    // Live records into the image, and back.
    void Pack();
    void Unpack();

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }
    static constexpr size_t Size() { return SaveLayout::kSize; }

private:
    std::array<uint8_t, SaveLayout::kSize> bytes_{};
};

SaveImage& GetSaveImage();

class SaveStorage {
public:
    static constexpr const char* kDefaultFolder = "./save/";
    static constexpr const char* kSaveName = "save.dat";

    // The folder ends with "/"; tests point it elsewhere.
    void SetFolder(std::string folder);
    const std::string& Folder() const { return folder_; }

    void MakePath(std::string& out, const std::string& name) const { out = folder_ + name; }
    // folder + local "%Y%m%d_%H%M%S" + "_" + name.
    void MakeBackupName(std::string& out, const std::string& name) const;
    // Names of the backups of a base name, oldest first. Only names of the
    // exact dated form count, so no other file is ever taken for a backup.
    std::vector<std::string> ListBackups(const std::string& name) const;
    // Full path of the k-th newest backup (0 the newest).
    bool FindBackup(std::string& out, const std::string& name, int k) const;
    // Deletes all but the newest GetBackupCount() backups; the one named by
    // keepPath (the backup just written) is never deleted, even when a clock
    // set back gave it an older name.
    void PruneBackups(const std::string& name, const std::string& keepPath = {}) const;
    int GetRetryCount() const { return 10; }
    int GetBackupCount() const { return 10; }

    static bool IsBackupName(const std::string& file, const std::string& name);
    // Removes what a store killed midway left: the temporaries of the base
    // name and of its dated backups, and no other file.
    void RemoveStaleTemporaries(const std::string& name) const;

private:
    std::string folder_ = kDefaultFolder;
};

SaveStorage& GetSaveStorage();

// 1 when a valid image was read and unpacked; 0 otherwise, with the live
// ranking block zeroed and the image left as it was. mended (optional) tells
// whether a value had to be brought into range, so that the next store would
// not write the bytes that were read.
// fileSize (optional) receives the size of the file read (-1 when it could
// not be opened): a file longer than the image is taken, its tail unread.
int ReadSaveFile(const std::string& path, bool* mended = nullptr, int64_t* fileSize = nullptr);
// The same for an image already in memory (size bytes, of which the first
// 65868 are used).
int AcceptSaveImage(const uint8_t* data, size_t size, bool* mended = nullptr);
// Packs and writes the image (temporary file, flush, rename): 1 or 0, with
// why (optional) saying what went wrong.
int WriteSaveFile(const std::string& path, std::string* why = nullptr);
// "save.dat", then its backups newest first: 1 when an image was read. A
// save.dat that cannot be read is moved aside; one whose values had to be
// mended is first copied to "save.dat.mended-<stamp>", and one longer than
// the image to "save.dat.long-<stamp>" (the newest kMendedCopies of each
// kept), so the next store cuts no byte that is not kept. A folder (or
// anything but a file) named save.dat is left where it is. Each says so in
// one line on stderr.
int LoadSaveData();
constexpr int kMendedCopies = 3;
// Writes "save.dat" and a dated backup: 1 only when "save.dat" itself was
// written. On 0, failure (optional) names the file, the reason and where
// the game was kept instead.
int SaveSaveData(std::string* failure = nullptr);
// While one is open, SaveSaveData only notes that a save is due (and gives
// 1); when the last one closes, a due save is written once, with every
// change made meanwhile. A battle result that moves several counters so
// makes one write instead of one for each.
class SaveBatch {
public:
    SaveBatch();
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;
};
RankingBlock& GetRankingData();
