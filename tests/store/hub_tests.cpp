// Store clients meeting through a hub on 127.0.0.1: each case runs its own
// hub on a free port, with an I/O thread a client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/os.h"
#include "store/Store.h"
#include "store/HubServer.h"
#include "store/HubStore.h"
#include "store/HubWire.h"
#include "store/SealedDatagram.h"
#include "store/StoreIdentity.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/WaveWriter.h"

namespace ps = plat::store;

namespace {

// The longest a wait may take before the test fails. A wait ends as soon as its condition holds,
// so a generous bound costs time just when something is wrong.
constexpr auto kBound = std::chrono::seconds(20);

// A child forked from a process with threads may not start threads of its
// own under ThreadSanitizer; the two-process test kills a client there too.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCanForkClients = false;
#else
constexpr bool kCanForkClients = true;
#endif

// Runs the backend's callbacks until the condition holds or the bound passes.
bool PumpUntil(std::initializer_list<ps::StoreBackend*> stores, const std::function<bool()>& done) {
    // The steady clock keeps the bound correct when the system time is changed during a run.
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
        // Callbacks run on the calling thread and before the condition is checked, so a condition
        // may read variables that the callbacks fill without a lock. With an empty list this
        // merely polls, which suits state that changes without callbacks, such as HasInterface().
        for (ps::StoreBackend* s : stores) s->RunCallbacks();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Runs a hub on its own thread for the length of a test. The destructor stops and joins the thread
// before the members go, so the server outlives its Run().
struct Hub {
    explicit Hub(const std::string& db = {}, const std::string& admin = {},
                 std::function<void(std::vector<std::vector<uint8_t>>&)> relayTap = {},
                 const std::function<void(ps::HubOptions&)>& tweak = {}) {
        ps::HubOptions o;
        // Port 0 lets the system choose a free port, so tests can run side by side. Address() asks
        // the server which port it got.
        o.port = 0;
        o.maxSeconds = 60;
        o.database = db;
        o.admin = admin;
        o.relayTap = std::move(relayTap);
        // Applied last, so a test can override the defaults set above as well as add options.
        if (tweak) tweak(o);
        server = std::make_unique<ps::HubServer>(o);
        std::string error;
        // Opening happens before the thread starts, so the port is known and a client can connect
        // as soon as the constructor returns.
        EXPECT_TRUE(server->Open(&error)) << error;
        thread = std::thread([this] { server->Run(); });
    }
    ~Hub() { Stop(); }
    // May be called more than once: after the join the thread is no longer joinable, so the
    // destructor's call does nothing when a test has already stopped the hub.
    void Stop() {
        if (!thread.joinable()) return;
        server->Stop();
        thread.join();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(server->Port()); }
    // The key folder that this hub's clients share unless they name their own. It lives as long as
    // the hub object, even after Stop().
    kdtest::TempDir keys{"storekeys"};
    std::unique_ptr<ps::HubServer> server;
    std::thread thread;
};

// One player's store with the scope that its callbacks are registered under. The constructor
// normally returns logged in, and the destructor shuts the store down.
struct Client {
    Client(const Hub& hub, const std::string& name, ps::Scope scope, const std::string& voice = {},
           const std::string& keyDir = {}, bool expectLogin = true,
           const std::function<void(ps::HubClientOptions&)>& tweak = {})
        : scope(scope) {
        ps::HubClientOptions o;
        o.hub = hub.Address();
        o.user = name;
        o.scope = scope;
        o.voiceCapture = voice;
        // A test passes its own folder when a name must keep its key across two hubs, or must turn
        // up with a different key.
        o.keyDir = keyDir.empty() ? hub.keys.Path() : keyDir;
        if (tweak) tweak(o);
        store = ps::CreateHubStore(o);
        EXPECT_TRUE(store->Start()) << "start succeeds before any login";
        // A client that is expected to be refused skips the wait, as it would otherwise use up the
        // whole bound and fail here.
        if (expectLogin) {
            EXPECT_TRUE(PumpUntil({store.get()}, [&] { return store->HasInterface(); })) << name << " logged in";
        }
        // Read after the wait for the log-in. When that wait was skipped, the id says nothing
        // about a successful log-in.
        id = store->User()->GetSteamID();
    }
    ~Client() { store->Shutdown(); }

    // Turns an asynchronous call into a blocking one: it registers a result handler, then pumps
    // this client's store until the handler fires. Other clients are not pumped meanwhile, so
    // their events stay queued. On a time-out the test is marked failed and a default T is
    // returned, so callers still check the fields. If io is given, it receives the failure flag.
    template <class T>
    T Await(ps::CallHandle call, bool* io = nullptr) {
        T out{};
        bool fired = false;
        ps::StoreCallResult<T> r;
        // The scope is current just while the handler is registered, then goes back to 0, so that
        // registrations for another client do not end up under this one.
        ps::SetCurrentScope(scope);
        r.Set(call, [&](const T& v, bool failed) {
            out = v;
            fired = true;
            if (io) *io = failed;
        });
        ps::SetCurrentScope(0);
        EXPECT_TRUE(PumpUntil({store.get()}, [&] { return fired; })) << "call " << call << " answered";
        return out;
    }
    // The callback writes through the raw pointer, so the vector must outlive the object returned.
    // The tests declare the vector first, which makes it the last of the two to be destroyed.
    template <class T>
    std::unique_ptr<ps::StoreCallback<T>> Listen(std::vector<T>* into) {
        ps::SetCurrentScope(scope);
        auto cb = std::make_unique<ps::StoreCallback<T>>([into](const T& v) { into->push_back(v); });
        ps::SetCurrentScope(0);
        return cb;
    }

    ps::Scope scope;
    std::unique_ptr<ps::StoreBackend> store;
    ps::UserId id = 0;
};

}  // namespace

TEST(StoreHub, SearchFindsOnlyOthersOpenLobbiesAndEntryReachesTheOwner) {
    Hub hub;
    Client a(hub, "alice", 11), b(hub, "bob", 12);
    ASSERT_NE(a.id, b.id);
    std::vector<ps::LobbyChatUpdate> chat;
    auto listen = a.Listen(&chat);

    ps::IMatchmaking* ma = a.store->Matchmaking();
    ps::IMatchmaking* mb = b.store->Matchmaking();
    // Creates a lobby and waits for the answer, so the lobbies below are made strictly one after
    // another. The join at the end of the test relies on that order.
    const auto create = [](Client& c, ps::LobbyType t, int32_t max) {
        const ps::LobbyCreated r = c.Await<ps::LobbyCreated>(c.store->Matchmaking()->CreateLobby(t, max));
        EXPECT_EQ(ps::Result::kOk, r.result);
        return r.lobby;
    };
    const ps::LobbyId open = create(a, ps::LobbyType::kPublic, 2);
    create(a, ps::LobbyType::kFriendsOnly, 2);
    create(a, ps::LobbyType::kPrivate, 2);
    create(a, ps::LobbyType::kPublic, 1);  // full with its owner
    create(b, ps::LobbyType::kPublic, 2);  // bob's own
    // The value under steam_id has to be the owner's own id: bob's is refused at once, and alice's
    // is accepted on the next line.
    EXPECT_FALSE(ma->SetLobbyData(open, "steam_id", std::to_string(b.id).c_str()));
    ASSERT_TRUE(ma->SetLobbyData(open, "steam_id", std::to_string(a.id).c_str()));
    std::vector<ps::LobbyDataUpdate> updates;
    // Registered after steam_id was written but before alice's callbacks run again, so the updates
    // for both keys are still heard and the wait can count to 2.
    auto dataListen = a.Listen(&updates);
    ASSERT_TRUE(ma->SetLobbyData(open, "name", "alice's room"));
    // The hub took both keys once it tells the owner, before bob asks.
    ASSERT_TRUE(PumpUntil({a.store.get()}, [&] { return updates.size() == 2; }));

    // Of the five lobbies just one may come back. The friends-only, the private and the full one
    // are left out, and so is the one bob owns himself.
    const ps::LobbyMatchList list = b.Await<ps::LobbyMatchList>(mb->RequestLobbyList());
    ASSERT_EQ(1u, list.count);
    ASSERT_EQ(open, mb->GetLobbyByIndex(0));
    EXPECT_EQ("alice's room", mb->GetLobbyData(open, "name"));
    EXPECT_EQ(std::to_string(a.id), mb->GetLobbyData(open, "steam_id"));

    const ps::LobbyEnter e = b.Await<ps::LobbyEnter>(mb->JoinLobby(open));
    EXPECT_EQ(ps::kEnterSuccess, e.response);
    EXPECT_EQ(2, mb->GetNumLobbyMembers(open));
    // Bob's join was awaited by pumping bob alone, so alice hears of it here, once her own
    // callbacks run.
    ASSERT_TRUE(PumpUntil({a.store.get()}, [&] { return !chat.empty(); }));
    EXPECT_EQ(open, chat[0].lobby);
    EXPECT_EQ(b.id, chat[0].changed);
    EXPECT_EQ(ps::kChatEntered, chat[0].state);
    EXPECT_EQ("alice", a.store->Friends()->GetPersonaName());
    a.store->Friends()->GetFriendPersonaName(b.id);  // asks the hub once
    EXPECT_TRUE(PumpUntil({a.store.get()}, [&] { return a.store->Friends()->GetFriendPersonaName(b.id) == "bob"; }));
    // Lobby ids count upwards, so open + 3 is the public lobby for one player: open, friends-only
    // at + 1, private at + 2, full at + 3. Alice already fills it, so bob is told that it is full.
    EXPECT_EQ(ps::kEnterFull, b.Await<ps::LobbyEnter>(mb->JoinLobby(open + 3)).response);
}

// Each case by each carrier: ENet direct, ENet through the hub's relay, and
// the hub's own stream.
namespace {
enum class Carrier { kDirect, kRelayed, kHubStream };
// Gives the option change for a carrier. At most one of the two flags is set, and with both off
// the client uses the direct path.
std::function<void(ps::HubClientOptions&)> CarriedBy(Carrier c) {
    return [c](ps::HubClientOptions& o) {
        o.relay = c == Carrier::kRelayed;
        o.hubStream = c == Carrier::kHubStream;
    };
}
// GoogleTest appends this to the test's name, which may hold letters, digits and underscores and
// must differ for each parameter.
std::string CarrierName(const ::testing::TestParamInfo<Carrier>& p) {
    return p.param == Carrier::kDirect ? "Direct" : p.param == Carrier::kRelayed ? "Relayed" : "HubStream";
}
class StoreCarried : public ::testing::TestWithParam<Carrier> {};
}  // namespace

TEST_P(StoreCarried, NumberedReliableMessagesArriveWholeAndInOrder) {
    Hub hub;
    Client a(hub, "alice", 21, {}, {}, true, CarriedBy(GetParam())), b(hub, "bob", 22, {}, {}, true, CarriedBy(GetParam()));
    std::vector<ps::P2PSessionRequest> asked;
    auto listen = b.Listen(&asked);
    ps::INetworking* na = a.store->Networking();
    ps::INetworking* nb = b.store->Networking();
    constexpr uint32_t kCount = 2000;
    uint32_t next = 0, datagrams = 0;
    std::vector<uint8_t> buf(ps::kMaxP2PPacket);
    // Until bob accepts, the hub's relay holds only 64 of alice's packets.
    const uint8_t knock[] = {0};
    // The knock goes out on channel 5000, which this test does not read, so the numbering on
    // channel 1000 starts at 0 with the first real message.
    ASSERT_TRUE(na->SendP2PPacket(b.id, knock, 1, ps::P2PSend::kReliable, 5000));
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return asked.size() == 1; }));
    nb->AcceptP2PSessionWithUser(a.id);
    for (uint32_t i = 0; i < kCount; ++i) {
        // Sizes run from 64 to 963 and then start over: message 899 has 963 bytes and message 900
        // has 64. The receiver works out the size from the number, so a cut or joined message
        // shows.
        std::vector<uint8_t> msg(64 + i % 900, static_cast<uint8_t>(i));
        std::memcpy(msg.data(), &i, 4);
        ASSERT_TRUE(na->SendP2PPacket(b.id, msg.data(), static_cast<uint32_t>(msg.size()), ps::P2PSend::kReliable, 1000));
        // Every tenth message has an unreliable companion on channel 10000, 200 in all. These may
        // be lost, so they are merely counted.
        if (i % 10 == 0) {
            ASSERT_TRUE(na->SendP2PPacket(b.id, &i, 4, ps::P2PSend::kUnreliable, 10000));
        }
        // Reading as we go keeps the inbox below its 256 slots.
        if (i % 128 == 127 || i + 1 == kCount) {
            // A batch is 128 reliable messages and about 13 datagrams, some 141 slots at most. The
            // wait ends when the batch's last reliable message is read, whatever became of the
            // datagrams.
            ASSERT_TRUE(PumpUntil({b.store.get()}, [&] {
                uint32_t n = 0;
                ps::UserId from = 0;
                while (nb->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &n, &from, 1000)) {
                    uint32_t number = 0;
                    std::memcpy(&number, buf.data(), 4);
                    EXPECT_EQ(next, number);
                    EXPECT_EQ(64 + number % 900, n) << "whole";
                    EXPECT_EQ(a.id, from);
                    ++next;
                }
                while (nb->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &n, &from, 10000)) ++datagrams;
                return next == i + 1;
            })) << "message " << next;
        }
    }
    EXPECT_EQ(kCount, next);
    EXPECT_EQ(1u, asked.size()) << "one session request, answered by accepting";
    // Only the upper limit is checked: fewer than 200 is allowed for unreliable sends, while more
    // would mean that one was delivered twice.
    EXPECT_LE(datagrams, kCount / 10) << "datagrams at most once";
}

// Sent at once, before the receiver accepts and past its inbox's room: none
// may be lost, none reordered, while the receiver takes its time.
TEST_P(StoreCarried, ReliableMessagesBeforeAcceptanceAndPastTheInboxAllArriveInOrder) {
    Hub hub;
    Client a(hub, "alice", 23, {}, {}, true, CarriedBy(GetParam())), b(hub, "bob", 24, {}, {}, true, CarriedBy(GetParam()));
    std::vector<ps::P2PSessionRequest> asked;
    auto listen = b.Listen(&asked);
    ps::INetworking* na = a.store->Networking();
    ps::INetworking* nb = b.store->Networking();
    constexpr uint32_t kCount = 1500;  // more than the hold (64) and the inbox (256) together
    for (uint32_t i = 0; i < kCount; ++i) {
        std::vector<uint8_t> msg(32, static_cast<uint8_t>(i));
        std::memcpy(msg.data(), &i, 4);
        ASSERT_TRUE(na->SendP2PPacket(b.id, msg.data(), static_cast<uint32_t>(msg.size()), ps::P2PSend::kReliable, 1000));
    }
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return asked.size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // everything is in before bob says yes
    // Callbacks run once right after accepting, so requests that were already queued are delivered
    // before the count is taken. A later increase would then mean that an accepted sender was
    // announced again.
    nb->AcceptP2PSessionWithUser(a.id);
    b.store->RunCallbacks();
    const size_t askedWhenAccepted = asked.size();
    uint32_t next = 0;
    std::vector<uint8_t> buf(ps::kMaxP2PPacket);
    EXPECT_TRUE(PumpUntil({b.store.get()}, [&] {
        uint32_t n = 0;
        ps::UserId from = 0;
        while (nb->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &n, &from, 1000)) {
            uint32_t number = 0;
            std::memcpy(&number, buf.data(), 4);
            EXPECT_EQ(next, number) << "in order";
            // Continuing from the number received, rather than counting up by one, makes a single
            // gap give one failure instead of one for each message after it.
            next = number + 1;
        }
        return next == kCount;
    })) << "received " << next << " of " << kCount;
    EXPECT_EQ(askedWhenAccepted, asked.size()) << "no request once accepted";
    for (const auto& r : asked) EXPECT_EQ(a.id, r.remote);
}

INSTANTIATE_TEST_SUITE_P(Carriers, StoreCarried,
                         ::testing::Values(Carrier::kDirect, Carrier::kRelayed, Carrier::kHubStream), CarrierName);

TEST(StoreHub, AKilledClientIsNamedInItsPeersConnectFailure) {
    if (!kCanForkClients) GTEST_SKIP() << "forks a client with threads";
    Hub hub;
    Client b(hub, "bob", 31);
    std::vector<ps::P2PSessionRequest> asked;
    std::vector<ps::P2PSessionConnectFail> failed;
    auto l1 = b.Listen(&asked);
    auto l2 = b.Listen(&failed);
    // Copied into plain values because the child takes them by value: it runs in its own process
    // and must not touch the parent's hub or client objects.
    const std::string address = hub.Address(), keys = hub.keys.Path();
    const ps::UserId bob = b.id;
    plat::ChildProcess alice;
    ASSERT_TRUE(alice.Start([address, bob, keys] {
        ps::HubClientOptions o;
        o.hub = address;
        o.user = "alice";
        o.keyDir = keys;
        auto s = ps::CreateHubStore(o);
        s->Start();
        while (!s->HasInterface()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint8_t hello[] = {'h', 'i'};
        s->Networking()->SendP2PPacket(bob, hello, 2, ps::P2PSend::kReliable, 1000);
        // The child stays until it is killed and so does not reach an orderly shutdown. Its peers
        // have to learn of the loss from the hub.
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Not reached: it gives the lambda the int result that the child's function returns.
        return 0;
    }));
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return !asked.empty(); }));
    const ps::UserId aliceId = asked[0].remote;
    b.store->Networking()->AcceptP2PSessionWithUser(aliceId);
    uint8_t buf[8];
    uint32_t n = 0;
    ASSERT_TRUE(b.store->Networking()->ReadP2PPacket(buf, sizeof buf, &n, nullptr, 1000));
    ASSERT_TRUE(alice.Kill());
    // Waits for the killed child after the signal, so that the process is gone and reaped before
    // the report is awaited.
    alice.Wait();
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return !failed.empty(); }));
    EXPECT_EQ(aliceId, failed[0].remote) << "the hub's report names the user that went";

    // The hub itself going fails what it carried, by name too.
    Client c(hub, "carol", 32);
    // Bob does not accept carol, yet her packet gives him a second request. When the hub stops,
    // the failure must name her all the same.
    const uint8_t x[] = {1};
    ASSERT_TRUE(c.store->Networking()->SendP2PPacket(b.id, x, 1, ps::P2PSend::kReliable, 1000));
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return asked.size() == 2; }));
    hub.Stop();
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return failed.size() == 2; }));
    EXPECT_EQ(c.id, failed[1].remote);
    // With the hub gone Matchmaking() may already be null. Both outcomes pass, a null interface
    // and a call that returns handle 0.
    const ps::CallHandle late = b.store->Matchmaking() ? b.store->Matchmaking()->RequestLobbyList() : 0;
    EXPECT_EQ(0u, late) << "no interface once the hub is gone";
}

TEST(StoreHub, BoardsAndStatisticsOutliveAKilledHub) {
    kdtest::TempDir dir("storehub");
    const std::string db = dir.File("hub.db"), portFile = dir.File("port");
    plat::ChildProcess hubProcess;
    // This hub runs in a process of its own so that it can be killed outright. What the second hub
    // finds must then have reached the database beforehand.
    ASSERT_TRUE(hubProcess.Start([db, portFile] {
        ps::HubOptions o;
        o.port = 0;
        o.database = db;
        o.maxSeconds = 60;
        ps::HubServer h(o);
        if (!h.Open(nullptr)) return 1;
        const std::string port = std::to_string(h.Port());
        // The child alone knows which port the system chose, so it hands the number over in a file
        // that the parent polls for.
        plat::WriteFileReplace(portFile, port.data(), port.size());
        h.Run();
        return 0;
    }));
    std::vector<uint8_t> port;
    const auto end = std::chrono::steady_clock::now() + kBound;
    // Ends at the first successful read or at the bound. The assertion after it tells the two
    // apart, since the vector stays empty if the file never came.
    while (!plat::ReadWholeFile(portFile, port) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(port.empty());

    ps::BoardHandle board = 0;
    ps::UserId aliceId = 0;
    {
        ps::HubClientOptions o;
        o.hub = "127.0.0.1:" + std::string(port.begin(), port.end());
        o.user = "alice";
        o.scope = 41;
        o.keyDir = dir.File("keys");
        auto s = ps::CreateHubStore(o);
        ASSERT_TRUE(s->Start());
        ASSERT_TRUE(PumpUntil({s.get()}, [&] { return s->HasInterface(); }));
        aliceId = s->User()->GetSteamID();
        ps::IUserStats* st = s->UserStats();
        bool fired = false;
        ps::BoardScoreUploaded up{};
        ps::StoreCallResult<ps::BoardFindResult> find;
        ps::StoreCallResult<ps::BoardScoreUploaded> upload;
        std::vector<ps::UserStatsReceived> got;
        std::vector<ps::UserStatsStored> stored;
        // The same scope as in the client's options. The store is used directly here, without the
        // Client helper, so the test sets and resets the scope itself.
        ps::SetCurrentScope(41);
        ps::StoreCallback<ps::UserStatsReceived> l1([&](const ps::UserStatsReceived& r) { got.push_back(r); });
        ps::StoreCallback<ps::UserStatsStored> l2([&](const ps::UserStatsStored& r) { stored.push_back(r); });
        // The upload is started inside the find's handler because the board handle is known only
        // once the find has been answered. fired therefore means that both steps are done.
        find.Set(st->FindOrCreateLeaderboard("OVERALL", ps::BoardSort::kDescending, ps::BoardDisplay::kNumeric),
                 [&](const ps::BoardFindResult& f, bool) {
                     board = f.board;
                     const int32_t d[2] = {1, 1};
                     upload.Set(st->UploadLeaderboardScore(board, ps::BoardUpload::kKeepBest, 5, d, 2),
                                [&](const ps::BoardScoreUploaded& u, bool) {
                                    up = u;
                                    fired = true;
                                });
                 });
        st->RequestCurrentStats();
        ps::SetCurrentScope(0);
        // Waits for the first statistics as well as the upload, so that the changes below are made
        // on top of what the hub holds.
        ASSERT_TRUE(PumpUntil({s.get()}, [&] { return fired && !got.empty(); }));
        EXPECT_TRUE(up.success);
        // The board was created a moment ago, so the first score on it takes rank 1.
        EXPECT_EQ(1, up.globalRankNew);
        ASSERT_TRUE(st->SetStat("wins", 1));
        ASSERT_TRUE(st->SetAchievement("FIRST_WIN"));
        ASSERT_TRUE(st->StoreStats());
        // The hub's answer is awaited before the hub is killed. Without it, the loss of statistics
        // still on their way would look like a fault of the database.
        ASSERT_TRUE(PumpUntil({s.get()}, [&] { return !stored.empty(); }));
        EXPECT_EQ(ps::Result::kOk, stored[0].result);
        s->Shutdown();
    }
    ASSERT_TRUE(hubProcess.Kill());
    hubProcess.Wait();

    Hub again(db);
    // The same key folder as before is needed: a name stays tied to the key it first logged in
    // with, so alice with a new key would be refused.
    Client a(again, "alice", 42, {}, dir.File("keys"));
    EXPECT_EQ(aliceId, a.id) << "the name keeps its id";
    const ps::BoardFindResult f = a.Await<ps::BoardFindResult>(a.store->UserStats()->FindLeaderboard("OVERALL"));
    ASSERT_TRUE(f.found);
    // A range of 0 to 0 around the user asks for the user's own row and no neighbours, hence the
    // single entry.
    const ps::BoardScoresDownloaded d = a.Await<ps::BoardScoresDownloaded>(
        a.store->UserStats()->DownloadLeaderboardEntries(f.board, ps::BoardRequest::kAroundUser, 0, 0));
    ASSERT_EQ(1, d.count);
    ps::BoardEntry e;
    int32_t details[2] = {};
    // Both detail values go up with the score, and the second one is checked to show that more
    // than the first survived.
    ASSERT_TRUE(a.store->UserStats()->GetDownloadedLeaderboardEntry(d.entries, 0, &e, details, 2));
    EXPECT_EQ(5, e.score);
    EXPECT_EQ(1, details[1]);
    std::vector<ps::UserStatsReceived> got;
    auto l = a.Listen(&got);
    a.store->UserStats()->RequestCurrentStats();
    ASSERT_TRUE(PumpUntil({a.store.get()}, [&] { return !got.empty(); }));
    int32_t wins = 0;
    EXPECT_TRUE(a.store->UserStats()->GetUserStat(a.id, "wins", &wins));
    EXPECT_EQ(1, wins);
}

TEST(StoreHub, A440HzCaptureOnOneSideDecodesTo440HzOnTheOther) {
    kdtest::TempDir dir("storevoice");
    kit::WaveLayout layout;
    layout.rate = 22050;
    // 22050 * 3 / 4 gives 16537 samples, about 0.75 s of a 440 Hz tone in one channel at 22050 Hz.
    const std::string wav = dir.Write("tone.wav", kit::MakeWave16(layout, kit::SineWave(22050 * 3 / 4, 1, 22050, 440.0, 12000.0)));
    Hub hub;
    Client a(hub, "alice", 51, wav), b(hub, "bob", 52);
    std::vector<ps::P2PSessionRequest> asked;
    auto l = b.Listen(&asked);
    a.store->User()->StartVoiceRecording();
    std::vector<int16_t> heard;
    uint8_t chunk[ps::kMaxVoiceChunk];
    // Room for 11000 samples of two bytes, a full second at the 11000 Hz asked for when decoding.
    uint8_t pcm[22000];
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil({a.store.get(), b.store.get()}, [&] {
        uint32_t n = 0;
        if (a.store->User()->GetVoice(chunk, sizeof chunk, &n) == ps::VoiceResult::kOk) {
            EXPECT_TRUE(a.store->Networking()->SendP2PPacket(b.id, chunk, n, ps::P2PSend::kUnreliable, 3000));
        }
        // Called on every pass once the request has come. Chunks sent before that travel
        // unreliably, so the test allows for some being lost.
        if (!asked.empty()) b.store->Networking()->AcceptP2PSessionWithUser(a.id);
        while (b.store->Networking()->ReadP2PPacket(chunk, sizeof chunk, &n, nullptr, 3000)) {
            uint32_t out = 0;
            EXPECT_EQ(ps::VoiceResult::kOk, b.store->User()->DecompressVoice(chunk, n, pcm, sizeof pcm, &out, 11000));
            const size_t at = heard.size();
            // The decoder reports bytes, and a sample takes two of them: 880 bytes add 440
            // samples.
            heard.resize(at + out / 2);
            std::memcpy(heard.data() + at, pcm, out);
        }
        // 7700 samples are 0.7 s, a little less than the 0.75 s recorded, which leaves room for
        // audio lost at the start or held back at the end.
        return heard.size() >= 11000 * 7 / 10;
    }));
    // Handing out 0.7 s of sound must take at least half a second of real time, so a capture that
    // returns the whole file at once fails here.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "read at wall-clock pace";
    int first = -1, last = -1, crossings = 0;
    // Skips the first 1100 samples, a tenth of a second, and then counts the places where the wave
    // passes from negative to non-negative. That happens once in each period.
    for (size_t i = 1100; i < heard.size(); ++i)
        if (heard[i - 1] < 0 && heard[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++crossings;
        }
    // Also makes sure that first and last are set and differ, so the division below is not by
    // zero.
    ASSERT_GT(crossings, 10);
    // Between the first and the last crossing lie crossings - 1 whole periods. For example, 265
    // crossings spread over 6600 samples give 264 * 11000 / 6600 = 440 Hz.
    EXPECT_NEAR(440.0, (crossings - 1) * 11000.0 / (last - first), 5.0);
}

TEST(StoreHub, AdminListsInvitesAndDropsUsers) {
    kdtest::TempDir dir("storeadmin");
    const std::string admin = dir.File("admin.sock");
    Hub hub({}, admin);
    // The mode is read after the hub has opened, when the socket's file exists.
    const auto perms = std::filesystem::status(admin).permissions();
    EXPECT_EQ(std::filesystem::perms::none,
              perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all))
        << "only the hub's own user may reach the admin";
    Client a(hub, "alice", 61), b(hub, "bob", 62);
    std::vector<ps::LobbyJoinRequested> invited;
    std::vector<ps::P2PSessionConnectFail> failed;
    auto l1 = b.Listen(&invited);
    auto l2 = b.Listen(&failed);
    const ps::LobbyId lobby = a.Await<ps::LobbyCreated>(a.store->Matchmaking()->CreateLobby(ps::LobbyType::kPublic, 2)).lobby;
    ASSERT_NE(0u, lobby);
    const std::string list = ps::HubAdminCommand(admin, "list");
    // A position of 0 means that the listing starts with this lobby, which holds because no other
    // lobby exists on this hub.
    EXPECT_EQ(0u, list.find(std::to_string(lobby) + " owner " + std::to_string(a.id))) << list;

    EXPECT_EQ("ok\n", ps::HubAdminCommand(admin, "invite alice bob " + std::to_string(lobby)));
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return !invited.empty(); }));
    EXPECT_EQ(lobby, invited[0].lobby);
    EXPECT_EQ(a.id, invited[0].friendId);

    const uint8_t x[] = {7};
    ASSERT_TRUE(b.store->Networking()->SendP2PPacket(a.id, x, 1, ps::P2PSend::kReliable, 1000));
    // The comma expression accepts bob on each pass and then yields false, so the wait goes on
    // until his packet can be read. This sets up a session that can fail when alice is dropped.
    EXPECT_TRUE(PumpUntil({a.store.get()}, [&] {
        uint32_t n = 0;
        return a.store->Networking()->IsP2PPacketAvailable(&n, 1000) || !a.store->HasInterface() ||
               (a.store->Networking()->AcceptP2PSessionWithUser(b.id), false);
    }));
    // Alice is dropped from the hub's side while her client is still running, and bob's failure
    // report has to carry her id.
    EXPECT_EQ("ok\n", ps::HubAdminCommand(admin, "drop-user alice"));
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return !failed.empty(); }));
    EXPECT_EQ(a.id, failed[0].remote);
    EXPECT_EQ("unknown command\n", ps::HubAdminCommand(admin, "format-disk"));

    // Seeds of the hub's tables, shown by its dump.
    EXPECT_EQ("ok\n", ps::HubAdminCommand(admin, "seed stat carol score 40"));
    // Seeds two rows named from the prefix p, with scores falling from 1000. The dump lists them
    // best first as p0:1000 and p1:999.
    EXPECT_EQ("ok\n", ps::HubAdminCommand(admin, "seed rows OVERALL p 2"));
    EXPECT_NE(std::string::npos, ps::HubAdminCommand(admin, "dump").find("\"OVERALL\":[\"p0:1000\",\"p1:999\"]"));
    // The same command without a statistic and a value is turned down with its own message, not
    // taken as zero.
    EXPECT_EQ("bad stat\n", ps::HubAdminCommand(admin, "seed stat carol"));
    EXPECT_EQ("unknown seed\n", ps::HubAdminCommand(admin, "seed list"));
}

namespace {

// Picks one value out of the hub's JSON dump by searching the text. For the key clients, the text
// "clients":1, is found, 7 + 3 characters are skipped for the key, its two quotes and the colon,
// and 1 is returned. It suits plain numbers: a value with a comma or a closing brace inside would
// be cut there. A missing key gives an empty string.
std::string DumpField(const std::string& admin, const std::string& key) {
    const std::string d = ps::HubAdminCommand(admin, "dump");
    const size_t at = d.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 3;
    return d.substr(from, d.find_first_of(",}", from) - from);
}

// Polls with a new dump each time, because the hub updates its counters on its own thread some
// time after a client acts.
bool HubShows(const std::string& admin, const std::string& key, const std::string& value) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < end) {
        if (DumpField(admin, key) == value) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace

TEST(StoreHub, ANameKeepsItsFirstKeyAndAClientTrustsOnlyItsHubsKey) {
    kdtest::TempDir dir("storeident");
    const std::string admin = dir.File("admin.sock");
    Hub hub({}, admin);
    Client a(hub, "alice", 71);
    const auto perms = std::filesystem::status(hub.keys.File("store_alice.key")).permissions();
    EXPECT_EQ(std::filesystem::perms::none, perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all));

    // The same name with another key: refused, and alice keeps her session.
    Client impostor(hub, "alice", 72, {}, dir.File("other"), false);
    // The refusal is read from the hub, because the refused client itself has merely no interface,
    // which looks the same as a log-in still under way.
    EXPECT_TRUE(HubShows(admin, "refused_logins", "1"));
    EXPECT_FALSE(impostor.store->HasInterface());
    EXPECT_TRUE(a.store->HasInterface());

    // A client told another hub's key never logs in to this one.
    Hub other;
    // A folder of bob's own, apart from the one alice's log-in used, so the key given in the
    // options decides which hub he accepts.
    kdtest::TempDir keys("storeident2");
    ps::HubClientOptions o;
    o.hub = hub.Address();
    o.user = "bob";
    o.scope = 73;
    o.keyDir = keys.Path();
    o.hubKey = other.server->PublicKeyHex();
    auto bob = ps::CreateHubStore(o);
    ASSERT_TRUE(bob->Start());
    // Three connections were made: alice, the impostor and bob. Waiting for the third shows that
    // bob really reached the hub before his absence is checked.
    EXPECT_TRUE(HubShows(admin, "connections", "3"));
    // Only alice counts as a client, since the impostor was refused and bob did not answer the
    // challenge.
    EXPECT_TRUE(HubShows(admin, "clients", "1")) << "bob left at the challenge";
    EXPECT_FALSE(bob->HasInterface());
    bob->Shutdown();

    // Told the right one, bob gets in.
    o.hubKey = hub.server->PublicKeyHex();
    o.scope = 74;
    auto bob2 = ps::CreateHubStore(o);
    ASSERT_TRUE(bob2->Start());
    EXPECT_TRUE(PumpUntil({bob2.get()}, [&] { return bob2->HasInterface(); }));
    bob2->Shutdown();
}

// Carried by the hub's own stream (no ENet): a hub that misbehaves on its relay replays each datagram, sends a copy
// with its counter changed, one sealed again under a key of its own, and one
// that claims another sender. The receiver counts and drops all of them,
// and the real messages still arrive whole, once and in order.
TEST(StoreHub, ARelayThatReplaysAltersOrForgesDatagramsIsNeverBelieved) {
    // Counted on the hub's thread and read by the test, hence atomic.
    std::atomic<int> relayed{0};
    Hub hub({}, {}, [&relayed](std::vector<std::vector<uint8_t>>& d) {
        ++relayed;
        // A copy and not a reference: the push_back calls below may move the vector's storage and
        // leave a reference to d[0] dangling.
        const std::vector<uint8_t> real = d[0];
        d.push_back(real);  // replayed
        // Under a counter not yet seen, so that only the tag can refuse them;
        // neither may use the counter up.
        std::vector<uint8_t> altered = real;
        // The counter fills bytes 22 to 29, low byte first, after the sender in 6 to 13 and the
        // receiver in 14 to 21. Flipping this bit makes the number jump by 2 to the 62nd.
        altered[29] ^= 0x40;  // the counter's top byte
        d.push_back(altered);
        ps::SealHeader h;
        ps::ReadSealHeader(real.data(), real.size(), &h);
        // 1000 further on is well past the counters that 40 messages use, so this copy is not
        // refused as a replay before its seal is checked.
        h.counter += 1000;
        ps::SessionKey own{};
        own.fill(0x5a);
        std::vector<uint8_t> resealed(real.size());
        // The plain text is shorter by the seal's overhead, so the resealed datagram is exactly as
        // long as the real one and does not stand out by its size.
        std::vector<uint8_t> plain(real.size() - ps::kSealOverhead, 0x11);
        ps::SealDatagram(h, own, plain.data(), plain.size(), resealed.data(), resealed.size());
        d.push_back(resealed);
        std::vector<uint8_t> forged = real;
        forged[6] ^= 1;  // the sender's id
        d.push_back(forged);
    });
    const auto hubStream = [](ps::HubClientOptions& o) { o.hubStream = true; };
    Client a(hub, "alice", 81, {}, {}, true, hubStream), b(hub, "bob", 82, {}, {}, true, hubStream);
    std::vector<ps::P2PSessionRequest> asked;
    auto listen = b.Listen(&asked);
    constexpr uint32_t kCount = 40;
    // 40 messages are sent before bob accepts, fewer than the 64 packets that are held for a
    // sender still waiting.
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t msg[12] = {};
        std::memcpy(msg, &i, 4);
        ASSERT_TRUE(a.store->Networking()->SendP2PPacket(b.id, msg, sizeof msg, ps::P2PSend::kReliable, 1000));
    }
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return !asked.empty(); }));
    b.store->Networking()->AcceptP2PSessionWithUser(a.id);
    b.store->RunCallbacks();
    const size_t askedWhenAccepted = asked.size();
    uint32_t next = 0;
    uint8_t buf[64];
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] {
        uint32_t n = 0;
        ps::UserId from = 0;
        while (b.store->Networking()->ReadP2PPacket(buf, sizeof buf, &n, &from, 1000)) {
            uint32_t number = 0;
            std::memcpy(&number, buf, 4);
            EXPECT_EQ(next, number);
            EXPECT_EQ(12u, n);
            EXPECT_EQ(a.id, from);
            ++next;
        }
        // The wait also covers the forged counter because the forged copy is the last one added to
        // each batch. When 40 of them are counted, the copies ahead of them have been handled too.
        return next == kCount && ps::HubSealCounters(b.store.get()).forged >= kCount;
    })) << next << " of " << kCount;
    // On the hub's stream one message makes one datagram, so the tap saw exactly 40. The exact
    // counts below depend on that.
    EXPECT_EQ(int(kCount), relayed.load());
    const ps::SealCounters c = ps::HubSealCounters(b.store.get());
    // For 40 datagrams that makes 40 replays, 80 bad seals from two copies each, and 40 with the
    // wrong sender.
    EXPECT_EQ(kCount, c.replayed);
    EXPECT_EQ(2 * kCount, c.badSeal) << "the altered and the resealed copies";
    EXPECT_EQ(kCount, c.forged);
    EXPECT_EQ(0u, c.badPeerKeys);
    EXPECT_EQ(askedWhenAccepted, asked.size()) << "no request once accepted";
    EXPECT_EQ(0u, ps::HubSealCounters(a.store.get()).badSeal) << "alice's side saw nothing wrong";
}

namespace {

// Reads what arrived on the channel: reliable numbered messages must come
// whole, in order and from the sender; datagrams at most once each.
struct NumberedReader {
    explicit NumberedReader(ps::UserId sender) : sender(sender) {}
    // Both ends compute the size from the number, so it need not be sent. Message 1 has 24 + 37 =
    // 61 bytes, and messages 7, 257, 507 and so on have the largest size a packet may have. The
    // others stay between 24 and 223 bytes.
    static uint32_t SizeOf(uint32_t i) { return i % 250 == 7 ? ps::kMaxP2PPacket : 24 + (i * 37) % 200; }
    // Takes whatever is there on both channels and returns without waiting, so a test calls it
    // again and again while it pumps the stores.
    void Read(ps::INetworking* n) {
        uint32_t size = 0;
        ps::UserId from = 0;
        while (n->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &size, &from, 1000)) {
            uint32_t number = 0;
            std::memcpy(&number, buf.data(), 4);
            EXPECT_EQ(next, number) << "in order";
            EXPECT_EQ(SizeOf(number), size) << "whole";
            // The last byte depends on the number as well, so a message of the right length with a
            // wrong tail is noticed.
            EXPECT_EQ(uint8_t(number * 7), buf[size - 1]) << "whole";
            EXPECT_EQ(sender, from);
            next = number + 1;
        }
        while (n->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &size, &from, 10000)) {
            uint32_t number = 0;
            std::memcpy(&number, buf.data(), 4);
            // insert() reports false for a number already in the set, which is how a datagram
            // delivered twice shows. Missing ones are not an error.
            EXPECT_TRUE(datagrams.insert(number).second) << "datagram " << number << " twice";
        }
    }
    // The counterpart of Read(), with the same sizes and the same last byte. A failed ASSERT
    // returns from this function alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test as well.
    static void Send(ps::INetworking* n, ps::UserId to, uint32_t i) {
        std::vector<uint8_t> msg(SizeOf(i), static_cast<uint8_t>(i));
        std::memcpy(msg.data(), &i, 4);
        // Written after the number. The smallest message has 24 bytes, so the last byte does not
        // overlap the first four.
        msg.back() = static_cast<uint8_t>(i * 7);
        ASSERT_TRUE(n->SendP2PPacket(to, msg.data(), static_cast<uint32_t>(msg.size()), ps::P2PSend::kReliable, 1000));
        if (i % 10 == 0) {
            ASSERT_TRUE(n->SendP2PPacket(to, &i, 4, ps::P2PSend::kUnreliable, 10000));
        }
    }
    ps::UserId sender;
    // The next number expected, and so also how many messages have come when none were missing.
    // The tests read it to decide when they are done.
    uint32_t next = 0;
    std::set<uint32_t> datagrams;
    std::vector<uint8_t> buf = std::vector<uint8_t>(ps::kMaxP2PPacket);
};

// Opens the session from one client to the other before the numbered traffic starts. Its asserts
// leave just this function, so callers check for fatal failures themselves.
void Accept(Client& from, Client& to) {
    std::vector<ps::P2PSessionRequest> asked;
    auto listen = to.Listen(&asked);
    const uint8_t knock[] = {0xff, 0xff, 0xff, 0xff};
    ASSERT_TRUE(from.store->Networking()->SendP2PPacket(to.id, knock, 4, ps::P2PSend::kReliable, 5000));
    ASSERT_TRUE(PumpUntil({to.store.get()}, [&] { return asked.size() == 1; }));
    EXPECT_EQ(from.id, asked[0].remote);
    to.store->Networking()->AcceptP2PSessionWithUser(from.id);
    uint8_t buf[8];
    uint32_t n = 0;
    // Reads the knock off channel 5000, so it takes no room in the inbox, and proves that the path
    // carries data before the test goes on.
    ASSERT_TRUE(PumpUntil({to.store.get()}, [&] { return to.store->Networking()->ReadP2PPacket(buf, sizeof buf, &n, nullptr, 5000); }));
}

}  // namespace

// Over ENet on the sealed datagrams, direct or through the hub, with the test
// network losing 30 %, duplicating 10 % and delaying 150 +- 50 ms each way:
// ENet's resends deliver every reliable message.
class StoreImpaired : public ::testing::TestWithParam<bool> {};

TEST_P(StoreImpaired, NumberedReliableMessagesArriveWholeAndInOrder) {
    const bool relay = GetParam();
    Hub hub;
    // Given to both clients, so the answers suffer as much as the messages. With 150 ms each way a
    // resend costs at least a round trip of about 300 ms.
    const auto impaired = [relay](ps::HubClientOptions& o) {
        o.relay = relay;
        o.net.loss = 0.3;
        o.net.duplicate = 0.1;
        o.net.delayMs = 150;
        o.net.jitterMs = 50;
        // A fixed seed for the simulated network.
        o.net.seed = 51;
    };
    Client a(hub, "alice", 41, {}, {}, true, impaired), b(hub, "bob", 42, {}, {}, true, impaired);
    ASSERT_NO_FATAL_FAILURE(Accept(a, b));
    constexpr uint32_t kCount = 2000;
    ps::INetworking* na = a.store->Networking();
    ps::INetworking* nb = b.store->Networking();
    NumberedReader reader(a.id);
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_NO_FATAL_FAILURE(NumberedReader::Send(na, b.id, i));
    // Generous: the test network's losses cost resends, the sanitizers time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Stops early once a check has failed, so a broken run does not fill the output for two
    // minutes.
    while (reader.next < kCount && std::chrono::steady_clock::now() < end && !HasFailure()) {
        b.store->RunCallbacks();
        a.store->RunCallbacks();
        reader.Read(nb);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Tells a run that hit the time limit from a complete one, as the loop ends in both cases.
    EXPECT_EQ(kCount, reader.next);
    EXPECT_LE(reader.datagrams.size(), kCount / 10);
    const ps::SealCounters ca = ps::HubSealCounters(a.store.get()), cb = ps::HubSealCounters(b.store.get());
    EXPECT_GT(cb.replayed, 0u) << "the duplicates were seen and dropped";
    EXPECT_EQ(0u, cb.badSeal);
    if (relay) {
        // The counters show that the chosen path was really used: with relay on, neither side
        // sends directly, and with it off nothing goes through the hub.
        EXPECT_EQ(0u, ca.sentDirect + cb.sentDirect);
        EXPECT_GT(cb.receivedRelayed, 0u);
    } else {
        EXPECT_EQ(0u, ca.sentRelayed + cb.sentRelayed) << "the direct path answered";
        EXPECT_GT(cb.receivedDirect, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, StoreImpaired, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Relayed" : "Direct"; });

// A direct path that carries nothing: both sides go through the hub after 2 s.
TEST(StoreHub, WithoutADirectPathTheHubRelays) {
    Hub hub;
    const auto deaf = [](ps::HubClientOptions& o) {
        // Emptying the list drops the datagrams on alice's direct path. Bob has no such tap, yet
        // the last check wants him to turn to the relay too.
        o.directTap = [](std::vector<std::vector<uint8_t>>& d) { d.clear(); };
    };
    Client a(hub, "alice", 43, {}, {}, true, deaf), b(hub, "bob", 44);
    ASSERT_NO_FATAL_FAILURE(Accept(a, b));
    NumberedReader reader(a.id);
    // Message 7 has the largest size, so the relay has to carry a full packet as well as small
    // ones.
    for (uint32_t i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(NumberedReader::Send(a.store->Networking(), b.id, i));
    EXPECT_TRUE(PumpUntil({a.store.get(), b.store.get()}, [&] {
        reader.Read(b.store->Networking());
        return reader.next == 100;
    }));
    EXPECT_GT(ps::HubSealCounters(a.store.get()).sentRelayed, 0u);
    EXPECT_GT(ps::HubSealCounters(b.store.get()).sentRelayed, 0u);
}

// A network (the direct path) or a hub (the relay) that misbehaves: each of
// alice's datagrams is followed by a replay, a copy with its counter
// changed, one sealed under a key of its own, one from an unknown sender and
// one to another receiver. Bob counts and drops all of them; the messages
// still arrive whole, once and in order.
class StoreTampered : public ::testing::TestWithParam<bool> {};

TEST_P(StoreTampered, ForgedAndReplayedDatagramsAreCountedNeverUsed) {
    const bool relay = GetParam();
    // Off until the session is open, so that the knock and the log-in pass untouched and the
    // baseline is taken first. This and the two values below are atomic because the tap runs on
    // another thread than the test.
    std::atomic<bool> tamper{false};
    std::atomic<int> tampered{0};
    std::atomic<ps::UserId> alice{0};
    // Captures the locals by reference, so they have to be declared before the hub and the
    // clients, whose threads call it until they are shut down.
    const auto copies = [&](std::vector<std::vector<uint8_t>>& d) {
        ps::SealHeader h;
        // Leaves a batch alone while tampering is off, when it is not a single datagram, when its
        // header cannot be read, or when alice did not send it. The hub's tap also sees what bob
        // sends back, and counting that would spoil the sums.
        if (!tamper || d.size() != 1 || !ps::ReadSealHeader(d[0].data(), d[0].size(), &h) || h.sender != alice) return;
        ++tampered;
        const std::vector<uint8_t> real = d[0];
        d.push_back(real);
        std::vector<uint8_t> altered = real;
        altered[29] ^= 0x40;  // the counter's top byte: fresh, so only the tag refuses it
        d.push_back(altered);
        ps::SealHeader own = h;
        own.counter += 1000;
        ps::SessionKey key{};
        key.fill(0x5a);
        std::vector<uint8_t> resealed(real.size());
        std::vector<uint8_t> plain(real.size() - ps::kSealOverhead, 0x11);
        ps::SealDatagram(own, key, plain.data(), plain.size(), resealed.data(), resealed.size());
        d.push_back(resealed);
        std::vector<uint8_t> stranger = real;
        // The sender's id fills bytes 6 to 13, low byte first, so this changes its highest part
        // and gives an id that no client here has.
        stranger[13] ^= 0x20;  // the sender's top byte
        d.push_back(stranger);
        std::vector<uint8_t> elsewhere = real;
        elsewhere[21] ^= 0x20;  // the receiver's top byte
        d.push_back(elsewhere);
    };
    // On the relay the copies are made inside the hub, after the datagram left alice. On the
    // direct path there is no hub in between, so alice's own client gets the tap instead.
    Hub hub({}, {}, relay ? std::function<void(std::vector<std::vector<uint8_t>>&)>(copies) : nullptr);
    const auto setup = [&](ps::HubClientOptions& o) {
        o.relay = relay;
        if (!relay) o.directTap = copies;
    };
    Client a(hub, "alice", 85, {}, {}, true, setup), b(hub, "bob", 86, {}, {}, true, [&](ps::HubClientOptions& o) { o.relay = relay; });
    // The id is known only after the log-in. Until then the value is 0, which matches no sender.
    alice = a.id;
    ASSERT_NO_FATAL_FAILURE(Accept(a, b));
    // Taken after the session is open, so the sums below cover just what happened while tampering
    // was on.
    const ps::SealCounters before = ps::HubSealCounters(b.store.get());
    tamper = true;
    constexpr uint32_t kCount = 40;
    NumberedReader reader(a.id);
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_NO_FATAL_FAILURE(NumberedReader::Send(a.store->Networking(), b.id, i));
    // Waits for a quiet moment, when each tampered datagram's copies are all counted.
    const auto counted = [&] {
        const ps::SealCounters c = ps::HubSealCounters(b.store.get());
        const uint64_t n = static_cast<uint64_t>(tampered.load());
        const uint64_t strangers = relay ? 0 : n;  // the hub itself refuses a sender other than its client
        // Each datagram has five copies: one replay, two bad seals, one strange sender and one
        // wrong receiver. For 3 datagrams that is 3 replays and 6 bad seals. The last two kinds
        // give 3 unknown and 3 forged on the direct path, or 0 unknown and 6 forged through the
        // hub.
        return c.replayed - before.replayed == n && c.badSeal - before.badSeal == 2 * n &&
               c.unknown - before.unknown == strangers && c.forged - before.forged == 2 * n - strangers;
    };
    // Both stores are pumped, and the comparison is exact rather than at least, so a copy counted
    // under the wrong heading or twice keeps this from ending.
    EXPECT_TRUE(PumpUntil({a.store.get(), b.store.get()}, [&] {
        reader.Read(b.store->Networking());
        return reader.next == kCount && tampered > 0 && counted();
    })) << reader.next << " of " << kCount << ", " << tampered << " tampered";
    const ps::SealCounters c = ps::HubSealCounters(b.store.get());
    EXPECT_EQ(0u, c.badPeerKeys);
    EXPECT_EQ(0u, relay ? c.sentDirect : c.sentRelayed) << "the path asked for";
    EXPECT_EQ(0u, ps::HubSealCounters(a.store.get()).badSeal) << "alice's side saw nothing wrong";
}

INSTANTIATE_TEST_SUITE_P(Paths, StoreTampered, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Relayed" : "Direct"; });

// A peer whose datagrams stop coming while the hub still has it: ENet's
// time-out (at least 10 s) fails the session, naming the peer.
TEST(StoreHub, ASilentPeerTimesOutByName) {
    Hub hub;
    // Shared ownership, because the tap is copied into the client's options and may still be
    // called while the test's locals are going away.
    auto silent = std::make_shared<std::atomic<bool>>(false);
    const auto tap = [silent](ps::HubClientOptions& o) {
        o.directTap = [silent](std::vector<std::vector<uint8_t>>& d) {
            if (*silent) d.clear();
        };
    };
    Client a(hub, "alice", 45, {}, {}, true, tap), b(hub, "bob", 46);
    ASSERT_NO_FATAL_FAILURE(Accept(a, b));
    std::vector<ps::P2PSessionConnectFail> failed;
    auto listen = b.Listen(&failed);
    *silent = true;
    // Longer than the usual bound, since the time-out waited for takes at least 10 s by itself.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (failed.empty() && std::chrono::steady_clock::now() < end) {
        b.store->RunCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(a.id, failed[0].remote);
    // The error code separates this from a peer that the hub reports as gone: alice is still
    // logged in and just cannot be heard.
    EXPECT_EQ(ps::kP2PTimeout, failed[0].error);
    EXPECT_GT(ps::HubSealCounters(b.store.get()).receivedDirect, 0u) << "the direct path had answered";
}

// More than the hold, the waiting queue and the inbox take, sent before the
// receiver accepts: ENet's datagrams are left to its resends meanwhile, and
// once the game reads, every message arrives in order.
TEST(StoreHub, AReaderThatFallsBehindLosesNothing) {
    Hub hub;
    Client a(hub, "alice", 47), b(hub, "bob", 48);
    std::vector<ps::P2PSessionRequest> asked;
    auto listen = b.Listen(&asked);
    ps::INetworking* na = a.store->Networking();
    ps::INetworking* nb = b.store->Networking();
    // Sent on the same channel as the rest, so the message that raises the request is also number
    // 0 of the sequence and must be read first.
    const uint32_t first = 0;
    ASSERT_TRUE(na->SendP2PPacket(b.id, &first, 4, ps::P2PSend::kReliable, 1000));
    ASSERT_TRUE(PumpUntil({b.store.get()}, [&] { return asked.size() == 1; }));
    constexpr uint32_t kCount = 6000;
    for (uint32_t i = 1; i < kCount; ++i) ASSERT_TRUE(na->SendP2PPacket(b.id, &i, 4, ps::P2PSend::kReliable, 1000));
    // Proves that bob's side has really begun to turn datagrams away before he accepts. Without
    // this the test could pass with the queues never having been full.
    EXPECT_TRUE(PumpUntil({b.store.get()}, [&] { return ps::HubSealCounters(b.store.get()).pausedDrops > 0; }));
    nb->AcceptP2PSessionWithUser(a.id);
    b.store->RunCallbacks();
    const size_t askedWhenAccepted = asked.size();
    uint32_t next = 0;
    EXPECT_TRUE(PumpUntil({b.store.get()}, [&] {
        uint32_t number = 0, n = 0;
        // Reads straight into the number, as each message is exactly four bytes long.
        while (nb->ReadP2PPacket(&number, 4, &n, nullptr, 1000)) {
            EXPECT_EQ(next, number) << "in order";
            next = number + 1;
        }
        return next == kCount;
    })) << "received " << next << " of " << kCount;
    EXPECT_EQ(askedWhenAccepted, asked.size()) << "no request once accepted";
    for (const auto& r : asked) EXPECT_EQ(a.id, r.remote);
}

// What the hub said before a peer's first packet comes before it, on the
// direct path as on the hub's stream: the owner hears of the entry, then of
// the session request of the user who entered and sent at once.
TEST_P(StoreCarried, AnEntryIsHeardBeforeTheEnteringUsersFirstPacket) {
    Hub hub;
    Client a(hub, "alice", 25, {}, {}, true, CarriedBy(GetParam())), b(hub, "bob", 26, {}, {}, true, CarriedBy(GetParam()));
    // Both callbacks write into one list, since two separate lists could not show which event came
    // first.
    std::vector<std::string> heard;
    ps::SetCurrentScope(a.scope);
    ps::StoreCallback<ps::LobbyChatUpdate> onChat([&](const ps::LobbyChatUpdate&) { heard.push_back("entry"); });
    ps::StoreCallback<ps::P2PSessionRequest> onAsk([&](const ps::P2PSessionRequest&) { heard.push_back("request"); });
    ps::SetCurrentScope(0);
    const ps::LobbyId lobby = a.Await<ps::LobbyCreated>(a.store->Matchmaking()->CreateLobby(ps::LobbyType::kPublic, 2)).lobby;
    ASSERT_NE(0u, lobby);
    // Await pumps bob alone, so alice's events wait in their queue. Both are then delivered by the
    // later pump, in the order her client received them.
    ASSERT_EQ(ps::kEnterSuccess, b.Await<ps::LobbyEnter>(b.store->Matchmaking()->JoinLobby(lobby)).response);
    const uint8_t hello[] = {1, 2, 3};
    // Sent as soon as the join is answered, to give the packet its best chance of overtaking the
    // hub's news of the entry.
    ASSERT_TRUE(b.store->Networking()->SendP2PPacket(a.id, hello, 3, ps::P2PSend::kReliable, 1000));
    ASSERT_TRUE(PumpUntil({a.store.get()}, [&] { return heard.size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"entry", "request"}), heard);
}

// Six first log-ins through one keys folder at once, none of them knowing
// the hub yet: each pins the same key and every one gets in.
TEST(StoreHub, SixFirstLoginsThroughOneKeysFolderAtOnceAllGetIn) {
    Hub hub;
    std::vector<std::unique_ptr<ps::StoreBackend>> stores;
    for (int i = 0; i < 6; ++i) {
        ps::HubClientOptions o;
        o.hub = hub.Address();
        o.user = "first" + std::to_string(i);
        o.scope = static_cast<ps::Scope>(90 + i);
        o.keyDir = hub.keys.Path();
        o.hubStream = true;
        stores.push_back(ps::CreateHubStore(o));
    }
    // Started in one go before any is waited for, so that the log-ins overlap and the clients use
    // the folder at the same time.
    for (auto& s : stores) ASSERT_TRUE(s->Start());
    std::vector<ps::StoreBackend*> all;
    for (auto& s : stores) all.push_back(s.get());
    // No callbacks are needed for logging in, so the list is empty and the wait polls the six
    // interfaces.
    const bool in = PumpUntil({}, [&] {
        for (ps::StoreBackend* s : all) if (!s->HasInterface()) return false;
        return true;
    });
    // Checked one by one before the overall result, so a failure names the client that stayed out.
    for (size_t i = 0; i < stores.size(); ++i) EXPECT_TRUE(stores[i]->HasInterface()) << "client " << i;
    EXPECT_TRUE(in);
    for (auto& s : stores) s->Shutdown();
}

// ---- A hub under a flood of connections ----

namespace {

namespace wire = ps::wire;

// Milliseconds on the steady clock. The starting point has no meaning, so the tests use
// differences alone.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A connection that speaks the hub's wire by hand, from any loopback
// address: one of a flood, or a player that does only what the test says.
class RawPeer {
public:
    RawPeer(uint16_t port, const std::string& from) : startMs(NowMs()) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a)) << from;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        a.sin_port = htons(port);
        const int r = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The socket does not block, so a connect that is still in progress is a normal outcome
        // and not an error.
        EXPECT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    ~RawPeer() { close(fd_); }
    // The object owns the descriptor and closes it in its destructor, so a copy would close it
    // twice.
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    int Fd() const { return fd_; }
    bool HeardAnything() const { return heard_; }

    // Reads what came; true once the hub closed the connection.
    bool Closed() {
        // Reads until nothing is left, which also keeps the received bytes for Next(). Finding the
        // end of the stream is therefore a side effect of reading.
        while (!closed_) {
            uint8_t buf[4096];
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                in_.insert(in_.end(), buf, buf + n);
                heard_ = true;
                continue;
            }
            // These codes mean that nothing can be read now, ENOTCONN because the connect has not
            // finished. A return of 0 or another error, such as a reset, counts as closed.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOTCONN)) break;
            closed_ = true;
            // The moment of noticing, which can be later than the hub's close if the test was busy
            // elsewhere.
            closedMs = NowMs();
        }
        return closed_;
    }

    // Waits for the next whole message from the hub; its type, or 0 when none came.
    uint16_t Next(std::vector<uint8_t>* body, int waitMs = 5000) {
        const int64_t end = NowMs() + waitMs;
        for (;;) {
            wire::Message m;
            size_t used = 0;
            if (wire::NextMessage(in_.data(), in_.size(), &m, &used) == wire::Split::kMessage) {
                // The body is copied before the bytes are erased, because m.body points into the
                // buffer. Whatever follows the message stays there for the next call.
                body->assign(m.body, m.body + m.size);
                in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(used));
                return m.type;
            }
            // Closed() does the actual reading. The buffer is examined before it, so a whole
            // message that arrived ahead of a close is still returned.
            if (Closed() || NowMs() >= end) return 0;
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, 10);
        }
    }

    // Answers the hub's challenge as the name, with a key of its own; true
    // once the hub granted it. sentMs: when the answer left.
    bool LogIn(const std::string& name) {
        std::vector<uint8_t> body;
        if (Next(&body) != wire::kChallenge) return false;
        wire::Reader r(body.data(), body.size());
        ps::PublicKey hubKey{};
        ps::Nonce nonce{};
        // The challenge holds the hub's key and then the nonce, and both have to be read in that
        // order to reach the nonce, though the key itself is not checked here.
        r.Fixed(hubKey.data(), hubKey.size());
        r.Fixed(nonce.data(), nonce.size());
        // A new key on each call, so a name can log in this way just once on a hub: a second try
        // would come with another key and be refused.
        const ps::SigningKey me = ps::NewSigningKey();
        const ps::PublicKey run = ps::NewRunKey();
        wire::Writer w(wire::kHello, 0);
        w.Str(name);
        w.Bytes(me.pub.data(), me.pub.size());
        w.Bytes(run.data(), run.size());
        // The signature covers the nonce, the name and the run key together, so it must be made
        // from the same values that were written into the message.
        const ps::Signature sig = ps::Sign(me, ps::LoginStatement(nonce, name, run));
        w.Bytes(sig.data(), sig.size());
        // Taken before the send, so the time measured from it includes the whole of the hub's own
        // waiting time.
        sentMs = NowMs();
        Send(w.Finish());
        // The hub answers with the same type, and a first byte of 1 means that the log-in was
        // granted.
        return Next(&body) == wire::kHello && !body.empty() && body[0] == 1;
    }

    void Send(const std::vector<uint8_t>& bytes) { Send(bytes.data(), bytes.size()); }
    void Send(const uint8_t* data, size_t size) {
        // MSG_NOSIGNAL turns a send on a closed connection into an error. Without it SIGPIPE would
        // end the whole test program.
        EXPECT_EQ(static_cast<ssize_t>(size), send(fd_, data, size, MSG_NOSIGNAL)) << std::strerror(errno);
    }

    const int64_t startMs;  // before it connected
    int64_t sentMs = 0;     // the last answer or partial message sent
    int64_t closedMs = 0;   // when the test saw it closed

private:
    int fd_ = -1;
    std::vector<uint8_t> in_;
    bool closed_ = false, heard_ = false;
};

// A message announcing the most the wire takes, of which only the head is sent.
std::vector<uint8_t> LongMessageHead(size_t size) {
    // The bytes after the head stay zero. The size has to be at least 5, for four bytes of length
    // and one of type.
    std::vector<uint8_t> head(size, 0);
    const uint32_t length = wire::kMaxMessage;
    // The length goes in low byte first: 0x00010000, for example, would be written as 00 00 01 00.
    for (int i = 0; i < 4; ++i) head[static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    head[4] = wire::kGetStats;
    return head;
}

// Waits on the peers' descriptors until the condition holds or the bound passes.
bool WaitOn(const std::vector<RawPeer*>& peers, const std::function<bool()>& done,
            std::chrono::milliseconds bound = kBound) {
    const int64_t end = NowMs() + bound.count();
    std::vector<pollfd> fds;
    // The descriptors are collected once, so the peers have to stay alive until the wait is over.
    for (RawPeer* p : peers) fds.push_back({p->Fd(), POLLIN, 0});
    while (NowMs() < end) {
        if (done()) return true;
        // Wakes when something arrives, and after 5 ms at the latest, so that conditions which
        // depend on time are checked as well.
        poll(fds.data(), fds.size(), 5);
    }
    // One last look after the bound, so a condition that became true during the final poll still
    // counts.
    return done();
}

// Collects the hub's log lines. The hub's thread adds while the test counts, so each method takes
// the lock.
struct LogLines {
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    // How many lines hold the text.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                               [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    std::string All() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        return all;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace

// Each connection by what it does: the deadline of its kind closes it, not
// before its time, with a line naming the cause; one that keeps talking
// (keep-alives or requests) stays.
TEST(StoreHubGuard, EachDeadlineClosesItsConnectionsAndSparesTheTalkingOnes) {
    constexpr int kLoginMs = 300, kFrameMs = 300, kIdleMs = 1000, kTalkMs = 150;
    // Declared before the hub, which keeps a reference to it in its log function, so it is
    // destroyed after the hub's thread has ended.
    LogLines log;
    Hub hub({}, {}, {}, [&](ps::HubOptions& o) {
        o.loginMs = kLoginMs;
        o.frameMs = kFrameMs;
        o.idleMs = kIdleMs;
        o.log = [&log](const std::string& line) { log.Add(line); };
    });
    enum class Act { kNothing, kHalfMessage, kTrickle, kKeepAlive, kRequests };
    struct Case {
        const char* what;
        bool logIn;
        Act act;
        // Also the least time the connection must live, measured from its last message or, without
        // a log-in, from before it connected.
        int deadlineMs;  // 0: stays
        const char* cause;
    };
    const Case cases[] = {
        {"never logs in", false, Act::kNothing, kLoginMs, "no log-in within 0.3 s"},
        {"logs in and says nothing", true, Act::kNothing, kIdleMs, "nothing sent for 1 s"},
        {"sends the head of a long message", true, Act::kHalfMessage, kFrameMs, "a message left unfinished for 0.3 s"},
        {"trickles a long message a byte at a time", true, Act::kTrickle, kFrameMs, "a message left unfinished"},
        {"sends keep-alives", true, Act::kKeepAlive, 0, nullptr},
        {"asks for names", true, Act::kRequests, 0, nullptr},
    };
    const uint16_t port = hub.server->Port();
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<RawPeer*> all;
    // The length field's four bytes plus the announced length: the trickling case would have to
    // send all of it before its message was whole.
    const std::vector<uint8_t> longMessage = LongMessageHead(wire::kMaxMessage + 4);
    for (size_t i = 0; i < std::size(cases); ++i) {
        peers.push_back(std::make_unique<RawPeer>(port, "127.0.0." + std::to_string(10 + i)));
        RawPeer& p = *peers.back();
        all.push_back(&p);
        if (cases[i].logIn) {
            ASSERT_TRUE(p.LogIn("guard" + std::to_string(i))) << cases[i].what;
        }
        if (cases[i].act == Act::kHalfMessage) {
            p.sentMs = NowMs();
            p.Send(longMessage.data(), 1000);
        }
    }
    // Talk as each case does for two idle deadlines, and until every one
    // that should go went.
    size_t trickled = 0;
    int64_t lastTalk = NowMs(), lastTrickle = 0;
    // Two idle deadlines: long enough for a connection that talks to be closed by mistake if its
    // messages did not count.
    const int64_t talkUntil = NowMs() + 2 * kIdleMs;
    uint32_t request = 1;
    WaitOn(all, [&] {
        const int64_t now = NowMs();
        const bool talk = now - lastTalk >= kTalkMs;
        // Stays true during the talking time, and after it for as long as a connection that has a
        // deadline is still open.
        bool pending = now < talkUntil;
        for (size_t i = 0; i < std::size(cases); ++i) {
            RawPeer& p = *peers[i];
            if (p.Closed()) continue;
            pending = pending || cases[i].deadlineMs > 0;
            // A byte every 50 ms keeps the connection from being idle, yet the message must be
            // finished within 300 ms of its start. About six or seven bytes go out before the hub
            // closes it.
            if (cases[i].act == Act::kTrickle && now - lastTrickle >= 50) {
                // The deadline runs from the message's first byte, so the time is noted for that
                // one and not for those that follow.
                if (trickled == 0) p.sentMs = now;
                p.Send(&longMessage[trickled++], 1);
                lastTrickle = now;
            } else if (talk && cases[i].act == Act::kKeepAlive) {
                p.Send(wire::Writer(wire::kKeepAlive, 0).Finish());
            } else if (talk && cases[i].act == Act::kRequests) {
                wire::Writer w(wire::kPersonaName, request++);
                w.U64(1);
                p.Send(w.Finish());
            }
        }
        if (talk) lastTalk = now;
        // Ends the wait when the talking time is over and the connections with a deadline are
        // gone.
        return !pending;
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        RawPeer& p = *peers[i];
        if (c.deadlineMs == 0) {
            EXPECT_FALSE(p.Closed()) << c.what << ": still there";
            continue;
        }
        ASSERT_TRUE(p.Closed()) << c.what << ": closed";
        // A connection that logged in is timed from what it sent last, or from the start of its
        // unfinished message. One that did not is timed from its creation.
        const int64_t since = c.logIn ? p.sentMs : p.startMs;
        EXPECT_GE(p.closedMs - since, c.deadlineMs) << c.what << ": not before its deadline";
        EXPECT_LE(1, log.Count(c.cause)) << c.what << ": a line says why\n" << log.All();
    }
    EXPECT_LT(trickled, 100u) << "the trickle was cut off long before its message was whole";
    std::vector<uint8_t> answer;
    // Peer 5 is the case that asks for names. Its answers were buffered by Closed() during the
    // loop and are parsed here for the first time.
    EXPECT_EQ(wire::kPersonaName, peers[5]->Next(&answer)) << "the requests were answered";
}

// Past the cap on connections new ones wait to be taken, and are taken as
// others go; past the cap from one address they are refused at once.
// A player who only waits (a host in a lobby) stays logged in past the
// hub's idle deadline on the client's keep-alives; one that stops sending
// them is dropped.
TEST(StoreHubGuard, AWaitingPlayerIsKeptByItsKeepAlives) {
    // The idle deadline of 400 ms lies between the two keep-alive intervals below, 100 ms and 60
    // s, so one client stays well within it and the other misses it.
    Hub hub({}, {}, {}, [](ps::HubOptions& o) { o.idleMs = 400; });
    const auto client = [&](const std::string& name, int keepAliveMs) {
        ps::HubClientOptions o;
        o.hub = hub.Address();
        o.user = name;
        o.keyDir = hub.keys.Path();
        o.hubStream = true;
        o.keepAliveMs = keepAliveMs;
        return ps::CreateHubStore(o);
    };
    auto waiting = client("waiting", 100);
    auto silent = client("silent", 60000);
    ASSERT_TRUE(waiting->Start());
    ASSERT_TRUE(silent->Start());
    ASSERT_TRUE(PumpUntil({}, [&] { return waiting->HasInterface() && silent->HasInterface(); }));
    const bool dropped = PumpUntil({}, [&] { return !silent->HasInterface(); });
    EXPECT_TRUE(dropped) << "a client that sends nothing stays past the idle deadline";
    // Three more idle deadlines of 400 ms, so the waiting player is seen to last and not merely to
    // go later than the silent one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(waiting->HasInterface()) << "a client sending keep-alives was dropped as idle";
    waiting->Shutdown();
    silent->Shutdown();
}

TEST(StoreHubGuard, PastTheCapConnectionsWaitAndPastTheAddressCapTheyAreRefused) {
    LogLines log;
    Hub hub({}, {}, {}, [&](ps::HubOptions& o) {
        o.loginMs = 0;  // the flood may stay
        o.maxConnections = 6;
        o.maxPerAddress = 3;
        o.log = [&log](const std::string& line) { log.Add(line); };
    });
    const uint16_t port = hub.server->Port();
    std::vector<std::unique_ptr<RawPeer>> taken;
    std::vector<uint8_t> body;
    // Opens a connection and insists on the challenge, which shows that the hub took it and did
    // not leave it waiting.
    const auto take = [&](const char* from) {
        taken.push_back(std::make_unique<RawPeer>(port, from));
        EXPECT_EQ(wire::kChallenge, taken.back()->Next(&body)) << "connection " << taken.size() << " from " << from;
    };
    for (int i = 0; i < 3; ++i) take("127.0.0.2");
    // The total is just 3 of 6 at this point, so the limit for one address alone can be the reason
    // for the refusal.
    RawPeer refused(port, "127.0.0.2");
    EXPECT_TRUE(WaitOn({&refused}, [&] { return refused.Closed(); })) << "the fourth from one address is refused";
    EXPECT_FALSE(refused.HeardAnything()) << "without a challenge";
    for (int i = 0; i < 3; ++i) take("127.0.0.3");
    // A new address, so that the total of 6 is what holds it back. The system completes the
    // connection by itself, so the peer is connected but hears nothing.
    RawPeer waiting(port, "127.0.0.4");
    // Here the time-out is the expected outcome: for 300 ms the connection is neither closed nor
    // sent a challenge.
    EXPECT_FALSE(WaitOn({&waiting}, [&] { return waiting.Closed() || waiting.HeardAnything(); },
                        std::chrono::milliseconds(300)))
        << "the seventh waits";
    // Destroying the peer closes its socket, which makes room for the one that waits.
    taken[0].reset();
    EXPECT_EQ(wire::kChallenge, waiting.Next(&body)) << "taken once one went";
    EXPECT_EQ(1, log.Count("refused 1 connection from 127.0.0.2: 3 connections from that address already")) << log.All();
    EXPECT_EQ(1, log.Count("6 connections, the most allowed: new ones wait")) << log.All();
}

namespace {

// The process's time on the processor so far, in seconds.
double ProcessorSeconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    std::getline(file, s);
    // The second field is the program's name in parentheses, which may itself hold spaces or
    // parentheses. Searching for the last one and skipping two characters lands on field 3, where
    // the loop starts counting.
    const size_t name = s.rfind(')');
    if (name == std::string::npos) return -1;
    std::istringstream fields(s.substr(name + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

// A hub allowed 128 descriptors, flooded with 200 connections: some log in
// and say nothing, one leaves a message half sent, most never log in. The
// hub runs out of descriptors without spinning, a player who comes next is
// served, and every one of the flood is closed after its deadline.
TEST(StoreHubGuard, AFloodPastTheDescriptorLimitNeitherSpinsNorKeepsAPlayerOut) {
    constexpr int kLoginMs = 1500, kIdleMs = 1500, kFrameMs = 300;
    constexpr int kLoggedIn = 40, kFlood = 200;
    kdtest::TempDir dir("storeflood");
    const std::string portFile = dir.File("port"), logFile = dir.File("hub.log");
    plat::ChildProcess hubProcess;
    ASSERT_TRUE(hubProcess.Start([portFile, logFile] {
        FILE* log = std::fopen(logFile.c_str(), "a");
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        // Lowered inside the child alone. The test needs a descriptor of its own for each of the
        // 200 connections.
        limit.rlim_cur = 128;
        if (!log || setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
        ps::HubOptions o;
        o.port = 0;
        o.maxSeconds = 60;
        o.loginMs = kLoginMs;
        o.idleMs = kIdleMs;
        o.frameMs = kFrameMs;
        o.maxConnections = 1000;  // past the descriptors: accept() itself runs out
        o.maxPerAddress = 0;
        o.log = [log](const std::string& line) {
            std::fprintf(log, "%s\n", line.c_str());
            // Flushed after each line because the parent reads the file while the hub runs, and
            // because lines still buffered would be lost when the child is killed.
            std::fflush(log);
        };
        ps::HubServer h(o);
        if (!h.Open(nullptr)) return 1;
        const std::string port = std::to_string(h.Port());
        plat::WriteFileReplace(portFile, port.data(), port.size());
        h.Run();
        return 0;
    }));
    std::vector<uint8_t> text;
    ASSERT_TRUE(PumpUntil({}, [&] { return plat::ReadWholeFile(portFile, text) && !text.empty(); }));
    const uint16_t port = static_cast<uint16_t>(std::stoi(std::string(text.begin(), text.end())));
    // Reads the whole file again on each call, so it can be used as a condition while the hub is
    // still writing.
    const auto logSays = [&](const std::string& what) {
        std::vector<uint8_t> bytes;
        plat::ReadWholeFile(logFile, bytes);
        return std::string(bytes.begin(), bytes.end()).find(what) != std::string::npos;
    };

    std::vector<std::unique_ptr<RawPeer>> flood;
    std::vector<RawPeer*> all;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<RawPeer>(port, "127.0.1." + std::to_string(1 + i % 200)));
        all.push_back(flood.back().get());
        // The first 40 log in and fall silent, number 40 leaves a message half sent, and the other
        // 159 do not log in. So each of the three deadlines has connections to close.
        if (i < kLoggedIn) {
            ASSERT_TRUE(flood.back()->LogIn("idle" + std::to_string(i)));
        } else if (i == kLoggedIn) {
            ASSERT_TRUE(flood.back()->LogIn("half"));
            flood.back()->sentMs = NowMs();
            flood.back()->Send(LongMessageHead(1000));
        }
    }
    // The system's text for EMFILE. Its appearance in the log shows that the limit was reached, so
    // the measurement below covers the state it is meant for.
    ASSERT_TRUE(PumpUntil({}, [&] { return logSays("Too many open files"); }));
    const double before = ProcessorSeconds(hubProcess.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double spent = ProcessorSeconds(hubProcess.Pid()) - before;
    // A loop that kept retrying accept() would use close to the full second, while a hub that
    // waits stays far below a quarter of it.
    EXPECT_LT(spent, 0.25) << spent << " seconds on the processor in one second out of descriptors";

    ps::HubClientOptions o;
    o.hub = "127.0.0.1:" + std::to_string(port);
    o.user = "player";
    o.scope = 91;
    o.keyDir = dir.File("keys");
    auto player = ps::CreateHubStore(o);
    ASSERT_TRUE(player->Start());
    // The player arrives behind the flood and can be taken once the deadlines have freed
    // descriptors, which is well within the bound.
    ASSERT_TRUE(PumpUntil({player.get()}, [&] { return player->HasInterface(); })) << "the player got in";
    bool answered = false;
    ps::LobbyCreated created;
    ps::StoreCallResult<ps::LobbyCreated> call;
    ps::SetCurrentScope(o.scope);
    // A lobby is created to show that the hub really works for the newcomer, beyond granting the
    // log-in.
    call.Set(player->Matchmaking()->CreateLobby(ps::LobbyType::kPublic, 2), [&](const ps::LobbyCreated& r, bool) {
        created = r;
        answered = true;
    });
    ps::SetCurrentScope(0);
    EXPECT_TRUE(PumpUntil({player.get()}, [&] { return answered; }));
    EXPECT_EQ(ps::Result::kOk, created.result) << "and was served";
    player->Shutdown();

    EXPECT_TRUE(WaitOn(all, [&] {
        return std::all_of(flood.begin(), flood.end(), [](const auto& p) { return p->Closed(); });
    })) << "the whole flood was closed";
    for (int i = 0; i < kFlood; ++i) {
        const RawPeer& p = *flood[static_cast<size_t>(i)];
        // For those without a log-in the time starts before they connected, so it also includes
        // any time spent waiting to be taken. Their lifetime may therefore exceed the deadline,
        // but must not fall short of it.
        const int64_t lived = p.closedMs - (i <= kLoggedIn ? p.sentMs : p.startMs);
        const int deadline = i < kLoggedIn ? kIdleMs : i == kLoggedIn ? kFrameMs : kLoginMs;
        EXPECT_GE(lived, deadline) << "connection " << i << " closed before its deadline";
    }
    for (const char* cause : {"no log-in within 1.5 s", "nothing sent for 1.5 s", "a message left unfinished for 0.3 s"})
        EXPECT_TRUE(logSays(cause)) << cause;
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(logFile, bytes);
    // Fewer than 20 lines for 200 closed connections, so the hub has to sum up closures with the
    // same cause.
    EXPECT_LT(std::count(bytes.begin(), bytes.end(), '\n'), 20) << "a few lines for the flood, not one a connection:\n"
                                                                << std::string(bytes.begin(), bytes.end());
    hubProcess.Kill();
    hubProcess.Wait();
}
