// The game-wide record of online play and the lobby-matching interface with
// its default bodies; online play implements the interface.
#pragma once

#include <cstdint>

#include "app/MenuCursorStack.h"
#include "app/PeerAddress.h"

namespace kdcs {

struct LobbySettings;  // 168 bytes, defined by online play
struct LobbySearch;
struct LobbyList;
struct LobbyPeerRecord;
struct LobbyThreeWords;

// The default bodies answer as an idle matching service with nothing pending.
class IMatchingNetwork {
public:
    virtual ~IMatchingNetwork() = default;

    virtual void Shutdown() {}
    virtual void RequestCommand() {}
    virtual void RequestCommandWhenIdle() {}
    virtual void CreateLobby(const LobbySettings*) {}
    virtual void SearchLobbies(const LobbySearch*) {}
    virtual void OpenChannel() {}
    virtual void RequestCommandWhenIdle2() {}
    virtual void CopyLobbies(LobbyList*) {}
    virtual void JoinLobby(int, LobbyPeerRecord*, LobbyPeerRecord*) {}
    virtual const LobbyList* GetLobbyList() { return nullptr; }
    virtual void RequestCommandOnce() {}
    // 1 when sent, 0 when it cannot be.
    virtual int SendValues(int32_t, int32_t, int32_t) { return 1; }
    virtual void SetLobbyState(int) {}
    virtual void RequestCommandOnce2() {}
    virtual void RequestCommandOnce3() {}
    virtual void RequestCommandOnce4() {}
    virtual void CopyCurrentLobbyRecords(LobbyThreeWords*, LobbyThreeWords*) {}
    virtual void Operation17() {}
    // Status words of the operations; 2 is "nothing pending".
    virtual int GetStatus18() { return 2; }
    virtual int GetStatus19() { return 2; }
    virtual int GetStatus20() { return 2; }
    virtual int GetStatus21() { return 2; }
    virtual int GetStatus22() { return 2; }
    virtual int GetStatus23() { return 2; }
    virtual int GetStatus24() { return 2; }
    virtual int GetStatus25() { return 2; }
    virtual int GetStatus26() { return 2; }
    virtual int GetStatus27() { return 2; }
    virtual int GetStatus28() { return 2; }
    virtual int GetStatus29() { return 2; }
    virtual int GetStatus30() { return 1; }
    virtual int GetStatus31() { return 0; }
    virtual int GetStatus32() { return 1; }
    virtual int GetConnectionLost() { return 0; }
    virtual void CopyLobbySettings(LobbySettings*) {}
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
    } savedRules;
    uint8_t moreOnlineData[120] = {};
    int32_t stateWords[30] = {};
    int32_t playerValues[32] = {};
    int32_t playerFlags[32] = {};
    int32_t counters[2] = {};
    int32_t lastWord = 0;
    uint64_t steamIds[2] = {};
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
    // The online menus' cursor positions.
    MenuCursorStack cursor;

private:
    IMatchingNetwork* matching_ = nullptr;
};

KDCSNetInfo& GetNetInfo();
uint64_t GetSteamIdOfPlayer(int n);

}  // namespace net
}  // namespace kdcs
