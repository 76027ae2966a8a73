// Heap allocations counted by replacing the global operator new. Include in
// exactly one source file of a benchmark program; read g_allocations before
// and after the measured work.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

// The replacements pair malloc with free; GCC's mismatch check sees only
// the operator names.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

inline std::atomic<uint64_t> g_allocations{0};
// Bytes asked for by those allocations.
inline std::atomic<uint64_t> g_allocatedBytes{0};
// Bytes held now by what operator new gave out (the blocks' usable sizes).
inline std::atomic<int64_t> g_liveBytes{0};

namespace allocation_counter {
inline void* Counted(void* p, std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(n, std::memory_order_relaxed);
    if (p) g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
inline void Release(void* p) {
    if (p) g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace allocation_counter

void* operator new(std::size_t n) {
    if (void* p = allocation_counter::Counted(std::malloc(n ? n : 1), n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocation_counter::Counted(std::malloc(n ? n : 1), n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocation_counter::Counted(std::malloc(n ? n : 1), n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocation_counter::Counted(std::malloc(n ? n : 1), n);
}
void operator delete(void* p) noexcept { allocation_counter::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { allocation_counter::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { allocation_counter::Release(p); }
void operator delete[](void* p) noexcept { allocation_counter::Release(p); }
void operator delete(void* p, std::size_t) noexcept { allocation_counter::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { allocation_counter::Release(p); }
