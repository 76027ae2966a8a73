// Operating-system services: threads, synchronisation, the millisecond clock,
// files and debug output. Everything outside platform/ reaches the OS through
// this header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plat {

// ---------------------------------------------------------------------------
// Millisecond clock
// ---------------------------------------------------------------------------

// A clock counts unsigned 32-bit milliseconds; differences are taken modulo
// 2^32, so wrap-around is harmless as long as callers subtract.
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    // Called once per iteration of a busy-wait loop.
    virtual void SpinPause() = 0;
};

// Monotonic wall clock (steady_clock).
Clock& SystemClock();
// The same clock, whose SpinPause sleeps half a millisecond instead of
// spinning.
Clock& SleepingSystemClock();

// The clock that engine code uses. Tests swap in a FakeClock; nullptr restores
// the system clock.
Clock& ActiveClock();
void SetActiveClock(Clock* clock);

inline uint32_t NowMs() { return ActiveClock().NowMs(); }
inline void SleepMs(uint32_t ms) { ActiveClock().SleepMs(ms); }

// Processor time the calling thread has used, in nanoseconds (0 where the
// system cannot say). It stands still while the thread waits or is
// descheduled, so a budget kept in it does not run out on a busy machine.
uint64_t ThreadCpuNs();

// Time moves only when asked: Advance, SleepMs, and SpinPause (by the spin
// step, 1 ms by default), so pacing code can be tested exactly.
class FakeClock final : public Clock {
public:
    explicit FakeClock(uint32_t start = 0) : now_(start) {}
    uint32_t NowMs() override { return now_; }
    void SleepMs(uint32_t ms) override {
        now_ += ms;
        sleeps_.push_back(ms);
    }
    void SpinPause() override { now_ += spinStep_; ++spins_; }

    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t ms) { now_ = ms; }
    void SetSpinStep(uint32_t ms) { spinStep_ = ms; }
    const std::vector<uint32_t>& Sleeps() const { return sleeps_; }
    uint64_t Spins() const { return spins_; }
    void ClearLog() { sleeps_.clear(); spins_ = 0; }

private:
    uint32_t now_;
    uint32_t spinStep_ = 1;
    uint64_t spins_ = 0;
    std::vector<uint32_t> sleeps_;
};

// ---------------------------------------------------------------------------
// Synchronisation
// ---------------------------------------------------------------------------

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr int kWaitTimeout = -1;

// Base of the objects that WaitAny can wait on. All waitables share one
// process-wide hub (a mutex and a condition variable), which is what makes a
// wait on several objects possible without polling.
class Waitable {
public:
    Waitable() = default;
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable() = default;

protected:
    friend int WaitAny(Waitable* const* objects, size_t count, uint32_t timeoutMs);
    // Both called with the hub locked.
    virtual bool IsSignalled() const = 0;
    virtual void Consume() = 0;
    static void NotifyAllLocked();
};

// Waits until one of the objects is signalled and consumes that one. When
// several are signalled the lowest index wins. Returns the index, or
// kWaitTimeout.
int WaitAny(Waitable* const* objects, size_t count, uint32_t timeoutMs = kInfinite);

// Auto-reset event: a successful wait clears it.
class AutoResetEvent final : public Waitable {
public:
    explicit AutoResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    void Set();
    void Reset();
    bool Wait(uint32_t timeoutMs = kInfinite);

protected:
    bool IsSignalled() const override { return set_; }
    void Consume() override { set_ = false; }

private:
    bool set_;
};

// Counting semaphore with a maximum count.
class Semaphore final : public Waitable {
public:
    Semaphore(int32_t initial, int32_t maximum) : count_(initial), max_(maximum) {}
    // Adds n to the count; returns false (and adds nothing) when the maximum
    // would be exceeded.
    bool Release(int32_t n = 1);
    bool Wait(uint32_t timeoutMs = kInfinite);
    int32_t Count() const;

protected:
    bool IsSignalled() const override { return count_ > 0; }
    void Consume() override { --count_; }

private:
    int32_t count_;
    int32_t max_;
};

// Plain mutual exclusion (the critical section of the engine).
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void Enter();
    void Leave();

private:
    struct Impl;
    Impl* impl_;
};

class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

// A joinable worker thread.
class Thread {
public:
    Thread() = default;
    ~Thread();  // joins if still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Start(std::function<void()> body);
    void Join();
    bool Joinable() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// Game paths use "\" and "/" alike; every open goes through this.
std::string NormalisePath(std::string_view path);

// Read-only or write handle on one file; paths are normalised on open.
class File {
public:
    enum class Mode { ReadExisting, CreateTruncate };

    File() = default;
    ~File() { Close(); }
    File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(std::string_view path, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Positioned read; returns the bytes read (short at the end of the file),
    // or -1 on error. Does not move a shared file position, so one handle may
    // serve reads at any offsets.
    int64_t ReadAt(uint64_t offset, void* dst, size_t size) const;
    // Sequential write from the current position; returns bytes written or -1.
    int64_t Write(const void* src, size_t size);
    bool Flush();
    int64_t Size() const;

private:
    int fd_ = -1;
};

bool FileExists(std::string_view path);
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out);

// Who may read a file the platform writes: everyone the umask lets (0644
// less the umask), or only its owner (0600 from the file's creation on, so
// no byte is ever readable by another user).
enum class FileAccess { Shared, OwnerOnly };

// Writes to a new temporary file in the target's folder (a name no other
// writer, in this process or another, can be using), flushes it to disk and
// renames it over the target. On failure the old file is left untouched, the
// temporary is removed and why (when given) says in a few words what went
// wrong ("it is a folder", "the disk is full: ..."); only a process killed
// midway leaves a temporary behind (ReplaceTemporaryTarget names it).
bool WriteFileReplace(std::string_view path, const void* data, size_t size, std::string* why = nullptr,
                      FileAccess access = FileAccess::Shared);

// Puts a file in place only where there is none: the whole contents appear
// at once (written and flushed beside it first), and an existing target of
// any contents is left alone (Exists). For files that must never change once
// made, such as keys, written by several processes at once.
enum class NewFileResult { Made, Exists, Failed };
NewFileResult WriteFileNew(std::string_view path, const void* data, size_t size, std::string* why = nullptr,
                           FileAccess access = FileAccess::Shared);

// The file name a temporary of WriteFileReplace or WriteFileNew stands for
// ("save.dat" for "save.dat.k3Zq9a.tmp", and for "save.dat.tmp" of older
// builds), or "" when name is no such temporary. Names, not paths.
std::string ReplaceTemporaryTarget(std::string_view name);

// What is at a path (symbolic links followed).
enum class PathKind { Missing, File, Folder, Other };
PathKind KindOfPath(std::string_view path);

// Tests: while a predicate is set, WriteFileReplace and WriteFileNew refuse
// every target it names, as a full disk would. Null clears it.
using WriteRefusal = bool (*)(std::string_view target);
void SetWriteRefusalForTests(WriteRefusal refuse);

bool RemoveFile(std::string_view path);
bool MakeDirectories(std::string_view path);

// Current working directory, with "/" separators and no trailing separator.
std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

// ---------------------------------------------------------------------------
// Process
// ---------------------------------------------------------------------------

// Debug text sink (stderr here); the engine's print hook defaults to it.
int DebugOutput(const char* text);

// Environment variable, or the fallback when unset.
std::string GetEnv(const char* name, const char* fallback = "");

// Installs SIGINT/SIGTERM handlers that raise a quit request.
void InstallQuitSignals();
bool QuitRequested();

}  // namespace plat
