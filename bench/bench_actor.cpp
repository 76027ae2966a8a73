// The action-script interpreter: instructions per second on one actor, and
// heap allocations per frame of a field of scripted actors in the steady
// state (counted by a replaced operator new; must be 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bench/AllocationCounter.h"
#include "actor/CharaEvent.h"
#include "actor/CharaTask.h"
#include "actor/KDScript.h"
#include "engine/NextRandom.h"

namespace {

// A compiled image built from the format's layout: an empty Initialize list
// and sections whose lists are given as (opcode, parameter words).
struct Ins {
    uint32_t op;
    // PutList stores the length in bytes: four words are written as 16.
    std::vector<uint32_t> words;
};
using List = std::vector<Ins>;
struct Section {
    const char* name;
    List in, out, loop;
};

// Copies the bit pattern, where a cast would convert the value: 1.0f gives 0x3F800000, and a cast
// of 0.5f would give 0.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Appends each instruction as opcode, byte length and words, then a terminator, then zeros up to a
// multiple of 16 so that the next list starts aligned. One instruction with one word takes 12
// bytes, the terminator 8, and the 20 are padded to 32.
void PutList(std::vector<uint8_t>& b, const List& list) {
    auto put = [&b](uint32_t v) {
        // Grow first and call data() afterwards, since resize may move the buffer.
        b.resize(b.size() + 4);
        kro::WriteU32(b.data() + b.size() - 4, v);
    };
    for (const Ins& i : list) {
        put(i.op);
        put(uint32_t(i.words.size() * 4));
        for (uint32_t w : i.words) put(w);
    }
    put(kro::OpTerminate);
    put(0);
    while (b.size() % 16) b.push_back(0);
}

// Lays out a 16-byte header, the empty Initialize list, a table of 32 bytes per section in
// ActionKey order, then the lists. The empty list is 8 bytes padded to 16, so the table starts at
// 32, and with one section its first list starts at 64.
std::vector<uint8_t> BuildImage(std::vector<Section> sections) {
    std::sort(sections.begin(), sections.end(),
              [](const Section& a, const Section& b) { return ActionKey(a.name) < ActionKey(b.name); });
    std::vector<uint8_t> b(16, 0);
    PutList(b, {});
    const uint32_t table = uint32_t(b.size());
    // The whole table is reserved before any list is appended, so the list offsets recorded below
    // are final.
    b.resize(table + 32 * sections.size(), 0);
    for (size_t s = 0; s < sections.size(); ++s) {
        kro::KROSectionRecord rec{ActionKey(sections[s].name), 0, 0, 0};
        // Each offset counts from the start of the image and must be taken just before its list is
        // appended.
        rec.in = uint32_t(b.size());
        PutList(b, sections[s].in);
        rec.out = uint32_t(b.size());
        PutList(b, sections[s].out);
        rec.loop = uint32_t(b.size());
        PutList(b, sections[s].loop);
        // Written once all three offsets are known; data() is read again because PutList may have
        // moved the buffer.
        kro::WriteSection(b.data() + table + 32 * s, rec);
    }
    kro::WriteHeader(b.data(), kro::KROHeader{{'K', 'R', 'O', ' '}, kro::kVersion, table, uint32_t(sections.size())});
    return b;
}

// A loop list of 1,000 instructions that never wait.
std::vector<uint8_t> BusyLoopImage() {
    List loop;
    // 250 rounds of four instructions make the 1,000.
    for (int i = 0; i < 250; ++i) {
        loop.push_back({kro::OpSetAttackID, {uint32_t(i)}});
        loop.push_back({kro::OpPhysicAddParam, {0, 1, 0, Bits(0.001f)}});
        loop.push_back({kro::OpEffectPos, {Bits(1), Bits(2), Bits(3), 0x7}});
        loop.push_back({kro::OpActFlag, {3, uint32_t(i & 1)}});
    }
    return BuildImage({{"Busy", {}, {}, loop}});
}

// Measures the difference in the actor's own executed count over the timed loop, so the library's
// iteration count does not skew the rate.
void BM_InterpreterInstructions(benchmark::State& state) {
    CharaChain::Reset();
    std::vector<uint8_t> image = BusyLoopImage();
    std::unique_ptr<CKDScript> script(CKDScript::Create(image.data(), image.size()));
    CharaTask* actor = nullptr;
    struct Plain : CharaTask {
        Plain() : CharaTask(0, nullptr, nullptr, 0) {}
    };
    // Declared after image and script, so the actor is destroyed before the script it points to.
    auto owned = std::make_unique<Plain>();
    actor = owned.get();
    actor->AttachScript(script.get());
    actor->ChangeAction("Busy");
    // The first pass after the action change stays outside both the count and the timing.
    actor->RunScript();
    const uint64_t before = actor->GetExecutedCount();
    for (auto _ : state) actor->RunScript();
    const double executed = double(actor->GetExecutedCount() - before);
    state.counters["instructions/s"] = benchmark::Counter(executed, benchmark::Counter::kIsRate);
    state.counters["instructions/pass"] = executed / double(state.iterations());
}
BENCHMARK(BM_InterpreterInstructions);

// 512 actors that wait, jump, draw random actions, move and post events:
// one iteration is one frame of the whole field.
std::vector<uint8_t> FieldImage() {
    const ActionKey walk("Walk"), stand("Stand0");
    // A key takes two parameter words, the low one first.
    auto key = [](const ActionKey& k) {
        return std::vector<uint32_t>{k.Low(), k.High()};
    };
    auto cat = [](std::vector<uint32_t> a, std::vector<uint32_t> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each section's loop list waits and then names the other section as a next action, so actors
    // can keep moving between the two however many frames are run.
    return BuildImage({
        {"Stand0",
         {{kro::OpMotion, {0, 0, 0, 1}}, {kro::OpPhysicSetParam, {2, 0, 0, Bits(0)}}},
         {},
         {{kro::OpWaitCount, {3}}, {kro::OpNextActionRandSet, cat(key(walk), {3, 0})}}},
        {"Walk",
         {{kro::OpPhysicSetParam, {2, 0, 0, Bits(0.5f)}}, {kro::OpPhysicSetParam, {2, 1, 0, Bits(2)}}},
         {{kro::OpScreenShake, {1, Bits(1), Bits(1), 2}}},
         {{kro::OpWaitCount, {8}}, {kro::OpDirection, {2}}, {kro::OpNextActionSet, cat(key(stand), {0})}}},
    });
}

void BM_FieldFrame(benchmark::State& state) {
    CharaChain::Reset();
    ResetCharaEvents();
    // A fixed seed gives each run the same starting point for its random draws.
    RandomSeed(5);
    std::vector<uint8_t> image = FieldImage();
    std::unique_ptr<CKDScript> scripts[4];
    for (auto& s : scripts) s.reset(CKDScript::Create(image.data(), image.size()));
    struct Plain : CharaTask {
        Plain() : CharaTask(0, nullptr, nullptr, 0) {}
    };
    std::vector<std::unique_ptr<Plain>> actors;
    for (int i = 0; i < 512; ++i) {
        actors.push_back(std::make_unique<Plain>());
        // Actors share the four scripts in turn, 128 to each; actors 0, 4 and 8 use the first.
        actors.back()->AttachScript(scripts[i % 4].get());
        actors.back()->ChangeAction("Stand0");
    }
    // The tick and the event flush come once per frame, after all 512 actors have run, so a
    // frame's events from the whole field are flushed together.
    auto frame = [&actors] {
        for (auto& a : actors) {
            a->RunScript();
            a->CallActionHandler();
            a->StepVertical();
            a->StepHorizontal();
        }
        TickAllCharaTasks();
        FlushCharaEvents();
    };
    for (int i = 0; i < 120; ++i) frame();  // reach the steady state
    const uint64_t before = g_allocations.load();
    for (auto _ : state) frame();
    // Taken before the counters are filled in, because adding those may itself allocate.
    const uint64_t allocations = g_allocations.load() - before;
    state.counters["allocations/frame"] = double(allocations) / double(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Tests the total, not the average: one allocation in 1,000 frames shows as only 0.001 per
    // frame but still fails the run.
    if (allocations != 0) state.SkipWithError("the steady state allocates");
}
BENCHMARK(BM_FieldFrame);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
