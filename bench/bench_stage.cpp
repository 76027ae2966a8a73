// The stage: Build of a 50-object stage with five copy lists, one stage Step
// with 50 objects, and the heap allocations of a Step (there must be none).
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "battle/stage/BGTask.h"
#include "engine/NextTask.h"
#include "scriptc/KrtParser.h"
#include "tools/kit/ModelWriter.h"
#include "tools/kit/MotionWriter.h"
#include "tools/kit/StageWriter.h"

namespace {

// Measures building a stage from its file image and stepping it. Scripts given as text are
// compiled and packed with kit models and one motion into a single in-memory stage file, which
// both benchmarks share. The build benchmark parses that image into a new resource each time,
// while the step benchmark hands it to a stage task and runs its manager. The action table is
// sorted before either one touches a stage.
kit::Bytes Compile(const char* text) {
    kit::Bytes object;
    krt::Reporter rep;
    rep.compile = [](const char*) {};
    rep.preprocess = rep.compile;
    krt::CompileText(text, object, rep);
    return object;
}

// 50 objects, every tenth with a copy list of 4; half the objects are
// bending bars that play their clip.
const kit::Bytes& FiftyObjectStage() {
    // Built on the first call and kept until exit, so the pointers handed to SetFileImage stay
    // valid.
    static const kit::Bytes file = [] {
        kit::StageSpec s;
        s.stageScript = Compile("Initialize { NextActionSet(\"Stand0\", 0); }\nAction \"Stand0\" { loop { WaitCount(1000); } }\n");
        s.objectScripts = {Compile("Initialize { NextActionSet(\"Stand0\", 0); }\n"
                                   "Action \"Stand0\" { in { _Motion(0, 0, 0, 1); } loop { WaitCount(1000); } }\n")};
        s.motions = {kit::BendMotion()};
        const kit::Bytes bar = kit::SkinnedBar(), box = kit::StageBox({1, 1, 1}, {0, 1, 0}, 0xFF808080u);
        for (int i = 0; i < 50; ++i) {
            const bool bending = i % 2 == 0;
            kit::StageObject o{"obj", 0, -1, 2, bending ? bar : box, {}};
            if (bending) o.motions = {0};
            if (i % 10 == 0) {
                // The index is taken before the push, so it names the list about to be added:
                // object 20 gets list 2.
                o.copyList = int32_t(s.copyLists.size());
                s.copyLists.push_back({{{1, 0, 0}}, {{2, 0, 0}}, {{3, 0, 0}}, {{4, 0, 0}}});
            }
            s.objects.push_back(o);
        }
        return kit::WriteStage(s);
    }();
    return file;
}

struct Stage {
    INextTaskManager* manager = CNextTaskManager::Create(nullptr, "BENCH");
    BGTask* stage = nullptr;
    Stage() {
        stage = BGTask::CreateStage(1, manager, nullptr);
        // The image has to be in place before Initialise, which builds from it.
        stage->GetResource().SetFileImage(FiftyObjectStage().data(), FiftyObjectStage().size());
        stage->Initialise();
    }
    ~Stage() { manager->Release(); }
};

void BM_StageBuild(benchmark::State& state) {
    BGCharaTask::SortActionTable();
    const kit::Bytes& file = FiftyObjectStage();
    for (auto _ : state) {
        // A new resource per pass, so its construction and destruction are timed along with Build.
        BGResource r;
        r.SetFileImage(file.data(), file.size());
        benchmark::DoNotOptimize(r.Build(nullptr));
    }
}
BENCHMARK(BM_StageBuild);

void BM_StageStep(benchmark::State& state) {
    BGCharaTask::SortActionTable();
    Stage s;
    if (!s.stage->IsInitialised()) {
        state.SkipWithError("the stage did not build");
        return;
    }
    // Ten frames run uncounted, which keeps first-frame allocations out of the figure.
    for (int i = 0; i < 10; ++i) s.manager->Run();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) s.manager->Run();
    const uint64_t allocations = g_allocations.load() - before;
    state.counters["objects"] = double(s.stage->Objects().size());
    // An average, so a rare allocation shows as a small fraction: one in 1000 frames gives 0.001.
    state.counters["allocations/frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_StageStep);

}  // namespace

BENCHMARK_MAIN();
