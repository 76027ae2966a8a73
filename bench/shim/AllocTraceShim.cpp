// A preloaded library that says where a process's heap allocations come
// from over a window of presented frames: every malloc, calloc, realloc and
// aligned allocation made between the window's first and last
// SDL_GL_SwapWindow is counted by its call stack. At exit it writes one
// record a stack, most allocations first, to KD_ALLOC_TRACE_FILE:
//   <allocations> <bytes> <main|worker>
//     <module>+0x<offset> [<symbol>+0x<offset>]
//   (a blank line)
// KD_ALLOC_TRACE_FRAMES="<first> <last>" gives the window (presents counted
// from 1; default 600 900). Offsets are the module's own, for addr2line.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Called by the heap functions below for each allocation.
void OnHeapCall(size_t bytes);

#include "HeapInterpose.h"

namespace {

using SwapFn = void (*)(void*);
SwapFn g_swap = nullptr;

constexpr int kDepth = 20;
constexpr size_t kSlots = 1 << 14;

struct Slot {
    uint64_t key = 0;
    uint64_t count = 0, bytes = 0;
    int depth = 0;
    bool main = false;
    void* pcs[kDepth] = {};
};

Slot g_slots[kSlots];
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
std::atomic<long> g_frame{0};
long g_first = 600, g_last = 900;
std::atomic<uint64_t> g_dropped{0};
thread_local bool t_inside = false;

void Record(size_t bytes) {
    using heapshim::g_malloc;
    const long f = g_frame.load(std::memory_order_relaxed);
    if (f < g_first || f >= g_last || t_inside || !g_malloc) return;
    t_inside = true;
    void* pcs[kDepth + 2];
    const int n = backtrace(pcs, kDepth + 2);
    // Frames 0 and 1 are this function and the hook.
    const int depth = std::max(0, n - 2);
    const bool main = gettid() == getpid();
    uint64_t key = 1469598103934665603ull ^ (main ? 1 : 0);
    for (int i = 0; i < depth; ++i) key = (key ^ reinterpret_cast<uintptr_t>(pcs[i + 2])) * 1099511628211ull;
    if (key == 0) key = 1;
    while (g_lock.test_and_set(std::memory_order_acquire)) {
    }
    size_t at = key & (kSlots - 1);
    bool stored = false;
    for (size_t probe = 0; probe < kSlots; ++probe, at = (at + 1) & (kSlots - 1)) {
        Slot& s = g_slots[at];
        if (s.key == key) {
            ++s.count;
            s.bytes += bytes;
            stored = true;
            break;
        }
        if (s.key == 0) {
            s.key = key;
            s.count = 1;
            s.bytes = bytes;
            s.depth = depth;
            s.main = main;
            std::memcpy(s.pcs, pcs + 2, sizeof(void*) * static_cast<size_t>(depth));
            stored = true;
            break;
        }
    }
    g_lock.clear(std::memory_order_release);
    if (!stored) g_dropped.fetch_add(1, std::memory_order_relaxed);
    t_inside = false;
}

__attribute__((constructor)) void Start() {
    if (const char* w = std::getenv("KD_ALLOC_TRACE_FRAMES")) std::sscanf(w, "%ld %ld", &g_first, &g_last);
    // The unwinder loads its library on the first call: not inside a hook.
    t_inside = true;
    void* pcs[4];
    backtrace(pcs, 4);
    t_inside = false;
}

void Put(int fd, const char* s, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

__attribute__((destructor)) void Finish() {
    const char* path = std::getenv("KD_ALLOC_TRACE_FILE");
    if (!path || !*path) return;
    t_inside = true;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    static Slot* order[kSlots];
    size_t used = 0;
    for (Slot& s : g_slots)
        if (s.key) order[used++] = &s;
    std::sort(order, order + used, [](const Slot* a, const Slot* b) { return a->count > b->count; });
    char line[1024];
    int n = std::snprintf(line, sizeof line, "# frames %ld..%ld dropped %llu\n", g_first, g_last,
                          static_cast<unsigned long long>(g_dropped.load()));
    Put(fd, line, static_cast<size_t>(n));
    for (size_t k = 0; k < used; ++k) {
        const Slot& s = *order[k];
        n = std::snprintf(line, sizeof line, "%llu %llu %s\n", static_cast<unsigned long long>(s.count),
                          static_cast<unsigned long long>(s.bytes), s.main ? "main" : "worker");
        Put(fd, line, static_cast<size_t>(n));
        for (int i = 0; i < s.depth; ++i) {
            Dl_info info{};
            const auto pc = reinterpret_cast<uintptr_t>(s.pcs[i]);
            if (dladdr(s.pcs[i], &info) && info.dli_fname) {
                const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
                if (info.dli_sname && info.dli_saddr)
                    n = std::snprintf(line, sizeof line, "  %s+0x%lx %s+0x%lx\n", info.dli_fname,
                                      static_cast<unsigned long>(pc - base), info.dli_sname,
                                      static_cast<unsigned long>(pc - reinterpret_cast<uintptr_t>(info.dli_saddr)));
                else
                    n = std::snprintf(line, sizeof line, "  %s+0x%lx\n", info.dli_fname, static_cast<unsigned long>(pc - base));
            } else {
                n = std::snprintf(line, sizeof line, "  ?+0x%lx\n", static_cast<unsigned long>(pc));
            }
            Put(fd, line, static_cast<size_t>(n));
        }
        Put(fd, "\n", 1);
    }
    close(fd);
}

}  // namespace

void OnHeapCall(size_t bytes) { Record(bytes); }


extern "C" {

// Each present closes a frame.
void SDL_GL_SwapWindow(void* window) {
    if (!g_swap) g_swap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (g_swap) g_swap(window);
    g_frame.fetch_add(1, std::memory_order_relaxed);
}

}  // extern "C"
