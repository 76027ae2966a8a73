/*
 * Seals and opens peer datagrams and tells replayed counters from new ones. DeriveSessionKeys
 * turns two run keys into a send and a receive key. SealDatagram writes the header in clear and
 * encrypts the payload behind it, and OpenDatagram reads that header back to rebuild the nonce
 * before it decrypts. Nothing here ties opening to the replay check: a caller runs ReplayWindow
 * itself, one window a sender.
 */
#include "store/SealedDatagram.h"

#include <sodium.h>

#include <cstring>

#include "store/Store.h"

namespace plat::store {

namespace {

static_assert(kSealTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

// sodium_init returns 1 when it has already run, so each entry point can call this again at little
// cost.
bool Ready() { return sodium_init() >= 0; }

void PutU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void WriteHeader(const SealHeader& h, uint8_t* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(kSealMagic >> (8 * i));
    out[4] = kSealVersion;
    out[5] = h.kind;
    PutU64(out + 6, h.sender);
    PutU64(out + 14, h.receiver);
    PutU64(out + 22, h.counter);
}

// The counter fills the first 8 of the 24 bytes and the rest stay zero, so a nonce is only as
// unique as its counter under that key.
std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> NonceOf(uint64_t counter) {
    std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> n{};
    PutU64(n.data(), counter);
    return n;
}

// The largest sealed datagram: one game packet and its inner header.
constexpr size_t kMaxSealed = 64 * 1024;

}  // namespace

RunKeyPair NewRunKeyPair() {
    RunKeyPair k;
    if (Ready()) crypto_kx_keypair(k.pub.data(), k.secret.data());
    return k;
}

bool DeriveSessionKeys(uint64_t me, const RunKeyPair& mine, uint64_t peer, const PublicKey& theirs, SessionKeys* out) {
    if (!Ready() || me == peer || !out) return false;
    // The two sides must take opposite roles for one's send key to equal the other's receive key.
    // Between users 5 and 9, user 5 runs the client call and user 9 the server call; equal ids
    // would leave no such order.
    const int r = me < peer ? crypto_kx_client_session_keys(out->receive.data(), out->send.data(), mine.pub.data(),
                                                            mine.secret.data(), theirs.data())
                            : crypto_kx_server_session_keys(out->receive.data(), out->send.data(), mine.pub.data(),
                                                            mine.secret.data(), theirs.data());
    return r == 0;
}

size_t SealDatagram(const SealHeader& header, const SessionKey& key, const uint8_t* payload, size_t size,
                    uint8_t* out, size_t capacity) {
    // The size limit is tested before the sum, so size + kSealOverhead cannot wrap. The overhead
    // is 30 + 16 = 46 bytes, which leaves at most 65490 for the payload.
    if (!Ready() || (!payload && size) || size > kMaxSealed - kSealOverhead || capacity < size + kSealOverhead)
        return 0;
    WriteHeader(header, out);
    const auto nonce = NonceOf(header.counter);
    unsigned long long written = 0;
    // The header already in out is the additional data, so it must be written first; changing any
    // byte of it later makes the opening fail.
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kSealHeaderBytes, &written, payload, size, out,
                                               kSealHeaderBytes, nullptr, nonce.data(), key.data());
    return kSealHeaderBytes + static_cast<size_t>(written);
}

bool ReadSealHeader(const uint8_t* data, size_t size, SealHeader* out) {
    if (!data || size < kSealOverhead || size > kMaxSealed) return false;
    uint32_t magic = 0;
    for (int i = 3; i >= 0; --i) magic = magic << 8 | data[i];
    if (magic != kSealMagic || data[4] != kSealVersion) return false;
    if (out) {
        out->kind = data[5];
        out->sender = GetU64(data + 6);
        out->receiver = GetU64(data + 14);
        out->counter = GetU64(data + 22);
    }
    return true;
}

long OpenDatagram(const uint8_t* data, size_t size, const SessionKey& key, uint8_t* out, size_t capacity) {
    SealHeader h;
    // ReadSealHeader has to pass before the subtraction, since it guarantees size is at least
    // kSealOverhead.
    if (!Ready() || !ReadSealHeader(data, size, &h) || capacity < size - kSealOverhead) return -1;
    const auto nonce = NonceOf(h.counter);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out, &written, nullptr, data + kSealHeaderBytes,
                                                   size - kSealHeaderBytes, data, kSealHeaderBytes, nonce.data(),
                                                   key.data()) != 0)
        return -1;
    return static_cast<long>(written);
}

void WriteInnerHeader(const InnerHeader& header, uint8_t* out) {
    const uint32_t channel = static_cast<uint32_t>(header.channel);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(channel >> (8 * i));
        out[4 + i] = static_cast<uint8_t>(header.incarnation >> (8 * i));
    }
}

bool ReadInnerHeader(const uint8_t* data, size_t size, InnerHeader* out) {
    // Accepts 9 to 2056 bytes: the header and at least one byte of packet.
    if (!data || size <= kInnerHeaderBytes || size > kInnerHeaderBytes + kMaxP2PPacket) return false;
    uint32_t channel = 0, incarnation = 0;
    for (int i = 3; i >= 0; --i) {
        channel = channel << 8 | data[i];
        incarnation = incarnation << 8 | data[4 + i];
    }
    if (!IsGamePort(static_cast<int32_t>(channel))) return false;
    if (out) *out = InnerHeader{static_cast<int32_t>(channel), incarnation};
    return true;
}

bool ReplayWindow::Fresh(uint64_t counter) const {
    if (!any_ || counter > highest_) return true;
    const uint64_t back = highest_ - counter;
    if (back >= kReplayWindow) return false;
    // The window is a ring of 1024 bits. Counter 1500 uses slot 476, which is word 7, bit 28.
    return !(seen_[(counter % kReplayWindow) / 64] >> (counter % 64) & 1u);
}

// Call this only once the datagram has opened: a counter from an unopened header is unproven, and
// a high one would push genuine datagrams out of the window. A refused counter changes nothing.
bool ReplayWindow::Accept(uint64_t counter) {
    if (!Fresh(counter)) return false;
    if (!any_ || counter > highest_) {
        // Clear the slots the window moves past (counted as a gap, so that
        // counters near the top of the range cannot wrap the loop).
        const uint64_t gap = any_ ? counter - highest_ : kReplayWindow;
        if (gap >= kReplayWindow) {
            seen_.fill(0);
        } else {
            for (uint64_t i = 1; i <= gap; ++i) {
                const uint64_t c = highest_ + i;
                // Going from 1000 to 1003 clears the slots of 1001 to 1003, which still hold the
                // marks of counters 1024 lower; left set, they would make a late 1002 look seen.
                seen_[(c % kReplayWindow) / 64] &= ~(uint64_t{1} << (c % 64));
            }
        }
        highest_ = counter;
        any_ = true;
    }
    seen_[(counter % kReplayWindow) / 64] |= uint64_t{1} << (counter % 64);
    return true;
}

}  // namespace plat::store
