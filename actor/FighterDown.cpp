// Launches, falls, wall hits and knock-downs: the default handlers that take a
// hit fighter off its feet (rise, apex recovery or fall, passive or hard
// landing, side-blown flights into the wall, bounces), lay it down and get it
// up again with the reversal window.
#include <cfloat>

#include "actor/BattleTuning.h"
#include "actor/CharaEvent.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "engine/NextDebug.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// LyingStep, WakeStep, dgbrbr and pasland clear just these bits, while the launch and fall
// handlers assign zero to the whole enableCommand word.
constexpr uint32_t kMoveOffers = 0x40 | 0x80;  // EnableCommand bits a reaction withdraws

// ActionFlag bits of this file.
constexpr uint32_t kLying = 0x40;
constexpr uint32_t kReversalWindow = 0x800;
constexpr uint32_t kNoPushApart = 0x100000;
// Set at the opening of dg2side. The looping flight drops it on reaching the wall, and EnterLying
// drops it for a fighter who goes down with it still set.
constexpr uint32_t kSideBlown = 0x10000000;

// BranchFlag bits the damage selection leaves for these handlers.
constexpr uint32_t kBranchWindow = 0x8;
constexpr uint32_t kBranchForward = 0x10;
constexpr uint32_t kBranchBack = 0x20;
// Picks the wall reaction: dgsidpe when set, dgsidb when not. dgsidelp_Exit clears it, so it has
// to be read before that cleanup runs.
constexpr uint32_t kWallPins = 0x4;
constexpr uint32_t kJumpLocked = 0x2000;
constexpr uint32_t kAirRecovery = 0x4000;
constexpr uint32_t kSpinGoesOn = 0x10000;
constexpr uint32_t kRecordWallDown = 0x20000;
constexpr uint32_t kRecordFloorDown = 0x100000;
// A request that dgutf_Update consumes: it trades this bit for kBranchWindow.
constexpr uint32_t kPassiveLanding = 0x200000;
constexpr uint32_t kNoSpinAfterWall = 0x2000000;

// JumpFlag bits.
constexpr uint32_t kNoVerticalMotion = 0x1;
constexpr uint32_t kNearApex = 0x8;
constexpr uint32_t kNearGround = 0x20;
constexpr uint32_t kFreeVertical = 0x40;

// PosCollisionFlag bits.
constexpr uint32_t kWallContact = 0x1 | 0x2;
constexpr uint32_t kFloorContact = 0x4 | 0x8;
constexpr uint32_t kBouncing = 0x20;

// A press of GACHI this many falling frames before the landing or later
// turns the fall into a passive landing.
constexpr int32_t kPassiveLandingFrames = 5;
// Compared with wakeUpCounter, which stands still while IsStopped() holds, so these are running
// frames of the get-up and not elapsed ones.
constexpr int32_t kWakeDefenceFrame = 17;
constexpr int32_t kWakeReversalFrame = 22;
constexpr int32_t kPasskyDefenceFrame = 4;
constexpr int32_t kThrowProtectionFrames = 5;
constexpr float kSideBlowSpeed = 3.0f;
constexpr int32_t kPasslandFlashFrames = 10;
constexpr float kPasslandFlash = 0.690196f;

// Common sounds.
constexpr int32_t kSoundWallHit = 25;
constexpr int32_t kSoundWallSlam = 29;
constexpr int32_t kSoundPassiveLanding = 37;
constexpr int32_t kSoundFallDown = 70;

float Friction() { return BattleParam::GetGroundFriction(); }

// The side's battle words; a side outside the record's range is ignored.
void SetSettled(int32_t side, int32_t value) {
    if (side >= 0 && side < BattleState::kSides) GetBattleState().settled[side] = value;
    else NextDebug::Printf("FighterDown: side %d has no settled word\n", side);
}
// Any side other than 0 maps to slot 1, so the index stays within two entries without a range
// check.
void MarkEndPose(int32_t side) { GetBattleState().winPoseDone[side == 0 ? 0 : 1] = 1; }
}  // namespace

// --- shared steps ------------------------------------------------------------------

bool PlayerTask::TouchesWall() const {
    // Either clamp is enough: the edge of the screen counts as a wall just as the edge of the
    // stage does.
    return ((screenClampFlag.Get() | stageClampFlag.Get()) & kWallContact) != 0;
}

// Writes the same point to position and copy and raises the flag. Callers clear their record bit
// straight afterwards, so one request records one position.
void PlayerTask::RecordDownPosition() {
    const float* pos = GetPosition();
    downPosition.flag = 1;
    for (int i = 0; i < 3; ++i) downPosition.position[i] = downPosition.copy[i] = pos[i];
}

// Common frame of all four rising actions. The rise goes on until the stun has run out and the
// apex is near; then it ends in passky if an air recovery was granted, otherwise in the fall
// dgutf.
void PlayerTask::LaunchRiseStep() {
    ignoreCommand.Assign(kAllOnes);
    actionFlag.Set(FighterBit::Airborne);
    ApplyFriction(Friction(), true, false);
    // Both conditions must hold. A fighter still stunned at the apex stays in the rising action,
    // and one whose stun ends early still waits for the apex.
    if (stunCount > 0 || !jumpFlag.Test(kNearApex)) return;
    ActionKey next = "dgutf";
    // A knocked-out fighter always takes the fall, even with the recovery bit set. The recovery
    // closes the opponent's combo and removes colour layers 1 and 2 before the switch.
    if (branchFlag.Test(kAirRecovery) && !actionFlag.Test(FighterBit::KnockedOut)) {
        if (opponent) opponent->EndCombo();
        ClearColorLayer(1);
        ClearColorLayer(2);
        next = "passky";
    }
    SwitchAction(next);
    // Cleared on both paths, so a grant that was not used here cannot carry over into a later
    // launch.
    branchFlag.Clear(kAirRecovery);
}

// The copy holds INT32_MAX until a branch input is taken, so only a press
// made during this fall (copy not after the count) can count.
bool PlayerTask::PassiveLandingDue() const {
    if (actionFlag.Test(FighterBit::KnockedOut)) return false;
    // Widened to 64 bits so the subtraction cannot overflow. With fallCounter 12, a copy of 9
    // gives 3 and passes, a copy of 7 gives 5 and is too old, and the INT32_MAX marker gives a
    // large negative number and fails.
    const int64_t since = int64_t(fallCounter) - branchCounterCopy;
    return since >= 0 && since < kPassiveLandingFrames;
}

// Common frame of dgutf and dgfall: counts the fall while the fighter is above height 0, then
// picks the landing on the first frame at or below it.
void PlayerTask::FallStep() {
    actionFlag.Set(FighterBit::Airborne);
    ApplyFriction(Friction(), true, false);
    // Close to the ground the fighter can no longer be juggled. The bit stays set into the
    // landing, whose exit handler removes it on the passive path.
    if (jumpFlag.Test(kNearGround)) actionFlag.Set(FighterBit::NoJuggle);
    if (GetPosition()[1] > 0.0f) {
        // The counter holds while the fighter is stopped, so a freeze during the fall does not use
        // up the passive landing window.
        if (!IsStopped()) AddClamped(fallCounter, 1);
        return;
    }
    if (PassiveLandingDue()) {
        PlaySECommon(kSoundPassiveLanding);
        actionFlag.Clear(kLying);
        // Under survival rules the protection lasts for the whole landing; pasland_Exit takes it
        // away again and leaves a short throwProtection in its place.
        if (SurvivalRules()) actionFlag.Set(FighterBit::CannotBeThrown);
        SwitchAction("pasland");
    } else {
        SwitchAction("dgftd");
    }
}

// --- launches -------------------------------------------------------------------------

void PlayerTask::dgup_Enter() { actionFlag.Clear(FighterBit::ThrowPrepared); }

// Reaching the animation's end moves on to the loop, but the apex test in LaunchRiseStep runs here
// too, so a short rise can end without ever entering dguloop.
void PlayerTask::dgup_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    ChangeActionOnEnd("dguloop");
    LaunchRiseStep();
}

void PlayerTask::dgspnup_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    ChangeActionOnEnd("dgspnulp");
    LaunchRiseStep();
}

// Has no end-of-animation change: the loop is left only through the stun and apex test in
// LaunchRiseStep.
void PlayerTask::dguloop_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    LaunchRiseStep();
}

void PlayerTask::dgspnulp_Update() { dguloop_Update(); }

// --- falls and the hard landing ---------------------------------------------------------

void PlayerTask::dgutf_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    // Opens the branch window and drops any forward or back choice left from before. The request
    // bit is cleared in the same step, so the window is not reopened, nor a new choice wiped, on
    // the following frames.
    if (branchFlag.Test(kPassiveLanding)) {
        branchFlag.Set(kBranchWindow);
        branchFlag.Clear(kBranchForward | kBranchBack | kPassiveLanding);
    }
    ChangeActionOnEnd("dgfall");
    FallStep();
}

// Repeats until FallStep finds the fighter at or below height 0; the length of the animation plays
// no part.
void PlayerTask::dgfall_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    FallStep();
}

// Also the enter handler of dgfonf2d. Each of the two actions has its own exit, and both of them
// lift the CannotBeThrown set here under survival rules.
void PlayerTask::dgftd_Enter() {
    PostCharaEvent1(1, 0.0f, 1.0f, 10);
    PostCharaEvent15(side);
    OnFallDownHook();
    if (SurvivalRules()) actionFlag.Set(FighterBit::CannotBeThrown);
    PlaySECommon(kSoundFallDown);
    actionFlag.Set(FighterBit::NoJuggle);
}

void PlayerTask::dgftd_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    // Set again on each frame, so the lying and crouching state holds for as long as the action
    // runs, whatever else touches the flags between updates.
    actionFlag.Set(FighterBit::NoJuggle | kLying | FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    if (firstFrameCountdown != 0) {
        PostCharaEvent1(1, 0.0f, 1.0f, 10);
        // The record bit is consumed with the recording, so the position is taken once even if the
        // opening block runs again.
        if (branchFlag.Test(kRecordFloorDown)) {
            RecordDownPosition();
            branchFlag.Clear(kRecordFloorDown);
        }
    }
    ApplyFriction(Friction(), true, true);
    // The end of the hard landing hangs on the Airborne bit and not on the animation, so dgftd
    // gives way to lying only when the fighter counts as grounded.
    if (!actionFlag.Test(FighterBit::Airborne)) SwitchAction("downb");
}

void PlayerTask::dgftd_Exit() {
    ignoreCommand.Set(0x1000);
    if (SurvivalRules()) actionFlag.Clear(FighterBit::CannotBeThrown);
    // Closes the branch window and forgets its direction, so the next fall starts without a choice
    // made in this one.
    branchFlag.Clear(kBranchWindow | kBranchForward | kBranchBack);
}

// --- side-blown reactions and wall hits ---------------------------------------------------

void PlayerTask::dg2side_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(FighterBit::NoJuggle);
    if (firstFrameCountdown != 0) {
        jumpFlag.Set(kNoVerticalMotion);
        actionFlag.Set(FighterBit::Airborne | kSideBlown);
        // The sign follows facing: +3 for facing 0, -3 otherwise. It is set only at the opening,
        // so later changes to the speed are kept.
        velocity[0] = facing == 0 ? kSideBlowSpeed : -kSideBlowSpeed;
    }
    if (!scriptState.passEnded) return;
    if (!TouchesWall()) {
        // Read before it is cleared: the bit selects the spinning loop for this flight alone.
        if (branchFlag.Test(kSpinGoesOn)) {
            SwitchAction("dgspnslp");
            branchFlag.Clear(kSpinGoesOn);
        } else {
            SwitchAction("dgsidelp");
        }
        return;
    }
    PlaySECommon(kSoundWallHit);
    SwitchAction(branchFlag.Test(kWallPins) ? "dgsidpe" : "dgsidb");
    // dg2side has no exit handler in the table, so the wall path runs the flight's cleanup by
    // hand. The flight path must not: dgsidelp and dgspnslp still need vertical motion off, and
    // they clean up in their own exit. The pin bit was already read on the line above.
    dgsidelp_Exit();
}

// Slides or flies sideways until a wall is touched; no timer or animation end stops it.
void PlayerTask::dgsidelp_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(kNoPushApart);
    ApplyFriction(Friction(), true, false);
    // Dust on every second frame, and only while the fighter is moving along the ground.
    if (actionFrameCount % 2 == 0 && !IsStopped() && !actionFlag.Test(FighterBit::Airborne)) SpawnMoveDustEffect();
    if (!TouchesWall()) return;
    PlaySECommon(kSoundWallHit);
    PlaySECommon(kSoundWallSlam);
    SwitchAction(branchFlag.Test(kWallPins) ? "dgsidpe" : "dgsidb");
    actionFlag.Clear(kSideBlown);
}

// The spinning flight ends in dgsidb whatever kWallPins says; the shared exit handler then clears
// that bit.
void PlayerTask::dgspnslp_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(kNoPushApart);
    ApplyFriction(Friction(), true, false);
    if (!TouchesWall()) return;
    PlaySECommon(kSoundWallHit);
    SwitchAction("dgsidb");
}

// Cleanup shared by both flight loops and called directly by dg2side. Giving back vertical motion
// matters most: with kNoVerticalMotion left on, the fall after the wall could not come down.
void PlayerTask::dgsidelp_Exit() {
    actionFlag.Clear(FighterBit::NoJuggle | kNoPushApart);
    branchFlag.Clear(kWallPins);
    jumpFlag.Clear(kNoVerticalMotion);
}

// Holds the wall hit for one pass of the animation, then lets the fighter spin off on the ground
// or drop through dgfon.
void PlayerTask::dgsidb_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    if (firstFrameCountdown != 0) {
        PostCharaEvent1(1, 1.0f, 0.0f, 10);
        if (branchFlag.Test(kRecordWallDown)) {
            RecordDownPosition();
            branchFlag.Clear(kRecordWallDown);
        }
    }
    if (!scriptState.passEnded) return;
    // The spin needs a fighter who is reeling, on the ground and not barred from it by the branch
    // bit. Everyone else takes the knockback and falls.
    if (actionFlag.Test(FighterBit::Reeling) && !actionFlag.Test(FighterBit::Airborne) &&
        !branchFlag.Test(kNoSpinAfterWall)) {
        SwitchAction("dmgspinX");
    } else {
        // The negated comparison replaces zero, negative values and NaN alike with the character's
        // own Gravity14. It has to come before ApplyKnockback for the knockback to find a usable
        // value.
        if (!(reactionVector[2] > FLT_MIN)) reactionVector[2] = ParamF(CharaParam::Gravity14);
        ApplyKnockback();
        SwitchAction("dgfon");
    }
    // Cleared whichever way the reaction went, so the ban on spinning covers one wall hit only.
    branchFlag.Clear(0x80000 | kNoSpinAfterWall);
}

// Pins the fighter in place: horizontal and vertical speed are zeroed on each frame until the
// animation ends, and the fighter goes to downf without a fall.
void PlayerTask::dgsidpe_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(FighterBit::NoJuggle);
    if (firstFrameCountdown != 0) PostCharaEvent1(1, 0.0f, 1.0f, 16);
    StopHorizontal();
    SetVelocityY(0.0f);
    ApplyFriction(Friction(), true, false);
    ChangeActionOnEnd("downf");
}

void PlayerTask::dgsidpe_Exit() { actionFlag.Clear(FighterBit::NoJuggle); }

// --- falls after a wall hit, and bounces -------------------------------------------------

void PlayerTask::dgfon_Enter() {
    actionFlag.Clear(FighterBit::ThrowPrepared);
    // A fighter with no juggle points left cannot be hit again during this fall. EnterLying
    // refills the points.
    if (jugglePoints <= 0) actionFlag.Set(FighterBit::NoJuggle);
}

void PlayerTask::dgfon_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(FighterBit::Airborne);
    ApplyFriction(Friction(), true, false);
    ChangeActionOnEnd("dgfonf");
}

// Unlike dgfon, this handler must not set Airborne itself, because the loss of that bit is its
// signal for the landing.
void PlayerTask::dgfonf_Update() {
    ignoreCommand.Assign(kAllOnes);
    ApplyFriction(Friction(), true, false);
    if (jumpFlag.Test(kNearGround)) actionFlag.Set(FighterBit::NoJuggle);
    if (!actionFlag.Test(FighterBit::Airborne)) SwitchAction("dgfonf2d");
}

// The forward landing. It records the down position at the end of the pass, where dgftd does so at
// its opening.
void PlayerTask::dgfonf2d_Update() {
    ignoreCommand.Assign(kAllOnes);
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    ApplyFriction(Friction(), true, true);
    if (!scriptState.passEnded) return;
    if (branchFlag.Test(kRecordFloorDown)) {
        RecordDownPosition();
        branchFlag.Clear(kRecordFloorDown);
    }
    SwitchAction("downf");
}

// Undoes what dgftd_Enter set and puts gravity back to Gravity13, so a different value used for
// the fall does not outlast it.
void PlayerTask::dgfonf2d_Exit() {
    actionFlag.Clear(FighterBit::NoJuggle);
    if (SurvivalRules()) actionFlag.Clear(FighterBit::CannotBeThrown);
    gravity = ParamF(CharaParam::Gravity13);
}

// One handler for all four bounce actions. Each contact uses up a bounce and reflects the speed;
// when none are left, the bounce state is removed and the fighter falls through dgfon.
void PlayerTask::dgbnd_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(FighterBit::Airborne);
    jumpFlag.Set(kFreeVertical);
    const uint32_t contact = screenClampFlag.Get() | stageClampFlag.Get();
    const bool floor = (contact & kFloorContact) != 0;
    // In a corner the floor wins, so one contact reverses a single axis and costs a single bounce.
    const bool wall = !floor && (contact & kWallContact) != 0;
    if (floor || wall) {
        // A negative count from the reaction counts as none left.
        bounceCount = bounceCount > 0 ? bounceCount - 1 : 0;
        // The last count does not bounce: 2 drops to 1 and reflects, 1 drops to 0 and runs on to
        // the cleanup below.
        if (bounceCount > 0) {
            float& v = velocity[floor ? 1 : 0];
            v = -v;
            // Horizontal speed relative to facing, taken after the reflection. With facing 1, a
            // speed of -4 that hits a wall becomes +4 and d is -4; if the fighter is also moving
            // down, dgbndU2L is chosen, otherwise dgbndR2U.
            const float d = facing == 1 ? -velocity[0] : velocity[0];
            if (velocity[1] < 0.0f) SwitchAction(d <= 0.0f ? "dgbndU2L" : "dgbndL2D");
            else SwitchAction(d <= 0.0f ? "dgbndR2U" : "dgbndD2R");
            return;
        }
    }
    // No contact with bounces left means the flight goes on. A fighter who arrives with a count of
    // 0 or less passes this test at once and goes to the fall.
    if (bounceCount > 0) return;
    // The bounce bit sits in both clamp words and has to leave both; free vertical motion and the
    // push-apart exemption end with it.
    screenClampFlag.Clear(kBouncing);
    stageClampFlag.Clear(kBouncing);
    jumpFlag.Clear(kFreeVertical);
    actionFlag.Clear(kNoPushApart);
    SwitchAction("dgfon");
}

// Holds the fighter without vertical motion until the animation ends, then launches with dgup. Any
// air recovery granted earlier is withdrawn, so that rise heads for the fall.
void PlayerTask::dgbrbr_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kMoveOffers);
    jumpFlag.Set(kNoVerticalMotion);
    branchFlag.Clear(kAirRecovery);
    ChangeActionOnEnd("dgup");
}

void PlayerTask::dgbrbr_Exit() { jumpFlag.Clear(kNoVerticalMotion); }

// --- lying down ---------------------------------------------------------------------------

void PlayerTask::EnterLying() {
    // Lying down closes the juggle: points are refilled, counter-hit and side-blown states
    // dropped, tint and colour layers removed. The settled word raised here is lowered again by
    // the exit handlers of downf and downb.
    jugglePoints = kJugglePointsFull;
    actionFlag.Clear(FighterBit::CounterHitState | kSideBlown);
    ReturnToNeutral();
    SetModelTint(0, 0, 0, 0.0f, 0);
    ClearColorLayer(1);
    ClearColorLayer(2);
    SetSettled(side, 1);
}

void PlayerTask::downf_Enter() { EnterLying(); }

void PlayerTask::downb_Enter() {
    actionFlag.Set(kLying);
    EnterLying();
}

// One frame on the ground, shared by both sides. A knocked-out fighter stays here; anyone else
// counts downTimer to zero and gets up with the reversal window open.
void PlayerTask::LyingStep(bool front) {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kMoveOffers);
    actionFlag.Set(kLying);
    if (front) actionFlag.Clear(FighterBit::Crouching);
    ApplyFriction(Friction(), true, true);
    // Returns before the timer, so a knocked-out fighter never reaches the wake action. The block
    // runs on every frame spent lying, so the hook, EndCombo and the end pose mark are repeated.
    if (actionFlag.Test(FighterBit::KnockedOut)) {
        OnKnockOutHook();
        if (opponent) opponent->EndCombo();
        MarkEndPose(side);
        return;
    }
    if (!IsStopped()) {
        // Counts down first and tests afterwards: a timer of 1 wakes the fighter on this frame,
        // and so does 0. Negative values are brought to 0.
        downTimer = downTimer > 0 ? downTimer - 1 : 0;
        if (downTimer <= 0) {
            actionFlag.Set(kReversalWindow);
            SwitchAction(front ? "wakef" : "wakeb");
            return;
        }
    }
    if (front) ZeroKnockVelocity();
}

void PlayerTask::downf_Update() { LyingStep(true); }
void PlayerTask::downb_Update() { LyingStep(false); }

void PlayerTask::downf_Exit() {
    SetSettled(side, 0);
    actionFlag.Clear(FighterBit::InHitReaction | FighterBit::NoJuggle | kLying | FighterBit::ThrowPrepared);
}

void PlayerTask::downb_Exit() {
    actionFlag.Clear(FighterBit::InHitReaction | kLying | FighterBit::ThrowPrepared);
    SetSettled(side, 0);
}

// --- getting up -----------------------------------------------------------------------------

void PlayerTask::wake_Enter() { wakeUpCounter = 0; }

// One frame of getting up. The command words are closed first and then reopened step by step from
// wakeUpCounter, so the openings have to come after the closing lines on each frame.
void PlayerTask::WakeStep(uint32_t withdrawn) {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kMoveOffers | withdrawn);
    actionFlag.Set(FighterBit::NoJuggle | FighterBit::Crouching | kReversalWindow);
    actionFlag.Clear(FighterBit::Crouching200);
    StopHorizontal();
    if (!IsStopped()) AddClamped(wakeUpCounter, 1);
    // Needed on each frame from count 17 on, because wakef passes 0x400 as a withdrawn bit and has
    // it cleared again a few lines above.
    if (wakeUpCounter >= kWakeDefenceFrame) enableCommand.Set(0x400);
    if (wakeUpCounter >= kWakeReversalFrame) ignoreCommand.Clear(0x8000);
    // The order matters: a buffered defence is tried only once the animation has finished and the
    // action is not being held. If it starts, the fighter gets neither the throw protection nor
    // the change to standing.
    if (!scriptState.passEnded || HoldsCurrentAction() || StartBufferedDefense()) return;
    throwProtection = kThrowProtectionFrames;
    ChangeActionStand0();
}

void PlayerTask::wakef_Update() { WakeStep(0x400); }
void PlayerTask::wakeb_Update() { WakeStep(0x200); }

// Lifts the command blocks WakeStep leaves behind and withdraws its 0x400 offer, also when the
// get-up is cut short by another action.
void PlayerTask::WakeExit() {
    actionFlag.Clear(FighterBit::NoJuggle);
    ignoreCommand.Clear(0x20 | 0x400 | 0x800 | 0x8000);
    enableCommand.Clear(0x400);
    branchFlag.Clear(0x1000000);
}

void PlayerTask::wakef_Exit() { WakeExit(); }
void PlayerTask::wakeb_Exit() { WakeExit(); }

// --- recoveries ---------------------------------------------------------------------------------

void PlayerTask::passky_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    branchFlag.Clear(kJumpLocked);
    // Defence opens at frame count 4, and only for a fighter who may still be juggled; with
    // NoJuggle set, the hit reaction lasts until passky_Exit.
    if (!actionFlag.Test(FighterBit::NoJuggle) && actionFrameCount >= uint32_t(kPasskyDefenceFrame)) {
        ignoreCommand.Clear(0x800);
        actionFlag.Clear(FighterBit::InHitReaction);
    }
    if (firstFrameCountdown != 0) {
        ZeroKnockVelocity();
        airActionMark = 0;
    }
    ChangeActionOnEnd("JumpNV2");
}

void PlayerTask::passky_Exit() {
    if (SurvivalRules()) airRecoveryMark = 1;
    actionFlag.Clear(FighterBit::InHitReaction);
}

// Serves pasland, paslandb and paslandf. The hit reaction ends at once, but commands remain
// ignored until the animation is over.
void PlayerTask::pasland_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Clear(kMoveOffers);
    actionFlag.Clear(FighterBit::InHitReaction);
    if (firstFrameCountdown != 0) {
        ReturnToNeutral();
        FlashModel(kPasslandFlashFrames, kPasslandFlash, kPasslandFlash, kPasslandFlash, kPasslandFlash);
        SetModelTint(2, 3, 0, 1.0f, 0);
    }
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}

// Resets the tint set at the opening, however the landing ends. Under survival rules the full
// throw ban is exchanged for five frames of throwProtection.
void PlayerTask::pasland_Exit() {
    actionFlag.Clear(FighterBit::NoJuggle);
    SetModelTint(0, 0, 0, 0.0f, 0);
    if (!SurvivalRules()) return;
    actionFlag.Clear(FighterBit::CannotBeThrown);
    throwProtection = kThrowProtectionFrames;
}

// --- binding ---------------------------------------------------------------------------------------

void PlayerTask::BindDownActions() {
    using P = PlayerTask;
    // One row per action name. A null enter or exit means the action has no such handler, so any
    // cleanup it needs must be done in its update.
    struct Row {
        const char* name;
        PlayerHandler update, enter, exit;
    };
    // Several rows share handlers: the bounces, the passive landings, and the enter of dgftd with
    // dgfonf2d. A change to one of those methods affects every action listed with it.
    static const Row kRows[] = {
        {"dgup", &P::dgup_Update, &P::dgup_Enter, nullptr},
        {"dguloop", &P::dguloop_Update, nullptr, nullptr},
        {"dgspnup", &P::dgspnup_Update, &P::dgup_Enter, nullptr},
        {"dgspnulp", &P::dgspnulp_Update, nullptr, nullptr},
        {"dgutf", &P::dgutf_Update, nullptr, nullptr},
        {"dgfall", &P::dgfall_Update, nullptr, nullptr},
        {"dgftd", &P::dgftd_Update, &P::dgftd_Enter, &P::dgftd_Exit},
        {"dgfon", &P::dgfon_Update, &P::dgfon_Enter, nullptr},
        {"dgfonf", &P::dgfonf_Update, nullptr, nullptr},
        {"dgfonf2d", &P::dgfonf2d_Update, &P::dgftd_Enter, &P::dgfonf2d_Exit},
        {"dg2side", &P::dg2side_Update, nullptr, nullptr},
        {"dgsidelp", &P::dgsidelp_Update, nullptr, &P::dgsidelp_Exit},
        {"dgspnslp", &P::dgspnslp_Update, nullptr, &P::dgsidelp_Exit},
        {"dgsidb", &P::dgsidb_Update, nullptr, nullptr},
        {"dgsidpe", &P::dgsidpe_Update, nullptr, &P::dgsidpe_Exit},
        {"dgbndR2U", &P::dgbnd_Update, nullptr, nullptr},
        {"dgbndU2L", &P::dgbnd_Update, nullptr, nullptr},
        {"dgbndL2D", &P::dgbnd_Update, nullptr, nullptr},
        {"dgbndD2R", &P::dgbnd_Update, nullptr, nullptr},
        {"dgbrbr", &P::dgbrbr_Update, nullptr, &P::dgbrbr_Exit},
        {"downf", &P::downf_Update, &P::downf_Enter, &P::downf_Exit},
        {"downb", &P::downb_Update, &P::downb_Enter, &P::downb_Exit},
        {"wakef", &P::wakef_Update, &P::wake_Enter, &P::wakef_Exit},
        {"wakeb", &P::wakeb_Update, &P::wake_Enter, &P::wakeb_Exit},
        {"passky", &P::passky_Update, nullptr, &P::passky_Exit},
        {"pasland", &P::pasland_Update, nullptr, &P::pasland_Exit},
        {"paslandb", &P::pasland_Update, nullptr, &P::pasland_Exit},
        {"paslandf", &P::pasland_Update, nullptr, &P::pasland_Exit},
    };
    for (const Row& r : kRows) BindCommonAction(r.name, r.update, r.enter, r.exit);
}
