// The session's packets: a four-byte header {u16 length with the header,
// u16 identifier}, little-endian fields, at most 2048 bytes; the record a
// received packet waits in, and the functors that search and purge a queue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/PeerAddress.h"

namespace kdcs::net {

constexpr uint32_t kMaxPacket = 2048;
constexpr uint32_t kPacketHeaderSize = 4;

enum PacketId : uint16_t {
    kPacketConnect = 1,
    kPacketAccept = 2,
    kPacketVSPlayerInfo = 3,
    kPacketVSPlayerInfoAck = 4,
    kPacketSetup = 5,
    kPacketSetupAck = 6,
    kPacketReady = 7,
    kPacketKeepAlive = 8,
    kPacketInputs = 9,
    kPacketResendFrom = 10,
    kPacketResendAll = 11,
    kPacketBye = 12,
    kPacketVoice = 17,
    kFirstUnqueuedId = 24,  // never queued from here up
};

constexpr uint32_t kInputsHeaderSize = 16;
constexpr uint32_t kMaxInputWords = 20;
constexpr uint32_t kSetupSize = 20;
constexpr uint32_t kVSPlayerInfoSize = 16;
constexpr uint32_t kReadySize = 34;
constexpr uint32_t kResendFromSize = 8;
constexpr uint32_t kVoiceSize = 1030;
constexpr uint32_t kVoicePayload = 1024;

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A packet being built: zeroed, its header written.
struct OutPacket {
    OutPacket(uint16_t id, uint16_t length) : length(length) {
        bytes.fill(0);
        PutU16(&bytes[0], length);
        PutU16(&bytes[2], id);
    }
    void SetLength(uint16_t n) {
        length = n;
        PutU16(&bytes[0], n);
    }
    std::array<uint8_t, kMaxPacket> bytes;
    uint16_t length;
};

// A received packet with its sender; the bytes past its length are zero.
struct ReceivedPacket {
    PeerAddress from;
    uint32_t size = 0;  // bytes received (equal to the header's length)
    std::array<uint8_t, kMaxPacket> data{};

    uint16_t Length() const { return GetU16(&data[0]); }
    uint16_t Id() const { return GetU16(&data[2]); }
};

using PacketQueue = std::vector<ReceivedPacket>;

// A walk over a queue: Action answers 0 go on, 1 stop, 2 delete and go on.
class PacketIterator {
public:
    enum : int { kContinue = 0, kStop = 1, kDelete = 2 };
    virtual ~PacketIterator() = default;
    virtual int Action(ReceivedPacket& record) = 0;
    virtual bool Match(const ReceivedPacket& record) const = 0;
    void Run(PacketQueue& queue);
};

class PacketIteratorSameID : public PacketIterator {
public:
    explicit PacketIteratorSameID(uint16_t id) : id_(id) {}
    bool Match(const ReceivedPacket& record) const override { return record.Id() == id_; }

private:
    uint16_t id_;
};

// Finds the oldest packet of an id; valid until the queue next changes.
class SearchPacketID final : public PacketIteratorSameID {
public:
    using PacketIteratorSameID::PacketIteratorSameID;
    int Action(ReceivedPacket& record) override {
        found = &record;
        return kStop;
    }
    ReceivedPacket* found = nullptr;
};

class DeletePacketID final : public PacketIteratorSameID {
public:
    using PacketIteratorSameID::PacketIteratorSameID;
    int Action(ReceivedPacket&) override { return kDelete; }
};

// Deletes every record from the peer (or, inverted, from anyone else).
class DeletePacketExceptHost final : public PacketIterator {
public:
    explicit DeletePacketExceptHost(const PeerAddress& peer, bool othersInstead = false)
        : peer_(peer), others_(othersInstead) {}
    bool Match(const ReceivedPacket& record) const override { return IsSamePeer(record.from, peer_) != others_; }
    int Action(ReceivedPacket&) override { return kDelete; }

private:
    PeerAddress peer_;
    bool others_;
};

}  // namespace kdcs::net
