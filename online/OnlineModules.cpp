/*
 * Wires the online parts into the game and takes a running online play back to the menus.
 * RegisterOnlineModules hands static objects and factory functions to the game's holders;
 * OnlineServices is the thin object through which the game then leaves a lobby, updates
 * achievements or returns to the matching menu. ReturnToMatchingMenu leaves the lobby through
 * whichever services are installed, not through the matching network directly.
 */
#include "online/OnlineModules.h"

#include "app/Application.h"
#include "app/BattleState.h"
#include "input/GameInput.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/MusicControl.h"
#include "app/NetInfo.h"
#include "frontend/widgets/NowLoading.h"
#include "app/SequenceFactory.h"
#include "engine/NextFile.h"
#include "engine/NextSequence.h"
#include "frontend/options/AchievementGroups.h"
#include "frontend/widgets/ItemArrow.h"
#include "frontend/widgets/MessageBox.h"
#include "online/SteamAchievement.h"
#include "online/SteamMatchingNetwork.h"
#include "online/SteamVoice.h"
#include "online/SyncNetwork.h"
#include "online/menus/MatchingManager.h"

namespace kdcs::net {

namespace {

INetGameSession* MakeSession(NetSessionKind kind) {
    // A kind other than kVersus gets the character-select network.
    if (kind == NetSessionKind::kVersus) return VSNetwork::Create();
    return CharaSelectNetwork::Create();
}

class OnlineServices final : public IOnlineServices {
public:
    // The net:: prefix matters: the bare name would find this method first and call itself without
    // end.
    CNextSequence* ReturnToMatchingMenu() override { return net::ReturnToMatchingMenu(); }
    void LeaveLobby() override {
        if (IMatchingNetwork* m = GetNetInfo().Matching()) m->LeaveLobby();
    }
    void UpdateAchievements() override {
        if (IAchievement* a = GetKDCSInfo().achievements) a->Update();
    }
};

}  // namespace

// Voice, loading display, lobby and session are stopped before the sequences are deleted; the new
// sequence is created last, so neither deletion can take it.
CNextSequence* ReturnToMatchingMenu() {
    KDCSNetInfo& info = GetNetInfo();
    info.ApplyOptions();
    GameInputs& inputs = GetGameInputs();
    inputs.groupDisabled[GameInputs::kMenuGroup] = 0;
    for (int s = 0; s < GameInputs::kSlots; ++s) inputs.Record(GameInputs::kMenuGroup, s).Clear();
    if (info.voice) info.voice->Stop();
    if (scn::INowLoading* loading = scn::GetNowLoading()) loading->Stop();
    GetOnlineServices().LeaveLobby();
    if (NetSession* session = GetNetSession()) session->DestroyNetwork();
    GetBattleState().Init();
    StopBGM();
    GameState& gs = GetGameState();
    gs.RecordCoin();
    if (gs.cockpit) gs.cockpit->SetVisible(0, 1);
    // A question the box was asking belongs to the play being left.
    if (CApplication* app = GetApplication())
        if (auto* box = dynamic_cast<kdcs::scn::IMessageBox*>(app->GetMessageBox()); box && box->IsOpen()) box->Close();
    NextFile::Restart();
    CNextSequence::DeleteAllKeepIds();
    CNextSequence::DeleteAll();
    kdcs::scn::SetJoinState(9);
    if (IInfoBox* box = GetInfoBox()) box->Post(344, -1, true);
    info.openFriendWait = 1;
    return CreateSequence(28);
}

}  // namespace kdcs::net

void RegisterOnlineModules() {
    // Raw pointers to these are stored below, so they are static and stay valid after this
    // function returns; a second call would hand out the same objects.
    static kdcs::net::OnlineServices services;
    static kdcs::net::SteamVoice voice;
    static kdcs::SteamAchievement achievements;
    // The network-play info makes its matching object on first use.
    kdcs::net::SetMatchingNetworkFactory(&kdcs::match::CreateSteamMatchingNetwork);
    kdcs::net::GetNetInfo().voice = &voice;
    kdcs::GetKDCSInfo().achievements = &achievements;
    // Every unlock also completes the hidden items' achievement groups.
    kdcs::SteamAchievement::SetUnlockConditionHook(&kdcs::SetUnlockCondition);
    SetNetSessionFactory(&kdcs::net::MakeSession);
    SetOnlineServices(&services);
    RegisterMatchingMenus();
}
