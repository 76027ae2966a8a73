// Inside the trail effects: free lists of groups, elements and scenes (an
// object given back is kept for the next taker, so trails that come and go
// allocate nothing once the lists are warm; main thread only), and the fold
// of their state into the battle hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace trackpool {

template <class T>
std::vector<std::unique_ptr<T>>& FreeList() {
    static std::vector<std::unique_ptr<T>> list;
    return list;
}

// A kept object (its state is the taker's to reset) or a new one; null when
// memory runs out.
template <class T>
T* Take() {
    auto& list = FreeList<T>();
    if (!list.empty()) {
        T* t = list.back().release();
        list.pop_back();
        return t;
    }
    return new (std::nothrow) T();
}

template <class T>
void Give(T* t) {
    if (!t) return;
    auto& list = FreeList<T>();
    try {
        list.emplace_back(t);
    } catch (const std::bad_alloc&) {
        delete t;
    }
}

}  // namespace trackpool

namespace trackhash {

// FNV-1a over the four bytes of v.
inline void Fold(uint64_t* h, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        *h ^= (v >> (8 * i)) & 0xFF;
        *h *= 0x100000001B3ull;
    }
}
inline void FoldF(uint64_t* h, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Fold(h, u);
}

}  // namespace trackhash
