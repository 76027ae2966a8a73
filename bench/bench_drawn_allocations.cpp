// Heap allocations of drawn frames on the GL device: kd10 runs with the
// counting library preloaded (libkd_alloc_count.so beside this program),
// twice for each screen with only the number of frames on it differing, so
// start-up and loading cancel. "all/frame" counts every allocation of the
// process (the game, its libraries and the graphics driver), "new/frame"
// those of operator new (the game's own code).
//
// On the software rasteriser what is left is the driver's own, whatever the
// calls look like: the vertex stage takes a block for the shaded vertices
// of every draw call, the binner takes a 64 KiB block for every 64 KiB of
// tile commands and triangles a frame bins (a full-target clear alone fills
// more than one) and a fence for every target drawn, and each blit makes a
// sampler view and a surface. Fewer draw calls and targets are what lowers
// it. libkd_alloc_trace.so (bench/shim) tells them apart by call stack.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/Process.h"
#include "platform/os.h"

namespace {

namespace fs = std::filesystem;

fs::path SelfDir() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

fs::path GamePath() {
    const std::string given = plat::GetEnv("KD10_PATH");
    if (!given.empty()) return given;
    return SelfDir().parent_path() / "game" / "kd10";
}

struct Counts {
    bool ok = false;
    double all = 0, cxx = 0;
    long frames = 0;  // battle frames (the hash file's lines), else the quit frame
};

// One run of kd10 to frame quitAfter; battle is a KD10_BATTLE value or empty.
Counts Run(long quitAfter, const std::string& battle) {
    Counts c;
    const fs::path shim = SelfDir() / "libkd_alloc_count.so";
    const fs::path out = fs::temp_directory_path() / ("bench_alloc_" + std::to_string(::getpid()) + ".txt");
    const fs::path hashes = fs::temp_directory_path() / ("bench_alloc_hash_" + std::to_string(::getpid()) + ".txt");
    std::error_code ec;
    if (!fs::exists(shim, ec)) return c;
    fs::remove(out, ec);
    fs::remove(hashes, ec);
    const fs::path game = GamePath();
    plat::ProcessOptions options;
    options.workingDirectory = game.parent_path().string();
    options.environment = {{"SDL_VIDEODRIVER", plat::GetEnv("SDL_VIDEODRIVER", "offscreen")},
                           {"SDL_AUDIODRIVER", plat::GetEnv("SDL_AUDIODRIVER", "dummy")},
                           {"LIBGL_ALWAYS_SOFTWARE", "1"},
                           {"KD10_FRAME_LIMIT", "0"},
                           {"KD10_SEED", "1"},
                           {"KD10_WAIT_LOADS", "1"},
                           // Both runs compile the same shaders: none comes from a disk cache
                           // that the first run filled.
                           {"MESA_SHADER_CACHE_DISABLE", "true"},
                           {"KD_ALLOC_COUNT_FILE", out.string()},
                           {"LD_PRELOAD", shim.string()},
                           {"KD10_QUIT_AFTER_FRAMES", std::to_string(quitAfter)}};
    if (!battle.empty()) {
        options.environment.push_back({"KD10_BATTLE", battle});
        options.environment.push_back({"KD10_BATTLE_HASH", hashes.string()});
    }
    const plat::ProcessResult r = plat::RunProcess(game.string(), {"kd10"}, options);
    if (!r.started || r.exitStatus != 0) return c;
    unsigned long long all = 0, cxx = 0;
    if (FILE* f = std::fopen(out.string().c_str(), "r")) {
        c.ok = std::fscanf(f, "%llu %llu", &all, &cxx) == 2;
        std::fclose(f);
    }
    c.all = static_cast<double>(all);
    c.cxx = static_cast<double>(cxx);
    c.frames = quitAfter;
    if (!battle.empty()) {
        c.frames = 0;
        if (FILE* f = std::fopen(hashes.string().c_str(), "r")) {
            for (int ch; (ch = std::fgetc(f)) != EOF;) c.frames += ch == '\n';
            std::fclose(f);
        }
        c.ok = c.ok && c.frames > 0;
    }
    fs::remove(out, ec);
    fs::remove(hashes, ec);
    return c;
}

void Measure(benchmark::State& state, long shorter, long longer, const std::string& battle) {
    double all = 0, cxx = 0;
    for (auto _ : state) {
        const Counts a = Run(shorter, battle), b = Run(longer, battle);
        if (!a.ok || !b.ok || b.frames <= a.frames) {
            state.SkipWithError("kd10 did not run the screen with the counting library (it is not built under the sanitizers)");
            return;
        }
        const double frames = static_cast<double>(b.frames - a.frames);
        all = (b.all - a.all) / frames;
        cxx = (b.cxx - a.cxx) / frames;
    }
    state.counters["all/frame"] = all;
    state.counters["new/frame"] = cxx;
}

// A training battle (no timer, so the fight goes on), two computer fighters.
void BM_DrawnBattleFrame(benchmark::State& state) { Measure(state, 700, 1000, "9 0 1 0"); }
BENCHMARK(BM_DrawnBattleFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An arcade battle (side 0 against the computer).
void BM_DrawnArcadeFrame(benchmark::State& state) { Measure(state, 700, 1000, "1 0 1 0"); }
BENCHMARK(BM_DrawnArcadeFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The title menu (it shows from about frame 920 to 1310).
void BM_DrawnMenuFrame(benchmark::State& state) { Measure(state, 1000, 1200, ""); }
BENCHMARK(BM_DrawnMenuFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
