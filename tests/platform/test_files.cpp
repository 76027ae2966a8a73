/*
 * Exercises the platform layer's path and file functions, mainly against real files in temporary
 * folders. A test writes with WriteFileReplace or WriteFileNew, reads back through ReadText and
 * lists the folder with Names, so that both the contents and a leftover temporary would show. The
 * racing tests run their writers in child processes and collect a result from each through Wait.
 * The umask and the current directory belong to the whole process, so the tests that change them
 * put them back before checking results.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"

namespace {

// Names in a folder, sorted.
std::vector<std::string> Names(const kdtest::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    // directory_iterator gives no set order, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Returns a marker text when the read fails, so that a comparison with the expected contents names
// the cause in its message.
std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!plat::ReadWholeFile(path, bytes)) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

TEST(Paths, BackslashesBecomeSlashes) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"data\\common\\a.bin", "data/common/a.bin"},
        {"data/x", "data/x"},
        {"\\lead", "/lead"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(c.out), plat::NormalisePath(c.in)) << c.in;
}

TEST(Files, OpenWithBackslashPathAndReadAt) {
    kdtest::TempDir dir("files");
    // Each byte is the digit of its own offset, so 4 bytes read at 3 must be "3456". Of 8 bytes
    // asked for at 8 only two are left, and a read at 100, past the end, gives 0 and not an error.
    dir.Write("sub/f.bin", std::string("0123456789"));
    plat::File f;
    ASSERT_TRUE(f.Open(dir.Path() + "\\sub\\f.bin", plat::File::Mode::ReadExisting));
    EXPECT_EQ(10, f.Size());
    char buf[8] = {};
    EXPECT_EQ(4, f.ReadAt(3, buf, 4));
    EXPECT_EQ(std::string("3456"), std::string(buf, 4));
    EXPECT_EQ(2, f.ReadAt(8, buf, 8)) << "short read at the end";
    EXPECT_EQ(0, f.ReadAt(100, buf, 8));

    plat::File missing;
    EXPECT_FALSE(missing.Open(dir.File("nope.bin"), plat::File::Mode::ReadExisting));
    plat::File folder;
    EXPECT_FALSE(folder.Open(dir.File("sub"), plat::File::Mode::ReadExisting)) << "a folder is not a file";
}

TEST(Files, ReplaceWritesWholeFileOrLeavesTheOldOne) {
    kdtest::TempDir dir("replace");
    const std::string target = dir.File("save.dat");
    ASSERT_TRUE(plat::WriteFileReplace(target, "old contents", 12));
    EXPECT_EQ("old contents", ReadText(target));
    ASSERT_TRUE(plat::WriteFileReplace(target, "new", 3));
    EXPECT_EQ("new", ReadText(target));
    EXPECT_EQ(std::vector<std::string>{"save.dat"}, Names(dir)) << "temporary removed by the rename";

    // A folder that refuses new files: the write fails and the old file survives.
    namespace fs = std::filesystem;
    // Without its write bits the folder takes no new names, while the file already in it can still
    // be read.
    fs::permissions(dir.Path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The probe tries the folder instead of assuming from the user id. If the probe file can be
    // made, the refusal cannot be provoked and the two checks are skipped.
    plat::File probe;
    const bool folderWritable = probe.Open(dir.File("probe"), plat::File::Mode::CreateTruncate);
    probe.Close();
    if (!folderWritable) {  // root ignores the permission bits
        EXPECT_FALSE(plat::WriteFileReplace(target, "lost", 4));
        EXPECT_EQ("new", ReadText(target));
    }
    // The write bits must come back before anything can be removed from the folder. The next case
    // needs them too, since its failure has to come from the absent folder and not from the
    // permissions.
    fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
    // A target whose folder is missing fails without creating anything.
    std::string why;
    EXPECT_FALSE(plat::WriteFileReplace(dir.File("no/such/folder/x.dat"), "x", 1, &why));
    EXPECT_NE(std::string::npos, why.find("cannot make a file in " + dir.File("no/such/folder"))) << why;
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

TEST(Files, ReplaceOverAFolderFailsAndKeepsIt) {
    kdtest::TempDir dir("replace-dir");
    // An empty folder is tried as well as a full one, because rename() lets a folder take the
    // place of an empty folder; a file may replace neither.
    ASSERT_TRUE(plat::MakeDirectories(dir.File("busy/inner")));
    ASSERT_TRUE(plat::MakeDirectories(dir.File("empty")));
    // rename() cannot put a file over a folder; that is a failure, not a success.
    for (const char* name : {"busy", "empty"}) {
        std::string why;
        EXPECT_FALSE(plat::WriteFileReplace(dir.File(name), "data", 4, &why)) << name;
        EXPECT_EQ("it is a folder", why) << name;
        // A folder counts as a name already taken, so the answer is Exists and not Failed.
        EXPECT_EQ(plat::NewFileResult::Exists, plat::WriteFileNew(dir.File(name), "data", 4)) << name;
    }
    EXPECT_EQ((std::vector<std::string>{"busy", "empty"}), Names(dir)) << "no temporary left";
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("busy/inner")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("empty")));
}

// Writers of one target, in several processes at once: each has a temporary
// of its own, so every write succeeds whole and none is left behind.
TEST(Files, ConcurrentReplacesOfOneTargetAllSucceedWhole) {
    kdtest::TempDir dir("replace-race");
    const std::string target = dir.File("setting.cfg");
    constexpr int kWriters = 6;
    std::vector<std::unique_ptr<plat::ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<plat::ChildProcess>());
        ASSERT_TRUE(writers.back()->Start([&target, w] {
            // Each writer fills the file with its own letter, 'a' for writer 0 up to 'f' for
            // writer 5, so a mix of two writers' bytes would show. The failure count is at most
            // 40, which fits in an exit status.
            const std::string text(4096, static_cast<char>('a' + w));
            int failures = 0;
            for (int i = 0; i < 40; ++i) failures += plat::WriteFileReplace(target, text.data(), text.size()) ? 0 : 1;
            return failures;
        }));
    }
    for (auto& w : writers) EXPECT_EQ(0, w->Wait()) << "writes that failed in one writer";
    const std::string text = ReadText(target);
    // The length comes first and stops the test if it is wrong, because text[0] below needs
    // contents; it also rules out ReadText's marker, which is far shorter.
    ASSERT_EQ(4096u, text.size());
    EXPECT_EQ(std::string(4096, text[0]), text) << "one writer's contents, whole";
    EXPECT_EQ(std::vector<std::string>{"setting.cfg"}, Names(dir));
}

TEST(Files, ANewFileIsPutInPlaceOnceByOneOfManyAndNeverOverwritten) {
    kdtest::TempDir dir("newfile");
    const std::string target = dir.File("pin");
    EXPECT_EQ(plat::NewFileResult::Made, plat::WriteFileNew(target, "first", 5));
    EXPECT_EQ(plat::NewFileResult::Exists, plat::WriteFileNew(target, "second", 6));
    EXPECT_EQ("first", ReadText(target));
    std::string why;
    EXPECT_EQ(plat::NewFileResult::Failed, plat::WriteFileNew(dir.File("none/pin"), "x", 1, &why));
    EXPECT_FALSE(why.empty());

    // Many processes at once on a fresh name: exactly one makes it.
    const std::string raced = dir.File("raced");
    constexpr int kWriters = 6;
    std::vector<std::unique_ptr<plat::ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<plat::ChildProcess>());
        ASSERT_TRUE(writers.back()->Start([&raced, w] {
            const std::string text(20000, static_cast<char>('a' + w));
            // The enum value travels back as the child's result, and the parent compares it after
            // the same cast.
            return static_cast<int>(plat::WriteFileNew(raced, text.data(), text.size()));
        }));
    }
    // Made and Exists are counted apart, so a writer that Failed leaves the two short of six
    // together and one of the checks below fails.
    int made = 0, exists = 0;
    for (auto& w : writers) {
        const int r = w->Wait();
        made += r == static_cast<int>(plat::NewFileResult::Made);
        exists += r == static_cast<int>(plat::NewFileResult::Exists);
    }
    EXPECT_EQ(1, made);
    EXPECT_EQ(kWriters - 1, exists);
    const std::string text = ReadText(raced);
    EXPECT_EQ(std::string(20000, text.empty() ? '?' : text[0]), text);
    EXPECT_EQ((std::vector<std::string>{"pin", "raced"}), Names(dir));
}

TEST(Files, AnOwnerOnlyFileIsNeverReadableByOthers) {
    kdtest::TempDir dir("owneronly");
    // The usual umask of 022 would turn a mode of 0666 into 0644 and hide a file made too open.
    const mode_t before = ::umask(0);  // nothing taken away by the umask
    const bool made = plat::WriteFileNew(dir.File("key"), "secret", 6, nullptr, plat::FileAccess::OwnerOnly) ==
                      plat::NewFileResult::Made;
    const bool replaced = plat::WriteFileReplace(dir.File("key2"), "secret", 6, nullptr, plat::FileAccess::OwnerOnly);
    const bool shared = plat::WriteFileReplace(dir.File("shared"), "open", 4);
    ::umask(before);
    // Checked only now that the umask is back: a failed ASSERT returns from the test at once and
    // would leave the umask at 0 for the tests after it.
    ASSERT_TRUE(made && replaced && shared);
    struct stat st{};
    for (const char* name : {"key", "key2"}) {
        ASSERT_EQ(0, ::stat(dir.File(name).c_str(), &st)) << name;
        EXPECT_EQ(0600u, st.st_mode & 0777u) << name;
    }
    ASSERT_EQ(0, ::stat(dir.File("shared").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777u);
}

TEST(Files, TemporariesAreKnownByTheFileTheyStandFor) {
    // As the table has it, the ending .tmp comes off first, then a dot and six letters or digits
    // if they are there. In the last case the hyphen keeps k3-q9a from counting as such a piece,
    // so it stays in the target's name. A name with another ending, or with nothing before .tmp,
    // gives an empty target.
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"save.dat.k3Zq9a.tmp", "save.dat"},
        {"save.dat.tmp", "save.dat"},  // older builds
        {"20261216_100000_save.dat.AAAAAA.tmp", "20261216_100000_save.dat"},
        {"x.000000.tmp", "x"},
        {"save.dat", ""},
        {"save.dat.tmp.old", ""},
        {".tmp", ""},
        {"save.dat.TMP", ""},
        {"save.dat.k3-q9a.tmp", "save.dat.k3-q9a"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.target, plat::ReplaceTemporaryTarget(c.name)) << c.name;
}

TEST(Files, WhatIsAtAPathAndAFifoInAFilesPlaceNeverBlocksItsReader) {
    kdtest::TempDir dir("kinds");
    dir.Write("file", std::string("x"));
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
    EXPECT_EQ(plat::PathKind::File, plat::KindOfPath(dir.File("file")));
    EXPECT_EQ(plat::PathKind::Folder, plat::KindOfPath(dir.Path()));
    EXPECT_EQ(plat::PathKind::Other, plat::KindOfPath(dir.File("fifo")));
    EXPECT_EQ(plat::PathKind::Missing, plat::KindOfPath(dir.File("none")));
    // With no writer, a blocking open of the FIFO would wait for ever.
    plat::File f;
    // A regression here shows as a test that hangs, not as a failed check.
    EXPECT_FALSE(f.Open(dir.File("fifo"), plat::File::Mode::ReadExisting));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(plat::ReadWholeFile(dir.File("fifo"), bytes));
}

TEST(Files, CurrentDirectoryRoundTrip) {
    kdtest::TempDir dir("cwd");
    const std::string before = plat::CurrentDirectory();
    ASSERT_TRUE(plat::SetCurrentDirectory(dir.Path()));
    const std::string now = plat::CurrentDirectory();
    // Put back before the checks and before dir goes out of scope, so that later tests with
    // relative paths do not start from this folder.
    ASSERT_TRUE(plat::SetCurrentDirectory(before));
    EXPECT_NE('/', now.back()) << "no trailing separator";
    // The temp path may go through a symlink; compare the last component.
    EXPECT_EQ(dir.Path().substr(dir.Path().find_last_of('/')), now.substr(now.find_last_of('/')));
}

}  // namespace
