// Voice chat: payloads through the playback ring (two-part writes, pausing
// when caught up, resuming, a full queue), and a tone from one player heard
// in the other's offline mix through the lobby voice channel.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/lobby/LobbyPair.h"

namespace {

using namespace lobbytest;
using kdcs::SteamLobbySettings;

std::vector<int16_t> Tone(double hz, double seconds, uint32_t rate) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / rate));
    return s;
}

// The power of one frequency in a mono signal.
double Goertzel(const std::vector<int16_t>& x, double hz, double rate) {
    const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int16_t v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Compressed payloads of a captured tone, as the store hands them out.
std::vector<std::vector<uint8_t>> Payloads(ps::MemoryNetwork& net, Player& p, double seconds) {
    const auto tone = Tone(440, seconds, 12000);
    net.Capture(p.id, tone.data(), tone.size());
    std::vector<std::vector<uint8_t>> out;
    for (int k = 0; k < 1000; ++k) {
        if (!p.voice->Poll()) continue;
        std::vector<uint8_t> b(1024);
        const uint32_t n = p.voice->TakeCaptured(b.data(), 1024);
        if (n == 0) break;
        b.resize(n);
        out.push_back(b);
    }
    return out;
}

TEST(Voice, PayloadsWrapTheRingPauseWhenCaughtUpAndResume) {
    ps::MemoryNetwork net;
    Player p(net, "talker");
    kdcs::net::SteamVoice& v = *p.voice;
    ASSERT_EQ(1, v.StartVoice(p.id));
    EXPECT_EQ(0, v.StartVoice(p.id)) << "a second start changes nothing";
    ASSERT_TRUE(v.IsPlaybackOpen());
    const auto payloads = Payloads(net, p, 3.0);
    ASSERT_GE(payloads.size(), 4u);

    // Without mixing the cursors stand still: the data runs round the end.
    for (const auto& b : payloads) v.DecodeAndPlay(b.data(), static_cast<uint32_t>(b.size()));
    EXPECT_GE(v.Count().twoPartWrites, 1u) << "3 s of voice do not fit the 2 s ring in one part";
    EXPECT_LT(v.WritePosition(), kdcs::net::SteamVoice::kBufferBytes);
    EXPECT_TRUE(v.Buffer().IsPlaying());

    // Mixing until the play cursor reaches the end of the data: paused.
    std::vector<int16_t> out(735 * 2);
    for (int k = 0; k < 400 && v.Buffer().IsPlaying(); ++k) {
        p.sound.Device()->Render(out.data(), 735);
        v.Poll();
    }
    EXPECT_FALSE(v.Buffer().IsPlaying()) << "playback caught up with the voice";
    EXPECT_GE(v.Count().pauses, 1u);
    // The next payload starts it again.
    v.ReceivePacket(static_cast<uint32_t>(payloads[0].size()), payloads[0].data());
    for (int k = 0; k < 3; ++k) v.Poll();
    EXPECT_TRUE(v.Buffer().IsPlaying());

    // A lost buffer is restored, and the payload that found it lost is dropped.
    v.Buffer().Raw()->SimulateLoss();
    const uint64_t decoded = v.Count().decoded;
    v.DecodeAndPlay(payloads[1].data(), static_cast<uint32_t>(payloads[1].size()));
    EXPECT_EQ(decoded, v.Count().decoded);
    EXPECT_EQ(1u, v.Count().lostWrites);
    EXPECT_FALSE(v.Buffer().Raw()->IsLost());
    v.DecodeAndPlay(payloads[2].data(), static_cast<uint32_t>(payloads[2].size()));
    EXPECT_EQ(decoded + 1, v.Count().decoded);
    EXPECT_TRUE(v.Buffer().IsPlaying());
}

// After the data ran round the end, the buffer's write cursor just ahead of
// the play cursor lies behind the data still to play: taking it as the
// larger position would overwrite that data.
TEST(Voice, AfterAWrapTheWriteCursorBehindTheDataIsNotTaken) {
    ps::MemoryNetwork net;
    Player p(net, "talker");
    kdcs::net::SteamVoice& v = *p.voice;
    ASSERT_EQ(1, v.StartVoice(p.id));
    const auto payloads = Payloads(net, p, 4.0);
    size_t k = 0;
    for (uint32_t before = 0; k < payloads.size(); ++k) {
        before = v.WritePosition();
        v.DecodeAndPlay(payloads[k].data(), static_cast<uint32_t>(payloads[k].size()));
        if (v.WritePosition() < before) break;
    }
    ASSERT_LT(k + 1, payloads.size()) << "the data never ran round the end";
    ASSERT_TRUE(v.Wrapped());
    const uint32_t wrappedAt = v.WritePosition();
    // Play on to well past the write position, still short of the end.
    std::vector<int16_t> out(735 * 2);
    uint32_t play = 0, write = 0;
    const uint32_t target = wrappedAt + (kdcs::net::SteamVoice::kBufferBytes - wrappedAt) / 2;
    for (int f = 0; f < 400 && play < target; ++f) {
        p.sound.Device()->Render(out.data(), 735);
        v.Buffer().Raw()->GetCurrentPosition(&play, &write);
    }
    ASSERT_GE(play, target);
    ASSERT_GT(write, wrappedAt) << "the cursor is larger than the write position";
    const uint64_t bytes = v.Count().decodedBytes;
    v.DecodeAndPlay(payloads[k + 1].data(), static_cast<uint32_t>(payloads[k + 1].size()));
    ASSERT_GT(v.Count().decodedBytes, bytes);
    EXPECT_EQ((wrappedAt + (v.Count().decodedBytes - bytes)) % kdcs::net::SteamVoice::kBufferBytes, v.WritePosition())
        << "the payload follows the data still to play";
}

TEST(Voice, AFullQueueAndOversizedPayloadsDrop) {
    ps::MemoryNetwork net;
    Player p(net, "talker");
    kdcs::net::SteamVoice& v = *p.voice;
    uint8_t bytes[1025] = {1};
    v.ReceivePacket(10, bytes);
    EXPECT_EQ(0u, v.Queued()) << "nothing is queued while idle";
    v.StartVoice(p.id);
    for (int i = 0; i < 256; ++i) v.ReceivePacket(10, bytes);
    EXPECT_EQ(256u, v.Queued());
    v.ReceivePacket(10, bytes);
    EXPECT_EQ(256u, v.Queued());
    EXPECT_EQ(1u, v.Count().dropped);
    ASSERT_TRUE(v.PopReceived());
    v.ReceivePacket(1025, bytes);
    EXPECT_EQ(255u, v.Queued()) << "more than 1024 bytes";
    // A destination smaller than the capture keeps the data.
    const auto tone = Tone(440, 0.5, 12000);
    net.Capture(p.id, tone.data(), tone.size());
    ASSERT_TRUE(v.Poll());
    uint8_t small[4];
    EXPECT_EQ(0u, v.TakeCaptured(small, sizeof small));
    uint8_t big[1024];
    EXPECT_GT(v.TakeCaptured(big, sizeof big), 0u);
    v.Stop();
    EXPECT_FALSE(v.IsActive());
    EXPECT_FALSE(v.IsPlaybackOpen());
}

TEST(Voice, TheJoinerHearsTheHostsToneThroughTheLobbyChannel) {
    World w;
    Player& host = w.Add("host");
    Player& joiner = w.Add("joiner");
    for (Player* p : {&host, &joiner}) p->info.voiceChat = 1;
    SteamLobbySettings s = Settings(1, 2, 2, 1, 1);
    ASSERT_TRUE(HostAndFind(w, host, joiner, s));
    SteamLobbySettings mine = Settings(1, 0, 0, 0, 0);
    joiner.m->JoinLobby(0, &mine, nullptr);
    ASSERT_TRUE(w.RunUntil([&] { return host.m->GetJoinerStatus() == 2; }));
    host.m->JoinLobby(0, &s, nullptr);
    ASSERT_TRUE(w.RunUntil([&] { return host.m->GetJoinStatus() == 2 && joiner.m->GetJoinStatus() == 2; }));
    // After the battle, the voice channel opens again with the result channel.
    host.m->OpenResultChannel();
    joiner.m->OpenResultChannel();
    ASSERT_TRUE(w.RunUntil([&] {
        return host.m->VoiceChannel().GetState() == km::LobbyVoiceChannel::kTalking &&
               joiner.m->VoiceChannel().GetState() == km::LobbyVoiceChannel::kTalking;
    }));
    const auto tone = Tone(440, 2.0, 12000);
    w.net.Capture(host.id, tone.data(), tone.size());
    std::vector<int16_t> heard;
    std::vector<int16_t> out(735 * 2);
    for (int k = 0; k < 200; ++k) {
        w.Frame();
        joiner.sound.Device()->Render(out.data(), 735);
        for (size_t i = 0; i < out.size(); i += 2) heard.push_back(out[i]);
    }
    EXPECT_GT(host.m->VoiceChannel().Count().voiceSent, 0u);
    EXPECT_GT(joiner.voice->Count().decoded, 0u);
    const double at440 = Goertzel(heard, 440, 44100);
    EXPECT_GT(at440, 20 * Goertzel(heard, 300, 44100));
    EXPECT_GT(at440, 20 * Goertzel(heard, 600, 44100));
    EXPECT_GT(at440, 0.0);
}

}  // namespace
