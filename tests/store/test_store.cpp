// The store layer's callback pump, the offline backend and the memory backend
// (lobbies, peer channels, statistics, boards and voice).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/Store.h"
#include "store/MemoryStore.h"
#include "store/PeerInbox.h"
#include "store/PeerTunnel.h"
#include "store/SealedDatagram.h"
#include "store/VoiceCodec.h"

namespace ps = plat::store;

namespace {

// Handlers of one user registered in its scope.
struct InScope {
    // A handler belongs to the scope that is current when it is registered, so this need only live
    // around the registration. The scope found on entry comes back at the end, also when these are
    // nested.
    explicit InScope(ps::Scope s) : before(ps::CurrentScope()) { ps::SetCurrentScope(s); }
    ~InScope() { ps::SetCurrentScope(before); }
    ps::Scope before;
};

ps::Scope ScopeOf(ps::StoreBackend* b) { return ps::MemoryNetwork::ScopeOf(b); }

// The order of the members matters: the network must exist before its users are added, and the
// users before their ids are asked for.
struct Pair {
    ps::MemoryNetwork net;
    ps::StoreBackend* a = net.AddUser("alice");
    ps::StoreBackend* b = net.AddUser("bob");
    ps::UserId ida = a->User()->GetSteamID();
    ps::UserId idb = b->User()->GetSteamID();
};

// Collects the reports of one type that reach one user. Nothing appears in got until that user's
// RunCallbacks is called.
template <class T>
struct Recorder {
    std::vector<T> got;
    std::unique_ptr<ps::StoreCallback<T>> cb;
    explicit Recorder(ps::StoreBackend* user) {
        InScope s(ScopeOf(user));
        // The handler holds this, so a Recorder must stay where it was built; moved elsewhere, its
        // handler would still write to the old place. cb is declared after got and so goes first,
        // before the vector it fills.
        cb = std::make_unique<ps::StoreCallback<T>>([this](const T& r) { got.push_back(r); });
    }
};

// Turns a call that answers later into a plain value: it registers for the handle, pumps that user
// once and returns the answer. If none came, the check fails and the caller gets a default T, with
// *ioFailure left as it was.
template <class T>
T Await(ps::StoreBackend* user, ps::CallHandle call, bool* ioFailure = nullptr) {
    T out{};
    bool fired = false;
    ps::StoreCallResult<T> result;
    {
        // The scope is needed for the registration alone and ends before the pump, so handlers run
        // by RunCallbacks do not find it still set by this helper.
        InScope s(ScopeOf(user));
        result.Set(call, [&](const T& r, bool io) {
            out = r;
            fired = true;
            if (ioFailure) *ioFailure = io;
        });
    }
    user->RunCallbacks();
    EXPECT_TRUE(fired) << "the call result came in the next pump";
    return out;
}

}  // namespace

TEST(StoreCallbacks, ArrivalOrderRemovalDuringDispatchAndCallResults) {
    // One log for all handlers, so that the order between call results and broadcast reports can
    // be checked too.
    std::vector<std::string> log;
    ps::CallHandle first = ps::NewCallHandle(), second = ps::NewCallHandle();
    ps::StoreCallResult<ps::LobbyCreated> r1, r2;
    r1.Set(first, [&](const ps::LobbyCreated& c, bool io) { log.push_back("r1 " + std::to_string(c.lobby) + (io ? " io" : "")); });
    // Setting a new call drops the pending one: its result is not delivered.
    r2.Set(ps::NewCallHandle(), [&](const ps::LobbyCreated&, bool) { log.push_back("stale"); });
    r2.Set(second, [&](const ps::LobbyCreated& c, bool) { log.push_back("r2 " + std::to_string(c.lobby)); });
    ps::StoreCallResult<ps::LobbyCreated> none;
    none.Set(0, [&](const ps::LobbyCreated&, bool) { log.push_back("zero"); });
    EXPECT_FALSE(none.IsActive()) << "a zero handle registers nothing";

    // Both are declared before either is made, because killer's handler refers to victim. killer
    // registers first and so is called first, while victim is still due for the same report.
    std::unique_ptr<ps::StoreCallback<ps::P2PSessionConnectFail>> killer, victim;
    killer = std::make_unique<ps::StoreCallback<ps::P2PSessionConnectFail>>([&](const ps::P2PSessionConnectFail& f) {
        log.push_back("killer " + std::to_string(f.remote));
        victim.reset();  // a socket deleted by a handler of the same report
    });
    victim = std::make_unique<ps::StoreCallback<ps::P2PSessionConnectFail>>(
        [&](const ps::P2PSessionConnectFail&) { log.push_back("victim"); });

    ps::LobbyCreated c;
    c.lobby = 7;
    // Answered before first although it was registered later: the log must follow the order of
    // posting, not of registration.
    ps::PostResult(second, c);
    ps::P2PSessionConnectFail f;
    f.remote = 42;
    ps::Post(f);
    // c is used again after it was posted; "r2 7" in the wanted log shows that the earlier result
    // kept the value it had then.
    c.lobby = 5;
    ps::PostResult(first, c, true);
    ps::PostResult(first, c);  // a second answer to a call already answered
    ps::DispatchStoreCallbacks();

    // What is absent counts as well: no "stale", no "zero", no "victim", and a single r1, the one
    // with the failure flag, since a call is answered once.
    const std::vector<std::string> want = {"r2 7", "killer 42", "r1 5 io"};
    EXPECT_EQ(want, log);
    EXPECT_FALSE(r1.IsActive());
    EXPECT_FALSE(r2.IsActive());
}

TEST(StoreCallbacks, ReportsPostedByAHandlerWaitAndScopesStayApart) {
    int seen = 0, other = 0;
    ps::StoreCallback<ps::LobbyGameCreated> cb([&](const ps::LobbyGameCreated& g) {
        ++seen;
        // Only lobby 1 posts a follow-up. Were lobby 2 to do so too, each pump would leave another
        // report behind and the counts would not settle.
        if (g.lobby == 1) {
            ps::LobbyGameCreated next;
            next.lobby = 2;
            ps::Post(next);
        }
    });
    std::unique_ptr<ps::StoreCallback<ps::LobbyGameCreated>> elsewhere;
    {
        // elsewhere is registered under scope 77 and cb outside it, so the two handle the same
        // type but are fed by different pumps.
        InScope s(77);
        elsewhere = std::make_unique<ps::StoreCallback<ps::LobbyGameCreated>>([&](const ps::LobbyGameCreated&) { ++other; });
    }
    ps::LobbyGameCreated g;
    g.lobby = 1;
    ps::Post(g);
    ps::DispatchStoreCallbacks();
    EXPECT_EQ(1, seen) << "the handler's own post waits for the next pump";
    ps::DispatchStoreCallbacks();
    EXPECT_EQ(2, seen);
    EXPECT_EQ(0, other) << "scope 77 pumps its own reports only";
    // The same report, now addressed to scope 77: the pump without a scope must leave it waiting,
    // and DispatchStoreCallbacks(77) must bring it.
    ps::Post(g, 77);
    ps::DispatchStoreCallbacks();
    EXPECT_EQ(2, seen);
    ps::DispatchStoreCallbacks(77);
    EXPECT_EQ(1, other);
    ps::DispatchStoreCallbacks();  // the chained post of lobby 1 again
}

TEST(OfflineStore, OnlyTheUserInterfaceAndItHasNoVoice) {
    auto store = ps::CreateOfflineStore();
    ASSERT_TRUE(store->Start());
    // False although User() is there: the flag is about the other interfaces, which are null here.
    EXPECT_FALSE(store->HasInterface());
    EXPECT_EQ(nullptr, store->Networking());
    EXPECT_EQ(nullptr, store->Matchmaking());
    EXPECT_EQ(nullptr, store->Friends());
    EXPECT_EQ(nullptr, store->UserStats());
    ASSERT_NE(nullptr, store->User());
    store->User()->StartVoiceRecording();
    // Starts at 99 so that the 0 checked below must have been written by the call, even though it
    // had nothing to give.
    uint32_t n = 99;
    EXPECT_EQ(ps::VoiceResult::kNoData, store->User()->GetAvailableVoice(&n));
    EXPECT_EQ(0u, n);
    uint8_t buf[16];
    EXPECT_EQ(ps::VoiceResult::kNoData, store->User()->GetVoice(buf, sizeof buf, &n));
    EXPECT_EQ(ps::VoiceResult::kNoData, store->User()->DecompressVoice(buf, 4, buf, sizeof buf, &n, 11000));
    EXPECT_EQ(0u, n);
    store->Shutdown();
}

TEST(MemoryStore, SearchListsOthersOpenLobbiesAndEnteringTellsTheOwner) {
    Pair p;
    ps::StoreBackend* c = p.net.AddUser("carol");
    Recorder<ps::LobbyChatUpdate> chatA(p.a);
    ps::IMatchmaking* ma = p.a->Matchmaking();
    ps::IMatchmaking* mb = p.b->Matchmaking();
    ps::IMatchmaking* mc = c->Matchmaking();

    // Makes a lobby for the given user and waits for its id. The owner counts as a member from the
    // start, so a lobby for 1 is full as soon as it exists.
    const auto create = [&](ps::StoreBackend* who, ps::LobbyType type, int32_t max) {
        ps::LobbyCreated r = Await<ps::LobbyCreated>(who, who->Matchmaking()->CreateLobby(type, max));
        EXPECT_EQ(ps::Result::kOk, r.result);
        return r.lobby;
    };
    // Of these seven, bob's search is to list two, open and invisible. The others drop out one by
    // one: friends and priv by type, full for want of a place, closed once it is made not
    // joinable, and own because it is bob's.
    const ps::LobbyId open = create(p.a, ps::LobbyType::kPublic, 2);
    const ps::LobbyId friends = create(p.a, ps::LobbyType::kFriendsOnly, 2);
    const ps::LobbyId priv = create(p.a, ps::LobbyType::kPrivate, 2);
    const ps::LobbyId full = create(p.a, ps::LobbyType::kPublic, 1);
    const ps::LobbyId closed = create(p.a, ps::LobbyType::kPublic, 2);
    const ps::LobbyId own = create(p.b, ps::LobbyType::kPublic, 2);
    const ps::LobbyId invisible = create(c, ps::LobbyType::kInvisible, 2);
    EXPECT_TRUE(ma->SetLobbyJoinable(closed, false));
    EXPECT_FALSE(mb->SetLobbyJoinable(open, false)) << "only the owner";

    // The host key may name only the owner.
    EXPECT_FALSE(ma->SetLobbyData(open, "steam_id", std::to_string(p.idb).c_str()));
    EXPECT_TRUE(ma->SetLobbyData(open, "steam_id", std::to_string(p.ida).c_str()));
    EXPECT_TRUE(ma->SetLobbyData(open, "mode", "rank"));
    EXPECT_FALSE(mb->SetLobbyData(open, "mode", "free")) << "owner-only data";
    // Both limits are on size: a key of 256 characters is refused, and so is a value of 8193 bytes
    // under a short key.
    EXPECT_FALSE(ma->SetLobbyData(open, std::string(256, 'k').c_str(), "v"));
    EXPECT_FALSE(ma->SetLobbyData(open, "big", std::string(8 * 1024 + 1, 'v').c_str()));
    EXPECT_TRUE(mc->SetLobbyData(invisible, "mode", "rank"));

    // The call result carries just the count; the ids are then read by index from the list kept
    // for this user, and an index past its end gives 0.
    ps::LobbyMatchList list = Await<ps::LobbyMatchList>(p.b, mb->RequestLobbyList());
    ASSERT_EQ(2u, list.count);
    EXPECT_EQ(open, mb->GetLobbyByIndex(0)) << "creation order";
    EXPECT_EQ(invisible, mb->GetLobbyByIndex(1));
    EXPECT_EQ(0u, mb->GetLobbyByIndex(2));
    EXPECT_EQ("rank", mb->GetLobbyData(open, "mode"));
    EXPECT_EQ("", mb->GetLobbyData(open, "missing"));

    // Filters must all hold. open has mode "rank" but alice's id, so the first one drops it;
    // invisible has no "steam_id" at all, which counts as not equal, and its mode matches.
    mb->AddRequestLobbyListStringFilter("steam_id", std::to_string(p.ida).c_str(), ps::LobbyComparison::kNotEqual);
    mb->AddRequestLobbyListStringFilter("mode", "rank", ps::LobbyComparison::kEqual);
    list = Await<ps::LobbyMatchList>(p.b, mb->RequestLobbyList());
    ASSERT_EQ(1u, list.count);
    EXPECT_EQ(invisible, mb->GetLobbyByIndex(0));
    list = Await<ps::LobbyMatchList>(p.b, mb->RequestLobbyList());
    EXPECT_EQ(2u, list.count) << "filters are cleared by each request";

    struct Case {
        ps::LobbyId lobby;
        uint32_t response;
    } cases[] = {{full, ps::kEnterFull}, {closed, ps::kEnterClosed}, {424242, ps::kEnterMissing}, {open, ps::kEnterSuccess}};
    // The three refusals come first and the one success last, so that bob enters a single lobby.
    // 424242 is an id that no create call returned.
    for (const Case& k : cases) {
        ps::LobbyEnter e = Await<ps::LobbyEnter>(p.b, mb->JoinLobby(k.lobby));
        EXPECT_EQ(k.response, e.response) << "lobby " << k.lobby;
    }
    (void)friends;
    (void)priv;
    (void)own;
    EXPECT_EQ(2, ma->GetNumLobbyMembers(open));
    p.a->RunCallbacks();
    // One report in all: neither the making of her lobbies nor bob's refused joins told alice
    // anything, though she was listening throughout.
    ASSERT_EQ(1u, chatA.got.size());
    EXPECT_EQ(open, chatA.got[0].lobby);
    EXPECT_EQ(p.idb, chatA.got[0].changed);
    EXPECT_EQ(ps::kChatEntered, chatA.got[0].state);

    // The owner leaves: bob owns it now and hears who left.
    Recorder<ps::LobbyChatUpdate> chatB(p.b);
    ma->LeaveLobby(open);
    p.b->RunCallbacks();
    ASSERT_EQ(1u, chatB.got.size());
    EXPECT_EQ(ps::kChatLeft, chatB.got[0].state);
    // The same kind of write was refused to bob above while alice owned the lobby; that it works
    // now shows the ownership passed on.
    EXPECT_TRUE(mb->SetLobbyData(open, "mode", "free"));
    mb->LeaveLobby(open);
    EXPECT_EQ(0, mb->GetNumLobbyMembers(open)) << "an empty lobby is gone";
}

TEST(MemoryStore, PacketsWaitForAcceptanceAndMoveOnTheTestsWord) {
    Pair p;
    Recorder<ps::P2PSessionRequest> req(p.b);
    ps::INetworking* na = p.a->Networking();
    ps::INetworking* nb = p.b->Networking();
    const uint8_t one[] = {1}, two[] = {2}, three[] = {3};
    // One byte longer than the largest packet allowed, for the refusal by size below.
    uint8_t big[ps::kMaxP2PPacket + 1] = {};

    EXPECT_FALSE(na->SendP2PPacket(0, one, 1, ps::P2PSend::kUnreliable, 10000));
    EXPECT_FALSE(na->SendP2PPacket(p.ida, one, 1, ps::P2PSend::kUnreliable, 10000)) << "oneself";
    EXPECT_FALSE(na->SendP2PPacket(p.idb, one, 0, ps::P2PSend::kUnreliable, 10000));
    EXPECT_FALSE(na->SendP2PPacket(p.idb, big, sizeof big, ps::P2PSend::kUnreliable, 10000));
    EXPECT_FALSE(na->SendP2PPacket(p.idb, one, 1, ps::P2PSend::kUnreliable, 10001)) << "no game port";

    ASSERT_TRUE(na->SendP2PPacket(p.idb, one, 1, ps::P2PSend::kUnreliable, 10000));
    ASSERT_TRUE(na->SendP2PPacket(p.idb, two, 1, ps::P2PSend::kReliable, 10000));
    ASSERT_TRUE(na->SendP2PPacket(p.idb, three, 1, ps::P2PSend::kReliable, 1000));
    // Exactly the three accepted sends: the five refused ones put nothing on the way.
    ASSERT_EQ(3u, p.net.InFlight());
    // In flight are 1, 2, 3. The swap makes it 2, 1, 3 and the copy adds a second 3, so port 10000
    // receives 2 then 1, and port 1000 receives 3 twice. Reliable packets are moved and doubled
    // like the rest.
    p.net.Swap(0, 1);
    p.net.Duplicate(2);
    p.net.DeliverAll();

    uint32_t size = 0;
    EXPECT_FALSE(nb->IsP2PPacketAvailable(&size, 10000)) << "held until accepted";
    p.b->RunCallbacks();
    // Four packets on two ports arrived from alice, yet bob is asked about her once.
    ASSERT_EQ(1u, req.got.size()) << "one request per user";
    EXPECT_EQ(p.ida, req.got[0].remote);
    nb->AcceptP2PSessionWithUser(p.ida);
    // A second acceptance must change nothing; were the held packets handed over again, the exact
    // reads below would find too many.
    nb->AcceptP2PSessionWithUser(p.ida);

    // Reads one packet and returns its single byte, or -1 when the port has none. It also checks
    // the sender and the size.
    const auto read = [&](int32_t channel) {
        uint8_t buf[ps::kMaxP2PPacket];
        uint32_t n = 0;
        ps::UserId from = 0;
        if (!nb->ReadP2PPacket(buf, sizeof buf, &n, &from, channel)) return -1;
        EXPECT_EQ(p.ida, from);
        EXPECT_EQ(1u, n);
        return static_cast<int>(buf[0]);
    };
    // Nothing more was delivered since the acceptance, so what is read from here on are the
    // packets that had been held.
    EXPECT_TRUE(nb->IsP2PPacketAvailable(&size, 10000));
    EXPECT_EQ(1u, size);
    EXPECT_EQ(2, read(10000)) << "the order the test delivered";
    EXPECT_EQ(1, read(10000));
    EXPECT_EQ(-1, read(10000));
    EXPECT_EQ(3, read(1000));
    EXPECT_EQ(3, read(1000)) << "the duplicate the test made";
    EXPECT_EQ(-1, read(1000));

    // A packet that does not fit stays.
    ASSERT_TRUE(na->SendP2PPacket(p.idb, two, 1, ps::P2PSend::kUnreliable, 5000));
    p.net.DeliverAll();
    uint8_t tiny[1];
    // With no room for its one byte the read fails, and the packet must still be there for the
    // next line. The sender may be null when it is not wanted.
    EXPECT_FALSE(nb->ReadP2PPacket(tiny, 0, &size, nullptr, 5000));
    EXPECT_TRUE(nb->ReadP2PPacket(tiny, 1, &size, nullptr, 5000));
}

// A user that goes on sending unanswered is asked for again a second after
// the last request, until accepted or its hold expires; one accepted is not.
TEST(PeerInbox, AnUnansweredUserIsAskedForAgainWhileItSends) {
    constexpr ps::Scope kScope = 77;
    ps::PeerInbox inbox(kScope);
    std::vector<ps::UserId> asked;
    // The handler is to hear reports of the inbox's scope, so that scope is current while it is
    // registered and is put back at once.
    ps::SetCurrentScope(kScope);
    ps::StoreCallback<ps::P2PSessionRequest> cb([&](const ps::P2PSessionRequest& r) { asked.push_back(r.remote); });
    ps::SetCurrentScope(0);
    const uint8_t x[] = {1};
    const auto arrive = [&](ps::UserId from, uint64_t ms) {
        // The time is handed in, so the test sets the clock itself and waits for nothing. Pumping
        // after each arrival puts the requests in the order in which they were caused.
        inbox.Arrive(from, 10000, 0, x, 1, ms);
        ps::DispatchStoreCallbacks(kScope);
    };
    // User 5 is asked for at 0, not at 999, and again at 1000, when a full second has passed. User
    // 6 has its own clock from 1200. At 1999 user 5 is 999 ms past its last request, so there is
    // none.
    arrive(5, 0);
    arrive(5, 999);
    EXPECT_EQ((std::vector<ps::UserId>{5}), asked) << "once within the second";
    arrive(5, 1000);
    arrive(6, 1200);
    arrive(5, 1999);
    EXPECT_EQ((std::vector<ps::UserId>{5, 5, 6}), asked);
    inbox.Accept(5);
    arrive(5, 4000);
    // 2800 ms after its first request user 6 is asked for again, while user 5, accepted meanwhile,
    // is not.
    arrive(6, 4000);
    EXPECT_EQ((std::vector<ps::UserId>{5, 5, 6, 6}), asked) << "none for the accepted user";
    // The hold counts from user 6's first packet at 1200, not from the request at 4000, and ends
    // exactly kHoldMs later. User 5 is accepted and so does not expire.
    const std::vector<ps::UserId> gone = inbox.Expire(1200 + ps::PeerInbox::kHoldMs);
    EXPECT_EQ((std::vector<ps::UserId>{6}), gone) << "asking again does not stretch the hold";
}

TEST(MemoryStore, ClosingAChannelDropsItsQueueAndOlderIncarnations) {
    Pair p;
    ps::INetworking* na = p.a->Networking();
    ps::INetworking* nb = p.b->Networking();
    // Both sides accept beforehand, so that packets go straight to the queue and nothing is held
    // back for acceptance.
    na->AcceptP2PSessionWithUser(p.idb);
    nb->AcceptP2PSessionWithUser(p.ida);
    const uint8_t oldMsg[] = {'o'}, newMsg[] = {'n'};
    // One old packet is delivered and left unread, a second is still on its way when the channel
    // is closed. The two take different ways out: the first is dropped from bob's queue, the
    // second on arrival.
    ASSERT_TRUE(na->SendP2PPacket(p.idb, oldMsg, 1, ps::P2PSend::kReliable, 1000));
    p.net.DeliverAll();
    ASSERT_TRUE(na->SendP2PPacket(p.idb, oldMsg, 1, ps::P2PSend::kReliable, 1000));  // still on its way
    na->CloseP2PChannelWithUser(p.idb, 1000);
    ASSERT_TRUE(na->SendP2PPacket(p.idb, newMsg, 1, ps::P2PSend::kReliable, 1000));
    // In flight are the old packet and the new one; swapped, the new one arrives first and drops
    // the queued old packet, and the late one is then recognised as belonging to the closed
    // session.
    p.net.Swap(0, 1);  // the new session's packet overtakes the old one
    p.net.DeliverAll();
    uint8_t buf[8];
    uint32_t n = 0;
    ASSERT_TRUE(nb->ReadP2PPacket(buf, sizeof buf, &n, nullptr, 1000));
    EXPECT_EQ('n', buf[0]) << "the older incarnation's queue went with the newer one";
    EXPECT_FALSE(nb->ReadP2PPacket(buf, sizeof buf, &n, nullptr, 1000)) << "the late old packet is stale";

    // Closing on the reading side drops what waits from that user there.
    ASSERT_TRUE(na->SendP2PPacket(p.idb, newMsg, 1, ps::P2PSend::kReliable, 1000));
    p.net.DeliverAll();
    nb->CloseP2PChannelWithUser(p.ida, 1000);
    EXPECT_FALSE(nb->IsP2PPacketAvailable(&n, 1000));
}

TEST(MemoryStore, ConnectFailuresNameTheFailedUser) {
    Pair p;
    ps::StoreBackend* c = p.net.AddUser("carol");
    const ps::UserId idc = c->User()->GetSteamID();
    Recorder<ps::P2PSessionConnectFail> failB(p.b), failC(c);
    const uint8_t x[] = {1};
    // Alice and carol each send to bob but not to one another, so the failures below concern the
    // two pairs that include bob.
    ASSERT_TRUE(p.a->Networking()->SendP2PPacket(p.idb, x, 1, ps::P2PSend::kReliable, 10000));
    ASSERT_TRUE(c->Networking()->SendP2PPacket(p.idb, x, 1, ps::P2PSend::kReliable, 10000));
    p.net.DeliverAll();
    p.net.DropUser(p.ida);
    p.b->RunCallbacks();
    ASSERT_EQ(1u, failB.got.size());
    EXPECT_EQ(p.ida, failB.got[0].remote) << "the report names the user that went";
    // Fails one pair: both ends get a report, and each report names the other side.
    p.net.Fail(p.idb, idc);
    p.b->RunCallbacks();
    ASSERT_EQ(2u, failB.got.size());
    EXPECT_EQ(idc, failB.got[1].remote);
    // Carol's first pump since the sends, so it would also bring a report about alice's going, had
    // there been one for her.
    c->RunCallbacks();
    ASSERT_EQ(1u, failC.got.size()) << "carol never sent to alice: only the pair's failure";
    EXPECT_EQ(p.idb, failC.got[0].remote);
}

TEST(MemoryStore, StatisticsArriveSetAndStore) {
    Pair p;
    ps::IUserStats* s = p.a->UserStats();
    // Statistics cannot be set until a request for them has been answered, not merely made; here
    // none was made yet.
    EXPECT_FALSE(s->SetStat("wins", 1)) << "before the statistics arrived";
    Recorder<ps::UserStatsReceived> got(p.a);
    Recorder<ps::UserStatsStored> stored(p.a);
    ASSERT_TRUE(s->RequestCurrentStats());
    p.a->RunCallbacks();
    ASSERT_EQ(1u, got.got.size());
    EXPECT_EQ(ps::Result::kOk, got.got[0].result);
    EXPECT_EQ(p.ida, got.got[0].user);
    int32_t v = -1;
    // The statistics have arrived but hold no "wins", so the read fails rather than giving 0.
    EXPECT_FALSE(s->GetUserStat(p.ida, "wins", &v)) << "none stored yet";
    EXPECT_TRUE(s->SetStat("wins", 3));
    EXPECT_TRUE(s->SetAchievement("FIRST_WIN"));
    EXPECT_TRUE(s->StoreStats());
    p.a->RunCallbacks();
    ASSERT_EQ(1u, stored.got.size());
    EXPECT_EQ(ps::Result::kOk, stored.got[0].result);
    EXPECT_TRUE(p.net.World().HasAchievement(p.ida, "FIRST_WIN"));
    // Asked for once more before the value is read, so the 3 is checked after a full round of
    // setting, storing and requesting.
    ASSERT_TRUE(s->RequestCurrentStats());
    p.a->RunCallbacks();
    EXPECT_TRUE(s->GetUserStat(p.ida, "wins", &v));
    EXPECT_EQ(3, v);
    EXPECT_FALSE(s->GetUserStat(p.idb, "wins", &v)) << "bob's statistics never arrived";

    // From here on alice's calls fail, but they must still answer: Await checks that its handler
    // ran, and the flag tells the failure from a board that was not found.
    p.net.FailCalls(p.ida, true);
    bool io = false;
    Await<ps::BoardFindResult>(p.a, s->FindLeaderboard("OVERALL"), &io);
    EXPECT_TRUE(io) << "the I/O-failure flag reaches the call result";
}

TEST(MemoryStore, BoardsKeepTheBestRankTiesByUploadAndDownloadAroundTheUser) {
    ps::MemoryNetwork net;
    std::vector<ps::StoreBackend*> users;
    // 105 users, so that the board outgrows the 100 rows of one download and still has ranks
    // beyond them.
    for (int i = 0; i < 105; ++i) users.push_back(net.AddUser("u" + std::to_string(i)));
    ps::IUserStats* s0 = users[0]->UserStats();
    EXPECT_FALSE(Await<ps::BoardFindResult>(users[0], s0->FindLeaderboard("OVERALL")).found);
    const ps::BoardFindResult made = Await<ps::BoardFindResult>(
        users[0], s0->FindOrCreateLeaderboard("OVERALL", ps::BoardSort::kDescending, ps::BoardDisplay::kNumeric));
    ASSERT_TRUE(made.found);
    const ps::BoardHandle board = made.board;
    // Another user who looks for the name gets the same handle: the board belongs to the network,
    // not to the one who made it.
    EXPECT_EQ(board, Await<ps::BoardFindResult>(users[1], users[1]->UserStats()->FindLeaderboard("OVERALL")).board);

    const auto upload = [&](int user, ps::BoardUpload m, int32_t score, int32_t d0, int32_t d1) {
        const int32_t d[2] = {d0, d1};
        return Await<ps::BoardScoreUploaded>(users[user],
                                             users[user]->UserStats()->UploadLeaderboardScore(board, m, score, d, 2));
    };
    // The steps build on one another. Both users stand at 40 with user 0 ahead by the earlier
    // upload; 41 lifts user 1 to rank 1, and the forced 10 drops it back to 2.
    struct Step {
        int user;
        ps::BoardUpload method;
        int32_t score;
        bool changed;
        int32_t rank;
    } steps[] = {
        {0, ps::BoardUpload::kKeepBest, 40, true, 1},
        {1, ps::BoardUpload::kKeepBest, 40, true, 2},     // a tie goes to the earlier upload
        {0, ps::BoardUpload::kKeepBest, 40, false, 1},    // not strictly better: kept
        {0, ps::BoardUpload::kKeepBest, 30, false, 1},
        {1, ps::BoardUpload::kKeepBest, 41, true, 1},
        {1, ps::BoardUpload::kForceUpdate, 10, true, 2},  // forced: taken even when worse
    };
    for (const Step& st : steps) {
        // The details follow from the score, so they show which upload was kept: 40 / 5 = 8 goes
        // with the 40, while the refused 30 would have left 6.
        const ps::BoardScoreUploaded r = upload(st.user, st.method, st.score, st.score / 5, 1);
        EXPECT_TRUE(r.success);
        EXPECT_EQ(st.changed, r.changed) << "user " << st.user << " score " << st.score;
        EXPECT_EQ(st.rank, r.globalRankNew) << "user " << st.user << " score " << st.score;
    }
    // Users 2 to 104 score 102 to 204, all above the first two. They take ranks 1 to 103, which
    // leaves user 0 with rank 104 and user 1 with 105.
    for (int i = 2; i < 105; ++i) upload(i, ps::BoardUpload::kKeepBest, 100 + i, i, 0);

    const auto download = [&](int user, ps::BoardRequest req, int32_t a, int32_t b) {
        return Await<ps::BoardScoresDownloaded>(users[user],
                                                users[user]->UserStats()->DownloadLeaderboardEntries(board, req, a, b));
    };
    ps::BoardScoresDownloaded d = download(0, ps::BoardRequest::kGlobal, 1, 1000);
    EXPECT_EQ(100, d.count) << "a download holds at most 100 rows";
    ps::BoardEntry e;
    int32_t details[2] = {};
    // Row 0 is user 104, whose score is 100 + 104 = 204 and whose first detail is 104. Rows count
    // from 0 and ranks from 1, so row 100 is already past the end of the download.
    ASSERT_TRUE(users[0]->UserStats()->GetDownloadedLeaderboardEntry(d.entries, 0, &e, details, 2));
    EXPECT_EQ(1, e.globalRank);
    EXPECT_EQ(204, e.score);
    EXPECT_EQ(104, details[0]);
    EXPECT_FALSE(users[0]->UserStats()->GetDownloadedLeaderboardEntry(d.entries, 100, &e, details, 2));

    // The range is relative to the user's own rank, so 0 to 0 is just their row, and it reaches
    // rank 104, which the global download did not include.
    d = download(0, ps::BoardRequest::kAroundUser, 0, 0);
    ASSERT_EQ(1, d.count);
    ASSERT_TRUE(users[0]->UserStats()->GetDownloadedLeaderboardEntry(d.entries, 0, &e, details, 2));
    EXPECT_EQ(users[0]->User()->GetSteamID(), e.user);
    EXPECT_EQ(104, e.globalRank);
    EXPECT_EQ(40, e.score);
    EXPECT_EQ(8, details[0]) << "the details of the kept score";
    // From -1 to 1 around rank 105 would be ranks 104, 105 and 106; there is no 106, so two rows
    // come back.
    d = download(1, ps::BoardRequest::kAroundUser, -1, 1);
    EXPECT_EQ(2, d.count) << "the last rank has nobody below";

    // A network of its own, where the board is empty and the user asking has no score to be found
    // around.
    ps::MemoryNetwork fresh;
    ps::StoreBackend* lone = fresh.AddUser("lone");
    const ps::BoardHandle other = Await<ps::BoardFindResult>(
        lone, lone->UserStats()->FindOrCreateLeaderboard("12_2026", ps::BoardSort::kDescending, ps::BoardDisplay::kNumeric)).board;
    EXPECT_EQ(0, Await<ps::BoardScoresDownloaded>(
                     lone, lone->UserStats()->DownloadLeaderboardEntries(other, ps::BoardRequest::kAroundUser, 0, 0)).count)
        << "no entry: none around the user";
}

namespace {

// The frequency of a tone by its rising zero crossings.
double ToneHz(const std::vector<int16_t>& s, double rate) {
    // n rising crossings enclose n - 1 whole periods: crossings at samples 10, 35 and 60 at 11000
    // Hz give 2 * 11000 / 50 = 440. With fewer than two there is no period to measure, and the
    // answer is 0.
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

}  // namespace

TEST(MemoryStore, VoiceCapturedAsA440HzToneDecodesTo440Hz) {
    Pair p;
    p.a->User()->StartVoiceRecording();
    std::vector<int16_t> tone(ps::kVoiceCaptureRate);  // one second
    // The first 12000 is the loudness, well inside 16 bits; the second is the sample rate and has
    // to agree with kVoiceCaptureRate for the tone to be 440 Hz.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 12000.0));
    p.net.Capture(p.ida, tone.data(), tone.size());

    std::vector<int16_t> heard;
    // Takes chunks until none is available. Alice's side encodes and bob's decodes, in order and
    // by the same decoder throughout.
    for (;;) {
        uint32_t avail = 0;
        if (p.a->User()->GetAvailableVoice(&avail) != ps::VoiceResult::kOk) break;
        uint8_t chunk[ps::kMaxVoiceChunk];
        uint32_t n = 0;
        ASSERT_EQ(ps::VoiceResult::kOk, p.a->User()->GetVoice(chunk, sizeof chunk, &n));
        // An empty chunk reported as kOk would make no headway, and the loop might not end.
        ASSERT_GT(n, 0u);
        ASSERT_LE(n, ps::kMaxVoiceChunk);
        // One second of 16-bit samples at 11000 Hz, as much as the whole tone should decode to, so
        // a single chunk has room.
        uint8_t pcm[22000];
        uint32_t out = 0;
        ASSERT_EQ(ps::VoiceResult::kOk, p.b->User()->DecompressVoice(chunk, n, pcm, sizeof pcm, &out, 11000));
        const size_t at = heard.size();
        // out counts bytes and heard holds 16-bit samples, hence the half.
        heard.resize(at + out / 2);
        std::memcpy(heard.data() + at, pcm, out);
    }
    EXPECT_NEAR(11000.0, static_cast<double>(heard.size()), 300.0) << "a second of speech at 11000 Hz";
    // Past the codec's start-up.
    std::vector<int16_t> steady(heard.begin() + std::min<size_t>(heard.size(), 1100), heard.end());
    EXPECT_NEAR(440.0, ToneHz(steady, 11000.0), 5.0);
}

TEST(VoiceCodec, MalformedFramesAreRefusedAndNothingIsWrittenPastTheSize) {
    ps::VoiceEncoder enc;
    ASSERT_TRUE(enc.Ok());
    std::vector<int16_t> tone(ps::kVoiceFrameSamples * 3);
    // A sawtooth that repeats every 27 samples and runs from -10000 up to 26 * 800 - 10000 =
    // 10800, so it fits 16 bits.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i % 27) * 800 - 10000);
    enc.Push(tone.data(), tone.size());
    uint8_t chunk[ps::kMaxVoiceChunk];
    const uint32_t n = enc.Take(chunk, sizeof chunk);
    ASSERT_GT(n, 3u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ps::VoiceResult want;
    };
    // The first byte of a frame is its length: 0 is no valid frame, and 200 promises far more than
    // the two bytes that follow. The cut frame is real output that lacks its last byte.
    std::vector<Case> cases = {
        {"a cut frame", std::vector<uint8_t>(chunk, chunk + n - 1), ps::VoiceResult::kDataCorrupted},
        {"a zero length", {0, 1, 2}, ps::VoiceResult::kDataCorrupted},
        {"a length past the end", {200, 1, 2}, ps::VoiceResult::kDataCorrupted},
        {"nothing", {}, ps::VoiceResult::kNoData},
    };
    for (const Case& c : cases) {
        // A new decoder for each case, so that a refused input cannot affect the next one.
        ps::VoiceDecoder dec;
        uint8_t out[64];
        // Starts at 77 so that the 0 checked below must have been written by the refusing call.
        uint32_t w = 77;
        EXPECT_EQ(c.want, dec.Decode(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), out, sizeof out, &w, 11000))
            << c.what;
        EXPECT_EQ(0u, w) << c.what;
    }
    // Three frames make 3 x 220 samples at 11000 Hz: a buffer one byte short
    // is refused and left as it was.
    ps::VoiceDecoder dec;
    // The decoded size is 3 * 220 * 2 = 1320 bytes. The 16 bytes beyond it and the fill of 0xAB
    // make a write outside the allowed room visible.
    std::vector<uint8_t> out(3 * 220 * 2 + 16, 0xAB);
    uint32_t w = 0;
    EXPECT_EQ(ps::VoiceResult::kBufferTooSmall, dec.Decode(chunk, n, out.data(), 3 * 220 * 2 - 1, &w, 11000));
    for (uint8_t b : out) ASSERT_EQ(0xAB, b);
    // A decoder without a past, so the result does not depend on what the refused call did to the
    // first one.
    ps::VoiceDecoder dec2;
    EXPECT_EQ(ps::VoiceResult::kOk, dec2.Decode(chunk, n, out.data(), 3 * 220 * 2, &w, 11000));
    EXPECT_EQ(3u * 220 * 2, w);
    for (size_t i = w; i < out.size(); ++i) ASSERT_EQ(0xAB, out[i]) << "byte " << i;
}

// --- sealed peer datagrams ------------------------------------------------------------

namespace {

// Two ends, user 7 with key pair a and user 9 with b. Each derives its session keys from its own
// pair and the other's public half. The helpers below go one way, from 7 to 9.
struct SealedPair {
    ps::RunKeyPair a = ps::NewRunKeyPair(), b = ps::NewRunKeyPair();
    ps::SessionKeys ka, kb;
    SealedPair() {
        EXPECT_TRUE(ps::DeriveSessionKeys(7, a, 9, b.pub, &ka));
        EXPECT_TRUE(ps::DeriveSessionKeys(9, b, 7, a.pub, &kb));
    }
    std::vector<uint8_t> Seal(uint64_t counter, const std::vector<uint8_t>& payload, uint64_t from = 7,
                              uint64_t to = 9) {
        std::vector<uint8_t> out(payload.size() + ps::kSealOverhead);
        ps::SealHeader h;
        h.kind = 1, h.sender = from, h.receiver = to, h.counter = counter;
        // Shrinks out to the length that was sealed; a refusal returns 0 and so leaves an empty
        // vector.
        out.resize(ps::SealDatagram(h, ka.send, payload.data(), payload.size(), out.data(), out.size()));
        return out;
    }
    long Open(const std::vector<uint8_t>& d, std::vector<uint8_t>* payload) {
        // As large as the whole datagram, so a -1 is not for want of room. The buffer is not
        // trimmed; the caller cuts it to the returned length.
        payload->assign(d.size(), 0);
        return ps::OpenDatagram(d.data(), d.size(), kb.receive, payload->data(), payload->size());
    }
};

}  // namespace

TEST(SealedDatagram, EachDirectionHasItsKeyAndOnlyTheWholeDatagramOpens) {
    SealedPair p;
    EXPECT_EQ(p.ka.send, p.kb.receive);
    EXPECT_EQ(p.kb.send, p.ka.receive);
    EXPECT_NE(p.ka.send, p.ka.receive) << "a key a direction";
    ps::SessionKeys self;
    // Both ends the same user is refused: there would be no two directions to give separate keys.
    EXPECT_FALSE(ps::DeriveSessionKeys(7, p.a, 7, p.a.pub, &self));

    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<uint8_t> d = p.Seal(41, payload);
    ASSERT_EQ(payload.size() + ps::kSealOverhead, d.size());
    ps::SealHeader h;
    // The header is read without a key, so it travels in the clear; its bytes are still covered by
    // the tag, as the loop below shows.
    ASSERT_TRUE(ps::ReadSealHeader(d.data(), d.size(), &h));
    EXPECT_EQ(7u, h.sender);
    EXPECT_EQ(9u, h.receiver);
    EXPECT_EQ(41u, h.counter);
    EXPECT_EQ(1, h.kind);
    std::vector<uint8_t> got;
    ASSERT_EQ(long(payload.size()), p.Open(d, &got));
    got.resize(payload.size());
    EXPECT_EQ(payload, got);
    EXPECT_EQ(d.end(), std::search(d.begin(), d.end(), payload.begin(), payload.end())) << "not in the clear";

    // Any changed byte, header included, fails the tag; so does the other
    // direction's key and a short or overlong datagram.
    for (size_t i = 0; i < d.size(); ++i) {
        std::vector<uint8_t> bad = d;
        bad[i] ^= 0x20;
        EXPECT_EQ(-1, p.Open(bad, &got)) << "byte " << i;
    }
    // Room to spare again, so that the next two refusals are for the key and the length, not for
    // the buffer.
    got.assign(d.size(), 0);
    EXPECT_EQ(-1, ps::OpenDatagram(d.data(), d.size(), p.kb.send, got.data(), got.size()));
    EXPECT_EQ(-1, ps::OpenDatagram(d.data(), ps::kSealOverhead - 1, p.kb.receive, got.data(), got.size()));
    EXPECT_EQ(-1, ps::OpenDatagram(d.data(), d.size(), p.kb.receive, got.data(), payload.size() - 1))
        << "no room for the payload";
    // The length is refused before the header is filled in, which is why null can be passed here.
    EXPECT_FALSE(ps::ReadSealHeader(d.data(), ps::kSealOverhead - 1, nullptr));
    std::vector<uint8_t> tooSmall(5);
    ps::SealHeader any;
    EXPECT_EQ(0u, ps::SealDatagram(any, p.ka.send, payload.data(), payload.size(), tooSmall.data(), tooSmall.size()));
    EXPECT_EQ(ps::kSealOverhead, p.Seal(1, {}).size()) << "an empty payload still seals";
}

TEST(SealedDatagram, TheReplayWindowTakesEachCounterOnceWithin1024) {
    ps::ReplayWindow w;
    // The window is the highest counter and the 1023 below it. After 2000 it starts at 977, so 977
    // is taken and 976 is too old; after 5000 it starts at 3977, so 3976 is refused. Inside it,
    // late counters such as 3 and 4 are taken once.
    struct Step {
        uint64_t counter;
        bool fresh;
    } steps[] = {
        {5, true},    {5, false},   {3, true},    {3, false},  {4, true},  {2000, true}, {977, true},
        {976, false}, {1999, true}, {2000, false}, {2001, true}, {5000, true}, {4000, true}, {3976, false}, {3977, true},
    };
    for (const Step& s : steps) EXPECT_EQ(s.fresh, w.Accept(s.counter)) << s.counter;
    EXPECT_EQ(5000u, w.Highest());
    // A slot the window moved past is free again for its new counter.
    ps::ReplayWindow v;
    ASSERT_TRUE(v.Accept(10));
    // 1033 - 1023 = 10, so 10 is just inside the window and is refused as seen, not as too old.
    ASSERT_TRUE(v.Accept(1033));
    EXPECT_FALSE(v.Accept(10)) << "the oldest counter of the window, seen";
    // 1034 and 10 are 1024 apart and so share a slot. The mark left by 10 must not make 1034 look
    // seen, and 10 is now too old.
    EXPECT_TRUE(v.Accept(1034)) << "10's slot, now 1034's";
    EXPECT_FALSE(v.Accept(10));
    // Counters at the top of the range move the window like any other.
    ps::ReplayWindow top;
    ASSERT_TRUE(top.Accept(0));
    // The largest jump there is. Near this end a sum such as counter + 1024 would wrap round to a
    // small number, and the old 0 could then pass as new.
    EXPECT_TRUE(top.Accept(UINT64_MAX));
    EXPECT_FALSE(top.Accept(UINT64_MAX));
    EXPECT_FALSE(top.Accept(0));
    EXPECT_TRUE(top.Accept(UINT64_MAX - 5));
    ps::ReplayWindow near;
    ASSERT_TRUE(near.Accept(UINT64_MAX - 3));
    EXPECT_TRUE(near.Accept(UINT64_MAX));
    EXPECT_FALSE(near.Accept(UINT64_MAX - 3));
}

TEST(SealedDatagram, TheInnerHeaderNamesAGamePortAndItsIncarnation) {
    // Room for the header and a packet of four bytes, because a header with nothing after it is
    // refused.
    uint8_t buf[ps::kInnerHeaderBytes + 4] = {};
    // Four different bytes, so that one lost or out of place changes the number read back.
    ps::WriteInnerHeader({3000, 0x01020304u}, buf);
    ps::InnerHeader h;
    ASSERT_TRUE(ps::ReadInnerHeader(buf, sizeof buf, &h));
    EXPECT_EQ(3000, h.channel);
    EXPECT_EQ(0x01020304u, h.incarnation);
    EXPECT_FALSE(ps::ReadInnerHeader(buf, ps::kInnerHeaderBytes, &h)) << "no packet";
    // The length given is larger than buf itself, so the refusal has to come from the length,
    // before any byte past the header is looked at.
    EXPECT_FALSE(ps::ReadInnerHeader(buf, ps::kInnerHeaderBytes + ps::kMaxP2PPacket + 1, &h)) << "too long";
    ps::WriteInnerHeader({2999, 1}, buf);
    EXPECT_FALSE(ps::ReadInnerHeader(buf, sizeof buf, &h)) << "not a game port";
}

TEST(PeerTunnel, APeerForgottenAndAddedAgainNeverRepeatsACounter) {
    // The peer's outer socket: a plain one on 127.0.0.1 that reads what the
    // tunnel seals for it (probes and ENet's connect).
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at{};
    // The port stays 0, so the system picks a free one; getsockname then writes it into at, where
    // AddPeer gets it from.
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at));
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len));
    // Without this the reading loop below would wait for ever once the last datagram had been
    // taken.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    // The tunnel reports to a sink, and this one ignores what it is told: the test looks at what
    // leaves by the socket.
    struct : ps::PeerTunnel::Sink {
        void Relay(ps::UserId, std::vector<uint8_t>) override {}
        bool Backlogged(ps::UserId) override { return false; }
        void Received(ps::UserId, const uint8_t*, size_t) override {}
        void Lost(ps::UserId) override {}
    } sink;
    ps::PeerTunnel tunnel(sink, ps::NetImpairment{}, false);
    ASSERT_TRUE(tunnel.Open(htonl(INADDR_LOOPBACK)));
    // The same id that SealedPair derived ka for, and the sender that counters looks for.
    tunnel.SetSelf(7);
    SealedPair keys;
    uint64_t now = 1000;
    // Pumps three times, 150 ms apart, then empties the socket and returns the counters of the
    // datagrams from 7 to 9. now is shared with the test, so time goes on from one call to the
    // next.
    const auto counters = [&] {
        std::vector<uint64_t> seen;
        for (int round = 0; round < 3; ++round, now += 150) tunnel.Pump(now);
        uint8_t buf[4096];
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
            ps::SealHeader h;
            if (ps::ReadSealHeader(buf, static_cast<size_t>(n), &h) && h.sender == 7 && h.receiver == 9)
                seen.push_back(h.counter);
        }
        return seen;
    };
    // The address is passed on as the socket holds it, in network order, while the port is turned
    // into host order.
    tunnel.AddPeer(9, keys.ka, at.sin_addr.s_addr, ntohs(at.sin_port), now);
    const std::vector<uint64_t> before = counters();
    // With nothing seen, the minimum and maximum at the end would read through an end iterator.
    ASSERT_FALSE(before.empty());
    // Its connection failed; the game sends again and the hub vouches for
    // the same run key: the same keys, so the counters (nonces) go on.
    tunnel.Forget(9);
    tunnel.AddPeer(9, keys.ka, at.sin_addr.s_addr, ntohs(at.sin_port), now);
    const std::vector<uint64_t> after = counters();
    ASSERT_FALSE(after.empty());
    // Stronger than having no counter twice: the lowest one after must lie above the highest
    // before, in whatever order they were read. Under one key a repeated counter would be a
    // repeated nonce.
    EXPECT_GT(*std::min_element(after.begin(), after.end()), *std::max_element(before.begin(), before.end()));
    close(fd);
}
