// Online play installed in the game: the network-play info's matching object
// is the lobby matching network, with the voice chat and the achievements.
#include <gtest/gtest.h>

#include "app/GameServices.h"
#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "records/UnlockRecord.h"
#include "frontend/options/AchievementGroups.h"
#include "online/OnlineModules.h"
#include "online/SteamAchievement.h"
#include "online/SteamMatchingNetwork.h"
#include "online/SteamVoice.h"

namespace {

TEST(OnlineModules, InstallMatchingVoiceAndAchievements) {
    RegisterOnlineModules();
    kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
    auto* m = dynamic_cast<kdcs::match::SteamMatchingNetwork*>(info.Matching());
    ASSERT_NE(nullptr, m);
    EXPECT_NE(nullptr, dynamic_cast<kdcs::net::SteamVoice*>(info.voice));
    auto* a = dynamic_cast<kdcs::SteamAchievement*>(kdcs::GetKDCSInfo().achievements);
    ASSERT_NE(nullptr, a);
    // Without a store the matching network still starts, and searches fail at once.
    m->StartMatching();
    m->Update();
    EXPECT_EQ(2, m->GetStartStatus());
    kdcs::SteamLobbySettings q;
    m->SearchLobbies(&q);
    EXPECT_EQ(3, m->GetSearchStatus());
    // An unlock completes the hidden items' groups it finishes: a normal
    // arcade clear (30 and 49) gives the first group's secret, not the one
    // that also needs a clear without a continue (49 and 33).
    UnlockRecord& record = GetUnlockRecord();
    record.Reset();
    a->UnlockByClearKind(2, kdcs::GetKDCSInfo().menuDevice);
    EXPECT_EQ(1, record.Secret(kdcs::kFirstGroupSecret));
    EXPECT_EQ(0, record.Secret(kdcs::kFirstGroupSecret + 10));
    a->Unlock(33, kdcs::GetKDCSInfo().menuDevice);
    EXPECT_EQ(1, record.Secret(kdcs::kFirstGroupSecret + 10));
    record.Reset();
    // The per-frame poll of the achievements goes through the online services.
    a->Unlock(16, kdcs::GetKDCSInfo().menuDevice);
    GetOnlineServices().UpdateAchievements();
    EXPECT_EQ(1, a->UpdateState());
    GetOnlineServices().LeaveLobby();
    EXPECT_EQ(0, m->Command());
    EXPECT_EQ(0, m->GetStartStatus());
}

}  // namespace
