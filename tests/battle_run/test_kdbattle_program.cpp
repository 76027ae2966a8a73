// The kdbattle program as a user runs it: --cpu gives both sides to the
// computer, what a battle stores goes to a scratch folder unless --save
// names one (never a save/ folder where it runs), and a mode it cannot run
// or one that needs input is said so.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string out;  // stdout and stderr together
};

// Runs kdbattle with the arguments in a folder of its own.
ProgramRun Kdbattle(const fs::path& folder, const std::string& args) {
    const std::string command = "cd '" + folder.string() + "' && '" KDBATTLE_PROGRAM "' --staging '" KD_TEST_STAGING
                                "' " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class KdbattleProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kdbattle-test-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
};

TEST_F(KdbattleProgram, CpuPutsBothSidesUnderTheComputer) {
    const ProgramRun r = Kdbattle(folder_, "--cpu --chara 0,4 --frames 900 --trace");
    ASSERT_EQ(0, r.status) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("usage")) << r.out;
    // The last frame's trace: each side names its computer action.
    const size_t last = r.out.rfind("] ");
    const size_t line = r.out.rfind('\n', r.out.rfind("[battle"));
    ASSERT_NE(std::string::npos, line);
    const std::string tail = r.out.substr(line, last == std::string::npos ? std::string::npos : last - line);
    size_t cpus = 0;
    for (size_t at = tail.find(" cpu "); at != std::string::npos; at = tail.find(" cpu ", at + 1)) ++cpus;
    EXPECT_EQ(2u, cpus) << tail;
}

TEST_F(KdbattleProgram, StoresGoToAScratchFolderOrTheOneNamed) {
    // A match against the computer stores its result when it ends.
    const ProgramRun scratch = Kdbattle(folder_, "--mode 6 --chara 0 4 --dummy idle --frames 6000 --final");
    ASSERT_EQ(0, scratch.status) << scratch.out;
    ASSERT_NE(std::string::npos, scratch.out.find("handed over")) << "the match ended: " << scratch.out;
    EXPECT_TRUE(fs::is_empty(folder_)) << "nothing left where it ran";

    const ProgramRun kept = Kdbattle(folder_, "--mode 6 --chara 0 4 --dummy idle --frames 6000 --final --save kept");
    ASSERT_EQ(0, kept.status) << kept.out;
    EXPECT_TRUE(fs::exists(folder_ / "kept" / "save.dat"));
    EXPECT_FALSE(fs::exists(folder_ / "save"));
}

TEST_F(KdbattleProgram, ModesItCannotRunOrThatWaitForInputAreSaidSo) {
    const ProgramRun none = Kdbattle(folder_, "--mode 12");
    EXPECT_EQ(2, none.status);
    EXPECT_NE(std::string::npos, none.out.find("no game mode")) << none.out;
    const ProgramRun versus = Kdbattle(folder_, "--mode 7 --frames 5 --final");
    EXPECT_EQ(0, versus.status) << versus.out;
    EXPECT_NE(std::string::npos, versus.out.find("two players")) << versus.out;
    EXPECT_NE(std::string::npos, versus.out.find("--cpu")) << versus.out;
}

}  // namespace
