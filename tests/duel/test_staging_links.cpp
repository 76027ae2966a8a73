// A staging tree made of symbolic links serves the same data as the tree it
// points into; a member that cannot be read stops the duel with a line that
// names it, in the harness and in kdduel's exit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "actor/PlayerTask.h"
#include "tools/duel/DuelHarness.h"

namespace {

namespace fs = std::filesystem;

// Builds the linked tree anew for each test under a folder of its own. Tests may remove or replace
// links in it freely, since that leaves the real staging files as they are.
class StagingLinks : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device entropy;
        // The random number keeps test processes that run at the same time out of each other's
        // trees.
        root = fs::temp_directory_path() / ("duel-links-" + std::to_string(entropy()));
        fs::create_directories(root / "data" / "chara");
        const fs::path real = fs::path(KD_TEST_STAGING) / "data";
        // Yusya's tree is rebuilt with a link for every file; every other
        // fighter's folder, and the other served folders, are one link each.
        for (const auto& e : fs::directory_iterator(real / "chara")) {
            const fs::path to = root / "data" / "chara" / e.path().filename();
            if (e.path().filename() != "yusya") {
                fs::create_directory_symlink(e.path(), to);
                continue;
            }
            // The iterator gives a folder before its contents, so the matching folder exists by
            // the time links are made inside it. Folders are real here and files are links, which
            // lets a test break a single file.
            for (const auto& f : fs::recursive_directory_iterator(e.path())) {
                const fs::path link = to / fs::relative(f.path(), e.path());
                if (f.is_directory()) fs::create_directories(link);
                else fs::create_symlink(f.path(), link);
            }
        }
        fs::create_directory_symlink(real / "effect_eng", root / "data" / "effect_eng");
        fs::create_directory_symlink(real / "cpu", root / "data" / "cpu");
    }
    void TearDown() override {
        std::error_code ec;
        // remove_all deletes a symbolic link itself and does not follow it, so the real tree
        // survives. The error code form keeps a failed cleanup from throwing.
        fs::remove_all(root, ec);
    }

    // kdduel's exit status and what it wrote to its error stream.
    static int RunKdduel(const fs::path& staging, std::string* err) {
        // Written inside the temporary tree, so TearDown removes it together with the links.
        const fs::path log = staging / "stderr.txt";
        // The single quotes keep a path with spaces in one piece for the shell.
        std::string command = "'";
        command.append(KD_KDDUEL).append("' --staging '").append(staging.string());
        command.append("' --frames 30 --final >/dev/null 2>'").append(log.string()).append("'");
        const int status = std::system(command.c_str());
        // Cleared first, so a log that cannot be opened gives an empty text and not the caller's
        // old one.
        err->clear();
        if (std::FILE* f = std::fopen(log.c_str(), "r")) {
            std::array<char, 512> buf;
            size_t n;
            while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) err->append(buf.data(), n);
            std::fclose(f);
        }
        // system returns a wait status, not the exit code. A process ended by a signal has no exit
        // code and gives -1, which cannot be mistaken for a real one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path root;
};

TEST_F(StagingLinks, LinkedTreeFightsAsTheRealOne) {
    // One script serves both passes, so the source of the data is the one thing that differs
    // between them.
    const duel::InputScript script = duel::InputScript::Sparring(900, 1);
    int32_t hits[2][2] = {};
    float travel[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        duel::DuelConfig config;
        config.stagingDir = pass == 0 ? std::string(KD_TEST_STAGING) : root.string();
        duel::DuelHarness harness(config);
        std::string error;
        ASSERT_TRUE(harness.Start(&error)) << error;
        harness.SetInput(&script);
        const float start = harness.Fighter(0)->position[0];
        for (int f = 0; f < 900; ++f) {
            harness.Step();
            // Keeps the greatest distance from the start, because a fighter that returns to its
            // place would seem not to have moved if only the end counted.
            travel[pass] = std::max(travel[pass], std::abs(harness.Fighter(0)->position[0] - start));
        }
        for (int s = 0; s < 2; ++s) hits[pass][s] = harness.HitsLanded(s);
    }
    // Two duels without hits would also compare equal, so the real tree has to show some first.
    EXPECT_GT(hits[0][0] + hits[0][1], 0) << "the sparring script lands hits on the real tree";
    EXPECT_EQ(hits[0][0], hits[1][0]);
    EXPECT_EQ(hits[0][1], hits[1][1]);
    EXPECT_GT(travel[1], 1.0f) << "the fighters on the linked tree move";
}

TEST_F(StagingLinks, UnreadableMemberFailsNamingIt) {
    struct Case {
        const char* name;
        fs::path member;  // relative to the tree
        bool dangling;    // a link to nothing; else the file is removed
    };
    const Case cases[] = {
        {"a link to nothing among the files", "data/chara/yusya/script/00.bin", true},
        {"the fighter's script missing", "data/chara/yusya/script/yusya.kro", false},
        {"the fighter's motions a link to nothing", "data/chara/yusya/motion/mot.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = root / c.member;
        // Works because the fighter's files are linked one by one: the path is itself a link, and
        // its target is kept to restore it after the case.
        const fs::path target = fs::read_symlink(path);
        fs::remove(path);
        // No "nowhere" folder is ever made, so this link shows up in a listing but cannot be
        // opened. In the other case the name is simply absent.
        if (c.dangling) fs::create_symlink(root / "nowhere" / c.member.filename(), path);

        duel::DuelConfig config;
        config.stagingDir = root.string();
        duel::DuelHarness harness(config);
        std::string error;
        EXPECT_FALSE(harness.Start(&error));
        // The message must give the path inside the linked tree, not the target it points to.
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;

        std::string err;
        EXPECT_EQ(1, RunKdduel(root, &err));
        EXPECT_NE(err.find("kdduel: cannot read " + path.string()), std::string::npos) << err;
        // One newline means one line: the failure is reported once, with nothing after it.
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;

        // remove only returns false when nothing is there, so the same two lines restore the link
        // after either kind of damage.
        fs::remove(path);
        fs::create_symlink(target, path);
    }
}

}  // namespace

// A killed kdduel cannot remove its served folder; the next start removes
// the folders of this user's processes that are gone, and only those.
TEST(ServedFolders, AStartRemovesTheFoldersOfProcessesThatAreGone) {
    std::random_device entropy;
    const fs::path base = fs::temp_directory_path() / ("duel-served-" + std::to_string(entropy()));
    fs::create_directories(base);
    // Yields a process number that is known to have ended. _exit leaves at once, without running
    // the exit handlers or flushing the buffers copied from the test process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child still holds its process number and would look alive.
    ASSERT_EQ(child, waitpid(child, nullptr, 0));
    const fs::path gone = base / ("kdduel-" + std::to_string(child) + "-7");
    // The test's parent is a process other than the test itself that is still running, so its
    // folder has to stay.
    const fs::path living = base / ("kdduel-" + std::to_string(getppid()) + "-7");
    const fs::path other = base / "kdduel-notapid";
    // The inner folder makes them non-empty, so the cleanup must delete a whole tree.
    for (const fs::path& dir : {gone, living, other}) fs::create_directories(dir / "data");

    const char* before = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv. The pointer is afterwards used
    // just to tell whether the variable was set.
    const std::string kept = before ? before : "";
    setenv("TMPDIR", base.c_str(), 1);
    {
        // The block ends the harness while TMPDIR still names the test's folder; the variable is
        // restored after that.
        duel::DuelConfig config;
        config.stagingDir = KD_TEST_STAGING;
        duel::DuelHarness harness(config);
        std::string error;
        EXPECT_TRUE(harness.Start(&error)) << error;
    }
    if (before) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");

    EXPECT_FALSE(fs::exists(gone)) << "the folder of a process that is gone";
    EXPECT_TRUE(fs::exists(living)) << "the folder of a running process";
    EXPECT_TRUE(fs::exists(other)) << "a folder not named by a process";
    std::error_code ec;
    fs::remove_all(base, ec);
}
