// What the battle uses of an online session: the connection, the goodbye
// and the matching network's leave steps. Offline there is none (null), and
// the battle runs as a local one.
#pragma once

#include <cstdint>

class IBattleNetSession {
public:
    virtual ~IBattleNetSession() = default;
    virtual bool IsHost() = 0;
    // The battle's session is made and started (the battle's set-up).
    virtual void Start() {}
    // The battle begins: the lock-step input rings start over.
    virtual void BeginBattleSync() {}
    virtual bool IsSetupDone() = 0;
    virtual bool IsConnected() = 0;
    virtual bool IsDisconnected() = 0;
    virtual void ClearDisconnected() = 0;
    virtual void SetReady() = 0;
    virtual void BeginDisconnect() = 0;
    virtual void DestroyNetwork() = 0;
    // The matching network's steps of the online exit.
    virtual void Leave() = 0;
    virtual bool IsLeaveDone() = 0;
    virtual void Finish() = 0;
    virtual bool HasResult() = 0;
    virtual void ResetMatching() = 0;
    virtual void Update() = 0;
    // The lost-connection message on the application's box, shown while it
    // waits; true once the player has answered it (or there is no box).
    virtual bool LostMessageAnswered() { return true; }
    // The player names (host, client), plain text.
    virtual const char* PlayerName(int /*slot*/) { return ""; }
};

// The session the next battle plays over; null (the default) offline. Not owned.
void SetBattleNetSession(IBattleNetSession* session);
IBattleNetSession* GetBattleNetSession();
