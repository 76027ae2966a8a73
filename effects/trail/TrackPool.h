// Free lists of trail groups, elements and scenes: an object given back is
// kept for the next taker, so trails that come and go allocate nothing once
// the lists are warm. Main thread only.
#pragma once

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
