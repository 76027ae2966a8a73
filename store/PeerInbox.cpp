#include "store/PeerInbox.h"

#include <algorithm>
#include <cstring>

namespace plat::store {

int PeerInbox::ChannelIndex(int32_t channel) {
    switch (channel) {
        case 10000: return 0;
        case 1000: return 1;
        case 3000: return 2;
        case 4000: return 3;
        case 5000: return 4;
        default: return -1;
    }
}

PeerInbox::PeerInbox(Scope scope) : scope_(scope) {}

bool PeerInbox::Push(Ring& ring, UserId from, const uint8_t* data, uint32_t size) {
    if (ring.count == kSlots) return false;
    // A channel's room is made by its first packet and kept from then on.
    if (ring.slots.empty()) ring.slots.resize(kSlots);
    Slot& s = ring.slots[(ring.head + ring.count) % kSlots];
    s.from = from;
    s.size = size;
    std::memcpy(s.data.data(), data, size);
    ++ring.count;
    return true;
}

void PeerInbox::DropFrom(Ring& ring, UserId from) {
    size_t kept = 0;
    for (size_t i = 0; i < ring.count; ++i) {
        Slot& s = ring.slots[(ring.head + i) % kSlots];
        if (s.from == from) {
            ++counters_.closedDrops;
            continue;
        }
        if (kept != i) {
            Slot& d = ring.slots[(ring.head + kept) % kSlots];
            d.from = s.from;
            d.size = s.size;
            std::memcpy(d.data.data(), s.data.data(), s.size);
        }
        ++kept;
    }
    ring.count = kept;
}

PeerInbox::Arrival PeerInbox::Arrive(UserId from, int32_t channel, uint32_t incarnation, const uint8_t* data,
                                     uint32_t size, uint64_t nowMs) {
    const int ch = ChannelIndex(channel);
    bool request = false;
    Arrival result;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (ch < 0 || from == 0 || size == 0 || size > kMaxP2PPacket || !data) {
            ++counters_.bad;
            return Arrival::kBad;
        }
        // A newer incarnation closes the older one: what still comes of it is stale.
        uint32_t& seen = seenIncarnation_[{from, ch}];
        if (incarnation < seen) {
            ++counters_.stale;
            return Arrival::kStale;
        }
        if (incarnation > seen) {
            seen = incarnation;
            DropFrom(rings_[ch], from);
        }
        auto acc = accepted_.find(from);
        if (acc != accepted_.end() && acc->second) {
            if (!Push(rings_[ch], from, data, size)) {
                ++counters_.full;
                return Arrival::kFull;
            }
            ++counters_.queued;
            return Arrival::kQueued;
        }
        if (acc == accepted_.end()) {
            accepted_[from] = false;
            askedAtMs_[from] = nowMs;
            request = true;
        } else if (uint64_t& asked = askedAtMs_[from]; nowMs >= asked + kAskAgainMs) {
            // Asked again while the user goes on sending: a game that was
            // not listening yet hears it in time to accept within the hold.
            asked = nowMs;
            request = true;
        }
        if (held_.empty()) held_.resize(kHeld);
        if (heldCount_ == kHeld) {
            ++counters_.full;
            result = Arrival::kHoldFull;
        } else {
            Held& h = held_[heldCount_++];
            h.from = from;
            h.channel = ch;
            h.atMs = nowMs;
            h.size = size;
            std::memcpy(h.data.data(), data, size);
            ++counters_.held;
            result = Arrival::kHeld;
        }
    }
    if (request) {
        P2PSessionRequest r;
        r.remote = from;
        Post(r, scope_);
    }
    return result;
}

bool PeerInbox::Available(int32_t channel, uint32_t* size) {
    const int ch = ChannelIndex(channel);
    std::lock_guard<std::mutex> lock(lock_);
    if (ch < 0 || rings_[ch].count == 0) {
        if (size) *size = 0;
        return false;
    }
    if (size) *size = rings_[ch].slots[rings_[ch].head].size;
    return true;
}

bool PeerInbox::Read(int32_t channel, void* dest, uint32_t capacity, uint32_t* size, UserId* from) {
    const int ch = ChannelIndex(channel);
    std::lock_guard<std::mutex> lock(lock_);
    if (ch < 0 || rings_[ch].count == 0 || !dest) return false;
    Ring& ring = rings_[ch];
    const Slot& s = ring.slots[ring.head];
    if (s.size > capacity) return false;
    std::memcpy(dest, s.data.data(), s.size);
    if (size) *size = s.size;
    if (from) *from = s.from;
    ring.head = (ring.head + 1) % kSlots;
    --ring.count;
    return true;
}

void PeerInbox::ReleaseHeld(UserId user) {
    size_t kept = 0;
    for (size_t i = 0; i < heldCount_; ++i) {
        Held& h = held_[i];
        if (h.from == user) {
            if (!Push(rings_[h.channel], h.from, h.data.data(), h.size)) ++counters_.full;
            else ++counters_.queued;
            continue;
        }
        if (kept != i) std::swap(held_[kept], h);
        ++kept;
    }
    heldCount_ = kept;
}

void PeerInbox::Accept(UserId user) {
    if (user == 0) return;
    std::lock_guard<std::mutex> lock(lock_);
    bool& a = accepted_[user];
    if (a) return;
    a = true;
    askedAtMs_.erase(user);
    ReleaseHeld(user);
}

bool PeerInbox::IsAccepted(UserId user) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = accepted_.find(user);
    return it != accepted_.end() && it->second;
}

void PeerInbox::Close(UserId user, int32_t channel) {
    const int ch = ChannelIndex(channel);
    if (ch < 0) return;
    std::lock_guard<std::mutex> lock(lock_);
    DropFrom(rings_[ch], user);
    ++sendIncarnation_[{user, ch}];
}

void PeerInbox::Forget(UserId user) {
    std::lock_guard<std::mutex> lock(lock_);
    for (Ring& r : rings_) DropFrom(r, user);
    size_t kept = 0;
    for (size_t i = 0; i < heldCount_; ++i) {
        if (held_[i].from == user) continue;
        if (kept != i) std::swap(held_[kept], held_[i]);
        ++kept;
    }
    heldCount_ = kept;
    accepted_.erase(user);
    askedAtMs_.erase(user);
}

std::vector<UserId> PeerInbox::Expire(uint64_t nowMs) {
    std::vector<UserId> gone;
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < heldCount_; ++i)
        if (nowMs - held_[i].atMs >= kHoldMs &&
            std::find(gone.begin(), gone.end(), held_[i].from) == gone.end())
            gone.push_back(held_[i].from);
    for (UserId u : gone) {
        size_t kept = 0;
        for (size_t i = 0; i < heldCount_; ++i) {
            if (held_[i].from == u) continue;
            if (kept != i) std::swap(held_[kept], held_[i]);
            ++kept;
        }
        heldCount_ = kept;
        accepted_.erase(u);
    }
    return gone;
}

uint32_t PeerInbox::SendIncarnation(UserId to, int32_t channel) {
    const int ch = ChannelIndex(channel);
    std::lock_guard<std::mutex> lock(lock_);
    if (ch < 0) return 0;
    auto it = sendIncarnation_.find({to, ch});
    return it == sendIncarnation_.end() ? 0 : it->second;
}

PeerInbox::Counters PeerInbox::Stats() {
    std::lock_guard<std::mutex> lock(lock_);
    return counters_;
}

}  // namespace plat::store
