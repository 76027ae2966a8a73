// The store layer through a hub on 127.0.0.1: round trips of a small datagram
// and a reliable message, wire bytes per game byte, lobbies and messages per
// second with 64 clients, and memory after floods of forged input.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchHub.h"
#include "store/Store.h"
#include "store/HubServer.h"
#include "store/HubStore.h"
#include "store/HubWire.h"
#include "store/PeerInbox.h"
#include "store/PeerTunnel.h"
#include "store/SealedDatagram.h"

namespace ps = plat::store;
using Clock = std::chrono::steady_clock;

namespace {

long ResidentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

bool ReadOne(ps::INetworking* net, int32_t channel, std::vector<uint8_t>& buf, ps::UserId* from) {
    uint32_t n = 0;
    return net->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &n, from, channel);
}

void RoundTrip(benchmark::State& state, uint32_t size, ps::P2PSend type, int32_t channel) {
    BenchHub hub;
    auto a = hub.Client("a", 1), b = hub.Client("b", 2);
    const ps::UserId ida = a->User()->GetSteamID(), idb = b->User()->GetSteamID();
    a->Networking()->AcceptP2PSessionWithUser(idb);
    b->Networking()->AcceptP2PSessionWithUser(ida);
    std::vector<uint8_t> msg(size, 0x5A), buf(ps::kMaxP2PPacket);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        a->Networking()->SendP2PPacket(idb, msg.data(), size, type, channel);
        ps::UserId from = 0;
        while (!ReadOne(b->Networking(), channel, buf, &from)) std::this_thread::yield();
        b->Networking()->SendP2PPacket(ida, buf.data(), size, type, channel);
        while (!ReadOne(a->Networking(), channel, buf, &from)) std::this_thread::yield();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}

void BM_RoundTripDatagram20(benchmark::State& state) { RoundTrip(state, 20, ps::P2PSend::kUnreliable, 10000); }
void BM_RoundTripReliable64(benchmark::State& state) { RoundTrip(state, 64, ps::P2PSend::kReliable, 1000); }

// Bytes on the hub's wire, both hops, for one game packet of the size carried
// by the hub's stream (KD_STORE_CHANNELS=hub): the
// message header and receiver, then the sealed datagram (its header, the
// port and incarnation inside, the packet and the tag). Sealing is timed too.
void BM_WireBytesPerGameByte(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> inner(ps::kInnerHeaderBytes + size, 1);
    ps::WriteInnerHeader({10000, 0}, inner.data());
    std::vector<uint8_t> sealed(inner.size() + ps::kSealOverhead);
    const ps::SessionKey key{};
    ps::SealHeader h;
    h.sender = 1, h.receiver = 2;
    size_t wireBytes = 0;
    for (auto _ : state) {
        ++h.counter;
        const size_t n = ps::SealDatagram(h, key, inner.data(), inner.size(), sealed.data(), sealed.size());
        ps::wire::Writer up(ps::wire::kPeerPacket, 0);
        up.U64(2);
        up.Bytes(sealed.data(), n);
        wireBytes = up.Finish().size() * 2;
        benchmark::DoNotOptimize(wireBytes);
    }
    state.counters["wire_per_game_byte"] = static_cast<double>(wireBytes) / static_cast<double>(size);
}

// The same over the direct path, measured: the sealed datagram bytes one
// side sent (ENet's header and command, the seal, the inner header, the
// packet; ENet's pings between) per byte of game datagrams, one at a time.
void BM_DirectWireBytesPerGameByte(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    BenchHub hub;
    auto a = hub.Client("a", 1), b = hub.Client("b", 2);
    const ps::UserId ida = a->User()->GetSteamID(), idb = b->User()->GetSteamID();
    b->Networking()->AcceptP2PSessionWithUser(ida);
    std::vector<uint8_t> msg(size, 0x5A), buf(ps::kMaxP2PPacket);
    ps::UserId from = 0;
    a->Networking()->SendP2PPacket(idb, msg.data(), size, ps::P2PSend::kReliable, 1000);
    while (!ReadOne(b->Networking(), 1000, buf, &from)) std::this_thread::yield();
    const uint64_t before = ps::HubSealCounters(a.get()).bytesOut;
    uint64_t game = 0;
    for (auto _ : state) {
        a->Networking()->SendP2PPacket(idb, msg.data(), size, ps::P2PSend::kUnreliable, 10000);
        while (!ReadOne(b->Networking(), 10000, buf, &from)) std::this_thread::yield();
        game += size;
    }
    const uint64_t wire = ps::HubSealCounters(a.get()).bytesOut - before;
    state.counters["wire_per_game_byte"] = game ? static_cast<double>(wire) / static_cast<double>(game) : 0;
}

void BM_HubLobbiesAndMessages64Clients(benchmark::State& state) {
    BenchHub hub;
    std::vector<std::unique_ptr<ps::StoreBackend>> clients;
    for (int i = 0; i < 64; ++i) clients.push_back(hub.Client("c" + std::to_string(i), static_cast<ps::Scope>(100 + i)));
    const ps::UserId first = clients[0]->User()->GetSteamID();
    size_t lobbies = 0, messages = 0;
    const uint8_t hello[16] = {};
    std::vector<uint8_t> buf(ps::kMaxP2PPacket);
    for (auto _ : state) {
        std::vector<ps::CallHandle> calls;
        for (auto& c : clients) calls.push_back(c->Matchmaking()->CreateLobby(ps::LobbyType::kPublic, 2));
        for (size_t i = 1; i < clients.size(); ++i)
            clients[i]->Networking()->SendP2PPacket(first, hello, sizeof hello, ps::P2PSend::kUnreliable, 10000);
        // Answers and packets are in once every client heard back.
        for (size_t i = 0; i < clients.size(); ++i) {
            ps::StoreCallResult<ps::LobbyCreated> r;
            bool done = false;
            ps::SetCurrentScope(static_cast<ps::Scope>(100 + i));
            r.Set(calls[i], [&](const ps::LobbyCreated&, bool) { done = true; });
            ps::SetCurrentScope(0);
            while (!done) clients[i]->RunCallbacks();
        }
        lobbies += clients.size();
        clients[0]->RunCallbacks();
        for (size_t i = 1; i < clients.size(); ++i) clients[0]->Networking()->AcceptP2PSessionWithUser(clients[i]->User()->GetSteamID());
        ps::UserId from = 0;
        while (ReadOne(clients[0]->Networking(), 10000, buf, &from)) ++messages;
    }
    state.counters["lobbies_per_s"] = benchmark::Counter(static_cast<double>(lobbies), benchmark::Counter::kIsRate);
    state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
    for (auto& c : clients) c->Shutdown();
}

// Resident memory before and after 10^5 forged peer packets and 10^4 bad hub
// messages: the difference stays flat. The forged packets reach a hub client
// as its hub would pass them on: sealed datagrams of a sender it holds no
// key for (they wait, a bounded number), then of the wrong receiver. A peer
// tunnel takes forged datagrams too: of an unknown sender, failing their tag
// under a known one's key, and replays.
struct BenchSink final : ps::PeerTunnel::Sink {
    void Relay(ps::UserId, std::vector<uint8_t>) override {}
    bool Backlogged(ps::UserId) override { return false; }
    void Received(ps::UserId, const uint8_t*, size_t) override {}
    void Lost(ps::UserId) override {}
};

void BM_MemoryAfterForgedInput(benchmark::State& state) {
    BenchSink sink;
    ps::PeerTunnel tunnel(sink, {}, true);
    tunnel.Open(0);
    tunnel.SetSelf(1);
    ps::SessionKeys keys;
    keys.receive.fill(3);
    tunnel.AddPeer(2, keys, 0, 0, 0);
    ps::PeerInbox inbox(7);
    ps::HubServer hub(ps::HubOptions{});
    ps::HubClientOptions o;
    o.user = "bench";
    o.scope = 8;
    std::unique_ptr<ps::StoreBackend> client = ps::CreateHubStore(o);
    std::vector<uint8_t> junk(300);
    std::vector<uint8_t> sealed(64 + ps::kSealOverhead);
    long before = 0, after = 0;
    for (auto _ : state) {
        before = ResidentKiB();
        for (uint32_t i = 0; i < 100000; ++i) {
            junk[0] = static_cast<uint8_t>(i);
            inbox.Arrive(0, 10001, i, junk.data(), 300, i);       // no sender, no game port
            inbox.Arrive(1 + i % 7, 10000, 0, junk.data(), 0, i);  // empty
            ps::SealHeader h;
            h.sender = 5 + i % 3, h.receiver = i % 2, h.counter = i;
            const size_t n = ps::SealDatagram(h, ps::SessionKey{}, junk.data(), 64, sealed.data(), sealed.size());
            ps::wire::Writer m(ps::wire::kPeerPacket, 0);
            m.U64(h.sender);
            m.Bytes(sealed.data(), n);
            const auto& bytes = m.Finish();
            ps::FeedHubStream(client.get(), bytes.data(), bytes.size());
            ps::SealHeader t;
            t.kind = ps::kKindTunnel, t.sender = i % 2 ? 2 : 9, t.receiver = 1, t.counter = i / 4;
            const size_t k = ps::SealDatagram(t, ps::SessionKey{}, junk.data(), 64, sealed.data(), sealed.size());
            tunnel.FromRelay(t.sender, sealed.data(), k, i);
            if (i % 1000 == 0) tunnel.Pump(i);
        }
        for (uint32_t i = 0; i < 10000; ++i) {
            junk[0] = static_cast<uint8_t>(i);
            junk[3] = static_cast<uint8_t>(i >> 8);
            hub.Serve(junk.data(), junk.size());
        }
        ps::DispatchStoreCallbacks(7);
        ps::DispatchStoreCallbacks(8);
        after = ResidentKiB();
    }
    state.counters["rss_growth_kib"] = static_cast<double>(after - before);
    const ps::TunnelCounters c = tunnel.Counters();
    state.counters["tunnel_refused"] = static_cast<double>(c.unknown + c.badSeal + c.replayed);
}

}  // namespace

BENCHMARK(BM_RoundTripDatagram20)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripReliable64)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WireBytesPerGameByte)->Arg(20)->Arg(96)->Arg(1030);
BENCHMARK(BM_DirectWireBytesPerGameByte)->Arg(20)->Arg(96)->Arg(1030)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubLobbiesAndMessages64Clients)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryAfterForgedInput)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
