// Who a store user and a hub are: Ed25519 keys kept in files only their owner
// may read, and the two statements signed at login (the user's answer to the
// hub's challenge, and the hub's grant of a user id to a run's key).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::store {

using PublicKey = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;
using Nonce = std::array<uint8_t, 32>;

struct SigningKey {
    PublicKey pub{};
    std::array<uint8_t, 64> secret{};
};

// The key in the file, or a new one put there when there is none (readable
// by its owner only from the first byte, its folder made, the whole file at
// once; a key another process put there meanwhile is taken instead). An
// empty file, which holds no key (older builds left one when killed while
// writing), is replaced by a new key too. False when the file is there but
// is no key this program may use: too short or too long, no key file,
// damaged, readable by other users, not a regular file or unreadable; the
// file is then left as it is. note (optional) gets one line naming the file
// and what happened whenever the key was not simply read.
bool LoadOrCreateKey(const std::string& path, SigningKey* out, std::string* note = nullptr);

// Trust on first use of a hub's key. True when the file at path pins the
// offered key, or held no pin and now pins it (a pin another client wrote
// meanwhile counts as found, so clients starting together all agree). False
// when the pin names another key, is no pin (empty, damaged, a folder) or
// cannot be written; why then gives one line naming the file and what is
// wrong. A pin is the key in 64 hex digits, a line end after them allowed.
bool TrustPinnedKey(const std::string& path, const PublicKey& offered, std::string* why);
SigningKey NewSigningKey();
// A fresh key-exchange public key for this run (its secret half is not used
// by the relay and is dropped).
PublicKey NewRunKey();
Nonce NewNonce();

std::vector<uint8_t> LoginStatement(const Nonce& nonce, const std::string& name, const PublicKey& runKey);
std::vector<uint8_t> GrantStatement(uint64_t user, const PublicKey& runKey);
Signature Sign(const SigningKey& key, const std::vector<uint8_t>& statement);
bool Verify(const PublicKey& key, const std::vector<uint8_t>& statement, const Signature& sig);

std::string ToHex(const uint8_t* data, size_t size);
bool FromHex(const std::string& hex, uint8_t* out, size_t size);

}  // namespace plat::store
