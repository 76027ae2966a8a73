// Inside of the file loader: the request ring, the loader state, and the
// member reader that the loader thread calls (tests and the fuzz harness call
// the reader directly).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/NextFile.h"
#include "platform/os.h"

namespace NextFileDetail {

constexpr size_t kRequestPathSize = 520;  // request path, NUL included
constexpr size_t kDirSize = 260;          // start and base directory
constexpr size_t kDataRootSize = 256;
constexpr size_t kMemberNameSize = 260;   // normalised member name
constexpr uint32_t kChunkSize = 1048576;  // members this size or larger inflate in pieces
constexpr int kAttempts = 5;              // archive opens and writes

enum RequestKind : uint32_t { kRead = 0, kWrite = 1, kSetDirectory = 2 };

// One entry of the ring. The main thread fills it and sets busy last
// (release); the loader thread serves it and clears busy last.
struct NextFileRequest {
    char path[kRequestPathSize];
    uint8_t** readData;     // read: where the new buffer's pointer goes
    int32_t* readSize;      // read: where its byte count goes
    const void* writeData;  // write: the bytes to write
    uint32_t writeSize;
    uint32_t kind;
    // Set when the path did not fit; the request is then served as a failure
    // (a set-directory request leaves no usable base directory).
    bool invalid;
    std::atomic<uint32_t> serial;
    std::atomic<int32_t> result;
    std::atomic<uint32_t> busy;
};

// Where packed bytes come from: the archive file here, memory in the fuzz
// harness and the reader's tests.
class MemberSource {
public:
    virtual ~MemberSource() = default;
    // Bytes read (short at the end), or -1.
    virtual int64_t ReadAt(uint64_t offset, void* dst, size_t size) const = 0;
    virtual uint64_t Size() const = 0;
};

class ArchiveFile final : public MemberSource {
public:
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    int64_t ReadAt(uint64_t offset, void* dst, size_t size) const override;
    uint64_t Size() const override { return size_; }

private:
    plat::File file_;
    uint64_t size_ = 0;
};

// Length of text, looking at no more than max bytes.
inline size_t BoundedLength(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) ++n;
    return n;
}

// Copies path into out folded to a member name (ASCII lower case, "/"
// separators, cut at the first CR or LF). False when the name needs
// kMemberNameSize bytes or more.
bool NormaliseMemberName(const char* path, char (&out)[kMemberNameSize]);

// Binary search of a sorted member index; null when absent.
const NextArchiveEntry* FindMember(const NextArchive& archive, const char* name);

// Reads and inflates one member. On success *data holds a malloc'd buffer of
// the unpacked size (at least one byte is allocated, so an empty member is a
// non-null buffer of size 0) and *size its length. A member beyond the end of
// the source, a short read, a failed allocation, or a stream that is corrupt
// or does not inflate to exactly the unpacked size gives false and touches
// neither output. Members of chunkSize packed bytes or more are read and
// inflated chunkSize bytes at a time.
bool ReadMember(const MemberSource& source, const NextArchiveEntry& entry, uint8_t** data,
                int32_t* size, uint32_t chunkSize = kChunkSize);

// The one loader of the process.
struct Loader {
    NextFileRequest* ring = nullptr;
    int ringSize = 0;  // N of the last Start, reused by Restart
    int producer = 0;
    int consumer = 0;
    uint32_t generation = 0;  // handle = generation * N + slot + 1
    std::atomic<int32_t> pending{0};
    std::unique_ptr<plat::Semaphore> semaphore;
    std::unique_ptr<plat::AutoResetEvent> stopEvent;
    std::unique_ptr<plat::Thread> thread;
    std::atomic<bool> stop{false};
    bool running = false;

    // Original case opens files; the upper-cased copy serves only the
    // comparison that strips the start directory from request paths.
    char startDir[kDirSize] = "./";
    char startDirUpper[kDirSize] = "./";
    char baseDir[kDirSize] = "";
    bool baseDirValid = true;
    char dataRoot[kDataRootSize] = "";
    bool dataRootValid = true;

    const NextArchive* pendingTable = nullptr;
    NextArchive archives[NextFile::kArchiveCount] = {};
    ArchiveFile files[NextFile::kArchiveCount];

    std::atomic<uint32_t> retryDelayMs{1000};
};

Loader& TheLoader();

// Body of the loader thread: serves the ring until the stop event wins.
void RunLoaderThread(Loader& loader);

// Pause between retries on the loader thread. Always the system clock: a
// fake clock installed by a test belongs to the main thread.
void RetrySleep(const Loader& loader);

}  // namespace NextFileDetail
