/*
 * A store backend that starts successfully but reports no interface, so callers can run without an
 * online store.
 */
#include "platform/store.h"

namespace plat::store {
namespace {

class OfflineStore final : public StoreBackend {
public:
    bool Start() override {
        started_ = true;
        return true;
    }
    bool HasInterface() const override { return false; }
    // Queued reports are still delivered, so listeners work the same way without an interface.
    void RunCallbacks() override { DispatchStoreCallbacks(); }
    void Shutdown() override { started_ = false; }
    const char* Name() const override { return "offline"; }

private:
    bool started_ = false;
};

}  // namespace

std::unique_ptr<StoreBackend> CreateOfflineStore() { return std::make_unique<OfflineStore>(); }

}  // namespace plat::store
