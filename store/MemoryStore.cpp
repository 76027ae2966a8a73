/*
 * Runs a store with several users inside one process. Each user is a backend that carries out
 * calls directly on the network's shared StoreWorld and posts the answers as callbacks in a scope
 * of its own, where they wait for that user's RunCallbacks. Peer packets take another path: they
 * become flights in the network's queue, which can be delivered, dropped, duplicated or swapped by
 * index before they reach the receiver's inbox. Fail and DropUser break connections and clear the
 * flights concerned. Users hold a reference to the network, so it must outlive any use of them.
 */
#include "store/MemoryStore.h"

#include <algorithm>
#include <map>

#include "store/ClientParts.h"

namespace plat::store {

// One user of the memory network: every interface, answering at once into
// its own scope.
class MemoryUser final : public StoreBackend,
                         public InboxChannels,
                         public IMatchmaking,
                         public IFriends,
                         public IUser,
                         public IUserStats {
public:
    MemoryUser(MemoryNetwork& net, UserId id, Scope scope) : InboxChannels(scope), net_(net), id_(id), scope_(scope) {}

    PeerInbox& Inbox() { return inbox_; }
    Scope GetScope() const { return scope_; }
    bool failCalls = false;
    VoiceLine voice;
    std::vector<std::pair<std::string, uint64_t>> overlays;

    // StoreBackend
    bool Start() override { return true; }
    bool HasInterface() const override { return true; }
    void RunCallbacks() override {
        // The caller may be working in another scope, so the current one is saved and put back: a
        // caller in scope 2 that runs the callbacks of scope 5 is in scope 2 again afterwards.
        const Scope before = CurrentScope();
        SetCurrentScope(scope_);
        DispatchStoreCallbacks(scope_);
        SetCurrentScope(before);
    }
    void Shutdown() override { DiscardStoreCallbacks(scope_); }
    const char* Name() const override { return "memory"; }
    INetworking* Networking() override { return this; }
    IMatchmaking* Matchmaking() override { return this; }
    IFriends* Friends() override { return this; }
    IUser* User() override { return this; }
    IUserStats* UserStats() override { return this; }

    // INetworking
    bool SendP2PPacket(UserId remote, const void* data, uint32_t size, P2PSend type, int32_t channel) override {
        if (BadSend(id_, remote, data, size, channel)) return false;
        MemoryNetwork::Flight f;
        f.from = id_;
        f.to = remote;
        f.channel = channel;
        f.reliable = type == P2PSend::kReliable || type == P2PSend::kReliableWithBuffering;
        // Stamped at sending, not at delivery, so the receiver's inbox is given the value as it
        // was then, however long the flight was held back.
        f.incarnation = inbox_.SendIncarnation(remote, channel);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        f.data.assign(p, p + size);
        // DropUser tells only the pairs recorded here, so the pair is noted even if the packet
        // itself is later dropped.
        net_.Touch(id_, remote);
        net_.Send(std::move(f));
        return true;
    }

    // IMatchmaking
    CallHandle RequestLobbyList() override {
        // list_ is replaced at once, so GetLobbyByIndex reads the new list even before the
        // callback with its count has run. Filters serve one request: the next starts with none.
        list_ = net_.World().ListLobbies(id_, filters_, countFilter_);
        filters_.clear();
        countFilter_ = 0;
        LobbyMatchList r;
        r.count = static_cast<uint32_t>(list_.size());
        return Answer(r);
    }
    void AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison cmp) override {
        if (!key || !value || filters_.size() >= kMaxListFilters) return;
        filters_.push_back({key, value, cmp});
    }
    void AddRequestLobbyListResultCountFilter(int32_t count) override { countFilter_ = count; }
    LobbyId GetLobbyByIndex(int32_t index) override {
        return index >= 0 && static_cast<size_t>(index) < list_.size() ? list_[static_cast<size_t>(index)] : 0;
    }
    CallHandle CreateLobby(LobbyType type, int32_t maxMembers) override {
        LobbyCreated r;
        r.lobby = net_.World().CreateLobby(id_, type, maxMembers);
        r.result = r.lobby ? Result::kOk : Result::kFail;
        return Answer(r);
    }
    CallHandle JoinLobby(LobbyId lobby) override {
        LobbyEnter r;
        r.lobby = lobby;
        r.response = net_.World().EnterLobby(id_, lobby);
        return Answer(r);
    }
    void LeaveLobby(LobbyId lobby) override { net_.World().LeaveLobby(id_, lobby); }
    int32_t GetNumLobbyMembers(LobbyId lobby) override {
        const StoreWorld::Lobby* l = net_.World().FindLobby(lobby);
        return l ? static_cast<int32_t>(l->members.size()) : 0;
    }
    std::string GetLobbyData(LobbyId lobby, const char* key) override {
        const StoreWorld::Lobby* l = net_.World().FindLobby(lobby);
        if (!l || !key) return {};
        auto it = l->data.find(key);
        return it == l->data.end() ? std::string() : it->second;
    }
    bool SetLobbyData(LobbyId lobby, const char* key, const char* value) override {
        return key && value && net_.World().SetLobbyData(id_, lobby, key, value);
    }
    // Nothing is fetched, as GetLobbyData reads the world directly; the callback only reports
    // whether the lobby exists. An unknown lobby still returns true here and shows up as success
    // being false.
    bool RequestLobbyData(LobbyId lobby) override {
        LobbyDataUpdate u;
        u.lobby = lobby;
        u.member = lobby;
        u.success = net_.World().FindLobby(lobby) != nullptr;
        Post(u, scope_);
        return true;
    }
    bool SetLobbyType(LobbyId lobby, LobbyType type) override { return net_.World().SetLobbyType(id_, lobby, type); }
    bool SetLobbyJoinable(LobbyId lobby, bool joinable) override {
        return net_.World().SetLobbyJoinable(id_, lobby, joinable);
    }

    // IFriends
    std::string GetPersonaName() override { return net_.World().NameOf(id_); }
    std::string GetFriendPersonaName(UserId user) override { return net_.World().NameOf(user); }
    void ActivateGameOverlay(const char* dialog) override { overlays.push_back({dialog ? dialog : "", 0}); }
    void ActivateGameOverlayToUser(const char* dialog, UserId user) override {
        overlays.push_back({dialog ? dialog : "", user});
    }
    void SetInGameVoiceSpeaking(UserId, bool) override {}

    // IUser
    UserId GetSteamID() override { return id_; }
    void StartVoiceRecording() override { voice.SetRecording(true); }
    void StopVoiceRecording() override { voice.SetRecording(false); }
    VoiceResult GetAvailableVoice(uint32_t* bytes) override { return voice.Available(bytes); }
    VoiceResult GetVoice(void* dest, uint32_t capacity, uint32_t* written) override {
        return voice.Take(dest, capacity, written);
    }
    VoiceResult DecompressVoice(const void* data, uint32_t size, void* dest, uint32_t capacity, uint32_t* written,
                                uint32_t rate) override {
        return voice.Decompress(data, size, dest, capacity, written, rate);
    }

    // IUserStats
    bool SetAchievement(const char* name) override {
        if (!name || !*name) return false;
        pendingAchievements_.push_back(name);
        return true;
    }
    bool StoreStats() override {
        bool ok = true;
        // The world call stands to the left of && ok, so one refused stat does not keep the rest
        // from being written; ok only remembers that something failed.
        for (const auto& [name, value] : pendingStats_) ok = net_.World().SetStat(id_, name, value) && ok;
        for (const std::string& a : pendingAchievements_) ok = net_.World().SetAchievement(id_, a) && ok;
        pendingStats_.clear();
        pendingAchievements_.clear();
        UserStatsStored r;
        // failCalls changes only what is reported: the world has already been given the values.
        r.result = ok && !failCalls ? Result::kOk : Result::kFail;
        Post(r, scope_);
        return true;
    }
    bool RequestCurrentStats() override {
        const auto* stats = net_.World().StatsOf(id_);
        // The cache is filled before the callback is posted, so a handler finds the stats already
        // there for GetUserStat. A user without stored stats gets an empty map.
        received_.Arrived(id_, stats ? *stats : std::map<std::string, int32_t>{});
        UserStatsReceived r;
        r.user = id_;
        r.result = failCalls ? Result::kFail : Result::kOk;
        Post(r, scope_);
        return true;
    }
    bool SetStat(const char* name, int32_t value) override {
        // received_ must accept the value first, or it is not queued. pendingStats_ keeps one
        // value for a name: setting 3 and then 5 before StoreStats writes just 5.
        if (!name || !*name || !received_.Set(id_, name, value)) return false;
        pendingStats_[name] = value;
        return true;
    }
    bool GetUserStat(UserId user, const char* name, int32_t* value) override { return received_.Get(user, name, value); }
    CallHandle FindOrCreateLeaderboard(const char* name, BoardSort sort, BoardDisplay display) override {
        BoardFindResult r;
        r.board = name ? net_.World().FindOrCreateBoard(name, sort, display) : 0;
        r.found = r.board != 0;
        return Answer(r);
    }
    CallHandle FindLeaderboard(const char* name) override {
        BoardFindResult r;
        r.board = name ? net_.World().FindBoard(name) : 0;
        r.found = r.board != 0;
        return Answer(r);
    }
    CallHandle DownloadLeaderboardEntries(BoardHandle board, BoardRequest request, int32_t start,
                                          int32_t end) override {
        std::vector<DownloadCache::Details> details;
        std::vector<BoardEntry> entries = net_.World().Download(id_, board, request, start, end, &details);
        BoardScoresDownloaded r;
        r.board = board;
        // Counted before entries is moved into downloads_, after which its size can no longer be
        // relied on. The handle in r.entries is what GetDownloadedLeaderboardEntry looks up later.
        r.count = static_cast<int32_t>(entries.size());
        r.entries = downloads_.Keep(std::move(entries), std::move(details));
        return Answer(r);
    }
    bool GetDownloadedLeaderboardEntry(EntriesHandle entries, int32_t index, BoardEntry* entry, int32_t* details,
                                       int32_t maxDetails) override {
        return downloads_.Get(entries, index, entry, details, maxDetails);
    }
    CallHandle UploadLeaderboardScore(BoardHandle board, BoardUpload method, int32_t score, const int32_t* details,
                                      int32_t count) override {
        const UploadOutcome o = net_.World().Upload(id_, board, method, score, details, count);
        BoardScoreUploaded r;
        r.success = o.success;
        r.board = board;
        r.score = score;
        r.changed = o.changed;
        r.globalRankNew = o.rankNew;
        r.globalRankPrevious = o.rankPrevious;
        return Answer(r);
    }

private:
    // Posts r under a new handle and returns that handle, so the caller can match the result to
    // its call. The world has acted before this runs, so under failCalls a lobby that was created
    // still exists although failure is reported.
    template <class T>
    CallHandle Answer(const T& r) {
        const CallHandle h = NewCallHandle();
        PostResult(h, r, failCalls, scope_);
        return h;
    }

    MemoryNetwork& net_;
    UserId id_;
    Scope scope_;
    std::vector<LobbyId> list_;
    std::vector<ListFilter> filters_;
    int32_t countFilter_ = 0;
    std::map<std::string, int32_t> pendingStats_;
    std::vector<std::string> pendingAchievements_;
    StatsCache received_;
    DownloadCache downloads_;
};

MemoryNetwork::MemoryNetwork() : world_(this) {}
MemoryNetwork::~MemoryNetwork() {
    for (auto& u : users_) u->Shutdown();
}

StoreBackend* MemoryNetwork::AddUser(const std::string& name) {
    const UserId id = world_.AddUser(name);
    if (id == 0) return nullptr;
    // An id that already has a user gives back the same backend, so there is no second inbox or
    // scope for it.
    if (MemoryUser* u = FindUser(id)) return u;
    // Held by unique_ptr, so growth of users_ does not move a user, and pointers handed out
    // earlier stay good. nextScope_ rises by one with each new user, which keeps their callbacks
    // apart.
    users_.push_back(std::make_unique<MemoryUser>(*this, id, nextScope_++));
    return users_.back().get();
}

MemoryUser* MemoryNetwork::FindUser(UserId user) {
    for (auto& u : users_)
        if (u->GetSteamID() == user) return u.get();
    return nullptr;
}

StoreBackend* MemoryNetwork::Find(UserId user) { return FindUser(user); }

Scope MemoryNetwork::ScopeOf(StoreBackend* user) {
    auto* u = dynamic_cast<MemoryUser*>(user);
    return u ? u->GetScope() : 0;
}

void MemoryNetwork::Deliver(size_t i) {
    if (i >= flights_.size()) return;
    // Taken out of the queue before it arrives, and the later flights move down: after Deliver(0),
    // what was flight 1 is flight 0. A flight to an unknown user is lost.
    Flight f = std::move(flights_[i]);
    flights_.erase(flights_.begin() + static_cast<std::ptrdiff_t>(i));
    if (MemoryUser* to = FindUser(f.to))
        to->Inbox().Arrive(f.from, f.channel, f.incarnation, f.data.data(), static_cast<uint32_t>(f.data.size()), 0);
}

void MemoryNetwork::DeliverAll() {
    while (!flights_.empty()) Deliver(0);
}

void MemoryNetwork::Drop(size_t i) {
    if (i < flights_.size()) flights_.erase(flights_.begin() + static_cast<std::ptrdiff_t>(i));
}

void MemoryNetwork::Duplicate(size_t i) {
    // The copy goes right behind the original: with i = 0, A, B becomes A, A, B. It keeps the
    // incarnation and the bytes, so the receiver's inbox is handed the same packet twice.
    if (i < flights_.size()) flights_.insert(flights_.begin() + static_cast<std::ptrdiff_t>(i) + 1, flights_[i]);
}

void MemoryNetwork::Swap(size_t i, size_t j) {
    if (i < flights_.size() && j < flights_.size()) std::swap(flights_[i], flights_[j]);
}

void MemoryNetwork::Touch(UserId a, UserId b) {
    // Smaller id first, so 7 sending to 3 and 3 sending to 7 share the one entry (3, 7), and
    // DropUser reports the pair once.
    const std::pair<UserId, UserId> p{std::min(a, b), std::max(a, b)};
    if (std::find(touched_.begin(), touched_.end(), p) == touched_.end()) touched_.push_back(p);
}

void MemoryNetwork::Fail(UserId a, UserId b) {
    const auto report = [&](UserId at, UserId failed) {
        MemoryUser* u = FindUser(at);
        if (!u) return;
        // The inbox forgets the peer before the failure is posted, so a handler meets the state
        // already cleared.
        u->Inbox().Forget(failed);
        P2PSessionConnectFail f;
        f.remote = failed;
        f.error = kP2PTimeout;
        Post(f, u->GetScope());
    };
    report(a, b);
    report(b, a);
    // Flights both ways go too, or a later Deliver would bring in packets from the broken
    // connection; flights to and from others stay in order.
    flights_.erase(std::remove_if(flights_.begin(), flights_.end(),
                                  [&](const Flight& f) {
                                      return (f.from == a && f.to == b) || (f.from == b && f.to == a);
                                  }),
                   flights_.end());
}

void MemoryNetwork::DropUser(UserId user) {
    // The world goes first, so any updates it sends while dropping the user are posted ahead of
    // the connection failures.
    world_.DropUser(user);
    // With pairs (3, 7), (5, 7) and (3, 5), dropping 7 tells 3 and 5 through the first two and
    // skips the third. The dropped user gets no connection failure itself, and its backend stays
    // in users_.
    for (const auto& [a, b] : touched_) {
        if (a != user && b != user) continue;
        MemoryUser* other = FindUser(a == user ? b : a);
        if (!other) continue;
        other->Inbox().Forget(user);
        P2PSessionConnectFail f;
        f.remote = user;
        f.error = kP2PNotRunningApp;
        Post(f, other->GetScope());
    }
    flights_.erase(std::remove_if(flights_.begin(), flights_.end(),
                                  [&](const Flight& f) { return f.from == user || f.to == user; }),
                   flights_.end());
}

void MemoryNetwork::FailCalls(UserId user, bool fail) {
    if (MemoryUser* u = FindUser(user)) u->failCalls = fail;
}

void MemoryNetwork::Capture(UserId user, const int16_t* samples, size_t count) {
    if (MemoryUser* u = FindUser(user)) u->voice.Push(samples, count);
}

const std::vector<std::pair<std::string, uint64_t>>& MemoryNetwork::Overlays(UserId user) {
    // Static, as the function returns a reference and needs an empty list that outlives the call.
    static const std::vector<std::pair<std::string, uint64_t>> none;
    MemoryUser* u = FindUser(user);
    return u ? u->overlays : none;
}

void MemoryNetwork::ChatUpdate(UserId to, const LobbyChatUpdate& update) {
    // Posted in the recipient's scope, not the current one, so it waits for that user's
    // RunCallbacks; an unknown recipient is skipped.
    if (MemoryUser* u = FindUser(to)) Post(update, u->GetScope());
}

void MemoryNetwork::DataUpdate(UserId to, const LobbyDataUpdate& update) {
    if (MemoryUser* u = FindUser(to)) Post(update, u->GetScope());
}

}  // namespace plat::store
