// The packets of the matching handshake and result channel (port 1000), the
// lobby voice channel (3000), the ranking exchange (4000) and the ping probe
// (5000), and the one reader that assembles them. A packet counts only at
// its identifier's fixed length on its own port; anything else is foreign.
#pragma once

#include <array>
#include <cstdint>

#include "online/NetSocket.h"
#include "online/Packets.h"

namespace kdcs::match {

constexpr uint16_t kMatchPort = 1000;
constexpr uint16_t kLobbyVoicePort = 3000;
constexpr uint16_t kRankPort = 4000;
constexpr uint16_t kPingPort = 5000;

enum MatchPacketId : uint16_t {
    kGreeting = 1,
    kGreetingAnswer = 2,
    kStart = 7,
    kJoinRequest = 13,
    kJoinReply = 14,
    kReady = 15,
    kResultChoice = 16,
    kVoice = 17,
    kHostInfoRequest = 18,
    kHostInfo = 19,
    kStatsRequest = 21,
    kStatsReply = 22,
    kPingProbe = 23,
};

// The fixed length of an identifier on a port; 0 when the port has no such packet.
uint32_t MatchPacketLength(uint16_t port, uint16_t id);
// A whole packet as it arrived: its header's length equal to the bytes and
// to the identifier's fixed length (a voice packet also carries at most 1024
// bytes).
bool IsWellFormed(uint16_t port, const uint8_t* data, uint32_t size);

class PacketReader {
public:
    enum class Step {
        kNothing,   // no bytes came
        kPartial,   // bytes came, the packet is not whole yet
        kComplete,  // a well-formed packet waits in the buffer
        kForeign,   // a packet of another identifier or length (or a header past 2048)
    };

    explicit PacketReader(uint16_t port) : port_(port) {}
    // Reads from a stream toward one packet, as far as the socket has bytes.
    Step Read(net::INextSocket* socket);
    // One datagram, whole.
    Step Take(const uint8_t* data, uint32_t size, uint64_t sender);
    void Clear() { count_ = 0; }

    uint16_t Id() const { return count_ >= 4 ? net::GetU16(&bytes_[2]) : 0; }
    uint32_t Size() const { return count_; }
    const uint8_t* Bytes() const { return bytes_.data(); }
    uint64_t Sender() const { return sender_; }

private:
    uint16_t port_;
    uint32_t count_ = 0;
    uint64_t sender_ = 0;
    std::array<uint8_t, net::kMaxPacket> bytes_{};
};

// A packet being sent on a stream; kept until the socket took it.
struct Outbox {
    void Clear() { length = 0; }
    void Set(const net::OutPacket& p) {
        bytes = p.bytes;
        length = p.length;
    }
    bool Empty() const { return length == 0; }
    // True once sent; false while the socket cannot take it.
    bool SendOn(net::INextSocket* socket, const net::PeerAddress& to);

    std::array<uint8_t, net::kMaxPacket> bytes{};
    uint32_t length = 0;
};

// Name fields: UTF-16 little-endian units, at most maxChars and a zero.
void PutName(uint8_t* field, const char16_t* name, int maxChars);
void GetName(const uint8_t* field, char16_t* name, int maxChars);

}  // namespace kdcs::match
