// The receiving side of the peer channels: a fixed inbox per game port,
// packets of users not yet accepted held aside, and the incarnation of each
// channel. The transport fills it (any thread); the game reads it. Nothing is
// allocated once it is made.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "store/Store.h"

namespace plat::store {

class PeerInbox {
public:
    static constexpr size_t kSlots = 256;
    static constexpr size_t kHeld = 64;
    static constexpr uint64_t kHoldMs = 5000;
    static constexpr uint64_t kAskAgainMs = 1000;
    static constexpr int kChannels = 5;

    // kFull: the channel's inbox is full (the transport may hold the packet
    // back and offer it again); kHoldFull: dropped, the user's hold is full.
    enum class Arrival { kQueued, kHeld, kFull, kHoldFull, kStale, kBad };

    struct Counters {
        uint64_t queued = 0, held = 0, full = 0, stale = 0, bad = 0, closedDrops = 0;
    };

    explicit PeerInbox(Scope scope);

    // A whole packet from a peer. The first one of a user not yet accepted
    // raises a session request, and so does one a second after the last
    // request while the user is still not accepted.
    Arrival Arrive(UserId from, int32_t channel, uint32_t incarnation, const uint8_t* data, uint32_t size,
                   uint64_t nowMs);
    bool Available(int32_t channel, uint32_t* size);
    bool Read(int32_t channel, void* dest, uint32_t capacity, uint32_t* size, UserId* from);
    void Accept(UserId user);
    bool IsAccepted(UserId user);
    void Close(UserId user, int32_t channel);
    // The user is gone: its packets, held or queued, go with it.
    void Forget(UserId user);
    // Users whose held packets waited too long; their packets are dropped.
    std::vector<UserId> Expire(uint64_t nowMs);
    // The incarnation to stamp on what goes to the user on the channel.
    uint32_t SendIncarnation(UserId to, int32_t channel);
    Counters Stats();

    static int ChannelIndex(int32_t channel);

private:
    struct Slot {
        UserId from = 0;
        uint32_t size = 0;
        std::array<uint8_t, kMaxP2PPacket> data;
    };
    struct Ring {
        std::vector<Slot> slots;
        size_t head = 0, count = 0;
    };
    struct Held {
        UserId from = 0;
        int channel = 0;
        uint64_t atMs = 0;
        uint32_t size = 0;
        std::array<uint8_t, kMaxP2PPacket> data;
    };

    bool Push(Ring& ring, UserId from, const uint8_t* data, uint32_t size);
    void DropFrom(Ring& ring, UserId from);
    void ReleaseHeld(UserId user);

    Scope scope_;
    std::mutex lock_;
    std::array<Ring, kChannels> rings_;
    std::vector<Held> held_;
    size_t heldCount_ = 0;
    std::map<UserId, bool> accepted_;  // false: asked, not yet accepted
    std::map<UserId, uint64_t> askedAtMs_;  // when a user not yet accepted was last asked for
    std::map<std::pair<UserId, int>, uint32_t> seenIncarnation_, sendIncarnation_;
    Counters counters_;
};

}  // namespace plat::store
