// Content kit: the data archives file00.bin and file01.bin, their member
// indexes (for the loader at run time, or as generated C++ source), and the
// packing of a whole folder tree into a game folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NextFile.h"
#include "tools/kit/Kit.h"

namespace kit {

constexpr uint32_t kArchiveAlignment = 65536;
constexpr size_t kMemberNameLimit = 260;  // a name must be shorter than this
constexpr int kDefaultLevel = 9;

// ASCII lower case and "/" separators, as the loader folds request paths.
std::string FoldMemberName(std::string_view name);

// Story members go to file01.bin, everything else to file00.bin.
bool IsStoryMember(std::string_view foldedName);

// One zlib stream (header and checksum included) at level 0-9; level 0
// gives stored blocks, so the packed size is a plain function of the size.
Bytes Deflate(const uint8_t* data, size_t size, int level = kDefaultLevel);

struct PackedMember {
    std::string name;
    uint32_t offset = 0;
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
};

// One archive as written: its file name and its sorted member index.
struct PackedArchive {
    std::string fileName;
    std::vector<PackedMember> members;
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(int level = kDefaultLevel) : level_(level) {}

    // Compresses the member at once (level -1: the writer's level). False,
    // with Error() set, for an empty name, a name of kMemberNameLimit bytes
    // or more, one holding NUL, CR or LF, a name equal to an earlier one
    // after folding, a bad level, or a member of 2 GiB or more (the loader's
    // buffers have a signed 32-bit size).
    bool Add(std::string_view name, const uint8_t* data, size_t size, int level = -1);
    bool Add(std::string_view name, const Bytes& data, int level = -1) {
        return Add(name, data.data(), data.size(), level);
    }

    // Lays out both archives and writes <dir>/file00.bin and file01.bin
    // (each only when its bytes differ from the file there). False, with
    // Error() set, when an archive would pass 4 GiB or a file cannot be
    // written. *rewritten counts the files whose content changed.
    bool Write(const std::string& dir, size_t* rewritten = nullptr);

    // Index 0 file00.bin, 1 file01.bin; filled by Write.
    const PackedArchive& Archive(int index) const { return archives_[index]; }
    const PackedArchive* Archives() const { return archives_; }
    const std::string& Error() const { return error_; }
    size_t MemberCount() const { return members_.size(); }

private:
    struct Member {
        std::string name;
        Bytes packed;
        uint32_t unpackedSize;
    };
    bool Fail(std::string message);

    int level_;
    std::vector<Member> members_;
    PackedArchive archives_[NextFile::kArchiveCount];
    std::string error_;
};

// The loader's view of written archives (NextFile::SetArchiveTable). Points
// into the archives given (kArchiveCount of them), which must outlive it and
// stay unchanged.
class LoaderTable {
public:
    explicit LoaderTable(const PackedArchive* archives);
    explicit LoaderTable(const ArchiveWriter& writer) : LoaderTable(writer.Archives()) {}
    LoaderTable(const LoaderTable&) = delete;
    LoaderTable& operator=(const LoaderTable&) = delete;

    const NextArchive* Get() const { return table_; }
    // The entries, for tests that hand the loader a doctored index.
    std::vector<NextArchiveEntry>& Entries(int index) { return entries_[index]; }
    void Refresh();  // call after editing Entries

private:
    std::vector<NextArchiveEntry> entries_[NextFile::kArchiveCount];
    const char* fileNames_[NextFile::kArchiveCount];
    NextArchive table_[NextFile::kArchiveCount];
};

// C++ source defining g_CompiledArchives over the indexes (kArchiveCount).
std::string IndexSource(const PackedArchive* archives);

// Writes bytes unless the file already holds exactly them; *written tells
// which happened. False when the file cannot be written.
bool WriteFileIfChanged(const std::string& path, const Bytes& bytes, bool* written = nullptr);

// Files that the game reads from the disk beside the archives, not from them.
bool IsDiskFile(std::string_view foldedName);

struct TreePackResult {
    size_t packed = 0;      // members in the archives
    size_t copied = 0;      // files laid out beside them
    size_t rewritten = 0;   // output files whose content changed
    std::string error;
};

// Packs the tree under input (dot files and dot folders skipped; member name
// = relative path folded) into <output>/file00.bin and file01.bin, copies the
// disk files to <output>/<folded relative path>, and writes the index source.
// Every output is rewritten only when its content changes.
bool PackTree(const std::string& input, const std::string& output, const std::string& indexSource,
              int level, TreePackResult& result);

}  // namespace kit
