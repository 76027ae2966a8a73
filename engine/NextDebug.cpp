/*
 * Sends formatted debug text to one replaceable function. A print tests the switch, takes the
 * current hook and calls it on the caller's thread. Hook changes are serialised by a lock that
 * InitLock creates and DeleteLock removes.
 */
#include "engine/NextDebug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/os.h"

namespace NextDebug {

namespace {

int DefaultHook(const char* text) { return plat::DebugOutput(text); }

// The hook is read without the lock (any thread may print); only its
// replacement is serialised.
std::atomic<PrintHook> g_hook{&DefaultHook};
std::atomic<bool> g_enabled{false};
plat::Lock* g_lock = nullptr;
std::mutex g_lockCreation;

// Without a lock, before InitLock or after DeleteLock, the hook can still be replaced by a plain
// atomic store.
void StoreHook(PrintHook hook) {
    if (g_lock) {
        plat::LockGuard guard(*g_lock);
        g_hook.store(hook);
    } else {
        g_hook.store(hook);
    }
}

}  // namespace

void InitLock() {
    std::lock_guard<std::mutex> guard(g_lockCreation);
    if (!g_lock) g_lock = new plat::Lock;
}

void DeleteLock() {
    std::lock_guard<std::mutex> guard(g_lockCreation);
    delete g_lock;
    g_lock = nullptr;
}

int Printf(const char* format, ...) {
    if (!g_enabled.load()) return 0;
    // Loaded once, so the null test and the call use the same hook even if another thread replaces
    // it meanwhile.
    PrintHook hook = g_hook.load();
    if (!hook || !format) return 0;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return hook(buffer);
}

void SetHook(PrintHook hook) { StoreHook(hook); }
void RestoreHook() { StoreHook(&DefaultHook); }
void SetEnabled(bool on) { g_enabled.store(on); }
bool IsEnabled() { return g_enabled.load(); }

}  // namespace NextDebug
