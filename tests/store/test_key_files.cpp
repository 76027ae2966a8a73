// The store's key files: the user's identity key and the hub keys pinned at
// first contact, as a player's disk may hold them, and as several processes
// write them at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/os.h"
#include "store/StoreIdentity.h"
#include "tests/support/TestSupport.h"

namespace ps = plat::store;
namespace fs = std::filesystem;

namespace {

// The read's own result is dropped, so a missing file or a folder is no failure here; the caller
// compares whatever the vector then holds.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(path, bytes);
    return bytes;
}

// Only the permission bits are kept, so a regular file's 0100600 compares as 0600. A path that
// stat cannot find gives 0.
unsigned Mode(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
}

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = Bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs body in n processes at once; their exit codes.
std::vector<int> InProcesses(int n, const std::function<int(int)>& body) {
    // Held by pointer, so that a child's object keeps its address while the vector grows.
    std::vector<std::unique_ptr<plat::ChildProcess>> children;
    for (int i = 0; i < n; ++i) {
        children.push_back(std::make_unique<plat::ChildProcess>());
        // i is captured by value because the loop goes on changing it; body may be held by
        // reference because the waits below end before it goes. EXPECT, since an ASSERT cannot
        // stand in a function that returns a value.
        EXPECT_TRUE(children.back()->Start([&body, i] { return body(i); }));
    }
    std::vector<int> codes;
    // Waiting begins once all have been started, or they would run one after another and race for
    // nothing. The codes keep the starting order: codes[i] is body(i)'s.
    for (auto& c : children) codes.push_back(c->Wait());
    return codes;
}

}  // namespace

// Each case puts one state on the disk, loads the key through it and checks the answer, the note
// and what the file looks like afterwards. A taken key is then loaded a second time, which has to
// be silent and give the same key.
TEST(KeyFiles, IdentityKeyFilesAreTakenMadeOrRefusedWithOneLineNamingThem) {
    kdtest::TempDir dir("idkeys");
    // A good key file as the store makes it.
    const std::string goodPath = dir.File("good.key");
    ps::SigningKey good;
    ASSERT_TRUE(ps::LoadOrCreateKey(goodPath, &good));
    const std::vector<uint8_t> goodBytes = Bytes(goodPath);
    // The damaged cases are cut from these bytes at fixed places (byte 48 below, the first 40 in
    // the table), so a file of another size ends the test here.
    ASSERT_EQ(72u, goodBytes.size());
    std::vector<uint8_t> badHalf = goodBytes;
    // One flipped bit leaves the size and the start of the file as they were, so the mismatch
    // between the halves is what has to be noticed.
    badHalf[8 + 40] ^= 1;  // in the public half
    // The same 72 bytes in length as a real key file, so the size cannot be what gives it away.
    std::vector<uint8_t> garbage = kdtest::MakeBytes(72, 3, false);

    constexpr unsigned kPrivate = 0600, kOpen = 0644;
    enum Kind { kNone, kFile, kFolder };
    struct Case {
        const char* what;
        Kind kind;
        std::vector<uint8_t> bytes;
        unsigned mode;
        bool taken;
        const char* line;  // part of the note; null for none
    } cases[] = {
        {"a good key", kFile, goodBytes, kPrivate, true, nullptr},
        {"missing", kNone, {}, 0, true, "no identity key in "},
        {"empty", kFile, {}, kOpen, true,
         " was empty (a write cut short), so it held no key; a new identity key was made there"},
        {"truncated", kFile, {goodBytes.begin(), goodBytes.begin() + 40}, kPrivate, false,
         " is damaged: it holds 40 bytes, a key file 72"},
        {"garbage", kFile, garbage, kPrivate, false, " is not a key file"},
        {"public half damaged", kFile, badHalf, kPrivate, false, " is damaged: its public half does not match its secret"},
        {"readable by others", kFile, goodBytes, kOpen, false, " can be read or changed by other users (mode 0644)"},
        {"a folder", kFolder, {}, 0, false, " is a folder, not a key file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A numbered folder for each case: the file name stays the same, and no case finds a key
        // left by the one before.
        const std::string path = dir.File("keys" + std::to_string(n++) + "/store_alice.key");
        // Made for the missing case too, where the folder then exists and just the file is absent.
        fs::create_directories(fs::path(path).parent_path());
        if (c.kind == kFile) {
            // Write takes a path relative to the temporary folder, so the folder and its slash are
            // cut off: with "/tmp/x" (6 characters), substr(7) of "/tmp/x/keys0/store_alice.key"
            // is "keys0/store_alice.key".
            dir.Write(path.substr(dir.Path().size() + 1), c.bytes);
            // Set after the write and by replacing, so the mode is the table's whatever the
            // process's umask took away.
            fs::permissions(path, static_cast<fs::perms>(c.mode), fs::perm_options::replace);
        } else if (c.kind == kFolder) {
            // The inner folder makes it a folder that is not empty, which a plain remove cannot
            // clear out of the way.
            fs::create_directories(path + "/inner");
        }
        const std::vector<uint8_t> before = Bytes(path);
        const unsigned modeBefore = Mode(path);
        ps::SigningKey key;
        std::string note;
        EXPECT_EQ(c.taken, ps::LoadOrCreateKey(path, &key, &note)) << c.what << ": " << note;
        if (!c.line) {
            EXPECT_EQ("", note) << c.what;
        } else {
            EXPECT_TRUE(Contains(note, c.line)) << c.what << ": " << note;
            EXPECT_TRUE(Contains(note, path)) << c.what << ": the line names the file: " << note;
            EXPECT_EQ(std::string::npos, note.find('\n')) << c.what << ": one line";
        }
        // Refusing must not repair: the file readable by others keeps mode 0644 as well as its
        // bytes, and a damaged one stays on the disk for its owner.
        if (!c.taken) {
            EXPECT_EQ(before, Bytes(path)) << c.what << ": a refused file is left as it is";
            EXPECT_EQ(modeBefore, Mode(path)) << c.what;
            EXPECT_TRUE(Contains(note, "cannot log in")) << c.what << ": says what it costs: " << note;
            continue;
        }
        // This holds for the empty file as well, which was 0644 before the call and now carries a
        // new key.
        EXPECT_EQ(0600u, Mode(path)) << c.what;
        ps::SigningKey again;
        std::string quiet;
        // Reading the key back shows that it reached the disk and was not just handed out from
        // memory.
        ASSERT_TRUE(ps::LoadOrCreateKey(path, &again, &quiet)) << c.what;
        EXPECT_EQ("", quiet) << c.what << ": the key once made is simply read";
        EXPECT_EQ(key.pub, again.pub) << c.what;
        // Turned into a string first: comparing the two char pointers would compare addresses, not
        // text.
        if (std::string(c.what) == "a good key") {
            EXPECT_EQ(good.pub, key.pub);
        }
    }
}

// Six first log-ins through one keys folder at once: all agree on one key.
TEST(KeyFiles, ProcessesMakingTheSameIdentityAtOnceAllUseTheOneKeyOnDisk) {
    // A race may not show in one try, so there are five. Each has a fresh folder, since a key left
    // from the round before would leave nothing to race for.
    for (int round = 0; round < 5; ++round) {
        kdtest::TempDir dir("idrace");
        const std::string path = dir.File("keys/store_bob.key");
        // The children share no memory with the test, so each one reports its public key through a
        // file of its own. Code 1 means it got no key, 2 that it could not write the report. The
        // reports lie outside keys/, where the entries are counted below.
        const std::vector<int> codes = InProcesses(6, [&](int i) {
            ps::SigningKey key;
            if (!ps::LoadOrCreateKey(path, &key)) return 1;
            const std::string hex = ps::ToHex(key.pub.data(), key.pub.size());
            return plat::WriteFileReplace(dir.File("pub" + std::to_string(i)), hex.data(), hex.size()) ? 0 : 2;
        });
        ps::SigningKey onDisk;
        // Loaded after all the children have ended, so this is the key that stayed on the disk.
        ASSERT_TRUE(ps::LoadOrCreateKey(path, &onDisk));
        const std::vector<uint8_t> want = [&] {
            const std::string hex = ps::ToHex(onDisk.pub.data(), onDisk.pub.size());
            return std::vector<uint8_t>(hex.begin(), hex.end());
        }();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(0, codes[i]) << "round " << round << " process " << i;
            EXPECT_EQ(want, Bytes(dir.File("pub" + std::to_string(i)))) << "round " << round << " process " << i;
        }
        // The distance from the first entry to the end iterator is the number of entries: the key
        // file and nothing beside it.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.File("keys")), fs::directory_iterator{}))
            << "no temporary left";
    }
}

// Each case sets up a pin and offers the same key against it. A trusted pin must give no reason
// and hold the right text; a refused one must name the file, say why and stay as it was.
TEST(KeyFiles, HubPinsAreTrustedMadeOrRefusedWithOneLineNamingThem) {
    kdtest::TempDir dir("pins");
    const ps::PublicKey offered = ps::NewSigningKey().pub, other = ps::NewSigningKey().pub;
    // The table below keeps a pointer into this string, so it has to stay unchanged until the loop
    // is done.
    const std::string hex = ps::ToHex(offered.data(), offered.size());
    struct Case {
        const char* what;
        const char* contents;  // null: no file
        bool folder;
        bool trusted;
        const char* line;
    } cases[] = {
        {"missing", nullptr, false, true, nullptr},
        {"the same key", hex.c_str(), false, true, nullptr},
        {"the same key and a line end", nullptr, false, true, nullptr},
        {"another key", nullptr, false, false, " pins another key for this hub"},
        {"empty", "", false, false, " is empty, so it pins no hub key"},
        {"garbage", "not a key at all", false, false, " is damaged: it holds 16 bytes, a pin is the hub's key in 64 hex digits"},
        {"cut short", nullptr, false, false, " is damaged: it holds 40 bytes"},
        {"a folder", nullptr, true, false, " is a folder, not a hub key"},
    };
    const std::string otherHex = ps::ToHex(other.data(), other.size());
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir.File("pins" + std::to_string(n++) + "/hub_127_0_0_1_28900.pub");
        // Null and "" look alike from here on; hasFile below goes back to the pointer to tell them
        // apart.
        std::string contents = c.contents ? c.contents : "";
        const std::string what = c.what;
        // These three contents depend on keys made at run time, so they are filled in by the
        // case's name. Renaming a case in the table without its line here would turn it into one
        // with no file.
        if (what == "the same key and a line end") contents = hex + "\n";
        if (what == "another key") contents = otherHex;
        if (what == "cut short") contents = hex.substr(0, 40);
        // "missing" is null with no contents, so no file; "empty" is "" but not null, so a file of
        // 0 bytes; "another key" got its contents just above, so a file.
        const bool hasFile = !contents.empty() || c.contents;
        if (c.folder) fs::create_directories(path + "/inner");
        else if (hasFile) dir.Write(path.substr(dir.Path().size() + 1), contents);
        std::string why;
        EXPECT_EQ(c.trusted, ps::TrustPinnedKey(path, offered, &why)) << c.what << ": " << why;
        if (c.trusted) {
            EXPECT_EQ("", why) << c.what;
            // A new pin is the 64 hex digits with no line end. The one that came with a line end
            // must still have it, which shows that a good pin is not rewritten.
            EXPECT_EQ(hasFile ? contents : hex, Text(path))
                << c.what << ": a missing pin is made, a good one left alone";
            continue;
        }
        // The path has to stand directly before the reason, as one run of text.
        EXPECT_TRUE(Contains(why, path + c.line)) << c.what << ": " << why;
        EXPECT_TRUE(Contains(why, "not logging in")) << c.what << ": " << why;
        EXPECT_EQ(std::string::npos, why.find('\n')) << c.what;
        if (!c.folder) {
            EXPECT_EQ(contents, Text(path)) << c.what << ": kept";
        }
    }
}

// Clients pinning the same hub at once all get in; one offered another key
// never does, whoever pins first.
TEST(KeyFiles, ProcessesPinningOneHubAtOnceAllSucceedAndAnotherKeyStaysRefused) {
    const ps::PublicKey hub = ps::NewSigningKey().pub, impostor = ps::NewSigningKey().pub;
    for (int round = 0; round < 10; ++round) {
        kdtest::TempDir dir("pinrace");
        const std::string path = dir.File("keys/hub_127_0_0_1_28900.pub");
        // The folder is fresh, so the six all find no pin at first; losing the race to write it
        // must still count as trusted, because the winner pinned the same key.
        const std::vector<int> same = InProcesses(6, [&](int) { return ps::TrustPinnedKey(path, hub, nullptr) ? 0 : 1; });
        for (int i = 0; i < 6; ++i) EXPECT_EQ(0, same[i]) << "round " << round << " process " << i;
        std::string why;
        EXPECT_FALSE(ps::TrustPinnedKey(path, impostor, &why)) << "round " << round;

        // Now the two keys compete: even processes offer hub, odd ones impostor, and whichever is
        // pinned first decides who gets in.
        kdtest::TempDir mixed("pinrace2");
        const std::string racedPath = mixed.File("hub.pub");
        const std::vector<int> codes =
            InProcesses(6, [&](int i) { return ps::TrustPinnedKey(racedPath, i % 2 ? impostor : hub, nullptr) ? 0 : 1; });
        const std::string winner = Text(racedPath);
        const bool hubWon = winner == ps::ToHex(hub.data(), hub.size());
        // The file must be one whole key or the other; a half-written or mixed pin fails. The
        // checks below depend on the winner, so the test stops here without one.
        ASSERT_TRUE(hubWon || winner == ps::ToHex(impostor.data(), impostor.size())) << winner;
        // Those who offered the winning key expect 0. If hub won, process 0 gives true == true, so
        // 0, and process 1 gives false == true, so 1; if impostor won, the two change places.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ((i % 2 == 0) == hubWon ? 0 : 1, codes[i]) << "round " << round << " process " << i;
    }
}
