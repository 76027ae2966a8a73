#include "actor/ActorStartup.h"

#include "actor/ActionTable.h"
#include "actor/CharaServices.h"
#include "actor/CharaTask.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "app/StartupList.h"

namespace {

int SortOpcodes() { return SortScriptOpcodeTable() ? 0 : -1; }

// Sorted first, then the rows the fighter runtime has built get their handlers.
int SortCommonActions() {
    SortCommonActionTable();
    PlayerTask::BindGuardActions();
    PlayerTask::BindMoveActions();
    PlayerTask::BindDefenceAndThrowActions();
    PlayerTask::BindPoseActions();
    PlayerTask::BindDownActions();
    PlayerTask::BindReactionActions();
    return 0;
}

// The application's bank is the common sound bank ("data/common/secmn.bin").
int BindCommonSounds() {
    SetCommonSoundBank(GetSEBank());
    return 0;
}
void UnbindCommonSounds() { SetCommonSoundBank(nullptr); }

}  // namespace

void RegisterActorModules() {
    using P = StartupPhase;
    StartupList& list = GetStartupList();
    list.Register({P::ResidentData, 100, "script opcode table", SortOpcodes, nullptr});
    list.Register({P::ResidentData, 200, "common motion table", SortCommonActions, nullptr});
    list.Register({P::ResidentData, 300, "common sound bank", BindCommonSounds, UnbindCommonSounds});
}
