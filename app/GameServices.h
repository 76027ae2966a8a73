// Interfaces through which the game records reach services of other parts of
// the game (the arcade income recorder and credit manager, the HUD cockpit,
// the information box, the combo counter). Each pointer is null until the
// part that implements it is running; callers then skip the call.
#pragma once

#include <cstdint>

#include "app/PeerAddress.h"
#include "board/Credits.h"
#include "board/IncomeDevice.h"
#include "records/ComboCounter.h"
#include "records/InfoBox.h"

class CNextScene;
class CockpitFont;
class CNextSequence;
class CNextTask;
class CXDInput;
class IJVS;
class INextTaskManager;

class ICockpitTask {
public:
    virtual ~ICockpitTask() = default;
    virtual void SetMode(int mode) = 0;
    virtual void SetEndFlag() = 0;
    // What the arcade screens read and set of one side's cockpit.
    virtual int32_t GetCountDownValue() const { return 0; }
    virtual int32_t& ContinueWord() { return spareWords_[0]; }  // the win comment offers a continue
    virtual int32_t& BattleNumber() { return spareWords_[1]; }  // set by the stage introduction
    virtual int32_t GetWaitMessageFlag() const { return 0; }
    virtual bool IsCountDownMode() const { return false; }
    virtual bool IsScoreMode() const { return false; }
    virtual bool IsNameEntryMode() const { return false; }
    virtual bool IsOutsideEndModes() const { return true; }

private:
    int32_t spareWords_[2] = {};
};

class ICockpitManager {
public:
    virtual ~ICockpitManager() = default;
    virtual ICockpitTask* GetTask(int side) = 0;
    virtual void ResetTasks() = 0;
    virtual void SetVisible(int firstLine, int secondLine) = 0;
    virtual void SetWaitMessage(int flag) = 0;
    // Join requests of the cockpit's players; none without the battle HUD.
    virtual int IsAnyBusy() { return 0; }
    virtual void ClearBusy() {}
    virtual void SetMode(int /*mode*/) {}
    virtual void SetInfoNumber(int32_t /*value*/) {}
    // Side 0's start prompt of the ranking mode at the screen's foot rather
    // than under its middle, for a screen whose own rows fill the middle;
    // the next mode set puts it back.
    virtual void SetPromptAtFoot() {}
};

// ---------------------------------------------------------------------------
// Services of the later parts of the game that start-up, the main loop and
// shut-down call. Each default body is what a game without that part does;
// the part installs its own object when it is built.
// ---------------------------------------------------------------------------

// Battle flow, HUD and stages.
class IBattleServices {
public:
    virtual ~IBattleServices() = default;
    virtual void LoadCameraData() {}
    virtual void FreeCameraData() {}
    // The HUD root under the application's task manager; null without a HUD.
    virtual ICockpitManager* CreateCockpitManager(INextTaskManager*, CNextScene*) { return nullptr; }
    // A fighter's combo counter, a task of the fighter's manager; null
    // without the battle HUD (the fighter then reports to a null counter).
    virtual IComboCounter* CreateComboCounter(int32_t /*side*/, INextTaskManager*, CNextScene*,
                                              uint32_t /*priority*/) {
        return nullptr;
    }
};

// Front-end menus and widgets.
class IMenuServices {
public:
    virtual ~IMenuServices() = default;
    // The message tables of the configured language (requested, waited for
    // and built) and their release; a game without the menus still has them.
    virtual void LoadLanguageResources();
    virtual void ReleaseLanguageResources();
    virtual void InitWindowSkin() {}
    virtual void ReleaseWindowSkin() {}
    // Resident widgets of the application; null without the menus.
    virtual CNextTask* CreateMessageBox(INextTaskManager*, CNextScene*, int32_t /*priority*/, int32_t) {
        return nullptr;
    }
    virtual IInfoBox* CreateInfoBox(INextTaskManager*, CNextScene*, int32_t, int32_t) { return nullptr; }
    virtual void ResetJoinState() {}
};

// Online play.
class IOnlineServices {
public:
    virtual ~IOnlineServices() = default;
    // 0 when the socket layer started (there is none to start offline).
    virtual int InitWinsock() { return 0; }
    virtual void CleanupWinsock() {}
    virtual void UpdateAchievements() {}
    // The matching object leaves the lobby it is in.
    virtual void LeaveLobby() {}
    // Online play torn down back to the matching menu; null without it.
    virtual CNextSequence* ReturnToMatchingMenu() { return nullptr; }
};

// One online session as the application's holder drives it.
// The bodies beyond the main loop's four answer as offline play.
class INetGameSession {
public:
    virtual ~INetGameSession() = default;
    virtual void Update() = 0;
    virtual int IsSynchronised() = 0;
    virtual int HasRemoteInput() = 0;
    virtual void ExchangeInput(const CXDInput* device, IJVS* board) = 0;
    virtual void StartHost(int32_t /*side*/, uint32_t /*roundTripMs*/) {}
    virtual void StartClient(int32_t /*side*/, const kdcs::net::PeerAddress& /*host*/) {}
    virtual void SetReady() {}
    virtual void BeginBattleSync() {}
    virtual void Reseed(int32_t /*n*/) {}
    virtual void BeginDisconnect() {}
    virtual int IsConnected() { return 0; }
    virtual int IsDisconnected() { return 0; }
    virtual void ClearDisconnected() {}
    virtual int IsSetupDone() { return 0; }
};

// Kinds of session the holder makes.
enum class NetSessionKind { kCharaSelect = 0, kVersus = 1 };
// Online play installs the maker of its sessions; without one (offline) the
// holder makes none and answers as offline play.
using NetSessionFactory = INetGameSession* (*)(NetSessionKind kind);
void SetNetSessionFactory(NetSessionFactory factory);
NetSessionFactory GetNetSessionFactory();

// The application's holder of the current session: without one it answers
// as offline play (never synchronised, the peer's input always there).
class NetSession {
public:
    NetSession() = default;
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;
    ~NetSession() { DestroyNetwork(); }

    // Replace the held session by a new one of the kind (null offline).
    INetGameSession* CreateCharaSelectNetwork() { return Create(NetSessionKind::kCharaSelect); }
    INetGameSession* CreateVSNetwork() { return Create(NetSessionKind::kVersus); }

    void StartHost(int32_t side, uint32_t roundTripMs) {
        if (session_) session_->StartHost(side, roundTripMs);
    }
    void StartClient(int32_t side, const kdcs::net::PeerAddress& host) {
        if (session_) session_->StartClient(side, host);
    }
    void Update() {
        if (session_) session_->Update();
    }
    void SetReady() {
        if (session_) session_->SetReady();
    }
    void BeginBattleSync() {
        if (session_) session_->BeginBattleSync();
    }
    void ExchangeInput(const CXDInput* device, IJVS* board) {
        if (session_) session_->ExchangeInput(device, board);
    }
    void Reseed(int32_t n) {
        if (session_) session_->Reseed(n);
    }
    void BeginDisconnect() {
        if (session_) session_->BeginDisconnect();
    }
    int IsConnected() { return session_ ? session_->IsConnected() : 0; }
    int IsDisconnected() { return session_ ? session_->IsDisconnected() : 0; }
    void ClearDisconnected() {
        if (session_) session_->ClearDisconnected();
    }
    int IsSynchronised() { return session_ ? session_->IsSynchronised() : 0; }
    int HasRemoteInput() { return session_ ? session_->HasRemoteInput() : 1; }
    int IsSetupDone() { return session_ ? session_->IsSetupDone() : 0; }

    // The connecting text (message 264) in the middle of the render size,
    // its letters bouncing; 0 without a font.
    int DrawConnectingText(CockpitFont* font);

    // Takes ownership.
    void Hold(INetGameSession* session) {
        DestroyNetwork();
        session_ = session;
    }
    void DestroyNetwork() {
        delete session_;
        session_ = nullptr;
    }
    bool HasSession() const { return session_ != nullptr; }
    INetGameSession* Session() const { return session_; }

private:
    INetGameSession* Create(NetSessionKind kind) {
        DestroyNetwork();
        if (NetSessionFactory make = GetNetSessionFactory()) session_ = make(kind);
        return session_;
    }

    INetGameSession* session_ = nullptr;
    int32_t textCounter_ = 0;
};

// The installed services; null restores the default object.
IBattleServices& GetBattleServices();
void SetBattleServices(IBattleServices* services);
IMenuServices& GetMenuServices();
void SetMenuServices(IMenuServices* services);
IOnlineServices& GetOnlineServices();
void SetOnlineServices(IOnlineServices* services);
