// The game-wide record of online play and the lobby-matching interface with
// its default bodies; online play implements the interface.
#pragma once

#include <cstdint>
#include <vector>

#include "app/LobbySettings.h"
#include "app/MenuCursorStack.h"
#include "app/PeerAddress.h"

namespace kdcs {

// The default bodies answer as an idle matching service with nothing pending.
class IMatchingNetwork {
public:
    virtual ~IMatchingNetwork() = default;

    virtual void LeaveLobby() {}
    virtual void ResetMatching() {}
    virtual void StartMatching() {}
    virtual int CreateLobby(const SteamLobbySettings*) { return 0; }
    virtual void SearchLobbies(const SteamLobbySettings*) {}
    virtual void JoinInvitedLobby() {}
    virtual void WaitForJoiner() {}
    // Appends the found lobbies; their number.
    virtual int GetLobbyList(std::vector<SteamLobbySettings>*) { return 0; }
    virtual void JoinLobby(int /*index*/, const SteamLobbySettings*, void* /*tag*/) {}
    virtual const SteamLobbySettings* GetJoinerInfo() { return nullptr; }
    virtual void OpenResultChannel() {}
    // 1 when sent, 0 when it cannot be.
    virtual int SendResultChoice(int32_t, int32_t, int32_t) { return 1; }
    virtual void StartRankResult(int /*upload*/) {}
    virtual void EndResultExchange() {}
    virtual void SkipResultExchange() {}
    virtual void FinishRankUpload() {}
    // {rank, wins, total battles} of each side.
    virtual void GetRankResult(int32_t* /*own3*/, int32_t* /*peer3*/) {}
    virtual void RegisterLocalData() {}
    // Status words of the operations; 2 is "nothing pending".
    virtual int GetStartStatus() { return 2; }
    virtual int GetCreateStatus() { return 2; }
    virtual int GetSearchStatus() { return 2; }
    virtual int GetJoinerStatus() { return 2; }
    virtual int GetJoinStatus() { return 2; }
    virtual int GetResultChannelStatus() { return 2; }
    virtual int GetResultSendStatus() { return 2; }
    virtual int GetRankResultStatus() { return 2; }
    virtual int GetResultEndStatus() { return 2; }
    virtual int GetRankUploadStatus() { return 2; }
    virtual int GetRegisterStatus() { return 2; }
    virtual int GetHostInfoStatus() { return 2; }
    virtual int GetPeerResultFlag() { return 1; }
    virtual int GetPeerResultChoice() { return 0; }
    virtual int IsIdle() { return 1; }
    virtual int IsConnectionLost() { return 0; }
    virtual void GetHostSettings(SteamLobbySettings*) {}
    virtual int GetLobbyPing(int) { return -1; }
    virtual void Update() {}
};

namespace net {

// The voice member of online play; null until online play provides it.
class IVoiceChat {
public:
    virtual ~IVoiceChat() = default;
    virtual void Stop() = 0;
    // Talks with the peer of that store id.
    virtual void Start(uint64_t /*peer*/) {}
    // Makes the playback buffer; 1 when it exists.
    virtual int OpenPlayback() { return 0; }
    // True when captured voice waits to be sent.
    virtual bool Poll() { return false; }
    // Moves at most capacity captured bytes out; the count moved.
    virtual uint32_t TakeCaptured(uint8_t* /*dest*/, uint32_t /*capacity*/) { return 0; }
    // A voice payload from the peer (count at most 1024 bytes).
    virtual void ReceivePacket(uint32_t /*count*/, const uint8_t* /*data*/) {}
};

using MatchingNetworkFactory = IMatchingNetwork* (*)();
// Online play installs its factory before the record is first used; without
// one the record holds the interface's own defaults.
void SetMatchingNetworkFactory(MatchingNetworkFactory factory);

class KDCSNetInfo {
public:
    KDCSNetInfo();
    virtual ~KDCSNetInfo();
    KDCSNetInfo(const KDCSNetInfo&) = delete;
    KDCSNetInfo& operator=(const KDCSNetInfo&) = delete;

    // The saved rules come back first, so an online match's rules can never
    // stay in the options.
    void Reset();
    void ResetAll();
    void OverrideOptions(int32_t versusRounds, int32_t timerSpeed, int32_t ruleSwitch);
    void ApplyOptions();
    void ClearResult();
    void ResetPlayerFlags();
    bool IsOnline() const { return sessionWords[1] != 0; }
    // n < 0: the local user; 0 or 1: the stored players; 0 otherwise.
    uint64_t GetSteamIdOfPlayer(int n) const;
    IMatchingNetwork* Matching() const { return matching_; }

    int32_t words[3] = {};
    struct {
        int16_t half;
        int32_t value[3];
    } connection{};
    int32_t sessionWords[6] = {};  // [1]: online rules in force
    uint8_t onlineData[204] = {};
    int16_t halfWord = 0;
    int32_t word = 0;
    int32_t result[5] = {};
    struct {
        int32_t timerSpeed = 2;
        int32_t versusRounds = 1;
        int32_t ruleSwitch = 0;
        int32_t damageLevel = 1;
    } savedRules;
    uint8_t moreOnlineData[120] = {};
    int32_t stateWords[30] = {};
    int32_t playerValues[32] = {};
    int32_t playerFlags[32] = {};
    int32_t counters[2] = {};
    int32_t lastWord = 0;
    uint64_t steamIds[2] = {};  // the opponent's and the player's own, as matching agreed
    uint64_t joinFriendId = 0;  // the friend whose lobby the store asked to join
    uint64_t joinLobbyId = 0;  // the lobby named on the command line
    IVoiceChat* voice = nullptr;
    // What the versus session reads: the peer matching agreed on (user 0:
    // none yet), whether voice chat is on for the match, and each side's
    // colour-unlock flags (index 0 the host's, 1 the client's).
    PeerAddress peer;
    int32_t voiceChat = 0;
    int32_t colourUnlock5[2][15] = {};
    int32_t colourUnlock6[2][15] = {};
    // The online menus open at the friend battle-wait menu.
    int32_t openFriendWait = 0;
    // The online menus come back from a battle; the join came from an
    // invitation. Cleared when the lobby is left.
    int32_t backFromBattle = 0;
    int32_t invitedJoin = 0;
    // The round trip to the opponent in milliseconds (the joiner's report on
    // the host), which the host's session turns into its delay.
    int32_t peerPing = 0;
    // The online menus' cursor positions, and whether menus reopen on them
    // (set while the online menus run).
    MenuCursorStack cursor;
    int32_t rememberCursor = 0;
    // The cursor memory's depth moves: a deeper menu, back one level (never
    // below 0), and a fresh start at the top menu.
    void PushMenuCursor();
    void PopMenuCursor();
    void ResetMenuCursor();

    // 1 on the side that made the lobby; 1 player match, 0 ranked match.
    int32_t hostFlag = 0;
    int32_t matchKind = 1;
    // The players' names as the online menus and the battle show them.
    static constexpr int kNameUnits = 51;
    char16_t ownName[kNameUnits] = {};
    char16_t opponentName[kNameUnits] = {};
    // The result block of the current opponent: wins and losses of side 0
    // and 1, and the battles, each at most 9999 (kept in result[0..4]).
    int32_t& Wins(int side) { return result[side & 1]; }
    int32_t& Losses(int side) { return result[2 + (side & 1)]; }
    int32_t& Battles() { return result[4]; }
    // The battle's result block is ready for the result menus.
    int32_t resultReady = 0;

private:
    IMatchingNetwork* matching_ = nullptr;
};

KDCSNetInfo& GetNetInfo();
uint64_t GetSteamIdOfPlayer(int n);

}  // namespace net
}  // namespace kdcs
