/*
 * Makes and keeps an Ed25519 signing key, builds the byte strings to be signed, and signs and
 * checks them through libsodium. The calls into libsodium wait on Ready, so a failed start gives
 * false or a zeroed result. Verify needs the very bytes that Sign was given, so both sides must
 * agree on a statement's layout. The hex helpers stand apart and work on plain bytes.
 */
#include "platform/store/StoreIdentity.h"

#include <sodium.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/os.h"

namespace plat::store {
namespace {

// The static runs sodium_init once, on the first call. It returns 1, not 0, when the library was
// already set up, hence the test for >= 0.
bool Ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

constexpr char kKeyMagic[8] = {'K', 'D', 'S', 'K', 'E', 'Y', '0', '1'};

}  // namespace

SigningKey NewSigningKey() {
    SigningKey k;
    if (Ready()) crypto_sign_keypair(k.pub.data(), k.secret.data());
    return k;
}

bool LoadOrCreateKey(const std::string& path, SigningKey* out) {
    if (!Ready() || !out) return false;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(path, bytes)) {
        // Magic and secret make exactly 8 + 64 = 72 bytes. A file that was read but does not fit
        // is refused and left as it is, not replaced by a new key.
        if (bytes.size() != sizeof kKeyMagic + 64 || std::memcmp(bytes.data(), kKeyMagic, sizeof kKeyMagic) != 0)
            return false;
        // The secret is the seed and then the public key: the key the seed
        // makes must be the one stored, or the file is damaged.
        std::array<uint8_t, 32> seed{};
        std::memcpy(seed.data(), bytes.data() + sizeof kKeyMagic, seed.size());
        crypto_sign_seed_keypair(out->pub.data(), out->secret.data(), seed.data());
        // Unlike a plain memset on a dying local, this wipe is not optimised away.
        sodium_memzero(seed.data(), seed.size());
        return std::memcmp(out->secret.data(), bytes.data() + sizeof kKeyMagic, 64) == 0;
    }
    const std::filesystem::path p(path);
    if (p.has_parent_path()) MakeDirectories(p.parent_path().string());
    *out = NewSigningKey();
    std::vector<uint8_t> file(kKeyMagic, kKeyMagic + sizeof kKeyMagic);
    file.insert(file.end(), out->secret.begin(), out->secret.end());
    // Made private before the secret goes in.
    { std::ofstream(path, std::ios::binary | std::ios::trunc); }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(f);
}

PublicKey NewRunKey() {
    PublicKey pk{};
    if (!Ready()) return pk;
    std::array<uint8_t, crypto_kx_SECRETKEYBYTES> sk{};
    crypto_kx_keypair(pk.data(), sk.data());
    sodium_memzero(sk.data(), sk.size());
    return pk;
}

Nonce NewNonce() {
    Nonce n{};
    if (Ready()) randombytes_buf(n.data(), n.size());
    return n;
}

// The length byte marks where the name ends: a 3-byte name gives 5 + 32 + 1 + 3 + 32 = 73 bytes.
std::vector<uint8_t> LoginStatement(const Nonce& nonce, const std::string& name, const PublicKey& runKey) {
    std::vector<uint8_t> s = {'l', 'o', 'g', 'i', 'n'};
    s.insert(s.end(), nonce.begin(), nonce.end());
    s.push_back(static_cast<uint8_t>(name.size()));
    s.insert(s.end(), name.begin(), name.end());
    s.insert(s.end(), runKey.begin(), runKey.end());
    return s;
}

// The id goes in low byte first on every machine, so 0x0102 starts 02 01 00. The leading word
// differs from a login's, so a signature on one kind does not verify as the other.
std::vector<uint8_t> GrantStatement(uint64_t user, const PublicKey& runKey) {
    std::vector<uint8_t> s = {'g', 'r', 'a', 'n', 't'};
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<uint8_t>(user >> (8 * i)));
    s.insert(s.end(), runKey.begin(), runKey.end());
    return s;
}

Signature Sign(const SigningKey& key, const std::vector<uint8_t>& statement) {
    Signature sig{};
    if (Ready()) crypto_sign_detached(sig.data(), nullptr, statement.data(), statement.size(), key.secret.data());
    return sig;
}

bool Verify(const PublicKey& key, const std::vector<uint8_t>& statement, const Signature& sig) {
    return Ready() && crypto_sign_verify_detached(sig.data(), statement.data(), statement.size(), key.data()) == 0;
}

std::string ToHex(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < size; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// A bad digit stops the loop with earlier bytes already written, so out counts only on true. "aF"
// gives 10 << 4 | 15 = 175.
bool FromHex(const std::string& hex, uint8_t* out, size_t size) {
    if (hex.size() != size * 2) return false;
    const auto val = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < size; ++i) {
        const int hi = val(hex[2 * i]), lo = val(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

}  // namespace plat::store
