// The file loader against archives packed by the content kit in a temporary
// game folder: every way of naming a member, directory changes, the data
// root, writes, damaged archives, a full ring and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextFile_local.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using kdtest::MakeBytes;
using kdtest::TempDir;

// Size whose stored (level 0) stream takes exactly target bytes.
size_t StoredSizeFor(size_t target) {
    // Starts a little below the target, because a level 0 stream is the data plus a small overhead
    // for header, blocks and checksum.
    size_t n = target - 128;
    for (int i = 0; i < 16; ++i) {
        Bytes probe(n, 0);
        size_t packed = kit::Deflate(probe.data(), probe.size(), 0).size();
        if (packed == target) return n;
        // Corrects the guess by the measured error. The sum is taken before the subtraction, so a
        // stream 3 bytes too long lowers n by 3 without wrapping.
        n = n + target - packed;
    }
    // No size was hit in 16 rounds. The member is then built empty, and the check of its packed
    // size in ReadsEveryMemberByEveryPathForm fails.
    return 0;
}

::testing::AssertionResult SameBytes(const Bytes& expected, const uint8_t* data, int32_t size) {
    // Compared first, so the byte loop cannot run past the data. A negative size becomes a huge
    // unsigned number and is reported as a mismatch.
    if (static_cast<size_t>(size) != expected.size())
        return ::testing::AssertionFailure() << "size " << size << ", expected " << expected.size();
    // A null pointer is accepted when nothing is expected; tests that need a real buffer for an
    // empty member check that themselves.
    if (!expected.empty() && !data) return ::testing::AssertionFailure() << "null data";
    for (size_t i = 0; i < expected.size(); ++i)
        if (data[i] != expected[i]) return ::testing::AssertionFailure() << "first difference at byte " << i;
    return ::testing::AssertionSuccess();
}

// What the tests expect of one packed member. Both spellings are kept because the loader has to
// find the member by either.
struct MemberFixture {
    std::string addedAs;  // the name handed to the writer
    std::string name;     // the member name after folding
    Bytes bytes;
    // Compression level for the writer; 0 stores the data uncompressed.
    int level;
};

// One packed game folder shared by the suite: compressing several MiB is the
// slow part, so it is done once.
struct PackedGame {
    TempDir dir{"LoaderCase"};  // capitals: archives must open in the original case
    std::vector<MemberFixture> members;
    kit::ArchiveWriter writer;
    // Made from the writer only after Write has run, hence a pointer filled in the constructor
    // body and not a plain member.
    std::unique_ptr<kit::LoaderTable> table;

    // Collects the members first and then packs them in the same order. A writer error throws with
    // its text, so g_game is never set to a half-built folder.
    PackedGame() {
        auto add = [&](std::string as, std::string name, Bytes bytes, int level = 9) {
            members.push_back({std::move(as), std::move(name), std::move(bytes), level});
        };
        add("data/common/tiny.bin", "data/common/tiny.bin", MakeBytes(5, 1));
        // Even an empty member gets a zlib stream, so its packed size is not 0.
        add("data/common/empty.bin", "data/common/empty.bin", {});
        // Level 0 lets StoredSizeFor hit the packed size exactly: 16 alignment units, which a test
        // below requires to be 1048576 bytes.
        add("data/big/exact.bin", "data/big/exact.bin", MakeBytes(StoredSizeFor(kit::kArchiveAlignment * 16), 2, false), 0);
        // Level 1 keeps the suite quick; the loader does not care.
        add("data/big/noise.bin", "data/big/noise.bin", MakeBytes(3 * 1048576 + 12345, 3, false), 1);
        add("data/big/several.bin", "data/big/several.bin", MakeBytes(5 * 1048576 + 7, 4), 1);
        // Capitals and backslashes in the given name must fold to lower case and slashes, so the
        // two names differ here on purpose.
        add("Data\\Fighters\\Mixed_Case.BIN", "data/fighters/mixed_case.bin", MakeBytes(40000, 5));
        add("data/story/scene01.bin", "data/story/scene01.bin", MakeBytes(70000, 6));
        add("DATA/Story\\Scene02.Bin", "data/story/scene02.bin", MakeBytes(300, 7));
        // The prefix has 10 characters, so the whole name is one shorter than the limit: 259
        // characters for a limit of 260, the longest name that can still be found.
        std::string longName = "data/long/" + std::string(kit::kMemberNameLimit - 1 - 10, 'x');
        add(longName, longName, MakeBytes(100, 8));
        for (const MemberFixture& m : members)
            if (!writer.Add(m.addedAs, m.bytes, m.level)) throw std::runtime_error(writer.Error());
        if (!writer.Write(dir.Path())) throw std::runtime_error(writer.Error());
        table = std::make_unique<kit::LoaderTable>(writer);
    }

    // Throws for an unknown name, so a misspelt member in a test shows up with its name and not as
    // a null access.
    const MemberFixture& Member(const std::string& name) const {
        for (const MemberFixture& m : members)
            if (m.name == name) return m;
        throw std::runtime_error("no member " + name);
    }
    // Searches the archives in turn, since the caller need not know which one the writer chose for
    // the member.
    const kit::PackedMember& Packed(const std::string& name) const {
        for (int a = 0; a < NextFile::kArchiveCount; ++a)
            for (const kit::PackedMember& m : writer.Archive(a).members)
                if (m.name == name) return m;
        throw std::runtime_error("no packed member " + name);
    }
};

// Shared by the tests of the suite, which treat it as read-only; those that need another index
// build their own table from its writer.
PackedGame* g_game = nullptr;

// Gives each test a newly started loader whose start directory is the packed folder. A test that
// needs another table or ring size calls StartWith again, and files it creates are registered
// through Scratch so that TearDown removes them.
class LoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!g_game) g_game = new PackedGame;
    }
    static void TearDownTestSuite() {
        delete g_game;
        // Back to null so that a repeated run of the suite builds a new folder; SetUpTestSuite
        // builds only when the pointer is null.
        g_game = nullptr;
    }

    void SetUp() override {
        savedCwd_ = plat::CurrentDirectory();
        // Comes before the loader starts, because the start directory is expected to be this
        // folder.
        ASSERT_TRUE(plat::SetCurrentDirectory(g_game->dir.Path()));
        // Shortens the wait between attempts at a failing write; TearDown sets it back to 1000.
        NextFile::SetRetryDelay(20);
        StartWith(g_game->table->Get(), 16);
    }

    void TearDown() override {
        // The loader stops first, so nothing is being served while its table, data root and files
        // are taken away.
        NextFile::Shutdown();
        NextFile::SetArchiveTable(nullptr);
        NextFile::ClearDataRoot();
        NextFile::SetRetryDelay(1000);
        // remove_all takes files and folders alike and accepts a path that is already gone, such
        // as sub/back.bin after sub has been removed.
        for (const std::string& f : scratch_) fs::remove_all(g_game->dir.File(f));
        plat::SetCurrentDirectory(savedCwd_);
    }

    // Stops a running loader before the table is exchanged, so it can be called in the middle of a
    // test. The archives are opened last, after Start has succeeded.
    void StartWith(const NextArchive* table, int ringSize) {
        NextFile::Shutdown();
        NextFile::SetArchiveTable(table);
        ASSERT_EQ(0, NextFile::Start(ringSize));
        NextFile::OpenArchives();
    }

    // A file or folder in the game folder that the test makes or expects.
    std::string Scratch(const std::string& relative) {
        // Registers the path for removal whether or not the file exists yet, and returns the full
        // path.
        scratch_.push_back(relative);
        return g_game->dir.File(relative);
    }

    // Returned as a string so that tests can join it with +. It differs from GetBaseDir when the
    // folder name has capitals.
    static std::string StartDir() { return NextFile::GetStartDir(); }
    static const MemberFixture& M(const std::string& name) { return g_game->Member(name); }

    std::string savedCwd_;
    std::vector<std::string> scratch_;
};

// The loader fills the buffer through its address after the request call has returned, so a Read
// must stay in place until the loader is idle. That is why the tests size their vectors up front
// and do not grow them.
struct Read {
    NextBuffer buffer;
    NextRequestHandle handle = 0;
};

// WaitIdle with a generous limit, for tests whose fault would otherwise hang.
::testing::AssertionResult WaitIdleBounded() {
    // Up to 60000 polls of a millisecond each, so a hang becomes a failure after about a minute or
    // somewhat more.
    for (int i = 0; i < 60000 && NextFile::IsBusy(); ++i) plat::SleepMs(1);
    // The loop ends either way, idle or out of polls, so the state is asked once more.
    if (NextFile::IsBusy()) return ::testing::AssertionFailure() << "the loader never went idle";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------

TEST(LoaderBeforeStart, AnswersBusyAndQueuesNothing) {
    // A loader that is not running answers busy, so code that polls IsBusy by itself would not get
    // past this state.
    EXPECT_TRUE(NextFile::IsBusy());
    // No handle counts as finished before the start, whether it is 0, small or the largest value.
    for (NextRequestHandle h : {0u, 1u, 4096u, 0xFFFFFFFFu}) EXPECT_TRUE(NextFile::IsRequestBusy(h)) << h;
    EXPECT_EQ(-1, NextFile::GetRequestResult(1));

    // 77 is a marker: a refused request returns handle 0 and must leave both fields alone.
    NextBuffer buffer{nullptr, 77};
    EXPECT_EQ(0u, NextFile::RequestRead("data/common/tiny.bin", &buffer));
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(77, buffer.size) << "the buffer must stay as the caller left it";
    EXPECT_EQ(0u, NextFile::RequestWrite("never.bin", "x", 1));
    EXPECT_FALSE(plat::FileExists("never.bin"));
    EXPECT_EQ(0u, NextFile::RequestSetDirectory("data"));
    EXPECT_EQ(0u, NextFile::RequestResetDirectory());

    // Neither may spin forever with no loader to serve them.
    NextFile::WaitIdle();
    // Starts as a non-null pointer, and size as 5, so the null and 0 checked below must have been
    // written by LoadSync itself.
    uint8_t* data = reinterpret_cast<uint8_t*>(&buffer);
    int32_t size = 5;
    EXPECT_EQ(0, NextFile::LoadSync("data/common/tiny.bin", &data, &size));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, size);

    // A ring needs at least one slot, and a refused Start must not leave the loader half started.
    for (int bad : {0, -1}) {
        EXPECT_EQ(-1, NextFile::Start(bad)) << bad;
        EXPECT_TRUE(NextFile::IsBusy()) << "still not started after Start(" << bad << ")";
    }
    NextFile::Shutdown();  // nothing to stop
}

TEST_F(LoaderTest, ReadsEveryMemberByEveryPathForm) {
    // Without capitals in the path the start and base directories would be equal, and several of
    // the forms below would test the same thing.
    ASSERT_NE(std::string(NextFile::GetBaseDir()), StartDir()) << "the fixture folder needs capitals";
    // Confirms that StoredSizeFor hit its target and that the reads below cover packed sizes both
    // exactly at and above 1048576 bytes.
    ASSERT_EQ(1048576u, g_game->Packed("data/big/exact.bin").packedSize);
    ASSERT_GT(g_game->Packed("data/big/several.bin").packedSize, 1048576u);

    // Collected over the whole test: 9 members in 7 forms make 63 requests through 16 slots, so
    // slots are reused while handles must stay distinct.
    std::set<NextRequestHandle> handles;
    for (const MemberFixture& m : g_game->members) {
        std::string upper = m.name;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c == '/') c = '\\';
        }
        // The forms cover the folded name, the writer's spelling, capitals with backslashes, one
        // or two directories in front, and text after a line break, which must be ignored.
        const std::string forms[] = {
            m.name,
            m.addedAs,
            upper,
            StartDir() + m.name,
            NextFile::GetBaseDir() + upper,
            StartDir() + NextFile::GetBaseDir() + m.name,  // as SetDataRoot(GetBaseDir()) builds
            m.name + "\r\nignored",
        };
        std::vector<Read> reads(std::size(forms));
        for (size_t i = 0; i < reads.size(); ++i) {
            reads[i].handle = NextFile::RequestRead(forms[i].c_str(), &reads[i].buffer);
            EXPECT_NE(0u, reads[i].handle);
            EXPECT_TRUE(handles.insert(reads[i].handle).second) << "handle reused: " << reads[i].handle;
        }
        // Waiting after each member keeps 7 requests in a ring of 16, so their results still have
        // a slot when they are checked.
        NextFile::WaitIdle();
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_FALSE(NextFile::IsRequestBusy(reads[i].handle)) << forms[i];
            EXPECT_EQ(0, NextFile::GetRequestResult(reads[i].handle)) << forms[i];
            // Holds for the empty member too: a member that was found gives a non-null buffer even
            // when its size is 0.
            EXPECT_NE(nullptr, reads[i].buffer.data) << forms[i];
            EXPECT_TRUE(SameBytes(m.bytes, reads[i].buffer.data, reads[i].buffer.size)) << forms[i];
            // Free must also clear the pointer and the size, so the struct cannot be mistaken for
            // a loaded one afterwards.
            NextBuffer::Free(&reads[i].buffer);
            EXPECT_EQ(nullptr, reads[i].buffer.data);
            EXPECT_EQ(0, reads[i].buffer.size);
        }
    }
    EXPECT_TRUE(NextFile::IsRequestBusy(0)) << "handle 0 is never a request";
}

TEST_F(LoaderTest, MissingMemberLeavesTheBufferEmpty) {
    // Folders, names cut at either end and names with something appended must not match, so the
    // lookup compares whole names. A leading slash or ./ is not stripped from a member path
    // either, although RequestSetDirectory accepts a leading slash.
    const char* paths[] = {"data/common/nothere.bin", "", "data/common", "data/common/",
                           "data/common/tiny.bin/x", "data/common/tiny.bi", "ata/common/tiny.bin",
                           "/data/common/tiny.bin", "./data/common/tiny.bin"};
    std::vector<Read> reads(std::size(paths));
    for (size_t i = 0; i < reads.size(); ++i) reads[i].handle = NextFile::RequestRead(paths[i], &reads[i].buffer);
    NextFile::WaitIdle();
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(nullptr, reads[i].buffer.data) << paths[i];
        EXPECT_EQ(0, reads[i].buffer.size) << paths[i];
        EXPECT_EQ(-1, NextFile::GetRequestResult(reads[i].handle)) << paths[i];
    }
}

TEST_F(LoaderTest, SetDirectoryAppliesInQueueOrder) {
    // One queued request. The whole list is queued before any result is checked, so a read must
    // use the directory set by the steps before it and not the last one in the list.
    struct Step {
        enum { kRead, kSet, kReset } what;
        const char* path;
        const char* member;  // expected member of a read, null for not found
    };
    // The 16 steps exactly fill the ring of 16; one more would take the slot of the first and lose
    // its result. Each directory is counted from the start directory and not from the previous
    // one: data/common set twice in a row does not nest.
    const Step steps[] = {
        {Step::kRead, "data/common/tiny.bin", "data/common/tiny.bin"},
        {Step::kSet, "data/common", nullptr},
        {Step::kRead, "tiny.bin", "data/common/tiny.bin"},
        {Step::kRead, "data/common/tiny.bin", nullptr},  // now under data/common/
        {Step::kSet, "\\DATA\\Common\\", nullptr},
        {Step::kRead, "TINY.BIN", "data/common/tiny.bin"},
        {Step::kSet, "/data/story", nullptr},
        {Step::kRead, "scene01.bin", "data/story/scene01.bin"},
        {Step::kRead, "tiny.bin", nullptr},
        {Step::kSet, nullptr, nullptr},  // null: back to the start directory
        {Step::kRead, "data/story/scene02.bin", "data/story/scene02.bin"},
        {Step::kSet, "data/fighters/", nullptr},
        {Step::kRead, "Mixed_Case.bin", "data/fighters/mixed_case.bin"},
        {Step::kReset, nullptr, nullptr},
        {Step::kRead, "data/common/tiny.bin", "data/common/tiny.bin"},
        {Step::kRead, "tiny.bin", nullptr},
    };
    std::vector<Read> reads(std::size(steps));
    for (size_t i = 0; i < reads.size(); ++i) {
        const Step& s = steps[i];
        if (s.what == Step::kRead) reads[i].handle = NextFile::RequestRead(s.path, &reads[i].buffer);
        else if (s.what == Step::kSet) reads[i].handle = NextFile::RequestSetDirectory(s.path);
        else reads[i].handle = NextFile::RequestResetDirectory();
        ASSERT_NE(0u, reads[i].handle);
    }
    NextFile::WaitIdle();
    for (size_t i = 0; i < reads.size(); ++i) {
        const Step& s = steps[i];
        // A change of directory is a request like a read, with a handle and a result of its own.
        if (s.what != Step::kRead) {
            EXPECT_EQ(0, NextFile::GetRequestResult(reads[i].handle)) << "step " << i;
        } else if (s.member) {
            EXPECT_EQ(0, NextFile::GetRequestResult(reads[i].handle)) << "step " << i << " " << s.path;
            EXPECT_TRUE(SameBytes(M(s.member).bytes, reads[i].buffer.data, reads[i].buffer.size))
                << "step " << i << " " << s.path;
        } else {
            // The request was accepted with a handle; only its result says that the name was not
            // found under the current directory.
            EXPECT_EQ(-1, NextFile::GetRequestResult(reads[i].handle)) << "step " << i << " " << s.path;
            EXPECT_EQ(nullptr, reads[i].buffer.data) << "step " << i << " " << s.path;
        }
        NextBuffer::Free(&reads[i].buffer);
    }
}

TEST_F(LoaderTest, LoadSyncReadsUnderTheDataRoot) {
    // The root comes from one of two fields: rootText, when it is not empty, holds paths known
    // only at run time and wins over root.
    struct Case {
        const char* root;  // null: ClearDataRoot
        std::string rootText;
        const char* name;
        const char* member;  // null: not found
    };
    const std::string upperStart = NextFile::GetBaseDir();
    const Case cases[] = {
        {nullptr, "", "data/common/tiny.bin", "data/common/tiny.bin"},
        {"data/common", "", "tiny.bin", "data/common/tiny.bin"},
        {"data/common/", "", "tiny.bin", "data/common/tiny.bin"},
        {"DATA\\STORY\\", "", "Scene01.bin", "data/story/scene01.bin"},
        {"", upperStart, "data/common/tiny.bin", "data/common/tiny.bin"},
        {"", StartDir(), "data/big/exact.bin", "data/big/exact.bin"},
        {"data/common", "", "missing.bin", nullptr},
        {"data/story", "", "tiny.bin", nullptr},
    };
    // LoadSync relies on the base directory being the start directory.
    NextFile::RequestResetDirectory();
    for (const Case& c : cases) {
        // Picks the run-time text when there is one; otherwise a null root leads to ClearDataRoot.
        const char* root = c.rootText.empty() ? c.root : c.rootText.c_str();
        if (root) NextFile::SetDataRoot(root);
        else NextFile::ClearDataRoot();
        NextFile::SetDataRoot(nullptr);  // changes nothing
        uint8_t* data = nullptr;
        int32_t size = -1;
        // LoadSync returns 0 for a missing member too, so callers have to look at the pointer.
        // Starting size at -1 shows that it is set to 0 in that case.
        EXPECT_EQ(0, NextFile::LoadSync(c.name, &data, &size)) << c.name;
        // The request has been served by the time LoadSync returns, so no WaitIdle is needed.
        EXPECT_FALSE(NextFile::IsBusy());
        if (c.member) {
            EXPECT_TRUE(SameBytes(M(c.member).bytes, data, size)) << (root ? root : "(none)") << " + " << c.name;
        } else {
            EXPECT_EQ(nullptr, data) << c.name;
            EXPECT_EQ(0, size) << c.name;
        }
        // LoadSync hands over a bare pointer and size; wrapping them lets NextBuffer::Free release
        // the memory.
        NextBuffer buffer{data, size};
        NextBuffer::Free(&buffer);
    }
}

TEST_F(LoaderTest, LookupTriesFile01First) {
    // A table of its own, so the extra entries do not show up in the one shared by the suite.
    kit::LoaderTable doctored(g_game->writer);
    // Index 0 also lists a story name (pointing at tiny's bytes) and a name
    // that only it has.
    const NextArchiveEntry tiny = *NextFileDetail::FindMember(doctored.Get()[0], "data/common/tiny.bin");
    auto& entries = doctored.Entries(0);
    // The real scene01 sits in the other index, so the bytes that come back show which index was
    // searched first.
    entries.push_back({tiny.offset, tiny.packedSize, tiny.unpackedSize, "data/story/scene01.bin"});
    entries.push_back({tiny.offset, tiny.packedSize, tiny.unpackedSize, "data/story/only0.bin"});
    // The lookup relies on byte order, so the list is sorted again after names are appended.
    std::sort(entries.begin(), entries.end(),
              [](const NextArchiveEntry& a, const NextArchiveEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    // Follows the edits and the sort, before the table goes to the loader.
    doctored.Refresh();
    StartWith(doctored.Get(), 16);

    Read both, only0;
    NextFile::RequestRead("data/story/scene01.bin", &both.buffer);
    NextFile::RequestRead("data/story/only0.bin", &only0.buffer);
    NextFile::WaitIdle();
    // scene01 must come from the second index, while only0, which is not there, falls through to
    // index 0 and gives tiny's bytes.
    EXPECT_TRUE(SameBytes(M("data/story/scene01.bin").bytes, both.buffer.data, both.buffer.size));
    EXPECT_TRUE(SameBytes(M("data/common/tiny.bin").bytes, only0.buffer.data, only0.buffer.size));
    NextBuffer::Free(&both.buffer);
    NextBuffer::Free(&only0.buffer);
}

TEST_F(LoaderTest, EmptyMissingOrAbsentIndexFindsNothing) {
    // Three ways to have nothing to read: archives without members, no table at all, and a table
    // whose files do not exist.
    TempDir empty("empty");
    kit::ArchiveWriter none;
    ASSERT_TRUE(none.Write(empty.Path()));
    // With no members the writer still creates the file, with a length of 0.
    EXPECT_EQ(0u, fs::file_size(empty.File("file00.bin")));
    kit::LoaderTable emptyTable(none);

    // The copies keep their member lists, so the name is found in the index and the read fails
    // only because the archive file is absent.
    kit::PackedArchive renamed[NextFile::kArchiveCount] = {g_game->writer.Archive(0), g_game->writer.Archive(1)};
    renamed[0].fileName = "absent00.bin";
    renamed[1].fileName = "absent01.bin";
    kit::LoaderTable absent(renamed);

    const NextArchive* tables[] = {emptyTable.Get(), nullptr, absent.Get()};
    for (const NextArchive* table : tables) {
        StartWith(table, 16);
        Read r;
        r.handle = NextFile::RequestRead("data/common/tiny.bin", &r.buffer);
        NextFile::WaitIdle();
        EXPECT_EQ(-1, NextFile::GetRequestResult(r.handle));
        EXPECT_EQ(nullptr, r.buffer.data);
    }
}

TEST_F(LoaderTest, PathLimits) {
    // Index 0 gains a 260-byte name: too long for the member name buffer, so
    // it can never be found even though the index lists it.
    kit::LoaderTable doctored(g_game->writer);
    const NextArchiveEntry tiny = *NextFileDetail::FindMember(doctored.Get()[0], "data/common/tiny.bin");
    // 10 characters of prefix and 250 of z make 260, one more than the longest name that fits.
    const std::string tooLong = "data/long/" + std::string(kit::kMemberNameLimit - 10, 'z');
    auto& entries = doctored.Entries(0);
    entries.push_back({tiny.offset, tiny.packedSize, tiny.unpackedSize, tooLong.c_str()});
    std::sort(entries.begin(), entries.end(),
              [](const NextArchiveEntry& a, const NextArchiveEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    doctored.Refresh();
    StartWith(doctored.Get(), 16);

    std::string prefixed;  // start directories in front, as long as fits 519 characters
    while (prefixed.size() + StartDir().size() + 20 <= 519) prefixed += StartDir();
    // The member path has 20 characters. With a start directory of 40, prefixed stops at 480,
    // giving a path of 500 that still resolves, while overlong goes on to 520, giving 540, which
    // is over the limit of 519.
    std::string overlong = prefixed;
    while (overlong.size() + 20 < 520) overlong += StartDir();

    // With a start directory of 40 characters this is 218 times d, and 40 + 218 + 1 = 259. The
    // case with one more letter reaches 260 and must be refused.
    const std::string dirMax = std::string(258 - StartDir().size(), 'd');  // start + dirMax + "/" = 259
    // Each case may change the directory and then reads once. An empty setDir skips the change,
    // and its setResult is then not checked.
    struct Case {
        std::string setDir;  // "" for none
        int setResult;
        std::string read;
        int readResult;
    } cases[] = {
        {"", 0, tooLong, -1},
        {"", 0, prefixed + "data/common/tiny.bin", 0},
        {"", 0, overlong + "data/common/tiny.bin", -1},
        {"", 0, std::string(519, 'a'), -1},
        {"", 0, std::string(4000, 'a'), -1},
        {dirMax, 0, std::string(519, 'b'), -1},
        {dirMax + "e", -1, "tiny.bin", -1},
        {"data/common", 0, "tiny.bin", 0},  // the failed change above leaves nothing behind
    };
    // Confirms the arithmetic above, so the pair of directory cases really sits on either side of
    // the limit.
    ASSERT_EQ(259u, StartDir().size() + dirMax.size() + 1);
    // Guards against a start directory so long that few copies fit, which would leave the prefixed
    // case testing a short path.
    ASSERT_GT(prefixed.size() + 20, 400u);
    for (const Case& c : cases) {
        // Undoes the directory of the case before, since the setting stays with the loader from
        // one request to the next.
        NextFile::RequestResetDirectory();
        // 0 can stand for no request because it is never a valid handle.
        NextRequestHandle set = c.setDir.empty() ? 0 : NextFile::RequestSetDirectory(c.setDir.c_str());
        Read r;
        r.handle = NextFile::RequestRead(c.read.c_str(), &r.buffer);
        NextFile::WaitIdle();
        if (set) {
            EXPECT_EQ(c.setResult, NextFile::GetRequestResult(set)) << c.setDir.size();
        }
        // Prints the length and only the first 60 characters, as some of the paths run to
        // thousands.
        EXPECT_EQ(c.readResult, NextFile::GetRequestResult(r.handle)) << c.read.size() << " " << c.read.substr(0, 60);
        EXPECT_EQ(c.readResult == 0, r.buffer.data != nullptr);
        NextBuffer::Free(&r.buffer);
    }
}

TEST_F(LoaderTest, WritesReplaceTheFile) {
    // The folder must exist beforehand: a write does not create missing folders, as the next test
    // checks.
    ASSERT_TRUE(plat::MakeDirectories(Scratch("sub")));
    // The old file has 5000 bytes and its replacement 100, so a write that only overwrote the
    // beginning would leave a tail and fail the comparison.
    g_game->dir.Write("old.dat", std::string(5000, 'o'));
    Scratch("old.dat");
    const Bytes data = MakeBytes(12345, 11);
    struct Case {
        const char* setDir;  // null: the base stays empty
        const char* path;
        std::string file;
        size_t size;
    } cases[] = {
        {nullptr, "new.bin", Scratch("new.bin"), data.size()},
        {nullptr, "old.dat", g_game->dir.File("old.dat"), 100},
        {nullptr, "sub\\back.bin", Scratch("sub/back.bin"), data.size()},
        {"sub", "inner.bin", Scratch("sub/inner.bin"), 1},
        {nullptr, "empty.bin", Scratch("empty.bin"), 0},
    };
    for (const Case& c : cases) {
        // Clears the directory left by an earlier case, so a path without setDir counts from the
        // start directory.
        NextFile::RequestResetDirectory();
        if (c.setDir) NextFile::RequestSetDirectory(c.setDir);
        NextRequestHandle h = NextFile::RequestWrite(c.path, data.data(), static_cast<uint32_t>(c.size));
        NextFile::WaitIdle();
        EXPECT_EQ(0, NextFile::GetRequestResult(h)) << c.path;
        Bytes got;
        EXPECT_TRUE(plat::ReadWholeFile(c.file, got)) << c.file;
        // Compares length as well as content, so the case of size 0 must produce an existing,
        // empty file.
        EXPECT_EQ(Bytes(data.begin(), data.begin() + c.size), got) << c.path;
    }
}

TEST_F(LoaderTest, FailedWriteKeepsTheOldFileAndSaysSo) {
    const std::string old(300, 'k');
    g_game->dir.Write("save.dat", old);
    Scratch("save.dat");
    // The disk refuses every attempt at save.dat, which stays as it was.
    plat::SetWriteRefusalForTests([](std::string_view target) {
        // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so a bare save.dat
        // is compared whole.
        return target.substr(target.find_last_of('/') + 1) == "save.dat";
    });
    const Bytes data = MakeBytes(1000, 12);

    // Three different reasons to fail are queued together: a missing folder, a refused target, and
    // a null pointer with a length of 10.
    NextRequestHandle missing = NextFile::RequestWrite("no/such/folder/x.bin", data.data(), 1000);
    NextRequestHandle blocked = NextFile::RequestWrite("save.dat", data.data(), 1000);
    NextRequestHandle noData = NextFile::RequestWrite("nodata.bin", nullptr, 10);
    NextFile::WaitIdle();
    // Lifted only once the loader is idle, so that every retry was refused, and before the first
    // ASSERT that could leave the test early.
    plat::SetWriteRefusalForTests(nullptr);
    EXPECT_EQ(-1, NextFile::GetRequestResult(missing));
    EXPECT_FALSE(plat::FileExists(g_game->dir.File("no/such/folder/x.bin")));
    EXPECT_EQ(-1, NextFile::GetRequestResult(blocked));
    Bytes got;
    ASSERT_TRUE(plat::ReadWholeFile(g_game->dir.File("save.dat"), got));
    EXPECT_EQ(Bytes(old.begin(), old.end()), got) << "the old file must survive a failed write";
    EXPECT_EQ(-1, NextFile::GetRequestResult(noData));
    EXPECT_FALSE(plat::FileExists(g_game->dir.File("nodata.bin")));
}

TEST_F(LoaderTest, FullRingWaitsInsteadOfOverwriting) {
    // Four slots are few enough for the eleven requests below to go round the ring more than
    // twice.
    StartWith(g_game->table->Get(), 4);
    NextFile::SetRetryDelay(50);
    // A write that keeps failing holds the loader (and slot 0) for a while,
    // so the ring fills up behind it.
    const Bytes data(10, 1);
    NextRequestHandle stuck = NextFile::RequestWrite("no/folder/stuck.bin", data.data(), 10);
    const char* names[] = {"data/common/tiny.bin", "data/story/scene01.bin", "data/fighters/mixed_case.bin",
                           "data/story/scene02.bin"};
    // Sized before the first request, because the loader keeps writing to these buffers while
    // later requests are queued.
    std::vector<Read> reads(10);
    std::vector<std::string> expected;
    std::set<NextRequestHandle> handles{stuck};
    for (size_t i = 0; i < reads.size(); ++i) {
        std::string name = names[i % 4];
        expected.push_back(name);
        reads[i].handle = NextFile::RequestRead(name.c_str(), &reads[i].buffer);
        EXPECT_TRUE(handles.insert(reads[i].handle).second);
        // The stuck write has slot 0 and reads 0 to 2 have slots 1 to 3, so read 3 needs slot 0
        // again. RequestRead has to wait for it, and the write must therefore be finished when the
        // call returns.
        if (i == 3) {
            EXPECT_FALSE(NextFile::IsRequestBusy(stuck)) << "slot 0 was taken before its request ended";
        }
    }
    // Bounded because an overwritten request could leave the loader waiting for good.
    ASSERT_TRUE(WaitIdleBounded());
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_TRUE(SameBytes(M(expected[i]).bytes, reads[i].buffer.data, reads[i].buffer.size)) << "read " << i;
        NextBuffer::Free(&reads[i].buffer);
    }
    // Only the last ring's worth of handles still has its slot.
    EXPECT_EQ(-1, NextFile::GetRequestResult(reads[0].handle));
    // Of the eleven requests the last four, reads 6 to 9, still hold their slots. Read 0 has lost
    // its result although its buffer was filled correctly.
    EXPECT_EQ(0, NextFile::GetRequestResult(reads.back().handle));
    // A handle whose slot has been reused counts as finished, so polling an old handle comes to an
    // end.
    EXPECT_FALSE(NextFile::IsRequestBusy(reads[0].handle));
}

TEST_F(LoaderTest, ShutdownServesQueuedRequests) {
    // The real retry delay: the stop flag has to cut the failing write short.
    NextFile::SetRetryDelay(1000);
    const Bytes data = MakeBytes(2000, 13);
    // Goes first so that the loader is held up by a failing write while the other requests queue
    // behind it.
    NextFile::RequestWrite("no/folder/never.bin", data.data(), 2000);
    // Nine reads and two writes make 11 requests, which fit the ring of 16, so none of the calls
    // has to wait for a slot.
    std::vector<Read> reads(g_game->members.size());
    for (size_t i = 0; i < reads.size(); ++i) NextFile::RequestRead(g_game->members[i].name.c_str(), &reads[i].buffer);
    // Queued last, so its file shows that the queue was served to the end.
    NextFile::RequestWrite("after.bin", data.data(), 2000);
    Scratch("after.bin");
    // Returns only after the queue has been served, which is why the buffers are checked right
    // away without WaitIdle.
    NextFile::Shutdown();

    EXPECT_TRUE(NextFile::IsBusy()) << "stopped again";
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_TRUE(SameBytes(g_game->members[i].bytes, reads[i].buffer.data, reads[i].buffer.size))
            << g_game->members[i].name;
        NextBuffer::Free(&reads[i].buffer);
    }
    Bytes got;
    EXPECT_TRUE(plat::ReadWholeFile(g_game->dir.File("after.bin"), got));
    EXPECT_EQ(data, got);
}

TEST_F(LoaderTest, RestartReopensTheArchives) {
    uint8_t* data = nullptr;
    int32_t size = 0;
    // The second round reads after a Restart, which shows that the archives are open again without
    // another call to SetArchiveTable or OpenArchives.
    for (int round = 0; round < 2; ++round) {
        NextFile::LoadSync("data/story/scene02.bin", &data, &size);
        EXPECT_TRUE(SameBytes(M("data/story/scene02.bin").bytes, data, size)) << "round " << round;
        NextBuffer buffer{data, size};
        NextBuffer::Free(&buffer);
        NextFile::Restart();
        // Restart must come back with a running, idle loader, since a stopped one would answer
        // busy.
        EXPECT_FALSE(NextFile::IsBusy());
    }
}

// ---------------------------------------------------------------------------
// Damaged archives

std::mutex g_debugMutex;
// Collects the debug lines in one string. They can arrive from the loader's thread while the test
// reads, so both sides take g_debugMutex.
std::string g_debugText;
int CaptureDebug(const char* text) {
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugText += text;
    return 1;
}

// Damages one byte in place and keeps the file length, so the offsets in the index still point at
// the same members.
void FlipByte(const std::string& path, uint64_t offset) {
    Bytes bytes;
    ASSERT_TRUE(plat::ReadWholeFile(path, bytes));
    ASSERT_LT(offset, bytes.size());
    // XOR with a mask other than 0 changes whatever value was there, so the damage cannot happen
    // to leave the byte as it was.
    bytes[offset] ^= 0x5A;
    ASSERT_TRUE(plat::WriteFileReplace(path, bytes.data(), bytes.size()));
}

void Truncate(const std::string& path, uint64_t size) { fs::resize_file(path, size); }

TEST(LoaderDamage, CorruptOrShortMemberReadsAsNotFound) {
    TempDir dir("Damage");
    kit::ArchiveWriter writer;
    const Bytes text = MakeBytes(200000, 21);
    const Bytes noise = MakeBytes(2 * 1048576 + 99, 22, false);
    const Bytes tiny = MakeBytes(9, 23);
    const Bytes story = MakeBytes(150000, 24);
    ASSERT_TRUE(writer.Add("data/a/text.bin", text));
    ASSERT_TRUE(writer.Add("data/a/noise.bin", noise));
    ASSERT_TRUE(writer.Add("data/a/tiny.bin", tiny));
    ASSERT_TRUE(writer.Add("data/a/stored.bin", text, 0));
    ASSERT_TRUE(writer.Add("data/story/s.bin", story));
    ASSERT_TRUE(writer.Write(dir.Path()));
    // Returns a copy. An unknown name is recorded as a failure and gives an empty member, so the
    // setup goes on.
    auto find = [&](int a, const char* name) {
        for (const kit::PackedMember& m : writer.Archive(a).members)
            if (m.name == name) return m;
        ADD_FAILURE() << name;
        return kit::PackedMember{};
    };
    const std::string file00 = dir.File("file00.bin"), file01 = dir.File("file01.bin");
    const auto textM = find(0, "data/a/text.bin"), noiseM = find(0, "data/a/noise.bin");
    const auto storedM = find(0, "data/a/stored.bin"), storyM = find(1, "data/story/s.bin");
    FlipByte(file00, textM.offset + textM.packedSize / 2);
    FlipByte(file00, noiseM.offset + noiseM.packedSize - 100);  // in the last chunk
    // A stored stream has little structure that could break, so a changed byte in it is mainly
    // left to the checksum to catch.
    FlipByte(file00, storedM.offset + storedM.packedSize / 3);
    // Cuts off just the last byte of the member's stream, the smallest possible shortfall.
    Truncate(file01, storyM.offset + storyM.packedSize - 1);

    // Sizes in the index that the streams do not match.
    kit::LoaderTable table(writer);
    const NextArchiveEntry tinyEntry = *NextFileDetail::FindMember(table.Get()[0], "data/a/tiny.bin");
    auto& entries = table.Entries(0);
    // The stream unpacks to 9 bytes while these two entries claim 10 and 8; a difference in either
    // direction must be refused.
    entries.push_back({tinyEntry.offset, tinyEntry.packedSize, tinyEntry.unpackedSize + 1, "data/a/tiny_long.bin"});
    entries.push_back({tinyEntry.offset, tinyEntry.packedSize, tinyEntry.unpackedSize - 1, "data/a/tiny_short.bin"});
    // The offset is close to 4 GiB, far beyond the few megabytes packed here.
    entries.push_back({0xFFFF0000u, 1000, 1000, "data/a/zz_beyond.bin"});
    std::sort(entries.begin(), entries.end(),
              [](const NextArchiveEntry& a, const NextArchiveEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    table.Refresh();

    const std::string saved = plat::CurrentDirectory();
    ASSERT_TRUE(plat::SetCurrentDirectory(dir.Path()));
    NextDebug::SetHook(&CaptureDebug);
    NextDebug::SetEnabled(true);
    // Emptied before the loader starts, so the text searched below comes from this run only.
    g_debugText.clear();
    NextFile::SetArchiveTable(table.Get());
    // Seven damaged reads and one good one exactly fill the 8 slots, so all results are still
    // there after the wait.
    ASSERT_EQ(0, NextFile::Start(8));
    NextFile::OpenArchives();

    const char* damaged[] = {"data/a/text.bin", "data/a/noise.bin", "data/a/stored.bin", "data/story/s.bin",
                             "data/a/tiny_long.bin", "data/a/tiny_short.bin", "data/a/zz_beyond.bin"};
    std::vector<Read> reads(std::size(damaged));
    for (size_t i = 0; i < reads.size(); ++i) {
        reads[i].buffer.size = 0;
        reads[i].handle = NextFile::RequestRead(damaged[i], &reads[i].buffer);
    }
    Read good;
    // Queued after the damaged members to show that their failures do not stop the loader.
    good.handle = NextFile::RequestRead("data/a/tiny.bin", &good.buffer);
    NextFile::WaitIdle();
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(nullptr, reads[i].buffer.data) << damaged[i];
        EXPECT_EQ(0, reads[i].buffer.size) << damaged[i];
        EXPECT_EQ(-1, NextFile::GetRequestResult(reads[i].handle)) << damaged[i];
        std::lock_guard<std::mutex> lock(g_debugMutex);
        // Each failed read must name its member in the debug output.
        EXPECT_NE(std::string::npos, g_debugText.find(damaged[i])) << "no debug line for " << damaged[i];
    }
    EXPECT_EQ(0, NextFile::GetRequestResult(good.handle));
    EXPECT_TRUE(SameBytes(tiny, good.buffer.data, good.buffer.size));
    NextBuffer::Free(&good.buffer);

    // The loader stops before the table, the hook and the directory are withdrawn, as it uses them
    // while it runs.
    NextFile::Shutdown();
    NextFile::SetArchiveTable(nullptr);
    NextDebug::SetEnabled(false);
    NextDebug::RestoreHook();
    plat::SetCurrentDirectory(saved);
}

// ---------------------------------------------------------------------------
// The member reader on its own, over memory

class MemorySource final : public NextFileDetail::MemberSource {
public:
    explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Records the request and then copies what there is, returning the number of bytes copied.
    // With 110 bytes held, a read of 64 at offset 100 returns 10, and one at or past the end
    // returns 0.
    int64_t ReadAt(uint64_t offset, void* dst, size_t size) const override {
        reads.push_back({offset, size});
        // Must precede the subtraction below, which would wrap for an offset past the end.
        if (offset >= bytes_.size()) return 0;
        size_t n = std::min<uint64_t>(size, bytes_.size() - offset);
        std::memcpy(dst, bytes_.data() + offset, n);
        return static_cast<int64_t>(n);
    }
    // A claimedSize of 0 means no pretence, so the true size is returned.
    uint64_t Size() const override { return claimedSize ? claimedSize : bytes_.size(); }

    uint64_t claimedSize = 0;  // lets a test pretend the file is longer than its bytes
    // Offset and size of each read in order. Mutable because ReadAt is const.
    mutable std::vector<std::pair<uint64_t, size_t>> reads;

private:
    Bytes bytes_;
};

TEST(MemberReader, ChecksEveryStreamAndSize) {
    const Bytes content = MakeBytes(5000, 31);
    const Bytes stream = kit::Deflate(content.data(), content.size(), 9);
    const uint32_t packed = static_cast<uint32_t>(stream.size());
    const uint32_t at = 100;  // the member does not start the source
    // Puts the stream between 100 leading and 50 trailing filler bytes, so a read outside the
    // member picks up wrong data and not zeros.
    auto image = [&](const Bytes& s) {
        Bytes b(at + s.size() + 50, 0xEE);
        std::copy(s.begin(), s.end(), b.begin() + at);
        return b;
    };
    Bytes flipped = stream;
    flipped[flipped.size() / 2] ^= 0x10;
    Bytes badChecksum = stream;
    // A zlib stream ends with the checksum of its data, so here the content unpacks correctly and
    // only the final comparison can fail.
    badChecksum.back() ^= 1;

    // Each case breaks one rule. At offset at + 60 the member ends 10 bytes past the image; the
    // short read claims a full file but holds only 10 bytes of the member; of the two huge sizes,
    // 0x7FFFFFF0 still fits an int32_t and 0x90000000 does not.
    struct Case {
        const char* what;
        Bytes source;
        NextArchiveEntry entry;
        uint64_t claimedSize;
        bool ok;
    } cases[] = {
        {"whole", image(stream), {at, packed, 5000, "m"}, 0, true},
        {"flipped byte", image(flipped), {at, packed, 5000, "m"}, 0, false},
        {"bad checksum", image(badChecksum), {at, packed, 5000, "m"}, 0, false},
        {"index too long", image(stream), {at, packed, 5001, "m"}, 0, false},
        {"index too short", image(stream), {at, packed, 4999, "m"}, 0, false},
        {"packed short of the stream", image(stream), {at, packed - 5, 5000, "m"}, 0, false},
        {"beyond the end", image(stream), {at + 60, packed, 5000, "m"}, 0, false},
        {"short read", Bytes(at + 10, 0), {at, packed, 5000, "m"}, at + packed, false},
        {"packed 0", image(stream), {at, 0, 0, "m"}, 0, false},
        {"absurd unpacked", image(stream), {at, packed, 0x7FFFFFF0u, "m"}, 0, false},
        {"unpacked over 2 GiB", image(stream), {at, packed, 0x90000000u, "m"}, 0, false},
        {"not zlib", Bytes(4000, 0x41), {0, 3000, 5000, "m"}, 0, false},
    };
    for (const Case& c : cases) {
        // Each case runs with the default chunk and two tiny ones, since the outcome must not
        // depend on where the stream is cut.
        for (uint32_t chunk : {NextFileDetail::kChunkSize, 64u, 7u}) {
            MemorySource source(c.source);
            source.claimedSize = c.claimedSize;
            // Any recognisable non-null value will do; it is only compared and never followed.
            uint8_t* data = reinterpret_cast<uint8_t*>(&source);  // must stay untouched on failure
            int32_t size = -7;
            bool ok = NextFileDetail::ReadMember(source, c.entry, &data, &size, chunk);
            EXPECT_EQ(c.ok, ok) << c.what << ", chunk " << chunk;
            if (ok) {
                EXPECT_TRUE(SameBytes(content, data, size)) << c.what << ", chunk " << chunk;
                // ReadMember hands over malloc memory, so the caller releases it with free.
                std::free(data);
            } else {
                // Pointer and size are written only on success, so a caller keeps its own values
                // after a failure.
                EXPECT_EQ(reinterpret_cast<uint8_t*>(&source), data) << c.what;
                EXPECT_EQ(-7, size) << c.what;
            }
        }
    }
}

TEST(MemberReader, ReadsLargeMembersInChunks) {
    const Bytes content = MakeBytes(20000, 32, false);
    const Bytes stream = kit::Deflate(content.data(), content.size(), 9);
    const uint32_t packed = static_cast<uint32_t>(stream.size());
    // Below the chunk size one read of the member; at it and above, reads of
    // at most one chunk that cover the member exactly.
    for (uint32_t chunk : {packed + 1, packed, packed - 1, 1000u, 1u}) {
        MemorySource source(stream);
        uint8_t* data = nullptr;
        int32_t size = 0;
        // The member starts at offset 0 and fills the source, so the recorded offsets can be
        // compared directly with the bytes read so far.
        ASSERT_TRUE(NextFileDetail::ReadMember(source, {0, packed, 20000, "m"}, &data, &size, chunk)) << chunk;
        EXPECT_TRUE(SameBytes(content, data, size)) << chunk;
        std::free(data);
        uint64_t next = 0;
        // Each read must begin where the one before ended, which rules out gaps, overlaps and
        // repeated reads.
        for (const auto& [offset, n] : source.reads) {
            EXPECT_EQ(next, offset) << chunk;
            EXPECT_LE(n, chunk) << chunk;
            next += n;
        }
        EXPECT_EQ(packed, next) << chunk;
        // Division rounded up: for a member of P bytes, chunks of P + 1 and P give 1 read, P - 1
        // gives 2, and a chunk of 1 gives P.
        EXPECT_EQ((packed + chunk - 1) / chunk, source.reads.size()) << chunk;
    }
}

TEST(MemberReader, EmptyMemberIsABufferOfSizeZero) {
    // Deflating nothing still yields a short stream, so the packed size is above 0. An entry with
    // packed size 0 is refused in the test above.
    const Bytes stream = kit::Deflate(nullptr, 0, 9);
    MemorySource source(stream);
    uint8_t* data = nullptr;
    int32_t size = -1;
    ASSERT_TRUE(NextFileDetail::ReadMember(source, {0, static_cast<uint32_t>(stream.size()), 0, "e"}, &data, &size));
    // The non-null pointer is what tells an empty member from a missing one.
    EXPECT_NE(nullptr, data);
    EXPECT_EQ(0, size);
    std::free(data);
}

TEST(MemberIndex, NormalisesAndSearches) {
    char name[NextFileDetail::kMemberNameSize];
    // A null out means that the name must come through unchanged. A line break ends the name, and
    // only ASCII capitals are folded, so byte 0xC0 stays while Z becomes z. 259 characters fit;
    // 260 fail.
    const struct {
        std::string in;
        bool ok;
        const char* out;
    } folds[] = {
        {"Data\\Common\\A.BIN", true, "data/common/a.bin"},
        {"data/x.bin\r\nrest", true, "data/x.bin"},
        {"data/x.bin\nrest", true, "data/x.bin"},
        {"\x82\xA0/\xC0Z", true, "\x82\xA0/\xC0z"},
        {std::string(259, 'q'), true, nullptr},
        {std::string(260, 'q'), false, ""},
    };
    for (const auto& f : folds) {
        EXPECT_EQ(f.ok, NextFileDetail::NormaliseMemberName(f.in.c_str(), name)) << f.in.size();
        // On failure the buffer must hold an empty string and not a name cut short.
        EXPECT_EQ(f.out ? std::string(f.out) : f.in, std::string(name)) << f.in.size();
    }

    // Byte order: capitals cannot occur, but bytes of 0x80 and up sort last.
    const char* names[] = {"data/a", "data/a/b", "data/a_b", "data/b", "data/z", "data/\xC0", "data/\xFF"};
    std::vector<NextArchiveEntry> entries;
    for (const char* n : names) entries.push_back({0, 0, 0, n});
    // Tries each index size from 0 to 7, odd and even: exactly the first count names may be found,
    // and the rest must give null although they lie just behind the end.
    for (size_t count = 0; count <= entries.size(); ++count) {
        NextArchive archive{"f", static_cast<uint32_t>(count), count ? entries.data() : nullptr};
        for (size_t i = 0; i < entries.size(); ++i) {
            const NextArchiveEntry* e = NextFileDetail::FindMember(archive, names[i]);
            // Compares addresses, so FindMember must return the entry in the index itself.
            EXPECT_EQ(i < count ? &entries[i] : nullptr, e) << names[i] << " in " << count;
        }
        // The three absent names sort before, between and after the entries, so the search has to
        // give up correctly at both ends and in the middle.
        EXPECT_EQ(nullptr, NextFileDetail::FindMember(archive, "data/")) << count;
        EXPECT_EQ(nullptr, NextFileDetail::FindMember(archive, "data/c")) << count;
        EXPECT_EQ(nullptr, NextFileDetail::FindMember(archive, "zzz")) << count;
    }
}

}  // namespace
