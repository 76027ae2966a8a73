/*
 * Checks that an online match borrows the global game rules and gives them back, how a player's id
 * is looked up, and what the matching interface answers by default. OverrideOptions keeps the
 * user's rules and puts the match's in their place until ApplyOptions, Reset or ResetAll returns
 * them. The options are global, so the fixture sets them anew before each test.
 */
#include <gtest/gtest.h>

#include "app/Application.h"
#include "store/MemoryStore.h"

#include <memory>

#include "records/GameOptions.h"
#include "app/NetInfo.h"

namespace {

using kdcs::IMatchingNetwork;
using kdcs::net::KDCSNetInfo;

class NetInfoTest : public ::testing::Test {
protected:
    // The values 3, 4 and 1 differ from those the matches put in their place, so a rule that is
    // not given back shows.
    void SetUp() override {
        GetGameOptions().SetDefaults();
        GetGameOptions().rules.timerSpeed = 3;
        GetGameOptions().rules.versusRounds = 4;
        GetGameOptions().rules.ruleSwitch = 1;
    }
    const GameRules& Rules() const { return GetGameOptions().rules; }
    KDCSNetInfo net;
};

TEST_F(NetInfoTest, OverrideOnceAndApply) {
    net.ApplyOptions();  // no override yet: nothing
    EXPECT_EQ(3, Rules().timerSpeed);
    net.OverrideOptions(0, 1, 0);
    EXPECT_TRUE(net.IsOnline());
    EXPECT_EQ(1, Rules().timerSpeed);
    EXPECT_EQ(0, Rules().versusRounds);
    net.OverrideOptions(2, 2, 1);  // while online: changes nothing
    EXPECT_EQ(1, Rules().timerSpeed);
    net.ApplyOptions();
    EXPECT_FALSE(net.IsOnline());
    EXPECT_EQ(3, Rules().timerSpeed);
    EXPECT_EQ(4, Rules().versusRounds);
    EXPECT_EQ(1, Rules().ruleSwitch);
}

TEST_F(NetInfoTest, ResetNeverLeavesTheMatchRules) {
    // Both passes use the same object, so an override has to work again after Reset.
    for (bool all : {false, true}) {
        net.OverrideOptions(0, 0, 0);
        net.result[0] = 5;
        if (all) net.ResetAll();
        else net.Reset();
        EXPECT_FALSE(net.IsOnline());
        EXPECT_EQ(3, Rules().timerSpeed) << (all ? "ResetAll" : "Reset");
        EXPECT_EQ(4, Rules().versusRounds);
        EXPECT_EQ(1, Rules().ruleSwitch);
        EXPECT_EQ(0, net.result[0]);
        // The saved copy ends at its own reset value 2, not the user's 3, so the rules must be put
        // back before the copy is reset.
        EXPECT_EQ(2, net.savedRules.timerSpeed);
    }
    EXPECT_EQ(1, net.playerFlags[31]);
    net.steamIds[1] = 42;
    EXPECT_EQ(42u, net.GetSteamIdOfPlayer(1));
    EXPECT_EQ(0u, net.GetSteamIdOfPlayer(2)) << "no third player";
}

TEST_F(NetInfoTest, OwnIdComesFromTheStoresUser) {
    net.joinFriendId = 99;
    // Index -1 asks for the local user; the 99 is there to catch an answer taken from
    // joinFriendId.
    EXPECT_EQ(0u, net.GetSteamIdOfPlayer(-1)) << "no store";
    plat::store::MemoryNetwork store;
    plat::store::StoreBackend* me = store.AddUser("me");
    SetApplicationStore(me);
    EXPECT_EQ(me->User()->GetSteamID(), net.GetSteamIdOfPlayer(-1)) << "the user's own id, not the inviting friend's";
    // The store is a local of this test, so the global pointer to its user is cleared before it
    // goes.
    SetApplicationStore(nullptr);
}

TEST(MatchingNetworkTest, DefaultBodies) {
    std::unique_ptr<IMatchingNetwork> m = std::make_unique<IMatchingNetwork>();
    int (IMatchingNetwork::*const pending[])() = {
        &IMatchingNetwork::GetStartStatus,         &IMatchingNetwork::GetCreateStatus,
        &IMatchingNetwork::GetSearchStatus,        &IMatchingNetwork::GetJoinerStatus,
        &IMatchingNetwork::GetJoinStatus,          &IMatchingNetwork::GetResultChannelStatus,
        &IMatchingNetwork::GetResultSendStatus,    &IMatchingNetwork::GetRankResultStatus,
        &IMatchingNetwork::GetResultEndStatus,     &IMatchingNetwork::GetRankUploadStatus,
        &IMatchingNetwork::GetRegisterStatus,      &IMatchingNetwork::GetHostInfoStatus};
    for (auto op : pending) EXPECT_EQ(2, (m.get()->*op)());
    // The slots after them answer as their own table says.
    EXPECT_EQ(1, m->GetPeerResultFlag());
    EXPECT_EQ(0, m->GetPeerResultChoice());
    EXPECT_EQ(1, m->IsIdle());
    EXPECT_EQ(0, m->IsConnectionLost());
    EXPECT_EQ(-1, m->GetLobbyPing(0));
    EXPECT_EQ(1, m->SendResultChoice(1, 2, 3));
    EXPECT_EQ(nullptr, m->GetJoinerInfo());
}

}  // namespace
