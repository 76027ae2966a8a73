#include "store/HubStore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/audio/SystemCapture.h"
#include "store/CaptureWave.h"
#include "store/ClientParts.h"
#include "store/HubWire.h"
#include "store/PeerTunnel.h"
#include "store/SealedDatagram.h"
#include "platform/os.h"
#include "store/StoreIdentity.h"
#include "store/StoreWorld.h"

namespace plat::store {
namespace {

uint64_t SteadyMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Packets that come in before the hub's word on their sender's key wait, and
// so do those going out before it on the peer's: a round trip's burst.
constexpr size_t kHeldInPackets = 1024;
constexpr size_t kHeldOutPackets = 2048;
// Opened packets of a peer that its inbox could not take yet (full, or the
// session not yet accepted) wait in order; what comes after them waits too.
constexpr size_t kWaitingPackets = 2048;

// Game packets bound for ENet, from the game's thread to the I/O thread.
constexpr size_t kQueuedSends = 8192;
struct QueuedSend {
    UserId to = 0;
    int channel = 0;
    bool reliable = false;
    std::vector<uint8_t> data;
};

struct WaitingPacket {
    int32_t channel = 0;
    uint32_t incarnation = 0;
    std::vector<uint8_t> data;
};

// What a client keeps of one peer's seal: the keys of both directions once
// the hub has vouched for the peer's run key, the next counter, the
// counters taken, and the packets waiting for the key.
struct PeerSeal {
    bool known = false, asked = false;
    SessionKeys keys;
    uint64_t nextCounter = 1;
    ReplayWindow window;
    std::vector<std::vector<uint8_t>> heldOut, heldIn;
    std::vector<bool> heldOutReliable;
    uint32_t ip = 0;  // the peer's UDP address, network order; 0: none
    uint16_t port = 0;
    // A peer's first packets over ENet wait for a round trip to the hub, so
    // that what the hub said before them (the peer's entry into a lobby)
    // comes first, as it does on the hub's own stream.
    bool syncAsked = false, synced = false;
    std::deque<WaitingPacket> waiting;
};

struct Pending {
    uint16_t type = 0;
    CallHandle call = 0;
    BoardHandle board = 0;
    int32_t score = 0;
    UserId user = 0;
    bool sync = false;  // the round trip that lets a peer's first packets in
};

class HubStore final : public StoreBackend,
                       public InboxChannels,
                       public IMatchmaking,
                       public IFriends,
                       public IUser,
                       public IUserStats,
                       private PeerTunnel::Sink {
public:
    explicit HubStore(HubClientOptions options) : InboxChannels(options.scope), opt_(std::move(options)) {}
    ~HubStore() override { Shutdown(); }

    // StoreBackend
    bool Start() override {
        if (running_) return true;
        if (!opt_.voiceCapture.empty()) capture_ = ReadCaptureWave(opt_.voiceCapture);
        haveKey_ = false;
        if (opt_.user.empty() || opt_.user.size() > kMaxNameBytes || opt_.user.find_first_of("/\\") != std::string::npos) {
            Tell("the user name \"" + opt_.user + "\" cannot log in: it must have 1 to " + std::to_string(kMaxNameBytes) +
                 " bytes and no / or \\");
        } else {
            std::string note;
            haveKey_ = LoadOrCreateKey(opt_.keyDir + "/store_" + opt_.user + ".key", &key_, &note);
            if (!note.empty()) Tell(note);
        }
        run_ = NewRunKeyPair();
        runKey_ = run_.pub;
        if (!opt_.hubStream && !tunnel_)
            tunnel_ = std::make_unique<PeerTunnel>(static_cast<PeerTunnel::Sink&>(*this), opt_.net, opt_.relay, opt_.directTap);
        tunnelOn_ = tunnel_ != nullptr;
        if (pipe(wake_) != 0) return false;
        fcntl(wake_[0], F_SETFL, O_NONBLOCK);
        running_ = true;
        io_ = std::thread([this] { IoLoop(); });
        return true;
    }
    bool HasInterface() const override { return loggedIn_.load(); }
    SealCounters Seals() const {
        SealCounters s{forged_.load(), badSeal_.load(), replayed_.load(), badPeerKeys_.load()};
        if (tunnel_) {
            const TunnelCounters t = tunnel_->Counters();
            s.forged += static_cast<uint32_t>(t.forged);
            s.badSeal += static_cast<uint32_t>(t.badSeal);
            s.replayed += static_cast<uint32_t>(t.replayed);
            s.unknown = t.unknown;
            s.sentDirect = t.sentDirect;
            s.sentRelayed = t.sentRelayed;
            s.receivedDirect = t.receivedDirect;
            s.receivedRelayed = t.receivedRelayed;
            s.bytesOut = t.bytesOut;
            s.pausedDrops = t.pausedDrops;
        }
        return s;
    }
    void RunCallbacks() override {
        const Scope before = CurrentScope();
        if (opt_.scope != before) SetCurrentScope(opt_.scope);
        DispatchStoreCallbacks(opt_.scope);
        if (opt_.scope != before) SetCurrentScope(before);
    }
    void Shutdown() override {
        if (!running_) return;
        running_ = false;
        Wake();
        if (io_.joinable()) io_.join();
        for (int& fd : wake_) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
        DiscardStoreCallbacks(opt_.scope);
        WriteNetStats();
        tunnel_.reset();
        mic_.Close();
    }
    const char* Name() const override { return "hub"; }
    INetworking* Networking() override { return HasInterface() ? this : nullptr; }
    IMatchmaking* Matchmaking() override { return HasInterface() ? this : nullptr; }
    IFriends* Friends() override { return HasInterface() ? this : nullptr; }
    IUser* User() override { return this; }  // voice is asked for without a test
    IUserStats* UserStats() override { return HasInterface() ? this : nullptr; }

    // INetworking
    // Sealed for the peer alone; until the hub has vouched for the peer's
    // run key the packets wait.
    bool SendP2PPacket(UserId remote, const void* data, uint32_t size, P2PSend type, int32_t channel) override {
        if (BadSend(me_, remote, data, size, channel)) return false;
        std::vector<uint8_t> inner(kInnerHeaderBytes + size);
        WriteInnerHeader({channel, inbox_.SendIncarnation(remote, channel)}, inner.data());
        std::memcpy(inner.data() + kInnerHeaderBytes, data, size);
        std::vector<uint8_t> frame;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (!connected_) return false;
            talked_.insert(remote);
            PeerSeal& seal = seals_[remote];
            if (seal.known && tunnelOn_) {
                if (queued_.size() >= kQueuedSends) return false;
                queued_.push_back({remote, PeerInbox::ChannelIndex(channel), Reliable(type), std::move(inner)});
            } else if (!seal.known) {
                if (seal.heldOut.size() >= kHeldOutPackets) return false;
                seal.heldOut.push_back(std::move(inner));
                seal.heldOutReliable.push_back(Reliable(type));
                if (!seal.asked) {
                    seal.asked = true;
                    wire::Writer ask(wire::kPeerKey, 0);
                    ask.U64(remote);
                    const auto& bytes = ask.Finish();
                    out_.insert(out_.end(), bytes.begin(), bytes.end());
                }
            } else {
                frame = SealFrame(remote, seal, inner);
                out_.insert(out_.end(), frame.begin(), frame.end());
            }
        }
        Wake();
        return true;
    }

    // IMatchmaking
    CallHandle RequestLobbyList() override {
        wire::Writer w(wire::kListLobbies, 0);
        std::vector<ListFilter> filters;
        int32_t count = 0;
        {
            std::lock_guard<std::mutex> lock(lock_);
            filters.swap(filters_);
            count = countFilter_;
            countFilter_ = 0;
        }
        w.I32(count);
        w.U8(static_cast<uint8_t>(filters.size()));
        for (const ListFilter& f : filters) {
            w.Str(f.key);
            w.Str(f.value);
            w.U8(static_cast<uint8_t>(f.cmp));
        }
        return Request(w, {wire::kListLobbies});
    }
    void AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison cmp) override {
        if (!key || !value || std::strlen(key) > kMaxKeyBytes || std::strlen(value) > kMaxValueBytes) return;
        std::lock_guard<std::mutex> lock(lock_);
        if (filters_.size() < kMaxListFilters) filters_.push_back({key, value, cmp});
    }
    void AddRequestLobbyListResultCountFilter(int32_t count) override {
        std::lock_guard<std::mutex> lock(lock_);
        countFilter_ = count;
    }
    LobbyId GetLobbyByIndex(int32_t index) override {
        std::lock_guard<std::mutex> lock(lock_);
        return index >= 0 && static_cast<size_t>(index) < list_.size() ? list_[static_cast<size_t>(index)] : 0;
    }
    CallHandle CreateLobby(LobbyType type, int32_t maxMembers) override {
        wire::Writer w(wire::kCreateLobby, 0);
        w.U8(static_cast<uint8_t>(type));
        w.I32(maxMembers);
        return Request(w, {wire::kCreateLobby});
    }
    CallHandle JoinLobby(LobbyId lobby) override {
        wire::Writer w(wire::kJoinLobby, 0);
        w.U64(lobby);
        return Request(w, {wire::kJoinLobby});
    }
    void LeaveLobby(LobbyId lobby) override {
        wire::Writer w(wire::kLeaveLobby, 0);
        w.U64(lobby);
        Queue(w.Finish());
        std::lock_guard<std::mutex> lock(lock_);
        lobbies_.erase(lobby);
    }
    int32_t GetNumLobbyMembers(LobbyId lobby) override {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = lobbies_.find(lobby);
        return it == lobbies_.end() ? 0 : it->second.members;
    }
    std::string GetLobbyData(LobbyId lobby, const char* key) override {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = lobbies_.find(lobby);
        if (it == lobbies_.end() || !key) return {};
        for (const auto& kv : it->second.data)
            if (kv.first == key) return kv.second;
        return {};
    }
    bool SetLobbyData(LobbyId lobby, const char* key, const char* value) override {
        if (!key || !value || !*key || std::strlen(key) > kMaxKeyBytes || std::strlen(value) > kMaxValueBytes)
            return false;
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = lobbies_.find(lobby);
            if (it == lobbies_.end() || it->second.owner != me_) return false;
            if (std::strcmp(key, "steam_id") == 0 && std::to_string(me_) != value) return false;
            auto& data = it->second.data;
            auto kv = std::find_if(data.begin(), data.end(), [&](const auto& p) { return p.first == key; });
            if (kv != data.end()) kv->second = value;
            else if (data.size() < kMaxLobbyKeys) data.emplace_back(key, value);
            else return false;
        }
        wire::Writer w(wire::kSetLobbyData, 0);
        w.U64(lobby);
        w.Str(key);
        w.Str(value);
        Request(w, {wire::kSetLobbyData});
        return true;
    }
    bool RequestLobbyData(LobbyId lobby) override {
        wire::Writer w(wire::kLobbyData, 0);
        w.U64(lobby);
        return Request(w, {wire::kLobbyData}) != 0;
    }
    bool SetLobbyType(LobbyId lobby, LobbyType type) override { return OwnerCall(wire::kSetLobbyType, lobby, static_cast<uint8_t>(type)); }
    bool SetLobbyJoinable(LobbyId lobby, bool joinable) override { return OwnerCall(wire::kSetJoinable, lobby, joinable); }

    // IFriends
    std::string GetPersonaName() override { return opt_.user; }
    std::string GetFriendPersonaName(UserId user) override {
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = names_.find(user);
            if (it != names_.end()) return it->second;
            if (!asked_.insert(user).second) return {};
        }
        wire::Writer w(wire::kPersonaName, 0);
        w.U64(user);
        Pending p{wire::kPersonaName};
        p.user = user;
        Request(w, p);
        return {};
    }
    void ActivateGameOverlay(const char* dialog) override { Overlay(dialog, 0); }
    void ActivateGameOverlayToUser(const char* dialog, UserId user) override { Overlay(dialog, user); }
    void SetInGameVoiceSpeaking(UserId, bool) override {}

    // IUser
    UserId GetSteamID() override { return me_.load(); }
    void StartVoiceRecording() override {
        if (!voice_.Recording()) recordStartMs_ = SteadyMs() - capturedMs_;
        voice_.SetRecording(true);
        // Without a capture file the player speaks into the recording device,
        // opened at the first recording; without one there is no voice.
        if (opt_.voiceCapture.empty()) {
            if (!micTried_) {
                micTried_ = true;
                mic_.Open(kVoiceCaptureRate);
            }
            mic_.SetPaused(false);
        }
    }
    void StopVoiceRecording() override {
        voice_.SetRecording(false);
        mic_.SetPaused(true);
    }
    VoiceResult GetAvailableVoice(uint32_t* bytes) override {
        PumpCapture();
        return voice_.Available(bytes);
    }
    VoiceResult GetVoice(void* dest, uint32_t capacity, uint32_t* written) override {
        PumpCapture();
        return voice_.Take(dest, capacity, written);
    }
    VoiceResult DecompressVoice(const void* data, uint32_t size, void* dest, uint32_t capacity, uint32_t* written,
                                uint32_t rate) override {
        return voice_.Decompress(data, size, dest, capacity, written, rate);
    }

    // IUserStats
    bool SetAchievement(const char* name) override {
        if (!name || !*name || std::strlen(name) > kMaxKeyBytes) return false;
        std::lock_guard<std::mutex> lock(lock_);
        pendingAchievements_.push_back(name);
        return true;
    }
    bool StoreStats() override {
        wire::Writer w(wire::kStoreStats, 0);
        {
            std::lock_guard<std::mutex> lock(lock_);
            const size_t n = std::min<size_t>(pendingStats_.size(), 255);
            w.U8(static_cast<uint8_t>(n));
            size_t i = 0;
            for (const auto& [name, v] : pendingStats_) {
                if (i++ == n) break;
                w.Str(name);
                w.I32(v);
            }
            const size_t k = std::min<size_t>(pendingAchievements_.size(), 255);
            w.U8(static_cast<uint8_t>(k));
            for (size_t j = 0; j < k; ++j) w.Str(pendingAchievements_[j]);
            pendingStats_.clear();
            pendingAchievements_.clear();
        }
        return Request(w, {wire::kStoreStats}) != 0;
    }
    bool RequestCurrentStats() override {
        wire::Writer w(wire::kGetStats, 0);
        w.U64(me_);
        Pending p{wire::kGetStats};
        p.user = me_;
        return Request(w, p) != 0;
    }
    bool SetStat(const char* name, int32_t value) override {
        if (!name || !*name || std::strlen(name) > kMaxKeyBytes) return false;
        if (!received_.Set(me_, name, value)) return false;
        std::lock_guard<std::mutex> lock(lock_);
        pendingStats_[name] = value;
        return true;
    }
    bool GetUserStat(UserId user, const char* name, int32_t* value) override { return received_.Get(user, name, value); }
    CallHandle FindOrCreateLeaderboard(const char* name, BoardSort sort, BoardDisplay display) override {
        return FindBoard(name, true, sort, display);
    }
    CallHandle FindLeaderboard(const char* name) override {
        return FindBoard(name, false, BoardSort::kDescending, BoardDisplay::kNumeric);
    }
    CallHandle DownloadLeaderboardEntries(BoardHandle board, BoardRequest request, int32_t start, int32_t end) override {
        wire::Writer w(wire::kDownload, 0);
        w.U64(board);
        w.U8(static_cast<uint8_t>(request));
        w.I32(start);
        w.I32(end);
        Pending p{wire::kDownload};
        p.board = board;
        return Request(w, p);
    }
    bool GetDownloadedLeaderboardEntry(EntriesHandle entries, int32_t index, BoardEntry* entry, int32_t* details,
                                       int32_t maxDetails) override {
        return downloads_.Get(entries, index, entry, details, maxDetails);
    }
    CallHandle UploadLeaderboardScore(BoardHandle board, BoardUpload method, int32_t score, const int32_t* details,
                                      int32_t count) override {
        if (count < 0 || count > kMaxBoardDetails || (count > 0 && !details)) return 0;
        wire::Writer w(wire::kUpload, 0);
        w.U64(board);
        w.U8(static_cast<uint8_t>(method));
        w.I32(score);
        w.U8(static_cast<uint8_t>(count));
        for (int32_t i = 0; i < count; ++i) w.I32(details[i]);
        Pending p{wire::kUpload};
        p.board = board;
        p.score = score;
        return Request(w, p);
    }

private:
    // The channel counters, one JSON line appended to the file KD_NET_STATS names.
    void WriteNetStats() {
        const char* path = std::getenv("KD_NET_STATS");
        if (!path || !*path) return;
        const PeerInbox::Counters c = inbox_.Stats();
        std::ofstream f(path, std::ios::app);
        f << "{\"user\":" << me_.load() << ",\"queued\":" << c.queued << ",\"held\":" << c.held
          << ",\"full\":" << c.full << ",\"stale\":" << c.stale << ",\"bad\":" << c.bad
          << ",\"closed_drops\":" << c.closedDrops << ",\"refused_hubs\":" << refusedHubs_.load()
          << ",\"forged\":" << forged_.load() << ",\"bad_seal\":" << badSeal_.load()
          << ",\"replayed\":" << replayed_.load() << ",\"bad_peer_keys\":" << badPeerKeys_.load()
          << ",\"wait_drops\":" << waitDrops_.load();
        if (tunnel_) {
            const TunnelCounters t = tunnel_->Counters();
            f << ",\"sent_direct\":" << t.sentDirect << ",\"sent_relayed\":" << t.sentRelayed
              << ",\"received_direct\":" << t.receivedDirect << ",\"received_relayed\":" << t.receivedRelayed
              << ",\"net_lost\":" << t.lost << ",\"net_duplicated\":" << t.duplicated << ",\"unknown\":" << t.unknown
              << ",\"tunnel_forged\":" << t.forged << ",\"tunnel_bad_seal\":" << t.badSeal
              << ",\"tunnel_replayed\":" << t.replayed << ",\"paused_drops\":" << t.pausedDrops
              << ",\"fell_back\":" << t.fellBack;
        }
        f << "}\n";
    }

    void Wake() {
        if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    }

    bool Queue(const std::vector<uint8_t>& bytes) {
        if (bytes.empty()) return false;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (!connected_) return false;
            out_.insert(out_.end(), bytes.begin(), bytes.end());
        }
        Wake();
        return true;
    }

    // Sends a request whose answer becomes a call result (or fills a cache).
    CallHandle Request(wire::Writer& w, Pending p) {
        if (!HasInterface()) return 0;
        uint32_t id = nextRequest_++;
        if (id == 0) id = nextRequest_++;  // 0 marks the hub's own reports
        std::vector<uint8_t> bytes = w.Finish();
        if (bytes.size() < wire::kHeader) return 0;
        for (int i = 0; i < 4; ++i) bytes[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(id >> (8 * i));
        p.call = NewCallHandle();
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (!connected_) return 0;
            pending_[id] = p;
            out_.insert(out_.end(), bytes.begin(), bytes.end());
        }
        Wake();
        return p.call;
    }

    bool OwnerCall(uint16_t type, LobbyId lobby, uint8_t value) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = lobbies_.find(lobby);
            if (it == lobbies_.end() || it->second.owner != me_) return false;
        }
        wire::Writer w(type, 0);
        w.U64(lobby);
        w.U8(value);
        return Request(w, {type}) != 0;
    }

    CallHandle FindBoard(const char* name, bool create, BoardSort sort, BoardDisplay display) {
        if (!name || std::strlen(name) > kMaxNameBytes) return 0;
        wire::Writer w(wire::kFindBoard, 0);
        w.Str(name);
        w.U8(create);
        w.U8(static_cast<uint8_t>(sort));
        w.U8(static_cast<uint8_t>(display));
        return Request(w, {wire::kFindBoard});
    }

    void Overlay(const char* dialog, uint64_t id) {
        wire::Writer w(wire::kOverlay, 0);
        w.Str(dialog ? dialog : "");
        w.U64(id);
        Queue(w.Finish());
    }

    // Speech from the recording device, or from the capture file as much as
    // wall-clock time has played.
    void PumpCapture() {
        if (!voice_.Recording()) return;
        if (mic_.IsOpen()) {
            int16_t block[kVoiceCaptureRate / 10];
            while (const size_t n = mic_.Read(block, sizeof block / sizeof block[0])) voice_.Push(block, n);
            return;
        }
        if (capture_.empty()) return;
        const uint64_t due = std::min<uint64_t>((SteadyMs() - recordStartMs_) * kVoiceCaptureRate / 1000, capture_.size());
        if (due > captureAt_) {
            voice_.Push(capture_.data() + captureAt_, due - captureAt_);
            captureAt_ = due;
            capturedMs_ = captureAt_ * 1000 / kVoiceCaptureRate;
        }
    }

    // ---- the I/O thread ----

    bool Connect() {
        const size_t colon = opt_.hub.rfind(':');
        if (colon == std::string::npos) return false;
        const std::string host = opt_.hub.substr(0, colon), port = opt_.hub.substr(colon + 1);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || !res) return false;
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const bool ok = fd >= 0 && connect(fd, res->ai_addr, res->ai_addrlen) == 0;
        freeaddrinfo(res);
        if (!ok) {
            if (fd >= 0) close(fd);
            return false;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        fd_ = fd;
        std::lock_guard<std::mutex> lock(lock_);
        connected_ = true;
        out_.clear();
        return true;
    }

    // The hub's key must be the one named or pinned; the login answers its nonce.
    bool Challenge(wire::Reader& r) {
        Nonce nonce{};
        r.Fixed(hubKey_.data(), hubKey_.size());
        r.Fixed(nonce.data(), nonce.size());
        if (!r.AtEnd() || !haveKey_ || !TrustHub()) {
            ++refusedHubs_;
            return false;
        }
        wire::Writer w(wire::kHello, 0);
        w.Str(opt_.user);
        w.Bytes(key_.pub.data(), key_.pub.size());
        w.Bytes(runKey_.data(), runKey_.size());
        const Signature sig = Sign(key_, LoginStatement(nonce, opt_.user, runKey_));
        w.Bytes(sig.data(), sig.size());
        w.U16(OpenTunnel());
        std::lock_guard<std::mutex> lock(lock_);
        const auto& hello = w.Finish();
        out_.insert(out_.end(), hello.begin(), hello.end());
        return true;
    }

    bool TrustHub() {
        std::string why;
        if (!opt_.hubKey.empty()) {
            PublicKey want{};
            if (!FromHex(opt_.hubKey, want.data(), want.size()))
                why = "the hub key given for " + opt_.hub + " (KD_STORE_HUB_KEY) is not 64 hex digits; not logging in";
            else if (want != hubKey_)
                why = "the hub at " + opt_.hub + " offers another key than the one given (KD_STORE_HUB_KEY); not logging in";
        } else {
            std::string pin = opt_.hub;
            std::replace_if(pin.begin(), pin.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
            TrustPinnedKey(opt_.keyDir + "/hub_" + pin + ".pub", hubKey_, &why);
        }
        if (!why.empty()) Tell(why);
        return why.empty();
    }

    // One line for the player on stderr.
    static void Tell(const std::string& line) { DebugOutput(("store: " + line + "\n").c_str()); }

    void IoLoop() {
        std::vector<uint8_t> in, sending;
        bool everConnected = false;
        const uint64_t keepAliveMs = static_cast<uint64_t>(std::max(opt_.keepAliveMs, 1));
        uint64_t lastSentMs = SteadyMs();
        while (running_) {
            if (fd_ < 0) {
                // A lost hub is not sought again: the session it carried is over.
                if (everConnected || !Connect()) {
                    pollfd p{wake_[0], POLLIN, 0};
                    poll(&p, 1, 200);
                    Drain();
                    continue;
                }
                everConnected = true;
            }
            {
                std::lock_guard<std::mutex> lock(lock_);
                sending.insert(sending.end(), out_.begin(), out_.end());
                out_.clear();
            }
            const short want = static_cast<short>((paused_ ? 0 : POLLIN) | (sending.empty() ? 0 : POLLOUT));
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {fd_, want, 0}};
            int timeout = paused_ || waiting_ ? 2 : 100;
            if (tunnel_) {
                tunnel_->AddPollFds(fds);
                timeout = tunnel_->PollTimeoutMs(SteadyMs(), timeout);
            }
            poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
            Drain();
            FlushWaiting();
            bool lost = false;
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) || !in.empty()) lost = !ReadSome(in);
            if (!lost && fd_ >= 0) {
                PumpTunnel();
                std::lock_guard<std::mutex> lock(lock_);
                sending.insert(sending.end(), out_.begin(), out_.end());
                out_.clear();
            }
            if (!lost && sending.empty() && loggedIn_ && SteadyMs() - lastSentMs >= keepAliveMs) {
                const std::vector<uint8_t> keepAlive = wire::Writer(wire::kKeepAlive, 0).Finish();
                sending.insert(sending.end(), keepAlive.begin(), keepAlive.end());
            }
            if (!lost && !sending.empty()) {
                const ssize_t n = send(fd_, sending.data(), sending.size(), MSG_NOSIGNAL);
                if (n > 0) lastSentMs = SteadyMs();
                if (n > 0) sending.erase(sending.begin(), sending.begin() + n);
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lost = true;
            }
            for (UserId u : inbox_.Expire(SteadyMs())) ConnectFail(u, kP2PTimeout);
            if (lost) LoseHub();
        }
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    void Drain() {
        char buf[64];
        while (read(wake_[0], buf, sizeof buf) > 0) {
        }
    }

    bool ReadSome(std::vector<uint8_t>& in) {
        uint8_t buf[16384];
        // While an inbox is full the socket is left unread, so the hub and
        // then the sender wait instead of losing reliable packets.
        while (!paused_ && in.size() < 2 * (wire::kMaxMessage + 4)) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0) {
                in.insert(in.end(), buf, buf + n);
                continue;
            }
            if (n == 0) return false;
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            return false;
        }
        return Consume(in);
    }

public:
    // Handles the whole messages at the front of the stream from the hub;
    // false when the hub must be dropped.
    bool Consume(std::vector<uint8_t>& in) {
        size_t at = 0;
        paused_ = false;
        for (;;) {
            wire::Message m;
            size_t used = 0;
            const wire::Split s = wire::NextMessage(in.data() + at, in.size() - at, &m, &used);
            if (s == wire::Split::kBad) return false;
            if (s == wire::Split::kNeedMore) break;
            const Step step = Handle(m);
            if (step == Step::kBad) return false;
            if (step == Step::kFull) {
                paused_ = true;  // offered again once the game read its inbox
                break;
            }
            at += used;
        }
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }

private:
    void ConnectFail(UserId user, uint8_t error) {
        inbox_.Forget(user);
        if (tunnel_) tunnel_->Forget(user);
        {
            // A peer that comes back has a new run key.
            std::lock_guard<std::mutex> lock(lock_);
            seals_.erase(user);
            talked_.erase(user);  // named once
        }
        P2PSessionConnectFail f;
        f.remote = user;
        f.error = error;
        Post(f, opt_.scope);
    }

    // The hub is gone: every peer it carried fails, every open call fails.
    void LoseHub() {
        close(fd_);
        fd_ = -1;
        loggedIn_ = false;
        std::set<UserId> talked;
        std::map<uint32_t, Pending> pending;
        {
            std::lock_guard<std::mutex> lock(lock_);
            connected_ = false;
            out_.clear();
            seals_.clear();
            talked.swap(talked_);
            pending.swap(pending_);
        }
        if (tunnel_) tunnel_->ForgetAll();
        for (UserId u : talked) ConnectFail(u, kP2PTimeout);
        for (const auto& [id, p] : pending) FailCall(p);
    }

    void FailCall(const Pending& p) {
        switch (p.type) {
            case wire::kCreateLobby: PostResult(p.call, LobbyCreated{}, true, opt_.scope); break;
            case wire::kJoinLobby: {
                LobbyEnter e;
                e.response = kEnterError;
                PostResult(p.call, e, true, opt_.scope);
                break;
            }
            case wire::kListLobbies: PostResult(p.call, LobbyMatchList{}, true, opt_.scope); break;
            case wire::kFindBoard: PostResult(p.call, BoardFindResult{}, true, opt_.scope); break;
            case wire::kDownload: PostResult(p.call, BoardScoresDownloaded{}, true, opt_.scope); break;
            case wire::kUpload: PostResult(p.call, BoardScoreUploaded{}, true, opt_.scope); break;
            case wire::kStoreStats: Post(UserStatsStored{}, opt_.scope); break;
            case wire::kGetStats: {
                UserStatsReceived r;
                r.user = p.user;
                Post(r, opt_.scope);
                break;
            }
            default: break;
        }
    }

    void CacheLobby(const wire::LobbySnapshot& s) {
        if (s.id == 0) return;
        std::lock_guard<std::mutex> lock(lock_);
        lobbies_[s.id] = s;
    }

    enum class Step { kDone, kFull, kBad };

    // kBad: the hub spoke out of turn, and the connection goes.
    Step Handle(const wire::Message& m) {
        wire::Reader r(m.body, m.size);
        if (m.request == 0) {
            if (m.type == wire::kPeerPacket) return PeerPacket(r);
            return Notice(m.type, r) ? Step::kDone : Step::kBad;
        }
        Pending p;
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = pending_.find(m.request);
            if (it == pending_.end()) return Step::kBad;
            p = it->second;
            pending_.erase(it);
        }
        if (p.type != m.type) return Step::kBad;
        return Answer(p, r) ? Step::kDone : Step::kBad;
    }

    Step PeerPacket(wire::Reader& r) {
        const UserId from = r.U64();
        size_t n = 0;
        const uint8_t* data = r.Rest(&n);
        if (!r.Ok()) return Step::kBad;
        SealHeader h;
        // Only a datagram from the user the hub names, to this user, is opened.
        if (!ReadSealHeader(data, n, &h) || h.sender != from || h.receiver != me_.load() ||
            n > kInnerHeaderBytes + kMaxP2PPacket + kSealOverhead) {
            ++forged_;
            return Step::kDone;
        }
        if (tunnel_ && h.kind != kKindHubStream && tunnel_->Knows(from)) {
            tunnel_->FromRelay(from, data, n, SteadyMs());
            return Step::kDone;
        }
        std::unique_lock<std::mutex> lock(lock_);
        talked_.insert(from);
        PeerSeal& seal = seals_[from];
        if (!seal.known) {
            if (seal.heldIn.size() < kHeldInPackets) seal.heldIn.emplace_back(data, data + n);
            if (!seal.asked) {
                seal.asked = true;
                wire::Writer ask(wire::kPeerKey, 0);
                ask.U64(from);
                const auto& bytes = ask.Finish();
                out_.insert(out_.end(), bytes.begin(), bytes.end());
            }
            return Step::kDone;
        }
        if (h.kind != kKindHubStream) {
            ++badSeal_;  // a tunnel datagram with no tunnel to take it
            return Step::kDone;
        }
        return Deliver(from, data, n, h.counter, lock);
    }

    // Opens, checks and delivers one sealed datagram of a known peer, or
    // queues it behind the ones still waiting for room. kFull only when the
    // queue of an accepted peer is full too: the hub's stream is then paused
    // and the datagram offered again. The lock is held on entry and on return.
    Step Deliver(UserId from, const uint8_t* data, size_t n, uint64_t counter, std::unique_lock<std::mutex>& lock) {
        auto it = seals_.find(from);
        if (it == seals_.end()) return Step::kDone;
        if (!it->second.window.Fresh(counter)) {
            ++replayed_;
            return Step::kDone;
        }
        uint8_t plain[kInnerHeaderBytes + kMaxP2PPacket];
        const long size = OpenDatagram(data, n, it->second.keys.receive, plain, sizeof plain);
        InnerHeader inner;
        if (size < 0 || !ReadInnerHeader(plain, static_cast<size_t>(size), &inner)) {
            ++badSeal_;
            return Step::kDone;
        }
        const uint8_t* payload = plain + kInnerHeaderBytes;
        const auto bytes = static_cast<uint32_t>(size - static_cast<long>(kInnerHeaderBytes));
        if (it->second.waiting.empty()) {
            lock.unlock();
            const auto a = inbox_.Arrive(from, inner.channel, inner.incarnation, payload, bytes, SteadyMs());
            lock.lock();
            it = seals_.find(from);
            if (it == seals_.end()) return Step::kDone;
            if (a != PeerInbox::Arrival::kFull && a != PeerInbox::Arrival::kHoldFull) {
                it->second.window.Accept(counter);
                return Step::kDone;
            }
        }
        PeerSeal& seal = it->second;
        if (seal.waiting.size() >= kWaitingPackets) {
            lock.unlock();
            const bool accepted = inbox_.IsAccepted(from);
            lock.lock();
            if (accepted) return Step::kFull;  // the game reads slowly: the hub and the sender wait
            // A session nobody accepts holds no more than this; it expires with its hold.
            it = seals_.find(from);
            if (it != seals_.end()) it->second.window.Accept(counter);
            ++waitDrops_;
            return Step::kDone;
        }
        seal.waiting.push_back({inner.channel, inner.incarnation, std::vector<uint8_t>(payload, payload + bytes)});
        seal.window.Accept(counter);
        waiting_ = true;
        return Step::kDone;
    }

    // Offers the waiting packets to the inbox again, in order, each peer's
    // until one is refused. The I/O thread's, which alone forgets seals.
    void FlushWaiting() {
        if (!waiting_) return;
        waiting_ = false;
        std::vector<UserId> users;
        {
            std::lock_guard<std::mutex> lock(lock_);
            for (const auto& [user, seal] : seals_)
                if (!seal.waiting.empty() && (seal.synced || !seal.syncAsked)) users.push_back(user);
        }
        for (UserId user : users) {
            for (;;) {
                WaitingPacket front;
                {
                    std::lock_guard<std::mutex> lock(lock_);
                    auto it = seals_.find(user);
                    if (it == seals_.end() || it->second.waiting.empty()) break;
                    front.channel = it->second.waiting.front().channel;
                    front.incarnation = it->second.waiting.front().incarnation;
                    front.data.swap(it->second.waiting.front().data);
                }
                const auto a = inbox_.Arrive(user, front.channel, front.incarnation, front.data.data(),
                                             static_cast<uint32_t>(front.data.size()), SteadyMs());
                std::lock_guard<std::mutex> lock(lock_);
                auto it = seals_.find(user);
                if (it == seals_.end() || it->second.waiting.empty()) break;
                if (a == PeerInbox::Arrival::kFull || a == PeerInbox::Arrival::kHoldFull) {
                    it->second.waiting.front().data.swap(front.data);
                    waiting_ = true;
                    break;
                }
                it->second.waiting.pop_front();
            }
        }
    }

    // The hub's word for a peer's run key: the grant it signed at that
    // peer's login. The waiting packets then go out, and those that came in
    // are opened.
    bool PeerKey(wire::Reader& r) {
        const UserId user = r.U64();
        PublicKey theirs{};
        Signature grant{};
        r.Fixed(theirs.data(), theirs.size());
        r.Fixed(grant.data(), grant.size());
        uint32_t ip = 0;
        uint16_t port = 0;
        if (!r.AtEnd()) {
            ip = r.U32();
            port = r.U16();
        }
        if (!r.AtEnd()) return false;
        SessionKeys keys;
        if (user == 0 || !Verify(hubKey_, GrantStatement(user, theirs), grant) ||
            !DeriveSessionKeys(me_.load(), run_, user, theirs, &keys)) {
            ++badPeerKeys_;
            return true;
        }
        std::unique_lock<std::mutex> lock(lock_);
        // The hub vouches for a sender before relaying its first datagram.
        auto it = seals_.try_emplace(user).first;
        if (it->second.known) return true;
        PeerSeal& seal = it->second;
        seal.known = true;
        seal.keys = keys;
        seal.ip = ip;
        seal.port = port;
        if (tunnelOn_) return TunnelPeerKey(user, keys, lock);
        for (const auto& inner : seal.heldOut) {
            const std::vector<uint8_t> frame = SealFrame(user, seal, inner);
            out_.insert(out_.end(), frame.begin(), frame.end());
        }
        seal.heldOut.clear();
        seal.heldOutReliable.clear();
        std::vector<std::vector<uint8_t>> held;
        held.swap(seal.heldIn);
        for (const auto& d : held) {
            SealHeader h;
            ReadSealHeader(d.data(), d.size(), &h);
            if (Deliver(user, d.data(), d.size(), h.counter, lock) == Step::kFull) ++waitDrops_;
        }
        lock.unlock();
        Wake();
        return true;
    }

    // The peer's packets held for its key go to ENet, and the datagrams that
    // came before it are opened. Entered under the lock.
    bool TunnelPeerKey(UserId user, const SessionKeys& keys, std::unique_lock<std::mutex>& lock) {
        PeerSeal& seal = seals_[user];
        for (size_t i = 0; i < seal.heldOut.size(); ++i) {
            InnerHeader h;
            ReadInnerHeader(seal.heldOut[i].data(), seal.heldOut[i].size(), &h);
            queued_.push_back({user, PeerInbox::ChannelIndex(h.channel), seal.heldOutReliable[i], std::move(seal.heldOut[i])});
        }
        seal.heldOut.clear();
        seal.heldOutReliable.clear();
        std::vector<std::vector<uint8_t>> held;
        held.swap(seal.heldIn);
        const uint32_t ip = seal.ip;
        const uint16_t port = seal.port;
        lock.unlock();
        tunnel_->AddPeer(user, keys, ip, port, SteadyMs());
        for (const auto& d : held) {
            SealHeader h;
            ReadSealHeader(d.data(), d.size(), &h);
            if (h.kind != kKindHubStream) {
                tunnel_->FromRelay(user, d.data(), d.size(), SteadyMs());
                continue;
            }
            lock.lock();
            if (Deliver(user, d.data(), d.size(), h.counter, lock) == Step::kFull) ++waitDrops_;
            lock.unlock();
        }
        Wake();
        return true;
    }

    // Hands the game's packets to ENet and moves the tunnel's datagrams.
    void PumpTunnel() {
        if (!tunnel_) return;
        std::deque<QueuedSend> queued;
        {
            std::lock_guard<std::mutex> lock(lock_);
            queued.swap(queued_);
        }
        for (const QueuedSend& q : queued) tunnel_->Send(q.to, q.channel, q.reliable, q.data.data(), q.data.size());
        tunnel_->Pump(SteadyMs());
    }

    static bool Reliable(P2PSend type) { return type == P2PSend::kReliable || type == P2PSend::kReliableWithBuffering; }

    // PeerTunnel::Sink, on the I/O thread.
    void Relay(UserId to, std::vector<uint8_t> sealed) override {
        wire::Writer w(wire::kPeerPacket, 0);
        w.U64(to);
        w.Bytes(sealed.data(), sealed.size());
        const auto& bytes = w.Finish();
        std::lock_guard<std::mutex> lock(lock_);
        if (connected_) out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    bool Backlogged(UserId from) override {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = seals_.find(from);
        return it != seals_.end() && it->second.waiting.size() >= kWaitingPackets;
    }
    void Received(UserId from, const uint8_t* data, size_t size) override {
        InnerHeader inner;
        if (!ReadInnerHeader(data, size, &inner)) {
            ++badSeal_;
            return;
        }
        const uint8_t* payload = data + kInnerHeaderBytes;
        const auto bytes = static_cast<uint32_t>(size - kInnerHeaderBytes);
        std::unique_lock<std::mutex> lock(lock_);
        talked_.insert(from);
        auto it = seals_.find(from);
        if (it == seals_.end()) return;
        if (!it->second.syncAsked) {
            it->second.syncAsked = true;
            AskSync(from);
        }
        if (it->second.waiting.empty() && it->second.synced) {
            lock.unlock();
            const auto a = inbox_.Arrive(from, inner.channel, inner.incarnation, payload, bytes, SteadyMs());
            if (a != PeerInbox::Arrival::kFull && a != PeerInbox::Arrival::kHoldFull) return;
            lock.lock();
            it = seals_.find(from);
            if (it == seals_.end()) return;
        }
        // Past the bound ENet's datagrams are refused (Backlogged), so only
        // what ENet had already taken can come on top.
        if (it->second.waiting.size() >= 4 * kWaitingPackets) {
            ++waitDrops_;
            return;
        }
        it->second.waiting.push_back({inner.channel, inner.incarnation, std::vector<uint8_t>(payload, payload + bytes)});
        waiting_ = true;
    }
    void Lost(UserId peer) override { ConnectFail(peer, kP2PTimeout); }

    // A request the hub answers in turn (the peer's name), for the round
    // trip a peer's first packets wait for. Under the lock.
    void AskSync(UserId peer) {
        uint32_t id = nextRequest_++;
        if (id == 0) id = nextRequest_++;
        wire::Writer w(wire::kPersonaName, id);
        w.U64(peer);
        const auto& bytes = w.Finish();
        Pending p{wire::kPersonaName};
        p.user = peer;
        p.sync = true;
        pending_[id] = p;
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

    // A kPeerPacket message to the hub: the receiver, then the sealed
    // datagram. Under the lock.
    std::vector<uint8_t> SealFrame(UserId remote, PeerSeal& seal, const std::vector<uint8_t>& inner) {
        SealHeader h;
        h.kind = kKindHubStream;
        h.sender = me_.load();
        h.receiver = remote;
        h.counter = seal.nextCounter++;
        std::vector<uint8_t> sealed(inner.size() + kSealOverhead);
        sealed.resize(SealDatagram(h, seal.keys.send, inner.data(), inner.size(), sealed.data(), sealed.size()));
        wire::Writer w(wire::kPeerPacket, 0);
        w.U64(remote);
        w.Bytes(sealed.data(), sealed.size());
        return w.Finish();
    }

    bool Welcome(wire::Reader& r) {
        const uint8_t ok = r.U8();
        const UserId id = r.U64();
        Signature grant{};
        r.Fixed(grant.data(), grant.size());
        if (!r.AtEnd() || !ok || id == 0) return false;
        if (!Verify(hubKey_, GrantStatement(id, runKey_), grant)) {
            ++refusedHubs_;
            return false;
        }
        me_ = id;
        if (tunnelOn_) tunnel_->SetSelf(id);
        loggedIn_ = true;
        return true;
    }

    // The UDP socket binds the address of the hub connection; the login
    // tells the hub its port, so peers learn it with the key.
    uint16_t OpenTunnel() {
        if (!tunnelOn_ || fd_ < 0) return 0;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0 || !tunnel_->Open(local.sin_addr.s_addr)) {
            tunnelOn_ = false;  // ENet could not start: the hub's stream carries the packets
            return 0;
        }
        return tunnel_->Port();
    }

    bool Notice(uint16_t type, wire::Reader& r) {
        if (type == wire::kChallenge) return Challenge(r);
        if (type == wire::kPeerKey) return PeerKey(r);
        if (type == wire::kHello) return Welcome(r);
        if (type == wire::kChatUpdate) {
            LobbyChatUpdate u;
            u.lobby = r.U64();
            u.changed = r.U64();
            u.makingChange = r.U64();
            u.state = r.U32();
            if (!r.Ok()) return false;
            {
                std::lock_guard<std::mutex> lock(lock_);
                auto it = lobbies_.find(u.lobby);
                if (it != lobbies_.end()) {
                    if (u.state & kChatEntered) it->second.members = static_cast<uint8_t>(it->second.members + 1);
                    else if (it->second.members > 0) it->second.members = static_cast<uint8_t>(it->second.members - 1);
                    if (u.state & (kChatLeft | kChatDisconnected) && it->second.owner == u.changed) it->second.owner = me_;
                }
            }
            Post(u, opt_.scope);
            return true;
        }
        if (type == wire::kDataUpdate) {
            wire::LobbySnapshot s;
            if (!r.Lobby(&s)) return false;
            CacheLobby(s);
            LobbyDataUpdate u;
            u.lobby = u.member = s.id;
            u.success = true;
            Post(u, opt_.scope);
            return true;
        }
        if (type == wire::kPeerGone) {
            const UserId user = r.U64();
            const uint8_t error = r.U8();
            if (!r.Ok()) return false;
            {
                std::lock_guard<std::mutex> lock(lock_);
                talked_.erase(user);
            }
            ConnectFail(user, error);
            return true;
        }
        if (type == wire::kJoinRequested) {
            LobbyJoinRequested j;
            j.lobby = r.U64();
            j.friendId = r.U64();
            if (!r.Ok()) return false;
            Post(j, opt_.scope);
            return true;
        }
        return false;
    }

    bool Answer(const Pending& p, wire::Reader& r) {
        const Scope sc = opt_.scope;
        switch (p.type) {
            case wire::kCreateLobby: {
                LobbyCreated c;
                c.lobby = r.U64();
                c.result = c.lobby ? Result::kOk : Result::kFail;
                if (c.lobby) {
                    wire::LobbySnapshot s;
                    s.id = c.lobby;
                    s.owner = me_;
                    s.members = 1;
                    CacheLobby(s);
                }
                PostResult(p.call, c, !r.Ok(), sc);
                break;
            }
            case wire::kJoinLobby: {
                LobbyEnter e;
                e.response = r.U32();
                wire::LobbySnapshot s;
                r.Lobby(&s);
                e.lobby = s.id;
                if (e.response == kEnterSuccess) CacheLobby(s);
                PostResult(p.call, e, !r.Ok(), sc);
                break;
            }
            case wire::kListLobbies: {
                const uint8_t n = r.U8();
                std::vector<LobbyId> ids;
                for (uint8_t i = 0; i < n && r.Ok(); ++i) {
                    wire::LobbySnapshot s;
                    if (!r.Lobby(&s)) break;
                    ids.push_back(s.id);
                    CacheLobby(s);
                }
                {
                    std::lock_guard<std::mutex> lock(lock_);
                    list_ = ids;
                }
                LobbyMatchList l;
                l.count = static_cast<uint32_t>(ids.size());
                PostResult(p.call, l, !r.Ok(), sc);
                break;
            }
            case wire::kLobbyData: {
                const uint8_t found = r.U8();
                wire::LobbySnapshot s;
                r.Lobby(&s);
                if (found && r.Ok()) CacheLobby(s);
                LobbyDataUpdate u;
                u.lobby = u.member = s.id;
                u.success = found && r.Ok();
                Post(u, sc);
                break;
            }
            case wire::kStoreStats: {
                UserStatsStored s;
                s.result = r.U8() && r.Ok() ? Result::kOk : Result::kFail;
                Post(s, sc);
                break;
            }
            case wire::kGetStats: {
                const uint8_t n = r.U8();
                std::map<std::string, int32_t> stats;
                for (uint8_t i = 0; i < n && r.Ok(); ++i) {
                    std::string name = r.Str(kMaxKeyBytes);
                    const int32_t v = r.I32();
                    if (r.Ok()) stats[name] = v;
                }
                received_.Arrived(p.user, std::move(stats));
                UserStatsReceived s;
                s.user = p.user;
                s.result = r.Ok() ? Result::kOk : Result::kFail;
                Post(s, sc);
                break;
            }
            case wire::kFindBoard: {
                BoardFindResult f;
                f.board = r.U64();
                f.found = f.board != 0 && r.Ok();
                PostResult(p.call, f, !r.Ok(), sc);
                break;
            }
            case wire::kUpload: {
                BoardScoreUploaded u;
                u.success = r.U8() != 0;
                u.changed = r.U8() != 0;
                u.globalRankNew = r.I32();
                u.globalRankPrevious = r.I32();
                u.board = p.board;
                u.score = p.score;
                if (!r.Ok()) u.success = false;
                PostResult(p.call, u, !r.Ok(), sc);
                break;
            }
            case wire::kDownload: {
                std::vector<BoardEntry> entries;
                std::vector<DownloadCache::Details> details;
                const uint8_t n = r.U8();
                for (uint8_t i = 0; i < n && i < kMaxBoardEntries && r.Ok(); ++i) {
                    BoardEntry e;
                    e.user = r.U64();
                    e.globalRank = r.I32();
                    e.score = r.I32();
                    const uint8_t k = r.U8();
                    std::array<int32_t, kMaxBoardDetails> det{};
                    for (uint8_t j = 0; j < k && r.Ok(); ++j) {
                        const int32_t v = r.I32();
                        if (j < kMaxBoardDetails) det[j] = v;
                    }
                    e.detailCount = std::min<int32_t>(k, kMaxBoardDetails);
                    entries.push_back(e);
                    details.push_back(det);
                }
                BoardScoresDownloaded s;
                s.board = p.board;
                s.count = static_cast<int32_t>(entries.size());
                s.entries = downloads_.Keep(std::move(entries), std::move(details));
                PostResult(p.call, s, !r.Ok(), sc);
                break;
            }
            case wire::kPersonaName: {
                std::string name = r.Str(kMaxNameBytes);
                std::lock_guard<std::mutex> lock(lock_);
                if (p.sync) {
                    auto it = seals_.find(p.user);
                    if (it != seals_.end()) it->second.synced = true;
                    waiting_ = true;
                }
                asked_.erase(p.user);
                if (r.Ok() && !name.empty()) names_[p.user] = name;
                break;
            }
            default: break;
        }
        return true;
    }

    HubClientOptions opt_;
    SigningKey key_;
    bool haveKey_ = false;
    RunKeyPair run_;
    PublicKey runKey_{}, hubKey_{};
    std::atomic<uint32_t> refusedHubs_{0};
    std::atomic<uint32_t> forged_{0}, badSeal_{0}, replayed_{0}, badPeerKeys_{0}, waitDrops_{0};
    std::thread io_;
    std::atomic<bool> running_{false}, loggedIn_{false};
    std::atomic<UserId> me_{0};
    int wake_[2] = {-1, -1};
    int fd_ = -1;          // the I/O thread's
    bool paused_ = false;   // the I/O thread's: an inbox was full
    bool waiting_ = false;  // the I/O thread's: some peer's packets wait for room
    std::atomic<uint32_t> nextRequest_{1};

    std::mutex lock_;
    bool connected_ = false;
    std::vector<uint8_t> out_;
    std::map<uint32_t, Pending> pending_;
    std::set<UserId> talked_;
    std::map<LobbyId, wire::LobbySnapshot> lobbies_;
    std::vector<LobbyId> list_;
    std::vector<ListFilter> filters_;
    int32_t countFilter_ = 0;
    std::map<std::string, int32_t> pendingStats_;
    std::vector<std::string> pendingAchievements_;
    StatsCache received_;
    DownloadCache downloads_;
    std::map<UserId, std::string> names_;
    std::set<UserId> asked_;
    std::map<UserId, PeerSeal> seals_;
    std::deque<QueuedSend> queued_;
    // Made in Start, used by the I/O thread alone (its counters by any).
    std::unique_ptr<PeerTunnel> tunnel_;
    std::atomic<bool> tunnelOn_{false};

    VoiceLine voice_;
    std::vector<int16_t> capture_;  // the game's thread's, like the two below
    size_t captureAt_ = 0;
    uint64_t recordStartMs_ = 0, capturedMs_ = 0;
    plat::SystemCapture mic_;
    bool micTried_ = false;
};

}  // namespace

std::unique_ptr<StoreBackend> CreateHubStore(const HubClientOptions& options) {
    return std::make_unique<HubStore>(options);
}

bool FeedHubStream(StoreBackend* store, const uint8_t* data, size_t size) {
    auto* hub = dynamic_cast<HubStore*>(store);
    if (!hub) return false;
    std::vector<uint8_t> in(data, data + size);
    return hub->Consume(in);
}

SealCounters HubSealCounters(StoreBackend* store) {
    auto* hub = dynamic_cast<HubStore*>(store);
    return hub ? hub->Seals() : SealCounters{};
}

std::unique_ptr<StoreBackend> CreateStoreFromEnvironment() {
    const char* hub = std::getenv("KD_STORE_HUB");
    const char* user = std::getenv("KD_STORE_USER");
    if ((hub && std::strcmp(hub, "off") == 0) || !user || !*user) return CreateOfflineStore();
    HubClientOptions o;
    if (hub && *hub) o.hub = hub;
    o.user = user;
    if (const char* v = std::getenv("KD_VOICE_CAPTURE")) o.voiceCapture = v;
    if (const char* v = std::getenv("KD_STORE_HUB_KEY")) o.hubKey = v;
    ApplyNetEnvironment(&o);
    return CreateHubStore(o);
}

void ApplyNetEnvironment(HubClientOptions* o) {
    const char* relay = std::getenv("KD_STORE_RELAY");
    o->relay = relay && std::strcmp(relay, "1") == 0;
    const char* channels = std::getenv("KD_STORE_CHANNELS");
    o->hubStream = channels && std::strcmp(channels, "hub") == 0;
    o->net = NetImpairment::FromEnvironment();
}

}  // namespace plat::store
