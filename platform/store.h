// The store layer: start-up, per-frame callbacks and shut-down of the online
// store client. The offline backend starts, reports that no store interface
// is there, and every caller takes its offline path.
#pragma once

#include <memory>

namespace plat::store {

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
