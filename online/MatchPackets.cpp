/*
 * Checks, assembles and sends the packets of the match ports. MatchPacketLength is the one table
 * of lengths; IsWellFormed tests a packet against it, and PacketReader applies that test both to
 * bytes gathered over several calls and to a whole datagram. A reader keeps its bytes after a
 * complete or foreign packet, so Clear must come before the next Read.
 */
#include "online/MatchPackets.h"

#include <algorithm>
#include <cstring>

namespace kdcs::match {

uint32_t MatchPacketLength(uint16_t port, uint16_t id) {
    switch (port) {
    case kMatchPort:
        switch (id) {
        case kJoinRequest: return 64;
        case kJoinReply: return 32;
        case kReady: return 4;
        case kStart: return 34;
        case kHostInfoRequest: return 4;
        case kHostInfo: return 44;
        case kResultChoice: return 16;
        default: return 0;
        }
    case kLobbyVoicePort:
        if (id == kGreeting || id == kGreetingAnswer) return 4;
        return id == kVoice ? net::kVoiceSize : 0;
    case kRankPort:
        if (id == kStatsRequest) return 4;
        return id == kStatsReply ? 16 : 0;
    case kPingPort: return id == kPingProbe ? 6 : 0;
    default: return 0;
    }
}

bool IsWellFormed(uint16_t port, const uint8_t* data, uint32_t size) {
    if (size < net::kPacketHeaderSize || size > net::kMaxPacket) return false;
    const uint16_t length = net::GetU16(data), id = net::GetU16(data + 2);
    if (length != size || MatchPacketLength(port, id) != length) return false;
    return id != kVoice || net::GetU16(data + 4) <= net::kVoicePayload;
}

PacketReader::Step PacketReader::Read(net::INextSocket* socket) {
    if (!socket) return Step::kNothing;
    bool moved = false;
    for (;;) {
        uint32_t want = 0;
        if (count_ < net::kPacketHeaderSize) {
            want = net::kPacketHeaderSize - count_;
        } else {
            const uint16_t length = net::GetU16(bytes_.data());
            // A length the buffer cannot hold is never read on.
            if (length < net::kPacketHeaderSize || length > net::kMaxPacket) return Step::kForeign;
            if (count_ >= length) return IsWellFormed(port_, bytes_.data(), count_) ? Step::kComplete : Step::kForeign;
            // Only this packet's missing bytes are asked for, so those of the next stay in the
            // socket: with 20 bytes held of a 64-byte join request, 44.
            want = length - count_;
        }
        if (!socket->IsReadable()) return moved ? Step::kPartial : Step::kNothing;
        net::PeerAddress from;
        const uint32_t got = socket->RecvFrom(&bytes_[count_], want, &from);
        if (got == 0) return moved ? Step::kPartial : Step::kNothing;
        if (count_ == 0) sender_ = from.user;
        count_ += std::min(got, want);
        moved = true;
    }
}

PacketReader::Step PacketReader::Take(const uint8_t* data, uint32_t size, uint64_t sender) {
    count_ = std::min<uint32_t>(size, net::kMaxPacket);
    std::memcpy(bytes_.data(), data, count_);
    sender_ = sender;
    if (size == 0) return Step::kNothing;
    // The check gets the full size, not the copied count, so a datagram past the buffer is foreign
    // although its start was copied.
    return IsWellFormed(port_, data, size) ? Step::kComplete : Step::kForeign;
}

bool Outbox::SendOn(net::INextSocket* socket, const net::PeerAddress& to) {
    if (Empty()) return true;
    if (!socket || !socket->IsConnected()) return false;
    // A short or refused send keeps length, so the same packet is tried again whole on a later
    // call.
    if (socket->SendTo(bytes.data(), length, to) != length) return false;
    length = 0;
    return true;
}

// field needs 2 * (maxChars + 1) bytes; those after the zero are left as they were. "Ab" becomes
// 41 00 62 00 00 00.
void PutName(uint8_t* field, const char16_t* name, int maxChars) {
    int i = 0;
    for (; name && i < maxChars && name[i]; ++i) net::PutU16(field + 2 * i, name[i]);
    net::PutU16(field + 2 * i, 0);
}

// At most maxChars units are read, so a field without a zero still ends; name needs maxChars + 1
// units.
void GetName(const uint8_t* field, char16_t* name, int maxChars) {
    int i = 0;
    for (; i < maxChars; ++i) {
        const char16_t u = net::GetU16(field + 2 * i);
        if (!u) break;
        name[i] = u;
    }
    name[i] = 0;
}

}  // namespace kdcs::match
