// The versus session: handshake, keep-alive, goodbye, failures, the
// session kinds' set-up, and what a hostile or broken peer can do.
#include <gtest/gtest.h>

#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "app/NetInfo.h"
#include "engine/NextSequence.h"
#include "frontend/title/TitleSequences.h"
#include "frontend/widgets/ItemArrow.h"
#include "online/OnlineModules.h"
#include "tests/online/OnlinePair.h"

using namespace onlinetest;

// Leads the online session through its life and checks the state and failure cause it ends with. A
// session goes from CONNECT and ACCEPT, in versus also an exchange of player info, to SETUP, READY
// and the input exchange; it ends by goodbye, timeout or failure. Some tests run both sides of a
// pair, others run the client alone and answer it with hand-made packets, which HandlePacket takes
// only as far as the session's state allows. After a failure IsDisconnected can follow a frame
// later than the state, so tests run extra frames before asking.
TEST(Session, BatchAndDelayFollowTheRoundTripAndAreCapped) {
    struct Case {
        uint32_t rt, d, b;
    };
    // The rows sit at the edges: up to 47 ms the floor of 2 and 3 holds, 79 and 80 lie on either
    // side of a step from 4 and 5 to 5 and 7, and from 336 on the cap of 20 and 30 holds.
    const Case cases[] = {{0, 2, 3},   {31, 2, 3},   {47, 2, 3},   {64, 4, 5},     {80, 5, 7},
                          {200, 12, 18}, {336, 20, 30}, {1000, 20, 30}, {79, 4, 5}};
    for (const Case& c : cases) {
        uint32_t d = 0, b = 0;
        kn::GameNetwork::DelayForRoundTrip(c.rt, &d, &b);
        EXPECT_EQ(c.d, d) << "D for " << c.rt << " ms";
        EXPECT_EQ(c.b, b) << "B for " << c.rt << " ms";
    }
}

TEST(NetSessionHolder, AnswersOfflineWithoutASessionAndReplacesKinds) {
    NetSession holder;
    // With no session the question about remote input is answered with 1, while the four questions
    // about a link are answered with 0.
    EXPECT_EQ(1, holder.HasRemoteInput());
    EXPECT_EQ(0, holder.IsSynchronised() + holder.IsConnected() + holder.IsDisconnected() + holder.IsSetupDone());
    // None of these calls has a session to go to, and the holder must take them all quietly, null
    // buffers and a second DestroyNetwork included.
    holder.Update();
    holder.Reseed(2);
    holder.SetReady();
    holder.StartHost(0, 0);
    holder.ExchangeInput(nullptr, nullptr);
    holder.DestroyNetwork();
    holder.DestroyNetwork();
    SetNetSessionFactory(nullptr);
    EXPECT_EQ(nullptr, holder.CreateCharaSelectNetwork()) << "offline: no session to make";

    // Static, so the factory below can count in it without a capture.
    static int made = 0;
    SetNetSessionFactory([](NetSessionKind kind) -> INetGameSession* {
        ++made;
        kn::NetGameEnv env;
        env.frameRate = 60;
        env.applicationFont = false;
        if (kind == NetSessionKind::kVersus) return kdcs::VSNetwork::Create(env);
        return kdcs::CharaSelectNetwork::Create(env);
    });
    INetGameSession* cs = holder.CreateCharaSelectNetwork();
    ASSERT_NE(nullptr, dynamic_cast<kdcs::CharaSelectNetwork*>(cs));
    // Making the second kind replaces the first session in the holder, so cs is not used after
    // this line.
    INetGameSession* vs = holder.CreateVSNetwork();
    ASSERT_NE(nullptr, dynamic_cast<kdcs::VSNetwork*>(vs));
    EXPECT_EQ(vs, holder.Session());
    EXPECT_EQ(0, static_cast<kn::GameNetwork*>(vs)->State()) << "a new session starts idle";
    holder.BeginDisconnect();  // before any handshake: nothing
    EXPECT_EQ(0, static_cast<kn::GameNetwork*>(vs)->State());
    // One factory call for each session made; the null factory earlier added none.
    EXPECT_EQ(2, made);
    // The factory is shared by the whole program, so it is taken back before other tests run.
    SetNetSessionFactory(nullptr);
}

TEST(Session, ClientWithoutAnswerShowsTheIndicatorAt300AndFailsAfter601Frames) {
    Pair p;
    CockpitFont font(0);
    // Set before the session is created; the text counter checked below is that of the waiting
    // indicator drawn with it.
    p.client->font = &font;
    p.client->Create(NetSessionKind::kCharaSelect);
    kn::PeerAddress h;
    h.user = p.hostId;
    // The client is started by itself rather than through Pair::Start, so no host session exists
    // to answer.
    p.C().StartClient(1, h);
    int connects = 0;
    for (int frame = 1; frame <= 700; ++frame) {
        p.client->Frame(0);
        // Counted before DeliverAll empties the network, so each packet is seen in exactly one
        // frame.
        for (size_t i = 0; i < p.net.InFlight(); ++i) connects += FlightId(p.net.At(i)) == kn::kPacketConnect;
        p.net.DeliverAll();  // nobody hosts
        if (frame == 299) {
            EXPECT_EQ(0, p.C().TextCounter()) << "no indicator before 5 seconds";
        }
        if (frame == 300) {
            EXPECT_GT(p.C().TextCounter(), 0) << "the indicator from 5 seconds on";
        }
        if (frame == 600) {
            EXPECT_EQ(1, p.C().State()) << "still connecting";
        }
        // At 60 frames a second this is just past 10 seconds. The state changes here, and the
        // disconnection is reported by the next frame.
        if (frame == 601) {
            EXPECT_EQ(5, p.C().State()) << "failed";
        }
        if (frame == 602) {
            EXPECT_EQ(1, p.C().IsDisconnected());
            EXPECT_EQ(kn::kFailHandshake, p.C().Counters().failCause);
        }
    }
    // 600 frames hold 30 intervals of 20, and 30 intervals have 31 ends.
    EXPECT_EQ(31, connects) << "one CONNECT every 20 frames while connecting";
}

TEST(Session, ALostAcceptIsRecoveredByTheNextConnect) {
    Pair p;
    p.Start(NetSessionKind::kCharaSelect);
    bool dropped = false;
    p.policy = [&](ps::MemoryNetwork& net, uint32_t) {
        for (size_t i = 0; i < net.InFlight(); ++i)
            if (!dropped && FlightId(net.At(i)) == kn::kPacketAccept) {
                // Only the first ACCEPT is lost; the flag lets the answer to the next CONNECT
                // through.
                net.Drop(i--);
                dropped = true;
            }
        net.DeliverAll();
    };
    int frames = 0;
    while (!p.C().IsConnected() && frames < 100) p.Frame(), ++frames;
    EXPECT_TRUE(dropped);
    EXPECT_EQ(1, p.C().IsConnected());
    // CONNECTs are 20 frames apart, so being connected any sooner would mean that the first ACCEPT
    // had arrived after all.
    EXPECT_GE(frames, 20) << "connected through the second CONNECT";
    ASSERT_TRUE(p.Synchronise());
}

// A BYE before the handshake is the previous session's, late: it changes
// nothing and is not answered (an answer would end the peer's new session).
TEST(Session, ByeBeforeTheHandshakeChangesNothing) {
    Pair p;
    p.Start(NetSessionKind::kCharaSelect);
    // One frame puts the client into the connecting state, number 1, which the BYEs must not
    // change.
    p.client->Frame(0);
    p.net.DeliverAll();
    for (uint64_t from : {uint64_t{p.hostId}, uint64_t{777}}) {
        // Length 4 and identifier 12, low byte first: a bare header. It comes once from the
        // awaited host and once from another user.
        kn::ReceivedPacket bye = Packet(from, {4, 0, 12, 0});
        p.C().HandlePacket(bye);
        EXPECT_EQ(1, p.C().State());
        for (size_t i = 0; i < p.net.InFlight(); ++i) EXPECT_NE(kn::kPacketBye, FlightId(p.net.At(i))) << from;
    }
    ASSERT_TRUE(p.Synchronise()) << "the handshake goes on";
}

TEST(Session, GoodbyesEndIdleOnBothSides) {
    for (bool together : {true, false}) {
        Pair p;
        p.Start(NetSessionKind::kCharaSelect);
        ASSERT_TRUE(p.Synchronise());
        ASSERT_TRUE(p.RunExchanged(30));
        p.H().BeginDisconnect();
        // Either the two goodbyes cross on the way, or the client says nothing itself and is ended
        // by the host's alone.
        if (together) p.C().BeginDisconnect();
        for (int k = 0; k < 60; ++k) p.Frame();
        EXPECT_EQ(0, p.H().State()) << together;
        EXPECT_EQ(0, p.C().State()) << together;
        // An orderly goodbye is no failure, so neither side may report a lost connection.
        EXPECT_EQ(0, p.H().IsDisconnected() + p.C().IsDisconnected()) << together;
        EXPECT_EQ(0, p.H().IsSynchronised() + p.C().IsSynchronised()) << together;
    }
}

TEST(Session, SilenceAndAPeerFailureEndTheSessionButAStrangersFailureDoesNot) {
    {
        Pair p;
        p.Start(NetSessionKind::kCharaSelect);
        ASSERT_TRUE(p.Synchronise());
        ps::StoreBackend* eve = p.net.AddUser("eve");
        (void)eve;
        p.net.Fail(p.net.IdOf("eve"), p.hostId);
        ASSERT_TRUE(p.RunExchanged(20));
        EXPECT_EQ(0, p.H().IsDisconnected()) << "a stranger's failure";
        p.net.Fail(p.hostId, p.clientId);
        // Leaves the session a few frames to take up the failure before it is asked.
        for (int k = 0; k < 3; ++k) p.Frame();
        EXPECT_EQ(1, p.H().IsDisconnected());
        EXPECT_EQ(kn::kFailReset, p.H().Counters().failCause);
    }
    {
        Pair p;
        p.Start(NetSessionKind::kCharaSelect);
        ASSERT_TRUE(p.Synchronise());
        // Everything is lost from here on, reliable packets too, so neither side hears anything of
        // the other.
        p.policy = [](ps::MemoryNetwork& net, uint32_t) {
            while (net.InFlight()) net.Drop(0);
        };
        int frames = 0;
        while (!p.H().IsDisconnected() && frames < 700) p.Frame(), ++frames;
        EXPECT_EQ(1, p.H().IsDisconnected());
        // The last keep-alive came at most 11 frames before the silence.
        EXPECT_GE(frames, 490);
        EXPECT_LE(frames, 503);
    }
}

// Leaving online play from inside a store callback deletes the session and
// its sockets while the dispatcher walks their listeners: the sockets'
// listeners behind the one that left are skipped, never called on what was
// freed (the sanitizers would see it), and the peer is not disturbed.
TEST(Session, ASessionDeletedInsideAStoreCallbackIsNotCalledAgain) {
    Pair p;
    // The listener belongs to the scope that is current when it is made; the host's is set so that
    // the host's RunCallbacks reaches it, and put back to 0 right after.
    ps::SetCurrentScope(ps::MemoryNetwork::ScopeOf(p.a));
    int heard = 0;
    // Registered before the session's sockets, so it runs first.
    ps::StoreCallback<ps::P2PSessionConnectFail> leave([&](const ps::P2PSessionConnectFail&) {
        ++heard;
        p.host->Destroy();
    });
    ps::SetCurrentScope(0);
    p.Start(NetSessionKind::kCharaSelect);
    ASSERT_TRUE(p.Synchronise());
    p.net.Fail(p.hostId, p.clientId);
    p.a->RunCallbacks();
    EXPECT_EQ(1, heard);
    EXPECT_EQ(nullptr, p.host->Session());
    // The store goes on: another failure reaches only the listener left.
    p.net.Fail(p.hostId, p.clientId);
    // The count goes up by one again: destroying the session from inside the listener left the
    // listener itself registered.
    p.a->RunCallbacks();
    EXPECT_EQ(2, heard);
}

// Values a peer may not send: the session fails cleanly.
TEST(Session, BadSetupOrPlayerInfoFailsTheSession) {
    struct Case {
        const char* name;
        NetSessionKind kind;
        uint8_t stage;
        uint32_t d, b;
        int32_t fail;
    };
    // The last row is the counterpart of the others: D 20 and B 30 are the largest values a round
    // trip can give, and they must still be accepted.
    const Case setups[] = {
        {"D 0", NetSessionKind::kCharaSelect, 0, 0, 3, kn::kFailBadSetup},
        {"D 1000", NetSessionKind::kCharaSelect, 0, 1000, 3, kn::kFailBadSetup},
        {"B 500", NetSessionKind::kCharaSelect, 0, 2, 500, kn::kFailBadSetup},
        {"stage 200", NetSessionKind::kVersus, 200, 2, 3, kn::kFailBadSetup},
        {"good", NetSessionKind::kVersus, 3, 20, 30, kn::kFailNone},
    };
    for (const Case& c : setups) {
        Pair p;
        p.Start(c.kind);
        // The ACCEPT below answers this CONNECT; before it the client would have no handshake to
        // finish.
        p.client->Frame(0);  // CONNECT out
        kn::ReceivedPacket accept = Packet(p.hostId, {4, 0, 2, 0});
        p.C().HandlePacket(accept);
        for (int k = 0; k < 3; ++k) p.client->Frame(0);
        // Versus has one step more before the SETUP: the host's player info, then its
        // acknowledgement of the client's own. Character select goes straight to the SETUP.
        if (c.kind == NetSessionKind::kVersus) {
            // After the header come side 0, character 1, colour 0 and extra 0, then the eight
            // bytes of the key map.
            kn::ReceivedPacket info = Packet(p.hostId, {16, 0, 3, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7});
            p.C().HandlePacket(info);
            kn::ReceivedPacket ack = Packet(p.hostId, {4, 0, 4, 0});
            p.C().HandlePacket(ack);
            p.client->Frame(0);
        }
        // Twenty bytes: the stage is byte 4, D starts at byte 12 and B at byte 16.
        kn::ReceivedPacket setup = Packet(p.hostId, {20, 0, 5, 0, c.stage});
        kn::PutU32(&setup.data[8], 1234);
        kn::PutU32(&setup.data[12], c.d);
        kn::PutU32(&setup.data[16], c.b);
        p.C().HandlePacket(setup);
        for (int k = 0; k < 3; ++k) p.client->Frame(0);
        EXPECT_EQ(c.fail, p.C().Counters().failCause) << c.name;
        if (c.fail == kn::kFailNone) {
            // The accepted row must also take effect, so its batch size and stage are read back.
            EXPECT_EQ(20u, p.C().BatchSize()) << c.name;
            EXPECT_EQ(3, p.client->State().nextStage) << c.name;
        }
    }
    struct Info {
        const char* name;
        uint8_t side, chara, colour, extra, key;
    };
    // Each row has one field out of order. The client is side 1, so a host that claims side 1 as
    // well collides with it, although the number itself is in range.
    const Info infos[] = {
        {"character 200", 0, 200, 0, 0, 1}, {"side 7", 7, 1, 0, 0, 1}, {"own side", 1, 1, 0, 0, 1},
        {"colour 9", 0, 1, 9, 0, 1},        {"colour 5 locked", 0, 1, 5, 0, 1}, {"extra 3", 0, 1, 0, 3, 1},
        {"key 40", 0, 1, 0, 0, 40},
    };
    for (const Info& c : infos) {
        Pair p;
        p.Start(NetSessionKind::kVersus);
        p.client->Frame(0);
        kn::ReceivedPacket accept = Packet(p.hostId, {4, 0, 2, 0});
        p.C().HandlePacket(accept);
        for (int k = 0; k < 3; ++k) p.client->Frame(0);
        // The fields stand at bytes 4 to 8 in the order of the struct; c.key replaces the first of
        // the eight key map bytes.
        kn::ReceivedPacket info = Packet(p.hostId, {16, 0, 3, 0, c.side, c.chara, c.colour, c.extra, c.key, 1, 2, 3, 4, 5, 6, 7});
        p.C().HandlePacket(info);
        // A single frame is enough: the bad info ends the session before any SETUP is sent.
        p.client->Frame(0);
        EXPECT_EQ(kn::kFailBadPlayerInfo, p.C().Counters().failCause) << c.name;
    }
}

TEST(Session, VersusTakesThePeersSelectionAndGivesEachFighterItsOwnKeyMap) {
    Pair p;
    // Each machine fills in its own player alone, record 0 on the host and 1 on the client, before
    // the start. What the checks find in the other record must have come over the link.
    p.host->State().selection[0].character = 4;
    p.host->State().selection[0].colour = 2;
    p.host->State().selection[0].extra = 1;
    p.client->State().selection[1].character = 9;
    p.client->State().selection[1].colour = 3;
    p.Start(NetSessionKind::kVersus, 80);
    ASSERT_TRUE(p.Synchronise());
    EXPECT_EQ(4, p.client->State().selection[0].character);
    EXPECT_EQ(2, p.client->State().selection[0].colour);
    EXPECT_EQ(1, p.client->State().selection[0].extra);
    EXPECT_EQ(9, p.host->State().selection[1].character);
    EXPECT_EQ(3, p.host->State().selection[1].colour);
    ASSERT_TRUE(p.RunExchanged(100));
    const auto* vs = dynamic_cast<kdcs::VSNetwork*>(p.host->Session());
    ASSERT_NE(nullptr, vs);
    EXPECT_EQ(1, vs->PeerInfo()[0]);
}

// A third user and a broken peer: strangers change no peer, trail or link,
// and what no state takes is dropped without growing the queues.
TEST(Session, StrangersAndJunkChangeNothing) {
    Pair p;
    ps::StoreBackend* eve = p.net.AddUser("eve");
    const ps::UserId eveId = p.net.IdOf("eve");
    ps::INetworking* evil = eve->Networking();
    // Sends as the stranger through the stranger's own networking, on the channel number 10000
    // that the real peer's junk uses below as well.
    const auto send = [&](ps::UserId to, std::vector<uint8_t> bytes) {
        evil->SendP2PPacket(to, bytes.data(), static_cast<uint32_t>(bytes.size()), ps::P2PSend::kUnreliable, 10000);
    };
    p.Start(NetSessionKind::kCharaSelect);
    // Before the real client: CONNECT, SETUP-ACK and READY from a stranger to
    // the host; ACCEPT, SETUP, READY and BYE to the connecting client.
    send(p.hostId, {4, 0, 1, 0});
    send(p.hostId, {4, 0, 6, 0});
    std::vector<uint8_t> ready(34, 0);
    // The untouched bytes stay 0, so the header reads length 34 and identifier 7, the READY.
    ready[0] = 34, ready[2] = 7;
    send(p.hostId, ready);
    send(p.clientId, {4, 0, 2, 0});
    // A SETUP with D 20 and B 30, values the session accepts from its real peer. The sender is
    // thus the one reason to refuse it, and a batch size still at 2 proves that it was refused.
    send(p.clientId, {20, 0, 5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0});
    send(p.clientId, ready);
    send(p.clientId, {4, 0, 12, 0});
    ASSERT_TRUE(p.Synchronise());
    EXPECT_EQ(p.clientId, p.H().Peer().user);
    EXPECT_EQ(2u, p.C().BatchSize()) << "the stranger's SETUP was never taken";
    // The two sides are added up because it does not matter which of them counted the drops.
    EXPECT_GT(p.H().Counters().strangerDropped + p.C().Counters().strangerDropped, 0u);

    // Junk from the real peer and more from the stranger, every frame.
    const auto junk = [&](ps::MemoryNetwork& net, uint32_t k) {
        ps::INetworking* peer = p.b->Networking();
        // One, two and three bytes, each giving its true length, and all shorter than the four
        // bytes of a header.
        const uint8_t shorts[3][3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        for (int n = 1; n <= 3; ++n) peer->SendP2PPacket(p.hostId, shorts[n - 1], n, ps::P2PSend::kUnreliable, 10000);
        // Bare headers with a correct length but identifiers outside the ones used here: 0, then
        // 13 to 24 in turn as k goes round, and 65535.
        for (uint16_t id : {uint16_t{0}, uint16_t(13 + k % 12), uint16_t{65535}}) {
            uint8_t h[4] = {4, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
            peer->SendP2PPacket(p.hostId, h, 4, ps::P2PSend::kUnreliable, 10000);
        }
        // From the real peer these two would end the session and ask for old batches; from the
        // stranger they must do nothing.
        send(p.hostId, {4, 0, 12, 0});
        send(p.clientId, {8, 0, 10, 0, 0, 0, 0, 0});
        net.DeliverAll();
    };
    p.policy = junk;
    ASSERT_TRUE(p.RunExchanged(300));
    const size_t n = std::min(p.host->trail.size(), p.client->trail.size());
    for (size_t k = 0; k < n; ++k) ASSERT_TRUE(p.host->trail[k].SameGame(p.client->trail[k])) << k;
    EXPECT_EQ(0, p.H().IsDisconnected() + p.C().IsDisconnected());
    // The real peer alone sends six junk packets a frame, so a queue that never held more than two
    // shows that junk is dropped and not kept.
    EXPECT_LE(p.H().Counters().maxQueue, 2u);
    EXPECT_GT(p.H().Counters().malformedDropped, 0u);
    EXPECT_GT(p.H().Counters().unwantedDropped, 0u);
    // The stranger leaves: its failure costs nobody the match.
    p.net.DropUser(eveId);
    // The junk policy sends through the user just dropped, so it has to go before another frame
    // runs.
    p.policy = nullptr;
    ASSERT_TRUE(p.RunExchanged(340));
    EXPECT_EQ(0, p.H().IsDisconnected() + p.C().IsDisconnected());
}

TEST(Session, AThirdPadOnOneSideChangesNothing) {
    Pair p;
    p.Start(NetSessionKind::kCharaSelect);
    ASSERT_TRUE(p.Synchronise());
    // Set on the host alone and after the synchronisation. If this pad had any part in the game,
    // the trails would differ within the 200 frames compared.
    p.host->thirdPad = 0xF0;
    ASSERT_TRUE(p.RunExchanged(200));
    for (size_t k = 0; k < 200; ++k) ASSERT_TRUE(p.host->trail[k].SameGame(p.client->trail[k])) << k;
}

TEST(Session, StartNeedsTwoDistinctDevicesAndTheSetUpHasATimeLimit) {
    struct Case {
        int32_t local, other;
        bool ok;
    };
    // Device 0 twice is not distinct, and 5 and -1 are no usable devices. 3 and 2 pass, so the
    // choice is not tied to devices 0 and 1.
    for (const Case& c : {Case{0, 0, false}, Case{5, 1, false}, Case{0, -1, false}, Case{3, 2, true}}) {
        Pair p;
        // Replaces the devices 0 and 1 that Pair set up, and must come before StartHost, which
        // checks them.
        p.host->Mode().menuDevice = c.local;
        p.host->Mode().otherDevice = c.other;
        p.host->Create(NetSessionKind::kCharaSelect);
        p.H().StartHost(0, 0);
        EXPECT_EQ(c.ok ? kn::kFailNone : kn::kFailBadDevices, p.H().Counters().failCause) << c.local << "," << c.other;
        // State 2 is a host waiting for its client and 5 a failed session; the refusal shows at
        // once, without running a frame.
        EXPECT_EQ(c.ok ? 2 : 5, p.H().State()) << c.local << "," << c.other;
    }
    // Connected, keep-alives flowing, but the SETUP never gets through:
    // after 30 seconds the client gives up.
    Pair p;
    p.Start(NetSessionKind::kCharaSelect);
    // Only the SETUP is taken out, every time it is sent. Keep-alives still arrive, so the limit
    // on silence cannot be what ends the session.
    p.policy = [](ps::MemoryNetwork& net, uint32_t) {
        for (size_t i = 0; i < net.InFlight(); ++i)
            if (FlightId(net.At(i)) == kn::kPacketSetup) net.Drop(i--);
        net.DeliverAll();
    };
    int frames = 0;
    while (!p.C().IsDisconnected() && frames < 2500) p.Frame(), ++frames;
    EXPECT_EQ(kn::kFailSetupTimeout, p.C().Counters().failCause);
    // 30 seconds at 60 frames are 1800; the 100 frames of room in the next check cover the
    // handshake before the limit starts to count.
    EXPECT_GT(frames, 60 * 30);
    EXPECT_LT(frames, 60 * 30 + 100);
}

// Leaving online play for the matching menu: the menus' pads back and empty,
// the join state of a player who came through an invitation, the notice
// posted first, and the friend battle-wait menu asked for.
TEST(ReturnToMatchingMenu, LeavesOnlinePlayForTheFriendWaitMenu) {
    // Stands in for the info box and keeps each post, so that the notice's numbers and its place
    // in front can be checked.
    struct Posts final : IInfoBox {
        std::vector<std::tuple<int, int, bool>> got;
        void Post(int first, int second, bool atFront) override { got.emplace_back(first, second, atFront); }
    } posts;
    SetInfoBox(&posts);
    RegisterPlaceholderSequence();  // the matching menu is not registered here
    // Join state, net info and inputs are shared by the whole program, so the test starts from
    // known values and puts the first two back at its end.
    kdcs::scn::ResetJoinState();
    kdcs::net::KDCSNetInfo& info = kdcs::net::GetNetInfo();
    info.openFriendWait = 0;
    GameInputs& inputs = GetGameInputs();
    // The opposite of what is expected afterwards, so that the reset can be seen: the group is
    // disabled and a key is held. 0x10 is bit 4, the key that IsHeld(4) asks for.
    inputs.groupDisabled[GameInputs::kMenuGroup] = 1;
    inputs.Record(GameInputs::kMenuGroup, 0).SetRawHeld(0x10);
    ASSERT_NE(0u, inputs.Record(GameInputs::kMenuGroup, 0).IsHeld(4));

    CNextSequence* next = kdcs::net::ReturnToMatchingMenu();
    // posts lives on this test's stack, so the pointer to it is withdrawn before the test can end.
    SetInfoBox(nullptr);
    EXPECT_NE(nullptr, next) << "the matching sequence";
    // Frees the sequence just made, so next must not be used after this line.
    CNextSequence::DeleteAll();

    EXPECT_EQ(1, kdcs::scn::GetJoinState().flag);
    EXPECT_EQ(3, kdcs::scn::GetJoinState().value);
    ASSERT_EQ(1u, posts.got.size());
    EXPECT_EQ(std::make_tuple(344, -1, true), posts.got[0]);
    EXPECT_EQ(1, info.openFriendWait);
    EXPECT_EQ(0, inputs.groupDisabled[GameInputs::kMenuGroup]);
    EXPECT_EQ(0u, inputs.Record(GameInputs::kMenuGroup, 0).IsHeld(4)) << "the held key is forgotten";
    kdcs::scn::ResetJoinState();
    info.openFriendWait = 0;
}

// A versus set-up holds the menu pads back until both are ready; when the
// peer goes before that, the failed session gives them back, so the message
// telling the lost connection can be answered.
TEST(Session, AVersusSetUpThatFailsGivesTheMenuPadsBack) {
    Pair p;
    // The host's side is started but never run, and nothing in flight is delivered. What the
    // client hears from the host is made by hand below.
    p.Start(NetSessionKind::kVersus);
    p.client->Frame(0);  // CONNECT out
    kn::ReceivedPacket accept = Packet(p.hostId, {4, 0, 2, 0});
    p.C().HandlePacket(accept);
    for (int k = 0; k < 3; ++k) p.client->Frame(0);
    kn::ReceivedPacket info = Packet(p.hostId, {16, 0, 3, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7});
    p.C().HandlePacket(info);
    kn::ReceivedPacket ack = Packet(p.hostId, {4, 0, 4, 0});
    p.C().HandlePacket(ack);
    p.client->Frame(0);
    // A valid SETUP with stage 3, D 2 and B 3. No READY from the host follows, which holds the
    // client at the point where the pads are withheld.
    kn::ReceivedPacket setup = Packet(p.hostId, {20, 0, 5, 0, 3});
    kn::PutU32(&setup.data[8], 1234);
    kn::PutU32(&setup.data[12], 2);
    kn::PutU32(&setup.data[16], 3);
    p.C().HandlePacket(setup);
    for (int k = 0; k < 3; ++k) p.client->Frame(0);
    // Both conditions have to hold before the failure; otherwise the last check would pass without
    // the pads ever having been taken.
    ASSERT_EQ(kn::kFailNone, p.C().Counters().failCause);
    ASSERT_EQ(1, p.client->Inputs().groupDisabled[GameInputs::kMenuGroup]) << "held back while the set-up runs";
    p.net.Fail(p.hostId, p.clientId);
    // Only the client is run: it has to notice the failure and release its pads without help from
    // the other side.
    for (int k = 0; k < 3; ++k) p.client->Frame(0);
    EXPECT_EQ(kn::kFailReset, p.C().Counters().failCause);
    EXPECT_EQ(1, p.C().IsDisconnected());
    EXPECT_EQ(0, p.client->Inputs().groupDisabled[GameInputs::kMenuGroup]);
}
