/*
 * Turns play results into numbered achievements. The UnlockBy methods pick numbers from tables and
 * thresholds and pass them to Unlock, which marks the save flag, calls the hook, tells the store
 * when the number has a store name, and leaves a fresh entry. Update gathers fresh entries into
 * the pending list and moves one step per call through a three-state cycle, which empties the list
 * at its end.
 */
#include "online/SteamAchievement.h"

#include "app/Application.h"
#include "records/ModeInfo.h"

namespace kdcs {

namespace {

// The position is the achievement number used in the Unlock calls, so an entry moved here would
// unlock the wrong one in the store.
const char* const kNames[SteamAchievement::kStoreNamed] = {
    "ACHIEVEMENT_ACH_SECRET_FA",        "ACHIEVEMENT_ACH_OMAKE_HE",          "ACHIEVEMENT_ACH_OMAKE_SO",
    "ACHIEVEMENT_ACH_SECRET_AS",        "ACHIEVEMENT_ACH_SECRET_DA",         "ACHIEVEMENT_ACH_OMAKE_WI",
    "ACHIEVEMENT_ACH_SECRET_YU",        "ACHIEVEMENT_ACH_SECRET_HE",         "ACHIEVEMENT_ACH_SECRET_WI",
    "ACHIEVEMENT_ACH_SECRET_CA",        "ACHIEVEMENT_ACH_SECRET_OD",         "ACHIEVEMENT_ACH_SECRET_SO",
    "ACHIEVEMENT_ACH_SECRET_HI",        "ACHIEVEMENT_ACH_SECRET_DN",         "ACHIEVEMENT_ACH_SECRET_DW",
    "ACHIEVEMENT_ACH_REVERSAL_WIN",     "ACHIEVEMENT_ACH_PERFECT_HERO",      "ACHIEVEMENT_ACH_COLOR",
    "ACHIEVEMENT_ACH_STORY_MAIN_HE",    "ACHIEVEMENT_ACH_STORY_MAIN_YU",     "ACHIEVEMENT_ACH_STORY_MAIN_SO",
    "ACHIEVEMENT_ACH_STORY_MAIN_AS",    "ACHIEVEMENT_ACH_STORY_MAIN_HI",     "ACHIEVEMENT_ACH_STORY_MAIN_WI",
    "ACHIEVEMENT_ACH_STORY_MAIN_CA",    "ACHIEVEMENT_ACH_STORY_MAIN_DW",     "ACHIEVEMENT_ACH_STORY_MAIN_DA",
    "ACHIEVEMENT_ACH_STORY_MAIN_FA",    "ACHIEVEMENT_ACH_STORY_MAIN_DN",     "ACHIEVEMENT_ACH_STORY_MAIN_OD",
    "ACHIEVEMENT_ACH_ARCADE_NORMAL",    "ACHIEVEMENT_ACH_ARCADE_HARD",       "ACHIEVEMENT_ACH_ARCADE_VERYHARD",
    "ACHIEVEMENT_ACH_ARCADE_NOCONTINUE", "ACHIEVEMENT_ACH_SURVIVAL_BRONZE",  "ACHIEVEMENT_ACH_SURVIVAL_SILVER",
    "ACHIEVEMENT_ACH_SURVIVAL_GOLD",    "ACHIEVEMENT_ACH_TIMEATTACK_BRONZE", "ACHIEVEMENT_ACH_TIMEATTACK_SILVER",
    "ACHIEVEMENT_ACH_TIMEATTACK_GOLD",  "ACHIEVEMENT_ACH_ONLINE_JOIN",       "ACHIEVEMENT_ACH_ONLINE_BRONZE",
    "ACHIEVEMENT_ACH_ONLINE_SILVER",    "ACHIEVEMENT_ACH_ONLINE_GOLD",       "ACHIEVEMENT_ACH_GALLERY_025",
    "ACHIEVEMENT_ACH_GALLERY_050",      "ACHIEVEMENT_ACH_GALLERY_075",       "ACHIEVEMENT_ACH_GALLERY_100",
};

// Story character -> its story achievement (-1: none).
constexpr int kStoryAchievement[15] = {19, 22, 20, 23, 21, 27, 26, 24, -1, 25, 28, -1, 29, 18, -1};

SteamAchievement::ConditionHook g_conditionHook = nullptr;

}  // namespace

void SteamAchievement::SetUnlockConditionHook(ConditionHook hook) { g_conditionHook = hook; }

SteamAchievement::SteamAchievement(plat::store::StoreBackend* store, KDCSInfo* mode, UnlockRecord* record)
    : store_(store), mode_(mode), record_(record) {}

const char* SteamAchievement::StoreName(int n) { return n >= 0 && n < kStoreNamed ? kNames[n] : nullptr; }

// Characters outside the table or marked -1 unlock nothing; character 13 gives achievement 18.
void SteamAchievement::UnlockByEvent(int storyChara, int player) {
    if (storyChara >= 0 && storyChara < 15 && kStoryAchievement[storyChara] >= 0)
        Unlock(kStoryAchievement[storyChara], player);
}

// Levels add up: difficulty 3 unlocks 30, 31 and 50, and difficulty 4 unlocks 30, 31, 32 and 51.
// The sum 47 + difficulty gives 49 to 51, past the 48 store names, so those stay local.
void SteamAchievement::UnlockByClearKind(int difficulty, int player) {
    Unlock(30, player);
    if (difficulty == 3 || difficulty == 4) Unlock(31, player);
    if (difficulty == 4) Unlock(32, player);
    if (difficulty >= 2 && difficulty <= 4) Unlock(47 + difficulty, player);
}

void SteamAchievement::UnlockByWins(int total, int player) {
    if (total > 9) Unlock(34, player);
    if (total >= 20) Unlock(35, player);
    if (total >= 30) Unlock(36, player);
}

// Fewer frames earn more: 25000 unlocks 37 and 38 but not 39.
void SteamAchievement::UnlockByTime(uint32_t frames, int player) {
    if (frames <= 36000) Unlock(37, player);
    if (frames <= 28800) Unlock(38, player);
    if (frames <= 21600) Unlock(39, player);
}

void SteamAchievement::UnlockByCount(int wins, int player) {
    Unlock(40, player);
    if (wins > 9) Unlock(41, player);
    if (wins >= 30) Unlock(42, player);
    if (wins >= 60) Unlock(43, player);
}

void SteamAchievement::UnlockByPercent(float percent, int player) {
    if (percent >= 25.0f) Unlock(44, player);
    if (percent >= 50.0f) Unlock(45, player);
    if (percent >= 75.0f) Unlock(46, player);
    if (percent >= 100.0f) Unlock(47, player);
}

// Nothing happens unless the player is the current menu device and the number lies in 0 to 52.
// There is no test for an earlier unlock, so a repeat goes through every step again and is fresh
// once more.
void SteamAchievement::Unlock(int n, int player) {
    const KDCSInfo& mode = mode_ ? *mode_ : GetKDCSInfo();
    if (player != mode.menuDevice || n < 0 || n >= kCount) return;
    (record_ ? *record_ : GetUnlockRecord()).SetAchievementFlag(n);
    if (g_conditionHook) g_conditionHook(n);
    plat::store::StoreBackend* store = store_ ? store_ : GetApplicationStore();
    if (const char* name = StoreName(n))
        if (plat::store::IUserStats* stats = store ? store->UserStats() : nullptr) {
            // In Steamworks, setting an achievement changes the local copy only, so the stats are
            // stored at once to send it.
            stats->SetAchievement(name);
            stats->StoreStats();
        }
    entries_[n].player = player;
    entries_[n].fresh = 1;
    dirty_ = 1;
}

void SteamAchievement::Update() {
    const int32_t before = state_;
    switch (state_) {
    case 0:
        // Unlocks made in state 1 or 2 wait, with dirty_ set, until state 0 comes round. Two
        // unlocks of one number before that share an entry and give one pending item.
        if (dirty_) {
            for (int n = 0; n < kCount; ++n)
                if (entries_[n].fresh && pending_ < kCount) {
                    pendingPlayers_[pending_] = entries_[n].player;
                    pendingNumbers_[pending_] = n;
                    ++pending_;
                    entries_[n].fresh = 0;
                }
            dirty_ = 0;
            if (pending_ > 0) state_ = 1;
        }
        break;
    case 1: state_ = 2; break;
    default:
        pending_ = 0;
        state_ = 0;
        break;
    }
    // After one unlock, three calls go 0 to 1, 1 to 2 and 2 to 0, each setting changed_; a fourth
    // with nothing new clears it.
    changed_ = state_ != before ? 1 : 0;
}

}  // namespace kdcs
