// The store client that talks to a hub: an I/O thread keeps the connection,
// and the game's thread reads what it left in fixed inboxes and caches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/Store.h"

namespace plat::store {

// What the test network does to each sealed datagram leaving, decided by
// the seed and the datagram's own header, so that a run can be repeated.
struct NetImpairment {
    double loss = 0, duplicate = 0;      // 0..1
    uint32_t delayMs = 0, jitterMs = 0;  // a way: delay ± jitter
    uint64_t seed = 0;
    // From KD_NET_LOSS, KD_NET_DUP, KD_NET_DELAY_MS, KD_NET_JITTER_MS, KD_NET_SEED.
    static NetImpairment FromEnvironment();
    bool Any() const { return loss > 0 || duplicate > 0 || delayMs > 0 || jitterMs > 0; }
};

struct HubClientOptions {
    std::string hub = "127.0.0.1:28900";  // host:port
    std::string user;                      // the name to log in with
    std::string voiceCapture;              // a WAV file the recording reads at wall-clock pace
    // The player's key lives here ("store_<name>.key"), and so does the hub
    // key pinned at first contact when hubKey does not name one (hex).
    std::string keyDir = "save";
    std::string hubKey;
    Scope scope = 0;
    // Peer packets: ENet over the sealed tunnel (direct, or through the hub
    // when the direct path does not answer or relay is set), or, with
    // hubStream, carried by the hub's own connection without ENet.
    bool relay = false;
    bool hubStream = false;
    NetImpairment net;  // the test network under ENet
    // A logged-in client with nothing else to send says it is still there
    // this often, well inside the hub's idle deadline (90 s by default).
    int keepAliveMs = 20000;
    // Tests: sees each sealed datagram sent on the direct path and may change
    // it or add more (a network that misbehaves); all are sent in order.
    std::function<void(std::vector<std::vector<uint8_t>>& datagrams)> directTap;
};

// relay, hubStream and net from KD_STORE_RELAY=1, KD_STORE_CHANNELS=hub and
// the KD_NET_* settings.
void ApplyNetEnvironment(HubClientOptions* options);

// Start succeeds at once; the interfaces appear once the hub took the login.
std::unique_ptr<StoreBackend> CreateHubStore(const HubClientOptions& options);

// Hands bytes to a hub client as if its hub had sent them (fuzzing); false
// when they would have cost the connection.
bool FeedHubStream(StoreBackend* hubStore, const uint8_t* data, size_t size);

// What a hub client threw away of its peers' sealed datagrams: not from the
// user the hub named or not to this one (forged), failing their tag or their
// inner header (bad seal), seen before (replayed), and peer keys the hub's
// signature did not cover. Zeros for another backend.
struct SealCounters {
    uint32_t forged = 0, badSeal = 0, replayed = 0, badPeerKeys = 0;
    // Of the direct channels: datagrams on the UDP path from users no hub
    // vouched for, and where the sealed datagrams went and came from.
    uint64_t unknown = 0, sentDirect = 0, sentRelayed = 0, receivedDirect = 0, receivedRelayed = 0;
    uint64_t bytesOut = 0;  // sealed datagram bytes sent by the tunnel
    uint64_t pausedDrops = 0;  // tunnel datagrams left to ENet's resends while the game read slowly
};
SealCounters HubSealCounters(StoreBackend* hubStore);

// The store the environment names: KD_STORE_HUB (host:port, default
// 127.0.0.1:28900; "off" for the offline store), KD_STORE_USER (the name;
// without one the offline store), KD_STORE_HUB_KEY, KD_VOICE_CAPTURE and
// what ApplyNetEnvironment reads. A hub client appends its channel counters
// to the file KD_NET_STATS names as it shuts down.
std::unique_ptr<StoreBackend> CreateStoreFromEnvironment();

}  // namespace plat::store
