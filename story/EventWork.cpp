/*
 * Keeps every live EventWork in a slot table, for looking up the ids scripts hold, and in a linked
 * list, for walking them all. Constructing a work enters it in both and destroying it takes it
 * out. Chains between works are stored as ids too, so a chain simply ends where its next work has
 * been destroyed.
 */
#include "story/EventWork.h"

#include <vector>

#include "story/EventTask.h"

namespace kdcs::event {

namespace {

struct Slot {
    EventWork* work = nullptr;
    uint32_t generation = 0;
};

struct Registry {
    std::vector<Slot> slots;
    std::vector<uint32_t> free;
    EventWork* head = nullptr;
    EventWork* tail = nullptr;
};

Registry& Works() {
    static Registry r;
    return r;
}

// Handles carry the slot in the low word and its generation in the high one,
// so no id is 0 and an id of a dead work never matches a later one.
void* MakeHandle(uint32_t slot, uint32_t generation) {
    return reinterpret_cast<void*>((static_cast<uintptr_t>(generation) << 32) | (slot + 1u));
}

// Bounds the walk along a chain, which would otherwise never end if works were chained in a
// circle.
constexpr int kChainDepth = 16;

}  // namespace

EventWork::EventWork() {
    Registry& r = Works();
    if (!r.free.empty()) {
        slot_ = r.free.back();
        r.free.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(r.slots.size());
        r.slots.push_back(Slot{});
    }
    Slot& s = r.slots[slot_];
    s.work = this;
    // Raised on each use of the slot: the first work in slot 0 gets generation 1, the next gets 2,
    // and an id from the first no longer matches.
    generation_ = ++s.generation;
    prev_ = r.tail;
    if (r.tail) r.tail->next_ = this;
    else r.head = this;
    r.tail = this;
}

EventWork::~EventWork() {
    Registry& r = Works();
    if (prev_) prev_->next_ = next_;
    else r.head = next_;
    if (next_) next_->prev_ = prev_;
    else r.tail = prev_;
    r.slots[slot_].work = nullptr;
    r.free.push_back(slot_);
}

// Also cuts the chain; the work stays registered.
void EventWork::Clear() {
    owner = nullptr;
    busy = skip = 0;
    chained_ = nullptr;
}

void EventWork::SetChained(EventWork* work) { chained_ = work ? work->Handle() : nullptr; }
EventWork* EventWork::Chained() const { return FromHandle(chained_); }

bool EventWork::IsBusy(bool shallow) const {
    const EventWork* w = this;
    for (int depth = 0; w && depth < kChainDepth; ++depth) {
        if (w->busy) return true;
        if (shallow) return false;
        w = w->Chained();
    }
    return false;
}

void EventWork::Skip() {
    EventWork* w = this;
    for (int depth = 0; w && depth < kChainDepth; ++depth) {
        w->skip = 1;
        w = w->Chained();
    }
}

void* EventWork::Handle() const { return MakeHandle(slot_, generation_); }

EventWork* EventWork::FromHandle(const void* handle) {
    const auto v = reinterpret_cast<uintptr_t>(handle);
    const uint32_t low = static_cast<uint32_t>(v & 0xFFFFFFFFu);
    if (low == 0) return nullptr;
    const uint32_t slot = low - 1u;
    const uint32_t generation = static_cast<uint32_t>(v >> 32);
    const Registry& r = Works();
    if (slot >= r.slots.size()) return nullptr;
    const Slot& s = r.slots[slot];
    return s.work != nullptr && s.generation == generation ? s.work : nullptr;
}

EventWork* FirstWork() { return Works().head; }

void SkipAllWork() {
    for (EventWork* w = Works().head; w; w = w->next_) w->Skip();
}

int32_t AnyWorkBusy() {
    for (EventWork* w = Works().head; w; w = w->next_) {
        if (w->IsBusy()) return 1;
        // The loop reads next_ after this call, so Kill must not destroy the work itself.
        if (w->owner) w->owner->Kill();
    }
    return 0;
}

}  // namespace kdcs::event
