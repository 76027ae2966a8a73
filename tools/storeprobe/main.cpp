// storeprobe: a store client between processes. As host (--create) it opens
// a public lobby, waits for a member and reads numbered reliable messages; as
// guest (--find) it enters the first lobby its search lists and sends them to
// the lobby's host. Prints one JSON line of counters.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/store.h"
#include "platform/store/HubStore.h"

namespace ps = plat::store;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string hub = "127.0.0.1:28900", user, keys = "save";
    bool create = false, find = false;
    int messages = 0;
    int seconds = 30;
};

struct Counters {
    uint64_t lobby = 0, host = 0;
    int sent = 0, received = 0, outOfOrder = 0, members = 0, failures = 0;
    uint64_t failedUser = 0;
};

bool Until(ps::StoreBackend* s, const Clock::time_point& end, const auto& done) {
    while (Clock::now() < end) {
        s->RunCallbacks();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void Print(bool ok, const Counters& c, ps::StoreBackend* store);

int Usage() {
    std::fprintf(stderr, "usage: storeprobe --user NAME [--hub host:port] [--keys DIR] (--create | --find) [--messages N] [--seconds S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool v = i + 1 < argc;
        if (a == "--hub" && v) o.hub = argv[++i];
        else if (a == "--user" && v) o.user = argv[++i];
        else if (a == "--keys" && v) o.keys = argv[++i];
        else if (a == "--create") o.create = true;
        else if (a == "--find") o.find = true;
        else if (a == "--messages" && v) o.messages = std::atoi(argv[++i]);
        else if (a == "--seconds" && v) o.seconds = std::atoi(argv[++i]);
        else return Usage();
    }
    if (o.user.empty() || o.create == o.find || o.messages < 0 || o.seconds <= 0) return Usage();

    ps::HubClientOptions ho;
    ho.hub = o.hub;
    ho.user = o.user;
    ho.keyDir = o.keys;
    ps::ApplyNetEnvironment(&ho);
    auto store = ps::CreateHubStore(ho);
    store->Start();
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    Counters c;
    ps::StoreCallback<ps::P2PSessionRequest> onRequest(
        [&](const ps::P2PSessionRequest& r) { store->Networking()->AcceptP2PSessionWithUser(r.remote); });
    ps::StoreCallback<ps::P2PSessionConnectFail> onFail([&](const ps::P2PSessionConnectFail& f) {
        ++c.failures;
        c.failedUser = f.remote;
    });
    ps::StoreCallback<ps::LobbyChatUpdate> onChat([&](const ps::LobbyChatUpdate& u) {
        if (u.state & ps::kChatEntered) ++c.members;
    });
    bool ok = Until(store.get(), end, [&] { return store->HasInterface(); });
    ps::IMatchmaking* mm = ok ? store->Matchmaking() : nullptr;
    std::vector<uint8_t> buf(ps::kMaxP2PPacket);

    if (ok && o.create) {
        ps::StoreCallResult<ps::LobbyCreated> created;
        created.Set(mm->CreateLobby(ps::LobbyType::kPublic, 2), [&](const ps::LobbyCreated& r, bool) { c.lobby = r.lobby; });
        ok = Until(store.get(), end, [&] { return c.lobby != 0; }) &&
             mm->SetLobbyData(c.lobby, "steam_id", std::to_string(store->User()->GetSteamID()).c_str());
        if (ok) {
            std::printf("{\"lobby\":%llu}\n", static_cast<unsigned long long>(c.lobby));
            std::fflush(stdout);
        }
        ok = ok && Until(store.get(), end, [&] {
                 uint32_t n = 0;
                 ps::UserId from = 0;
                 while (store->Networking()->ReadP2PPacket(buf.data(), static_cast<uint32_t>(buf.size()), &n, &from, 1000)) {
                     int number = -1;
                     if (n >= 4) std::memcpy(&number, buf.data(), 4);
                     if (number != c.received) ++c.outOfOrder;
                     ++c.received;
                 }
                 return c.received >= o.messages && (o.messages > 0 || c.failures > 0);
             });
        Print(ok, c, store.get());
        // Stay until the guest goes (or is killed), and tell who went.
        Until(store.get(), end, [&] { return c.failures > 0; });
    } else if (ok) {
        ps::StoreCallResult<ps::LobbyMatchList> listed;
        ps::StoreCallResult<ps::LobbyEnter> entered;
        int count = -1;
        listed.Set(mm->RequestLobbyList(), [&](const ps::LobbyMatchList& l, bool) { count = static_cast<int>(l.count); });
        ok = Until(store.get(), end, [&] { return count >= 0; }) && count > 0;
        if (ok) {
            c.lobby = mm->GetLobbyByIndex(0);
            c.host = std::strtoull(mm->GetLobbyData(c.lobby, "steam_id").c_str(), nullptr, 10);
            uint32_t response = 0;
            entered.Set(mm->JoinLobby(c.lobby), [&](const ps::LobbyEnter& e, bool) { response = e.response; });
            ok = Until(store.get(), end, [&] { return response != 0; }) && response == ps::kEnterSuccess && c.host;
        }
        for (int i = 0; ok && i < o.messages; ++i) {
            std::vector<uint8_t> msg(64, static_cast<uint8_t>(i));
            std::memcpy(msg.data(), &i, 4);
            if (!store->Networking()->SendP2PPacket(c.host, msg.data(), 64, ps::P2PSend::kReliable, 1000)) break;
            ++c.sent;
            store->RunCallbacks();
        }
        // Stay until told to end, so the host can see the messages through.
        Until(store.get(), end, [&] { return c.failures > 0; });
    }
    Print(ok, c, store.get());
    store->Shutdown();
    return ok ? 0 : 1;
}

namespace {

void Print(bool ok, const Counters& c, ps::StoreBackend* store) {
    std::printf("{\"ok\":%s,\"lobby\":%llu,\"host\":%llu,\"sent\":%d,\"received\":%d,\"out_of_order\":%d,"
                "\"members\":%d,\"failures\":%d,\"failed_user\":%llu,\"user\":%llu}\n",
                ok ? "true" : "false", static_cast<unsigned long long>(c.lobby), static_cast<unsigned long long>(c.host),
                c.sent, c.received, c.outOfOrder, c.members, c.failures, static_cast<unsigned long long>(c.failedUser),
                static_cast<unsigned long long>(store->User()->GetSteamID()));
    std::fflush(stdout);
}

}  // namespace
