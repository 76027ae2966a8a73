// Lobby matching on the memory store: frames from SearchLobbies to join
// status 2 on both sides, for a player match and a rank match, and the time
// the whole handshake takes.
#include <benchmark/benchmark.h>

#include "tests/lobby/LobbyPair.h"

using namespace lobbytest;

namespace {

void BM_FramesToJoin(benchmark::State& state) {
    const int32_t kind = static_cast<int32_t>(state.range(0));
    uint64_t frames = 0, runs = 0;
    for (auto _ : state) {
        World w;
        Player& host = w.Add("host");
        Player& joiner = w.Add("joiner");
        kdcs::SteamLobbySettings s = Settings(kind);
        host.m->StartMatching();
        joiner.m->StartMatching();
        w.RunUntil([&] { return host.m->GetStartStatus() == 2 && joiner.m->GetStartStatus() == 2; });
        host.m->CreateLobby(&s);
        w.RunUntil([&] { return host.m->GetCreateStatus() == 2; });
        host.m->WaitForJoiner();
        const int start = w.frames;
        kdcs::SteamLobbySettings q = Settings(kind, 0, 0, 0, 0);
        joiner.m->SearchLobbies(&q);
        w.RunUntil([&] { return joiner.m->GetSearchStatus() >= 2; });
        joiner.m->JoinLobby(0, &q, nullptr);
        w.RunUntil([&] {
            if (host.m->GetJoinerStatus() == 2 && host.m->GetJoinStatus() == 0) host.m->JoinLobby(0, &s, nullptr);
            return host.m->GetJoinStatus() == 2 && joiner.m->GetJoinStatus() == 2;
        });
        frames += static_cast<uint64_t>(w.frames - start);
        ++runs;
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / static_cast<double>(runs));
}
BENCHMARK(BM_FramesToJoin)->Arg(1)->Arg(0)->ArgName("player1_rank0")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
