// The game's 53 achievements: every unlock by the local player is marked in
// the save data's flags and, for the 48 with a store name, set in the store.
#pragma once

#include <cstdint>

#include "records/UnlockRecord.h"
#include "store/Store.h"

namespace kdcs {

class KDCSInfo;

class SteamAchievement final : public IAchievement {
public:
    static constexpr int kCount = 53;
    static constexpr int kStoreNamed = 48;

    // Null members stand for the application's store, the game's mode info
    // and unlock record.
    explicit SteamAchievement(plat::store::StoreBackend* store = nullptr, KDCSInfo* mode = nullptr,
                              UnlockRecord* record = nullptr);

    // The store name of an achievement; null for the local-only ones.
    static const char* StoreName(int n);

    void UnlockByEvent(int storyChara, int player) override;       // a story cleared
    void UnlockByClearKind(int difficulty, int player) override;   // an arcade run cleared
    void UnlockByWins(int total, int player) override;             // a survival record
    void UnlockByTime(uint32_t frames, int player) override;       // a time-attack record
    void UnlockByCount(int wins, int player) override;             // ranked online wins
    void UnlockByPercent(float percent, int player) override;      // gallery progress
    void Unlock(int n, int player) override;
    void Update() override;

    // The secret-unlock conditions that include an achievement; none until
    // the options install it.
    using ConditionHook = void (*)(int achievement);
    static void SetUnlockConditionHook(ConditionHook hook);

    int32_t UpdateState() const { return state_; }
    int32_t Changed() const { return changed_; }
    int32_t PendingCount() const { return pending_; }
    bool IsNew(int n) const { return n >= 0 && n < kCount && entries_[n].fresh; }

private:
    struct Entry {
        int32_t player = 0;
        uint8_t fresh = 0;
    };

    plat::store::StoreBackend* store_;
    KDCSInfo* mode_;
    UnlockRecord* record_;
    int32_t changed_ = 0;
    int32_t state_ = 0;
    Entry entries_[kCount];
    int32_t pending_ = 0;
    int32_t pendingPlayers_[kCount] = {};
    int32_t pendingNumbers_[kCount] = {};
    int32_t dirty_ = 0;
};

}  // namespace kdcs
