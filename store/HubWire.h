// Messages between the store client and its hub: {u32 length, u16 type,
// u32 request id, body}, the length counting type, id and body, at most
// 64 KiB; little-endian numbers; strings as u16 length and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::store::wire {

constexpr uint32_t kMaxMessage = 64 * 1024;
constexpr size_t kHeader = 4 + 2 + 4;

enum Type : uint16_t {
    // client -> hub; answered with the same type and request id
    kHello = 1,           // name, user key, run key, signature, u16 udp port -> u8 ok, u64 user, grant signature
    kCreateLobby = 2,     // u8 type, i32 max         -> u64 lobby (0: failed)
    kJoinLobby = 3,       // u64 lobby                -> u32 response, snapshot
    kLeaveLobby = 4,      // u64 lobby
    kSetLobbyData = 5,    // u64 lobby, key, value    -> u8 ok
    kSetLobbyType = 6,    // u64 lobby, u8 type       -> u8 ok
    kSetJoinable = 7,     // u64 lobby, u8 joinable   -> u8 ok
    kListLobbies = 8,     // i32 count, u8 n, {key, value, u8 cmp} -> u8 n, snapshots
    kLobbyData = 9,       // u64 lobby                -> u8 found, snapshot
    kStoreStats = 10,     // u8 n, {name, i32}, u8 n, {name} -> u8 ok
    kGetStats = 11,       // u64 user                 -> u8 n, {name, i32}
    kFindBoard = 12,      // name, u8 create, u8 sort, u8 display -> u64 board
    kUpload = 13,         // u64 board, u8 method, i32 score, u8 n, i32 details -> u8 ok, u8 changed, i32 new, i32 old
    kDownload = 14,       // u64 board, u8 request, i32 start, i32 end -> u8 n, {u64 user, i32 rank, i32 score, u8 n, i32..}
    kPersonaName = 15,    // u64 user                 -> name
    kPeerPacket = 16,     // u64 peer, sealed datagram (to the hub: the receiver; from it: the sender)
    kOverlay = 17,        // dialog, u64 id (recorded)
    kPeerKey = 18,        // u64 user -> (a report) u64 user, run key, grant signature, u32 ip, u16 udp port; kPeerGone when not there
    kKeepAlive = 19,      // (empty, not answered): a logged-in client with nothing else to say is still there
    // hub -> client, request id 0
    kChatUpdate = 32,     // u64 lobby, u64 changed, u64 by, u32 state
    kDataUpdate = 33,     // snapshot
    kPeerGone = 34,       // u64 user, u8 error
    kJoinRequested = 35,  // u64 lobby, u64 friend
    kChallenge = 36,      // hub key, nonce: the first thing a hub says
};

// A lobby as a client sees it: u64 id, u64 owner, u8 members, u8 n, {key, value}.
struct LobbySnapshot {
    uint64_t id = 0, owner = 0;
    uint8_t members = 0;
    std::vector<std::pair<std::string, std::string>> data;
};

class Writer {
public:
    explicit Writer(uint16_t type, uint32_t request);
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Str(const std::string& s);
    void Bytes(const void* data, size_t size);
    void Lobby(const LobbySnapshot& lobby);
    size_t Size() const { return bytes_.size(); }
    // The whole message with its length; empty when it grew past the limit.
    const std::vector<uint8_t>& Finish();

private:
    std::vector<uint8_t> bytes_;
};

// Reads a body; any read past the end or a string past its limit makes the
// reader bad, and a bad reader reads zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    std::string Str(size_t maxBytes);
    bool Lobby(LobbySnapshot* out);
    bool Fixed(uint8_t* out, size_t size);
    // The rest of the body.
    const uint8_t* Rest(size_t* size);
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && at_ == n_; }

private:
    bool Need(size_t k);
    const uint8_t* p_;
    size_t n_, at_ = 0;
    bool ok_ = true;
};

struct Message {
    uint16_t type = 0;
    uint32_t request = 0;
    const uint8_t* body = nullptr;
    size_t size = 0;
};

// Splits whole messages off the front of a stream buffer. kBad: a length
// out of bounds (the connection must go).
enum class Split { kMessage, kNeedMore, kBad };
Split NextMessage(const uint8_t* data, size_t size, Message* out, size_t* used);

}  // namespace plat::store::wire
