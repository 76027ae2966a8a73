// Runs of the game program headless, for tests that drive kd10 from the
// outside: the run's log with its frame lines, PNG screenshots read back,
// and a fixture that gives each run a folder of its own with the sample
// archives. A test target using it defines KD10_PROGRAM and KD10_GAME_DIR.
#pragma once

#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace kdtest {

struct GameRun {
    plat::ProcessResult result;
    std::string log;
    // The frame of the first line "kd10: frame N: <what>"; -1 if none.
    long FrameOfLine(const std::string& what) const {
        const size_t at = log.find(": " + what);
        if (at == std::string::npos) return -1;
        const size_t line = log.rfind("kd10: frame ", at);
        return line == std::string::npos ? -1 : std::strtol(log.c_str() + line + 12, nullptr, 10);
    }
    // The frame at which the sequence with that number was created; -1 if never.
    long FrameOf(int id) const { return FrameOfLine("sequence " + std::to_string(id) + " ("); }
    bool Has(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// A screenshot as 8-bit RGB rows, top row first.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool Load(const std::string& path) {
        int n = 0;
        uint8_t* data = stbi_load(path.c_str(), &w, &h, &n, 3);
        if (!data) return false;
        rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
        stbi_image_free(data);
        return true;
    }
    const uint8_t* Pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
    // Each channel within tolerance of the colour (0xRRGGBB).
    bool Near(int x, int y, uint32_t colour, int tolerance) const {
        const uint8_t* p = Pixel(x, y);
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(p[c]) - int((colour >> (16 - 8 * c)) & 0xFF)) > tolerance) return false;
        return true;
    }
    int Luma(int x, int y) const {
        const uint8_t* p = Pixel(x, y);
        return (p[0] + p[1] + p[2]) / 3;
    }
    // Pixels of [x0, x1) x [y0, y1) brighter than the threshold.
    int Count(int x0, int y0, int x1, int y1, int above) const { return BrightIn(x0, y0, x1, y1, above).count; }
    // Pixels of [x0, x1) x [y0, y1) brighter than the threshold: how many,
    // and their box {x0, y0, x1, y1} (x0 = -1 when there are none).
    struct Bright {
        int count = 0;
        std::array<int, 4> box{-1, -1, -1, -1};
    };
    Bright BrightIn(int x0, int y0, int x1, int y1, int threshold) const {
        Bright b;
        for (int y = std::max(0, y0); y < std::min(y1, h); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, w); ++x)
                if (Luma(x, y) > threshold) {
                    if (b.count++ == 0) b.box = {x, y, x, y};
                    b.box[0] = std::min(b.box[0], x), b.box[1] = std::min(b.box[1], y);
                    b.box[2] = std::max(b.box[2], x), b.box[3] = std::max(b.box[3], y);
                }
        return b;
    }
    // The box of the whole picture's pixels brighter than the threshold.
    std::array<int, 4> BrightBox(int threshold) const { return BrightIn(0, 0, w, h, threshold).box; }
    // Rows of [x0, x1) x [y0, y1) that cross text: at least `edges` changes
    // between darker and lighter than the threshold along the row, as the
    // strokes of a line of letters make (and a plain field or a single bar
    // does not).
    int TextRows(int x0, int y0, int x1, int y1, int threshold, int edges = 8) const {
        int rows = 0;
        for (int y = std::max(0, y0); y < std::min(y1, h); ++y) {
            int changes = 0;
            bool light = Luma(std::max(0, x0), y) > threshold;
            for (int x = std::max(0, x0) + 1; x < std::min(x1, w); ++x) {
                const bool now = Luma(x, y) > threshold;
                changes += now != light;
                light = now;
            }
            rows += changes >= edges;
        }
        return rows;
    }
};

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
