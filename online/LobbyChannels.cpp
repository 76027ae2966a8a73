/*
 * Runs two small lobby protocols over peer sockets, both driven by repeated Update calls. The
 * voice channel first settles who is talking through a greeting and its answer, then passes
 * captured voice out and received voice in. The ping probe sends numbered packets to the hosts of
 * a lobby list, times the echoes and keeps a round trip for each list position; under another
 * command it echoes the probes of others. A measurement takes two rounds, told apart by a token,
 * and the second rebuilds the table.
 */
#include "online/LobbyChannels.h"

#include <cstring>

#include "app/Application.h"
#include "platform/os.h"

namespace kdcs::match {

// ---- Voice ----

void LobbyVoiceChannel::Open(net::CNextSocketManager* manager, net::IVoiceChat* voice, uint64_t peer, bool host) {
    // If the manager or the socket is missing, the channel's fields other than socket_ stay as
    // they were. A host does not know its peer's address yet and learns it from the greeting; a
    // client fills it in at once, because it speaks first.
    if (!manager) return;
    socket_ = manager->Open(host, kLobbyVoicePort);
    if (!socket_) return;
    open_ = 1;
    expected_ = peer;
    if (voice) voice->Start(peer);
    greetingCounter_ = 0;
    peer_ = net::PeerAddress{};
    if (host) {
        state_ = kWaitGreeting;
    } else {
        peer_.user = peer;
        peer_.port = kLobbyVoicePort;
        state_ = kSendGreeting;
    }
}

// Drops the pointer without releasing the socket, unlike LobbyPingProbe::Clear. Update then
// returns at once until the next Open.
void LobbyVoiceChannel::Forget() {
    socket_ = nullptr;
    open_ = 0;
    state_ = kClosed;
}

// length is the size of the whole packet, while count is only the payload part. The packet must
// have room for 6 + count bytes, since the copy does not check it.
void LobbyVoiceChannel::Send(uint16_t id, uint32_t length, const uint8_t* payload, uint32_t count) {
    net::OutPacket p(id, static_cast<uint16_t>(length));
    if (payload && count) {
        net::PutU16(&p.bytes[4], static_cast<uint16_t>(count));
        std::memcpy(&p.bytes[6], payload, count);
    }
    if (socket_) socket_->SendTo(p.bytes.data(), p.length, peer_);
}

void LobbyVoiceChannel::Update(net::IVoiceChat* voice) {
    if (!open_ || !socket_) return;
    // Taken after Open may have set the state, so stateChanged_ reports only changes made by
    // packets within this call.
    const int32_t before = state_;
    uint8_t data[net::kMaxPacket];
    // The bound keeps a flood of datagrams from holding up the frame; what remains is read at the
    // next Update.
    for (int guard = 0; guard < 300 && socket_->IsReadable(); ++guard) {
        net::PeerAddress from;
        const uint32_t n = socket_->RecvFrom(data, sizeof data, &from);
        if (n == 0) break;
        // An expected_ of 0 accepts a datagram from any user.
        if (expected_ != 0 && from.user != expected_) {
            ++counters_.strangerDropped;
            continue;
        }
        if (reader_.Take(data, n, from.user) != PacketReader::Step::kComplete) {
            ++counters_.malformedDropped;
            continue;
        }
        switch (reader_.Id()) {
        // A greeting is answered even when already talking. If the answer is lost, the client's
        // next greeting brings another one.
        case kGreeting:
            state_ = kTalking;
            peer_.user = from.user;
            peer_.port = kLobbyVoicePort;
            Send(kGreetingAnswer, 4);
            break;
        case kGreetingAnswer:
            state_ = kTalking;
            greetingCounter_ = 0;
            break;
        case kVoice:
            ++counters_.voiceReceived;
            if (voice) voice->ReceivePacket(net::GetU16(&data[4]), &data[6]);
            break;
        default: break;
        }
    }
    if (state_ == kSendGreeting) {
        // The counter starts at 0, so the first greeting goes out on the first Update and repeats
        // follow every 120 calls until the state changes.
        if (greetingCounter_ % 120 == 0) {
            Send(kGreeting, 4);
            ++counters_.greetingsSent;
        }
        ++greetingCounter_;
    } else if (state_ == kTalking && voice && voice->Poll()) {
        uint8_t captured[net::kVoicePayload];
        const uint32_t n = voice->TakeCaptured(captured, sizeof captured);
        // The packet has the same length however much was captured; count tells the receiver how
        // many payload bytes are real.
        Send(kVoice, net::kVoiceSize, captured, n);
        ++counters_.voiceSent;
    }
    stateChanged_ = state_ != before ? 1 : 0;
}

// ---- Ping probe ----

void LobbyPingProbe::Reset() {
    command_ = kIdle;
    lastCommand_ = -1;
    probeState_ = 0;
    token_ = 0;
    reader_.Clear();
    list_ = nullptr;
    table_.clear();
    rounds_ = 0;
}

void LobbyPingProbe::Clear() {
    Reset();
    // The socket goes before the manager that opened it.
    if (socket_) socket_->Release();
    socket_ = nullptr;
    manager_.reset();
}

// Keeps the pointer, not a copy: the list must stay alive and unchanged through both rounds, as
// each reads it anew. Collect works only while probeState_ is 1 and Update raises it only from 0,
// so after a finished run Reset must come before Start.
void LobbyPingProbe::Start(const std::vector<SteamLobbySettings>* list) {
    list_ = list;
    command_ = kSend;
}

uint32_t LobbyPingProbe::RoundTrip(int n) const {
    // n is the position in the list given to Start. A negative or too large n gives 200, and the
    // sign is tested before the cast.
    return n >= 0 && static_cast<size_t>(n) < table_.size() ? table_[n].roundTrip : 200;
}

void LobbyPingProbe::EnsureSocket() {
    if (!manager_) manager_ = net::CreateSteamSocketManager(store_ ? store_ : GetApplicationStore());
    if (!socket_) {
        socket_ = manager_->Open(false, kPingPort);
        manager_->Listen(kPingPort);
    }
}

void LobbyPingProbe::Update() {
    const bool entry = command_ != lastCommand_;
    lastCommand_ = command_;
    switch (command_) {
    case kSend:
        EnsureSocket();
        if (list_ && socket_) {
            // The table is rebuilt in list order, so the second round's figures replace those of
            // the first.
            table_.clear();
            for (const SteamLobbySettings& s : *list_) {
                LobbyPingEntry e;
                e.host = s.steamId;
                SendProbe(e);
                table_.push_back(e);
            }
            ++rounds_;
        }
        command_ = kCollect;
        break;
    case kCollect:
        if (entry) {
            EnsureSocket();
            if (probeState_ == 0) probeState_ = 1;
        }
        Collect();
        break;
    case kAnswer:
        if (entry) EnsureSocket();
        AnswerProbes();
        break;
    default: break;
    }
    if (manager_) manager_->Update();
}

// The packet carries the index of this send and sendTimes keeps its time under the same index. The
// caller must make sure that e.sends is still below kMaxSends.
void LobbyPingProbe::SendProbe(LobbyPingEntry& e) {
    net::OutPacket p(kPingProbe, 6);
    p.bytes[4] = token_;
    p.bytes[5] = static_cast<uint8_t>(e.sends);
    net::PeerAddress to;
    to.port = kPingPort;
    to.user = e.host;
    socket_->SendTo(p.bytes.data(), p.length, to);
    ++probesSent_;
    e.sendTime = plat::NowMs();
    e.sendTimes[e.sends++] = e.sendTime;
    e.waitFrames = 0;
}

void LobbyPingProbe::Collect() {
    int reads = 0;
    uint8_t data[net::kMaxPacket];
    while (socket_ && probeState_ == 1 && socket_->IsReadable()) {
        if (++reads > 300) {
            probeState_ = 2;
            break;
        }
        net::PeerAddress from;
        const uint32_t n = socket_->RecvFrom(data, sizeof data, &from);
        if (n == 0) break;
        if (reader_.Take(data, n, from.user) != PacketReader::Step::kComplete || reader_.Id() != kPingProbe) continue;
        // Echoes of the first round carry token 0 and are dropped once the second runs with token
        // 2.
        if (data[4] != token_) continue;
        const uint32_t now = plat::NowMs();
        // The echoed index picks the matching send: with sends at 1000 and 1500 ms, an echo of
        // index 1 at 1540 gives 40 ms, not 540. There is no break, so a host listed twice has both
        // entries filled.
        for (LobbyPingEntry& e : table_)
            if (e.host == from.user && !e.answered && data[5] < e.sends) {
                e.roundTrip = now - e.sendTimes[data[5]];
                e.sendTime = now;
                e.answered = 1;
                ++e.answers;
                ++answered_;
            }
    }
    if (table_.empty() || probeState_ != 1) return;
    bool waiting = false;
    // An unanswered entry is probed again after kResendFrames calls, and SendProbe restarts its
    // wait. The last send gets the same wait before the entry stops holding up the round.
    for (LobbyPingEntry& e : table_) {
        if (e.answered) continue;
        // A host that answered none of the sends keeps the default round
        // trip: the round does not wait for it.
        if (++e.waitFrames < LobbyPingEntry::kResendFrames) waiting = true;
        else if (e.sends < LobbyPingEntry::kMaxSends) SendProbe(e), waiting = true;
    }
    if (waiting) return;
    // Token 0 marks the first round and leads to a second one with token 2. After that the token
    // returns to 0 and the command goes idle.
    if (token_ == 0) {
        token_ = 2;
        probeState_ = 1;
        command_ = kSend;
        for (LobbyPingEntry& e : table_) e.answered = 0;
    } else {
        probeState_ = 2;
        token_ = 0;
        command_ = kIdle;
    }
    lastCommand_ = -1;
}

// Sends the token and send index back unchanged, as the asker needs both to match the echo to its
// round and send time. The reply goes to kPingPort, whatever port the probe came from.
void LobbyPingProbe::AnswerProbes() {
    uint8_t data[net::kMaxPacket];
    for (int reads = 0; socket_ && reads < 300 && socket_->IsReadable(); ++reads) {
        net::PeerAddress from;
        const uint32_t n = socket_->RecvFrom(data, sizeof data, &from);
        if (n == 0) break;
        if (reader_.Take(data, n, from.user) != PacketReader::Step::kComplete || reader_.Id() != kPingProbe) continue;
        net::OutPacket p(kPingProbe, 6);
        p.bytes[4] = data[4];
        p.bytes[5] = data[5];
        net::PeerAddress to;
        to.port = kPingPort;
        to.user = from.user;
        socket_->SendTo(p.bytes.data(), p.length, to);
    }
}

}  // namespace kdcs::match
