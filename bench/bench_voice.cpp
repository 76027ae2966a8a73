// Voice chat: encoding and decoding of one payload (and how many times real
// time that is), and the voice bytes a second one peer sends through the
// lobby voice channel while talking.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tests/lobby/LobbyPair.h"

using namespace lobbytest;

namespace {

// Both measurements feed on this 440 Hz sine at 12000 samples a second, handed to the memory
// network's Capture in place of a microphone. The first runs it through one user's GetVoice and
// DecompressVoice and sets the audio that comes out against the time spent. The second takes two
// players through a lobby join until the host's voice channel is talking, then adds up what the
// host sends during 120 frames.
std::vector<int16_t> Tone(double seconds) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * 12000));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 12000.0));
    return s;
}

void BM_VoiceEncodeDecodePayload(benchmark::State& state) {
    ps::MemoryNetwork net;
    Player p(net, "talker");
    p.voice->StartVoice(p.id);
    ps::IUser* user = p.store->User();
    const auto tone = Tone(0.2);
    std::vector<uint8_t> payload(1024);
    std::vector<uint8_t> pcm(22000);
    uint64_t audioSamples = 0;
    for (auto _ : state) {
        // The 0.2 s tone (2400 samples) is handed in on each pass, so Capture is part of the
        // measured time.
        net.Capture(p.id, tone.data(), tone.size());
        uint32_t n = 0, out = 0;
        user->GetVoice(payload.data(), 1024, &n);
        user->DecompressVoice(payload.data(), n, pcm.data(), 22000, &out, 11000);
        // DecompressVoice counts bytes of 16-bit samples: 4400 bytes are 2200 samples, or 0.2 s at
        // the 11000 a second asked for.
        audioSamples += out / 2;
        benchmark::DoNotOptimize(out);
    }
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(audioSamples) / 11000.0);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(audioSamples) / 11000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceEncodeDecodePayload)->Unit(benchmark::kMicrosecond);

void BM_LobbyVoiceBytesPerSecond(benchmark::State& state) {
    uint64_t bytes = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World w;
        Player& host = w.Add("host");
        Player& joiner = w.Add("joiner");
        host.info.voiceChat = joiner.info.voiceChat = 1;
        kdcs::SteamLobbySettings s = Settings(1, 2, 2, 1, 1);
        HostAndFind(w, host, joiner, s);
        joiner.m->JoinLobby(0, &s, nullptr);
        // The host joins only once it sees the joiner's status at 2.
        w.RunUntil([&] { return host.m->GetJoinerStatus() == 2; });
        host.m->JoinLobby(0, &s, nullptr);
        w.RunUntil([&] { return host.m->GetJoinStatus() == 2 && joiner.m->GetJoinStatus() == 2; });
        host.m->OpenResultChannel();
        joiner.m->OpenResultChannel();
        w.RunUntil([&] { return host.m->VoiceChannel().GetState() == km::LobbyVoiceChannel::kTalking; });
        const auto tone = Tone(2.0);
        w.net.Capture(host.id, tone.data(), tone.size());
        state.ResumeTiming();
        // Hooked in after the set-up, so the join traffic is not counted.
        w.tap = [&](const ps::MemoryNetwork::Flight& f) {
            if (f.channel == km::kLobbyVoicePort && f.from == host.id) bytes += f.data.size();
        };
        for (int k = 0; k < 120; ++k) w.Frame();
        frames += 120;
    }
    // A frame stands for 1/60 s whatever the machine's speed: three iterations make 360 frames, so
    // 24000 bytes would read as 4000 a second.
    state.counters["bytes_per_s"] = benchmark::Counter(static_cast<double>(bytes) * 60.0 / static_cast<double>(frames));
}
BENCHMARK(BM_LobbyVoiceBytesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
