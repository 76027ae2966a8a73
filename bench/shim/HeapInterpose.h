// The heap functions a preloaded shim puts in front of the C library's:
// each allocation calls the shim's OnHeapCall(bytes), then the real one.
// dlsym allocates while the real functions are looked up: those few blocks
// come from a small static area and are never freed. Included once, by the
// one source of a shim module, after it declares OnHeapCall.
#pragma once

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace heapshim {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using MemalignFn = int (*)(void**, size_t, size_t);

inline MallocFn g_malloc = nullptr;
inline CallocFn g_calloc = nullptr;
inline ReallocFn g_realloc = nullptr;
inline FreeFn g_free = nullptr;
inline MemalignFn g_memalign = nullptr;

alignas(16) inline char g_boot[8192];
inline size_t g_bootUsed = 0;
inline bool g_resolving = false;

inline bool FromBoot(const void* p) { return p >= g_boot && p < g_boot + sizeof g_boot; }

inline void* BootAlloc(size_t n) {
    n = (n + 15) & ~size_t{15};
    if (g_bootUsed + n > sizeof g_boot) return nullptr;
    void* p = g_boot + g_bootUsed;
    g_bootUsed += n;
    return p;
}

inline void Resolve() {
    if (g_malloc || g_resolving) return;
    g_resolving = true;
    g_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
    g_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
    g_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
    g_memalign = reinterpret_cast<MemalignFn>(dlsym(RTLD_NEXT, "posix_memalign"));
    g_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
    g_resolving = false;
}

}  // namespace heapshim

extern "C" {

void* malloc(size_t n) {
    using namespace heapshim;
    Resolve();
    if (!g_malloc) return BootAlloc(n);
    OnHeapCall(n);
    return g_malloc(n);
}

void* calloc(size_t count, size_t size) {
    using namespace heapshim;
    Resolve();
    if (!g_calloc) {
        void* p = BootAlloc(count * size);
        if (p) std::memset(p, 0, count * size);
        return p;
    }
    OnHeapCall(count * size);
    return g_calloc(count, size);
}

void* realloc(void* p, size_t n) {
    using namespace heapshim;
    Resolve();
    if (FromBoot(p)) {
        void* q = malloc(n);
        const size_t left = static_cast<size_t>(g_boot + sizeof g_boot - static_cast<char*>(p));
        if (q) std::memcpy(q, p, n < left ? n : left);
        return q;
    }
    OnHeapCall(n);
    return g_realloc(p, n);
}

void free(void* p) {
    using namespace heapshim;
    if (!p || FromBoot(p)) return;
    Resolve();
    if (g_free) g_free(p);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
    using namespace heapshim;
    Resolve();
    OnHeapCall(n);
    return g_memalign ? g_memalign(out, alignment, n) : ENOMEM;
}

void* aligned_alloc(size_t alignment, size_t n) {
    void* p = nullptr;
    return posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, n) == 0 ? p : nullptr;
}

void* memalign(size_t alignment, size_t n) { return aligned_alloc(alignment, n); }

}  // extern "C"
