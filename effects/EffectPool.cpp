#include "effects/EffectPool.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define KD_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_POOL_ASAN 1
#endif
#endif
#ifdef KD_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace EffectPool {

namespace {

// A header before each block names its size class; a free block's first
// word links the next free one of its class.
constexpr std::size_t kHeader = 16;
constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 1024;  // blocks up to 64 KiB are pooled
constexpr uint32_t kUnpooled = 0xFFFFFFFFu;

struct Free {
    Free* next;
};

// Under the address sanitizer a free block stays poisoned past its link, so
// a use after free of a pooled object is still caught.
void Poison(void* p, std::size_t cls) {
#ifdef KD_POOL_ASAN
    if (cls * kGrain > sizeof(Free))
        ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(p) + sizeof(Free), cls * kGrain - sizeof(Free));
#else
    (void)p, (void)cls;
#endif
}
void Unpoison(void* p, std::size_t cls) {
#ifdef KD_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, std::max<std::size_t>(cls, 1) * kGrain);
#else
    (void)p, (void)cls;
#endif
}

std::mutex g_lock;
Free* g_free[kClasses] = {};
std::size_t g_made[kClasses] = {};  // blocks made per class
std::size_t g_live = 0;

// A class whose list runs dry gets a slab of blocks at once, as many as
// the class already has (16 at least, 256 KiB a slab at most): a fight's
// first effects fill the lists and its later peaks rarely reach the heap.
constexpr std::size_t kSlabBytes = 256 * 1024;

void AddSlab(std::size_t cls, std::size_t count) {
    const std::size_t blockBytes = kHeader + std::max<std::size_t>(cls, 1) * kGrain;
    // The global operator new aligns to 16; each block's size is a multiple
    // of 16, so every block in the slab keeps that alignment.
    auto* slab = static_cast<uint8_t*>(::operator new(count * blockBytes, std::nothrow));
    if (!slab) return;
    for (std::size_t i = count; i-- > 0;) {
        uint8_t* block = slab + i * blockBytes;
        *reinterpret_cast<uint32_t*>(block) = uint32_t(cls);
        Free* f = reinterpret_cast<Free*>(block + kHeader);
        f->next = g_free[cls];
        g_free[cls] = f;
        Poison(f, cls);
    }
    g_made[cls] += count;
}

void Grow(std::size_t cls) {
    const std::size_t blockBytes = kHeader + std::max<std::size_t>(cls, 1) * kGrain;
    const std::size_t most = std::max<std::size_t>(1, kSlabBytes / blockBytes);
    AddSlab(cls, std::min(std::max<std::size_t>(g_made[cls], 16), most));
}

}  // namespace

void* Take(std::size_t n) noexcept {
    const std::size_t cls = (n + kGrain - 1) / kGrain;
    std::lock_guard<std::mutex> hold(g_lock);
    uint8_t* block = nullptr;
    if (cls < kClasses && !g_free[cls]) Grow(cls);
    if (cls < kClasses && g_free[cls]) {
        Free* f = g_free[cls];
        g_free[cls] = f->next;
        Unpoison(f, cls);
        block = reinterpret_cast<uint8_t*>(f) - kHeader;
    } else {
        const std::size_t bytes = cls < kClasses ? std::max<std::size_t>(cls, 1) * kGrain : n;
        if (bytes > SIZE_MAX - kHeader) return nullptr;
        // The global operator new aligns to 16, as the header keeps the block.
        block = static_cast<uint8_t*>(::operator new(kHeader + bytes, std::nothrow));
        if (!block) return nullptr;
        *reinterpret_cast<uint32_t*>(block) = cls < kClasses ? uint32_t(cls) : kUnpooled;
    }
    ++g_live;
    return block + kHeader;
}

void Reserve(std::size_t n, std::size_t count) noexcept {
    const std::size_t cls = (n + kGrain - 1) / kGrain;
    if (cls >= kClasses) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_made[cls] < count) AddSlab(cls, count - g_made[cls]);
}

void ReserveUpTo(std::size_t n, std::size_t count) noexcept {
    const std::size_t last = std::min((n + kGrain - 1) / kGrain, kClasses - 1);
    std::lock_guard<std::mutex> hold(g_lock);
    for (std::size_t cls = 1; cls <= last; ++cls)
        if (g_made[cls] < count) AddSlab(cls, count - g_made[cls]);
}

void Give(void* p) noexcept {
    if (!p) return;
    uint8_t* block = static_cast<uint8_t*>(p) - kHeader;
    const uint32_t cls = *reinterpret_cast<uint32_t*>(block);
    std::lock_guard<std::mutex> hold(g_lock);
    --g_live;
    if (cls == kUnpooled) {
        ::operator delete(block);
        return;
    }
    Free* f = static_cast<Free*>(p);
    f->next = g_free[cls];
    g_free[cls] = f;
    Poison(p, cls);
}

std::size_t Live() noexcept {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_live;
}

}  // namespace EffectPool
