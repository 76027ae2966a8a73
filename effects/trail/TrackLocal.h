// Inside the trail effects: free lists of groups, elements and scenes (an
// object given back is kept for the next taker, so trails that come and go
// allocate nothing once the lists are warm; main thread only), and the fold
// of their state into the battle hash.
#pragma once

#include <cstddef>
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

// Objects of T made so far, kept or handed out.
template <class T>
std::size_t& Made() {
    static std::size_t made = 0;
    return made;
}

// Makes objects until at least n of T exist, kept for takers, and sizes the
// list to hold all of them, so giving back never grows it. A list that runs
// dry doubles what exists: a fight's peaks grow it a few times at most.
template <class T>
void Prewarm(std::size_t n) {
    auto& list = FreeList<T>();
    std::size_t& made = Made<T>();
    if (made >= n) return;
    try {
        list.reserve(n);
        while (made < n) {
            list.emplace_back(new T());
            ++made;
        }
    } catch (const std::bad_alloc&) {
    }
}

// A kept object (its state is the taker's to reset) or a new one; null when
// memory runs out.
template <class T>
T* Take() {
    auto& list = FreeList<T>();
    if (list.empty()) Prewarm<T>(Made<T>() < 8 ? 16 : Made<T>() * 2);
    if (!list.empty()) {
        T* t = list.back().release();
        list.pop_back();
        return t;
    }
    T* t = new (std::nothrow) T();
    if (t) ++Made<T>();
    return t;
}

template <class T>
void Give(T* t) {
    if (!t) return;
    auto& list = FreeList<T>();
    try {
        list.emplace_back(t);
    } catch (const std::bad_alloc&) {
        delete t;
        --Made<T>();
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
