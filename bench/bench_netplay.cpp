// The lock-step session between two sides in one process over a loopback
// store that never allocates: time and heap allocations per frame, bytes
// and packets a second per peer at D 2, 5, 12 and 20 (the session's and,
// through a hub on 127.0.0.1, the sealed datagrams on the wire), stalls per
// 1000 frames at one-way delays of 0 to 300 ms, and what 10^5 hostile
// packets (the probe's --evil mutations and plain junk) leave behind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "bench/AllocationCounter.h"
#include "bench/BenchHub.h"
#include "engine/NextFPS.h"
#include "online/GameNetwork.h"
#include "tools/netplay/FaultyStore.h"
#include "tools/netplay/NetplaySide.h"

namespace ps = plat::store;
namespace kn = kdcs::net;

namespace {

// Two endpoints joined by fixed rings; a packet arrives delayFrames pumps
// after it was sent. Session requests are not raised: both accept all.
class LoopStore final : public ps::StoreBackend, public ps::INetworking {
public:
    static constexpr size_t kSlots = 512;
    LoopStore(ps::UserId me) : me_(me) {}
    LoopStore* peer = nullptr;
    uint32_t delayFrames = 0;

    bool Start() override { return true; }
    bool HasInterface() const override { return true; }
    void RunCallbacks() override { ++now_; }
    void Shutdown() override {}
    const char* Name() const override { return "loop"; }
    ps::INetworking* Networking() override { return this; }

    bool SendP2PPacket(ps::UserId, const void* data, uint32_t size, ps::P2PSend, int32_t channel) override {
        if (!peer || size == 0 || size > ps::kMaxP2PPacket) return false;
        return peer->Arrive(me_, data, size, channel, now_ + delayFrames);
    }
    bool IsP2PPacketAvailable(uint32_t* size, int32_t channel) override {
        const Slot* s = Front(channel);
        if (s) *size = s->size;
        return s != nullptr;
    }
    bool ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, ps::UserId* remote, int32_t channel) override {
        Slot* s = Front(channel);
        if (!s || s->size > capacity) return false;
        std::memcpy(dest, s->data.data(), s->size);
        *size = s->size;
        *remote = s->from;
        head_ = (head_ + 1) % kSlots;
        --count_;
        return true;
    }
    bool AcceptP2PSessionWithUser(ps::UserId) override { return true; }
    bool CloseP2PChannelWithUser(ps::UserId, int32_t) override { return true; }

private:
    struct Slot {
        ps::UserId from = 0;
        int32_t channel = 0;
        uint64_t due = 0;
        uint32_t size = 0;
        std::array<uint8_t, ps::kMaxP2PPacket> data;
    };
    bool Arrive(ps::UserId from, const void* data, uint32_t size, int32_t channel, uint64_t due) {
        if (count_ == kSlots) return true;  // lost, as a full inbox would
        Slot& s = slots_[(head_ + count_) % kSlots];
        s.from = from, s.channel = channel, s.due = due, s.size = size;
        std::memcpy(s.data.data(), data, size);
        ++count_;
        return true;
    }
    Slot* Front(int32_t channel) {
        if (count_ == 0) return nullptr;
        Slot& s = slots_[head_];
        return s.channel == channel && s.due <= now_ ? &s : nullptr;
    }

    ps::UserId me_;
    uint64_t now_ = 0;
    std::array<Slot, kSlots> slots_{};
    size_t head_ = 0, count_ = 0;
};

// The two sides of a character select's session over two stores: started,
// then framed until both are synchronised (wait, between frames, for a
// store whose packets take real time).
struct Sides {
    Sides(ps::StoreBackend* hostStore, ps::Scope hostScope, ps::UserId hostId, ps::StoreBackend* clientStore,
          ps::Scope clientScope, ps::UserId clientId)
        : host(std::make_unique<netplay::Side>(hostStore, hostScope, 60, true)),
          client(std::make_unique<netplay::Side>(clientStore, clientScope, 60, true)),
          hostId_(hostId) {
        host->Mode().menuDevice = 0, host->Mode().otherDevice = 1;
        client->Mode().menuDevice = 1, client->Mode().otherDevice = 0;
        // The host takes its CONNECT only from the peer matching agreed on.
        host->NetInfo().peer.user = clientId;
    }
    // False when the two did not reach lock-step within maxFrames.
    bool Start(uint32_t roundTrip, int maxFrames, const std::function<void()>& between = {}) {
        host->Create(NetSessionKind::kCharaSelect)->StartHost(0, roundTrip);
        kn::PeerAddress h;
        h.user = hostId_;
        client->Create(NetSessionKind::kCharaSelect)->StartClient(1, h);
        bool sync[2] = {};
        for (int k = 0; k < maxFrames && !(H().IsSynchronised() && C().IsSynchronised()); ++k, ++startFrames) {
            kn::GameNetwork* s[2] = {&H(), &C()};
            for (int i = 0; i < 2; ++i)
                if (!sync[i] && s[i]->IsSetupDone()) {
                    s[i]->SetReady();
                    s[i]->BeginBattleSync();
                    sync[i] = true;
                }
            Frame();
            if (between) between();
        }
        host->trail.reserve(1 << 16);
        client->trail.reserve(1 << 16);
        return H().IsSynchronised() && C().IsSynchronised();
    }
    kn::GameNetwork& H() { return *host->Session(); }
    kn::GameNetwork& C() { return *client->Session(); }
    void Frame() {
        host->Frame(netplay::ScriptWord(3, 0, host->exchangedFrames));
        client->Frame(netplay::ScriptWord(3, 1, client->exchangedFrames));
    }
    // Whether the rows both sides ran agree, frame by frame.
    bool TrailsAgree() const {
        const size_t n = std::min(host->trail.size(), client->trail.size());
        for (size_t i = 0; i < n; ++i)
            if (!host->trail[i].SameGame(client->trail[i])) return false;
        return n > 0;
    }
    // Forgets the rows both sides have run (no allocation).
    void DropAgreedRows() {
        const size_t n = std::min(host->trail.size(), client->trail.size());
        host->trail.erase(host->trail.begin(), host->trail.begin() + static_cast<std::ptrdiff_t>(n));
        client->trail.erase(client->trail.begin(), client->trail.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::unique_ptr<netplay::Side> host, client;
    // Frames from both sides' start (the last accept of the menus) until
    // both exchange their first frame of the character select.
    int startFrames = 0;

private:
    ps::UserId hostId_;
};

struct Match : Sides {
    explicit Match(uint32_t roundTrip, uint32_t delayFrames = 0) : Sides(&a, 0, 1, &b, 0, 2) {
        a.peer = &b, b.peer = &a;
        a.delayFrames = b.delayFrames = delayFrames;
        Start(roundTrip, 5000);
    }
    LoopStore a{1}, b{2};
};

void BM_LockStepFrame(benchmark::State& state) {
    const uint32_t roundTrips[] = {0, 80, 200, 400};  // D 2, 5, 12, 20
    Match m(roundTrips[state.range(0)]);
    // Long enough for every queue to have grown to its depth.
    for (int k = 0; k < 3000; ++k) m.Frame();
    const uint64_t bytes0 = m.H().Counters().bytesSent, packets0 = m.H().Counters().packetsSent;
    // Counted from inside the loop: starting and ending it is the
    // benchmark's affair.
    uint64_t allocs0 = 0, allocs1 = 0;
    uint64_t frames = 0, paused = 0;
    for (auto _ : state) {
        if (frames == 0) allocs0 = g_allocations.load();
        m.Frame();
        ++frames;
        allocs1 = g_allocations.load();
        if (m.host->trail.size() > (1u << 16) - 8) {
            // What the benchmark's own pause costs is not the frame's.
            const uint64_t a = g_allocations.load();
            state.PauseTiming();
            m.DropAgreedRows();
            state.ResumeTiming();
            paused += g_allocations.load() - a;
            allocs1 = g_allocations.load();
        }
    }
    const double f = static_cast<double>(frames);
    state.counters["D"] = m.H().BatchSize();
    state.counters["allocs_per_frame"] = static_cast<double>(allocs1 - allocs0 - paused) / f;
    // Game bytes (the session packets) a second per peer at 60 frames a second.
    state.counters["bytes_per_s"] = static_cast<double>(m.H().Counters().bytesSent - bytes0) / f * 60.0;
    state.counters["packets_per_s"] = static_cast<double>(m.H().Counters().packetsSent - packets0) / f * 60.0;
}
BENCHMARK(BM_LockStepFrame)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

// The online hand-over's cost: frames from the accept (both sessions
// started) to the character select's first exchanged frame, on loopback,
// at no delay and at a one-way 50 ms.
void BM_AcceptToFirstExchangedFrame(benchmark::State& state) {
    const uint32_t ms = static_cast<uint32_t>(state.range(0));
    int frames = 0;
    for (auto _ : state) {
        Match m(2 * ms, ms * 60 / 1000);
        frames = m.H().IsSynchronised() && m.C().IsSynchronised() ? m.startFrames : -1;
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_AcceptToFirstExchangedFrame)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// A one-way delay of ms milliseconds (frames at 60 a second), and the
// matching round trip for D and B.
void BM_StallsPerThousandFrames(benchmark::State& state) {
    const uint32_t ms = static_cast<uint32_t>(state.range(0));
    double stalls = 0;
    for (auto _ : state) {
        Match m(2 * ms, ms * 60 / 1000);
        const uint64_t s0 = m.host->stallFrames;
        for (int k = 0; k < 3000 && m.host->exchangedFrames < 1000; ++k) m.Frame();
        stalls = static_cast<double>(m.host->stallFrames - s0) * 1000.0 / std::max(1u, m.host->exchangedFrames);
    }
    state.counters["stalls_per_1000"] = stalls;
}
BENCHMARK(BM_StallsPerThousandFrames)->Arg(0)->Arg(50)->Arg(100)->Arg(150)->Arg(200)->Arg(300)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// 10^5 packets of junk, bad batches and stranger records into a
// synchronised host: the heap stays flat and the queues in their caps.
void BM_HostileFlood(benchmark::State& state) {
    Match m(80);
    for (int k = 0; k < 100; ++k) m.Frame();
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t a0 = g_allocations.load();
        for (uint32_t i = 0; i < 100000; ++i) {
            uint8_t p[64] = {};
            const uint16_t ids[] = {0, 13, 9, 5, 7, 24, 65535, 3};
            const uint16_t id = ids[i % 8];
            const uint16_t len = static_cast<uint16_t>(i % 5 == 0 ? 3 : 16 + 4 * (i % 7));
            p[0] = static_cast<uint8_t>(len), p[2] = static_cast<uint8_t>(id), p[3] = static_cast<uint8_t>(id >> 8);
            p[8] = static_cast<uint8_t>(i % 256);
            kn::PutU32(p + 4, i * 5);
            m.b.SendP2PPacket(1, p, len, ps::P2PSend::kUnreliable, 10000);
            if (i % 64 == 0) m.Frame();
        }
        allocs = g_allocations.load() - a0;
    }
    state.counters["allocs"] = static_cast<double>(allocs);
    state.counters["queue"] = static_cast<double>(m.H().Queue().size());
    state.counters["max_queue"] = m.H().Counters().maxQueue;
    state.counters["max_inputs_queue"] = m.H().Counters().maxInputsQueue;
    state.counters["disconnected"] = m.H().IsDisconnected();
}
BENCHMARK(BM_HostileFlood)->Unit(benchmark::kMillisecond)->Iterations(1);

// What one peer puts on the wire in lock-step, against what its session
// sends: two hub clients on 127.0.0.1 whose sessions run at the game's 60
// frames a second, real time, for four seconds. Wire bytes are the sealed
// datagrams the peer's tunnel sent (ENet's headers, acknowledgements and
// pings, the seal, the inner header, the packet); game bytes the session's
// packets (INPUTS, KEEP-ALIVE).
void BM_LockStepWire(benchmark::State& state) {
    const uint32_t roundTrips[] = {0, 80, 200, 400};  // D 2, 5, 12, 20
    for (auto _ : state) {
        BenchHub hub;
        auto a = hub.Client("host", 31), b = hub.Client("guest", 32);
        if (!a->HasInterface() || !b->HasInterface()) {
            state.SkipWithError("the hub took no login");
            return;
        }
        const ps::UserId ida = a->User()->GetSteamID(), idb = b->User()->GetSteamID();
        Sides m(a.get(), 31, ida, b.get(), 32, idb);
        if (!m.Start(roundTrips[state.range(0)], 600,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); })) {
            state.SkipWithError("no lock-step through the hub");
            return;
        }
        CNextFPS pacer;
        pacer.SetFps(60);
        for (int k = 0; k < 60; ++k) m.Frame(), pacer.Wait();
        const kn::NetCounters& c = m.H().Counters();
        const ps::SealCounters w0 = ps::HubSealCounters(a.get());
        const uint64_t bytes0 = c.bytesSent, packets0 = c.packetsSent, stalls0 = m.host->stallFrames;
        const auto t0 = std::chrono::steady_clock::now();
        constexpr int kFrames = 240;
        for (int k = 0; k < kFrames; ++k) m.Frame(), pacer.Wait();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const ps::SealCounters w1 = ps::HubSealCounters(a.get());
        const double wireBytes = static_cast<double>(w1.bytesOut - w0.bytesOut);
        const double wirePackets =
            static_cast<double>(w1.sentDirect + w1.sentRelayed - w0.sentDirect - w0.sentRelayed);
        state.counters["D"] = m.H().BatchSize();
        state.counters["game_bytes_per_s"] = static_cast<double>(c.bytesSent - bytes0) / seconds;
        state.counters["game_packets_per_s"] = static_cast<double>(c.packetsSent - packets0) / seconds;
        state.counters["wire_bytes_per_s"] = wireBytes / seconds;
        state.counters["wire_packets_per_s"] = wirePackets / seconds;
        state.counters["stalls_per_1000"] =
            static_cast<double>(m.host->stallFrames - stalls0) * 1000.0 / kFrames;
        state.counters["trails_agree"] = m.TrailsAgree();
        a->Shutdown();
        b->Shutdown();
    }
}
BENCHMARK(BM_LockStepWire)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10^5 packets of the probe's --evil mutations (INPUTS with n 0 and 255, a
// length off by four, first frame 10^9; 1-3 byte datagrams; identifiers 0,
// 13-24, 65535) from the synchronised guest, mixed into what it sends: the
// host's heap stays where it was, its queues in their caps, and the two
// trails equal.
void BM_EvilFlood(benchmark::State& state) {
    for (auto _ : state) {
        LoopStore a{1}, b{2};
        a.peer = &b, b.peer = &a;
        netplay::Faults faults;
        faults.evil = true;
        netplay::FaultyStore evil(&b, faults);
        Sides m(&a, 0, 1, &evil, 0, 2);
        m.Start(80, 5000);
        for (int k = 0; k < 200; ++k) m.Frame();
        const int64_t live0 = g_liveBytes.load();
        const uint64_t evil0 = evil.Counters().evil;
        uint64_t frames = 0;
        while (evil.Counters().evil - evil0 < 100000 && frames < 1000000) {
            m.Frame();
            ++frames;
            // The trails are the game's record, not the link's: keep them short.
            if (m.host->trail.size() > (1u << 15)) {
                if (!m.TrailsAgree()) break;
                m.DropAgreedRows();
            }
        }
        const bool agree = m.TrailsAgree();
        const kn::NetCounters& c = m.H().Counters();
        state.counters["evil_packets"] = static_cast<double>(evil.Counters().evil - evil0);
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["heap_growth_bytes"] = static_cast<double>(g_liveBytes.load() - live0);
        state.counters["queue"] = static_cast<double>(m.H().Queue().size());
        state.counters["max_queue"] = c.maxQueue;
        state.counters["inputs_queue"] = static_cast<double>(m.H().InputsQueue().size());
        state.counters["max_inputs_queue"] = c.maxInputsQueue;
        state.counters["dropped"] = static_cast<double>(c.inputsRejected + c.malformedDropped + c.unwantedDropped);
        state.counters["trails_agree"] = agree;
        state.counters["disconnected"] = m.H().IsDisconnected();
    }
}
BENCHMARK(BM_EvilFlood)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
