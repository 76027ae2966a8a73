/*
 * Gives the battle one session object for online play. Connection calls go to the application's
 * NetSession when there is one, lobby calls to the matching network, and the role and names come
 * from the shared network info. Start sets up the match; Leave ends the lobby side and raises the
 * flag that IsLeaveDone reads, while the NetSession is taken down by calls of its own.
 */
#include "online/OnlineBattle.h"

#include "app/Application.h"
#include "app/GameServices.h"
#include "app/NetInfo.h"
#include "battle/BattleNet.h"
#include "engine/NextDebug.h"
#include "frontend/RenderSpace.h"
#include "frontend/widgets/MessageBox.h"
#include "records/ModeInfo.h"

namespace kdcs::net {

namespace {

// Falls back to an idle network when the info has none, so callers can use the reference without a
// null check.
IMatchingNetwork& Matching() {
    static IMatchingNetwork idle;
    IMatchingNetwork* m = GetNetInfo().Matching();
    return m ? *m : idle;
}

// Names as plain text for the battle's plates, at most 50 characters.
void Narrow(const char16_t* name, char (&out)[KDCSNetInfo::kNameUnits]) {
    int n = 0;
    for (; name[n] && n < KDCSNetInfo::kNameUnits - 1; ++n) out[n] = name[n] < 0x80 ? static_cast<char>(name[n]) : '?';
    out[n] = 0;
}

class OnlineBattle final : public IBattleNetSession {
public:
    bool IsHost() override { return GetNetInfo().hostFlag != 0; }
    void Start() override {
        NetSession* s = GetNetSession();
        KDCSNetInfo& info = GetNetInfo();
        // Slot 0 is the host and slot 1 the client on both machines, so the own name goes to slot
        // 1 when this side is the client.
        Narrow(info.hostFlag ? info.ownName : info.opponentName, names_[0]);
        Narrow(info.hostFlag ? info.opponentName : info.ownName, names_[1]);
        leaveDone_ = false;
        if (!s) return;
        s->CreateVSNetwork();
        if (info.hostFlag)
            s->StartHost(0, static_cast<uint32_t>(info.peerPing > 0 ? info.peerPing : 0));
        else
            s->StartClient(1, info.peer);
        NextDebug::Printf("kd10: the online battle starts as the %s\n", info.hostFlag ? "host" : "client");
    }
    void BeginBattleSync() override {
        if (NetSession* s = GetNetSession()) s->BeginBattleSync();
    }
    bool IsSetupDone() override { return GetNetSession() && GetNetSession()->IsSetupDone(); }
    bool IsConnected() override { return GetNetSession() && GetNetSession()->IsConnected(); }
    // No session counts as disconnected here, while IsConnected and IsSetupDone answer false.
    bool IsDisconnected() override { return !GetNetSession() || GetNetSession()->IsDisconnected(); }
    void ClearDisconnected() override {
        if (NetSession* s = GetNetSession()) s->ClearDisconnected();
    }
    void SetReady() override {
        if (NetSession* s = GetNetSession()) s->SetReady();
    }
    void BeginDisconnect() override {
        if (NetSession* s = GetNetSession()) s->BeginDisconnect();
    }
    void DestroyNetwork() override {
        if (NetSession* s = GetNetSession()) s->DestroyNetwork();
    }
    void Leave() override {
        if (GetNetInfo().voice) GetNetInfo().voice->Stop();
        Matching().LeaveLobby();
        leaveDone_ = true;
    }
    bool IsLeaveDone() override { return leaveDone_; }
    void Finish() override {}
    bool HasResult() override { return true; }
    void ResetMatching() override { Matching().ResetMatching(); }
    void Update() override { Matching().Update(); }
    // Meant to be polled until true. The first call shows the message and returns false, whatever
    // older answer the box held; later calls wait while the answer is 0 or 5, and another value
    // rearms the message. Without a box it answers true at once, so the caller does not wait for
    // an answer that cannot come.
    bool LostMessageAnswered() override {
        CApplication* app = GetApplication();
        auto* box = app ? dynamic_cast<scn::IMessageBox*>(app->GetMessageBox()) : nullptr;
        if (!box) return true;
        const int32_t answer = box->GetResult();
        if (!lostShown_) {
            box->ShowMessage(217, 1, GetKDCSInfo().menuDevice, kRenderWidth / 2, kRenderHeight / 2);
            lostShown_ = true;
            NextDebug::Printf("kd10: the battle tells the lost connection (message 217)\n");
            return false;
        }
        if (answer == 0 || answer == 5) return false;
        lostShown_ = false;
        return true;
    }
    const char* PlayerName(int slot) override { return names_[slot & 1]; }

private:
    char names_[2][KDCSNetInfo::kNameUnits] = {};
    bool leaveDone_ = false;
    bool lostShown_ = false;
};

OnlineBattle g_battle;

}  // namespace

void InstallOnlineBattle() { SetBattleNetSession(&g_battle); }
void RemoveOnlineBattle() {
    // Clears the slot only if it still holds this session, so another one installed since stays in
    // place.
    if (GetBattleNetSession() == &g_battle) SetBattleNetSession(nullptr);
}

}  // namespace kdcs::net
