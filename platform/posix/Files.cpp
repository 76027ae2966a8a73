// Files, directories, environment and signals on POSIX.
#include "platform/os.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace plat {

// Swaps characters one for one, so "saves\a.dat" becomes "saves/a.dat"; doubled separators and
// ".." parts stay as they are.
std::string NormalisePath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool File::Open(std::string_view path, Mode mode) {
    // Reopening lets go of the earlier descriptor first, so even a failed Open leaves the object
    // closed rather than on its old file.
    Close();
    const std::string p = NormalisePath(path);
    if (mode == Mode::ReadExisting) {
        // Non-blocking, so that a FIFO in the file's place cannot hold the
        // open; only a regular file is kept, then read as usual.
        fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } else {
        fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd_ >= 0 && mode == Mode::ReadExisting) {
        // Checks the object that was actually opened, not the path, which could have changed
        // since. A folder opens for reading without error, so it is turned away here.
        struct stat st{};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) Close();
        else ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    return fd_ >= 0;
}

void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    // The -1 makes a second Close, such as the destructor's, do nothing.
    fd_ = -1;
}

int64_t File::ReadAt(uint64_t offset, void* dst, size_t size) const {
    if (fd_ < 0) return -1;
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(dst);
    // pread may deliver less than asked, so the loop goes on from offset + done until the buffer
    // is full or the file ends.
    while (done < size) {
        ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t File::Write(const void* src, size_t size) {
    if (fd_ < 0) return -1;
    size_t done = 0;
    auto* in = static_cast<const uint8_t*>(src);
    while (done < size) {
        ssize_t n = ::write(fd_, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // An error after some bytes went out reports those bytes, not -1, so a caller must
            // compare the result with size to know that all was written.
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool File::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

int64_t File::Size() const {
    struct stat st{};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileExists(std::string_view path) {
    struct stat st{};
    // stat follows links, so a link to a regular file counts, while a folder or device does not.
    return ::stat(NormalisePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out) {
    out.clear();
    File f;
    if (!f.Open(path, File::Mode::ReadExisting)) return false;
    int64_t size = f.Size();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    // An empty file succeeds with 0 == 0. If the file shrinks after Size, the read comes up short
    // and the call fails, though out keeps its full length with zeros at the end.
    return f.ReadAt(0, out.data(), out.size()) == size;
}

namespace {

// Atomic because a test may set it while other threads are writing files.
std::atomic<WriteRefusal> g_writeRefusal{nullptr};

std::string ErrorText(int error) { return std::strerror(error); }

// "a/b/save.dat" gives "a/b", "/save.dat" gives "/" and a bare "save.dat" gives ".", so the result
// can always be opened as a folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Letters for the temporaries' names, and a source of them that differs
// between processes, threads and calls.
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTemporaryLetters = 6;
constexpr std::string_view kTemporarySuffix = ".tmp";

// Each thread steps its own state, seeded on first use from the process id, the time and the
// state's own address. The shared call count is added at each step, so threads also drift apart
// after seeding. Names need not be unique for correctness: O_EXCL in CreateTemporary catches a
// clash.
uint64_t NextNameBits() {
    static std::atomic<uint64_t> calls{0};
    thread_local uint64_t state = 0;
    // Zero means not yet seeded; should the sum ever come back to zero, the thread merely seeds
    // again.
    if (state == 0) {
        timespec t{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        state = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(t.tv_nsec) ^
                (static_cast<uint64_t>(t.tv_sec) << 20) ^ reinterpret_cast<uintptr_t>(&state);
    }
    state += 0x9E3779B97F4A7C15ull + calls.fetch_add(1, std::memory_order_relaxed);
    // The process id again: children forked after the seeding share it.
    uint64_t z = state ^ (static_cast<uint64_t>(::getpid()) << 40);
    // These steps spread every input bit over the whole word, so that states close together still
    // give unlike letters.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool IsNameLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Makes "<target>.XXXXXX.tmp" with O_EXCL, so no two writers share one.
int CreateTemporary(const std::string& target, FileAccess access, std::string& tmp, std::string* why) {
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
    // Only a name already taken is worth another try; any other error, such as a missing folder,
    // would recur and ends the loop at once. The limit keeps a run of clashes from looping for
    // good.
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint64_t bits = NextNameBits();
        std::string letters;
        // Writes bits in base 62, lowest digit first: 63 gives remainder 1, then 1, then zeros,
        // hence "BBAAAA".
        for (size_t i = 0; i < kTemporaryLetters; ++i, bits /= 62) letters += kNameLetters[bits % 62];
        tmp = target + "." + letters + std::string(kTemporarySuffix);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            if (why) *why = "cannot make a file in " + FolderOf(target) + " (" + ErrorText(errno) + ")";
            return -1;
        }
    }
    if (why) *why = "cannot find a free temporary name in " + FolderOf(target);
    return -1;
}

// Returns true only when every byte was accepted; a size of 0 succeeds without a write. The
// descriptor stays open either way, for the caller to flush and close.
bool WriteAll(int fd, const void* data, size_t size, std::string* why) {
    size_t done = 0;
    auto* in = static_cast<const uint8_t*>(data);
    while (done < size) {
        const ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is taken as a full disk; carrying on instead
            // could loop without progress.
            const int error = n < 0 ? errno : ENOSPC;
            if (why) *why = (error == ENOSPC || error == EDQUOT ? "the disk is full (" : "writing failed (") +
                            ErrorText(error) + ")";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The temporary, written whole and flushed; its descriptor is closed.
bool WriteTemporary(const std::string& target, const void* data, size_t size, FileAccess access, std::string& tmp,
                    std::string* why) {
    // Loaded once, so that the null test and the call see the same predicate even if another
    // thread clears it in between.
    const WriteRefusal refuse = g_writeRefusal.load();
    if (refuse && refuse(target)) {
        if (why) *why = "the disk is full (refused by the test)";
        return false;
    }
    const int fd = CreateTemporary(target, access, tmp, why);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, size, why);
    // Must come before the caller's rename or link: otherwise a crash could leave the final name
    // pointing at contents that never reached the disk.
    if (ok && ::fsync(fd) != 0) {
        if (why) *why = "flushing to disk failed (" + ErrorText(errno) + ")";
        ok = false;
    }
    // Some file systems report a write error only at close. Testing ok second closes the
    // descriptor in every case and keeps the first reason in why.
    if (::close(fd) != 0 && ok) {
        if (why) *why = "writing failed (" + ErrorText(errno) + ")";
        ok = false;
    }
    // Callers therefore have nothing to clean up after a false return; after true, removing or
    // renaming tmp is their task.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// A rename or link is lasting once its folder is flushed too.
void FlushFolder(const std::string& target) {
    const int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure is ignored here and in the flush, because the target is already in place and
    // complete.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// True means refused. Asking before the temporary is made saves writing the whole contents only
// for the rename to fail; a link to a folder is refused too.
bool RefuseFolderTarget(const std::string& target, std::string* why) {
    if (KindOfPath(target) != PathKind::Folder) return false;
    if (why) *why = "it is a folder";
    return true;
}

}  // namespace

PathKind KindOfPath(std::string_view path) {
    struct stat st{};
    // Any failure of stat counts as Missing, including a dangling link or a parent folder that may
    // not be searched.
    if (::stat(NormalisePath(path).c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

void SetWriteRefusalForTests(WriteRefusal refuse) { g_writeRefusal.store(refuse); }

bool WriteFileReplace(std::string_view path, const void* data, size_t size, std::string* why, FileAccess access) {
    const std::string target = NormalisePath(path);
    if (target.empty()) {
        if (why) *why = "no file name";
        return false;
    }
    if (RefuseFolderTarget(target, why)) return false;
    std::string tmp;
    if (!WriteTemporary(target, data, size, access, tmp, why)) return false;
    // The temporary lies in the target's folder, so both are normally on one file system and
    // rename swaps them in a single step: a reader opens either the old contents or the new, never
    // a mix.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        // Saved at once, since building the message and the unlink may change errno.
        const int error = errno;
        if (why) *why = error == EISDIR ? "it is a folder" : "cannot replace it (" + ErrorText(error) + ")";
        ::unlink(tmp.c_str());
        return false;
    }
    FlushFolder(target);
    return true;
}

NewFileResult WriteFileNew(std::string_view path, const void* data, size_t size, std::string* why,
                           FileAccess access) {
    const std::string target = NormalisePath(path);
    if (target.empty()) {
        if (why) *why = "no file name";
        return NewFileResult::Failed;
    }
    // Only a shortcut that spares writing a temporary. Another writer may still create the target
    // after this test, and the link below settles that race.
    if (KindOfPath(target) != PathKind::Missing) return NewFileResult::Exists;
    std::string tmp;
    if (!WriteTemporary(target, data, size, access, tmp, why)) return NewFileResult::Failed;
    NewFileResult result = NewFileResult::Made;
    // Unlike rename, link fails with EEXIST when the name is taken, so exactly one of several
    // writers gets Made. On success both names share the contents, and removing the temporary's
    // name afterwards leaves the target whole.
    if (::link(tmp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST) {
            result = NewFileResult::Exists;
        } else if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK) {
            // A file system without hard links: create the target itself,
            // exclusively. A kill midway can leave it short, which its
            // reader sees as damaged; it is never overwritten here.
            const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
            // O_EXCL keeps the promise that link would have given: an existing target is never
            // opened, let alone truncated.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0) {
                result = errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
                if (result == NewFileResult::Failed && why) *why = "cannot create it (" + ErrorText(errno) + ")";
            } else {
                bool ok = WriteAll(fd, data, size, why) && ::fsync(fd) == 0;
                // close stands first so that it runs even when writing or flushing failed.
                ok = ::close(fd) == 0 && ok;
                if (!ok) {
                    ::unlink(target.c_str());
                    if (why && why->empty()) *why = "writing failed";
                    result = NewFileResult::Failed;
                }
            }
        } else {
            if (why) *why = "cannot create it (" + ErrorText(error) + ")";
            result = NewFileResult::Failed;
        }
    }
    ::unlink(tmp.c_str());
    // Exists and Failed put no new name in the folder, so there is nothing to make lasting.
    if (result == NewFileResult::Made) FlushFolder(target);
    return result;
}

std::string ReplaceTemporaryTarget(std::string_view name) {
    // The <= also turns away a bare ".tmp", which would leave no target name.
    if (name.size() <= kTemporarySuffix.size() ||
        name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
        return {};
    std::string_view stem = name.substr(0, name.size() - kTemporarySuffix.size());
    // "<target>.XXXXXX" of this build; "<target>" alone of older ones.
    const size_t mark = stem.size() >= kTemporaryLetters + 1 ? stem.size() - kTemporaryLetters - 1 : std::string_view::npos;
    // mark > 0 keeps a stem such as ".abcdef" from being cut down to nothing.
    if (mark != std::string_view::npos && mark > 0 && stem[mark] == '.') {
        bool letters = true;
        for (size_t i = mark + 1; i < stem.size(); ++i) letters = letters && IsNameLetter(stem[i]);
        if (letters) stem = stem.substr(0, mark);
    }
    return std::string(stem);
}

bool RemoveFile(std::string_view path) { return ::unlink(NormalisePath(path).c_str()) == 0; }

bool MakeDirectories(std::string_view path) {
    std::string p = NormalisePath(path);
    if (p.empty()) return false;
    // Makes each parent in turn: "a/b" yields "a" at i = 1 and "a/b" at i = 3. Starting at 1 skips
    // the empty part before a leading "/".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST above is also what a plain file in the way gives, so the final check makes sure that
    // the path really is a folder.
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentDirectory() {
    std::string buf(256, '\0');
    // getcwd fails with ERANGE while the buffer is too small, so it doubles from 256 until the
    // path fits; other failures, such as a deleted folder, give ".".
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            buf.resize(std::strlen(buf.c_str()));
            break;
        }
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    while (buf.size() > 1 && buf.back() == '/') buf.pop_back();
    return buf;
}

// The working directory belongs to the whole process, so this changes how relative paths resolve
// in every thread.
bool SetCurrentDirectory(std::string_view path) {
    return ::chdir(NormalisePath(path).c_str()) == 0;
}

int DebugOutput(const char* text) {
    if (!text) return 0;
    std::fputs(text, stderr);
    return 1;
}

std::string GetEnv(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as set and hides the fallback; a null fallback
    // becomes "".
    return v ? std::string(v) : std::string(fallback ? fallback : "");
}

namespace {
std::atomic<bool> g_quit{false};
// Does nothing but store a flag, because a signal handler may interrupt code at any point, even
// inside the allocator or a held lock.
extern "C" void OnQuitSignal(int) { g_quit.store(true); }
}  // namespace

// From here on these signals no longer end the process by themselves; the program has to poll
// QuitRequested, and the flag stays set once raised.
void InstallQuitSignals() {
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);
}

bool QuitRequested() { return g_quit.load(); }

}  // namespace plat
