// Two players matched through lobbies on the memory store: the handshake of
// each match kind, refusal, strangers, invitations, a lossy network, the
// result channel and the ranking exchange.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "app/BattleState.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "online/MatchPackets.h"
#include "online/SteamAchievement.h"
#include "platform/Calendar.h"
#include "tests/lobby/LobbyPair.h"

namespace {

using namespace lobbytest;
using kdcs::SteamLobbySettings;

// Brings a host and a joiner to join status 2 on both sides; the ids seen on
// port 1000 are collected.
struct Match {
    // Builds both players in one world and records the id of every flight the tap sees on the
    // match port, in order. The tap captures this, so a Match has to stay where it was built.
    // Anything sent on that port after the join is recorded as well.
    explicit Match(int32_t kind) : host(w.Add("host")), joiner(w.Add("joiner")), hostSettings(Settings(kind)) {
        w.tap = [this](const ps::MemoryNetwork::Flight& f) {
            if (f.channel == km::kMatchPort) seen.push_back(FlightId(f));
        };
    }
    bool Find() { return HostAndFind(w, host, joiner, hostSettings); }
    // Plays the handshake from both ends. True means that both sides got past join status 1, not
    // that they were joined: a refusal ends at 3 and 4 and also returns true, so callers check the
    // statuses themselves.
    bool Join(bool accept = true) {
        std::vector<SteamLobbySettings> list;
        // Index 0 below is the host's lobby only because exactly one lobby is listed; with any
        // other number the helper gives up.
        if (joiner.m->GetLobbyList(&list) != 1) return false;
        SteamLobbySettings mine = Settings(hostSettings.matchKind, 0, 0, 0, 0);
        joiner.m->JoinLobby(0, &mine, nullptr);
        // The host can answer only after it has recorded the request, which joiner status 2
        // reports. Answering sooner would leave it no joiner to accept or refuse.
        if (!w.RunUntil([&] { return host.m->GetJoinerStatus() == 2; })) return false;
        host.m->JoinLobby(accept ? 0 : -1, &hostSettings, nullptr);
        // The sockets are looked at each time the condition runs, before its result is returned,
        // so the moment at which a side first shows status 2 is covered too. Looking after the
        // wait would miss a socket that closed late.
        return w.RunUntil([&] {
            for (Player* p : {&host, &joiner})
                if (p->m->GetJoinStatus() == 2 && p->m->SocketsBusy()) busyAtJoin = true;
            return host.m->GetJoinStatus() >= 2 && joiner.m->GetJoinStatus() >= 2;
        });
    }
    // Has to be declared before host and joiner: members are initialised in declaration order, and
    // both references come from w.Add. The world must also keep its players at fixed addresses
    // while more are added.
    World w;
    Player& host;
    Player& joiner;
    SteamLobbySettings hostSettings;
    std::vector<uint16_t> seen;
    bool busyAtJoin = false;  // a side saw join status 2 with a socket still open
};

TEST(Matching, PlayerAndRankMatchReachJoinStatusTwoAfterTheSocketsClosed) {
    // The expected ids on the match port for each kind. Kind 1, the player match, ends after 13
    // and 14; kind 0, the rank match, goes on with 15 and 7.
    struct Case {
        int32_t kind;
        std::vector<uint16_t> packets;
    } cases[] = {{1, {13, 14}}, {0, {13, 14, 15, 7}}};
    for (const Case& c : cases) {
        Match m(c.kind);
        ASSERT_TRUE(m.Find()) << "kind " << c.kind;
        EXPECT_EQ(2, m.joiner.m->GetSearchStatus());
        EXPECT_EQ(2, m.joiner.m->Probe().Rounds()) << "two ping rounds";
        EXPECT_EQ(2, m.joiner.m->Probe().ProbeState());
        ASSERT_TRUE(m.Join()) << "kind " << c.kind;
        EXPECT_EQ(2, m.host.m->GetJoinStatus());
        EXPECT_EQ(2, m.joiner.m->GetJoinStatus());
        // The two sides rest at different commands after the same join status: 12 for the side
        // that hosted, 19 for the side that joined.
        EXPECT_EQ(12, m.host.m->Command());
        EXPECT_EQ(19, m.joiner.m->Command());
        // The whole sequence is compared, so a repeated, additional or reordered match packet
        // fails here as well as a lost one.
        EXPECT_EQ(c.packets, m.seen) << "kind " << c.kind;
        EXPECT_FALSE(m.busyAtJoin) << "join status 2 only once the matching sockets are closed";
        EXPECT_EQ(m.joiner.id, m.host.info.peer.user);
        EXPECT_EQ(m.host.id, m.joiner.info.peer.user);
        EXPECT_EQ(m.joiner.id, m.host.info.steamIds[0]);
        EXPECT_EQ(m.host.id, m.joiner.info.steamIds[0]);
        EXPECT_EQ(m.joiner.id, m.host.m->GetJoinerInfo()->steamId);
        // The host left at two members, so nobody else can enter.
        EXPECT_EQ(km::kNoLobby, m.host.m->LobbyId());
        // The lobby may outlive the host's leaving while the joiner is still in it. Each lobby
        // that remains must be closed to others and must not list the host; if none remains, the
        // loop has nothing to check.
        for (const auto& [id, lobby] : m.w.net.World().Lobbies()) {
            EXPECT_FALSE(lobby.joinable);
            EXPECT_EQ(0, std::count(lobby.members.begin(), lobby.members.end(), m.host.id));
        }
        // A newcomer searching for the same kind checks the result from outside. Status 3 is the
        // search that ended with nothing found, where 2 would mean a lobby was listed.
        Player& third = m.w.Add("third");
        third.m->StartMatching();
        m.w.RunUntil([&] { return third.m->GetStartStatus() == 2; });
        SteamLobbySettings q = Settings(c.kind, 0, 0, 0, 0);
        third.m->SearchLobbies(&q);
        ASSERT_TRUE(m.w.RunUntil([&] { return third.m->GetSearchStatus() >= 2; }));
        EXPECT_EQ(3, third.m->GetSearchStatus()) << "no lobby is left to find";
    }
}

TEST(Matching, ThreeHostsGetThreeProbesARoundForTwoRounds) {
    World w;
    std::vector<Player*> hosts;
    // The pointers are used after further calls to Add, which relies on the world not moving its
    // players.
    for (const char* n : {"h1", "h2", "h3"}) hosts.push_back(&w.Add(n));
    Player& joiner = w.Add("joiner");
    for (Player* p : hosts) p->m->StartMatching();
    joiner.m->StartMatching();
    w.RunUntil([&] { return joiner.m->GetStartStatus() == 2; });
    SteamLobbySettings s = Settings(1);
    for (Player* p : hosts) p->m->CreateLobby(&s);
    // All three lobbies must exist before the search starts, or the joiner would list fewer and
    // send fewer probes.
    ASSERT_TRUE(w.RunUntil([&] {
        return std::all_of(hosts.begin(), hosts.end(), [](Player* p) { return p->m->GetCreateStatus() == 2; });
    }));
    SteamLobbySettings q = Settings(1, 0, 0, 0, 0);
    joiner.m->SearchLobbies(&q);
    ASSERT_TRUE(w.RunUntil([&] { return joiner.m->GetSearchStatus() >= 2; }));
    EXPECT_EQ(3, joiner.m->GetLobbyList(nullptr));
    // Three hosts times two rounds gives 6 when no probe is lost and none has to be sent again.
    EXPECT_EQ(6u, joiner.m->Probe().ProbesSent());
    EXPECT_EQ(2, joiner.m->Probe().Rounds());
    // The table has entries 0 to 2, so 2 is the last real one. A value below 200 shows a measured
    // ping, because 200 is also what an index outside the table returns.
    EXPECT_LT(joiner.m->GetLobbyPing(2), 200);
    EXPECT_EQ(200, joiner.m->GetLobbyPing(3)) << "outside the table";
    EXPECT_EQ(200, joiner.m->GetLobbyPing(-1));
}

TEST(Matching, TheJoinerGreetsEvery120FramesUntilTheHostAnswers) {
    Match m(1);
    // Both sides ask for voice chat before the match is made; the test depends on the voice
    // channel opening along with the result channel.
    m.host.info.voiceChat = m.joiner.info.voiceChat = 1;
    ASSERT_TRUE(m.Find());
    ASSERT_TRUE(m.Join());
    // The host hears no greeting on its voice port.
    m.w.policy = [&](ps::MemoryNetwork& net) {
        // Counts down because dropping a flight shifts those behind it. The test i-- > 0 also ends
        // at once when nothing is in flight, without wrapping the unsigned index.
        for (size_t i = net.InFlight(); i-- > 0;)
            if (net.At(i).channel == km::kLobbyVoicePort && net.At(i).to == m.host.id && FlightId(net.At(i)) == km::kGreeting)
                net.Drop(i);
        // The policy delivers what it has left, so the joiner's other traffic and the host's
        // packets still arrive while the greetings vanish.
        net.DeliverAll();
    };
    m.host.m->OpenResultChannel();
    m.joiner.m->OpenResultChannel();
    ASSERT_TRUE(m.w.RunUntil([&] { return m.joiner.m->VoiceChannel().IsOpen(); }));
    m.w.Frame();
    EXPECT_EQ(1u, m.joiner.m->VoiceChannel().Count().greetingsSent) << "at once";
    // 240 frames hold two intervals of 120, so the count goes from 1 to 3. The state stays at
    // sending, since no answer can come from a host that heard nothing.
    for (int k = 0; k < 240; ++k) m.w.Frame();
    EXPECT_EQ(3u, m.joiner.m->VoiceChannel().Count().greetingsSent) << "then every 120 frames";
    EXPECT_EQ(km::LobbyVoiceChannel::kSendGreeting, m.joiner.m->VoiceChannel().GetState());
    // Voice that comes before the greeting goes to the voice chat at once.
    kdcs::net::OutPacket voice(km::kVoice, kdcs::net::kVoiceSize);
    // Offset 4 is the first byte after the header, which holds the length at 0 and the id at 2.
    kdcs::net::PutU16(&voice.bytes[4], 10);
    // Taken before sending, so that the later check measures this one packet and not what was
    // queued earlier.
    const uint64_t queued = m.host.voice->Count().queued;
    // Sent through the joiner's networking directly, because its voice channel is still greeting
    // and is not yet in its talking state.
    ASSERT_TRUE(m.joiner.store->Networking()->SendP2PPacket(m.host.id, voice.bytes.data(), voice.length,
                                                            ps::P2PSend::kUnreliable, km::kLobbyVoicePort));
    m.w.Frame();
    m.w.Frame();
    // The voice packet is passed on but does not stand in for the greeting: the host's channel
    // keeps waiting for one.
    EXPECT_EQ(km::LobbyVoiceChannel::kWaitGreeting, m.host.m->VoiceChannel().GetState());
    EXPECT_EQ(queued + 1, m.host.voice->Count().queued);
    // Once the host hears it, both talk.
    m.w.policy = nullptr;
    // The next greeting is at most one interval of 120 frames away, so a limit of 200 leaves room
    // for it and the host's answer.
    ASSERT_TRUE(m.w.RunUntil([&] {
        return m.joiner.m->VoiceChannel().GetState() == km::LobbyVoiceChannel::kTalking &&
               m.host.m->VoiceChannel().GetState() == km::LobbyVoiceChannel::kTalking;
    }, 200));
}

TEST(Matching, CreateLobbyWaitsForTheStartAndAPendingRequestIsNotSentTwice) {
    World w;
    Player& host = w.Add("host");
    // The two differ in both kind and rounds, so the lobby's data show which of them reached the
    // store. The values 3 and 0 read below are those of the second.
    SteamLobbySettings first = Settings(1, 2), second = Settings(0, 3);
    EXPECT_EQ(0, host.m->CreateLobby(&first)) << "the start status, before the start";
    w.Frame();
    EXPECT_TRUE(w.net.World().Lobbies().empty());
    host.m->StartMatching();
    ASSERT_TRUE(w.RunUntil([&] { return host.m->GetStartStatus() == 2; }));
    // 1 is the pending status. The second call returns it too and replaces the settings of the
    // request under way, which is why one lobby exists afterwards and not two.
    EXPECT_EQ(1, host.m->CreateLobby(&first));
    EXPECT_EQ(1, host.m->CreateLobby(&second)) << "still pending: only the settings change";
    ASSERT_TRUE(w.RunUntil([&] { return host.m->GetCreateStatus() == 2; }));
    ASSERT_EQ(1u, w.net.World().Lobbies().size());
    const auto& lobby = w.net.World().Lobbies().begin()->second;
    EXPECT_EQ("3", lobby.data.at("PROPERTY_SETTING_ROUND"));
    EXPECT_EQ("0", lobby.data.at("PROPERTY_MATCH_TYPE"));
    EXPECT_EQ(ps::LobbyType::kInvisible, lobby.type) << "a rank match's lobby is found by search only";
}

TEST(Matching, ALobbyThatTurnsTheJoinerAwayFailsTheJoinAtOnce) {
    // The joiner's list is filled first and the lobby is changed afterwards, so the joiner acts on
    // an entry that is out of date. One pass takes the lobby away, the other leaves it in place
    // but closed.
    for (bool gone : {false, true}) {
        Match m(1);
        ASSERT_TRUE(m.Find());
        std::vector<SteamLobbySettings> list;
        ASSERT_EQ(1, m.joiner.m->GetLobbyList(&list));
        ps::StoreWorld& world = m.w.net.World();
        // Both changes are made on the store's world directly, so the host's matching object takes
        // no part and goes on waiting.
        if (gone)
            world.LeaveLobby(m.host.id, list[0].lobbyId);
        else
            ASSERT_TRUE(world.SetLobbyJoinable(m.host.id, list[0].lobbyId, false));
        SteamLobbySettings mine = Settings(1, 0, 0, 0, 0);
        m.joiner.m->JoinLobby(0, &mine, nullptr);
        // Far sooner than the 5 s a stream without a host would take.
        ASSERT_TRUE(m.w.RunUntil([&] { return m.joiner.m->GetJoinStatus() != 1; }, 30)) << (gone ? "gone" : "closed");
        EXPECT_EQ(3, m.joiner.m->GetJoinStatus());
        // The failed entry is reported through join status 3 alone; it does not count as a lost
        // connection.
        EXPECT_EQ(0, m.joiner.m->IsConnectionLost());
        EXPECT_EQ(1, m.host.m->GetJoinerStatus()) << "the host heard nothing";
    }
}

TEST(Matching, TimeOutsAreSecondsOfTheFrameRate) {
    // A host that never answers the join request: the joiner gives up after
    // 20 s of frames, whatever the rate.
    for (uint32_t rate : {60u, 30u}) {
        World w;
        Player& host = w.Add("host", rate);
        Player& joiner = w.Add("joiner", rate);
        ASSERT_TRUE(HostAndFind(w, host, joiner, Settings(1)));
        SteamLobbySettings mine = Settings(1, 0, 0, 0, 0);
        joiner.m->JoinLobby(0, &mine, nullptr);
        // Command 18 is where the wait for the host's answer begins. Frames are counted from here,
        // so the time spent entering the lobby stays out of the measure.
        ASSERT_TRUE(w.RunUntil([&] { return joiner.m->Command() == 18; }));
        const int waiting = w.frames;
        // 20 seconds are 1200 frames at 60 and 600 at 30, so the limit of 2000 lets the joiner's
        // own time-out end the wait at either rate.
        ASSERT_TRUE(w.RunUntil([&] { return joiner.m->GetJoinStatus() != 1; }, 2000));
        EXPECT_EQ(3, joiner.m->GetJoinStatus());
        EXPECT_NEAR(20 * rate, w.frames - waiting, 1) << rate << " frames a second";
        // The request did arrive and was recorded; the host is silent only because the test does
        // not call its JoinLobby.
        EXPECT_EQ(2, host.m->GetJoinerStatus());
    }
}

// The joiner's side here is raw bytes from a lobby member: a join request
// counts only at its fixed length, and anything else sends the host back to
// listening, ready for the real one.
TEST(Matching, AHostTakesAJoinRequestOnlyAtItsFixedLength) {
    // length and id are what the header claims, sent is the number of bytes that really leave. The
    // row 3000/13/4 claims far more than it carries, and 2/13/4 claims less than the header itself
    // takes up.
    struct Case {
        uint16_t length, id;
        uint32_t sent;
        bool recorded;
    } cases[] = {{64, 13, 64, true}, {63, 13, 63, false}, {65, 13, 65, false},
                 {64, 14, 64, false}, {3000, 13, 4, false}, {2, 13, 4, false}};
    for (const Case& c : cases) {
        World w;
        Player& host = w.Add("host");
        Player& joiner = w.Add("joiner");
        host.m->StartMatching();
        ASSERT_TRUE(w.RunUntil([&] { return host.m->GetStartStatus() == 2; }));
        SteamLobbySettings s = Settings(1);
        host.m->CreateLobby(&s);
        ASSERT_TRUE(w.RunUntil([&] { return host.m->GetCreateStatus() == 2; }));
        host.m->WaitForJoiner();
        // Puts the joiner into the lobby through the world, without its matching object, so no
        // real join request competes with the bytes sent by hand.
        ASSERT_EQ(ps::kEnterSuccess, w.net.World().EnterLobby(joiner.id, host.m->LobbyId()));
        // With two members the host leaves its lobby and listens at command 9. Sending before that
        // would test a host that is not yet ready to read.
        ASSERT_TRUE(w.RunUntil([&] { return host.m->LobbyId() == km::kNoLobby && host.m->Command() == 9; }));
        // Sends one raw packet and runs five frames so that the host can handle it. sent must be
        // at least 4, because the header is written in any case. A failed assertion inside returns
        // from the lambda only.
        const auto send = [&](uint16_t length, uint16_t id, uint32_t sent) {
            std::vector<uint8_t> p(sent, 0);
            kdcs::net::PutU16(&p[0], length);
            kdcs::net::PutU16(&p[2], id);
            // Offset 4 is where the name starts, which the check for u'J' further down relies on.
            // Packets of 4 bytes have no such offset.
            if (sent > 4) p[4] = 'J';
            ASSERT_TRUE(joiner.store->Networking()->SendP2PPacket(host.id, p.data(), sent, ps::P2PSend::kReliable,
                                                                  km::kMatchPort));
            for (int k = 0; k < 5; ++k) w.Frame();
        };
        send(c.length, c.id, c.sent);
        const std::string what = std::to_string(c.length) + "/" + std::to_string(c.id);
        EXPECT_EQ(c.recorded ? 2 : 1, host.m->GetJoinerStatus()) << what;
        // A rejected packet is counted once as foreign and leaves joiner status 1, without the
        // connection being reported as lost.
        EXPECT_EQ(c.recorded ? 0u : 1u, host.m->Count().foreignPackets) << what;
        EXPECT_EQ(0, host.m->IsConnectionLost()) << what;
        if (c.recorded) continue;
        // The well-formed request goes to the same host after the bad packet. It is recorded only
        // if the host really went back to listening.
        send(64, 13, 64);
        EXPECT_EQ(2, host.m->GetJoinerStatus()) << "the request after " << what;
        EXPECT_EQ(u'J', host.m->GetJoinerInfo()->name[0]);
        EXPECT_EQ(joiner.id, host.m->GetJoinerInfo()->steamId);
    }
}

TEST(Matching, RefusalGivesFourToTheJoinerAndThreeToTheHost) {
    Match m(1);
    ASSERT_TRUE(m.Find());
    // Join still returns true here, because statuses 3 and 4 end its wait just as 2 does.
    ASSERT_TRUE(m.Join(false));
    EXPECT_EQ(3, m.host.m->GetJoinStatus());
    EXPECT_EQ(4, m.joiner.m->GetJoinStatus());
}

TEST(Matching, JoiningOutsideTheListFailsAtOnce) {
    Match m(1);
    ASSERT_TRUE(m.Find());
    SteamLobbySettings mine = Settings(1);
    // One lobby was found, so index 5 lies outside the list. The status is read without running a
    // frame: the failure has to be set inside the call itself.
    m.joiner.m->JoinLobby(5, &mine, nullptr);
    EXPECT_EQ(3, m.joiner.m->GetJoinStatus());
}

TEST(Matching, AStrangersJoinRequestGreetingAndResultChangeNothing) {
    Match m(1);
    m.host.info.voiceChat = 1;
    m.joiner.info.voiceChat = 1;
    m.hostSettings.voiceChat = 1;
    Player& stranger = m.w.Add("stranger");
    ASSERT_TRUE(m.Find());
    // The stranger asks to join on the host's stream and greets its voice port.
    kdcs::net::OutPacket join(km::kJoinRequest, 64);
    join.bytes[4] = 'X';
    ps::INetworking* sn = stranger.store->Networking();
    // Sent before the joiner has asked, so a host that took the first request to come in would
    // record the name starting with X.
    ASSERT_TRUE(sn->SendP2PPacket(m.host.id, join.bytes.data(), join.length, ps::P2PSend::kReliable, km::kMatchPort));
    ASSERT_TRUE(m.Join());
    EXPECT_EQ(m.joiner.id, m.host.m->GetJoinerInfo()->steamId);
    EXPECT_NE(u'X', m.host.m->GetJoinerInfo()->name[0]);

    // After the battle: the result channel, then the stranger's choice and greeting.
    m.host.m->OpenResultChannel();
    m.joiner.m->OpenResultChannel();
    ASSERT_TRUE(m.w.RunUntil([&] {
        return m.host.m->GetResultChannelStatus() == 2 && m.joiner.m->GetResultChannelStatus() == 2;
    }));
    // Whatever the host holds before the stranger's choice is the value to keep; 77 would show up
    // here if the packet were taken.
    const int32_t before = m.host.m->GetPeerResultChoice();
    kdcs::net::OutPacket choice(km::kResultChoice, 16);
    kdcs::net::PutU32(&choice.bytes[4], 77);
    sn->SendP2PPacket(m.host.id, choice.bytes.data(), choice.length, ps::P2PSend::kReliable, km::kMatchPort);
    kdcs::net::OutPacket greet(km::kGreeting, 4);
    const int32_t voiceState = m.host.m->VoiceChannel().GetState();
    sn->SendP2PPacket(m.host.id, greet.bytes.data(), greet.length, ps::P2PSend::kUnreliable, km::kLobbyVoicePort);
    for (int k = 0; k < 10; ++k) m.w.Frame();
    EXPECT_EQ(before, m.host.m->GetPeerResultChoice());
    EXPECT_EQ(23, m.host.m->Command()) << "the channel stays open";
    EXPECT_EQ(voiceState, m.host.m->VoiceChannel().GetState());
    // Shows that the greeting reached the voice channel and was dropped there. Without this, the
    // unchanged state could just as well come from a packet that was lost on the way.
    EXPECT_GE(m.host.m->VoiceChannel().Count().strangerDropped, 1u);
}

TEST(Matching, InvitationFindsTheFriendsOnlyLobbyThatSearchesNeverList) {
    // With 3 rounds the invitation yields host information, status 2; with 9 rounds it ends in
    // failure, status 3.
    struct Case {
        int32_t rounds;
        int expectHostInfo;
    } cases[] = {{3, 2}, {9, 3}};
    for (const Case& c : cases) {
        World w;
        Player& host = w.Add("host");
        Player& friendPlayer = w.Add("friend");
        SteamLobbySettings s = Settings(1, c.rounds);
        s.hostType = 1;
        // HostAndFind may return true for a search that ended without a result, so the search
        // status is part of the condition. Only a search that lists the lobby fails the test.
        ASSERT_FALSE(HostAndFind(w, host, friendPlayer, s) && friendPlayer.m->GetSearchStatus() == 2)
            << "a friends-only lobby is not listed";
        ASSERT_EQ(1u, w.net.Overlays(host.id).size());
        EXPECT_EQ("LobbyInvite", w.net.Overlays(host.id)[0].first);
        // The invitation: friend id and lobby as the store's report or "+connect_lobby" give them.
        friendPlayer.m->ResetMatching();
        ASSERT_TRUE(w.RunUntil([&] { return friendPlayer.m->GetStartStatus() == 2 && friendPlayer.m->Command() == 2; }));
        // JoinInvitedLobby takes no arguments: the friend and the lobby have to be in the player's
        // info before the call.
        friendPlayer.info.joinFriendId = host.id;
        friendPlayer.info.joinLobbyId = host.m->LobbyId();
        friendPlayer.m->JoinInvitedLobby();
        EXPECT_EQ(1, friendPlayer.m->GetHostInfoStatus());
        // Success needs both status 2 and command 7, as the join may start only from there. A
        // failed invitation need not reach command 7, so the wait may run out; the second half
        // accepts status 3 in that case.
        ASSERT_TRUE(w.RunUntil([&] {
            return friendPlayer.m->GetHostInfoStatus() >= 2 && friendPlayer.m->Command() == 7;
        }) || friendPlayer.m->GetHostInfoStatus() == 3);
        EXPECT_EQ(c.expectHostInfo, friendPlayer.m->GetHostInfoStatus()) << "rounds " << c.rounds;
        if (c.expectHostInfo != 2) continue;
        SteamLobbySettings got;
        friendPlayer.m->GetHostSettings(&got);
        EXPECT_EQ(c.rounds, got.rounds);
        // An invited player also joins with index 0, although no search has listed the lobby. From
        // here the handshake runs as usual: the host records the request, then accepts.
        friendPlayer.m->JoinLobby(0, &s, nullptr);
        ASSERT_TRUE(w.RunUntil([&] { return host.m->GetJoinerStatus() == 2; }));
        host.m->JoinLobby(0, &s, nullptr);
        ASSERT_TRUE(w.RunUntil([&] { return host.m->GetJoinStatus() == 2 && friendPlayer.m->GetJoinStatus() == 2; }));
    }
}

TEST(Matching, ThirtyPercentLossOnTheDatagramsStillMatchesSoon) {
    for (int32_t kind : {1, 0}) {
        Match m(kind);
        // A fixed seed for each kind, 1234 or 1235, makes the same losses come back on every run.
        std::mt19937 rng(1234 + kind);
        m.w.policy = [&](ps::MemoryNetwork& net) {
            // Reliable flights pass untouched, and no random number is drawn for them. Of the
            // unreliable ones, 30 remainders out of 100 lead to a drop.
            for (size_t i = net.InFlight(); i-- > 0;)
                if (!net.At(i).reliable && rng() % 100 < 30) net.Drop(i);
            net.DeliverAll();
        };
        const int before = m.w.frames;
        ASSERT_TRUE(m.Find());
        EXPECT_EQ(2, m.joiner.m->GetSearchStatus()) << "the search ends, probes lost or not";
        // Lost probes and answers are sent again: the rounds end by their
        // answers, well before the search's ten-second wait.
        EXPECT_EQ(2, m.joiner.m->Probe().ProbeState());
        EXPECT_EQ(2, m.joiner.m->Probe().Rounds());
        // One host and two rounds need 2 probes without loss, so a higher count means that at
        // least one was sent again.
        EXPECT_GT(m.joiner.m->Probe().ProbesSent(), 2u) << "some were lost";
        EXPECT_LT(m.w.frames - before, 240) << "kind " << kind;
        ASSERT_TRUE(m.Join()) << "kind " << kind;
        EXPECT_EQ(2, m.host.m->GetJoinStatus());
        EXPECT_EQ(2, m.joiner.m->GetJoinStatus());
    }
}

TEST(Matching, ResultChoicesCrossAndACancellingChoiceDropsTheUnsentOne) {
    Match m(1);
    ASSERT_TRUE(m.Find());
    ASSERT_TRUE(m.Join());
    EXPECT_EQ(0, m.host.m->SendResultChoice(1, 0, 0)) << "the channel is not open";
    m.host.m->OpenResultChannel();
    m.joiner.m->OpenResultChannel();
    ASSERT_TRUE(m.w.RunUntil([&] {
        return m.host.m->GetResultChannelStatus() == 2 && m.joiner.m->GetResultChannelStatus() == 2;
    }));
    // Tag 9 differs from both choices, 3 and 4, so neither cancels anything at the receiving side.
    // Both calls return 1, yet only the second choice is seen by the joiner.
    EXPECT_EQ(1, m.host.m->SendResultChoice(3, 1, 9));
    EXPECT_EQ(1, m.host.m->SendResultChoice(4, 1, 9)) << "before the next frame the second overwrites the first";
    ASSERT_TRUE(m.w.RunUntil([&] { return m.joiner.m->GetPeerResultChoice() == 4; }));
    EXPECT_EQ(1, m.joiner.m->GetPeerResultFlag());
    EXPECT_EQ(2, m.host.m->GetResultSendStatus());

    // A received choice with its flag set and equal to its tag cancels ours
    // before it leaves: both are queued in one frame, the peer's read first.
    m.joiner.m->SendResultChoice(6, 1, 6);
    m.w.Frame();  // the joiner's packet is delivered
    // Has to come after the joiner's packet was delivered and before the host's next update reads
    // it; a frame earlier, the 8 would already have left.
    m.host.m->SendResultChoice(8, 0, 0);
    m.w.Frame();
    // The additional frames give an 8 that was sent after all the time to arrive, so the check
    // below does not pass just by being early.
    for (int k = 0; k < 5; ++k) m.w.Frame();
    EXPECT_EQ(6, m.host.m->GetPeerResultChoice());
    EXPECT_NE(8, m.joiner.m->GetPeerResultChoice()) << "the host's choice was cancelled";

    m.joiner.m->SkipResultExchange();
    m.w.Frame();
    EXPECT_EQ(2, m.joiner.m->GetResultEndStatus());
    m.joiner.m->EndResultExchange();
    EXPECT_EQ(25, m.joiner.m->Command()) << "ending after skipping does nothing";
    m.host.m->EndResultExchange();
    // A completed end puts the host back to its state before the exchange: channel status 0 and no
    // flag from the peer.
    ASSERT_TRUE(m.w.RunUntil([&] { return m.host.m->GetResultEndStatus() == 2; }));
    EXPECT_EQ(0, m.host.m->GetResultChannelStatus());
    EXPECT_EQ(0, m.host.m->GetPeerResultFlag());
}

// A rank match, then both sides upload and swap their records.
struct RankRun {
    // Without overall the OVERALL board is not created, which the failing upload test needs. The
    // calendar is set before any ranking starts, since the month's and week's boards are named
    // after its date.
    explicit RankRun(bool overall = true) : m(0) {
        plat::SetActiveCalendar(&calendar);
        ps::StoreWorld& world = m.w.net.World();
        if (overall) world.FindOrCreateBoard("OVERALL", ps::BoardSort::kDescending, ps::BoardDisplay::kNumeric);
    }
    // The active calendar is a global pointer to a member. The destructor's body runs before
    // members are destroyed, so the pointer is cleared while the calendar still exists.
    ~RankRun() { plat::SetActiveCalendar(nullptr); }
    // A Monday in March, in local time.
    plat::FakeCalendar calendar{plat::FakeCalendar::ToSeconds({2026, 3, 2, 12, 0, 0})};
    // Runs a whole rank match up to the end of both uploads. hostWins 1 sets the wins to 1 and 0,
    // hostWins 0 to 0 and 1. True means both sides finished, which includes a failed upload.
    bool Play(int hostWins) {
        if (!m.Find() || !m.Join()) return false;
        // These are globals shared by both players, so one setting gives the host its win and the
        // joiner its loss. They must be in place before StartRankResult.
        kdcs::vs::GetVSModeInfo().wins[0] = hostWins;
        kdcs::vs::GetVSModeInfo().wins[1] = hostWins ? 0 : 1;
        GetBattleState().matchResult = 0;
        m.host.m->OpenResultChannel();
        m.joiner.m->OpenResultChannel();
        for (Player* p : {&m.host, &m.joiner}) {
            p->m->StartRankResult(1);
            p->m->FinishRankUpload();
        }
        const bool done = m.w.RunUntil([&] {
            return m.host.m->GetRankUploadStatus() == 2 && m.joiner.m->GetRankUploadStatus() == 2;
        });
        // Cleared even when the wait failed, because the globals outlive this test and would carry
        // the win into the next.
        kdcs::vs::GetVSModeInfo().ClearWins();
        return done;
    }
    Match m;
};

TEST(Ranking, BothUploadsAndThePort4000ExchangeReportBothRecords) {
    RankRun r;
    ASSERT_TRUE(r.Play(1));
    const km::SteamRankingManager* h = r.m.host.m->Ranking();
    const km::SteamRankingManager* j = r.m.joiner.m->Ranking();
    ASSERT_TRUE(h && j);
    EXPECT_EQ(2, h->Upload());
    EXPECT_EQ(2, h->Exchange());
    EXPECT_EQ(2, j->Exchange());
    EXPECT_EQ(5, h->UploadedScore()) << "a first win";
    EXPECT_EQ(1, h->UploadedWins());
    EXPECT_EQ(1, h->UploadedBattles());
    EXPECT_EQ(0, j->UploadedScore()) << "a first loss";
    int32_t own[3] = {}, peer[3] = {};
    r.m.host.m->GetRankResult(own, peer);
    EXPECT_EQ(1, own[0]) << "the winner ranks first";
    EXPECT_EQ(1, own[1]);
    EXPECT_EQ(1, own[2]);
    int32_t jown[3] = {}, jpeer[3] = {};
    r.m.joiner.m->GetRankResult(jown, jpeer);
    // What one side reports as its own must be what the other received over the exchange, in both
    // directions and for all three values.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(own[i], jpeer[i]) << i;
        EXPECT_EQ(jown[i], peer[i]) << i;
    }
    // The month's and the week's boards carry the first win as {5, {1, 1}}.
    ps::StoreWorld& world = r.m.w.net.World();
    // Both names follow from the date of the fake calendar; changing that date means changing them
    // as well.
    for (const std::string name : {"03_2026", "09_03_2026"}) {
        const ps::BoardHandle b = world.FindBoard(name);
        ASSERT_NE(0u, b) << name;
        std::vector<std::array<int32_t, ps::kMaxBoardDetails>> details;
        // A range of 0 to 0 around the user asks for the host's own row alone, so a single row is
        // expected although the joiner may be on the board too.
        const auto rows = world.Download(r.m.host.id, b, ps::BoardRequest::kAroundUser, 0, 0, &details);
        ASSERT_EQ(1u, rows.size()) << name;
        EXPECT_EQ(5, rows[0].score) << name;
        EXPECT_EQ(1, details[0][0]);
        EXPECT_EQ(1, details[0][1]);
    }
}

TEST(Ranking, ALossKeepsTheBestScoreAndCountsTheBattle) {
    RankRun r;
    ps::StoreWorld& world = r.m.w.net.World();
    const ps::UserId joiner = r.m.joiner.id;
    // The joiner already has a record before the match. Losing leaves 40 points and 8 wins as they
    // are and raises the battles from 12 to 13.
    world.SetStat(joiner, "score", 40);
    world.SetStat(joiner, "wins", 8);
    world.SetStat(joiner, "totalBattle", 12);
    ASSERT_TRUE(r.Play(1));
    const km::SteamRankingManager* j = r.m.joiner.m->Ranking();
    EXPECT_EQ(40, j->UploadedScore());
    EXPECT_EQ(8, j->UploadedWins());
    EXPECT_EQ(13, j->UploadedBattles());
    // Reads the store's side as well, so the new count has to be stored and not merely held by the
    // ranking manager.
    const auto* stats = world.StatsOf(joiner);
    ASSERT_NE(nullptr, stats);
    EXPECT_EQ(8, stats->at("wins"));
    EXPECT_EQ(13, stats->at("totalBattle"));
}

TEST(Ranking, NoOverallBoardFailsTheUploadAndTheWaitEnds) {
    RankRun r(false);
    // Play succeeds although the upload fails: upload status 2 on the matching object says that
    // the wait is over, while the manager's own value 3 tells of the failure. The exchange stays
    // at 0, not started.
    ASSERT_TRUE(r.Play(1));
    EXPECT_EQ(3, r.m.host.m->Ranking()->Upload());
    EXPECT_EQ(0, r.m.host.m->Ranking()->Exchange());
}

TEST(Ranking, AnAchievementsStoreDuringTheUploadIsNotTheChains) {
    RankRun r;
    Match& m = r.m;
    // The steps of Play are written out here because the achievement has to come between the start
    // of the upload and its end.
    ASSERT_TRUE(m.Find() && m.Join());
    UnlockRecord record;
    kdcs::SteamAchievement achievements(m.host.store, &m.host.mode, &record);
    kdcs::vs::GetVSModeInfo().wins[0] = 1;
    GetBattleState().matchResult = 0;
    m.host.m->StartRankResult(1);
    // The win can be cleared right after the start because StartRankResult has taken it by then;
    // the score of 5 checked below depends on that.
    kdcs::vs::GetVSModeInfo().ClearWins();
    achievements.Unlock(40, m.host.mode.menuDevice);  // stores the statistics too
    // A few frames let the result of the achievement's store come in while the upload is still
    // running. The loop stops early if the upload leaves status 1, and the assertion then reports
    // it.
    for (int k = 0; k < 3; ++k) {
        m.w.Frame();
        if (m.host.m->Ranking()->Upload() != 1) break;
    }
    const km::SteamRankingManager* h = m.host.m->Ranking();
    ASSERT_EQ(1, h->Upload()) << "the achievement's store is not the upload's";
    ASSERT_TRUE(m.w.RunUntil([&] { return h->Upload() != 1; }));
    EXPECT_EQ(2, h->Upload());
    EXPECT_EQ(5, h->UploadedScore());
    EXPECT_EQ(1, h->Own().wins) << "stored after the overall upload";
}

TEST(Ranking, ThePeersRequestIsAnsweredOnceAndItsReplyIsThePeersRecord) {
    RankRun r;
    Match& m = r.m;
    ASSERT_TRUE(m.Find() && m.Join());
    int replies = 0;
    // Replaces the tap set by Match, so seen stops growing. Only replies from the host to the
    // joiner on the rank port are counted.
    m.w.tap = [&](const ps::MemoryNetwork::Flight& f) {
        if (f.channel == km::kRankPort && f.to == m.joiner.id && FlightId(f) == km::kStatsReply) ++replies;
    };
    // Only the host uploads; the test speaks for the joiner on port 4000.
    m.host.m->StartRankResult(1);
    m.host.m->FinishRankUpload();
    const km::SteamRankingManager* h = m.host.m->Ranking();
    // Exchange 1 means that the host is waiting for the peer; a request sent earlier would not
    // meet the exchange this test is about.
    ASSERT_TRUE(m.w.RunUntil([&] { return h->Exchange() == 1; }));
    ps::INetworking* jn = m.joiner.store->Networking();
    const kdcs::net::OutPacket request(km::kStatsRequest, 4);
    ASSERT_TRUE(jn->SendP2PPacket(m.host.id, request.bytes.data(), request.length, ps::P2PSend::kReliable, km::kRankPort));
    // The first answer must be out before the second request goes, or the two could not be told
    // apart by the count.
    ASSERT_TRUE(m.w.RunUntil([&] { return replies > 0; }, 300));
    ASSERT_TRUE(jn->SendP2PPacket(m.host.id, request.bytes.data(), request.length, ps::P2PSend::kReliable, km::kRankPort));
    for (int k = 0; k < 30; ++k) m.w.Frame();
    EXPECT_EQ(1, replies) << "a second request only clears the buffer";
    // 4 bytes of header and three 32-bit values make 16. They lie at offsets 4, 8 and 12 and come
    // out of GetRankResult in that order as 7, 3 and 4.
    kdcs::net::OutPacket reply(km::kStatsReply, 16);
    kdcs::net::PutU32(&reply.bytes[4], 7);
    kdcs::net::PutU32(&reply.bytes[8], 3);
    kdcs::net::PutU32(&reply.bytes[12], 4);
    ASSERT_TRUE(jn->SendP2PPacket(m.host.id, reply.bytes.data(), reply.length, ps::P2PSend::kReliable, km::kRankPort));
    ASSERT_TRUE(m.w.RunUntil([&] { return m.host.m->GetRankUploadStatus() == 2; }, 300));
    EXPECT_EQ(2, h->Exchange()) << "the reply ended the exchange before the wait ran out";
    int32_t own[3] = {}, peer[3] = {};
    m.host.m->GetRankResult(own, peer);
    EXPECT_EQ((std::vector<int32_t>{7, 3, 4}), std::vector<int32_t>(peer, peer + 3));
}

TEST(Ranking, StartWithoutUploadMarksTheRankingStartedOnly) {
    Match m(0);
    // No match is needed: with 0 the call reaches status 2 at once without creating a ranking
    // manager, and the later call with 1 finds the ranking already started.
    m.host.m->StartRankResult(0);
    EXPECT_EQ(2, m.host.m->GetRankResultStatus());
    m.host.m->StartRankResult(1);
    EXPECT_EQ(nullptr, m.host.m->Ranking()) << "a later upload does nothing";
}

}  // namespace
