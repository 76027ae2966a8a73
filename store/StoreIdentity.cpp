/*
 * Keeps a user's signing key and the pinned key of a hub in files, and builds, signs and checks
 * the byte strings used at login. LoadOrCreateKey reads the key file through ReadKeyFile and,
 * after writing a new one, reads it again, so the key it returns is the one on disk.
 * TrustPinnedKey compares an offered key with the pin's hex text, or writes that text when there
 * is no file. LoginStatement and GrantStatement only lay out bytes; signer and verifier must build
 * them from equal values for Verify to accept what Sign made.
 */
#include "store/StoreIdentity.h"

#include <sodium.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/os.h"

namespace plat::store {
namespace {

bool Ready() {
    // The static runs sodium_init once, even with several threads arriving together. It returns 0
    // on the first start and 1 when the library was already started, so both count as success; -1
    // is failure.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

constexpr char kKeyMagic[8] = {'K', 'D', 'S', 'K', 'E', 'Y', '0', '1'};

}  // namespace

SigningKey NewSigningKey() {
    SigningKey k;
    // If libsodium could not start, no key is generated and the result does not tell, which is why
    // LoadOrCreateKey checks Ready() first.
    if (Ready()) crypto_sign_keypair(k.pub.data(), k.secret.data());
    return k;
}

namespace {

// 8 magic bytes, then libsodium's 64-byte secret (a 32-byte seed followed by the 32-byte public
// key): 72 bytes.
constexpr size_t kKeyFileSize = sizeof kKeyMagic + 64;

// Missing and Empty both lead to a new key but are written differently: one as a new file, the
// other as a replacement. Refused stops the login and leaves the file alone.
enum class KeyFile { Loaded, Missing, Empty, Refused };

// What the key file at path holds; why says what is wrong with a refused one.
KeyFile ReadKeyFile(const std::string& path, SigningKey* out, std::string& why) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // Only ENOENT means there is no file. Another error, such as a folder that may not be
        // searched, is refused, so a key that may well exist is not taken for absent.
        if (errno == ENOENT) return KeyFile::Missing;
        why = std::string("cannot be read (") + std::strerror(errno) + ")";
        return KeyFile::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "is a folder, not a key file" : "is not a regular file";
        return KeyFile::Refused;
    }
    // Tested before the permissions: an empty file holds no secret to expose, so a loose mode does
    // not matter and it can be replaced.
    if (st.st_size == 0) return KeyFile::Empty;
    // A single group or other bit is enough to refuse: 0600 and 0400 pass, 0640 does not and is
    // shown as "0640".
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = std::string("can be read or changed by other users (mode ") + mode +
              "), so its secret may be known; make it its owner's alone (chmod 600) if that is safe";
        return KeyFile::Refused;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        why = "cannot be read";
        return KeyFile::Refused;
    }
    bool ok = false;
    if (bytes.size() != kKeyFileSize) {
        why = "is damaged: it holds " + std::to_string(bytes.size()) + " bytes, a key file " +
              std::to_string(kKeyFileSize);
    } else if (std::memcmp(bytes.data(), kKeyMagic, sizeof kKeyMagic) != 0) {
        why = "is not a key file (it does not begin with \"KDSKEY01\")";
    } else {
        // The secret is a seed and the public key made from it; a public
        // half that the seed does not make is a damaged file.
        std::array<uint8_t, 64> remade{};
        // The seed is at bytes 8 to 39 of the file and the stored public key at bytes 40 to 71.
        // The secret is copied to out only when the remade public key equals the stored one.
        crypto_sign_seed_keypair(out->pub.data(), remade.data(), bytes.data() + sizeof kKeyMagic);
        ok = std::memcmp(out->pub.data(), bytes.data() + sizeof kKeyMagic + 32, 32) == 0;
        if (ok) std::memcpy(out->secret.data(), bytes.data() + sizeof kKeyMagic, 64);
        sodium_memzero(remade.data(), remade.size());
        if (!ok) why = "is damaged: its public half does not match its secret";
    }
    // Good and refused contents both pass through here, so the raw secret is wiped before the
    // vector frees its memory.
    sodium_memzero(bytes.data(), bytes.size());
    if (!ok) sodium_memzero(out->secret.data(), out->secret.size());
    return ok ? KeyFile::Loaded : KeyFile::Refused;
}

void MakeParentFolder(const std::string& path) {
    const std::filesystem::path p(path);
    // A bare file name has no parent path and needs no folder.
    if (p.has_parent_path()) MakeDirectories(p.parent_path().string());
}

}  // namespace

bool LoadOrCreateKey(const std::string& path, SigningKey* out, std::string* note) {
    if (!Ready() || !out) return false;
    const auto tell = [&](const std::string& line) {
        if (note) *note = line;
    };
    std::string why;
    const KeyFile found = ReadKeyFile(path, out, why);
    if (found == KeyFile::Loaded) return true;
    if (found == KeyFile::Refused) {
        tell(path + " " + why + "; it is left as it is and this user cannot log in with it");
        return false;
    }
    MakeParentFolder(path);
    SigningKey made = NewSigningKey();
    std::vector<uint8_t> file(kKeyMagic, kKeyMagic + sizeof kKeyMagic);
    // The secret already ends with the public key, so magic and secret make up the whole 72 bytes
    // ReadKeyFile expects.
    file.insert(file.end(), made.secret.begin(), made.secret.end());
    bool written = false;
    if (found == KeyFile::Missing) {
        // Exists counts as written: another process made the file first, and the read below picks
        // up its key.
        written = WriteFileNew(path, file.data(), file.size(), &why, FileAccess::OwnerOnly) != NewFileResult::Failed;
    } else {
        written = WriteFileReplace(path, file.data(), file.size(), &why, FileAccess::OwnerOnly);
    }
    sodium_memzero(file.data(), file.size());
    if (!written) {
        tell("cannot write a new identity key to " + path + ": " + why + "; this user cannot log in");
        return false;
    }
    // What is there now is the key: this one, or one another process put
    // there first.
    if (ReadKeyFile(path, out, why) != KeyFile::Loaded) {
        tell(path + " " + why + " after it was written; this user cannot log in");
        return false;
    }
    // If the public keys differ, another process's key was loaded, and saying that a new one was
    // made would be untrue.
    if (out->pub == made.pub) {
        tell(found == KeyFile::Missing
                 ? "no identity key in " + path + "; a new one was made there"
                 : path + " was empty (a write cut short), so it held no key; a new identity key was made "
                          "there, which a hub that knew this name by another key refuses");
    }
    sodium_memzero(made.secret.data(), made.secret.size());
    return true;
}

bool TrustPinnedKey(const std::string& path, const PublicKey& offered, std::string* why) {
    const std::string hex = ToHex(offered.data(), offered.size());
    const auto refuse = [&](const std::string& line) {
        if (why) *why = line;
        return false;
    };
    const std::string again = "; not logging in (remove the file to pin the hub's key again)";
    // The first round may create the pin. If another client created it in between, the second
    // round reads that one; a file missing again by then is refused, so the loop cannot go on for
    // ever.
    for (int round = 0; round < 2; ++round) {
        const PathKind kind = KindOfPath(path);
        if (kind == PathKind::Missing && round == 0) {
            MakeParentFolder(path);
            std::string error;
            switch (WriteFileNew(path, hex.data(), hex.size(), &error)) {
            case NewFileResult::Made:
                return true;
            case NewFileResult::Exists:
                continue;  // another client pinned it first: compare with that
            case NewFileResult::Failed:
                return refuse("cannot pin the hub's key in " + path + ": " + error + "; not logging in");
            }
        }
        if (kind == PathKind::Missing) return refuse(path + " vanished while it was read; not logging in");
        if (kind == PathKind::Folder) return refuse(path + " is a folder, not a hub key" + again);
        if (kind == PathKind::Other) return refuse(path + " is not a regular file, so no hub key" + again);
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes)) return refuse(path + " cannot be read; not logging in");
        // Line ends are stripped from this copy only; the damage message below still counts the
        // file's full bytes.
        std::string text(bytes.begin(), bytes.end());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        PublicKey pinned{};
        if (text.empty()) return refuse(path + " is empty, so it pins no hub key" + again);
        if (!FromHex(text, pinned.data(), pinned.size()))
            return refuse(path + " is damaged: it holds " + std::to_string(bytes.size()) +
                          " bytes, a pin is the hub's key in 64 hex digits" + again);
        // Keys are compared as bytes, not as text, so a pin written in capital hex digits still
        // matches. The message shows 16 digits, the first 8 bytes, of each key.
        if (pinned != offered)
            return refuse(path + " pins another key for this hub (" + text.substr(0, 16) + "...), not the one it " +
                          "offers (" + hex.substr(0, 16) + "...); not logging in (remove the file only if the " +
                          "hub's key was changed on purpose)");
        return true;
    }
    return refuse(path + " cannot be read; not logging in");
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

std::vector<uint8_t> LoginStatement(const Nonce& nonce, const std::string& name, const PublicKey& runKey) {
    // The leading word differs from the one in GrantStatement, so a signature over one kind of
    // statement cannot pass for the other.
    std::vector<uint8_t> s = {'l', 'o', 'g', 'i', 'n'};
    s.insert(s.end(), nonce.begin(), nonce.end());
    // The length byte marks where the name ends and the run key begins. It holds at most 255, so
    // callers must keep names within that; "bob" gives 5 + 32 + 1 + 3 + 32 = 73 bytes.
    s.push_back(static_cast<uint8_t>(name.size()));
    s.insert(s.end(), name.begin(), name.end());
    s.insert(s.end(), runKey.begin(), runKey.end());
    return s;
}

std::vector<uint8_t> GrantStatement(uint64_t user, const PublicKey& runKey) {
    std::vector<uint8_t> s = {'g', 'r', 'a', 'n', 't'};
    // The id goes in lowest byte first whatever the machine's byte order: 0x0102 becomes 02 01 and
    // six zero bytes.
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<uint8_t>(user >> (8 * i)));
    s.insert(s.end(), runKey.begin(), runKey.end());
    return s;
}

Signature Sign(const SigningKey& key, const std::vector<uint8_t>& statement) {
    Signature sig{};
    // The length output is not needed, as an Ed25519 signature is always 64 bytes.
    if (Ready()) crypto_sign_detached(sig.data(), nullptr, statement.data(), statement.size(), key.secret.data());
    return sig;
}

bool Verify(const PublicKey& key, const std::vector<uint8_t>& statement, const Signature& sig) {
    // A libsodium that did not start gives false, so that failure is never taken for a good
    // signature.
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

bool FromHex(const std::string& hex, uint8_t* out, size_t size) {
    // The length must fit exactly, so 32 bytes need 64 digits and a shorter or longer text is
    // refused before out is touched.
    if (hex.size() != size * 2) return false;
    const auto val = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < size; ++i) {
        const int hi = val(hex[2 * i]), lo = val(hex[2 * i + 1]);
        // Bytes before a bad digit have already been written, so out may be used only when the
        // result is true.
        if (hi < 0 || lo < 0) return false;
        // The first digit is the high half: "3f" gives 3 << 4 | 15, which is 63.
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

}  // namespace plat::store
