// The child-process service that runs the preprocessor: argument vectors
// reach the program unchanged, environment and directory changes stay in
// the child, both output streams and the way the child ended come back.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

TEST(Process, ArgumentsArePassedWithoutAShell) {
    plat::ProcessResult r = plat::RunProcess("printf", {"printf", "%s|", "a b", "$HOME", ";rm -rf x", "*", "-P"});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ("a b|$HOME|;rm -rf x|*|-P|", r.out);
}

TEST(Process, EnvironmentAndDirectoryOnlyInTheChild) {
    kdtest::TempDir dir("krtproc");
    const auto before = std::filesystem::current_path();
    plat::ProcessOptions o;
    o.environment = {{"KRT_PROBE", "ja_JP.SJIS"}, {"LC_ALL", "ja_JP.SJIS"}};
    o.workingDirectory = dir.Path();
    plat::ProcessResult r =
        plat::RunProcess("sh", {"sh", "-c", "printf '%s %s ' \"$KRT_PROBE\" \"$LC_ALL\"; pwd; echo oops >&2; exit 3"}, o);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(3, r.exitStatus);
    EXPECT_EQ(0, r.signal);
    EXPECT_EQ("ja_JP.SJIS ja_JP.SJIS " + dir.Path() + "\n", r.out);
    EXPECT_EQ("oops\n", r.err);
    EXPECT_EQ(nullptr, std::getenv("KRT_PROBE"));
    EXPECT_EQ(before, std::filesystem::current_path());
}

TEST(Process, SignalsMissingProgramsAndLargeOutput) {
    plat::ProcessResult killed = plat::RunProcess("sh", {"sh", "-c", "kill -SEGV $$"});
    ASSERT_TRUE(killed.started);
    EXPECT_EQ(11, killed.signal);

    plat::ProcessResult missing = plat::RunProcess("no-such-program-krt", {"x"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ("", plat::FindProgram("no-such-program-krt"));
    EXPECT_FALSE(plat::FindProgram("sh").empty());

    // More than a pipe holds on both streams at once: no deadlock.
    plat::ProcessResult big = plat::RunProcess(
        "sh", {"sh", "-c", "i=0; while [ $i -lt 3000 ]; do echo 0123456789012345678901234567890123456789; "
                           "echo e0123456789012345678901234567890123456789 >&2; i=$((i+1)); done"});
    ASSERT_TRUE(big.started);
    EXPECT_EQ(0, big.exitStatus);
    EXPECT_EQ(3000u * 41u, big.out.size());
    EXPECT_EQ(3000u * 42u, big.err.size());
}
