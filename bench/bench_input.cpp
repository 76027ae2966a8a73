// The command matcher per frame: twelve records each stepped with new input
// and asked every built-in command and stick predicate, as a battle frame
// with all records in use would.
#include <benchmark/benchmark.h>

#include <vector>

#include "input/GameInputHistory.h"
#include "input/GameInputTimeline.h"

namespace {

using Predicate = bool (*)(const CGameInput&, const IFighterInputView&);
constexpr Predicate kPredicates[] = {
    IsCommand236,   IsCommand214,   IsCommand623,        IsCommand2369,       IsCommand2147,
    IsCommand23623, IsCommand21421, IsCommand2362369,    IsCommand41236,      IsCommand63214,
    IsCommandNDU,   IsChargeDownUp40, IsChargeBackForward45, IsDoubleTapForward, IsDoubleTapBack,
    ArePressedTogetherAB, ArePressedTogetherAC, ArePressedTogetherBD,
};

std::vector<uint32_t> Script() {
    std::vector<uint32_t> masks;
    ParseTimeline("5x3 2x2 3x2 6Ax2 5x2 6 5 6x3 4x2 1x2 2x3 3 6 9x2 8 7 4x40 6B 5x4 2x30 8D 5 4 2 6 8 5x2",
                  &masks, nullptr);
    return masks;
}

void BM_MatcherFrame12Records(benchmark::State& state) {
    const std::vector<uint32_t> masks = Script();
    CGameInput records[12];
    std::vector<TimelineFighter> fighters;
    for (int i = 0; i < 12; ++i) fighters.emplace_back(i % 2, (i / 2) % 2, i % 3 == 0);
    size_t frame = 0;
    int fired = 0;
    for (auto _ : state) {
        const uint32_t mask = masks[frame++ % masks.size()];
        for (int i = 0; i < 12; ++i) {
            StepRecord(records[i], fighters[i], mask, true);
            for (Predicate p : kPredicates) fired += p(records[i], fighters[i]) ? 1 : 0;
            fired += CountStickRotations(records[i], 12);
        }
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * 12);
    state.counters["records"] = 12;
}
BENCHMARK(BM_MatcherFrame12Records);

// The matcher alone on a full history that never completes the command, the
// longest walk it makes.
void BM_MatchCommandWorstCase(benchmark::State& state) {
    CGameInput record;
    TimelineFighter fighter(1, 1);
    for (int i = 0; i < 96; ++i) StepRecord(record, fighter, i % 2 ? InputBit(InputBits::Left) : 0, false);
    const CommandElement never[] = {{CommandKind::Forward, 200, 0}, {CommandKind::End, 0, 0}};
    for (auto _ : state) benchmark::DoNotOptimize(MatchCommand(record, fighter, never));
}
BENCHMARK(BM_MatchCommandWorstCase);

}  // namespace
BENCHMARK_MAIN();
