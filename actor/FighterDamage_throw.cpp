// The throw hand-over between the two fighters: a throw by reach, the hold
// after a throw that connected through a hit, and the start of the throw
// actions. Each needs both fighters; without an opponent nothing happens.
#include "actor/PlayerTask.h"

namespace {
constexpr uint32_t kThrowByHit = 0x40000;   // BranchFlag: the throw connected through a hit
constexpr uint32_t kThrowReversed = 0x400000;  // BranchFlag: thrower faces away
}  // namespace

// Two ways out: an immediate throw requests both fighters' actions here and leaves throwStart at
// 0, while any other throw stores the opponent's keys and sets throwStart on both, so that
// StartThrowActions makes the requests.
void PlayerTask::CheckThrowConnect() {
    // One-shot: a connecting throw sets this on the opponent, whose next check is then dropped
    // whole.
    if (throwConnectSkip) {
        throwConnectSkip = 0;
        return;
    }
    PlayerTask* opp = opponent;
    if (!opp) return;
    if (!actionFlag.Test(FighterBit::ThrowAttempt) || actionFlag.Test(FighterBit::InThrow)) return;
    // The frame count must equal catchFrame exactly; a count already past it does not connect. A
    // distance equal to reach still does.
    if (!opp->CanBeThrown() || catchFrameCount != throwBlock.catchFrame) return;
    if (GetDistanceTo(opp, false) > throwBlock.reach) return;
    if (opp->actionFlag.Test(FighterBit::Airborne) && !(throwBlock.heightLimit > 0.0f)) return;

    if (throwBlock.immediate) {
        SetStun(0);
        opp->SetStun(0);
        SetPushBack(0.0f, false);
        opp->SetPushBack(0.0f, false);
        SetKeptRequest(KeptRequest::ThrowOrGuard, throwBlock.throwAction);
        // Clear first, then store: the other order would put the new thrown action at risk.
        opp->ClearKeptRequests();
        opp->SetKeptRequest(KeptRequest::ThrowOrGuard, throwBlock.thrownAction);
        throwStart = opp->throwStart = 0;
        TurnToTarget();
        opp->TurnToTarget();
        // Comes after both turns so that the swap has the last word. With facing 1, this fighter
        // ends at 0 and the opponent at 1.
        if (branchFlag.Test(kThrowReversed)) {
            const int32_t former = facing;
            facing = facing ? 0 : 1;
            opp->facing = former;
            branchFlag.Clear(kThrowReversed);
        }
    } else {
        throwStart = opp->throwStart = 1;
        actionFlag.Clear(FighterBit::ThrowPrepared);
        // The two saved facings are always opposite. With facing 1, a plain throw saves 1 here and
        // 0 for the opponent; a reversed one saves 0 and 1.
        if (branchFlag.Test(kThrowReversed)) {
            savedFacing = facing ? 0 : 1;
            opp->savedFacing = facing;
        } else {
            savedFacing = facing;
            opp->savedFacing = facing ? 0 : 1;
        }
        branchFlag.Clear(kThrowReversed);
        keptRequests[KeptRequest::Thrown] = ActionKey{};
        opp->keepOnce = 1;
        opp->ClearKeptRequests();
        opp->keptRequests[KeptRequest::Thrown] = throwBlock.thrownAction;
        opp->keptPending[KeptRequest::Thrown] = 1;
        // StartThrowActions plays this key on the held side while normalThrow is 0.
        opp->keptRequests[KeptRequest::HeldReaction] = throwBlock.heldReaction;
        keptPending[KeptRequest::Thrown] = 0;
    }
    normalThrow = opp->normalThrow = 0;
    // Held ends up on the opponent alone, which is how StartThrowActions tells the two roles
    // apart.
    actionFlag.Clear(FighterBit::ThrowPrepared | FighterBit::Held);
    actionFlag.Set(FighterBit::InThrow);
    opp->actionFlag.Set(FighterBit::InThrow | FighterBit::Held);
    gravity = ParamF(CharaParam::Gravity13);
    opp->gravity = opp->ParamF(CharaParam::Gravity13);
    opp->throwConnectSkip = 1;
}

// Unlike the throw by reach, this sets normalThrow to 1, so StartThrowActions goes straight to the
// throw and thrown actions.
void PlayerTask::BeginThrowHold() {
    if (!branchFlag.Test(kThrowByHit)) return;
    PlayerTask* opp = opponent;
    if (!opp) {
        // The mark is used up even without an opponent, so it cannot start a hold later.
        branchFlag.Clear(kThrowByHit);
        return;
    }
    const ActionKey thrown = throwBlock.thrownAction;
    keptRequests[KeptRequest::Thrown] = ActionKey{};
    actionFlag.Clear(FighterBit::ThrowPrepared);
    opp->actionFlag.Clear(FighterBit::ThrowPrepared);
    actionFlag.Set(FighterBit::InThrow);
    opp->actionFlag.Set(FighterBit::InThrow | FighterBit::Held);
    opp->keptRequests[KeptRequest::Thrown] = thrown;
    opp->keptPending[KeptRequest::Thrown] = 1;
    throwStart = opp->throwStart = 1;
    normalThrow = opp->normalThrow = 1;
    TurnToTarget();
    opp->TurnToTarget();
    gravity = ParamF(CharaParam::Gravity13);
    opp->gravity = opp->ParamF(CharaParam::Gravity13);
    branchFlag.Clear(kThrowByHit);
}

// Works on one fighter only, so each side needs its own call.
void PlayerTask::StartThrowActions() {
    if (!throwStart) return;
    SetStun(0);
    SetPushBack(0.0f, false);
    TurnToTarget();
    const bool held = actionFlag.Test(FighterBit::Held);
    if (normalThrow) {
        if (held) {
            // The key must be handed on before its slot is emptied.
            SetKeptRequest(KeptRequest::ThrowOrGuard, keptRequests[KeptRequest::Thrown]);
            keptRequests[KeptRequest::Thrown] = ActionKey{};
            keptPending[KeptRequest::Thrown] = 0;
        } else {
            SetKeptRequest(KeptRequest::ThrowOrGuard, throwBlock.throwAction);
        }
        normalThrow = 0;
    } else {
        SetKeptRequest(KeptRequest::ThrowOrGuard, held ? keptRequests[KeptRequest::HeldReaction] : ActionKey("thrint"));
    }
    throwStart = 0;
}
