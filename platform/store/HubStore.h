// The store client that talks to a hub: an I/O thread keeps the connection,
// and the game's thread reads what it left in fixed inboxes and caches.
#pragma once

#include <memory>
#include <string>

#include "platform/store.h"

namespace plat::store {

struct HubClientOptions {
    std::string hub = "127.0.0.1:28900";  // host:port
    std::string user;                      // the name to log in with
    std::string voiceCapture;              // a WAV file the recording reads at wall-clock pace
    // The player's key lives here ("store_<name>.key"), and so does the hub
    // key pinned at first contact when hubKey does not name one (hex).
    std::string keyDir = "save";
    std::string hubKey;
    Scope scope = 0;
};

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
};
SealCounters HubSealCounters(StoreBackend* hubStore);

// The store the environment names: KD_STORE_HUB (host:port, default
// 127.0.0.1:28900; "off" for the offline store), KD_STORE_USER (the name;
// without one the offline store), KD_STORE_HUB_KEY and KD_VOICE_CAPTURE. A
// hub client appends its channel counters to the file KD_NET_STATS names as
// it shuts down.
std::unique_ptr<StoreBackend> CreateStoreFromEnvironment();

}  // namespace plat::store
