// The story's Lua host: one frame's Resume of a scene waiting in a loop, the
// memory a frame adds while the collector stays stopped, and a scene's set-up
// (the state, its libraries and the 96 script functions).
#include <benchmark/benchmark.h>

#include <string>

#include "story/EventManager.h"
#include "story/EventScript.h"

namespace {

using namespace kdcs::event;

class Quiet final : public IEventDispatcher {
public:
    int32_t Dispatch(const void*, SCRIPT_EVENT&) override { return 0; }
};

constexpr char kWaitingScene[] =
    "function Main00A() local n = 0 while true do n = n + 1 game._EventWait(nil) coroutine.yield() end end";

IEventScript* WaitingScript(Quiet& quiet) {
    IEventScript* s = CreateLuaScript();
    s->Init();
    s->Register(&quiet, "_EventWait", "_EventWait");
    s->Load(kWaitingScene, sizeof kWaitingScene - 1);
    s->SetEntry("Main00A");
    s->Resume();
    return s;
}

void BM_ResumeWaitingLoop(benchmark::State& state) {
    Quiet quiet;
    IEventScript* s = WaitingScript(quiet);
    for (auto _ : state) benchmark::DoNotOptimize(s->Resume());
    s->Release();
}
BENCHMARK(BM_ResumeWaitingLoop);

// A frame of plain Lua work (about 400,000 instructions and 1,000 calls):
// what the budget checks cost a script that computes.
void BM_ResumeBusyFrame(benchmark::State& state) {
    Quiet quiet;
    IEventScript* s = CreateLuaScript();
    s->Init();
    static const char kBusy[] =
        "local function f(x) return x + 1 end "
        "function Main00A() local x = 0 while true do for i = 1, 100000 do x = x + i end "
        "for i = 1, 1000 do x = f(x) end coroutine.yield() end end";
    s->Load(kBusy, sizeof kBusy - 1);
    s->SetEntry("Main00A");
    for (auto _ : state) benchmark::DoNotOptimize(s->Resume());
    state.counters["failed"] = s->IsError();
    s->Release();
}
BENCHMARK(BM_ResumeBusyFrame);

void BM_BytesPerFrame(benchmark::State& state) {
    Quiet quiet;
    IEventScript* s = WaitingScript(quiet);
    const size_t before = s->MemoryInUse();
    int64_t frames = 0;
    for (auto _ : state) {
        s->Resume();
        ++frames;
    }
    state.counters["bytes_per_frame"] =
        static_cast<double>(s->MemoryInUse() - before) / static_cast<double>(frames > 0 ? frames : 1);
    s->Release();
}
BENCHMARK(BM_BytesPerFrame)->Iterations(10000);

void BM_InitAndRegisterAll(benchmark::State& state) {
    Quiet quiet;
    const EventInstructionEntry* table = ScriptFunctionTable();
    for (auto _ : state) {
        IEventScript* s = CreateLuaScript();
        s->Init();
        for (int i = 0; i < kScriptFunctionCount; ++i) s->Register(&quiet, table[i].name, &table[i]);
        benchmark::DoNotOptimize(s->MemoryInUse());
        s->Release();
    }
}
BENCHMARK(BM_InitAndRegisterAll);

}  // namespace

BENCHMARK_MAIN();
