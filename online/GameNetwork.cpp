/*
 * Runs one side of a two-player lock-step match as a state machine that Update advances once per
 * frame. States 1 and 2 are the client's and host's handshakes, 4 is the session, 5 cleans up
 * after a failure, and 6, 9, 11 and 7 say goodbye and close, ending in the idle state 0. Datagrams
 * are checked and then either handled at once or queued for the state code to find. StartHost or
 * StartClient has to come first, and Fail only marks the failure, which a later Update cleans up.
 */
#include "online/GameNetwork.h"

#include <algorithm>
#include <cstring>

#include "app/Application.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "engine/NextDebug.h"
#include "app/WaitText.h"
#include "engine/NextRandom.h"

namespace kdcs::net {

namespace ps = plat::store;

namespace {

// Makes the session's store scope current while it creates sockets (their
// store callbacks register in it) and reads its channels.
class ScopeGuard {
public:
    // Remembers the scope that was current, so guards can nest and early returns still restore it.
    explicit ScopeGuard(ps::Scope scope) : before_(ps::CurrentScope()) { ps::SetCurrentScope(scope); }
    ~ScopeGuard() { ps::SetCurrentScope(before_); }

private:
    ps::Scope before_;
};

}  // namespace

// ---- InputRing ----

void InputRing::Clear() {
    read = write = send = 0;
    std::fill(std::begin(words), std::end(words), 0u);
}

// Places read behind write by the delay, over zeroed words. With a delay of 3, read starts at
// kSize - 3, so the first three PopForUse calls return 0 before the first pushed word appears.
// send stays at 0, so these filler words are not sent.
void InputRing::Reset(uint32_t delay) {
    Clear();
    read = (kSize - delay % kSize) % kSize;
}

bool InputRing::Push(uint32_t word) {
    // One slot stays free, because read == write already means empty: the ring holds at most kSize
    // - 1 words, and the filler words of Reset count among them. A refused word is not stored.
    if ((write + 1) % kSize == read) return false;
    words[write] = word;
    write = (write + 1) % kSize;
    return true;
}

// An empty ring gives 0, which looks the same as a stored word of 0. Use and sending have separate
// positions, so each word can be taken once for either purpose.
uint32_t InputRing::PopForUse() {
    if (read == write) return 0;
    const uint32_t w = words[read];
    read = (read + 1) % kSize;
    return w;
}

uint32_t InputRing::PopForSend() {
    if (send == write) return 0;
    const uint32_t w = words[send];
    send = (send + 1) % kSize;
    return w;
}

// ---- Environment ----

GameInputs& GameNetwork::Inputs() const { return env_.inputs ? *env_.inputs : GetGameInputs(); }
GameState& GameNetwork::State_() const { return env_.gameState ? *env_.gameState : GetGameState(); }
KDCSInfo& GameNetwork::ModeInfo() const { return env_.modeInfo ? *env_.modeInfo : GetKDCSInfo(); }
KDCSNetInfo& GameNetwork::NetInfo() const { return env_.netInfo ? *env_.netInfo : GetNetInfo(); }
GameOptions& GameNetwork::Options() const { return env_.options ? *env_.options : GetGameOptions(); }
CockpitFont* GameNetwork::Font() const {
    if (env_.font) return env_.font;
    return env_.applicationFont ? GetApplication()->GetCockpitFont() : nullptr;
}

// The result is never 0: a limiter that reports 0 counts as 60, so the timeouts computed from it
// keep a real length.
uint32_t GameNetwork::FrameRate() const {
    if (env_.frameRate) return env_.frameRate;
    const uint32_t r = GetApplication()->GetFrameLimiter()->GetFps();
    return r ? r : 60;
}

// The environment's counter is used only together with its own generator; with just one of the two
// set, the global counter applies. SetDrawCounter makes the same choice, so reads and writes meet
// the same counter.
uint32_t GameNetwork::DrawCounter() const {
    return env_.gameRandom && env_.drawCounter ? *env_.drawCounter : GetRandomDrawCounter();
}

void GameNetwork::SetDrawCounter(uint32_t value) {
    if (env_.gameRandom && env_.drawCounter)
        *env_.drawCounter = value;
    else
        SetRandomDrawCounter(value);
}

// Every draw made here is counted, so the counter tells how many numbers were taken since
// SeedGenerators set it to 0.
uint32_t GameNetwork::DrawRandom() {
    SetDrawCounter(DrawCounter() + 1);
    return env_.gameRandom ? env_.gameRandom->UInt32() : RandomUInt32();
}

void GameNetwork::SeedGameRandom(uint32_t seed) {
    if (env_.gameRandom)
        env_.gameRandom->Seed(seed);
    else
        RandomSeed(seed);
}

// Both generators get the same seed and the draw count restarts with them; seeding one alone would
// leave the count and the sequence out of step.
void GameNetwork::SeedGenerators(uint32_t seed) {
    SeedGameRandom(seed);
    SetDrawCounter(0);
    (env_.battleRandom ? *env_.battleRandom : BattleRandom()).Seed(seed);
}

void GameNetwork::ClearInputGroup(int group) {
    for (int s = 0; s < GameInputs::kSlots; ++s) Inputs().Record(group, s).Clear();
}

void GameNetwork::EnableInputGroup(int group, bool on) { Inputs().groupDisabled[group] = on ? 0 : 1; }

// ---- Life ----

GameNetwork::GameNetwork(const NetGameEnv& env) : env_(env) {
    // HandlePacket stops adding at kMaxQueued, so its additions do not make the queue reallocate.
    queue_.reserve(kMaxQueued + 1);
    inputsQueue_.reserve(InputRing::kSize / 2 + 2);
    Reset();
}

// Releasing sockets needs the session's store scope, as creating them does.
GameNetwork::~GameNetwork() {
    ScopeGuard scope(env_.scope);
    Reset();
}

// The manager keeps the sockets, so they are released and the pointers cleared before it is
// destroyed. Calling this with nothing open is harmless.
void GameNetwork::ReleaseSockets() {
    if (datagram_) datagram_->Release();
    if (stream_) stream_->Release();
    datagram_ = stream_ = nullptr;
    manager_.reset();
}

// Returns to the idle state 0 and drops sockets, queues and rings. The statistics in counters_ and
// the expectedPeer_ filter are left as they are. remoteInputAvailable_ restarts at 1, meaning not
// stalled.
void GameNetwork::Reset() {
    ReleaseSockets();
    queue_.clear();
    inputsQueue_.clear();
    localRing_.Clear();
    remoteRing_.Clear();
    connected_ = 0;
    state_ = stateEntered_ = subState_ = subStateEntered_ = 0;
    host_ = closing_ = ready_ = readyExchange_ = synchronised_ = 0;
    remoteInputAvailable_ = 1;
    setupDone_ = disconnected_ = 0;
    waitCounter_ = 0;
    localWordsSent_ = 0;
    keepAliveCountdown_ = silence_ = 0;
    lastApplied_ = 0;
    batch_ = delay_ = 0;
    localDevice_ = 0;
    remoteDevice_ = 1;
    handshakeCounter_ = resendWait_ = 0;
    firstBatchSeen_ = noInputCounter_ = textCounter_ = 0;
    setupFrames_ = 0;
    goodbyeSent_ = 0;
    peer_ = goodbyeAddress_ = PeerAddress{};
    for (DrawNote& n : localDraws_) n = DrawNote{};
    for (DrawNote& n : remoteDraws_) n = DrawNote{};
}

// The first cause is kept, since later failures are often only its consequences. The clean-up
// waits for RunState to be called with state 5.
void GameNetwork::Fail(int32_t cause) {
    if (counters_.failCause == kFailNone) {
        counters_.failCause = cause;
        NextDebug::Printf("kd10: the game network fails in state %d: cause %d\n", state_, cause);
    }
    state_ = 5;
}

void GameNetwork::DelayForRoundTrip(uint32_t roundTripMs, uint32_t* batch, uint32_t* delay) {
    // The round trip in steps of 16 ms. Below 32 ms the result is batch 2 and delay 3; 50 ms gives
    // q = 3, batch 3 and delay 4; 100 ms gives q = 6, batch 6 and delay 9; 480 ms gives 30 and 45,
    // capped to 20 and 30. The delay stays longer than the batch throughout.
    const uint32_t q = roundTripMs / 16;
    if (q <= 1) {
        *batch = 2;
        *delay = 3;
        return;
    }
    *batch = q;
    *delay = q <= 4 ? q + 1 : q + q / 2;
    // A batch carries at most 20 words; a longer delay than 30 frames only
    // fills the rings.
    *batch = std::min(*batch, kMaxBatch);
    *delay = std::min(*delay, kMaxDelay);
}

void GameNetwork::StartHost(int32_t side, uint32_t roundTripMs) {
    ScopeGuard scope(env_.scope);
    // Has to come before the assignments below, because it clears the batch, the delay and the
    // host flag.
    Reset();
    manager_ = CreateSteamSocketManager(env_.store ? env_.store : GetApplicationStore());
    datagram_ = manager_->Open(true, GetPort());
    host_ = 1;
    DelayForRoundTrip(roundTripMs, &batch_, &delay_);
    // Until a peer is known, ReceivePacket drops datagrams from other users; 0 lets anyone in.
    expectedPeer_ = NetInfo().peer.user;
    Start(side);
    handshakeCounter_ = 0;
    // Start may already have failed; overwriting state 5 would lose that failure.
    if (state_ != 5) state_ = 2;
}

void GameNetwork::StartClient(int32_t side, const PeerAddress& host) {
    ScopeGuard scope(env_.scope);
    Reset();
    manager_ = CreateSteamSocketManager(env_.store ? env_.store : GetApplicationStore());
    datagram_ = manager_->Open(false, GetPort());
    peer_ = host;
    // The port passed in by the caller is replaced with the session's own.
    peer_.port = GetPort();
    // The client hears nobody but its host from now on.
    if (datagram_) datagram_->SetAddress(peer_);
    host_ = 0;
    Start(side);
    handshakeCounter_ = 0;
    if (state_ != 5) state_ = 1;
}

void GameNetwork::BeginDisconnect() {
    // Acts once per connection, so a BYE that arrives during this side's own goodbye does not
    // restart it.
    if (!connected_ || closing_) return;
    state_ = 6;
    closing_ = 1;
    waitCounter_ = 0;
}

// ---- Sending ----

void GameNetwork::SendToPeer(const uint8_t* data, uint32_t length) {
    // A host has no peer before its handshake, so anything sent until then is silently dropped.
    // Only complete sends are counted.
    if (!datagram_ || peer_.user == 0) return;
    if (datagram_->SendTo(data, length, peer_) == length) {
        ++counters_.packetsSent;
        counters_.bytesSent += length;
    }
}

void GameNetwork::SendHeaderOnly(uint16_t id) {
    uint8_t p[kPacketHeaderSize];
    // The first two bytes hold the length of the whole packet, header included, and the next two
    // the id. ReceivePacket compares that length with the datagram's size.
    PutU16(p, kPacketHeaderSize);
    PutU16(p + 2, id);
    SendToPeer(p, kPacketHeaderSize);
}

bool GameNetwork::IsQueued(uint16_t id) {
    SearchPacketID s(id);
    RunOnQueue(s);
    return s.found != nullptr;
}

void GameNetwork::DeleteQueued(uint16_t id) {
    DeletePacketID d(id);
    RunOnQueue(d);
}

// ---- Receiving ----

void GameNetwork::ReceivePacket() {
    ReceivedPacket& r = scratch_;
    r.from = PeerAddress{};
    const uint32_t n = datagram_->RecvFrom(r.data.data(), kMaxPacket, &r.from);
    if (n == 0) return;
    ++counters_.datagramsRead;
    if (n < kPacketHeaderSize || n > kMaxPacket || GetU16(r.data.data()) != n) {
        ++counters_.malformedDropped;
        return;
    }
    // Once the peer is known nobody else is heard.
    const bool peerKnown = connected_ || peer_.user != 0;
    if ((peerKnown && !IsSamePeer(r.from, peer_)) || (!peerKnown && expectedPeer_ && r.from.user != expectedPeer_)) {
        ++counters_.strangerDropped;
        return;
    }
    // scratch_ is reused for each datagram; clearing the tail keeps bytes of an earlier, longer
    // one from being read as part of this one.
    std::memset(r.data.data() + n, 0, kMaxPacket - n);
    r.size = n;
    HandlePacket(r);
}

// Decides whether a packet is queued for the state code. Keep-alives, inputs and resend requests
// are dealt with on the spot; the others are queued at most once per id, so a repeated packet
// cannot fill the queue.
void GameNetwork::HandlePacket(ReceivedPacket& r) {
    const uint16_t id = r.Id();
    bool queue = false;
    switch (id) {
        case kPacketConnect:
            if (!host_ || r.size != kPacketHeaderSize) break;
            if (connected_) {
                // A client whose ACCEPT was lost asks again; once lock-step
                // runs (or the goodbye began) a CONNECT is the peer's next
                // session, which must not take this one for its host.
                if (IsSamePeer(r.from, peer_) && !synchronised_ && !closing_) SendHeaderOnly(kPacketAccept);
                break;
            }
            queue = !IsQueued(kPacketConnect);
            break;
        case kPacketAccept:
            // Only a client still waiting for its host wants this; a repeated ACCEPT after the
            // handshake is dropped.
            queue = !host_ && !connected_ && r.size == kPacketHeaderSize && !IsQueued(kPacketAccept);
            break;
        case kPacketKeepAlive:
            if (connected_) silence_ = 0;
            break;
        case kPacketInputs:
            HandleInputs(r);
            break;
        case kPacketResendFrom:
            if (r.size == kResendFromSize && synchronised_) AnswerResendFrom(GetU32(&r.data[4]));
            break;
        case kPacketResendAll:
            if (r.size == kPacketHeaderSize && synchronised_) AnswerResendAll();
            break;
        case kPacketBye:
            if (r.size != kPacketHeaderSize) break;
            // Before the handshake a BYE is the previous session's, late:
            // answering it would end the peer's new session, so it is dropped.
            if (connected_) {
                BeginDisconnect();
                queue = !IsQueued(kPacketBye);
            }
            break;
        default:
            // OnPacket comes before the duplicate check, so it also sees repeats of a packet that
            // is already queued.
            queue = id < kFirstUnqueuedId && OnPacket(r) != 0 && !IsQueued(id);
            break;
    }
    if (!queue) {
        // These four kinds are not meant for the queue, so they do not count as unwanted.
        if (id != kPacketKeepAlive && id != kPacketInputs && id != kPacketResendFrom && id != kPacketResendAll)
            ++counters_.unwantedDropped;
        return;
    }
    // When the queue is full the newest packet is dropped and the waiting ones stay.
    if (queue_.size() >= kMaxQueued) {
        ++counters_.queueFullDropped;
        return;
    }
    queue_.push_back(r);
    counters_.maxQueue = std::max(counters_.maxQueue, static_cast<uint32_t>(queue_.size()));
}

// ---- The frame ----

void GameNetwork::Update() {
    ScopeGuard scope(env_.scope);
    // The state at the start of the frame decides what runs below, and it is also what the entered
    // flags are compared with.
    const int32_t s0 = state_, ss0 = subState_;
    if (datagram_ && datagram_->IsReset() && connected_) {
        // A peer that vanishes while this side says goodbye ends the
        // goodbye, not the match as a failure.
        if (closing_ && (state_ == 9 || state_ == 11 || state_ == 6))
            state_ = 7;
        else
            Fail(kFailReset);
    }
    if (datagram_) {
        // The read limit keeps a flood of datagrams from holding up the frame. datagram_ is tested
        // again each time because handling a packet may release it.
        for (uint32_t i = 0; i < kMaxReadsPerFrame && datagram_ && datagram_->IsReadable(); ++i) ReceivePacket();
    }
    RunState(s0);
    // RunState may have called Reset, which destroys the manager.
    if (manager_) {
        manager_->Update();
        if (manager_ && manager_->HasError()) Fail(kFailManager);
    }
    if (connected_) {
        // Sends on the first connected frame and then on every 11th, as the countdown runs from 10
        // to 0 in between.
        if (keepAliveCountdown_ <= 0) {
            SendHeaderOnly(kPacketKeepAlive);
            keepAliveCountdown_ = 10;
        } else {
            --keepAliveCountdown_;
        }
        // A keep-alive sets silence_ back to 0; the 501st frame in a row without that fails, about
        // 8 seconds at 60 frames per second.
        if (++silence_ > 500) Fail(kFailSilence);
    }
    // Set at the end of the frame, so a state sees stateEntered_ as true on its first run in the
    // next Update and can do its one-time work then.
    stateEntered_ = s0 != state_;
    subStateEntered_ = ss0 != subState_;
    if (synchronised_) {
        // Comes after the reads and the session update, so it works with what this frame brought
        // in. A stall is tolerated until 501 frames in a row have no remote input.
        ApplyRemoteInputs();
        if (remoteInputAvailable_) {
            noInputCounter_ = 0;
        } else {
            ++counters_.stalls;
            if (++noInputCounter_ > 500) Fail(kFailNoInput);
        }
    }
}

void GameNetwork::RunState(int32_t s) {
    const uint32_t T = FrameRate();
    switch (s) {
        case 0:
            // At 60 frames per second the 1201st idle frame fails.
            if (++handshakeCounter_ > T * 20) Fail(kFailIdle);
            break;
        case 1:
            RunClientHandshake();
            DrawWaitProgress(Font(), static_cast<int32_t>(handshakeCounter_));
            break;
        case 2:
            RunHostHandshake();
            DrawWaitProgress(Font(), static_cast<int32_t>(handshakeCounter_));
            break;
        case 3:
            state_ = 4;
            break;
        case 4:
            UpdateSession();
            // A set-up that never completes while keep-alives flow ends here.
            if (!synchronised_ && ++setupFrames_ > T * 30) Fail(kFailSetupTimeout);
            break;
        case 5: {
            const int32_t cause = counters_.failCause;
            // The cause is carried across Reset, and disconnected_ is set after it because Reset
            // clears that flag. OnFailed comes last, so it finds the idle state with the cause
            // still readable.
            Reset();
            counters_.failCause = cause;
            disconnected_ = 1;
            state_ = 0;
            OnFailed();
            break;
        }
        case 6:
            state_ = 9;
            break;
        case 7:
            RunClosing();
            break;
        case 9:
            // A stream left from the session is released before a new one is opened to the peer's
            // session port. Without a manager there is no stream, and the wait below ends in a
            // failure after 10 seconds.
            if (stateEntered_) {
                goodbyeAddress_ = peer_;
                goodbyeAddress_.port = kSessionPort;
                if (stream_) stream_->Release();
                stream_ = manager_ ? manager_->Connect(goodbyeAddress_) : nullptr;
                waitCounter_ = 0;
            }
            if (stream_ && stream_->IsConnected()) {
                state_ = 11;
            } else if (++waitCounter_ > static_cast<int32_t>(T * 10)) {
                Fail(kFailGoodbye);
            }
            DrawWaitProgress(Font(), waitCounter_);
            break;
        case 11:
            if (stateEntered_) {
                waitCounter_ = 0;
                PutU16(goodbye_, kPacketHeaderSize);
                PutU16(goodbye_ + 2, kPacketBye);
                goodbyeSent_ = 0;
            }
            if (stream_ && stream_->IsConnected()) {
                if (goodbyeSent_ < kPacketHeaderSize) {
                    // A stream may take only part of the packet. If it accepts 2 bytes, the next
                    // frame continues at byte 2, and state 7 follows once the whole header is out.
                    goodbyeSent_ += stream_->SendTo(goodbye_ + goodbyeSent_, kPacketHeaderSize - goodbyeSent_,
                                                    goodbyeAddress_);
                    waitCounter_ = 0;
                } else {
                    state_ = 7;
                    waitCounter_ = 0;
                }
            } else if (++waitCounter_ > static_cast<int32_t>(T * 10)) {
                Fail(kFailGoodbye);
            }
            DrawWaitProgress(Font(), waitCounter_);
            break;
        default:
            break;
    }
}

void GameNetwork::RunClientHandshake() {
    // Sends CONNECT on the first frame and every 20th after it, since either the request or its
    // answer can get lost.
    if (waitCounter_ % 20 == 0) SendHeaderOnly(kPacketConnect);
    ++waitCounter_;
    if (IsQueued(kPacketAccept)) {
        DeleteQueued(kPacketAccept);
        waitCounter_ = 0;
        connected_ = 1;
        silence_ = 0;
        state_ = 3;
        return;
    }
    // At 60 frames per second the client gives up on the 601st frame without an ACCEPT.
    if (++handshakeCounter_ > FrameRate() * 10) Fail(kFailHandshake);
}

void GameNetwork::RunHostHandshake() {
    SearchPacketID s(kPacketConnect);
    RunOnQueue(s);
    if (s.found) {
        // The sender is copied before the deletions below touch the queue, and before the ACCEPT,
        // because SendToPeer drops everything while the peer is unknown.
        peer_ = s.found->from;
        peer_.port = GetPort();
        if (datagram_) datagram_->SetAddress(peer_);
        SendHeaderOnly(kPacketAccept);
        // Whatever strangers left in the queue before the handshake goes.
        DeletePacketExceptHost others(peer_, true);
        RunOnQueue(others);
        DeleteQueued(kPacketConnect);
        connected_ = 1;
        silence_ = 0;
        state_ = 3;
        return;
    }
    if (++handshakeCounter_ > FrameRate() * 10) Fail(kFailHandshake);
}

// On entry it cuts the session off and asks the manager to close everything; later frames only
// wait until it is no longer busy, while Update keeps driving it. Then Reset leads back to state 0
// with the fail cause kept and, unlike after a failure, disconnected_ at 0.
void GameNetwork::RunClosing() {
    if (stateEntered_) {
        synchronised_ = 0;
        remoteInputAvailable_ = 1;
        // Stops the keep-alives and the silence timeout, which would otherwise go on during the
        // close.
        connected_ = 0;
        datagram_ = stream_ = nullptr;  // the manager keeps them until they close
        if (manager_) {
            manager_->CloseAll();
            manager_->StopListeningAll();
        }
    }
    if (!manager_ || !manager_->IsBusy()) {
        const int32_t cause = counters_.failCause;
        Reset();
        counters_.failCause = cause;
        state_ = 0;
    }
}

void GameNetwork::DrawWaitProgress(CockpitFont* font, int32_t counter) {
    // The text stays hidden for the first 5 seconds, so short waits show nothing: at 60 frames per
    // second a counter of 299 draws nothing and 300 does.
    if (!font || counter < static_cast<int32_t>(FrameRate() * 5)) return;
    const char* text = ::AsciiOrEmpty(::GetAsciiMessage(265));
    const int32_t length = static_cast<int32_t>(CockpitCharCount(text));
    // Advances only on frames that draw, so the text effect does not run while the text is hidden.
    AdvanceWaitText(&textCounter_, length);
    FillWaitTextEffects(textCounter_, length, waitEffects_, kCockpitLineChars);
    // Right-aligned near the bottom right of the 1280 x 768 render size.
    font->DrawTextRight(text, 1280 - 100, 768 - 190, 0xFFFFFFFFu, waitEffects_);
}

}  // namespace kdcs::net
