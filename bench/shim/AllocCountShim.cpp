// A preloaded library that counts a whole process's heap allocations: every
// malloc, calloc, realloc and aligned allocation (the game's own through
// operator new, the libraries' and the graphics driver's), and separately
// the calls of operator new. At exit it writes "<all> <operator new>" to the
// file named by KD_ALLOC_COUNT_FILE. Benchmarks run the game twice with it,
// for two lengths of the same screen, and divide the differences by the
// frames between.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using MemalignFn = int (*)(void**, size_t, size_t);

MallocFn g_malloc = nullptr;
CallocFn g_calloc = nullptr;
ReallocFn g_realloc = nullptr;
FreeFn g_free = nullptr;
MemalignFn g_memalign = nullptr;

std::atomic<uint64_t> g_all{0}, g_new{0};

// dlsym allocates while the real functions are looked up: those few blocks
// come from here and are never freed.
alignas(16) char g_boot[8192];
size_t g_bootUsed = 0;
bool g_resolving = false;

bool FromBoot(const void* p) { return p >= g_boot && p < g_boot + sizeof g_boot; }

void* BootAlloc(size_t n) {
    n = (n + 15) & ~size_t{15};
    if (g_bootUsed + n > sizeof g_boot) return nullptr;
    void* p = g_boot + g_bootUsed;
    g_bootUsed += n;
    return p;
}

void Resolve() {
    if (g_malloc || g_resolving) return;
    g_resolving = true;
    g_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
    g_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
    g_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
    g_memalign = reinterpret_cast<MemalignFn>(dlsym(RTLD_NEXT, "posix_memalign"));
    g_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
    g_resolving = false;
}

void Count() { g_all.fetch_add(1, std::memory_order_relaxed); }

__attribute__((destructor)) void WriteCounts() {
    const char* path = std::getenv("KD_ALLOC_COUNT_FILE");
    if (!path || !*path) return;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%llu %llu\n", static_cast<unsigned long long>(g_all.load()),
                                static_cast<unsigned long long>(g_new.load()));
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (n > 0 && write(fd, line, static_cast<size_t>(n)) < 0) {
    }
    close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
    Resolve();
    if (!g_malloc) return BootAlloc(n);
    Count();
    return g_malloc(n);
}

void* calloc(size_t count, size_t size) {
    Resolve();
    if (!g_calloc) {
        void* p = BootAlloc(count * size);
        if (p) std::memset(p, 0, count * size);
        return p;
    }
    Count();
    return g_calloc(count, size);
}

void* realloc(void* p, size_t n) {
    Resolve();
    if (FromBoot(p)) {
        void* q = malloc(n);
        const size_t left = static_cast<size_t>(g_boot + sizeof g_boot - static_cast<char*>(p));
        if (q) std::memcpy(q, p, n < left ? n : left);
        return q;
    }
    Count();
    return g_realloc(p, n);
}

void free(void* p) {
    if (!p || FromBoot(p)) return;
    Resolve();
    if (g_free) g_free(p);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
    Resolve();
    Count();
    return g_memalign ? g_memalign(out, alignment, n) : ENOMEM;
}

void* aligned_alloc(size_t alignment, size_t n) {
    void* p = nullptr;
    return posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, n) == 0 ? p : nullptr;
}

void* memalign(size_t alignment, size_t n) { return aligned_alloc(alignment, n); }

}  // extern "C"

void* operator new(size_t n) {
    g_new.fetch_add(1, std::memory_order_relaxed);
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    g_new.fetch_add(1, std::memory_order_relaxed);
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    g_new.fetch_add(1, std::memory_order_relaxed);
    return malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    g_new.fetch_add(1, std::memory_order_relaxed);
    return malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
