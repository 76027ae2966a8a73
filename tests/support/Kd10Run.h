// Runs of the game program headless, for tests that drive kd10 from the
// outside: the run's log with its frame lines (GameRun.h), PNG screenshots
// read back (Picture.h), and a fixture that gives each run a folder of its
// own with the sample archives. A test target using it defines KD10_PROGRAM and KD10_GAME_DIR.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"
#include "tests/support/GameRun.h"
#include "tests/support/Picture.h"
#include "tests/support/TestSupport.h"

namespace kdtest {

// Each test gets a folder with links to the sample archives; Run starts kd10
// there offscreen, without sound, with its debug lines and screenshots in
// that folder, and the given variables on top (a variable given replaces
// the default of that name). By default a run draws only its screenshot
// frames and waits for its loads every frame: its frame numbers are those
// of a run that draws every frame, at a fraction of the software
// renderer's time. Its frames are not paced: a frame's work never depends
// on the clock once loads are waited for, so a run goes as fast as the
// machine allows (a paced run also mixes its silent sound for the whole
// time it sleeps). Its generator starts from a fixed seed, so the computer
// fighters choose the same every run.
class Kd10Fixture : public ::testing::Test {
protected:
    using Env = std::vector<std::pair<std::string, std::string>>;
    explicit Kd10Fixture(const std::string& tag = "kd10run") : dir_(tag) {}
    void SetUp() override {
        for (const char* archive : {"file00.bin", "file01.bin"})
            std::filesystem::create_symlink(std::filesystem::path(KD10_GAME_DIR) / archive,
                                            std::filesystem::path(dir_.Path()) / archive);
    }
    GameRun Run(const Env& env) const {
        plat::ProcessOptions options;
        options.workingDirectory = dir_.Path();
        options.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                               {"KD10_DEBUG", "1"},           {"KD10_SCREENSHOT_DIR", dir_.Path()},
                               {"KD10_WAIT_LOADS", "1"},      {"KD10_DRAW_SHOTS_ONLY", "1"},
                               {"KD10_SEED", "1"},           {"KD10_FRAME_LIMIT", "0"}};
        for (const auto& e : env) {
            auto same = std::find_if(options.environment.begin(), options.environment.end(),
                                     [&](const auto& d) { return d.first == e.first; });
            if (same != options.environment.end())
                same->second = e.second;
            else
                options.environment.push_back(e);
        }
        GameRun run;
        run.result = plat::RunProcess(KD10_PROGRAM, {"kd10"}, options);
        run.log = run.result.err + run.result.out;
        return run;
    }
    std::string Shot(long frame) const { return dir_.File("frame_" + std::to_string(frame) + ".png"); }
    TempDir dir_;
};

}  // namespace kdtest
