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

// The key in the file, or a new one written there (mode 0600, its folder
// made); false when neither works or the file is not a key.
bool LoadOrCreateKey(const std::string& path, SigningKey* out);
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
