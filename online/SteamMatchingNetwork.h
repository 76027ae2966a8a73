// Lobby matching: a host makes a two-member lobby and waits; a joiner
// searches, enters one and asks on stream port 1000; on agreement both sides
// close their matching sockets and leave the peer in the network-play info.
// The same object runs the lobby voice and ping channels, the after-battle
// result channel and the ranking upload. Operations record a request;
// Update, once a frame, advances it without blocking.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/LobbySettings.h"
#include "app/NetInfo.h"
#include "online/LobbyChannels.h"
#include "online/MatchPackets.h"
#include "online/NetSocket.h"
#include "online/SteamRankingManager.h"
#include "store/Store.h"

namespace kdcs {
class KDCSInfo;
}

namespace kdcs::match {

// What the network reads and writes of the game; null members stand for the
// game's own (the application's store in scope 0, its frame pacer, the
// network-play info and its voice, the mode info), so two sides can share a
// process in tests.
struct MatchEnv {
    plat::store::StoreBackend* store = nullptr;
    plat::store::Scope scope = 0;
    uint32_t frameRate = 0;
    net::KDCSNetInfo* netInfo = nullptr;
    net::IVoiceChat* voice = nullptr;
    KDCSInfo* modeInfo = nullptr;
};

constexpr uint64_t kNoLobby = ~0ull;

class SteamMatchingNetwork final : public IMatchingNetwork {
public:
    explicit SteamMatchingNetwork(const MatchEnv& env = {});
    ~SteamMatchingNetwork() override;
    SteamMatchingNetwork(const SteamMatchingNetwork&) = delete;
    SteamMatchingNetwork& operator=(const SteamMatchingNetwork&) = delete;

    void LeaveLobby() override;
    void ResetMatching() override;
    void StartMatching() override;
    int CreateLobby(const SteamLobbySettings* settings) override;
    void SearchLobbies(const SteamLobbySettings* query) override;
    void JoinInvitedLobby() override;
    void WaitForJoiner() override;
    int GetLobbyList(std::vector<SteamLobbySettings>* out) override;
    void JoinLobby(int index, const SteamLobbySettings* settings, void* tag) override;
    const SteamLobbySettings* GetJoinerInfo() override { return &opponent_; }
    void OpenResultChannel() override;
    int SendResultChoice(int32_t choice, int32_t flag, int32_t tag) override;
    void StartRankResult(int upload) override;
    void EndResultExchange() override;
    void SkipResultExchange() override;
    void FinishRankUpload() override;
    void GetRankResult(int32_t* own3, int32_t* peer3) override;
    void RegisterLocalData() override {}
    int GetStartStatus() override { return start_; }
    int GetCreateStatus() override { return create_; }
    int GetSearchStatus() override { return search_; }
    int GetJoinerStatus() override { return joiner_; }
    int GetJoinStatus() override { return join_; }
    int GetResultChannelStatus() override { return resultChannel_; }
    int GetResultSendStatus() override { return resultSend_; }
    int GetRankResultStatus() override { return ranking_; }
    int GetResultEndStatus() override { return resultEnd_; }
    int GetRankUploadStatus() override { return statsExchange_; }
    int GetRegisterStatus() override { return 0; }
    int GetHostInfoStatus() override { return hostInfo_; }
    int GetPeerResultFlag() override { return peerResultFlag_; }
    int GetPeerResultChoice() override { return peerResultChoice_; }
    int IsIdle() override { return active_; }
    int IsConnectionLost() override { return lost_; }
    void GetHostSettings(SteamLobbySettings* out) override;
    int GetLobbyPing(int index) override { return static_cast<int>(probe_.RoundTrip(index)); }
    void Update() override;

    // For tests, tools and benchmarks.
    int32_t Command() const { return command_; }
    bool IsHost() const { return host_ != 0; }
    uint64_t LobbyId() const { return lobbyId_; }
    const net::PeerAddress& Peer() const { return peer_; }
    const LobbyVoiceChannel& VoiceChannel() const { return voiceChannel_; }
    const LobbyPingProbe& Probe() const { return probe_; }
    const SteamRankingManager* Ranking() const { return rankingManager_.get(); }
    int32_t JoinerPing() const { return joinerPing_; }
    // A socket of the matching stream or voice still open or closing.
    bool SocketsBusy() { return manager_ && manager_->IsBusy(); }
    struct Counters {
        uint64_t packetsSent = 0, packetsRead = 0, foreignPackets = 0, choicesReceived = 0;
    };
    const Counters& Count() const { return counters_; }

private:
    plat::store::StoreBackend* Store() const;
    plat::store::IMatchmaking* Matchmaking() const;
    uint64_t OwnId() const;
    net::KDCSNetInfo& NetInfo() const;
    net::IVoiceChat* Voice() const;
    KDCSInfo& ModeInfo() const;
    uint32_t Seconds(uint32_t s) const;
    void SetCommand(int32_t c) { command_ = c; }

    void RunCommand(bool entry);
    void ReleaseSockets();
    void ForgetSockets();
    void CloseEverything();
    void ClearAll();
    PacketReader::Step ReadStep();
    // A command that sends starts its counter and reader afresh.
    void BeginSend();
    // Sends the outbox on the channel and moves to command next once sent;
    // answers true when the send has timed out after limit frames.
    bool SendTimedOut(uint32_t limit, int32_t next);

    void OnLobbyCreated(const plat::store::LobbyCreated& r, bool io);
    void OnLobbyList(const plat::store::LobbyMatchList& r, bool io);
    void OnLobbyEntered(const plat::store::LobbyEnter& r, bool io);
    void OnLobbyData(const plat::store::LobbyDataUpdate& u);
    void OnLobbyChat(const plat::store::LobbyChatUpdate& u);

    void RecordJoiner();
    void HandleReply();
    void BuildJoinRequest();
    void BuildJoinReply();
    void BuildHostInfo();
    void OpenVoice(uint64_t peer, bool host);
    void RunResultOpen(bool entry);
    void RunResultChannel(bool entry);

    MatchEnv env_;
    int32_t command_ = 0, lastRun_ = 0;
    int32_t host_ = 0, matchKind_ = 0;
    void* joinTag_ = nullptr;
    int32_t start_ = 0, create_ = 0, search_ = 0, joiner_ = 0, join_ = 0, statsExchange_ = 0, register_ = 0,
            hostInfo_ = 0, resultChannel_ = 0, resultSend_ = 0, peerResultFlag_ = 0, peerResultChoice_ = 0,
            resultEnd_ = 0, ranking_ = 0;
    int32_t secondMember_ = 0;
    uint32_t counter_ = 0, sendCounter_ = 0;
    std::unique_ptr<net::CNextSocketManager> manager_;
    net::INextSocket* channel_ = nullptr;
    net::PeerAddress peer_;
    PacketReader reader_{kMatchPort};
    Outbox outbox_;
    Outbox resultOutbox_;
    SteamLobbySettings query_, opponent_, own_;
    int32_t accept_ = 0, invited_ = 0;
    int32_t active_ = 1, lost_ = 0;
    std::vector<SteamLobbySettings> list_;
    LobbyVoiceChannel voiceChannel_;
    int32_t joinIndex_ = 0;
    std::unique_ptr<SteamRankingManager> rankingManager_;
    LobbyPingProbe probe_;
    int32_t joinerPing_ = 0;
    uint64_t lobbyId_ = kNoLobby;
    int32_t lobbyDataReceived_ = 0;
    bool closedOnce_ = false;
    Counters counters_;

    std::unique_ptr<plat::store::StoreCallResult<plat::store::LobbyCreated>> created_;
    std::unique_ptr<plat::store::StoreCallResult<plat::store::LobbyMatchList>> listed_;
    std::unique_ptr<plat::store::StoreCallResult<plat::store::LobbyEnter>> entered_;
    std::unique_ptr<plat::store::StoreCallback<plat::store::LobbyDataUpdate>> dataUpdate_;
    std::unique_ptr<plat::store::StoreCallback<plat::store::LobbyChatUpdate>> chatUpdate_;
    std::unique_ptr<plat::store::StoreCallback<plat::store::LobbyGameCreated>> gameCreated_;
};

// The factory the network-play info calls once.
IMatchingNetwork* CreateSteamMatchingNetwork();

}  // namespace kdcs::match
