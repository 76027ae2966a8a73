// The two datagram channels the matching network runs beside its stream:
// lobby voice on port 3000 and the ping probe of found lobbies on port 5000.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/LobbySettings.h"
#include "app/NetInfo.h"
#include "online/MatchPackets.h"
#include "online/NetSocket.h"

namespace kdcs::match {

class LobbyVoiceChannel {
public:
    enum State : int32_t { kClosed = 0, kWaitGreeting = 1, kSendGreeting = 2, kTalking = 3 };

    // Opens a datagram socket on 3000 of the manager and starts voice chat
    // with the peer; only that peer's greetings and voice are taken.
    void Open(net::CNextSocketManager* manager, net::IVoiceChat* voice, uint64_t peer, bool host);
    // Forgets the socket (the manager closes it).
    void Forget();
    void Update(net::IVoiceChat* voice);

    bool IsOpen() const { return open_ != 0; }
    int32_t GetState() const { return state_; }
    struct Counters {
        uint64_t greetingsSent = 0, voiceSent = 0, voiceReceived = 0, strangerDropped = 0, malformedDropped = 0;
    };
    const Counters& Count() const { return counters_; }

private:
    void Send(uint16_t id, uint32_t length, const uint8_t* payload = nullptr, uint32_t count = 0);

    net::INextSocket* socket_ = nullptr;
    int32_t open_ = 0;
    net::PeerAddress peer_;
    uint64_t expected_ = 0;
    int32_t state_ = kClosed;
    int32_t stateChanged_ = 0;
    uint32_t greetingCounter_ = 0;
    PacketReader reader_{kLobbyVoicePort};
    Counters counters_;
};

struct LobbyPingEntry {
    // A probe lost on the way, or its answer, is sent again every
    // kResendFrames frames, at most kMaxSends times a round (then the round
    // goes on without that host's answer); each send
    // carries its number, which the answer echoes, so the round trip is
    // that of the send answered.
    static constexpr int kMaxSends = 8;
    static constexpr int kResendFrames = 15;
    uint32_t sendTime = 0;
    uint32_t sendTimes[kMaxSends] = {};
    int32_t sends = 0;
    int32_t waitFrames = 0;
    int32_t active = 1;
    int32_t answered = 0;
    uint32_t roundTrip = 200;
    uint64_t host = 0;
    int32_t answers = 0;
};

class LobbyPingProbe {
public:
    enum Command : int32_t { kIdle = 0, kSend = 1, kCollect = 2, kAnswer = 3 };

    // Null store: the application's.
    LobbyPingProbe(plat::store::StoreBackend* store = nullptr) : store_(store) {}
    void SetStore(plat::store::StoreBackend* store) { store_ = store; }

    void Reset();
    void Clear();
    void Start(const std::vector<SteamLobbySettings>* list);
    void AnswerMode() { command_ = kAnswer; }
    void Update();

    int32_t ProbeState() const { return probeState_; }
    int32_t GetCommand() const { return command_; }
    uint32_t RoundTrip(int n) const;
    int Rounds() const { return rounds_; }
    uint64_t ProbesSent() const { return probesSent_; }
    uint64_t Answered() const { return answered_; }

private:
    void EnsureSocket();
    void Collect();
    void SendProbe(LobbyPingEntry& e);
    void AnswerProbes();

    plat::store::StoreBackend* store_;
    int32_t command_ = kIdle;
    int32_t lastCommand_ = -1;
    int32_t probeState_ = 0;
    uint8_t token_ = 0;
    std::unique_ptr<net::CNextSocketManager> manager_;
    net::INextSocket* socket_ = nullptr;
    PacketReader reader_{kPingPort};
    const std::vector<SteamLobbySettings>* list_ = nullptr;
    std::vector<LobbyPingEntry> table_;
    int rounds_ = 0;
    uint64_t probesSent_ = 0, answered_ = 0;
};

}  // namespace kdcs::match
