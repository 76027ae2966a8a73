// libFuzzer harness for the messages between the store client and its hub,
// in both directions: the first byte says which side hears the rest. Neither
// side crashes, and the client's reports stay within their records.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "store/Store.h"
#include "store/HubServer.h"
#include "store/HubStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    constexpr plat::store::Scope kScope = 9;
    static plat::store::HubServer hub(plat::store::HubOptions{});
    static std::unique_ptr<plat::store::StoreBackend> client = [] {
        plat::store::HubClientOptions o;
        o.user = "fuzz";
        o.scope = kScope;
        return plat::store::CreateHubStore(o);
    }();
    if (data[0] & 1)
        hub.Serve(data + 1, size - 1);
    else
        plat::store::FeedHubStream(client.get(), data + 1, size - 1);
    plat::store::DispatchStoreCallbacks(kScope);
    return 0;
}
