/*
 * Takes the program from start-up to its first screens in four states: clear the error flag, wait
 * for the file loader, load the save and poll the arcade board, then end. A negative board status
 * ends the sequence with no follower; status 1 starts the credit manager and the cockpit and leads
 * to the company logos; other values keep it waiting.
 */
#include "app/GameInitSequence.h"

#include <new>

#include "app/Application.h"
#include "board/CreditManager.h"
#include "app/GameServices.h"
#include "app/GameState.h"
#include "board/Income.h"
#include "board/Jvs.h"
#include "app/SequenceFactory.h"
#include "engine/NextFile.h"

GameInitSequence* GameInitSequence::Create() { return new (std::nothrow) GameInitSequence; }

void GameInitSequence::StartBoardServices() {
    CApplication* app = GetApplication();
    GameState& state = GetGameState();
    // Both live under "AppTM"; without it they would have no owner.
    if (!app->GetAppTaskManager()) return;
    if (CCreditManagerCons* credits =
            CCreditManagerCons::Create(app->GetAppTaskManager(), app->GetSecondDrawList()))
        state.creditManager = credits;
    ICockpitManager* cockpit =
        GetBattleServices().CreateCockpitManager(app->GetAppTaskManager(), app->GetSecondDrawList());
    if (cockpit) {
        // Only the second line shows until GameState::RecordCoin turns both on.
        cockpit->SetVisible(0, 1);
        state.cockpit = cockpit;
    }
}

void GameInitSequence::Run() {
    switch (state_) {
    case 0:
        error_ = 0;
        ChangeState(1);
        break;
    case 1:
        if (NextFile::IsBusy()) break;
        ShowSequenceSection(this);
        ChangeState(2);
        break;
    case 2: {
        // Runs on the first frame of the state only, so the save is not read again while the board
        // is still being polled.
        if (stateChanged_) {
            GetGameState().LoadSaveAndLink();
            if (IIncome* income = GetIncome()) income->Record(IncomeKind::kBoot, 0);
        }
        IJVS* board = GetJVS();
        // Without a board there is nothing to wait for.
        const int32_t status = board ? board->GetInitStatus() : 1;
        if (status < 0) {
            error_ = 1;
            ChangeState(3);
        } else if (status == 1) {
            StartBoardServices();
            ChangeState(3);
        }
        break;
    }
    case 3:
        HideSequenceSection(this);
        EndSequence(this, error_ ? SequenceId::NoFollower : SequenceId::CorpLogo);
        break;
    default:
        break;
    }
}
