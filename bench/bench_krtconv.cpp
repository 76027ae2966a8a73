// The action-script compiler: compile time per source for generated sources
// of 10 KB, 100 KB and 1 MB and for 100, 1,000 and 5,000 actions; the mcpp
// child's share (BM_Preprocess) apart from scanning, parsing, code
// generation and the object (BM_CompileText); BM_KRTConvert is the whole
// pipeline including the up-to-date check's dependency listing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scriptc/KRTConvert.h"
#include "scriptc/KrtParser.h"
#include "scriptc/KrtPipeline.h"

namespace fs = std::filesystem;

namespace {

// One action of about 400 bytes: a mix of integer, float, flag and name
// arguments.
std::string Action(int i) {
    // The number serves as both name and motion argument, which keeps the action names distinct: 7
    // gives Action "A7" with _Motion(7, 0, 0, 1).
    std::string n = std::to_string(i);
    return "Action \"A" + n + "\" {\n"
           "  in {\n"
           "    _Motion(" + n + ", 0, 0, 1);\n"
           "    SECommon(3);\n"
           "    _EffectPosBase(1, 2, 0x10 | 0x1);\n"
           "    _EffectPos(1.5, 2.5, -3.25, 0x2);\n"
           "  }\n"
           "  loop {\n"
           "    _FrameWait(4, 0);\n"
           "    _AttackParam(0x1 | 0x100, 1, 12.5, 10, 0);\n"
           "    _FrameWait(8, 0);\n"
           "    _ActFlag(32, 0);\n"
           "    WaitMotion();\n"
           "    NextActionSet(\"Stand0\", 0);\n"
           "  }\n"
           "}\n";
}

// One Initialize block comes first, then the actions numbered from 0; a count of 0 leaves the
// block alone.
std::string SourceOfActions(int actions) {
    std::string s = "Initialize {\n  SetBaseWalkSpeed(0.06, 0.05);\n}\n";
    for (int i = 0; i < actions; ++i) s += Action(i);
    return s;
}

// Only whole actions are appended, so the text parses at any size but ends up to one action longer
// than asked. A size no larger than the Initialize block returns just that block.
std::string SourceOfBytes(size_t bytes) {
    std::string s = "Initialize {\n  SetBaseWalkSpeed(0.06, 0.05);\n}\n";
    for (int i = 0; s.size() < bytes; ++i) s += Action(i);
    return s;
}

// The caller builds the text once, outside the timed loop. Each pass starts with an empty object
// vector, so the cost of growing it is part of the measured time.
void Compile(benchmark::State& state, const std::string& text) {
    krt::Reporter rep;
    rep.compile = [](const char*) {};
    for (auto _ : state) {
        std::vector<uint8_t> obj;
        bool ok = krt::CompileText(text, obj, rep);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(obj.data());
    }
    // Throughput uses the real length of the text, which can be a little above the requested size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["source_KB"] = double(text.size()) / 1024.0;
}

void BM_CompileText_Bytes(benchmark::State& state) { Compile(state, SourceOfBytes(size_t(state.range(0)))); }
BENCHMARK(BM_CompileText_Bytes)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The inverted rate divides time by iterations times actions: 1000 actions at 20 ms an iteration
// give 0.02 / 1000 = 0.00002 s each.
void BM_CompileText_Actions(benchmark::State& state) {
    Compile(state, SourceOfActions(int(state.range(0))));
    // Seconds per action: flat when compile time grows linearly.
    state.counters["per_action"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileText_Actions)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Owns a scratch directory for one benchmark run. Its name is fixed and the destructor deletes it
// whole, so only one of these may exist at a time.
struct Files {
    fs::path dir;
    std::string source, pre, object;
    explicit Files(const std::string& text) {
        dir = fs::temp_directory_path() / "kd10-bench-krtconv";
        fs::create_directories(dir);
        source = (dir / "src.krt").string();
        pre = (dir / "src_pre.krt").string();
        object = (dir / "src.kro").string();
        // The stream is a temporary, closed at the end of this statement, so the full text is on
        // disk before anything reads it. Binary mode keeps the line ends as generated.
        std::ofstream(source, std::ios::binary) << text;
    }
    ~Files() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_Preprocess(benchmark::State& state) {
    Files f(SourceOfBytes(size_t(state.range(0))));
    krt::Reporter rep;
    rep.compile = rep.preprocess = [](const char*) {};
    for (auto _ : state) benchmark::DoNotOptimize(krt::Preprocess(f.source, f.pre, rep));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// Work done in a child process does not show in this process's CPU time, so wall time has to drive
// the measurement.
BENCHMARK(BM_Preprocess)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void Quiet(const char*) {}

void BM_KRTConvert(benchmark::State& state) {
    Files f(SourceOfBytes(size_t(state.range(0))));
    const std::string stamp = (f.dir / "src.tms").string();
    for (auto _ : state) {
        std::error_code ec;
        // The error code is ignored, since on the first pass there may be no stamp to remove.
        fs::remove(stamp, ec);  // compile every time
        benchmark::DoNotOptimize(KRTConvert(f.source.c_str(), f.object.c_str(), Quiet));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_KRTConvert)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first conversion is untimed and leaves the object and stamp behind, so the loop measures
// only the check that finds nothing to do.
void BM_KRTConvert_UpToDate(benchmark::State& state) {
    Files f(SourceOfBytes(10 << 10));
    KRTConvert(f.source.c_str(), f.object.c_str(), Quiet);
    for (auto _ : state) benchmark::DoNotOptimize(KRTConvert(f.source.c_str(), f.object.c_str(), Quiet));
}
BENCHMARK(BM_KRTConvert_UpToDate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
