// One frame of a task list and of a draw list. The lists are intrusive, so a
// frame must allocate nothing: every allocation made inside the measured
// calls is counted by the replacement operator new below.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "engine/NextScene.h"
#include "engine/NextTask.h"

// gcc pairs the replaced operators below with the library's and reports
// free() on memory from "operator new"; here both are malloc/free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

bool g_counting = false;
uint64_t g_allocs = 0;

void* CountedAlloc(std::size_t size) {
    if (g_counting) ++g_allocs;
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Counter final : public CNextTask {
public:
    Counter(INextTaskManager* manager, uint32_t priority, uint64_t* total)
        : CNextTask(manager, nullptr, priority, "bench"), total_(total) {}
    void Step() override { ++*total_; }

private:
    uint64_t* total_;
};

class Quad final : public CNextScene {
public:
    Quad() : CNextScene(0) { SetEnabled(true); }
    void Update(CNextGraphic*) override { ++updates; }
    void Draw(CNextGraphic*) override { ++draws; }
    uint64_t updates = 0;
    uint64_t draws = 0;
};

void BM_TaskManagerRun(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CNextTaskManager* manager = CNextTaskManager::Create(nullptr, "AppTM");
    uint64_t steps = 0;
    std::vector<CNextTask*> movers;  // a few tasks re-sorted every frame
    for (int i = 0; i < count; ++i) {
        auto* task = new Counter(manager, static_cast<uint32_t>(i % 4) * 10000, &steps);
        if (i % 1000 == 0) movers.push_back(task);
        if (i % 7 == 0) task->SetWait(1);
    }
    g_allocs = 0;
    for (auto _ : state) {
        for (CNextTask* task : movers) task->SetResort(1);
        g_counting = true;
        manager->Run();
        g_counting = false;
    }
    benchmark::DoNotOptimize(steps);
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocs) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * count);
    manager->Release();
}
BENCHMARK(BM_TaskManagerRun)->Arg(5000);

// ResortPending, UpdateAll and DrawAll over a chain of sections.
void BM_DrawListFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CNextSceneManager root;
    std::vector<CNextSceneManager> sections(8);
    for (auto& section : sections) root.InsertByPriority(&section, 0);
    std::vector<Quad> quads(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        sections[static_cast<size_t>(i) % sections.size()].InsertByPriority(
            &quads[static_cast<size_t>(i)], static_cast<uint32_t>(i % 16));
    }
    g_allocs = 0;
    uint32_t frame = 0;
    for (auto _ : state) {
        quads[frame % quads.size()].RequestResort(frame % 16);
        g_counting = true;
        root.ResortPending();
        root.UpdateAll(nullptr);
        root.DrawAll(nullptr);
        g_counting = false;
        ++frame;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocs) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrawListFrame)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
