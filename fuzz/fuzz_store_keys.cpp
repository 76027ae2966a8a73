// The store's key and pin files on any bytes: a key file is taken only when
// it is the magic and a whole Ed25519 secret whose public half matches, and
// reading never changes the file (a damaged one is kept as found, an empty
// one gets a new key); a pin
// file is taken only when it is the 64 hex digits of a key, and prints back
// to the same digits. The first byte picks the key file (top bit: laid, XOR,
// over a key file written by the store itself) or the pin file.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/StoreIdentity.h"

namespace {

// A folder of this process, gone with it.
struct Scratch {
    std::string dir;
    Scratch() {
        char name[] = "/tmp/fuzz-store-keys-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        dir = name;
    }
    ~Scratch() {
        for (const char* f : {"/made.key", "/user.key"}) unlink((dir + f).c_str());
        rmdir(dir.c_str());
    }
};

const std::string& Folder() {
    static const Scratch scratch;
    return scratch.dir;
}

std::vector<uint8_t> ReadBack(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    // A key file is its owner's alone; one others can read is refused before
    // its bytes are looked at.
    if (!f || chmod(path.c_str(), 0600) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plat::store;
    if (size < 1) return 0;
    std::vector<uint8_t> file(data + 1, data + size);

    if (data[0] & 1) {
        // A pin: the hub's public key as text.
        const std::string text(file.begin(), file.end());
        PublicKey key{};
        const bool taken = FromHex(text, key.data(), key.size());
        bool hex = text.size() == 64;
        for (char c : text) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
        if (taken != hex) std::abort();
        if (taken) {
            std::string lower = text;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ToHex(key.data(), key.size()) != lower) std::abort();
        }
        return 0;
    }

    static const std::vector<uint8_t> kWritten = [] {
        const std::string path = Folder() + "/made.key";
        SigningKey k;
        if (!LoadOrCreateKey(path, &k)) std::abort();
        return ReadBack(path);
    }();
    if (data[0] & 0x80) {
        std::vector<uint8_t> base = kWritten;
        for (size_t i = 0; i < file.size() && i < base.size(); ++i) base[i] ^= file[i];
        file = std::move(base);
    }
    const std::string path = Folder() + "/user.key";
    Write(path, file);
    SigningKey key;
    const bool taken = LoadOrCreateKey(path, &key);
    if (file.empty()) {
        // An empty file holds no key (a write cut short): a new one is made there.
        if (!taken) std::abort();
        file = ReadBack(path);
    } else if (ReadBack(path) != file) {
        std::abort();  // read, never rewritten
    }
    if (taken) {
        if (file.size() != 72 || std::memcmp(file.data(), "KDSKEY01", 8) != 0) std::abort();
        if (std::memcmp(key.secret.data(), file.data() + 8, 64) != 0 ||
            std::memcmp(key.pub.data(), key.secret.data() + 32, 32) != 0)
            std::abort();
        // The key signs what it verifies.
        const std::vector<uint8_t> statement = GrantStatement(7, key.pub);
        if (!Verify(key.pub, statement, Sign(key, statement))) std::abort();
    }
    return 0;
}
