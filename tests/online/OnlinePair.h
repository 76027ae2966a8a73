// Two sides of a match on the store's memory backend: the host and the
// client, each with its own records, and the packets between them moved by
// a policy once a frame.
#pragma once

#include <functional>
#include <memory>

#include "online/GameNetwork.h"
#include "store/MemoryStore.h"
#include "tools/netplay/NetplaySide.h"

namespace onlinetest {

namespace ps = plat::store;
namespace kn = kdcs::net;

struct Pair {
    explicit Pair(uint32_t frameRate = 60) {
        a = net.AddUser("host");
        b = net.AddUser("client");
        hostId = net.IdOf("host");
        clientId = net.IdOf("client");
        host = std::make_unique<netplay::Side>(a, ps::MemoryNetwork::ScopeOf(a), frameRate, true);
        client = std::make_unique<netplay::Side>(b, ps::MemoryNetwork::ScopeOf(b), frameRate, true);
        // Record 0 is the host's player on both machines, record 1 the client's.
        host->Mode().menuDevice = 0, host->Mode().otherDevice = 1;
        client->Mode().menuDevice = 1, client->Mode().otherDevice = 0;
        host->NetInfo().peer.user = clientId;
        client->NetInfo().peer.user = hostId;
    }

    kn::GameNetwork& H() { return *host->Session(); }
    kn::GameNetwork& C() { return *client->Session(); }

    void Start(NetSessionKind kind, uint32_t roundTrip = 0) {
        host->Create(kind);
        client->Create(kind);
        battleSync[0] = battleSync[1] = false;
        H().StartHost(0, roundTrip);
        kn::PeerAddress h;
        h.user = hostId;
        C().StartClient(1, h);
    }

    // One frame on both sides, then what is in flight moves by the policy
    // (all of it by default).
    void Frame(uint32_t k = 0) {
        host->Frame(netplay::ScriptWord(11, 0, hostFrames()));
        client->Frame(netplay::ScriptWord(11, 1, clientFrames()));
        if (policy)
            policy(net, k);
        else
            net.DeliverAll();
    }
    uint32_t hostFrames() const { return host->exchangedFrames; }
    uint32_t clientFrames() const { return client->exchangedFrames; }

    // Runs until both sides are synchronised (set-up, ready, READY crossed).
    bool Synchronise(int maxFrames = 2000) {
        for (int k = 0; k < maxFrames; ++k) {
            // The screen is ready once the set-up is in force, and play
            // starts once: a second BeginBattleSync would restart the exchange.
            kn::GameNetwork* sides[2] = {&H(), &C()};
            for (int i = 0; i < 2; ++i)
                if (!battleSync[i] && sides[i]->IsSetupDone()) {
                    sides[i]->SetReady();
                    sides[i]->BeginBattleSync();
                    battleSync[i] = true;
                }
            if (H().IsSynchronised() && C().IsSynchronised()) return true;
            Frame(static_cast<uint32_t>(k));
        }
        return false;
    }

    // Frames until both ran n exchanged frames (or the bound passes).
    bool RunExchanged(uint32_t n, int maxFrames = 20000) {
        for (int k = 0; k < maxFrames; ++k) {
            if (hostFrames() >= n && clientFrames() >= n) return true;
            Frame(static_cast<uint32_t>(k));
        }
        return false;
    }

    ps::MemoryNetwork net;
    ps::StoreBackend* a = nullptr;
    ps::StoreBackend* b = nullptr;
    ps::UserId hostId = 0, clientId = 0;
    std::unique_ptr<netplay::Side> host, client;
    std::function<void(ps::MemoryNetwork&, uint32_t)> policy;
    bool battleSync[2] = {};
};

// A packet as the session's receive path would have made it.
inline kn::ReceivedPacket Packet(uint64_t from, std::initializer_list<uint8_t> bytes) {
    kn::ReceivedPacket r;
    r.from.user = from;
    r.from.port = kn::kSessionPort;
    size_t i = 0;
    for (uint8_t v : bytes) r.data[i++] = v;
    // The length field says how much arrived; the rest are zeros.
    r.size = bytes.size() >= 2 ? kn::GetU16(r.data.data()) : static_cast<uint32_t>(bytes.size());
    return r;
}

// The identifier of a flight's packet (0 for a short one).
inline uint16_t FlightId(const ps::MemoryNetwork::Flight& f) {
    return f.data.size() >= 4 ? static_cast<uint16_t>(f.data[2] | (f.data[3] << 8)) : 0;
}

}  // namespace onlinetest
