// Guard: whether the guard posture blocks an attack, and the handlers of the
// guard stance, the guard hit, the guard release and the air guard.
#include <algorithm>

#include "actor/BattleTuning.h"
#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kGuardIgnored = 0x400;   // IgnoreCommand: guard does not restart
constexpr uint32_t kBufferDefence = 0x400;  // EnableCommand: a GACHI press buffers the defence
constexpr int32_t kThrowProtectionAfterGuard = 5;
constexpr int32_t kBufferWindow = 6;
constexpr float kGuardFriction = 1.2f;
}  // namespace

// Returns 2 for a sitting guard, 1 for a standing guard and 0 for no guard. The sitting test comes
// first, so an attack carrying both flags against a fighter with both guard bits set gives 2.
int32_t PlayerTask::CheckGuard(const AttackRecord& hit) {
    const bool stand = guardFlag.Test(0x1), sit = guardFlag.Test(0x2);
    if ((hit.flags & HitFlag::GuardSitting) && sit) return 2;
    if ((hit.flags & HitFlag::GuardStanding) && stand) return 1;
    return 0;
}

// More than a query: a guarded attack also picks the guard-hit action, loads the stun and turns
// the fighter. With a result of 0 none of this state changes.
bool PlayerTask::IsGuardedBy(const AttackRecord& hit, CharaTask* attacker) {
    (void)attacker;
    const int32_t r = CheckGuard(hit);
    if (r == 1) guardHitAction = "gdstand2";
    else if (r == 2) guardHitAction = "gdsit2";
    if (r != 0) {
        // GuardHitStep counts this down, one per update that is not stopped, and leaves the guard
        // hit at zero.
        guardStun = hit.atkParamB;
        ignoreCommand.Set(kGuardIgnored);
        TurnToTarget();
    }
    return r > 0;
}

// Not throwable while marked so (the guard hit) or during the protection
// frames after it.
bool PlayerTask::CanBeThrown() {
    // The flag covers the guard hit itself, while the counter covers the frames after it, once
    // gd_Exit has cleared the flag.
    return !actionFlag.Test(FighterBit::CannotBeThrown) && throwProtection <= 0;
}

bool PlayerTask::CanBeAirThrown() { return CanBeThrown(); }

// --- guard stance ---------------------------------------------------------------

void PlayerTask::GuardStanceStep(bool sitting) {
    if (sitting) {
        actionFlag.Set(FighterBit::Crouching);
        actionFlag.Clear(FighterBit::Crouching200);
    } else {
        actionFlag.Clear(FighterBit::Crouching);
    }
    enableCommand.Clear(0x40 | 0x80);
    ignoreCommand.Assign(0x204);
    actionFlag.Clear(FighterBit::GuardHit | FighterBit::Crouching200);
    actionFlag.Set(FighterBit::GuardStance);
    StopHorizontal();
    // The stance holds as long as an attacker is in reach; the lines below run on the first update
    // without one.
    if (IsAnyAttackerInReach(this, GetCharaChainHead(), 1.0f, false)) return;
    ignoreCommand.Clear(kGuardIgnored);
    actionFlag.Clear(FighterBit::InHitReaction | FighterBit::GuardHit | FighterBit::GuardStance);
    ZeroKnockVelocity();
    // The Crouching bit was set from the argument at the top, so it tells which neutral posture to
    // return to.
    SwitchAction(actionFlag.Test(FighterBit::Crouching) ? "Sit1" : "Stand0");
}

void PlayerTask::gdstand1_Update() { GuardStanceStep(false); }
void PlayerTask::gdsit1_Update() { GuardStanceStep(true); }

// --- guard hit -----------------------------------------------------------------------

void PlayerTask::GuardHitStep(bool sitting) {
    if (sitting) {
        actionFlag.Set(FighterBit::Crouching);
        actionFlag.Clear(FighterBit::Crouching200);
    } else {
        actionFlag.Clear(FighterBit::Crouching);
    }
    actionFlag.Set(FighterBit::CannotBeThrown);
    enableCommand.Clear(0x40 | 0x80);
    actionFlag.Set(FighterBit::GuardHit);
    actionFlag.Clear(FighterBit::GuardStance);
    ignoreCommand.Assign(kAllOnes);
    // A stop freezes both the stun count and the slide, so the stop's frames are added to the
    // guard stun instead of using it up.
    if (!IsStopped()) {
        guardStun = std::max(guardStun - 1, 0);
        ApplyFriction(BattleParam::GetGroundFriction() * kGuardFriction, true, true);
        if (velocity[0] != 0.0f && actionFrameCount % 3 == 0) SpawnMoveDustEffect();
    }
    // With a stun of 10 the count reaches 6 on the fourth counted update and the buffer opens; the
    // tenth brings it to 0 and the fighter leaves. A stun of 7 or less opens it on the first.
    if (guardStun <= kBufferWindow) enableCommand.Set(kBufferDefence);
    if (guardStun > 0) return;
    ZeroKnockVelocity();
    // A buffered defence takes over here, before the throw protection and the neutral posture are
    // set.
    if (StartBufferedDefense()) return;
    throwProtection = kThrowProtectionAfterGuard;
    SwitchAction(actionFlag.Test(FighterBit::Crouching) ? "Sit1" : "Stand0");
}

void PlayerTask::gdstand2_Update() { GuardHitStep(false); }
void PlayerTask::gdsit2_Update() { GuardHitStep(true); }

// --- guard release with slide -------------------------------------------------------

void PlayerTask::GuardReleaseStep(bool sitting) {
    if (sitting) {
        actionFlag.Set(FighterBit::Crouching);
        actionFlag.Clear(FighterBit::Crouching200 | FighterBit::GuardHit);
    } else {
        actionFlag.Clear(FighterBit::GuardHit | FighterBit::Crouching);
    }
    actionFlag.Set(FighterBit::GuardStance);
    ignoreCommand.Assign(kAllOnes);
    ApplyFriction(BattleParam::GetGroundFriction() * kGuardFriction, true, true);
    // There is no wait for the motion's end: the first update already asks for the neutral
    // posture.
    SwitchAction(sitting ? "Sit1" : "Stand0");
}

void PlayerTask::gdstand3_Update() { GuardReleaseStep(false); }
void PlayerTask::gdsit3_Update() { GuardReleaseStep(true); }

// --- air guard -----------------------------------------------------------------------

void PlayerTask::AirGuardStep() {
    actionFlag.Set(FighterBit::GuardHit);
    ignoreCommand.Assign(kAllOnes);
    // Commands stay shut until the motion ends, when the vertical jump's falling phase takes over.
    ChangeActionOnEnd("JumpNV2");
}

void PlayerTask::gdsky1_Update() { AirGuardStep(); }
void PlayerTask::gdsky2_Update() { AirGuardStep(); }
void PlayerTask::gdsky3_Update() { AirGuardStep(); }

void PlayerTask::gd_Exit() {
    ignoreCommand.Clear(kGuardIgnored);
    actionFlag.Clear(FighterBit::GuardHit | FighterBit::GuardStance | FighterBit::CannotBeThrown);
    enableCommand.Clear(kBufferDefence);
    // The take-off reads this same bit as a buffered defence, so leaving it set could turn a later
    // jump into "dfbgnsky".
    branchFlag.Clear(0x1000000);
}

void PlayerTask::BindGuardActions() {
    using H = PlayerHandler;
    // No row has an enter handler: the updates set their flags and masks themselves on each call.
    const H exit = &PlayerTask::gd_Exit;
    BindCommonAction("gdstand1", &PlayerTask::gdstand1_Update, nullptr, exit);
    BindCommonAction("gdstand2", &PlayerTask::gdstand2_Update, nullptr, exit);
    BindCommonAction("gdstand3", &PlayerTask::gdstand3_Update, nullptr, nullptr);
    BindCommonAction("gdsit1", &PlayerTask::gdsit1_Update, nullptr, exit);
    BindCommonAction("gdsit2", &PlayerTask::gdsit2_Update, nullptr, exit);
    BindCommonAction("gdsit3", &PlayerTask::gdsit3_Update, nullptr, nullptr);
    BindCommonAction("gdsky1", &PlayerTask::gdsky1_Update, nullptr, nullptr);
    BindCommonAction("gdsky2", &PlayerTask::gdsky2_Update, nullptr, exit);
    BindCommonAction("gdsky3", &PlayerTask::gdsky3_Update, nullptr, nullptr);
}
