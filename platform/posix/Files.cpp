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
#include <unistd.h>

namespace plat {

std::string NormalisePath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool File::Open(std::string_view path, Mode mode) {
    Close();
    const std::string p = NormalisePath(path);
    if (mode == Mode::ReadExisting) {
        fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd_ >= 0 && mode == Mode::ReadExisting) {
        struct stat st{};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) Close();
    }
    return fd_ >= 0;
}

void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int64_t File::ReadAt(uint64_t offset, void* dst, size_t size) const {
    if (fd_ < 0) return -1;
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(dst);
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
    return ::stat(NormalisePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out) {
    out.clear();
    File f;
    if (!f.Open(path, File::Mode::ReadExisting)) return false;
    int64_t size = f.Size();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    return f.ReadAt(0, out.data(), out.size()) == size;
}

bool WriteFileReplace(std::string_view path, const void* data, size_t size) {
    const std::string target = NormalisePath(path);
    if (target.empty()) return false;
    const std::string tmp = target + std::string(kReplaceSuffix);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    auto* in = static_cast<const uint8_t*>(data);
    while (ok && done < size) {
        ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool RemoveFile(std::string_view path) { return ::unlink(NormalisePath(path).c_str()) == 0; }

bool MakeDirectories(std::string_view path) {
    std::string p = NormalisePath(path);
    if (p.empty()) return false;
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentDirectory() {
    std::string buf(256, '\0');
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
    return v ? std::string(v) : std::string(fallback ? fallback : "");
}

namespace {
std::atomic<bool> g_quit{false};
extern "C" void OnQuitSignal(int) { g_quit.store(true); }
}  // namespace

void InstallQuitSignals() {
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);
}

bool QuitRequested() { return g_quit.load(); }

}  // namespace plat
