// The loader thread: serves reads, writes and directory changes in queue order.
#include <cstring>

#include "engine/NextDebug.h"
#include "engine/NextFile_local.h"
#include "engine/NextString.h"

namespace NextFileDetail {

namespace {

// Base directory + request path; both are bounded, so this always fits.
struct FullPath {
    char text[kDirSize + kRequestPathSize];
};

void BuildFullPath(const Loader& loader, const NextFileRequest& request, FullPath& out) {
    size_t base = BoundedLength(loader.baseDir, kDirSize - 1);
    size_t path = BoundedLength(request.path, kRequestPathSize - 1);
    std::memcpy(out.text, loader.baseDir, base);
    std::memcpy(out.text + base, request.path, path);
    out.text[base + path] = '\0';
}

// Drops the start directory from the front of the path as often as it leads
// it, comparing upper-cased so that any letter case matches.
const char* StripStartDirectory(const Loader& loader, const char* path) {
    const size_t n = std::strlen(loader.startDirUpper);
    if (n == 0) return path;
    char lead[kDirSize];
    while (BoundedLength(path, n) == n) {
        std::memcpy(lead, path, n);
        NextString::ToUpper(lead, n);
        if (std::memcmp(lead, loader.startDirUpper, n) != 0) break;
        path += n;
    }
    return path;
}

int32_t ServeRead(Loader& loader, NextFileRequest& request) {
    if (request.invalid || !loader.baseDirValid) {
        NextDebug::Printf("NextFile: read of an unusable path\n");
        return -1;
    }
    FullPath full;
    BuildFullPath(loader, request, full);
    char name[kMemberNameSize];
    if (!NormaliseMemberName(StripStartDirectory(loader, full.text), name)) {
        NextDebug::Printf("NextFile: member name too long: %.64s...\n", full.text);
        return -1;
    }
    for (int a = NextFile::kArchiveCount - 1; a >= 0; --a) {
        if (!loader.files[a].IsOpen()) continue;
        const NextArchiveEntry* entry = FindMember(loader.archives[a], name);
        if (!entry) continue;
        uint8_t* data = nullptr;
        int32_t size = 0;
        if (!ReadMember(loader.files[a], *entry, &data, &size)) return -1;
        *request.readData = data;
        *request.readSize = size;
        return 0;
    }
    NextDebug::Printf("NextFile: %s not found\n", name);
    return -1;
}

int32_t ServeWrite(Loader& loader, NextFileRequest& request) {
    if (request.invalid || !loader.baseDirValid) {
        NextDebug::Printf("NextFile: write to an unusable path\n");
        return -1;
    }
    FullPath full;
    BuildFullPath(loader, request, full);
    for (int attempt = 1;; ++attempt) {
        if (plat::WriteFileReplace(full.text, request.writeData, request.writeSize)) return 0;
        if (attempt == kAttempts || loader.stop.load(std::memory_order_acquire)) break;
        RetrySleep(loader);
        if (loader.stop.load(std::memory_order_acquire)) break;
    }
    NextDebug::Printf("NextFile: could not write %s\n", full.text);
    return -1;
}

int32_t ServeSetDirectory(Loader& loader, NextFileRequest& request) {
    if (request.invalid) {
        // Later reads and writes fail rather than land in the wrong folder.
        loader.baseDir[0] = '\0';
        loader.baseDirValid = false;
        return -1;
    }
    size_t n = BoundedLength(request.path, kDirSize - 1);
    std::memcpy(loader.baseDir, request.path, n);
    loader.baseDir[n] = '\0';
    loader.baseDirValid = true;
    return 0;
}

void Serve(Loader& loader, NextFileRequest& request) {
    int32_t result = -1;
    switch (request.kind) {
        case kRead: result = ServeRead(loader, request); break;
        case kWrite: result = ServeWrite(loader, request); break;
        case kSetDirectory: result = ServeSetDirectory(loader, request); break;
        default: NextDebug::Printf("NextFile: unknown request kind %u\n", request.kind); break;
    }
    request.result.store(result, std::memory_order_relaxed);
    // The entry belongs to the main thread again from here on.
    request.busy.store(0, std::memory_order_release);
    loader.pending.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace

void RetrySleep(const Loader& loader) {
    plat::SystemClock().SleepMs(loader.retryDelayMs.load(std::memory_order_relaxed));
}

void RunLoaderThread(Loader& loader) {
    // The semaphore comes first: when both are signalled, queued requests
    // are served before the stop event ends the thread.
    plat::Waitable* objects[2] = {loader.semaphore.get(), loader.stopEvent.get()};
    for (;;) {
        int got = plat::WaitAny(objects, 2, plat::kInfinite);
        if (got == 0) {
            NextFileRequest& request = loader.ring[loader.consumer];
            loader.consumer = (loader.consumer + 1) % loader.ringSize;
            Serve(loader, request);
        } else if (got == 1) {
            return;
        } else {
            // Leaving here would strand every queued request as busy.
            NextDebug::Printf("NextFile: unexpected wait result %d\n", got);
            plat::SystemClock().SleepMs(1);
        }
    }
}

}  // namespace NextFileDetail
