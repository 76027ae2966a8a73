// The loader's main-thread side: start and stop, queueing, polling, the data
// root and synchronous loads.
#include "engine/NextFile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/NextDebug.h"
#include "engine/NextFile_local.h"
#include "engine/NextString.h"

using NextFileDetail::Loader;
using NextFileDetail::NextFileRequest;
using NextFileDetail::TheLoader;

namespace NextFileDetail {

// Built on the first call and shared by everything below. The language makes that first
// construction safe across threads, and the object lives until program exit, so references to it
// stay valid.
Loader& TheLoader() {
    static Loader loader;
    return loader;
}

}  // namespace NextFileDetail

namespace {

bool EndsInSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// Testing the first character keeps an empty path from being read past its terminator.
bool IsDrivePath(const char* path) { return path[0] != '\0' && path[1] == ':'; }

// Copies text into a fixed buffer; false (and an empty buffer) when it does
// not fit.
bool CopyBounded(char* dst, size_t capacity, const std::string& text) {
    // A text of exactly capacity characters is refused too, because the terminator needs a byte:
    // 16 bytes hold at most 15 characters.
    if (text.size() >= capacity) {
        dst[0] = '\0';
        return false;
    }
    std::memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

void CaptureStartDirectory(Loader& loader) {
    std::string dir = plat::CurrentDirectory();
    if (!EndsInSeparator(dir)) dir += '/';
    // A folder too deep for the fixed buffer still works as "./", which
    // names the same place for every open.
    if (!CopyBounded(loader.startDir, sizeof loader.startDir, dir)) {
        NextDebug::Printf("NextFile: start directory too long, using ./\n");
        std::strcpy(loader.startDir, "./");
    }
    std::strcpy(loader.startDirUpper, loader.startDir);
    NextString::ToUpper(loader.startDirUpper);
}

// How many full rounds of the ring fit into 32-bit handles. A ring of 64 gives 67108863 rounds, so
// the largest handle is 67108863 * 64 = 4294967232 and the + 1 in BeginRequest cannot wrap to 0,
// which stands for no request.
uint32_t HandleGenerations(int ringSize) { return 0xFFFFFFFFu / static_cast<uint32_t>(ringSize); }

// The entry that a handle names, or null when it names none of the current
// ring (never issued, or its slot has since been taken by a later request).
NextFileRequest* FindRequest(NextRequestHandle handle) {
    Loader& loader = TheLoader();
    const uint32_t n = static_cast<uint32_t>(loader.ringSize);
    // Handle 0 wraps to 0xFFFFFFFF here and is rejected by the same range test.
    if (handle - 1 >= HandleGenerations(loader.ringSize) * n) return nullptr;
    NextFileRequest& request = loader.ring[(handle - 1) % n];
    // Several handles map to one slot, one per round; the serial stored by Submit tells which of
    // them owns it now.
    return request.serial.load(std::memory_order_acquire) == handle ? &request : nullptr;
}

// Takes the producer slot, waiting while a full ring still holds a pending
// request there. Null when the loader is not started.
NextFileRequest* BeginRequest(uint32_t kind, NextRequestHandle& handle) {
    Loader& loader = TheLoader();
    handle = 0;
    if (!loader.running) return nullptr;
    // The slot may still belong to an earlier request; its fields must not be touched until busy
    // drops to 0.
    NextFileRequest& request = loader.ring[loader.producer];
    while (request.busy.load(std::memory_order_acquire) != 0) plat::SleepMs(1);
    // With a ring of 64, generation 2 and producer 5 this gives 2 * 64 + 5 + 1 = 134, and
    // FindRequest gets the slot back as 133 % 64 = 5.
    handle = loader.generation * static_cast<uint32_t>(loader.ringSize) +
             static_cast<uint32_t>(loader.producer) + 1;
    if (++loader.producer == loader.ringSize) {
        loader.producer = 0;
        loader.generation = (loader.generation + 1) % HandleGenerations(loader.ringSize);
    }
    // Slots are reused, so whatever the previous request left is cleared before the caller fills
    // in its own fields.
    request.path[0] = '\0';
    request.readData = nullptr;
    request.readSize = nullptr;
    request.writeData = nullptr;
    request.writeSize = 0;
    request.kind = kind;
    request.invalid = false;
    return &request;
}

NextRequestHandle Submit(NextFileRequest& request, NextRequestHandle handle) {
    Loader& loader = TheLoader();
    // From here an older handle to this slot no longer matches in FindRequest.
    request.serial.store(handle, std::memory_order_release);
    request.result.store(-1, std::memory_order_relaxed);
    // Counted before the semaphore is released, so the request is already in pending when the
    // loader thread can be woken for it.
    loader.pending.fetch_add(1, std::memory_order_relaxed);
    // Stored after all the other fields and with release order: a thread that reads 1 with acquire
    // also sees the path, pointers, serial and result.
    request.busy.store(1, std::memory_order_release);
    // Cannot overflow: every queued request holds its own slot.
    if (!loader.semaphore->Release(1)) NextDebug::Printf("NextFile: request semaphore full\n");
    return handle;
}

// A bad path does not stop the request. It is queued with an empty path and marked invalid, so the
// caller still gets a handle to poll.
void SetRequestPath(NextFileRequest& request, const char* path) {
    if (!path || !CopyBounded(request.path, sizeof request.path, path)) {
        NextDebug::Printf("NextFile: request path missing or too long\n");
        request.invalid = true;
    }
}

// Closes whatever the entry had open first, so a null name leaves it closed. Failed opens are
// retried up to kAttempts times with a sleep between them, none after the last. While stop is set,
// as it is between Shutdown and the next Start, there is one attempt only.
void OpenArchive(Loader& loader, int index) {
    NextFileDetail::ArchiveFile& file = loader.files[index];
    file.Close();
    const char* name = loader.archives[index].fileName;
    if (!name) return;
    const std::string path = std::string(loader.startDir) + name;
    for (int attempt = 1;; ++attempt) {
        if (file.Open(path.c_str())) return;
        if (attempt == NextFileDetail::kAttempts || loader.stop.load(std::memory_order_acquire)) break;
        NextFileDetail::RetrySleep(loader);
    }
    NextDebug::Printf("NextFile: cannot open %s\n", path.c_str());
}

void CloseArchives(Loader& loader) {
    for (auto& file : loader.files) file.Close();
}

}  // namespace

// Releases with std::free, so data must come from malloc or its relatives. The fields are cleared,
// which makes a second call harmless.
void NextBuffer::Free(NextBuffer* buffer) {
    if (!buffer) return;
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
}

// Frees what the buffers hold, not the array itself.
void NextBuffer::FreeArray(NextBuffer* buffers, int count) {
    if (!buffers) return;
    for (int i = 0; i < count; ++i) Free(&buffers[i]);
}

namespace NextFile {

// Keeps only the pointer. OpenArchives reads kArchiveCount entries from it, and Restart does so
// again, so the table must outlive those calls.
void SetArchiveTable(const NextArchive* table) { TheLoader().pendingTable = table; }

void SetRetryDelay(uint32_t ms) { TheLoader().retryDelayMs.store(ms, std::memory_order_relaxed); }

// Returns 0 on success and -1 on failure. When already running it also returns 0 and ignores the
// new ring size.
int Start(int ringSize) {
    Loader& loader = TheLoader();
    if (loader.running) {
        NextDebug::Printf("NextFile: already started\n");
        return 0;
    }
    if (ringSize <= 0) return -1;
    NextFileRequest* ring = new (std::nothrow) NextFileRequest[static_cast<size_t>(ringSize)]();
    if (!ring) return -1;
    loader.ring = ring;
    loader.ringSize = ringSize;
    loader.producer = 0;
    loader.consumer = 0;
    // A larger ring allows fewer rounds. Generation 40000000 fits a ring of 64, but a ring of 128
    // allows 33554431, so it becomes 6445569.
    loader.generation %= HandleGenerations(ringSize);
    loader.pending.store(0);
    loader.stop.store(false);
    // A base directory built from an earlier start directory means nothing now.
    loader.baseDir[0] = '\0';
    loader.baseDirValid = true;
    CaptureStartDirectory(loader);
    loader.semaphore = std::make_unique<plat::Semaphore>(0, ringSize);
    loader.stopEvent = std::make_unique<plat::AutoResetEvent>(false);
    loader.thread = std::make_unique<plat::Thread>();
    // Started last, because the thread may use the ring, semaphore and event at once. On failure
    // everything is undone, so Shutdown finds no thread and Start can be tried again.
    if (!loader.thread->Start([&loader] { NextFileDetail::RunLoaderThread(loader); })) {
        NextDebug::Printf("NextFile: cannot start the loader thread\n");
        loader.thread.reset();
        loader.semaphore.reset();
        loader.stopEvent.reset();
        delete[] loader.ring;
        loader.ring = nullptr;
        return -1;
    }
    loader.running = true;
    return 0;
}

void OpenArchives() {
    Loader& loader = TheLoader();
    // The loader thread reads the handles; change them only while it is idle.
    if (loader.running) WaitIdle();
    for (int i = 0; i < kArchiveCount; ++i)
        loader.archives[i] = loader.pendingTable ? loader.pendingTable[i] : NextArchive{};
    // Opening happens on the calling thread, so retries for an absent archive block the caller.
    for (int i = kArchiveCount - 1; i >= 0; --i) OpenArchive(loader, i);
}

void Shutdown() {
    Loader& loader = TheLoader();
    if (!loader.thread) return;
    loader.stopEvent->Set();
    loader.stop.store(true, std::memory_order_release);
    // The ring, semaphore, event and archive files may be in use until the thread has ended, so
    // they are released only after this join.
    loader.thread->Join();
    loader.thread.reset();
    loader.running = false;
    loader.semaphore.reset();
    loader.stopEvent.reset();
    delete[] loader.ring;
    loader.ring = nullptr;
    CloseArchives(loader);
}

void Restart() {
    // Shutdown leaves ringSize alone, but it is read first so the new start plainly uses the old
    // size. If Start fails, the archives stay closed.
    const int ringSize = TheLoader().ringSize;
    Shutdown();
    if (ringSize <= 0 || Start(ringSize) != 0) return;
    OpenArchives();
}

// Returns the start directory in upper case, not the loader's baseDir. The next Start rewrites the
// buffer behind the pointer.
const char* GetBaseDir() { return TheLoader().startDirUpper; }

const char* GetStartDir() { return TheLoader().startDir; }

NextRequestHandle RequestRead(const char* path, NextBuffer* buffer) {
    if (!buffer) return 0;
    NextRequestHandle handle;
    NextFileRequest* request = BeginRequest(NextFileDetail::kRead, handle);
    if (!request) return 0;
    SetRequestPath(*request, path);
    // The addresses of the caller's fields are queued, so the buffer must stay in place until the
    // request is no longer busy.
    request->readData = &buffer->data;
    request->readSize = &buffer->size;
    return Submit(*request, handle);
}

NextRequestHandle RequestWrite(const char* path, const void* data, uint32_t size) {
    NextRequestHandle handle;
    NextFileRequest* request = BeginRequest(NextFileDetail::kWrite, handle);
    if (!request) return 0;
    SetRequestPath(*request, path);
    // A null pointer is accepted only for an empty write. The data is not copied here and must
    // stay valid until the request finishes.
    if (!data && size != 0) request->invalid = true;
    request->writeData = data;
    request->writeSize = size;
    return Submit(*request, handle);
}

NextRequestHandle RequestSetDirectory(const char* path) {
    NextRequestHandle handle;
    NextFileRequest* request = BeginRequest(NextFileDetail::kSetDirectory, handle);
    if (!request) return 0;
    // Null selects the start directory and a drive path is taken as given. Anything else is put
    // under the start directory: with C:/game/ as start, /data becomes C:/game/data/.
    const Loader& loader = TheLoader();
    std::string dir;
    if (!path) {
        dir = loader.startDir;
    } else if (IsDrivePath(path)) {
        dir = path;
    } else {
        if (*path == '/' || *path == '\\') ++path;
        dir = std::string(loader.startDir) + path;
        if (!EndsInSeparator(dir)) dir += '/';
    }
    if (!CopyBounded(request->path, NextFileDetail::kDirSize, dir)) {
        NextDebug::Printf("NextFile: directory too long: %.64s...\n", dir.c_str());
        request->invalid = true;
    }
    return Submit(*request, handle);
}

NextRequestHandle RequestResetDirectory() { return RequestSetDirectory(nullptr); }

bool IsRequestBusy(NextRequestHandle handle) {
    // No loader or handle 0 reads as busy, so check for 0 before polling until this turns false. A
    // handle whose slot was taken over reads as finished, since BeginRequest reuses a slot only
    // once it is idle.
    if (!TheLoader().running || handle == 0) return true;
    const NextFileRequest* request = FindRequest(handle);
    return request && request->busy.load(std::memory_order_acquire) != 0;
}

int GetRequestResult(NextRequestHandle handle) {
    if (!TheLoader().running || handle == 0) return -1;
    const NextFileRequest* request = FindRequest(handle);
    // -1 also covers unfinished requests and slots since reused, so read a result before ringSize
    // further requests are queued. The acquire load of busy is what lets the result be read
    // relaxed.
    if (!request || request->busy.load(std::memory_order_acquire) != 0) return -1;
    return request->result.load(std::memory_order_relaxed);
}

bool IsBusy() {
    const Loader& loader = TheLoader();
    return !loader.running || loader.pending.load(std::memory_order_acquire) != 0;
}

void WaitIdle() {
    // IsBusy reports true without a loader, so the loop below would never end.
    if (!TheLoader().running) {
        NextDebug::Printf("NextFile: WaitIdle before Start\n");
        return;
    }
    while (IsBusy()) plat::SleepMs(1);
}

void SetDataRoot(const char* path) {
    if (!path) return;
    Loader& loader = TheLoader();
    // Relative roots need the start directory captured by Start. Unlike RequestSetDirectory, a
    // leading slash is kept and a drive path also gets its closing separator.
    std::string root = IsDrivePath(path) ? std::string(path) : std::string(loader.startDir) + path;
    if (!EndsInSeparator(root)) root += '/';
    loader.dataRootValid = CopyBounded(loader.dataRoot, sizeof loader.dataRoot, root);
    if (!loader.dataRootValid) NextDebug::Printf("NextFile: data root too long: %.64s...\n", root.c_str());
}

void ClearDataRoot() {
    Loader& loader = TheLoader();
    loader.dataRoot[0] = '\0';
    loader.dataRootValid = true;
}

// Returns 0 in every case; callers judge success by *data and *size, which are cleared first so
// that early exits leave them empty.
int LoadSync(const char* name, uint8_t** data, int32_t* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    Loader& loader = TheLoader();
    if (!loader.running || !name) {
        NextDebug::Printf("NextFile: LoadSync with no loader or no name\n");
        return 0;
    }
    NextBuffer buffer;
    // An unusable data root reads nothing rather than a file elsewhere.
    std::string path = loader.dataRootValid ? std::string(loader.dataRoot) + name : std::string();
    if (path.empty() || !RequestRead(path.c_str(), &buffer)) return 0;
    // Waits for the whole queue, not just this read. Returning sooner would leave the loader with
    // pointers into the local buffer.
    WaitIdle();
    if (data) {
        *data = buffer.data;
        // The memory now belongs to the caller, to be released as NextBuffer::Free does. Without a
        // data pointer, *size stays 0.
        if (size) *size = buffer.size;
    } else {
        NextBuffer::Free(&buffer);
    }
    return 0;
}

}  // namespace NextFile
