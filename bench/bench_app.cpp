// The game program headless: frames per second of the title screen with the
// frame limiter off, the time from process start to the first drawn frame
// and to the logos' first frame,
// the draw calls and state changes of a battle frame on the GL device, and a
// drawn battle frame's time against a drawn main-menu frame's. Runs kd10
// (beside this program's folder, or KD10_PATH) in its game folder and reads
// the figures from its debug output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"
#include "platform/os.h"

namespace {

constexpr int kTitleFrames = 600;

std::filesystem::path GamePath() {
    const std::string given = plat::GetEnv("KD10_PATH");
    if (!given.empty()) return given;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "game" / "kd10";
}

// The number after "key" on the line that holds it; -1 when absent.
long FindNumber(const std::string& text, const std::string& key, size_t from = 0) {
    const size_t at = text.find(key, from);
    if (at == std::string::npos) return -1;
    return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

struct RunFigures {
    bool ok = false;
    long firstDrawMs = -1;
    long firstLogoMs = -1;  // the logos' first frame presented (with the frame log)
    long titleFrame = -1, titleMs = -1;
    long quitMs = -1;
};

RunFigures RunGame(long quitAfter, bool frameLog = false) {
    RunFigures f;
    const std::filesystem::path game = GamePath();
    plat::ProcessOptions options;
    options.workingDirectory = game.parent_path().string();
    options.environment = {{"SDL_VIDEODRIVER", plat::GetEnv("SDL_VIDEODRIVER", "offscreen")},
                           {"SDL_AUDIODRIVER", plat::GetEnv("SDL_AUDIODRIVER", "dummy")},
                           {"KD10_DEBUG", "1"},
                           {"KD10_FRAME_LIMIT", "0"},
                           {"KD10_QUIT_AFTER_FRAMES", std::to_string(quitAfter)}};
    if (frameLog) options.environment.emplace_back("KD10_FRAME_LOG", "1");
    const plat::ProcessResult r = plat::RunProcess(game.string(), {"kd10"}, options);
    if (!r.started || r.exitStatus != 0) return f;
    const std::string& log = r.err;
    f.firstDrawMs = FindNumber(log, "kd10: first frame drawn at ");
    // The frame that builds the logos draws them; the next one's start is
    // when that frame has been presented.
    const size_t logos = log.find(": logos built");
    const long built =
        logos == std::string::npos ? -1 : FindNumber(log, "kd10: frame ", log.rfind("kd10: frame ", logos));
    if (built >= 0) f.firstLogoMs = FindNumber(log, "kd10: frame " + std::to_string(built + 1) + " at ");
    const size_t title = log.find("sequence 4 (title)");
    if (title != std::string::npos) {
        const size_t line = log.rfind("kd10: frame ", title);
        f.titleFrame = FindNumber(log, "kd10: frame ", line);
        f.titleMs = FindNumber(log, " at ", line);
    }
    f.quitMs = FindNumber(log, "quit at ");
    f.ok = f.firstDrawMs >= 0 && f.quitMs >= 0;
    return f;
}

// Frames from the title's first frame to the quit, over their time.
void BM_TitleFramesPerSecond(benchmark::State& state) {
    double fps = 0;
    long startupMs = -1;
    for (auto _ : state) {
        // Run once to find where the title begins, then as far past it.
        RunFigures probe = RunGame(2000);
        if (!probe.ok || probe.titleFrame < 0) {
            state.SkipWithError("kd10 did not reach the title");
            return;
        }
        RunFigures run = RunGame(probe.titleFrame + kTitleFrames);
        if (!run.ok || run.titleMs < 0 || run.quitMs <= run.titleMs) {
            state.SkipWithError("kd10 run failed");
            return;
        }
        fps = kTitleFrames * 1000.0 / static_cast<double>(run.quitMs - run.titleMs);
        startupMs = run.firstDrawMs;
    }
    state.counters["title_fps"] = fps;
    state.counters["startup_to_first_frame_ms"] = static_cast<double>(startupMs);
}

BENCHMARK(BM_TitleFramesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Process start to the first drawn frame and to the logos' first frame, the
// medians of a few short runs that quit a few frames into the logos.
void BM_StartupToFirstFrame(benchmark::State& state) {
    std::vector<long> times, logos;
    for (auto _ : state) {
        const RunFigures run = RunGame(8, true);
        if (!run.ok || run.firstLogoMs < 0) {
            state.SkipWithError("kd10 drew no frame of the logos");
            return;
        }
        times.push_back(run.firstDrawMs);
        logos.push_back(run.firstLogoMs);
    }
    std::sort(times.begin(), times.end());
    std::sort(logos.begin(), logos.end());
    state.counters["first_frame_ms_median"] = static_cast<double>(times[times.size() / 2]);
    state.counters["first_frame_ms_max"] = static_cast<double>(times.back());
    state.counters["first_logo_ms_median"] = static_cast<double>(logos[logos.size() / 2]);
    state.counters["first_logo_ms_max"] = static_cast<double>(logos.back());
}

BENCHMARK(BM_StartupToFirstFrame)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

struct BattleFigures {
    bool ok = false;
    long battleFrames = 0;  // lines of the battle's hash file
    long drawCalls = -1, stateChanges = -1;
};

// kd10 straight into a training battle (no intro, no timer) on the GL device.
BattleFigures RunBattle(long quitAfter) {
    BattleFigures f;
    const std::filesystem::path game = GamePath();
    const std::filesystem::path hashes = std::filesystem::temp_directory_path() / "bench_battle_hashes.txt";
    std::filesystem::remove(hashes);
    plat::ProcessOptions options;
    options.workingDirectory = game.parent_path().string();
    options.environment = {{"SDL_VIDEODRIVER", plat::GetEnv("SDL_VIDEODRIVER", "offscreen")},
                           {"SDL_AUDIODRIVER", plat::GetEnv("SDL_AUDIODRIVER", "dummy")},
                           {"KD10_DEBUG", "1"},
                           {"KD10_FRAME_LIMIT", "0"},
                           {"KD10_BATTLE", "9 0 1 0"},
                           {"KD10_BATTLE_HASH", hashes.string()},
                           {"KD10_QUIT_AFTER_FRAMES", std::to_string(quitAfter)}};
    const plat::ProcessResult r = plat::RunProcess(game.string(), {"kd10"}, options);
    if (!r.started || r.exitStatus != 0) return f;
    const size_t line = r.err.find(" draw calls, ");
    if (line == std::string::npos) return f;
    const size_t start = r.err.rfind("kd10: ", line);
    f.drawCalls = FindNumber(r.err, "kd10: ", start);
    f.stateChanges = FindNumber(r.err, " draw calls, ", start);
    if (FILE* file = std::fopen(hashes.string().c_str(), "r")) {
        for (int c; (c = std::fgetc(file)) != EOF;) f.battleFrames += c == '\n';
        std::fclose(file);
    }
    std::filesystem::remove(hashes);
    f.ok = f.drawCalls >= 0 && f.battleFrames > 0;
    return f;
}

// Draw calls and state changes of one drawn battle frame: two runs that
// differ only in how long the fight goes on, so boot and loading cancel.
void BM_BattleDrawCallsPerFrame(benchmark::State& state) {
    double draws = 0, changes = 0;
    for (auto _ : state) {
        const BattleFigures shorter = RunBattle(900);
        const BattleFigures longer = RunBattle(1500);
        if (!shorter.ok || !longer.ok || longer.battleFrames <= shorter.battleFrames) {
            state.SkipWithError("kd10 did not run the battle");
            return;
        }
        const double frames = static_cast<double>(longer.battleFrames - shorter.battleFrames);
        draws = static_cast<double>(longer.drawCalls - shorter.drawCalls) / frames;
        changes = static_cast<double>(longer.stateChanges - shorter.stateChanges) / frames;
    }
    state.counters["draw_calls/frame"] = draws;
    state.counters["state_changes/frame"] = changes;
}

BENCHMARK(BM_BattleDrawCallsPerFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Milliseconds a drawn frame takes from frame `from` to frame `to` of one
// kd10 run on the software renderer, read from its frame log; -1 when the
// run or its log lines fail. extra: more of the run's environment.
double DrawnFrameMs(long from, long to, std::vector<std::pair<std::string, std::string>> extra) {
    const std::filesystem::path game = GamePath();
    plat::ProcessOptions options;
    options.workingDirectory = game.parent_path().string();
    options.environment = {{"SDL_VIDEODRIVER", plat::GetEnv("SDL_VIDEODRIVER", "offscreen")},
                           {"SDL_AUDIODRIVER", plat::GetEnv("SDL_AUDIODRIVER", "dummy")},
                           {"LIBGL_ALWAYS_SOFTWARE", "1"},
                           {"KD10_DEBUG", "1"},
                           {"KD10_FRAME_LIMIT", "0"},
                           {"KD10_SEED", "1"},
                           {"KD10_FRAME_LOG", "50"},
                           {"KD10_QUIT_AFTER_FRAMES", std::to_string(to + 2)}};
    for (auto& e : extra) options.environment.push_back(std::move(e));
    const plat::ProcessResult r = plat::RunProcess(game.string(), {"kd10"}, options);
    if (!r.started || r.exitStatus != 0) return -1;
    const long a = FindNumber(r.err, "kd10: frame " + std::to_string(from) + " at ");
    const long b = FindNumber(r.err, "kd10: frame " + std::to_string(to) + " at ");
    if (a < 0 || b <= a) return -1;
    return static_cast<double>(b - a) / static_cast<double>(to - from);
}

// A drawn training battle frame (two computer fighters, stage, HUD,
// effects, the post chain) against a drawn main-menu frame, each timed over
// its frames in one run; the ratio is the figure.
void BM_DrawnBattleAgainstMenuFrame(benchmark::State& state) {
    double battle = 0, menu = 0;
    for (auto _ : state) {
        battle = DrawnFrameMs(450, 600, {{"KD10_BATTLE", "9 0 1 0"}});
        // Return on the title opens the main menu; it waits there.
        menu = DrawnFrameMs(1150, 1300, {{"KD10_WAIT_LOADS", "1"}, {"KD10_INPUT", "1000 Return tap"}});
        if (battle <= 0 || menu <= 0) {
            state.SkipWithError("kd10 did not run both screens");
            return;
        }
    }
    state.counters["battle_ms/frame"] = battle;
    state.counters["menu_ms/frame"] = menu;
    state.counters["battle/menu"] = battle / menu;
}

BENCHMARK(BM_DrawnBattleAgainstMenuFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
