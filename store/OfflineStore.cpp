#include "store/Store.h"

namespace plat::store {
namespace {

// Voice is asked for without first asking whether a user interface exists,
// so the offline store keeps one that never has anything captured.
class OfflineUser final : public IUser {
public:
    UserId GetSteamID() override { return 0; }
    void StartVoiceRecording() override {}
    void StopVoiceRecording() override {}
    VoiceResult GetAvailableVoice(uint32_t* compressedBytes) override {
        if (compressedBytes) *compressedBytes = 0;
        return VoiceResult::kNoData;
    }
    VoiceResult GetVoice(void*, uint32_t, uint32_t* written) override {
        if (written) *written = 0;
        return VoiceResult::kNoData;
    }
    VoiceResult DecompressVoice(const void*, uint32_t, void*, uint32_t, uint32_t* written, uint32_t) override {
        if (written) *written = 0;
        return VoiceResult::kNoData;
    }
};

class OfflineStore final : public StoreBackend {
public:
    bool Start() override {
        started_ = true;
        return true;
    }
    bool HasInterface() const override { return false; }
    void RunCallbacks() override { DispatchStoreCallbacks(0); }
    void Shutdown() override { started_ = false; }
    const char* Name() const override { return "offline"; }
    IUser* User() override { return &user_; }

private:
    bool started_ = false;
    OfflineUser user_;
};

}  // namespace

std::unique_ptr<StoreBackend> CreateOfflineStore() { return std::make_unique<OfflineStore>(); }

}  // namespace plat::store
