// The versus session between the two players of an online match: the
// CONNECT/ACCEPT handshake, keep-alive, the session kind's set-up, the
// lock-step input exchange and the goodbye, on port 10000 of the store's
// peer channels. The session kinds (SyncNetwork.h) supply the set-up.
#pragma once

#include <cstdint>
#include <memory>

#include "app/GameServices.h"
#include "app/PeerAddress.h"
#include "online/NetSocket.h"
#include "online/Packets.h"
#include "store/Store.h"

#include "text/CockpitFont.h"
class GameInputs;
class GameOptions;
class GameState;
class NextRandom;

namespace kdcs {
class KDCSInfo;
}

namespace kdcs::net {

class KDCSNetInfo;

constexpr uint16_t kSessionPort = 10000;

// Pad words of one side: the word of frame n sits in slot n mod 200.
class InputRing {
public:
    static constexpr uint32_t kSize = 200;

    void Clear();
    // Starts with delay zero words waiting to be used.
    void Reset(uint32_t delay);
    // False (the word dropped) when the ring is full.
    bool Push(uint32_t word);
    uint32_t PopForUse();
    uint32_t PopForSend();
    uint32_t PendingUse() const { return (write + kSize - read) % kSize; }
    uint32_t PendingSend() const { return (write + kSize - send) % kSize; }
    uint32_t WordOfFrame(uint32_t n) const { return words[n % kSize]; }

    uint32_t read = 0, write = 0, send = 0;
    uint32_t words[kSize] = {};
};

// What a session reads and writes of the game. A null member stands for the
// game's own (the application's store in scope 0, the game's input records,
// generators, records and cockpit font), so two sessions can share one
// process in tests.
struct NetGameEnv {
    plat::store::StoreBackend* store = nullptr;
    plat::store::Scope scope = 0;
    uint32_t frameRate = 0;  // 0: the application's frame pacer
    GameInputs* inputs = nullptr;
    NextRandom* gameRandom = nullptr;
    uint32_t* drawCounter = nullptr;  // with gameRandom
    NextRandom* battleRandom = nullptr;
    GameState* gameState = nullptr;
    KDCSInfo* modeInfo = nullptr;
    KDCSNetInfo* netInfo = nullptr;
    GameOptions* options = nullptr;
    CockpitFont* font = nullptr;
    bool applicationFont = true;  // without a font, the application's
};

// Counted as the session runs, for tests and benchmarks.
struct NetCounters {
    uint64_t datagramsRead = 0, datagramsDropped = 0, strangerDropped = 0, malformedDropped = 0;
    uint64_t unwantedDropped = 0, queueFullDropped = 0, duplicatesDropped = 0;
    uint64_t inputsRejected = 0, inputsQueued = 0, batchesApplied = 0, batchesSkipped = 0;
    uint64_t resendRequests = 0, resendAnswers = 0, stalls = 0;
    uint64_t packetsSent = 0, bytesSent = 0;
    uint64_t drawChecks = 0, drawMismatches = 0;
    uint32_t maxQueue = 0, maxInputsQueue = 0;
    int32_t failCause = 0;  // the first reason the session failed (FailCause)
};

enum FailCause : int32_t {
    kFailNone = 0, kFailHandshake, kFailIdle, kFailGoodbye, kFailSilence, kFailNoInput, kFailReset, kFailManager,
    kFailResendBeyondRing, kFailRemoteRingFull, kFailBadSetup, kFailBadPlayerInfo, kFailBadDevices, kFailSetupTimeout,
};

class GameNetwork : public INetGameSession {
public:
    static constexpr uint32_t kMaxQueued = 32;
    static constexpr uint32_t kMaxReadsPerFrame = 256;
    static constexpr uint32_t kMaxBatch = 20;
    static constexpr uint32_t kMaxDelay = 30;

    explicit GameNetwork(const NetGameEnv& env = {});
    ~GameNetwork() override;
    GameNetwork(const GameNetwork&) = delete;
    GameNetwork& operator=(const GameNetwork&) = delete;

    // INetGameSession
    void StartHost(int32_t side, uint32_t roundTripMs) override;
    void StartClient(int32_t side, const PeerAddress& host) override;
    void Update() override;
    void SetReady() override { ready_ = 1; }
    void BeginBattleSync() override;
    void ExchangeInput(const CXDInput* device, IJVS* board) override;
    void BeginDisconnect() override;
    int IsConnected() override { return connected_; }
    int IsDisconnected() override { return disconnected_; }
    void ClearDisconnected() override { disconnected_ = 0; }
    int IsSynchronised() override { return synchronised_; }
    int HasRemoteInput() override { return remoteInputAvailable_; }
    int IsSetupDone() override { return setupDone_; }

    // The session kind's part.
    virtual int OnPacket(ReceivedPacket&) { return 1; }
    virtual void UpdateSession() = 0;
    virtual uint16_t GetPort() const { return kSessionPort; }
    virtual void Start(int32_t side) = 0;
    // The session failed and was reset: what the kind held back is given back.
    virtual void OnFailed() {}

    void HandlePacket(ReceivedPacket& record);
    void Reset();
    void RunOnQueue(PacketIterator& it) { it.Run(queue_); }
    void DrawWaitProgress(CockpitFont* font, int32_t counter);

    // D and B for a round trip in milliseconds, capped at 20 and 30.
    static void DelayForRoundTrip(uint32_t roundTripMs, uint32_t* batch, uint32_t* delay);

    // What tests and the probe read.
    int32_t State() const { return state_; }
    int32_t SubState() const { return subState_; }
    uint32_t BatchSize() const { return batch_; }
    uint32_t InputDelay() const { return delay_; }
    bool IsHost() const { return host_ != 0; }
    int32_t LocalDevice() const { return localDevice_; }
    int32_t RemoteDevice() const { return remoteDevice_; }
    const PeerAddress& Peer() const { return peer_; }
    const PacketQueue& Queue() const { return queue_; }
    const PacketQueue& InputsQueue() const { return inputsQueue_; }
    const InputRing& LocalRing() const { return localRing_; }
    const InputRing& RemoteRing() const { return remoteRing_; }
    uint32_t LocalWordsSent() const { return localWordsSent_; }
    uint32_t LastAppliedRemoteFrame() const { return lastApplied_; }
    const NetCounters& Counters() const { return counters_; }
    int32_t SilenceCounter() const { return silence_; }
    int32_t TextCounter() const { return textCounter_; }
    // The words fed this frame (valid after ExchangeInput).
    uint32_t LastLocalWord() const { return lastLocalWord_; }
    uint32_t LastRemoteWord() const { return lastRemoteWord_; }
    uint32_t FrameRate() const;

protected:
    // Sends a packet to the peer on the datagram socket.
    void SendToPeer(const uint8_t* data, uint32_t length);
    void SendHeaderOnly(uint16_t id);
    bool HasDatagram() const { return datagram_ != nullptr; }
    bool IsQueued(uint16_t id);
    void DeleteQueued(uint16_t id);
    void Fail(int32_t cause);
    // The agreed seed in force on both generators, both draw counters 0.
    void SeedGenerators(uint32_t seed);
    void SetDrawCounter(uint32_t value);
    uint32_t DrawCounter() const;
    uint32_t DrawRandom();
    void SeedGameRandom(uint32_t seed);
    void ClearInputGroup(int group);
    void EnableInputGroup(int group, bool on);

    GameInputs& Inputs() const;
    GameState& State_() const;
    KDCSInfo& ModeInfo() const;
    KDCSNetInfo& NetInfo() const;
    GameOptions& Options() const;
    CockpitFont* Font() const;

    NetGameEnv env_;
    PacketQueue queue_;
    PacketQueue inputsQueue_;
    int32_t state_ = 0, stateEntered_ = 0, subState_ = 0, subStateEntered_ = 0;
    int32_t host_ = 0, closing_ = 0, ready_ = 0, readyExchange_ = 0, synchronised_ = 0;
    int32_t remoteInputAvailable_ = 1, setupDone_ = 0, disconnected_ = 0, connected_ = 0;
    int32_t waitCounter_ = 0;
    uint32_t localWordsSent_ = 0;
    int32_t keepAliveCountdown_ = 0, silence_ = 0;
    uint32_t lastApplied_ = 0;
    uint32_t batch_ = 0, delay_ = 0;
    int32_t localDevice_ = 0, remoteDevice_ = 1;
    InputRing localRing_, remoteRing_;
    uint32_t handshakeCounter_ = 0, resendWait_ = 0;
    int32_t firstBatchSeen_ = 0, noInputCounter_ = 0, textCounter_ = 0;
    uint32_t setupFrames_ = 0;
    uint64_t expectedPeer_ = 0;  // the host takes CONNECT only from it (0: anybody)
    PeerAddress peer_, goodbyeAddress_;
    NetCounters counters_;

private:
    void ReceivePacket();
    void RunState(int32_t s);
    void RunClientHandshake();
    void RunHostHandshake();
    void RunClosing();
    void HandleInputs(const ReceivedPacket& record);
    void AnswerResendFrom(uint32_t f);
    void AnswerResendAll();
    void SendInputsBatch(uint32_t first, const uint32_t* words, uint32_t n, uint32_t drawCounter);
    void SendLocalInputs();
    void ApplyRemoteInputs();
    void AskForInputs();
    void NoteDrawCounter(bool local, uint32_t first, uint32_t counter);
    void ReleaseSockets();

    ReceivedPacket scratch_;
    std::unique_ptr<CNextSocketManager> manager_;
    INextSocket* datagram_ = nullptr;
    INextSocket* stream_ = nullptr;
    uint32_t goodbyeSent_ = 0;
    uint8_t goodbye_[kPacketHeaderSize] = {};
    uint32_t lastLocalWord_ = 0, lastRemoteWord_ = 0;
    struct DrawNote {
        uint32_t first = 0, counter = 0;
        bool valid = false;
    };
    DrawNote localDraws_[InputRing::kSize], remoteDraws_[InputRing::kSize];
    CockpitEffect waitEffects_[kCockpitLineChars] = {};
};

}  // namespace kdcs::net
