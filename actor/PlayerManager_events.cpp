// The player manager's answers to the round events.
#include "actor/CharaEvent.h"
#include "actor/HitDetect.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "app/BattleState.h"
#include "app/Application.h"
#include "app/GameServices.h"

namespace {

// off = true lets the fighters leave the stage, resp. the screen.
void SetClamps(bool stageOff, bool screenOff) {
    SetStageClampOff(stageOff);
    SetScreenClampOff(screenOff);
}

constexpr ActionKey kLoseAction{"tuplose"};

}  // namespace

void PlayerManagerTask::OnCharaEvent(const CharaEvent& e) {
    switch (e.type) {
        case CharaEventType::CameraPreset: OnCameraPreset(e.I(0)); break;
        case CharaEventType::RoundReset: OnRoundReset(); break;
        case CharaEventType::Appear: OnAppear(); break;
        case CharaEventType::RoundResult: OnRoundResult(e.I(0)); break;
        case CharaEventType::DrawOrder: OnDrawOrder(e.I(0), e.I(1)); break;
        case CharaEventType::BossRevival: OnBossRevival(); break;
        default: break;
    }
}

// Code 0 holds the fighters inside both limits, and codes 2 and 9 free them from the screen only.
// Every other code ends in the last branch, so a new preset frees both unless it gets a case here.
void PlayerManagerTask::OnCameraPreset(int32_t code) {
    if (code == 0) {
        SetClamps(false, false);
    } else if (code == 2 || code == 9) {
        SetClamps(false, true);
    } else {
        SetClamps(true, true);
    }
}

// Clearing the lock keeps one taken in the last round from blocking draw-order events in this one.
// The model manager's drawMode is left as it stands. A missing fighter is skipped, so the reset
// also works with one player.
void PlayerManagerTask::OnRoundReset() {
    orderCounter = 0;
    drawOrderLocked = 0;
    SetClamps(false, false);
    // A companion starts each round beside its fighter too, or it would
    // stand without an action.
    for (FighterPair& pair : fighters)
        if (pair.fighter) {
            pair.fighter->InitForRound();
            if (pair.companion) pair.companion->InitForRound();
        }
    if (IGauge* gauges = GetBattleState().gauges) gauges->ResetLife();
}

void PlayerManagerTask::OnAppear() {
    if (!BothFighters()) return;
    SetClamps(true, true);
    ActionKey own[kPlayers], wish[kPlayers];
    // Both fighters' names are collected before any action changes, because either one's wish may
    // still overwrite the other's own name.
    for (int p = 0; p < kPlayers; ++p) {
        fighters[p].fighter->StopControl();
        fighters[p].fighter->GetAppearActionNames(own[p], wish[p]);
    }
    // One wish at most replaces the other fighter's own appearance; the
    // boss as player 1 has the first say.
    const int order[2] = {fighters[0].fighter->IsBoss() ? 0 : 1, fighters[0].fighter->IsBoss() ? 1 : 0};
    for (int p : order) {
        if (wish[p].Empty()) continue;
        own[1 - p] = wish[p];
        break;
    }
    // An empty name here leaves that fighter in its current action.
    for (int p = 0; p < kPlayers; ++p)
        if (!own[p].Empty()) fighters[p].fighter->ChangeAction(own[p]);
}

// A final victory goes entirely through SetFinalVictoryPose; otherwise the name is only reserved,
// not started here. kind is passed on unchanged: 0 for result codes 1 and 2, 1 for codes 5 and 6.
void PlayerManagerTask::GiveWinAction(PlayerTask* winner, int32_t kind) {
    if (IsFinalVictory(winner)) {
        SetFinalVictoryPose(winner);
        return;
    }
    ActionKey name;
    winner->GetWinActionName(name, kind);
    winner->reservedAction = name;
}

void PlayerManagerTask::OnRoundResult(int32_t code) {
    if (!BothFighters()) return;
    PlayerTask* f[kPlayers] = {fighters[0].fighter, fighters[1].fighter};
    BattleState& battle = GetBattleState();
    // Both machines of an online match go on from the same generator state
    // whatever each drew before; offline the holder has no session.
    if (NetSession* session = GetNetSession()) session->Reseed(battle.roundWins[0] + battle.roundWins[1]);
    switch (code) {
        case 1:
        case 2:
            // Code 1 picks f[0] and code 2 picks f[1]. The other fighter gets no action here,
            // unlike with codes 5 and 6.
            GiveWinAction(f[code - 1], 0);
            SetClamps(false, true);
            break;
        case 5:
        case 6: {
            // Code 5 makes f[0] the winner and f[1] the loser; code 6 swaps them. The hook runs
            // before the loser's reservedAction is written, so a reservation made inside the hook
            // would be overwritten.
            PlayerTask* winner = f[code - 5];
            PlayerTask* loser = f[6 - code];
            loser->OnRoundLostHook();
            GiveWinAction(winner, 1);
            loser->reservedAction = kLoseAction;
            SetClamps(false, true);
            break;
        }
        case 7:
            f[0]->reservedAction = kLoseAction;
            f[1]->reservedAction = kLoseAction;
            SetClamps(false, true);
            break;
        case 3:
        case 4:
            battle.winPoseDone[code == 3 ? 1 : 0] = 1;
            SetClamps(false, true);
            break;
        case 8:
            battle.winPoseDone[0] = battle.winPoseDone[1] = 1;
            SetClamps(false, false);
            break;
        default: break;
    }
}

// Codes 3 and 4 take and release the lock and are handled before it is tested; otherwise a locked
// order could never be unlocked by an event.
void PlayerManagerTask::OnDrawOrder(int32_t code, int32_t arg) {
    if (code == 3) {
        drawOrderLocked = 1;
        return;
    }
    if (code == 4) {
        drawOrderLocked = 0;
        return;
    }
    if (drawOrderLocked) return;
    // PlayerModelManager::DrawOrder reads the mode set here. Code 2 is the mirror of code 1: code
    // 1 with a non-zero arg and code 2 with arg 0 both give mode 1, which puts player 2 first in
    // the order.
    switch (code) {
        case 0: modelManager.drawMode = 2; break;
        case 1: modelManager.drawMode = arg != 0 ? 1 : 0; break;
        case 2: modelManager.drawMode = arg == 0 ? 1 : 0; break;
        default: break;
    }
}

void PlayerManagerTask::OnBossRevival() {
    if (!BothFighters()) return;
    const int32_t mode = GameStateMode();
    int reviving;
    if (mode == GameMode::ArcadeSide0) {
        reviving = 1;
    } else if (mode == GameMode::ArcadeSide1) {
        reviving = 0;
    } else {
        // Outside the two arcade modes the fighter whose side is not the human's revives. With
        // human side 0 and fighters[0] on side 0, reviving becomes 1.
        const int32_t human = kdcs::GetKDCSInfo().playerSide;
        reviving = fighters[0].fighter->side != human ? 0 : 1;
    }
    fighters[1 - reviving].fighter->ChangeAction(ActionKey("LstBsWit"));
    fighters[reviving].fighter->ChangeAction(ActionKey("DNRevive"));
}
