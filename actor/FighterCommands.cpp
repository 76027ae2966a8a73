// The fighter's action requests and the per-frame command check: the kept
// requests, the chain of input checks and the movement, guard and defence
// starts. The attack starts are in actor/FighterCommands_attack.cpp.
#include <cstdint>

#include "actor/FighterCommands.h"
#include "actor/HitDetect.h"
#include "input/GameInput.h"
#include "input/GameInputHistory.h"
#include "app/GameStateWords.h"
#include "records/TrainingInfo.h"

namespace fightercmd {

// Turns the fighter's input and its kept requests into actions. UpdateCommandInput walks
// InputCheckChain until a check returns non-zero: 0 passes on to the next check, 1 ends the chain
// but still lets a turn or guard follow, 2 ends both. RequestAction either changes the action at
// once or stores the key in keptRequests, and CheckPendingAction, first in the chain, starts it
// later. The checks share ignoreCommand, enableCommand, branchFlag and guardFlag. The setters at
// the end fill the cancel words in actionWords that the jump and attack checks read.
CGameInput* PlayerRecord(const PlayerTask& f) { return f.PlayerInput(); }

bool IsAirborne(PlayerTask& f) { return f.actionFlag.Test(FighterBit::Airborne) || f.GetPosition()[1] > 0.0f; }

bool IsTrainingMode() { return GameStateMode() == GameMode::Training; }

}  // namespace fightercmd

using namespace fightercmd;

namespace {

// As a permission word this equals the -1 that CheckAttackInput passes when nothing is restricted.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// For these two keys CheckPendingAction returns 0, so the rest of the chain still reads input on
// the landing frame. Another landing returns 1 and ends the chain.
bool IsLandingThatContinues(ActionKey key) { return key == ActionKey("NJLand") || key == ActionKey("Landstf"); }

// Key and pending mark are cleared as a pair; a mark left behind would belong to a request that no
// longer exists.
void ClearSlot(PlayerTask& f, int slot) {
    f.keptRequests[slot] = ActionKey{};
    f.keptPending[slot] = 0;
}

// The seven requests the command check serves; the fighter's other slots
// belong to the throw connection.
void ClearServedRequests(PlayerTask& f) {
    for (int slot : {KeptRequest::DamageReaction, KeptRequest::ThrowOrGuard, KeptRequest::Stopped,
                     KeptRequest::CancelWindow})
        ClearSlot(f, slot);
    f.nextActionKey = ActionKey{};
    f.guardHitAction = ActionKey{};
    f.landingAction = ActionKey{};
}

// Only the posture bits change: the damage-absorbing guard state shares the
// word and must outlive the posture.
void SetGuardPosture(PlayerTask& f, uint32_t posture) {
    // 0x1 is the standing posture and 0x2 the sitting one. Clearing both first keeps them
    // exclusive, which TryGuard relies on when it tests 0x2 before 0x1.
    f.guardFlag.Clear(0x3);
    f.guardFlag.Set(posture);
}

}  // namespace

// The order is the priority. Kept requests come before fresh input, attacks before jumps and
// walking, and guard or sitting last. Moving an entry changes which action wins when several
// inputs match in one frame.
const PlayerTask::InputCheck PlayerTask::InputCheckChain[kInputChecks] = {
    &PlayerTask::CheckPendingAction, &PlayerTask::CheckBranchInput, &PlayerTask::CheckHeatUp,
    &PlayerTask::CheckDefense,       &PlayerTask::CheckAttackInput, &PlayerTask::CheckJump,
    &PlayerTask::CheckStand,         &PlayerTask::CheckBackMove,    &PlayerTask::CheckForwardMove,
    &PlayerTask::CheckGuardOrSit,
};

// --- requests ------------------------------------------------------------------

void PlayerTask::RequestAction(ActionKey key) {
    // A request made during hit stop or freeze is dropped, not kept, and the caller gets no sign
    // of it.
    if (GetHitStop() > 0 || GetFreeze() > 0) return;
    // Set also when the key is only kept below, so it does not show that the action has changed.
    actionRequested = 1;
    actionSpeed = 1.0f;
    const bool slow = actionFlag.Test(0x2) != 0;
    // An open start window beats the waiting rules below: the action changes at once even with
    // stunCount above 0. Closing the window first makes it serve one request only.
    if (attackStartWindow > 0) {
        if (slow) actionSpeed = slowSpeed;
        attackStartWindow = 0;
        ChangeAction(key);
        return;
    }
    // While an any-time cancel permission is set, the key waits in the CancelWindow slot until
    // CheckPendingAction finds AttackActive off.
    if (actionWords[0][3].Get() != 0 || actionWords[0][4].Get() != 0) {
        SetKeptRequest(KeptRequest::CancelWindow, key);
        return;
    }
    // actionSpeed stays at 1 here. CheckPendingAction chooses it again when it starts the kept
    // key, because the slow bit may have changed by then.
    if (stunCount > 0) {
        SetKeptRequest(KeptRequest::Stopped, key);
        return;
    }
    if (slow) actionSpeed = slowSpeed;
    ChangeAction(key);
}

// Drops the kept cancel together with the two words that caused the waiting. If the words stayed
// set, the next RequestAction would be kept again instead of started. The other slots are left
// alone.
void PlayerTask::ClearPendingRequests() {
    ClearSlot(*this, KeptRequest::CancelWindow);
    actionWords[0][3].Assign(0);
    actionWords[0][4].Assign(0);
}

void PlayerTask::UpdateCommandInput() {
    // This leaves before the countdown at the end, so throwLockout stands still while the fighter
    // is out of control. A null input record skips only the checks and still counts down.
    if (actionFlag.Test(FighterBit::OutOfControl)) return;
    if (CGameInput* input = PlayerRecord(*this)) {
        const int32_t r = RunInputChecks(*input);
        // After 2 an action has begun that a turn or guard must not replace. After 1 they may: a
        // back walk just started by the chain can become gdstand1 in the same frame. The guard
        // comes last so that it wins over the turn.
        if (r == 0 || r == 1) {
            TryTurn();
            TryGuard(*input);
        }
    }
    if (throwLockout > 0) --throwLockout;
}

int32_t PlayerTask::RunInputChecks(CGameInput& input) {
    // Returns 2 and not 0, so that UpdateCommandInput skips the turn and the guard as well during
    // hit stop or freeze.
    if (GetHitStop() > 0 || GetFreeze() > 0) return 2;
    for (InputCheck check : InputCheckChain)
        if (const int32_t r = (this->*check)(input)) return r;
    return 0;
}

int32_t PlayerTask::CheckPendingAction(CGameInput&) {
    int32_t r = 0;
    // The branches are in order of priority: a damage reaction beats a throw, and both beat a kept
    // attack. A start clears the served slots, so the lower requests are lost, not delayed.
    if (!keptRequests[KeptRequest::DamageReaction].Empty()) {
        ChangeAction(keptRequests[KeptRequest::DamageReaction]);
        r = 2;
    } else if (!keptRequests[KeptRequest::ThrowOrGuard].Empty()) {
        ChangeAction(keptRequests[KeptRequest::ThrowOrGuard]);
        r = 2;
    } else if (!nextActionKey.Empty()) {
        ChangeAction(nextActionKey);
        r = 1;
    } else if (!keptRequests[KeptRequest::Stopped].Empty()) {
        // A request that still waits hides the branches below it, but the 0 lets the input checks
        // after this one run.
        if (IsStopped()) return 0;
        actionSpeed = actionFlag.Test(0x2) ? slowSpeed : 1.0f;
        ChangeAction(keptRequests[KeptRequest::Stopped]);
        r = 2;
    } else if (!keptRequests[KeptRequest::CancelWindow].Empty()) {
        if (actionFlag.Test(FighterBit::AttackActive)) return 0;
        // The turn is made when the kept action starts, not when it was requested, since the
        // target may have moved in between.
        TurnToTarget();
        ChangeAction(keptRequests[KeptRequest::CancelWindow]);
        r = 2;
    } else if (!guardHitAction.Empty()) {
        ChangeAction(guardHitAction);
        r = 2;
    } else if (!landingAction.Empty() && !actionFlag.Test(FighterBit::Airborne)) {
        // The copy is needed because the slot is emptied before the key is tested. It is emptied
        // here because a continuing landing gives 0 and so skips the common clear below.
        const ActionKey landing = landingAction;
        ChangeAction(landing);
        landingAction = ActionKey{};
        r = IsLandingThatContinues(landing) ? 0 : 1;
    }
    // Without this clear the same key would be found again on the next frame and start once more.
    if (r != 0) {
        ClearServedRequests(*this);
        attackId = -1;
    }
    return r;
}

// --- branch input, heat-up, defence ----------------------------------------------

int32_t PlayerTask::CheckBranchInput(CGameInput& input) {
    if (TryBranchInput(input)) return 2;
    // With 0x8 set the chain ends here, before heat-up, defence, attacks and movement; the 1 still
    // allows a turn or guard.
    return actionFlag.Test(0x8) ? 1 : 0;
}

int32_t PlayerTask::TryBranchInput(CGameInput& input) {
    if (!IsBranchInputEnabled() || !IsGachiPressedOrReleased(input, *this)) return 0;
    // 0x10 stands for forward and 0x20 for back. At most one stays set, and neither means no
    // direction was held.
    if (IsForwardHeldRaw(input, *this)) {
        branchFlag.Set(0x10);
        branchFlag.Clear(0x20);
    } else if (IsBackHeldRaw(input, *this)) {
        branchFlag.Set(0x20);
        branchFlag.Clear(0x10);
    } else {
        branchFlag.Clear(0x10 | 0x20);
    }
    branchFlag.Clear(0x8);
    // Stamps the input with the current fallCounter. FinishDamageAction puts the pair back to 0
    // and INT32_MAX for a new reaction.
    branchCounterCopy = fallCounter;
    return 1;
}

int32_t PlayerTask::CheckHeatUp(CGameInput& input) {
    if (!CanHeatUp()) return 0;
    // When both pairs are pressed, A and C win and only their buttons are cleared.
    const bool ac = ArePressedTogetherAC(input, *this);
    if (!ac && !ArePressedTogetherBD(input, *this)) return 0;
    AddMagicPoint(-1000);
    // The chain goes on after a heat-up, so the buttons are used up here before CheckAttackInput
    // looks at them in the same frame.
    if (ac) ClearButtonsAC(input, *this);
    else ClearButtonsBD(input, *this);
    StartHeatup();
    return 0;
}

int32_t PlayerTask::CheckDefense(CGameInput& input) {
    if (defenceLockout > 0) return 0;
    // No defence may start now, but with 0x400 enabled the press still records a direction for
    // TryDefense to read later.
    if (ignoreCommand.Test(0x800)) {
        if (enableCommand.Test(0x400)) BufferDefenseDirection(input);
        return 0;
    }
    return TryDefenseBegin(input) ? 2 : 0;
}

int32_t PlayerTask::TryDefenseBegin(CGameInput& input) {
    if (!IsGachiPressed(input, *this)) return 0;
    // In the air there is one start for all directions, and the fighter does not turn.
    if (IsAirborne(*this)) {
        RequestAction("dfbgnsky");
        return 1;
    }
    TurnToTarget();
    const bool forward = IsForwardHeldRaw(input, *this), down = IsDownHeld2(input, *this);
    // Both directions together are tested first, since either single test would also match them.
    if (forward && down) RequestAction("dfbgstda");
    else if (forward) RequestAction("dfbgnda");
    else if (down) RequestAction("dfbgnsit");
    else RequestAction("dfbgnnt");
    return 1;
}

int32_t PlayerTask::BufferDefenseDirection(CGameInput& input) {
    // 0x1000000 marks a direction already taken, so a second press cannot change it until the bit
    // is cleared elsewhere.
    if (branchFlag.Test(0x1000000) || !IsGachiPressed(input, *this)) return 0;
    branchFlag.Set(0x1000000);
    // Exactly one of these five is set below: 0x100 forward and down, 0x200 forward, 0x400 down,
    // 0x800 neutral, 0x1000 in the air. TryDefense and IsDefenseMatching read the same bits.
    branchFlag.Clear(0x100 | 0x200 | 0x400 | 0x800 | 0x1000);
    const bool forward = IsForwardHeldRaw(input, *this), down = IsDownHeld2(input, *this);
    if (IsAirborne(*this)) branchFlag.Set(0x1000);
    else if (forward && down) branchFlag.Set(0x100);
    else if (forward) branchFlag.Set(0x200);
    else if (down) branchFlag.Set(0x400);
    else branchFlag.Set(0x800);
    return 0;
}

// --- jumps -------------------------------------------------------------------------

int32_t PlayerTask::CheckJump(CGameInput& input) {
    const uint32_t set1 = actionWords[0][2].Get(), set2 = actionWords[1][2].Get();
    // scriptMarks[0] is set on an attacker whose hit was guarded and scriptMarks[1] on one whose
    // hit was defended, so either takes away the clean hit.
    const bool clean = hitLanded && scriptMarks[0] == 0 && scriptMarks[1] == 0;
    // Each group of three bits has its own condition: 0x7 needs a clean hit, or scriptMark3 for
    // set 2; 0x70 a hit landed in this action; 0x700 any landed hit.
    const bool offered = (clean && (set1 & 0x7)) || (scriptMark3 && (set2 & 0x7)) ||
                         (hitLandedInAction && (set1 & 0x70)) || (hitLanded && (set1 & 0x700));
    // An offered cancel decides alone: without an up input this returns 0 and the plain jump below
    // is not tried.
    if (offered && risingMark < GetMaxJumpCount() && !branchFlag.Test(0x2000))
        return TryJump(input, 1, scriptMark3 ? set2 : set1) ? 2 : 0;
    if (ignoreCommand.Test(0x10)) return 0;
    return TryJump(input, 0, 0) ? 2 : 0;
}

int32_t PlayerTask::TryJump(CGameInput& input, int32_t cancel, uint32_t bits) {
    const bool air = IsAirborne(*this);
    const bool command = !air && IsCommandNDU(input, *this);
    // On the ground holding up is enough, but in the air a fresh press is needed, so a held lever
    // does not spend the next air jump.
    const bool up = air ? IsUpPressed(input, *this) : IsUpHeld(input, *this);
    if (!up && !command) return 0;
    // 0x444 is the third bit of each permission group. A cancel with bits 0x40 gives a high jump,
    // one with 0x10 a normal one.
    const bool high = (cancel && (bits & 0x444)) || command;
    // A ground jump restarts the count at 1 and an air jump adds to it. With a maximum of 2, one
    // air cancel raises the count to 2 and CheckJump then refuses the next.
    risingMark = air ? risingMark + 1 : 1;
    TurnToTarget();
    if (IsForwardHeldRaw(input, *this)) branchFlag.Set(0x1);
    else if (IsBackHeldRaw(input, *this)) branchFlag.Set(0x2);
    else branchFlag.Clear(0x1 | 0x2);
    branchFlag.Put(0x8000, high);
    const ActionKey key = high ? "HJBegin" : "NJBegin";
    // A cancel goes through RequestAction, so it can be kept while the fighter is stopped; a plain
    // jump starts at once.
    if (cancel) RequestAction(key);
    else ChangeAction(key);
    return 1;
}

// --- standing, sitting, walking, stepping -------------------------------------------

int32_t PlayerTask::CheckStand(CGameInput& input) {
    if (ignoreCommand.Test(0x1)) return 0;
    return TryStand(input) ? 1 : 0;
}

int32_t PlayerTask::TryStand(CGameInput& input) {
    if (!IsStickNeutral(input, *this)) return 0;
    if (actionFlag.Test(FighterBit::Crouching)) {
        ChangeAction("Sit2");
    } else {
        // 0x40 means standing and 0x80 sitting. TryTurn chooses its action by them, so they are
        // switched as a pair here and in TrySit.
        enableCommand.Set(0x40);
        enableCommand.Clear(0x80);
        ChangeAction("Stand0");
    }
    return 1;
}

// A back step leaves the chain running, so that a guard of the same frame can
// still replace it.
int32_t PlayerTask::CheckBackMove(CGameInput& input) {
    // Either bit forbids the back walk but leaves the back step, which has its own lock in
    // 0x20000.
    if (ignoreCommand.Test(0x4 | 0x200)) {
        if (!ignoreCommand.Test(0x20000)) TryBackStep(input);
        return 0;
    }
    if (TryBackStep(input)) return 0;
    return TryBackWalk(input) ? 1 : 0;
}

int32_t PlayerTask::CheckForwardMove(CGameInput& input) {
    if (ignoreCommand.Test(0x2)) return 0;
    // The step is tried before the walk, since forward held at the end of a double tap would
    // otherwise start walking.
    if (!ignoreCommand.Test(0x10000) && TryForwardStep(input)) return 1;
    return TryForwardWalk(input) ? 1 : 0;
}

int32_t PlayerTask::TryForwardStep(CGameInput& input) {
    if (!IsDoubleTapForward(input, *this) || !CanForwardStep()) return 0;
    TurnToTarget();
    ChangeAction("FStep");
    return 1;
}

int32_t PlayerTask::TryBackStep(CGameInput& input) {
    if (!IsDoubleTapBack(input, *this)) return 0;
    TurnToTarget();
    ChangeAction("BStep");
    return 1;
}

int32_t PlayerTask::TryForwardWalk(CGameInput& input) {
    // With down held as well the walk is refused, which leaves the diagonal to CheckGuardOrSit.
    if (!IsForwardHeldRaw(input, *this) || IsDownHeld2(input, *this)) return 0;
    TurnToTarget();
    ChangeAction("FWalk");
    return 1;
}

int32_t PlayerTask::TryBackWalk(CGameInput& input) {
    if (!IsBackHeldRaw(input, *this) || IsDownHeld2(input, *this)) return 0;
    TurnToTarget();
    ChangeAction("BWalk");
    return 1;
}

int32_t PlayerTask::CheckGuardOrSit(CGameInput& input) {
    if (ignoreCommand.Test(0x8)) return 0;
    // Guard comes first: a sitting guard also holds down, so TrySit would take its input.
    if (TryGuard(input)) return 1;
    return TrySit(input) ? 1 : 0;
}

int32_t PlayerTask::TrySit(CGameInput& input) {
    if (!IsDownHeld(input, *this)) return 0;
    enableCommand.Clear(0x40);
    enableCommand.Set(0x80);
    ChangeAction(actionFlag.Test(FighterBit::Crouching) ? "Sit1" : "Sit0");
    return 1;
}

int32_t PlayerTask::TryAppeal(CGameInput& input, int32_t) {
    if (ignoreCommand.Test(0x2000) || !IsAppealPressed(input, *this)) return 0;
    ChangeAction("Appl1");
    TurnToTarget();
    return 1;
}

int32_t PlayerTask::TryTurn() {
    CharaTask* t = GetTarget();
    if (!t) return 0;
    const float tx = t->GetPosition()[0], x = GetPosition()[0];
    const bool standing = enableCommand.Test(0x40), sitting = enableCommand.Test(0x80);
    ActionKey key;
    // Facing 0 looks towards smaller x: with x 1 and the target at 3 a standing fighter gets
    // TurnL. At equal x, or with neither posture bit set, the key stays empty and nothing turns.
    if (facing == 0 && tx > x) key = standing ? "TurnL" : sitting ? "TurnSL" : "";
    else if (facing == 1 && x > tx) key = standing ? "TurnR" : sitting ? "TurnSR" : "";
    if (key.Empty()) return 0;
    ChangeAction(key);
    return 1;
}

// --- guard -------------------------------------------------------------------------

// The dummy's auto guard of this frame (actor/FighterTraining.cpp): it guards
// through its posture alone.
bool PlayerTask::TrainingGuardHolds() { return IsTrainingMode() && guardAuto != 0; }

int32_t PlayerTask::UpdateGuardPosture(CGameInput& input) {
    // The lock does not count while a guard is already running, so a guarding fighter can still
    // change or release its posture.
    if (ignoreCommand.Test(0x400) && !actionFlag.Test(FighterBit::GuardHit | FighterBit::GuardStance)) {
        guardFlag.Clear(0x3);
        return 0;
    }
    if (IsTrainingMode() && TrainingGuardHolds()) {
        actionFlag.Clear(FighterBit::GuardStance);
    } else if (!IsBackHeld(input, *this) && !IsBackHeldRaw(input, *this)) {
        guardFlag.Clear(0x3);
        actionFlag.Clear(FighterBit::GuardHit | FighterBit::GuardStance);
        return 0;
    }
    SetGuardPosture(*this, IsDownHeld(input, *this) ? 0x2 : 0x1);
    return 1;
}

int32_t PlayerTask::TryGuard(CGameInput& input) {
    if (ignoreCommand.Test(0x400)) return 0;
    // Done before the reach test, so the posture bits follow the stick even when no guard action
    // starts.
    UpdateGuardPosture(input);
    if (IsTrainingMode() && (TrainingGuardHolds() || GetTrainingInfo().GetGuardRule() == 3)) return 0;
    // With no attacker in reach, back only walks; the guard action needs a threat.
    if (!IsAnyAttackerInReach(this, GetCharaChainHead(), 1.0f, false)) return 0;
    if (guardFlag.Test(0x2)) {
        TurnToTarget();
        // Either guard action already running is left alone, since changing to it again each frame
        // would restart it.
        if (actionKey != ActionKey("gdsit1") && actionKey != ActionKey("gdsit2")) ChangeAction("gdsit1");
    } else if (guardFlag.Test(0x1)) {
        TurnToTarget();
        if (actionKey != ActionKey("gdstand1") && actionKey != ActionKey("gdstand2")) ChangeAction("gdstand1");
    } else {
        return 0;
    }
    // A guard also cancels the action kept for the end of the stop, which would otherwise replace
    // it as soon as the stop ends.
    ClearSlot(*this, KeptRequest::Stopped);
    return 1;
}

// --- cancel permission sets -----------------------------------------------------------

namespace {

// Sets are counted from 1 here, so set 1 is actionWords[0].
CNextFlagBase& CancelWord(PlayerTask& f, int set, int word) { return f.actionWords[set - 1][word]; }

void SetCancelWord(PlayerTask& f, int word, uint32_t v, int32_t which) {
    const int set = which != 0 ? 2 : 1;
    CancelWord(f, set, word).Assign(v);
    // An any-time attack permission opens every special move as well.
    if (word == 3 && v != 0) CancelWord(f, set, 4).Assign(kAllOnes);
}

void MergeCancelWord(PlayerTask& f, int word, uint32_t v, int32_t which) {
    const int from = which != 0 ? 2 : 1;
    // The result goes to set 3 or 4, which CheckAttackInput uses against a reeling opponent, and
    // is built from set 1 or 2 each time. With 0x3 in the source, merging 0x10 gives 0x13, and a
    // later merge of 0x20 gives 0x23, not 0x33.
    CancelWord(f, from + 2, word).Assign(CancelWord(f, from, word).Get() | v);
}

}  // namespace

// By their readers, word 0 permits normal attacks after a hit, word 1 special moves after a hit,
// word 2 jump cancels, and words 3 and 4 normal attacks and special moves at any time.
void PlayerTask::SetAttackFlagWord0(uint32_t v, int32_t which) { SetCancelWord(*this, 0, v, which); }
void PlayerTask::SetAttackFlagWord1(uint32_t v, int32_t which) { SetCancelWord(*this, 1, v, which); }
void PlayerTask::SetAttackFlagWord2(uint32_t v, int32_t which) { SetCancelWord(*this, 2, v, which); }
void PlayerTask::SetAttackFlagWord3(uint32_t v, int32_t which) { SetCancelWord(*this, 3, v, which); }
void PlayerTask::SetAttackFlagWord4(uint32_t v, int32_t which) { SetCancelWord(*this, 4, v, which); }
void PlayerTask::MergeAttackFlagWord0(uint32_t v, int32_t which) { MergeCancelWord(*this, 0, v, which); }
void PlayerTask::MergeAttackFlagWord1(uint32_t v, int32_t which) { MergeCancelWord(*this, 1, v, which); }
void PlayerTask::MergeAttackFlagWord2(uint32_t v, int32_t which) { MergeCancelWord(*this, 2, v, which); }
