// Peer datagrams sealed end to end: {magic, version, kind, u64 sender, u64
// receiver, u64 counter} then the payload under XChaCha20-Poly1305 with that
// header as additional data. Each direction between two users has its own
// key, from the key exchange of their run keys (the lower user id takes the
// client side), and the counter is the nonce: it never repeats for a key,
// and a new run brings new keys. Whatever carries the datagrams (the hub's
// relay included) sees no secret and cannot forge, alter or replay one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "store/StoreIdentity.h"

namespace plat::store {

constexpr uint32_t kSealMagic = 0x4453444Bu;  // "KDSD" little-endian
constexpr uint8_t kSealVersion = 1;
constexpr size_t kSealHeaderBytes = 4 + 1 + 1 + 8 + 8 + 8;
constexpr size_t kSealTagBytes = 16;
constexpr size_t kSealOverhead = kSealHeaderBytes + kSealTagBytes;
constexpr uint64_t kReplayWindow = 1024;

using SessionKey = std::array<uint8_t, 32>;

struct RunKeyPair {
    PublicKey pub{};
    std::array<uint8_t, 32> secret{};
};
// A fresh key-exchange pair for this run; all zero when libsodium is not there.
RunKeyPair NewRunKeyPair();

struct SessionKeys {
    SessionKey receive{}, send{};
};
// False for a bad peer key (or the same user on both sides).
bool DeriveSessionKeys(uint64_t me, const RunKeyPair& mine, uint64_t peer, const PublicKey& theirs, SessionKeys* out);

struct SealHeader {
    uint8_t kind = 0;
    uint64_t sender = 0, receiver = 0, counter = 0;
};

// Writes header and sealed payload into out; the bytes written, or 0 when
// they do not fit in capacity.
size_t SealDatagram(const SealHeader& header, const SessionKey& key, const uint8_t* payload, size_t size,
                    uint8_t* out, size_t capacity);

// The header of a datagram of a plausible size, magic and version; false
// otherwise. Nothing is decrypted.
bool ReadSealHeader(const uint8_t* data, size_t size, SealHeader* out);

// Decrypts into out (capacity at least size - kSealOverhead); the payload's
// size, or -1 for a datagram that is too short, too long or fails its tag.
long OpenDatagram(const uint8_t* data, size_t size, const SessionKey& key, uint8_t* out, size_t capacity);

// Inside the seal: the game port and the channel's incarnation, then the
// game packet.
constexpr size_t kInnerHeaderBytes = 8;
struct InnerHeader {
    int32_t channel = 0;
    uint32_t incarnation = 0;
};
void WriteInnerHeader(const InnerHeader& header, uint8_t* out);
// False when shorter than the header, the port is not a game port or the
// packet is empty or longer than a game packet.
bool ReadInnerHeader(const uint8_t* data, size_t size, InnerHeader* out);

// The counters already taken from one sender: anything at or below the
// highest seen minus the window, or seen before, is a replay.
class ReplayWindow {
public:
    // Whether the counter is new; Accept also records it.
    bool Fresh(uint64_t counter) const;
    bool Accept(uint64_t counter);
    uint64_t Highest() const { return highest_; }

private:
    uint64_t highest_ = 0;
    bool any_ = false;
    std::array<uint64_t, kReplayWindow / 64> seen_{};
};

}  // namespace plat::store
