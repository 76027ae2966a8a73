/*
 * Runs a whole store network inside one process. Each user is a backend whose calls act at once on
 * a shared world of lobbies, stats and boards, while the answers are posted to that user's scope
 * and handed out by its RunCallbacks. Packets go another way: a send gives the network a flight,
 * and Deliver later moves it into the receiver's inbox, so flights can be dropped, doubled or
 * swapped in between. Cutting a link or dropping a user removes the flights concerned and posts
 * connection failures.
 */
#include "platform/store/MemoryStore.h"

#include <algorithm>
#include <map>

#include "platform/store/PeerInbox.h"
#include "platform/store/VoiceCodec.h"

namespace plat::store {

// One user of the memory network: every interface, answering at once into
// its own scope.
class MemoryUser final : public StoreBackend,
                         public INetworking,
                         public IMatchmaking,
                         public IFriends,
                         public IUser,
                         public IUserStats {
public:
    MemoryUser(MemoryNetwork& net, UserId id, Scope scope) : net_(net), id_(id), scope_(scope), inbox_(scope) {}

    PeerInbox& Inbox() { return inbox_; }
    Scope GetScope() const { return scope_; }
    // Makes call results and stats reports say they failed. The work is still done: a lobby
    // created while this is set exists in the world.
    bool failCalls = false;
    bool recording = false;
    // Filled by MemoryNetwork::Capture while recording, and emptied by GetVoice.
    VoiceEncoder encoder;
    // Dialogs asked for, in order, each with the user it was opened on, or 0 when there was none.
    std::vector<std::pair<std::string, uint64_t>> overlays;

    // StoreBackend
    bool Start() override { return true; }
    bool HasInterface() const override { return true; }
    // Listeners run with this user's scope as the current one. The former scope is put back
    // afterwards, so several users can be served in turn on one thread.
    void RunCallbacks() override {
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
        if (remote == 0 || remote == id_ || !data || size == 0 || size > kMaxP2PPacket || !IsGamePort(channel))
            return false;
        MemoryNetwork::Flight f;
        f.from = id_;
        f.to = remote;
        f.channel = channel;
        f.reliable = type == P2PSend::kReliable || type == P2PSend::kReliableWithBuffering;
        // Taken when the packet leaves and carried along, so a late delivery still presents the
        // number that held at sending.
        f.incarnation = inbox_.SendIncarnation(remote, channel);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // The bytes are copied because the flight outlives the caller's buffer.
        f.data.assign(p, p + size);
        // DropUser later uses this record to find whom to tell.
        net_.Touch(id_, remote);
        net_.Send(std::move(f));
        return true;
    }
    bool IsP2PPacketAvailable(uint32_t* size, int32_t channel) override { return inbox_.Available(channel, size); }
    bool ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, UserId* remote, int32_t channel) override {
        return inbox_.Read(channel, dest, capacity, size, remote);
    }
    bool AcceptP2PSessionWithUser(UserId remote) override {
        inbox_.Accept(remote);
        return remote != 0;
    }
    bool CloseP2PChannelWithUser(UserId remote, int32_t channel) override {
        if (!IsGamePort(channel)) return false;
        inbox_.Close(remote, channel);
        return true;
    }

    // IMatchmaking
    CallHandle RequestLobbyList() override {
        list_ = net_.World().ListLobbies(id_, filters_, countFilter_);
        filters_.clear();
        countFilter_ = 0;
        LobbyMatchList r;
        r.count = static_cast<uint32_t>(list_.size());
        return Answer(r);
    }
    void AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison cmp) override {
        // Filters beyond the limit are left out without notice, which can only widen the result.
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
    // A refused entry shows in the response field; the call itself still completes.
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
    // An unknown lobby, a null key and a key never set all give an empty string, so callers cannot
    // tell them apart.
    std::string GetLobbyData(LobbyId lobby, const char* key) override {
        const StoreWorld::Lobby* l = net_.World().FindLobby(lobby);
        if (!l || !key) return {};
        auto it = l->data.find(key);
        return it == l->data.end() ? std::string() : it->second;
    }
    bool SetLobbyData(LobbyId lobby, const char* key, const char* value) override {
        return key && value && net_.World().SetLobbyData(id_, lobby, key, value);
    }
    // Returns true even for an unknown lobby; the posted update carries the failure. Its member
    // field holds the lobby's own id, as no single member is meant.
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
    void StartVoiceRecording() override { recording = true; }
    void StopVoiceRecording() override { recording = false; }
    VoiceResult GetAvailableVoice(uint32_t* bytes) override {
        if (bytes) *bytes = 0;
        // Voice captured before a stop can still be fetched: not recording is reported only once
        // the encoder is empty as well.
        if (!recording && encoder.Available() == 0) return VoiceResult::kNotRecording;
        if (encoder.Available() == 0) return VoiceResult::kNoData;
        if (bytes) *bytes = encoder.Available();
        return VoiceResult::kOk;
    }
    VoiceResult GetVoice(void* dest, uint32_t capacity, uint32_t* written) override {
        if (written) *written = 0;
        if (encoder.Available() == 0) return recording ? VoiceResult::kNoData : VoiceResult::kNotRecording;
        const uint32_t n = encoder.Take(static_cast<uint8_t*>(dest), capacity);
        // The encoder was seen to hold data above, so taking nothing means that the capacity was
        // too small. The written count stays 0.
        if (n == 0) return VoiceResult::kBufferTooSmall;
        if (written) *written = n;
        return VoiceResult::kOk;
    }
    VoiceResult DecompressVoice(const void* data, uint32_t size, void* dest, uint32_t capacity, uint32_t* written,
                                uint32_t rate) override {
        return decoder_.Decode(data, size, dest, capacity, written, rate);
    }

    // IUserStats
    bool SetAchievement(const char* name) override {
        if (!name || !*name) return false;
        // Only noted here; the world learns of it in StoreStats.
        pendingAchievements_.push_back(name);
        return true;
    }
    bool StoreStats() override {
        bool ok = true;
        // The world is called before ok is tested, so one refused value does not keep the later
        // ones from being stored.
        for (const auto& [name, value] : pendingStats_) ok = net_.World().SetStat(id_, name, value) && ok;
        for (const std::string& a : pendingAchievements_) ok = net_.World().SetAchievement(id_, a) && ok;
        // Pending values are dropped even when some were refused, so a retry has to set them
        // again. The outcome travels in the report, as the return value is always true.
        pendingStats_.clear();
        pendingAchievements_.clear();
        UserStatsStored r;
        r.result = ok && !failCalls ? Result::kOk : Result::kFail;
        Post(r, scope_);
        return true;
    }
    bool RequestCurrentStats() override {
        // Leaves an entry for this user even when the world has no stats, and SetStat needs that
        // entry to be there.
        if (const auto* stats = net_.World().StatsOf(id_)) received_[id_] = *stats;
        else received_[id_].clear();
        UserStatsReceived r;
        r.user = id_;
        r.result = failCalls ? Result::kFail : Result::kOk;
        Post(r, scope_);
        return true;
    }
    // Refused until RequestCurrentStats has run. The value goes to two places: the pending set for
    // StoreStats, and the received copy so that GetUserStat shows it at once.
    bool SetStat(const char* name, int32_t value) override {
        if (!name || !*name || !received_.count(id_)) return false;
        pendingStats_[name] = value;
        received_[id_][name] = value;
        return true;
    }
    bool GetUserStat(UserId user, const char* name, int32_t* value) override {
        auto u = received_.find(user);
        if (!name || u == received_.end()) return false;
        auto it = u->second.find(name);
        // A stat without a value returns false and leaves the output untouched, so callers must
        // not take it for 0.
        if (it == u->second.end()) return false;
        if (value) *value = it->second;
        return true;
    }
    CallHandle FindOrCreateLeaderboard(const char* name, BoardSort sort, BoardDisplay display) override {
        BoardFindResult r;
        // A null name still completes the call, with board 0 and found false.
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
        Download d;
        d.entries = net_.World().Download(id_, board, request, start, end, &d.details);
        // Handles count up from 1 and order the map, so its first entry is the oldest download.
        // When a 17th is added, handle 1 goes and the new one stays.
        const EntriesHandle h = nextEntries_++;
        downloads_[h] = std::move(d);
        // Old downloads are let go so a long session does not hoard them.
        while (downloads_.size() > 16) downloads_.erase(downloads_.begin());
        BoardScoresDownloaded r;
        r.board = board;
        r.entries = h;
        r.count = static_cast<int32_t>(downloads_[h].entries.size());
        return Answer(r);
    }
    bool GetDownloadedLeaderboardEntry(EntriesHandle entries, int32_t index, BoardEntry* entry, int32_t* details,
                                       int32_t maxDetails) override {
        auto it = downloads_.find(entries);
        // A download that was let go fails here just like an index out of range.
        if (it == downloads_.end() || index < 0 || static_cast<size_t>(index) >= it->second.entries.size())
            return false;
        const BoardEntry& e = it->second.entries[static_cast<size_t>(index)];
        if (entry) *entry = e;
        if (details)
            for (int32_t i = 0; i < std::min(maxDetails, e.detailCount); ++i)
                details[i] = it->second.details[static_cast<size_t>(index)][static_cast<size_t>(i)];
        return true;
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
    struct Download {
        std::vector<BoardEntry> entries;
        std::vector<std::array<int32_t, kMaxBoardDetails>> details;
    };

    // Posts the result under a new handle before returning that handle; failCalls decides whether
    // it counts as failed.
    template <class T>
    CallHandle Answer(const T& r) {
        const CallHandle h = NewCallHandle();
        PostResult(h, r, failCalls, scope_);
        return h;
    }

    MemoryNetwork& net_;
    UserId id_;
    Scope scope_;
    PeerInbox inbox_;
    VoiceDecoder decoder_;
    std::vector<LobbyId> list_;
    std::vector<ListFilter> filters_;
    int32_t countFilter_ = 0;
    std::map<std::string, int32_t> pendingStats_;
    std::vector<std::string> pendingAchievements_;
    // The stats as last received, with own changes on top; reads are answered from here and not
    // from the world.
    std::map<UserId, std::map<std::string, int32_t>> received_;
    std::map<EntriesHandle, Download> downloads_;
    EntriesHandle nextEntries_ = 1;
};

MemoryNetwork::MemoryNetwork() : world_(this) {}
// Shutting down in the body, while the members still exist, discards reports that no one will
// collect any more.
MemoryNetwork::~MemoryNetwork() {
    for (auto& u : users_) u->Shutdown();
}

// A name the world refuses gives null. An id that already has a backend gets the same one back, so
// a user never has two inboxes. The network owns the backend, and the pointer is only lent.
StoreBackend* MemoryNetwork::AddUser(const std::string& name) {
    const UserId id = world_.AddUser(name);
    if (id == 0) return nullptr;
    if (MemoryUser* u = FindUser(id)) return u;
    users_.push_back(std::make_unique<MemoryUser>(*this, id, nextScope_++));
    return users_.back().get();
}

MemoryUser* MemoryNetwork::FindUser(UserId user) {
    for (auto& u : users_)
        if (u->GetSteamID() == user) return u.get();
    return nullptr;
}

StoreBackend* MemoryNetwork::Find(UserId user) { return FindUser(user); }

// Gives 0 for null and for a backend of another kind.
Scope MemoryNetwork::ScopeOf(StoreBackend* user) {
    auto* u = dynamic_cast<MemoryUser*>(user);
    return u ? u->GetScope() : 0;
}

void MemoryNetwork::Deliver(size_t i) {
    if (i >= flights_.size()) return;
    // The flight leaves the list before it arrives, so it is gone even when its receiver does not
    // exist.
    Flight f = std::move(flights_[i]);
    flights_.erase(flights_.begin() + static_cast<std::ptrdiff_t>(i));
    if (MemoryUser* to = FindUser(f.to))
        to->Inbox().Arrive(f.from, f.channel, f.incarnation, f.data.data(), static_cast<uint32_t>(f.data.size()), 0);
}

// Taking index 0 each time delivers in list order, including what Swap and Duplicate made of it.
void MemoryNetwork::DeliverAll() {
    while (!flights_.empty()) Deliver(0);
}

void MemoryNetwork::Drop(size_t i) {
    if (i < flights_.size()) flights_.erase(flights_.begin() + static_cast<std::ptrdiff_t>(i));
}

// The copy goes right behind the original, so the two arrive one after the other unless moved.
void MemoryNetwork::Duplicate(size_t i) {
    if (i < flights_.size()) flights_.insert(flights_.begin() + static_cast<std::ptrdiff_t>(i) + 1, flights_[i]);
}

void MemoryNetwork::Swap(size_t i, size_t j) {
    if (i < flights_.size() && j < flights_.size()) std::swap(flights_[i], flights_[j]);
}

void MemoryNetwork::Touch(UserId a, UserId b) {
    // The smaller id goes first so that both directions share a record: 7 to 3 and 3 to 7 are both
    // kept as {3, 7}.
    const std::pair<UserId, UserId> p{std::min(a, b), std::max(a, b)};
    if (std::find(touched_.begin(), touched_.end(), p) == touched_.end()) touched_.push_back(p);
}

// Cuts the link between two users but keeps both in the world. Each end forgets the other and gets
// a timeout report, and flights in both directions are lost.
void MemoryNetwork::Fail(UserId a, UserId b) {
    const auto report = [&](UserId at, UserId failed) {
        MemoryUser* u = FindUser(at);
        if (!u) return;
        u->Inbox().Forget(failed);
        P2PSessionConnectFail f;
        f.remote = failed;
        f.error = kP2PTimeout;
        Post(f, u->GetScope());
    };
    report(a, b);
    report(b, a);
    flights_.erase(std::remove_if(flights_.begin(), flights_.end(),
                                  [&](const Flight& f) {
                                      return (f.from == a && f.to == b) || (f.from == b && f.to == a);
                                  }),
                   flights_.end());
}

void MemoryNetwork::DropUser(UserId user) {
    world_.DropUser(user);
    for (const auto& [a, b] : touched_) {
        // With pairs {2, 5}, {5, 9} and {2, 9}, dropping 5 tells 2 and 9 once each and skips the
        // last pair. Users who never exchanged a packet with 5 hear nothing from this loop.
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
    MemoryUser* u = FindUser(user);
    // Samples that come while the user is not recording are thrown away, not kept for later.
    if (u && u->recording) u->encoder.Push(samples, count);
}

const std::vector<std::pair<std::string, uint64_t>>& MemoryNetwork::Overlays(UserId user) {
    // Gives unknown users an empty list that lives long enough to be returned by reference.
    static const std::vector<std::pair<std::string, uint64_t>> none;
    MemoryUser* u = FindUser(user);
    return u ? u->overlays : none;
}

// Posted to the receiver's own scope, so its RunCallbacks delivers it; an id without a backend is
// ignored.
void MemoryNetwork::ChatUpdate(UserId to, const LobbyChatUpdate& update) {
    if (MemoryUser* u = FindUser(to)) Post(update, u->GetScope());
}

void MemoryNetwork::DataUpdate(UserId to, const LobbyDataUpdate& update) {
    if (MemoryUser* u = FindUser(to)) Post(update, u->GetScope());
}

}  // namespace plat::store
