// Jumps: the take-off with its launch velocities, the rising, middle and
// falling phases that follow the vertical integration's jump bits, and the
// two landings.
#include <cmath>

#include "actor/PlayerTask.h"
#include "records/LevelInfo.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// BranchFlag bits of the jump command.
constexpr uint32_t kJumpForward = 0x1;
constexpr uint32_t kJumpBack = 0x2;
constexpr uint32_t kNoFurtherJump = 0x2000;
constexpr uint32_t kHighJump = 0x8000;
constexpr uint32_t kDefenceBuffered = 0x1000000;

// JumpFlag bits the air actions leave for the falling phase.
constexpr uint32_t kUsedDefence = 0x80;
constexpr uint32_t kAttacked = 0x100;

// IgnoreCommand bits of what may act in the air: normal attacks, defence,
// and special moves (0x4000 and 0x8000).
constexpr uint32_t kAirActions = 0x20 | 0x800 | 0x4000 | 0x8000;
constexpr uint32_t kJumpIgnored = 0x10;

constexpr float kStepCarryShare = 0.18f;
constexpr float kPushBackShare = 0.5f;
constexpr float kVerticalDrift = 0.5f;
constexpr int32_t kLandingThrowProtection = 6;

// One of the two "_SetBaseJump" sets.
struct JumpSet {
    float verticalUp, forwardUp, backUp, forwardX, backX;
};

// Each set is five consecutive parameters, read in the order of the JumpSet fields; reordering the
// struct would swap heights and speeds.
JumpSet ReadJumpSet(const CharaTask& t, bool high) {
    const int base = high ? CharaParam::JumpSetB : CharaParam::JumpSetA;
    return {t.ParamF(base), t.ParamF(base + 1), t.ParamF(base + 2), t.ParamF(base + 3), t.ParamF(base + 4)};
}
}  // namespace

// --- take-off ---------------------------------------------------------------------------

void PlayerTask::JumpBegin_Enter() {
    // Taken on entry because the updates call StopHorizontal before the launch. Only a jump
    // straight out of "FStep" carries speed.
    stepCarry = prevActionKey == ActionKey("FStep") ? GetLevelInfo().GetSpeedFactor() * velocity[0] : 0.0f;
    airActionMark = 0;
    neutralAction = 1;
    ResetMotionFlags();
}

void PlayerTask::JumpBegin_Update() {
    ignoreCommand.Assign(~uint32_t(0x8000));
    enableCommand.Clear(0x40 | 0x80);
    enableCommand.Set(0x400);  // a GACHI press buffers the defence direction
    // Under the survival rules the whole take-off is throw-proof; otherwise the protection ends
    // once the frame count reaches 1.
    if (SurvivalRules() || actionFrameCount < 1) {
        actionFlag.Set(FighterBit::CannotBeThrown);
    } else {
        actionFlag.Clear(FighterBit::CannotBeThrown);
        neutralAction = 0;
    }
    StopHorizontal();
    if (!scriptState.passEnded) return;

    actionFlag.Set(FighterBit::Airborne);
    const JumpSet set = ReadJumpSet(*this, branchFlag.Test(kHighJump));
    // Both shares are magnitudes, so they push towards the facing whatever their old sign: with a
    // speed factor of 1, a carry of 10 and a push-back of 4 the base is 1.8 + 2 = 3.8.
    const float base = kStepCarryShare * GetLevelInfo().GetSpeedFactor() * std::fabs(stepCarry) +
                       kPushBackShare * std::fabs(pushBack);
    float vx, vy;
    ActionKey next;
    int32_t kind;
    // Forward is tested first, so it wins if both direction bits are set.
    if (branchFlag.Test(kJumpForward)) {
        vx = base + set.forwardX;
        vy = set.forwardUp;
        next = "JumpNF0";
        kind = 1;
    } else if (branchFlag.Test(kJumpBack)) {
        // A back jump takes neither the step's carry nor the push-back.
        vx = -set.backX;
        vy = set.backUp;
        next = "JumpNB0";
        kind = 2;
    } else {
        // With the base of 3.8 above, a vertical jump drifts at 1.9.
        vx = kVerticalDrift * base;
        vy = set.verticalUp;
        next = "JumpNV0";
        kind = 0;
    }
    // A buffered defence changes just the next action; the launch velocities remain those of the
    // chosen jump.
    if (branchFlag.Test(kDefenceBuffered)) {
        next = "dfbgnsky";
        branchFlag.Clear(kDefenceBuffered);
    }
    // Assigned directly: the jump count stays as the jump command left it.
    velocity[1] = vy;
    stepCarry = 0.0f;
    // vx is relative to the facing, positive meaning forward. A back jump at facing 0 with backX 3
    // has vx -3 and moves at +3.
    velocity[0] = facing == 0 ? -vx : vx;
    gravity = ParamF(CharaParam::Gravity13);
    // A forward or vertical launch has taken its share of the push-back, so what is left must not
    // move the fighter again.
    SetPushBack(0.0f, false);
    if (risingMark == 1) SpawnJumpEffect(kind, branchFlag.Test(kHighJump));
    SwitchAction(next);
}

void PlayerTask::JumpBegin_Exit() {
    stepCarry = 0.0f;
    actionFlag.Clear(FighterBit::CannotBeThrown);
    enableCommand.Clear(0x400);
    // These bits are read during the launch and cleared on leaving, so the next jump starts with
    // no direction or buffered defence left over.
    branchFlag.Clear(kDefenceBuffered | 0x800000 | kJumpBack | kJumpForward);
    ignoreCommand.Clear(kAirActions);
    neutralAction = 1;
}

void PlayerTask::UpdateAirJumpLock() {
    // Another air jump is open while the jump count is below the limit and no bit forbids it; the
    // phases repeat this test on each update.
    if (risingMark < GetMaxJumpCount() && !branchFlag.Test(kNoFurtherJump)) ignoreCommand.Clear(kJumpIgnored);
    else ignoreCommand.Set(kJumpIgnored);
}

// --- phases -----------------------------------------------------------------------------

namespace {
void RisingPhase(PlayerTask& t, const char* middle) {
    t.ignoreCommand.Clear(kAirActions);
    t.UpdateAirJumpLock();
    // Rising ends on the vertical integration's apex bit, not on the motion's length.
    if (t.jumpFlag.Test(JumpBit::NearApex)) t.SwitchAction(middle);
}

void MiddlePhase(PlayerTask& t) {
    t.UpdateAirJumpLock();
    t.ChangeActionJumpNV2();
}

void FallingPhase(PlayerTask& t) {
    t.UpdateAirJumpLock();
    // Chosen again on each update, so the landing follows the no-further-jump bit as it stands at
    // touchdown.
    t.landingAction = t.branchFlag.Test(kNoFurtherJump) ? "Landstf" : "NJLand";
}
}  // namespace

void PlayerTask::JumpNV0_Update() { RisingPhase(*this, "JumpNV1"); }
void PlayerTask::JumpNF0_Update() { RisingPhase(*this, "JumpNF1"); }
void PlayerTask::JumpNB0_Update() { RisingPhase(*this, "JumpNB1"); }

// All three middle phases fall through the vertical jump's falling phase.
void PlayerTask::JumpNV1_Update() { MiddlePhase(*this); }
void PlayerTask::JumpNF1_Update() { MiddlePhase(*this); }
void PlayerTask::JumpNB1_Update() { MiddlePhase(*this); }

void PlayerTask::JumpNV2_Enter() {
    // Marks of a defence or an attack used earlier in the air reopen their commands once, and are
    // then cleared.
    if (jumpFlag.Test(kUsedDefence)) {
        ignoreCommand.Clear(0x800);
        jumpFlag.Clear(kUsedDefence);
    }
    if (jumpFlag.Test(kAttacked)) {
        ignoreCommand.Clear(0x20 | 0x4000 | 0x8000);
        jumpFlag.Clear(kAttacked);
    }
    actionFlag.Clear(FighterBit::CounterHitState);
}

void PlayerTask::JumpNV2_Update() {
    actionFlag.Set(FighterBit::Airborne);
    FallingPhase(*this);
}

void PlayerTask::JumpNF2_Update() { FallingPhase(*this); }
void PlayerTask::JumpNB2_Update() { FallingPhase(*this); }

// --- landings ---------------------------------------------------------------------------

namespace {
void LandingThrowProtection(PlayerTask& t) {
    if (!PlayerTask::SurvivalRules()) return;
    // The protection follows only an air recovery, and the mark is used up so that the next
    // landing gets none.
    if (t.airRecoveryMark) t.throwProtection = kLandingThrowProtection;
    t.airRecoveryMark = 0;
}
}  // namespace

void PlayerTask::NJLand_Enter() {
    ignoreCommand.Assign(kAllOnes);
    if (airActionMark <= 0) {
        ignoreCommand.Clear(0x8 | 0x10 | 0x20 | 0x80 | 0x400 | 0x800 | 0x4000 | 0x8000);
        neutralAction = 1;
    }
    // Landstf_Enter has no such refill; after that landing the points come back with the return to
    // neutral.
    jugglePoints = kJugglePointsFull;
    actionFlag.Clear(FighterBit::Airborne | FighterBit::NoJuggle | FighterBit::CounterHitState);
    risingMark = 0;
    SpawnLandingEffect();
    LandingThrowProtection(*this);
}

// After an air attack the landing stays locked for the frames of the
// air-action mark in which the fighter is not stopped.
void PlayerTask::NJLand_Update() {
    ignoreCommand.Assign(kAllOnes);
    actionFlag.Clear(FighterBit::Airborne | FighterBit::NoJuggle);
    if (firstFrameCountdown != 0) branchFlag.Clear(kNoFurtherJump);
    // The mask is rebuilt from all ones on each update. Normal attacks and the 0x8000 moves are
    // open even during the lock; the rest follows when the mark runs out.
    ignoreCommand.Clear(0x20 | 0x8000);
    if (airActionMark <= 0) {
        ignoreCommand.Clear(0x2 | 0x4 | 0x8 | 0x10 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000);
        neutralAction = 1;
    }
    StopHorizontal();
    SetVelocityY(0.0f);
    SetPushBack(0.0f, false);
    // With a mark of 3, three updates that are not stopped bring it to 0, and the fourth is the
    // first that can leave for "Stand0".
    if (scriptState.passEnded && airActionMark <= 0) {
        enableCommand.Set(0x40 | 0x80);
        ChangeActionStand0();
    } else if (!IsStopped()) {
        airActionMark = airActionMark > 0 ? airActionMark - 1 : 0;
    }
    actionFlag.Clear(FighterBit::Crouching);
    // Set after the possible switch, because ChangeActionStand0 clears this bit.
    actionFlag.Set(FighterBit::Crouching200);
}

void PlayerTask::NJLand_Exit() { airActionMark = 0; }

void PlayerTask::Landstf_Enter() {
    actionFlag.Clear(FighterBit::Airborne | FighterBit::NoJuggle);
    risingMark = 0;
    ignoreCommand.Clear(0x800);
    SpawnLandingEffect();
    LandingThrowProtection(*this);
}

void PlayerTask::Landstf_Update() {
    actionFlag.Clear(FighterBit::Airborne | FighterBit::NoJuggle);
    if (firstFrameCountdown != 0) branchFlag.Clear(kNoFurtherJump);
    ignoreCommand.Assign(~uint32_t(0x800));  // only the defence stance
    enableCommand.Assign(0);
    if (actionFrameCount == 1) SpawnLandingEffect();
    StopHorizontal();
    SetVelocityY(0.0f);
    SetPushBack(0.0f, false);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("Stand0");
}
