/*
 * Runs two-player lobby matching as a state machine. Operations and store callbacks check their
 * preconditions, record data and pick a command number; Update then runs that command's case once
 * per frame, and a command set during a frame starts on the next one. A host goes from a created
 * lobby through 8, 9, 10 and 11 to 29, a joiner from a lobby list through 15, 16, 17 and 18 to 30,
 * and both close their sockets before join_ becomes 2. Callers follow progress by polling status
 * integers, where 1 mostly means under way, 2 done and 3 failed. StartMatching has to bring start_
 * to 2 before lobbies can be created, searched or joined. The command, counter_, reader_, outbox_
 * and channel_ are shared by the steps, so each step resets what it reuses.
 */
#include "online/SteamMatchingNetwork.h"

#include <algorithm>
#include <cstring>

#include "app/Application.h"
#include "app/BattleState.h"
#include "records/ModeInfo.h"
#include "engine/NextFPS.h"
#include "online/LobbyData.h"

namespace kdcs::match {

namespace ps = plat::store;

namespace {

// Switches the store's current scope for one block and puts the previous one back on every return
// path. Guards nest: LeaveLobby can open its own inside a caller's, because each remembers the
// scope it found.
class ScopeGuard {
public:
    explicit ScopeGuard(ps::Scope scope) : before_(ps::CurrentScope()) { ps::SetCurrentScope(scope); }
    ~ScopeGuard() { ps::SetCurrentScope(before_); }

private:
    ps::Scope before_;
};

// Result of one send attempt; kWaiting means try again next frame.
enum class Sent { kSent, kWaiting, kTimedOut };

// More lobbies than a store lists in one answer are not read.
constexpr uint32_t kMaxListed = 64;

}  // namespace

// The call results and callbacks are created while env_.scope is current. The handlers capture
// this, so the object must not outlive its registrations or move; copying is deleted in the class.
SteamMatchingNetwork::SteamMatchingNetwork(const MatchEnv& env) : env_(env), probe_(env.store) {
    ScopeGuard g(env_.scope);
    created_ = std::make_unique<ps::StoreCallResult<ps::LobbyCreated>>();
    listed_ = std::make_unique<ps::StoreCallResult<ps::LobbyMatchList>>();
    entered_ = std::make_unique<ps::StoreCallResult<ps::LobbyEnter>>();
    dataUpdate_ = std::make_unique<ps::StoreCallback<ps::LobbyDataUpdate>>(
        [this](const ps::LobbyDataUpdate& u) { OnLobbyData(u); });
    chatUpdate_ = std::make_unique<ps::StoreCallback<ps::LobbyChatUpdate>>(
        [this](const ps::LobbyChatUpdate& u) { OnLobbyChat(u); });
    gameCreated_ = std::make_unique<ps::StoreCallback<ps::LobbyGameCreated>>([](const ps::LobbyGameCreated&) {});
}

// LeaveLobby runs first because it cancels pending calls through created_, listed_ and entered_,
// which must still exist. The registrations are then reset by hand so that they go while the guard
// holds the scope; left to member destruction, they would go after the guard had restored the old
// one.
SteamMatchingNetwork::~SteamMatchingNetwork() {
    LeaveLobby();
    ScopeGuard g(env_.scope);
    created_.reset();
    listed_.reset();
    entered_.reset();
    dataUpdate_.reset();
    chatUpdate_.reset();
    gameCreated_.reset();
}

// ---- Environment ----

ps::StoreBackend* SteamMatchingNetwork::Store() const { return env_.store ? env_.store : GetApplicationStore(); }
// Null when there is no store or it has no matchmaking; callers test for it and turn it into a
// failed status or skip the step.
ps::IMatchmaking* SteamMatchingNetwork::Matchmaking() const {
    ps::StoreBackend* s = Store();
    return s ? s->Matchmaking() : nullptr;
}
uint64_t SteamMatchingNetwork::OwnId() const {
    ps::StoreBackend* s = Store();
    ps::IUser* u = s ? s->User() : nullptr;
    return u ? u->GetSteamID() : 0;
}
net::KDCSNetInfo& SteamMatchingNetwork::NetInfo() const { return env_.netInfo ? *env_.netInfo : net::GetNetInfo(); }
net::IVoiceChat* SteamMatchingNetwork::Voice() const { return env_.voice ? env_.voice : NetInfo().voice; }
KDCSInfo& SteamMatchingNetwork::ModeInfo() const { return env_.modeInfo ? *env_.modeInfo : GetKDCSInfo(); }
// Converts seconds to a number of Update calls, since timeouts here count frames. The rate comes
// from env_, then the application's limiter, then 60: with both at zero, Seconds(10) is 600
// frames.
uint32_t SteamMatchingNetwork::Seconds(uint32_t s) const {
    uint32_t rate = env_.frameRate;
    if (!rate) rate = GetApplication()->GetFrameLimiter()->GetFps();
    return s * (rate ? rate : 60);
}

// ---- Sockets ----

void SteamMatchingNetwork::ReleaseSockets() {
    if (channel_) channel_->Release();
    channel_ = nullptr;
    voiceChannel_.Forget();
}

// Drops the pointers without releasing the socket. It is paired with CloseEverything, where the
// manager closes all its sockets itself; ReleaseSockets is for giving up just this channel while
// the manager stays.
void SteamMatchingNetwork::ForgetSockets() {
    channel_ = nullptr;
    voiceChannel_.Forget();
}

// Only begins the closing. Commands 24, 29, 30 and 31 then poll IsBusy over later frames before
// they report completion.
void SteamMatchingNetwork::CloseEverything() {
    if (!manager_) return;
    manager_->CloseAll();
    manager_->StopListeningAll();
}

namespace {
// Tries once and never blocks. A failed try adds one frame to the counter and a successful one
// zeroes it, so with a limit of 600 the 600th failure in a row gives kTimedOut.
Sent SendWith(Outbox& box, net::INextSocket* s, const net::PeerAddress& to, uint32_t* counter, uint32_t limit) {
    if (box.SendOn(s, to)) {
        *counter = 0;
        return Sent::kSent;
    }
    return ++*counter >= limit ? Sent::kTimedOut : Sent::kWaiting;
}
}  // namespace

// Waiting commands such as 9, 13, 18 and 21 use this as well. Without it a step would inherit the
// frames already counted by the step before it and time out early.
void SteamMatchingNetwork::BeginSend() {
    counter_ = 0;
    reader_.Clear();
}

// False covers both sent and still waiting, so callers need to handle only the timeout. What a
// timeout means differs by command: some set lost_, others fail the join.
bool SteamMatchingNetwork::SendTimedOut(uint32_t limit, int32_t next) {
    switch (SendWith(outbox_, channel_, peer_, &counter_, limit)) {
    case Sent::kSent: SetCommand(next); return false;
    case Sent::kTimedOut: return true;
    default: return false;
    }
}

PacketReader::Step SteamMatchingNetwork::ReadStep() {
    const PacketReader::Step step = reader_.Read(channel_);
    // Even a partial packet restarts the count, so the receive timeouts measure silence from the
    // peer and not the total time spent in a step.
    if (step != PacketReader::Step::kNothing) counter_ = 0;
    if (step == PacketReader::Step::kComplete) ++counters_.packetsRead;
    if (step == PacketReader::Step::kForeign) ++counters_.foreignPackets;
    return step;
}

// ---- Operations ----

void SteamMatchingNetwork::StartMatching() {
    if (start_ == 0) SetCommand(1);
}

// Returns the start status if matching has not started, the create status once that is settled,
// and 1 while the request is pending. create_ itself stays 0 until command 3 runs or a failure
// sets it to 3, so callers may repeat the call.
int SteamMatchingNetwork::CreateLobby(const SteamLobbySettings* settings) {
    if (start_ != 2) return start_;
    if (create_ != 0) return create_;
    ScopeGuard g(env_.scope);
    host_ = 1;
    secondMember_ = 0;
    peer_.user = 0;
    joinTag_ = nullptr;
    own_ = settings ? *settings : SteamLobbySettings{};
    matchKind_ = own_.matchKind;
    ps::IMatchmaking* mm = Matchmaking();
    if (!mm) {
        create_ = 3;
        return create_;
    }
    // A repeated call must not issue a second CreateLobby while the first is unanswered. The 2 is
    // the member limit: the host and one joiner.
    if (!created_->IsActive())
        created_->Set(mm->CreateLobby(ps::LobbyType::kPublic, 2),
                      [this](const ps::LobbyCreated& r, bool io) { OnLobbyCreated(r, io); });
    return 1;
}

void SteamMatchingNetwork::OnLobbyCreated(const ps::LobbyCreated& r, bool io) {
    ps::IMatchmaking* mm = Matchmaking();
    if (io || r.result != ps::Result::kOk || !mm) {
        create_ = 3;
        return;
    }
    lobbyId_ = r.lobby;
    if (own_.hostType == 1) mm->SetLobbyType(lobbyId_, ps::LobbyType::kFriendsOnly);
    // The lobby was created public and is narrowed here. This comes after the friends-only change,
    // so a lobby with hostType 1 and match kind 0 ends up invisible.
    if (matchKind_ == 0) mm->SetLobbyType(lobbyId_, ps::LobbyType::kInvisible);
    WriteLobbyData(mm, lobbyId_, own_, matchKind_, OwnId(), LanguageCode(ModeInfo().language));
    if (own_.hostType == 1)
        if (ps::StoreBackend* s = Store(); s && s->Friends()) s->Friends()->ActivateGameOverlay("LobbyInvite");
    SetCommand(3);
}

// Takes the joiner's identity from the lobby and then gives the lobby up. Command 9 does not read
// a join request until secondMember_ is set here, and updates for other lobbies, or on the
// joiner's side, are ignored.
void SteamMatchingNetwork::OnLobbyChat(const ps::LobbyChatUpdate& u) {
    ps::IMatchmaking* mm = Matchmaking();
    if (!host_ || !mm || lobbyId_ == kNoLobby || u.lobby != lobbyId_) return;
    if (mm->GetNumLobbyMembers(lobbyId_) < 2) return;
    if (!secondMember_ && u.changed != OwnId() && (u.state & ps::kChatEntered)) {
        peer_.port = kMatchPort;
        peer_.ipv4 = 0;
        peer_.user = u.changed;
        // The stream may have been accepted before this update arrived; its socket then still
        // needs the joiner's address.
        if (channel_) channel_->SetAddress(peer_);
    }
    // From here the match runs over the peer channels only: nobody else may enter.
    mm->SetLobbyJoinable(lobbyId_, false);
    // The joinable flag has to be changed first, while the host is still in the lobby. Clearing
    // lobbyId_ afterwards makes later chat updates fall out at the first test and keeps LeaveLobby
    // and command 31 from leaving a second time.
    mm->LeaveLobby(lobbyId_);
    lobbyId_ = kNoLobby;
    secondMember_ = 1;
}

void SteamMatchingNetwork::SearchLobbies(const SteamLobbySettings* query) {
    if (start_ != 2 || search_ != 0 || !query) return;
    ScopeGuard g(env_.scope);
    host_ = 0;
    matchKind_ = query->matchKind;
    query_ = *query;
    ps::IMatchmaking* mm = Matchmaking();
    if (!mm) {
        search_ = 3;
        SetCommand(7);
        return;
    }
    // Filters apply to the next list request, so they must be added before RequestLobbyList.
    AddSearchFilters(mm, query_, OwnId(), LanguageCode(ModeInfo().language));
    listed_->Set(mm->RequestLobbyList(), [this](const ps::LobbyMatchList& r, bool io) { OnLobbyList(r, io); });
    search_ = 1;
}

// Rebuilds list_ from the answer. Skipped lobbies leave no gap, so a caller's index refers to
// list_ and not to the store's listing: if the second of three lobbies is our own, index 1 is the
// third.
void SteamMatchingNetwork::OnLobbyList(const ps::LobbyMatchList& r, bool io) {
    ps::IMatchmaking* mm = Matchmaking();
    if (io || !mm) {
        search_ = 3;
        SetCommand(7);
        return;
    }
    list_.clear();
    const uint64_t own = OwnId();
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(r.count, kMaxListed));
    for (int32_t i = 0; i < count; ++i) {
        const ps::LobbyId id = mm->GetLobbyByIndex(i);
        // The filters asked for this; a lobby that slipped past them is still not offered.
        if (ParseDecimal(mm->GetLobbyData(id, "PROPERTY_SETTING_TYPE")) != matchKind_) continue;
        std::optional<SteamLobbySettings> e = ReadLobbyEntry(mm, id, matchKind_);
        if (!e || e->steamId == own || e->hostType == 1) continue;
        list_.push_back(*e);
    }
    SetCommand(4);
}

// Starts from the friend and lobby ids in the network-play info instead of a search. hostInfo_
// goes to 1 here, and OnLobbyData later moves it to 2 when the lobby can be read or 3 when it
// cannot be used.
void SteamMatchingNetwork::JoinInvitedLobby() {
    if (start_ != 2 || hostInfo_ != 0) return;
    ScopeGuard g(env_.scope);
    net::KDCSNetInfo& info = NetInfo();
    host_ = 0;
    matchKind_ = 1;
    peer_ = net::PeerAddress{};
    peer_.port = kMatchPort;
    peer_.user = info.joinFriendId;
    invited_ = 1;
    lobbyDataReceived_ = 0;
    hostInfo_ = 1;
    ps::IMatchmaking* mm = Matchmaking();
    if (!mm || !mm->RequestLobbyData(info.joinLobbyId)) lost_ = 1;
}

void SteamMatchingNetwork::OnLobbyData(const ps::LobbyDataUpdate& u) {
    // The first usable answer moves hostInfo_ on, so repeated updates for the same lobby cannot
    // rebuild list_ under a running probe.
    if (hostInfo_ != 1) return;
    net::KDCSNetInfo& info = NetInfo();
    if (u.lobby != info.joinLobbyId) return;  // another lobby's news
    if (!u.success) {
        lost_ = 1;
        return;
    }
    if (!invited_) return;
    ps::IMatchmaking* mm = Matchmaking();
    if (!mm) return;
    lobbyDataReceived_ = 1;
    const std::string kind = mm->GetLobbyData(u.lobby, "PROPERTY_MATCH_TYPE");
    // An empty value keeps kind 1, which JoinInvitedLobby assumed. The kind must be settled before
    // ReadLobbyEntry, which takes it as an argument.
    if (!kind.empty()) matchKind_ = ParseDecimal(kind);
    std::optional<SteamLobbySettings> e = ReadLobbyEntry(mm, u.lobby, matchKind_);
    if (!e || (matchKind_ != 0 && matchKind_ != 1)) {
        hostInfo_ = 3;
        return;
    }
    info.joinFriendId = e->steamId;
    list_.clear();
    // The invited lobby becomes a list of one, so commands 4 and 5 probe it like a search result
    // and the caller joins it with index 0. own_ takes the same entry, which lets GetHostSettings
    // show the host's settings on the joiner's side.
    list_.push_back(*e);
    own_ = *e;
    SetCommand(4);
    hostInfo_ = 2;
}

void SteamMatchingNetwork::WaitForJoiner() {
    if (start_ == 2 && create_ == 2 && joiner_ == 0) SetCommand(8);
}

// Appends to out without clearing it and returns the size of list_, not of out. With a null out it
// just counts.
int SteamMatchingNetwork::GetLobbyList(std::vector<SteamLobbySettings>* out) {
    if (out) out->insert(out->end(), list_.begin(), list_.end());
    return static_cast<int>(list_.size());
}

void SteamMatchingNetwork::GetHostSettings(SteamLobbySettings* out) {
    if (out) *out = own_;
}

// Serves both roles. For a host it answers the waiting joiner, with a negative index meaning
// refusal; for a joiner it enters the chosen lobby. join_ must be 0, so a second call is ignored
// until a reset clears the status.
void SteamMatchingNetwork::JoinLobby(int index, const SteamLobbySettings* settings, void* tag) {
    if (start_ != 2 || join_ != 0) return;
    ScopeGuard g(env_.scope);
    join_ = 1;
    net::KDCSNetInfo& info = NetInfo();
    if (host_) {
        accept_ = index >= 0 ? 1 : 0;
        if (accept_) info.peer = peer_;
        if (settings) query_ = *settings;
        SetCommand(10);
        return;
    }
    // The invited path does not read its ids from list_, yet it passes this test too, so the lobby
    // data must have arrived before an invited join.
    if (index < 0 || static_cast<size_t>(index) >= list_.size()) {
        join_ = 3;
        return;
    }
    joinTag_ = tag;
    joinIndex_ = index;
    query_ = settings ? *settings : SteamLobbySettings{};
    peer_ = net::PeerAddress{};
    peer_.port = kMatchPort;
    peer_.user = invited_ ? info.joinFriendId : list_[index].steamId;
    // Published before the host has agreed, so the address in the network-play info counts only
    // once the join status is 2.
    info.peer = peer_;
    ps::IMatchmaking* mm = Matchmaking();
    const ps::LobbyId lobby = invited_ ? info.joinLobbyId : list_[index].lobbyId;
    if (!mm) {
        join_ = 3;
        return;
    }
    entered_->Set(mm->JoinLobby(lobby), [this](const ps::LobbyEnter& r, bool io) { OnLobbyEntered(r, io); });
    if (!entered_->IsActive()) join_ = 3;
}

// A failed call sets lost_, while an answer that refuses entry fails only this join. Success leads
// to command 15, which prepares the request to the host.
void SteamMatchingNetwork::OnLobbyEntered(const ps::LobbyEnter& r, bool io) {
    if (io) {
        lost_ = 1;
        return;
    }
    // A lobby that is gone, full or closed has no host waiting for us.
    if (r.response != ps::kEnterSuccess) {
        join_ = 3;
        SetCommand(19);
        return;
    }
    SetCommand(15);
}

// Asynchronous: command 31 waits for the sockets to close, then goes on to command 1, whose first
// run sets active_ back to 1. Matching therefore restarts by itself, unlike after LeaveLobby,
// which ends at command 0.
void SteamMatchingNetwork::ResetMatching() {
    active_ = 0;
    SetCommand(31);
}

// Resets plain state only and drops channel_ without releasing it, so LeaveLobby releases the
// sockets and destroys the manager first. The totals in counters_ are kept.
void SteamMatchingNetwork::ClearAll() {
    command_ = lastRun_ = 0;
    host_ = matchKind_ = 0;
    joinTag_ = nullptr;
    start_ = create_ = search_ = joiner_ = join_ = statsExchange_ = register_ = hostInfo_ = 0;
    resultChannel_ = resultSend_ = peerResultFlag_ = peerResultChoice_ = resultEnd_ = ranking_ = 0;
    secondMember_ = 0;
    counter_ = 0;
    channel_ = nullptr;
    peer_ = net::PeerAddress{};
    reader_.Clear();
    outbox_.Clear();
    resultOutbox_.Clear();
    query_ = opponent_ = own_ = SteamLobbySettings{};
    accept_ = invited_ = 0;
    active_ = 1;
    lost_ = 0;
    joinIndex_ = 0;
    joinerPing_ = 0;
    lobbyId_ = kNoLobby;
    lobbyDataReceived_ = 0;
    closedOnce_ = false;
}

// Immediate teardown, in contrast to ResetMatching. Sockets are released before the manager they
// came from is destroyed, and the pending calls are cancelled before ClearAll so that no late
// answer sets a command on the cleared object.
void SteamMatchingNetwork::LeaveLobby() {
    ScopeGuard g(env_.scope);
    if (host_ && lobbyId_ != kNoLobby)
        if (ps::IMatchmaking* mm = Matchmaking()) {
            mm->SetLobbyJoinable(lobbyId_, false);
            mm->LeaveLobby(lobbyId_);
        }
    lobbyId_ = kNoLobby;
    ReleaseSockets();
    manager_.reset();
    list_.clear();
    if (net::IVoiceChat* v = Voice()) v->Stop();
    net::KDCSNetInfo& info = NetInfo();
    info.backFromBattle = 0;
    info.invitedJoin = 0;
    rankingManager_.reset();
    probe_.Clear();
    created_->Cancel();
    listed_->Cancel();
    entered_->Cancel();
    ClearAll();
}

// ---- Packets ----

void SteamMatchingNetwork::BuildJoinRequest() {
    net::OutPacket p(kJoinRequest, 64);
    char16_t name[SteamLobbySettings::kNameUnits] = {};
    if (query_.name[0]) {
        CopyName(name, query_.name, kNameChars);
    } else if (ps::StoreBackend* s = Store(); s && s->Friends()) {
        Utf8ToUtf16(s->Friends()->GetPersonaName(), name);
    }
    PutName(&p.bytes[4], name, 17);
    net::PutU32(&p.bytes[40], static_cast<uint32_t>(query_.reserved));
    p.bytes[44] = static_cast<uint8_t>(query_.rounds);
    p.bytes[45] = static_cast<uint8_t>(query_.timer);
    p.bytes[46] = static_cast<uint8_t>(query_.voiceChat);
    const uint64_t own = OwnId();
    net::PutU32(&p.bytes[48], static_cast<uint32_t>(own));
    net::PutU32(&p.bytes[52], static_cast<uint32_t>(own >> 32));
    net::PutU16(&p.bytes[56], query_.ping);
    outbox_.Set(p);
}

// HandleReply reads the acceptance at 4 and the rounds, timer and voice settings at 8, 9 and 10. A
// refusal is sent as a full packet too, so the joiner learns of it without waiting for its
// timeout.
void SteamMatchingNetwork::BuildJoinReply() {
    net::OutPacket p(kJoinReply, 32);
    net::PutU32(&p.bytes[4], accept_ ? 1u : 0u);
    p.bytes[8] = static_cast<uint8_t>(query_.rounds);
    p.bytes[9] = static_cast<uint8_t>(query_.timer);
    p.bytes[10] = static_cast<uint8_t>(query_.voiceChat);
    const uint64_t own = OwnId();
    net::PutU32(&p.bytes[16], static_cast<uint32_t>(own));
    net::PutU32(&p.bytes[20], static_cast<uint32_t>(own >> 32));
    outbox_.Set(p);
}

void SteamMatchingNetwork::BuildHostInfo() {
    net::OutPacket p(kHostInfo, 44);
    p.bytes[4] = static_cast<uint8_t>(own_.hostType);
    p.bytes[5] = static_cast<uint8_t>(own_.rounds);
    p.bytes[6] = static_cast<uint8_t>(own_.timer);
    p.bytes[7] = static_cast<uint8_t>(own_.voiceChat);
    p.bytes[8] = static_cast<uint8_t>(own_.system);
    char16_t name[SteamLobbySettings::kNameUnits] = {};
    if (ps::StoreBackend* s = Store(); s && s->Friends()) Utf8ToUtf16(s->Friends()->GetPersonaName(), name);
    PutName(&p.bytes[10], name, 16);
    outbox_.Set(p);
}

// Moves joiner_ to 2, after which command 9 does nothing more until the host answers through
// JoinLobby.
void SteamMatchingNetwork::RecordJoiner() {
    const uint8_t* b = reader_.Bytes();
    opponent_ = SteamLobbySettings{};
    GetName(b + 4, opponent_.name, 17);
    opponent_.reserved = static_cast<int32_t>(net::GetU32(b + 40));
    // The joiner is who sent the stream, whatever the packet says.
    opponent_.steamId = reader_.Sender();
    opponent_.ping = net::GetU16(b + 56);
    net::KDCSNetInfo& info = NetInfo();
    // Both roles store the peer at index 0 and themselves at index 1. RunResultOpen and
    // StartRankResult rely on this when they take the peer from steamIds[0].
    info.steamIds[0] = opponent_.steamId;
    info.steamIds[1] = OwnId();
    joiner_ = 2;
    joinerPing_ = opponent_.ping;
    info.peerPing = joinerPing_;
    if (info.voiceChat) OpenVoice(opponent_.steamId, true);
}

// A refusal gives join status 4, distinct from 3, which covers timeouts and unexpected packets.
void SteamMatchingNetwork::HandleReply() {
    const uint8_t* b = reader_.Bytes();
    if (net::GetU32(b + 4) == 0) {
        join_ = 4;
        SetCommand(19);
        return;
    }
    net::KDCSNetInfo& info = NetInfo();
    info.steamIds[0] = reader_.Sender();
    info.steamIds[1] = OwnId();
    opponent_ = SteamLobbySettings{};
    opponent_.rounds = b[8];
    opponent_.timer = b[9];
    opponent_.voiceChat = b[10];
    if (b[10] == 1) OpenVoice(reader_.Sender(), false);
    // Kind 1 skips the ready and start exchange of commands 20 and 21. The host makes the same
    // choice in command 11; if the two differed, one side would wait for a packet the other never
    // sends.
    SetCommand(matchKind_ == 1 ? 30 : 20);
}

void SteamMatchingNetwork::OpenVoice(uint64_t peer, bool host) {
    voiceChannel_.Open(manager_.get(), Voice(), peer, host);
}

// ---- Update ----

void SteamMatchingNetwork::Update() {
    ScopeGuard g(env_.scope);
    if (manager_) {
        if (manager_->HasError()) {
            lost_ = 1;
            if (net::IVoiceChat* v = Voice()) v->Stop();
        }
        voiceChannel_.Update(Voice());
    }
    probe_.Update();
    // True on the first run of a command. lastRun_ is stored before RunCommand, so a command set
    // inside it counts as new next frame, whereas setting the number already running does not
    // repeat its entry block.
    const bool entry = command_ != lastRun_;
    lastRun_ = command_;
    RunCommand(entry);
    if (manager_) manager_->Update();
}

// Each case is one step: its entry block sets up, the rest polls and returns at once. Moving on
// means setting another command, and tests such as join_ != 1 make a step idle once its status is
// settled.
void SteamMatchingNetwork::RunCommand(bool entry) {
    using Step = PacketReader::Step;
    switch (command_) {
    case 1:
        if (entry) {
            active_ = 1;
            start_ = 1;
            if (!manager_) manager_ = net::CreateSteamSocketManager(Store());
            if (net::IVoiceChat* v = Voice()) v->OpenPlayback();
        }
        start_ = 2;
        SetCommand(2);
        break;
    case 3:
        if (create_ == 3) break;
        if (entry) {
            create_ = 1;
            counter_ = 0;
            probe_.AnswerMode();
        }
        create_ = 2;
        SetCommand(6);
        break;
    case 4:
        if (entry) {
            search_ = 1;
            counter_ = 0;
        }
        if (list_.empty()) {
            search_ = 3;
            if (hostInfo_ == 2) hostInfo_ = 3;
            SetCommand(7);
        } else {
            SetCommand(5);
        }
        break;
    case 5:
        if (entry) {
            search_ = 1;
            probe_.Reset();
            probe_.Start(&list_);
            counter_ = 0;
        }
        // The list is reported ready either way: after 10 seconds lobbies that have not answered
        // stay in it. The counter advances only while the probe is unfinished.
        if (probe_.ProbeState() == 2 || ++counter_ >= Seconds(10)) {
            counter_ = 0;
            search_ = 2;
            SetCommand(7);
        }
        break;
    case 8:
        if (entry) {
            opponent_ = SteamLobbySettings{};
            joiner_ = 1;
            if (manager_) manager_->Listen(kMatchPort);
        }
        if (!manager_) break;
        // Accept is polled each frame. The first stream taken ends the listening, so one joiner is
        // handled at a time; command 9 returns here if that stream turns out not to be a joiner.
        if (net::INextSocket* s = manager_->Accept(kMatchPort, peer_)) {
            manager_->StopListening(kMatchPort);
            if (channel_) channel_->Release();
            channel_ = s;
            SetCommand(9);
        }
        break;
    case 9:
        if (entry) {
            BeginSend();
        }
        // The stream can arrive before the lobby reports the second member. Reading waits for that
        // report, and the timeout below does not count meanwhile.
        if (joiner_ != 1 || (host_ && !secondMember_)) break;
        for (;;) {
            const Step step = ReadStep();
            if (step == Step::kNothing || step == Step::kPartial) break;
            if (step == Step::kComplete && reader_.Id() == kJoinRequest) {
                RecordJoiner();
                reader_.Clear();
                break;
            }
            if (step == Step::kComplete && reader_.Id() == kHostInfoRequest) {
                reader_.Clear();
                // A peer may ask for the host's settings before it asks to join. Command 32 sends
                // them and comes back to 9 with joiner_ still 1, so a join request can follow on
                // the same stream.
                SetCommand(32);
                break;
            }
            // Not a joiner: back to listening for one.
            reader_.Clear();
            ReleaseSockets();
            SetCommand(8);
            return;
        }
        if (joiner_ == 1 && ++counter_ >= Seconds(1000)) lost_ = 1;
        break;
    case 10:
        if (entry) {
            BeginSend();
            BuildJoinReply();
        }
        if (SendTimedOut(Seconds(10), 11)) lost_ = 1;
        break;
    case 11:
        if (accept_) {
            // For kinds other than 1 the host waits for the joiner's ready packet, then sends
            // start, and only then closes.
            SetCommand(matchKind_ == 1 ? 29 : 13);
        } else {
            join_ = 3;
            SetCommand(12);
        }
        break;
    case 13:
        if (entry) {
            BeginSend();
        }
        if (join_ != 1) break;
        for (int reads = 0; reads < 300; ++reads) {
            const Step step = ReadStep();
            if (step == Step::kNothing || step == Step::kPartial) break;
            if (step == Step::kComplete && reader_.Id() == kReady) {
                reader_.Clear();
                SetCommand(14);
                return;
            }
            lost_ = 1;
            reader_.Clear();
            return;
        }
        if (++counter_ >= Seconds(10)) lost_ = 1;
        break;
    case 14:
        if (entry) {
            BeginSend();
            net::OutPacket p(kStart, 34);
            outbox_.Set(p);
        }
        if (join_ != 1) break;
        // After the start packet the host has nothing left to wait for and goes straight to
        // closing its sockets.
        if (SendTimedOut(Seconds(10), 29)) {
            join_ = 3;
            SetCommand(12);
        }
        break;
    case 15:
        // The ping field holds 16 bits. Without the limit a round trip of 70000 would wrap to 4464
        // and look fast; it is sent as 65535.
        query_.ping = static_cast<uint16_t>(std::min<uint32_t>(probe_.RoundTrip(joinIndex_), 0xFFFF));
        SetCommand(16);
        break;
    case 16:
        if (entry) {
            join_ = 1;
            counter_ = 0;
            reader_.Clear();
            BuildJoinRequest();
            if (channel_) channel_->Release();
            // The request is already in the outbox when the connection starts, so the 5 seconds
            // cover connecting and sending together.
            channel_ = manager_ ? manager_->Connect(peer_) : nullptr;
        }
        if (SendTimedOut(Seconds(5), 17)) {
            join_ = 3;
            SetCommand(19);
        }
        break;
    case 17: SetCommand(18); break;
    case 18:
        if (entry) {
            BeginSend();
        }
        if (join_ != 1) break;
        for (;;) {
            const Step step = ReadStep();
            if (step == Step::kNothing || step == Step::kPartial) break;
            if (step == Step::kComplete && reader_.Id() == kJoinReply) {
                HandleReply();
            } else {
                join_ = 3;
                SetCommand(19);
            }
            reader_.Clear();
            return;
        }
        if (++counter_ >= Seconds(20)) {
            join_ = 3;
            SetCommand(19);
        }
        break;
    case 20:
        if (entry) {
            BeginSend();
            net::OutPacket p(kReady, 4);
            outbox_.Set(p);
        }
        if (SendTimedOut(Seconds(10), 21)) {
            join_ = 3;
            SetCommand(19);
        }
        break;
    case 21:
        if (entry) {
            BeginSend();
        }
        if (join_ != 1) break;
        // Packets other than start are dropped and reading goes on, whereas command 18 fails the
        // join on any complete packet but the reply.
        for (;;) {
            const Step step = ReadStep();
            if (step == Step::kNothing || step == Step::kPartial) break;
            const bool start = step == Step::kComplete && reader_.Id() == kStart;
            reader_.Clear();
            if (start) {
                SetCommand(30);
                return;
            }
        }
        if (++counter_ >= Seconds(30)) lost_ = 1;
        break;
    case 22: RunResultOpen(entry); break;
    case 23: RunResultChannel(entry); break;
    case 24:
        if (resultEnd_ != 1) break;
        // closedOnce_ makes the closing happen once while the case repeats until the manager is
        // idle. The cleared result and ranking statuses then allow another round, but resultEnd_
        // stays 2 until RunResultOpen zeroes it.
        if (!closedOnce_) {
            closedOnce_ = true;
            ForgetSockets();
            CloseEverything();
        }
        if (!manager_ || !manager_->IsBusy()) {
            closedOnce_ = false;
            resultEnd_ = 2;
            resultChannel_ = resultSend_ = register_ = ranking_ = peerResultChoice_ = peerResultFlag_ = 0;
            if (net::IVoiceChat* v = Voice()) v->Stop();
        }
        break;
    case 25:
        if (entry) {
            counter_ = 0;
            if (net::IVoiceChat* v = Voice()) v->Stop();
            resultEnd_ = 2;
        }
        break;
    case 26:
        if (entry) {
            statsExchange_ = 1;
            counter_ = 0;
        }
        if (statsExchange_ != 1) break;
        if (rankingManager_) rankingManager_->ExchangeStep();
        // The upload ends as done whether the records were exchanged, the 10 seconds ran out, or
        // no ranking manager was made because StartRankResult was not asked to upload.
        if (!rankingManager_ || rankingManager_->Exchange() == 2 || ++counter_ >= Seconds(10)) statsExchange_ = 2;
        break;
    case 29:
    case 30:
        if (entry) {
            if (net::IVoiceChat* v = Voice()) v->Stop();
            CloseEverything();
            ForgetSockets();
        }
        // Success is held back until the manager is idle, so a caller that sees join status 2
        // finds no matching socket still open. 29 is the host's number and 30 the joiner's; they
        // differ only in the resting command that follows.
        if (!manager_ || !manager_->IsBusy()) {
            join_ = 2;
            SetCommand(command_ == 29 ? 12 : 19);
        }
        break;
    case 31:
        if (entry) {
            ForgetSockets();
            CloseEverything();
            list_.clear();
            probe_.Clear();
            counter_ = 0;
            if (lobbyId_ != kNoLobby)
                if (ps::IMatchmaking* mm = Matchmaking()) {
                    mm->SetLobbyJoinable(lobbyId_, false);
                    mm->LeaveLobby(lobbyId_);
                }
            lobbyId_ = kNoLobby;
            lobbyDataReceived_ = 0;
        }
        // The manager is kept until its sockets have finished closing, and the statuses are not
        // cleared before that. With no manager at all the reset completes in one frame.
        if (manager_ && !manager_->IsBusy()) manager_.reset();
        if (manager_) break;
        create_ = search_ = joiner_ = join_ = statsExchange_ = register_ = hostInfo_ = 0;
        resultChannel_ = resultSend_ = peerResultFlag_ = peerResultChoice_ = resultEnd_ = ranking_ = 0;
        lost_ = 0;
        invited_ = 0;
        counter_ = 0;
        if (net::IVoiceChat* v = Voice()) v->Stop();
        SetCommand(1);
        break;
    case 32:
        if (entry) {
            BeginSend();
            BuildHostInfo();
        }
        if (SendTimedOut(Seconds(10), 9)) lost_ = 1;
        break;
    // Commands 0, 2, 6, 7, 12 and 19 have no case. They are resting points, left when an operation
    // or a callback sets another command.
    default: break;
    }
}

// ---- Result channel ----

void SteamMatchingNetwork::OpenResultChannel() {
    if (resultChannel_ != 0) return;
    resultChannel_ = 1;
    SetCommand(22);
}

// Uses the roles and peer address left by matching: the host listens and the joiner connects.
// LeaveLobby wipes both, so it must not come between matching and this step. Either side gives up
// after 10 seconds, with lost_ set and command 0.
void SteamMatchingNetwork::RunResultOpen(bool entry) {
    net::KDCSNetInfo& info = NetInfo();
    if (entry) {
        counter_ = 0;
        resultEnd_ = 0;
        // Command 23 comes back here after an unexpected packet, so the old stream has to go
        // before a new one is opened. It also leaves channel_ null, which the host's test below
        // depends on.
        ReleaseSockets();
        if (!manager_) manager_ = net::CreateSteamSocketManager(Store());
        peer_.port = kMatchPort;
        if (host_) {
            manager_->Listen(kMatchPort);
        } else {
            channel_ = manager_->Connect(peer_);
        }
        if (info.voiceChat) OpenVoice(info.steamIds[0], host_ != 0);
    }
    if (host_) {
        if (channel_) {
            SetCommand(23);
            return;
        }
        if (net::INextSocket* s = manager_->Accept(kMatchPort, peer_)) {
            manager_->StopListening(kMatchPort);
            channel_ = s;
            SetCommand(23);
            return;
        }
        if (++counter_ >= Seconds(10)) {
            lost_ = 1;
            manager_->StopListening(kMatchPort);
            SetCommand(0);
        }
        return;
    }
    if (channel_ && channel_->IsConnected()) {
        SetCommand(23);
        return;
    }
    if (++counter_ >= Seconds(10)) {
        lost_ = 1;
        SetCommand(0);
    }
}

// Each frame reads at most one packet and then tries to send the queued choice. An unexpected
// packet sends the command back to 22 to build the stream again.
void SteamMatchingNetwork::RunResultChannel(bool entry) {
    using Step = PacketReader::Step;
    if (entry) {
        resultChannel_ = 2;
        counter_ = 0;
        sendCounter_ = 0;
        reader_.Clear();
        resultOutbox_.Clear();
    }
    const Step step = ReadStep();
    if (step == Step::kComplete && reader_.Id() == kResultChoice) {
        const uint8_t* b = reader_.Bytes();
        const int32_t choice = static_cast<int32_t>(net::GetU32(b + 4));
        const int32_t flag = static_cast<int32_t>(net::GetU32(b + 8));
        const int32_t tag = static_cast<int32_t>(net::GetU32(b + 12));
        peerResultChoice_ = choice;
        peerResultFlag_ = flag;
        ++counters_.choicesReceived;
        // A peer message with a nonzero flag whose choice equals its tag drops our own queued
        // choice: choice 2, flag 1, tag 2 does so, while tag 3 leaves it queued.
        if (flag != 0 && choice == tag) resultOutbox_.Clear();
        reader_.Clear();
    } else if (step == Step::kComplete || step == Step::kForeign) {
        reader_.Clear();
        SetCommand(22);
        return;
    } else if (step == Step::kNothing && ++counter_ >= Seconds(40)) {
        lost_ = 1;
    }
    if (!resultOutbox_.Empty()) {
        resultSend_ = 1;
        // Sending has its own counter because ReadStep zeroes counter_ whenever the peer's data
        // arrives, which would keep a stuck send from ever timing out.
        switch (SendWith(resultOutbox_, channel_, peer_, &sendCounter_, Seconds(10))) {
        case Sent::kSent: resultSend_ = 2; break;
        case Sent::kTimedOut: lost_ = 1; break;
        default: break;
        }
    }
}

// Returns 1 when the choice is queued, not when it is sent; RunResultChannel sends it and moves
// the send status through 1 to 2. It returns 0 while the channel is not open or an earlier choice
// is still going out.
int SteamMatchingNetwork::SendResultChoice(int32_t choice, int32_t flag, int32_t tag) {
    if (resultChannel_ != 2 || resultSend_ == 1) return 0;
    resultSend_ = 0;
    net::OutPacket p(kResultChoice, 16);
    net::PutU32(&p.bytes[4], static_cast<uint32_t>(choice));
    net::PutU32(&p.bytes[8], static_cast<uint32_t>(flag));
    net::PutU32(&p.bytes[12], static_cast<uint32_t>(tag));
    resultOutbox_.Set(p);
    return 1;
}

// Reports 2 at once, even without an upload, and ignores further calls until the result exchange
// has ended and cleared ranking_. The exchange of records itself is stepped by command 26, which
// FinishRankUpload starts.
void SteamMatchingNetwork::StartRankResult(int upload) {
    if (ranking_ == 2) return;
    if (upload) {
        if (!rankingManager_) rankingManager_ = std::make_unique<SteamRankingManager>(env_.store, env_.scope);
        net::PeerAddress p = peer_;
        // The peer's id falls back to the one recorded at the handshake. The change is made on a
        // copy, so peer_ stays as it was.
        if (p.user == 0) p.user = NetInfo().steamIds[0];
        rankingManager_->SetPeer(p);
        const int local = host_ ? 0 : 1;
        const int32_t code = GetBattleState().matchResult;
        // Either of the two result codes is enough, and so is a single win by the local side: code
        // 3 with one win gives 1, code 3 with none gives 0. The host is side 0 and the joiner side
        // 1.
        const int32_t win = (code == 7 || code == 8 || vs::GetVSModeInfo().GetWins(local) > 0) ? 1 : 0;
        rankingManager_->Start(win);
    }
    ranking_ = 2;
}

void SteamMatchingNetwork::EndResultExchange() {
    if (resultEnd_ == 0 || resultEnd_ == 1) {
        resultEnd_ = 1;
        SetCommand(24);
    }
}

// Ends the exchange without closing the sockets: command 25 stops the voice and sets the status to
// 2 on its first run. It works only from status 0, so it cannot overtake an ending already begun
// by EndResultExchange.
void SteamMatchingNetwork::SkipResultExchange() {
    if (resultEnd_ == 0) {
        resultEnd_ = 1;
        SetCommand(25);
    }
}

void SteamMatchingNetwork::FinishRankUpload() {
    if (statsExchange_ == 0) {
        statsExchange_ = 1;
        SetCommand(26);
    }
}

// Each array needs room for three values, in the order rank, wins, battles; a null one is skipped.
// Without a ranking manager neither is written, so callers should fill in defaults beforehand.
void SteamMatchingNetwork::GetRankResult(int32_t* own3, int32_t* peer3) {
    if (!rankingManager_) return;
    const RankRecord& o = rankingManager_->Own();
    const RankRecord& p = rankingManager_->Peer();
    if (own3) own3[0] = o.rank, own3[1] = o.wins, own3[2] = o.battles;
    if (peer3) peer3[0] = p.rank, peer3[1] = p.wins, peer3[2] = p.battles;
}

IMatchingNetwork* CreateSteamMatchingNetwork() { return new SteamMatchingNetwork(); }

}  // namespace kdcs::match
