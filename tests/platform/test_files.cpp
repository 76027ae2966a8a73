#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os.h"
#include "tests/support/TestSupport.h"

namespace {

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
    EXPECT_FALSE(plat::FileExists(target + ".tmp")) << "temporary removed by the rename";

    // A folder that refuses new files: the write fails and the old file survives.
    namespace fs = std::filesystem;
    fs::permissions(dir.Path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    plat::File probe;
    const bool folderWritable = probe.Open(dir.File("probe"), plat::File::Mode::CreateTruncate);
    probe.Close();
    if (!folderWritable) {  // root ignores the permission bits
        EXPECT_FALSE(plat::WriteFileReplace(target, "lost", 4));
        EXPECT_EQ("new", ReadText(target));
    }
    fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
    // A target whose folder is missing fails without creating anything.
    EXPECT_FALSE(plat::WriteFileReplace(dir.File("no/such/folder/x.dat"), "x", 1));
    EXPECT_FALSE(plat::FileExists(dir.File("no/such/folder/x.dat.tmp")));
}

TEST(Files, ReplaceOverAFolderFailsAndKeepsIt) {
    kdtest::TempDir dir("replace-dir");
    ASSERT_TRUE(plat::MakeDirectories(dir.File("busy/inner")));
    // rename() cannot put a file over a non-empty folder; that is a failure, not a success.
    EXPECT_FALSE(plat::WriteFileReplace(dir.File("busy"), "data", 4));
    EXPECT_FALSE(plat::FileExists(dir.File("busy.tmp")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("busy/inner")));
}

TEST(Files, CurrentDirectoryRoundTrip) {
    kdtest::TempDir dir("cwd");
    const std::string before = plat::CurrentDirectory();
    ASSERT_TRUE(plat::SetCurrentDirectory(dir.Path()));
    const std::string now = plat::CurrentDirectory();
    ASSERT_TRUE(plat::SetCurrentDirectory(before));
    EXPECT_NE('/', now.back()) << "no trailing separator";
    // The temp path may go through a symlink; compare the last component.
    EXPECT_EQ(dir.Path().substr(dir.Path().find_last_of('/')), now.substr(now.find_last_of('/')));
}

}  // namespace
