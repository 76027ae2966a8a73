// The store layer: start-up, per-frame callbacks and shut-down of the online
// store client, and the interfaces online play calls (peer channels, lobbies,
// friends, the user and its voice, statistics and boards). A backend hands out
// each interface through its accessor, null when it has none; a caller that
// gets null does nothing. Every callback and call result runs inside
// RunCallbacks, on the thread that runs it, in the order it arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace plat::store {

using UserId = uint64_t;
using LobbyId = uint64_t;
// 0 is no call: a zero handle registers nothing.
using CallHandle = uint64_t;
using BoardHandle = uint64_t;
using EntriesHandle = uint64_t;

enum class Result : int32_t { kOk = 1, kFail = 2, kNoConnection = 3, kInvalidParam = 8, kAccessDenied = 15 };

// ---- Reports: one record per kind, numbered as the callers know them ----

struct OverlayActivated {
    static constexpr int32_t kKind = 331;
    bool active = false;
};
struct LobbyJoinRequested {
    static constexpr int32_t kKind = 333;
    LobbyId lobby = 0;
    UserId friendId = 0;
};
struct LobbyEnter {
    static constexpr int32_t kKind = 504;
    LobbyId lobby = 0;
    bool locked = false;
    uint32_t response = 0;  // EnterResponse
};
enum EnterResponse : uint32_t { kEnterSuccess = 1, kEnterMissing = 2, kEnterClosed = 3, kEnterFull = 4, kEnterError = 5 };
struct LobbyDataUpdate {
    static constexpr int32_t kKind = 505;
    LobbyId lobby = 0;
    UserId member = 0;  // the lobby itself when its data changed
    bool success = false;
};
enum ChatMemberState : uint32_t { kChatEntered = 1, kChatLeft = 2, kChatDisconnected = 4 };
struct LobbyChatUpdate {
    static constexpr int32_t kKind = 506;
    LobbyId lobby = 0;
    UserId changed = 0;
    UserId makingChange = 0;
    uint32_t state = 0;  // ChatMemberState bits
};
struct LobbyGameCreated {
    static constexpr int32_t kKind = 509;
    LobbyId lobby = 0;
    UserId server = 0;
};
struct LobbyMatchList {
    static constexpr int32_t kKind = 510;
    uint32_t count = 0;
};
struct LobbyCreated {
    static constexpr int32_t kKind = 513;
    Result result = Result::kFail;
    LobbyId lobby = 0;
};
struct UserStatsReceived {
    static constexpr int32_t kKind = 1101;
    Result result = Result::kFail;
    UserId user = 0;
};
struct UserStatsStored {
    static constexpr int32_t kKind = 1102;
    Result result = Result::kFail;
};
struct BoardFindResult {
    static constexpr int32_t kKind = 1104;
    BoardHandle board = 0;
    bool found = false;
};
struct BoardScoresDownloaded {
    static constexpr int32_t kKind = 1105;
    BoardHandle board = 0;
    EntriesHandle entries = 0;
    int32_t count = 0;
};
struct BoardScoreUploaded {
    static constexpr int32_t kKind = 1106;
    bool success = false;
    BoardHandle board = 0;
    int32_t score = 0;
    bool changed = false;
    int32_t globalRankNew = 0;
    int32_t globalRankPrevious = 0;
};
struct P2PSessionRequest {
    static constexpr int32_t kKind = 1202;
    UserId remote = 0;
};
struct P2PSessionConnectFail {
    static constexpr int32_t kKind = 1203;
    UserId remote = 0;  // the user whose channel failed
    uint8_t error = 0;  // P2PError
};
enum P2PError : uint8_t { kP2PNone = 0, kP2PTimeout = 4, kP2PNotRunningApp = 1, kP2PDestinationNotLoggedIn = 3 };

// ---- Registration ----

// Handlers and reports belong to a scope. A process's one store is scope 0;
// the memory backend gives each of its users a scope of its own, so that one
// process can hold several users. Handlers register in the current scope.
using Scope = uint32_t;
void SetCurrentScope(Scope scope);
Scope CurrentScope();

// One registered handler. A handler removed while a dispatch runs is not
// called again by it; destroying a handler removes it.
class CallbackBase {
public:
    CallbackBase() = default;
    CallbackBase(const CallbackBase&) = delete;
    CallbackBase& operator=(const CallbackBase&) = delete;
    virtual ~CallbackBase();
    virtual void Run(const void* data, bool ioFailure) = 0;
};

// Several handlers may listen to one kind.
void RegisterCallback(CallbackBase* handler, int32_t kind);
void UnregisterCallback(CallbackBase* handler);
// A call result fires once and is then removed; a zero handle registers
// nothing. A result whose handler is gone is dropped.
void RegisterCallResult(CallbackBase* handler, CallHandle call, int32_t kind);
void UnregisterCallResult(CallbackBase* handler, CallHandle call);

// Backends: a fresh nonzero call handle, and reports queued for the next
// RunCallbacks of any backend (callable from any thread).
CallHandle NewCallHandle();
void PostCallback(Scope scope, int32_t kind, const void* data, size_t size);
void PostCallResult(Scope scope, CallHandle call, int32_t kind, const void* data, size_t size, bool ioFailure);
template <class T>
void Post(const T& report, Scope scope = 0) {
    static_assert(std::is_trivially_copyable_v<T>);
    PostCallback(scope, T::kKind, &report, sizeof report);
}
template <class T>
void PostResult(CallHandle call, const T& result, bool ioFailure = false, Scope scope = 0) {
    static_assert(std::is_trivially_copyable_v<T>);
    PostCallResult(scope, call, T::kKind, &result, sizeof result, ioFailure);
}
// Delivers what the scope had queued before the call, in order; backends call
// it from RunCallbacks. Reports posted by a handler wait for the next run.
void DispatchStoreCallbacks(Scope scope = 0);
// Drops every report queued for the scope (a backend shutting down).
void DiscardStoreCallbacks(Scope scope = 0);

// A member callback: registered for its kind while it lives.
template <class T>
class StoreCallback final : public CallbackBase {
public:
    explicit StoreCallback(std::function<void(const T&)> fn) : fn_(std::move(fn)) { RegisterCallback(this, T::kKind); }
    void Run(const void* data, bool) override { fn_(*static_cast<const T*>(data)); }

private:
    std::function<void(const T&)> fn_;
};

// A pending call result; setting a new call unregisters the pending one.
template <class T>
class StoreCallResult final : public CallbackBase {
public:
    using Fn = std::function<void(const T&, bool ioFailure)>;
    ~StoreCallResult() override { Cancel(); }
    void Set(CallHandle call, Fn fn) {
        Cancel();
        if (call == 0) return;
        call_ = call;
        fn_ = std::move(fn);
        RegisterCallResult(this, call, T::kKind);
    }
    void Cancel() {
        if (call_) UnregisterCallResult(this, call_);
        call_ = 0;
    }
    bool IsActive() const { return call_ != 0; }
    void Run(const void* data, bool ioFailure) override {
        call_ = 0;
        Fn fn = std::move(fn_);
        fn(*static_cast<const T*>(data), ioFailure);
    }

private:
    CallHandle call_ = 0;
    Fn fn_;
};

// What the store reports to the application; delivered from RunCallbacks.
class IStoreListener {
public:
    virtual ~IStoreListener() = default;
    // A friend invited the player to a lobby (callback 333).
    virtual void OnGameLobbyJoinRequested(uint64_t /*friendId*/, uint64_t /*lobbyId*/) {}
    // The store overlay opened or closed (callback 331).
    virtual void OnGameOverlayActivated(bool /*active*/) {}
};

// Listeners registered once each; a listener must be removed before it is
// destroyed.
void AddStoreListener(IStoreListener* listener);
void RemoveStoreListener(IStoreListener* listener);
void PostLobbyJoinRequested(uint64_t friendId, uint64_t lobbyId);
void PostOverlayActivated(bool active);

// ---- Interfaces ----

// The largest packet a channel carries.
constexpr uint32_t kMaxP2PPacket = 2048;

enum class P2PSend : int32_t { kUnreliable = 0, kUnreliableNoDelay = 1, kReliable = 2, kReliableWithBuffering = 3 };

class INetworking {
public:
    virtual ~INetworking() = default;
    // False for a bad argument (user 0 or oneself, size 0 or above the limit,
    // a channel that is no game port).
    virtual bool SendP2PPacket(UserId remote, const void* data, uint32_t size, P2PSend type, int32_t channel) = 0;
    virtual bool IsP2PPacketAvailable(uint32_t* size, int32_t channel) = 0;
    // Reads the oldest packet of the channel whole; false when none waits or
    // it does not fit (it then stays).
    virtual bool ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, UserId* remote, int32_t channel) = 0;
    virtual bool AcceptP2PSessionWithUser(UserId remote) = 0;
    // Drops what waits from that user on that channel; older packets still on
    // their way are dropped when they come.
    virtual bool CloseP2PChannelWithUser(UserId remote, int32_t channel) = 0;
};

enum class LobbyType : int32_t { kPrivate = 0, kFriendsOnly = 1, kPublic = 2, kInvisible = 3 };
enum class LobbyComparison : int32_t { kEqual = 0, kNotEqual = 3 };

class IMatchmaking {
public:
    virtual ~IMatchmaking() = default;
    virtual CallHandle RequestLobbyList() = 0;  // LobbyMatchList
    virtual void AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison cmp) = 0;
    virtual void AddRequestLobbyListResultCountFilter(int32_t count) = 0;
    virtual LobbyId GetLobbyByIndex(int32_t index) = 0;
    virtual CallHandle CreateLobby(LobbyType type, int32_t maxMembers) = 0;  // LobbyCreated
    virtual CallHandle JoinLobby(LobbyId lobby) = 0;                          // LobbyEnter
    virtual void LeaveLobby(LobbyId lobby) = 0;
    virtual int32_t GetNumLobbyMembers(LobbyId lobby) = 0;
    // "" for a missing key or a lobby whose data is not known here.
    virtual std::string GetLobbyData(LobbyId lobby, const char* key) = 0;
    virtual bool SetLobbyData(LobbyId lobby, const char* key, const char* value) = 0;
    virtual bool RequestLobbyData(LobbyId lobby) = 0;  // LobbyDataUpdate
    virtual bool SetLobbyType(LobbyId lobby, LobbyType type) = 0;
    virtual bool SetLobbyJoinable(LobbyId lobby, bool joinable) = 0;
};

class IFriends {
public:
    virtual ~IFriends() = default;
    virtual std::string GetPersonaName() = 0;  // UTF-8
    virtual std::string GetFriendPersonaName(UserId user) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, UserId user) = 0;
    virtual void SetInGameVoiceSpeaking(UserId user, bool speaking) = 0;
};

enum class VoiceResult : int32_t {
    kOk = 0,
    kNotInitialized = 1,
    kNotRecording = 2,
    kNoData = 3,
    kBufferTooSmall = 4,
    kDataCorrupted = 5,
};
// Decoded voice: 16-bit mono samples.
constexpr uint32_t kVoiceOutputRate = 11000;
constexpr uint32_t kMaxVoiceChunk = 1024;

class IUser {
public:
    virtual ~IUser() = default;
    virtual UserId GetSteamID() = 0;
    virtual void StartVoiceRecording() = 0;
    virtual void StopVoiceRecording() = 0;
    virtual VoiceResult GetAvailableVoice(uint32_t* compressedBytes) = 0;
    // Compressed voice only: whole frames, at most the capacity.
    virtual VoiceResult GetVoice(void* dest, uint32_t capacity, uint32_t* written) = 0;
    // Never writes past the capacity; a malformed chunk is refused.
    virtual VoiceResult DecompressVoice(const void* data, uint32_t size, void* dest, uint32_t capacity,
                                        uint32_t* written, uint32_t sampleRate) = 0;
};

enum class BoardSort : int32_t { kNone = 0, kAscending = 1, kDescending = 2 };
enum class BoardDisplay : int32_t { kNone = 0, kNumeric = 1 };
enum class BoardRequest : int32_t { kGlobal = 0, kAroundUser = 1 };
enum class BoardUpload : int32_t { kKeepBest = 1, kForceUpdate = 2 };
constexpr int32_t kMaxBoardDetails = 2;
constexpr int32_t kMaxBoardEntries = 100;

struct BoardEntry {
    UserId user = 0;
    int32_t globalRank = 0;  // from 1
    int32_t score = 0;
    int32_t detailCount = 0;
};

class IUserStats {
public:
    virtual ~IUserStats() = default;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;          // UserStatsStored
    virtual bool RequestCurrentStats() = 0;  // UserStatsReceived
    virtual bool SetStat(const char* name, int32_t value) = 0;
    // Known after the user's statistics arrived.
    virtual bool GetUserStat(UserId user, const char* name, int32_t* value) = 0;
    virtual CallHandle FindOrCreateLeaderboard(const char* name, BoardSort sort, BoardDisplay display) = 0;
    virtual CallHandle FindLeaderboard(const char* name) = 0;
    virtual CallHandle DownloadLeaderboardEntries(BoardHandle board, BoardRequest request, int32_t start,
                                                  int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(EntriesHandle entries, int32_t index, BoardEntry* entry,
                                               int32_t* details, int32_t maxDetails) = 0;
    virtual CallHandle UploadLeaderboardScore(BoardHandle board, BoardUpload method, int32_t score,
                                              const int32_t* details, int32_t detailCount) = 0;
};

class StoreBackend {
public:
    virtual ~StoreBackend() = default;
    // True when the store layer runs (with or without an interface).
    virtual bool Start() = 0;
    // True when a store interface (lobbies, peers, stats) is reachable.
    virtual bool HasInterface() const = 0;
    virtual void RunCallbacks() = 0;
    virtual void Shutdown() = 0;
    virtual const char* Name() const = 0;

    virtual INetworking* Networking() { return nullptr; }
    virtual IMatchmaking* Matchmaking() { return nullptr; }
    virtual IFriends* Friends() { return nullptr; }
    virtual IUser* User() { return nullptr; }
    virtual IUserStats* UserStats() { return nullptr; }
};

// The offline backend: starts, has no store interface; its user interface
// answers that no voice was captured.
std::unique_ptr<StoreBackend> CreateOfflineStore();

// The game ports a channel may carry.
bool IsGamePort(int32_t channel);

}  // namespace plat::store
