// The store layer: start-up, per-frame callbacks and shut-down of the online
// store client. The offline backend starts, reports that no store interface
// is there, and every caller takes its offline path.
#pragma once

#include <cstdint>
#include <memory>

namespace plat::store {

// What the store reports to the game; delivered from RunCallbacks on the
// thread that runs it.
class IStoreListener {
public:
    virtual ~IStoreListener() = default;
    // A friend invited the player to a lobby (callback 333).
    virtual void OnGameLobbyJoinRequested(uint64_t /*friendId*/, uint64_t /*lobbyId*/) {}
    // The store overlay opened or closed (callback 331).
    virtual void OnGameOverlayActivated(bool /*active*/) {}
};

// Listeners registered once each; a listener must be removed before it is
// destroyed.
void AddStoreListener(IStoreListener* listener);
void RemoveStoreListener(IStoreListener* listener);
// Queues a report for the next RunCallbacks of any backend.
void PostLobbyJoinRequested(uint64_t friendId, uint64_t lobbyId);
void PostOverlayActivated(bool active);
// Delivers what was queued, in order; backends call it from RunCallbacks.
void DispatchStoreCallbacks();

class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    // True when the store layer runs (with or without an interface).
    virtual bool Start() = 0;
    // True when a store interface (lobbies, peers, stats) is reachable.
    virtual bool HasInterface() const = 0;
    virtual void RunCallbacks() = 0;
    virtual void Shutdown() = 0;
    virtual const char* Name() const = 0;
};

std::unique_ptr<StoreBackend> CreateOfflineStore();

}  // namespace plat::store
