// Asynchronous file loader: one loader thread serves a ring of requests (read
// an archive member, write a file, change the base directory) that the main
// thread queues and polls.
#pragma once

#include <cstdint>

// One member of a data archive. Offsets are multiples of 65536; names are
// lower case with "/" separators, and a member index is sorted by name in
// byte order.
struct NextArchiveEntry {
    uint32_t offset;
    uint32_t packedSize;
    uint32_t unpackedSize;
    const char* name;
};

// One archive of the table: its file name (relative to the start directory)
// and its member index.
struct NextArchive {
    const char* fileName;
    uint32_t count;
    const NextArchiveEntry* entries;
};

// A loaded file, owned by the requester.
struct NextBuffer {
    uint8_t* data = nullptr;
    int32_t size = 0;

    static void Free(NextBuffer* buffer);
    static void FreeArray(NextBuffer* buffers, int count);
};

// Identifies a queued request; 0 means nothing was queued.
using NextRequestHandle = uint32_t;

namespace NextFile {

constexpr int kArchiveCount = 2;     // index 0 "file00.bin", index 1 "file01.bin"
constexpr int kGameRingSize = 4096;

// Installs the archive table (kArchiveCount entries) that reads resolve
// against; the game passes its compiled-in table, tests their own. Takes
// effect at the next OpenArchives. Null leaves no members.
void SetArchiveTable(const NextArchive* table);

int Start(int ringSize);
void OpenArchives();
void Shutdown();
void Restart();
const char* GetBaseDir();  // the start directory, upper-cased, ends in "/"
// The start directory in its original case, ends in "/": the one to build
// paths from for files opened straight from the disk.
const char* GetStartDir();

// Pause between the attempts of an archive open or a write (5 attempts in
// all); 1000 ms by default. Tests shorten it.
void SetRetryDelay(uint32_t ms);

// Requests are queued from one thread (the main thread). A request that
// finds the ring full waits until its slot's earlier request is served.
NextRequestHandle RequestRead(const char* path, NextBuffer* buffer);
NextRequestHandle RequestWrite(const char* path, const void* data, uint32_t size);
NextRequestHandle RequestSetDirectory(const char* path);
NextRequestHandle RequestResetDirectory();

// True before Start and for handle 0; false once the request is served (also
// once its slot has been taken by a later request).
bool IsRequestBusy(NextRequestHandle handle);
// 0 when the finished request succeeded, -1 when it failed (member missing or
// corrupt, file not written). Meaningful once IsRequestBusy is false and
// until the slot is taken again; -1 for a handle it no longer knows.
int GetRequestResult(NextRequestHandle handle);
bool IsBusy();
void WaitIdle();  // returns at once when the loader is not started

void SetDataRoot(const char* path);
void ClearDataRoot();
// Reads data root + name and waits for the whole ring to be idle. Returns 0;
// a missing member gives null data and size 0.
int LoadSync(const char* name, uint8_t** data, int32_t* size);

}  // namespace NextFile
