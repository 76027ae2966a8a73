// A preloaded library that counts a whole process's heap allocations: every
// malloc, calloc, realloc and aligned allocation (the game's own through
// operator new, the libraries' and the graphics driver's), and separately
// the calls of operator new. At exit it writes "<all> <operator new>" to the
// file named by KD_ALLOC_COUNT_FILE. Benchmarks run the game twice with it,
// for two lengths of the same screen, and divide the differences by the
// frames between.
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

// Called by the heap functions below for each allocation.
void OnHeapCall(size_t bytes);

#include "HeapInterpose.h"

namespace {

std::atomic<uint64_t> g_all{0}, g_new{0};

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

void OnHeapCall(size_t) { g_all.fetch_add(1, std::memory_order_relaxed); }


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
