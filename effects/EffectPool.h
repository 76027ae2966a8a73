// Storage for effect objects (tasks, instances) kept by size class once
// freed: a fight's spawns reuse the blocks its first effects left, so after
// warm-up a spawn takes nothing from the heap. Blocks are never given back.
#pragma once

#include <cstddef>
#include <new>

namespace EffectPool {

// A block of at least n bytes, 16-aligned; null when memory runs out.
void* Take(std::size_t n) noexcept;
// Makes blocks of n bytes until count of them exist, for effects a fight
// may start late (its first spawn then takes nothing from the heap).
void Reserve(std::size_t n, std::size_t count) noexcept;
// Reserve for every block size up to n bytes: a battle's loading makes the
// blocks its effects take, so even its first spawns take nothing from the heap.
void ReserveUpTo(std::size_t n, std::size_t count) noexcept;
// Returns a block from Take (null is ignored).
void Give(void* p) noexcept;
// Blocks handed out and not yet given back.
std::size_t Live() noexcept;

}  // namespace EffectPool

// Containers inside pooled objects take their arrays from the pool too.
template <class T>
struct EffectPoolAllocator {
    using value_type = T;
    EffectPoolAllocator() = default;
    template <class U>
    EffectPoolAllocator(const EffectPoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        if (void* p = EffectPool::Take(n * sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { EffectPool::Give(p); }
    template <class U>
    bool operator==(const EffectPoolAllocator<U>&) const noexcept { return true; }
};

// The class operators that route a hierarchy's objects through the pool.
#define KD_EFFECT_POOLED                                                                    \
    static void* operator new(std::size_t n) {                                             \
        if (void* p = EffectPool::Take(n)) return p;                                       \
        throw std::bad_alloc();                                                            \
    }                                                                                      \
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept {             \
        return EffectPool::Take(n);                                                        \
    }                                                                                      \
    static void operator delete(void* p) noexcept { EffectPool::Give(p); }                 \
    static void operator delete(void* p, const std::nothrow_t&) noexcept { EffectPool::Give(p); }
