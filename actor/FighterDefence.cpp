// Defence stance: the five stances a GACHI press starts, the buffered start,
// the defence reactions that follow a defended hit and their end actions.
// The defence itself (which hit a stance takes) is decided with the damage
// rules; these handlers keep the stance bit and the direction bits current.
#include "actor/BattleTuning.h"
#include "actor/PlayerTask.h"
#include "records/LevelInfo.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kAllButDefence = ~uint32_t(0x4000);  // IgnoreCommand: only the defence reaction's own bit

// BranchFlag: the defence directions and the buffered mark.
constexpr uint32_t kForwardDown = 0x100, kForward = 0x200, kDown = 0x400, kNeutral = 0x800, kAir = 0x1000;
constexpr uint32_t kAllDirections = kForwardDown | kForward | kDown | kNeutral | kAir;
constexpr uint32_t kGroundDirections = kForwardDown | kForward | kDown | kNeutral;
constexpr uint32_t kBuffered = 0x1000000;
constexpr uint32_t kAirJumpSpent = 0x2000;

// ActionFlag: the defence window has passed (the fighter may act again).
constexpr uint32_t kWindowPassed = 0x1000000;

// IgnoreCommand bits a defence reaction gives back once its window passes:
// attacks, throw, guard, defence and special moves on the ground; attacks,
// defence and special moves in the air.
constexpr uint32_t kFreedOnGround = 0x20 | 0x80 | 0x400 | 0x800 | 0x4000 | 0x8000;
constexpr uint32_t kFreedInAir = 0x20 | 0x800 | 0x4000 | 0x8000;
constexpr uint32_t kFreedAfterPush = 0x8 | kFreedOnGround;

// A push speed above this doubles the level's extra push of a defence dash.
constexpr float kStrongPush = 0.2f;

int32_t DefenceFrames() { return BattleParam::GetDefenceFrames(); }
int32_t QuickDefenceFrames() { return BattleParam::GetDefenceQuickFrames(); }
}  // namespace

// --- buffered start ----------------------------------------------------------------

bool PlayerTask::StartBufferedDefense() {
    if (!branchFlag.Test(kBuffered)) return false;
    const bool airborne = actionFlag.Test(FighterBit::Airborne) || GetPosition()[1] > 0.0f;
    if (branchFlag.Test(kAir) && airborne) {
        ChangeAction("dfbgnsky");
        return true;
    }
    ActionKey key;
    if (branchFlag.Test(kDown)) key = "dfbgnsit";
    else if (branchFlag.Test(kForwardDown)) key = "dfbgstda";
    else if (branchFlag.Test(kForward)) key = "dfbgnda";
    else if (branchFlag.Test(kNeutral)) key = "dfbgnnt";
    else return false;
    // The buffered bits stay: the guard and wake-up exits clear them.
    RequestAction(key);
    TurnToTarget();
    return true;
}

// --- stances -----------------------------------------------------------------------

void PlayerTask::OpenDefenceDirection(uint32_t direction) {
    branchFlag.Clear(kAllDirections | kBuffered);
    branchFlag.Set(direction);
}

void PlayerTask::GroundStanceEnter() {
    throwProtection = 0;
    actionFlag.Clear(FighterBit::CannotBeThrown);
    actionFlag.Set(FighterBit::DefenceStance);
}

void PlayerTask::dfbgnda_Enter() {
    GroundStanceEnter();
    OpenDefenceDirection(kForward);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200 | 0x800);
}

void PlayerTask::dfbgnnt_Enter() {
    GroundStanceEnter();
    OpenDefenceDirection(kNeutral);
    actionFlag.Clear(FighterBit::Crouching | 0x800);
}

void PlayerTask::dfbgnsit_Enter() {
    GroundStanceEnter();
    OpenDefenceDirection(kDown);
    actionFlag.Clear(0x800 | FighterBit::Crouching200);
    actionFlag.Set(FighterBit::Crouching);
}

void PlayerTask::dfbgstda_Enter() {
    GroundStanceEnter();
    OpenDefenceDirection(kForwardDown);
    actionFlag.Clear(FighterBit::Crouching | 0x800);
}

void PlayerTask::dfbgnpu_Enter() {
    GroundStanceEnter();
    actionFlag.Clear(FighterBit::Crouching | 0x800);
}

void PlayerTask::dfbgnsky_Enter() {
    OpenDefenceDirection(kAir);
    airActionMark = 2;
}

// direction 0: a stance without a direction bit.
void PlayerTask::DefenceStanceStep(uint32_t direction) {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Set(FighterBit::DefenceStance);
    if (direction) OpenDefenceDirection(direction);
    if (direction == kAir) return;
    StopHorizontal();
    SetPushBack(0.0f, false);
}

void PlayerTask::dfbgnda_Update() {
    DefenceStanceStep(kForward);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    ChangeActionOnEnd("dfdshend");
}

void PlayerTask::dfbgnnt_Update() {
    DefenceStanceStep(kNeutral);
    actionFlag.Clear(FighterBit::Crouching);
    ChangeActionOnEnd("dfend");
}

void PlayerTask::dfbgnpu_Update() {
    DefenceStanceStep(0);
    actionFlag.Clear(FighterBit::Crouching);
    ChangeActionOnEnd("dfend");
}

void PlayerTask::dfbgnsit_Update() {
    DefenceStanceStep(kDown);
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    ChangeActionOnEnd("dfsitend");
}

void PlayerTask::dfbgstda_Update() {
    DefenceStanceStep(kForwardDown);
    actionFlag.Set(FighterBit::Crouching);
    actionFlag.Clear(FighterBit::Crouching200);
    ChangeActionOnEnd("dfsdsend");
}

void PlayerTask::dfbgnsky_Update() {
    DefenceStanceStep(kAir);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    // Touching the ground before the script ends lands the stance.
    landingAction = "NJLand";
    ChangeActionOnEnd("dfskyend");
}

void PlayerTask::dfbgn_Exit() {
    actionFlag.Clear(FighterBit::DefenceStance);
    branchFlag.Clear(kGroundDirections);
}

void PlayerTask::dfbgnsky_Exit() { actionFlag.Clear(FighterBit::DefenceStance); }

// --- defence reactions -------------------------------------------------------------

void PlayerTask::df_Enter() {
    actionFlag.Set(FighterBit::CannotBeThrown);
    if (actionKey == ActionKey("dfnt")) AddClamped(neutralDefenceCount, 1);
}

void PlayerTask::df_Exit() { actionFlag.Clear(FighterBit::CannotBeThrown); }

// The first frames keep the stance open, so a second attack is defended
// too; once the window passes the fighter may act at once.
void PlayerTask::DefenceReactionStep(bool sitting, uint32_t direction) {
    ignoreCommand.Assign(kAllButDefence);
    enableCommand.Assign(0);
    if (sitting) {
        actionFlag.Set(FighterBit::Crouching);
        actionFlag.Clear(FighterBit::Crouching200);
    } else {
        actionFlag.Clear(FighterBit::Crouching);
    }
    const int32_t e = ElapsedStun();
    if (e <= DefenceFrames()) forcedStep = 1;
    if (e < QuickDefenceFrames()) {
        actionFlag.Set(FighterBit::DefenceStance);
        OpenDefenceDirection(direction);
    } else {
        actionFlag.Clear(FighterBit::DefenceStance);
        branchFlag.Clear(direction);
    }
    if (e >= DefenceFrames()) {
        actionFlag.Set(kWindowPassed);
        actionFlag.Clear(FighterBit::DefenceStance);
        ignoreCommand.Clear(kFreedOnGround);
    }
    if (sitting) ChangeActionSit1();
    else ChangeActionStand0();
}

void PlayerTask::dfnt_Update() { DefenceReactionStep(false, kNeutral); }
void PlayerTask::dfsit_Update() { DefenceReactionStep(true, kDown); }

void PlayerTask::dfsky_Update() {
    ignoreCommand.Assign(kAllButDefence);
    enableCommand.Assign(0);
    branchFlag.Clear(kAirJumpSpent);
    const int32_t e = ElapsedStun();
    if (e <= DefenceFrames()) forcedStep = 1;
    if (e < QuickDefenceFrames()) {
        actionFlag.Set(FighterBit::DefenceStance);
        OpenDefenceDirection(kAir);
    }
    if (e >= DefenceFrames()) {
        actionFlag.Set(kWindowPassed);
        actionFlag.Clear(FighterBit::DefenceStance);
        ignoreCommand.Clear(kFreedInAir);
        UpdateAirJumpLock();
    }
    landingAction = ActionKey{};
    ChangeActionJumpNV2();
}

void PlayerTask::dfpush_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Clear(FighterBit::Crouching);
    if (ElapsedStun() != 0 && GetMotionFrame() <= float(DefenceFrames())) {
        forcedStep = 1;
    } else {
        actionFlag.Set(kWindowPassed);
        ignoreCommand.Clear(kFreedAfterPush);
    }
    ChangeActionStand0();
}

void PlayerTask::DefenceDashStep() {
    if (actionFrameCount == 1) {
        float extra = GetLevelInfo().GetPushFactor();
        if (pushBack > kStrongPush) extra *= 2.0f;
        AddPushBack(extra, false);
    }
    ignoreCommand.Assign(kAllButDefence);
    enableCommand.Assign(0);
    actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    if (ElapsedStun() <= DefenceFrames() && GetMotionFrame() <= float(DefenceFrames())) forcedStep = 1;
    else if (!IsStopped() && !actionFlag.Test(FighterBit::Airborne)) SpawnMoveDustEffect();
    ChangeActionOnEnd("Stand0");
}

void PlayerTask::dfdash_Update() { DefenceDashStep(); }
void PlayerTask::dfsitdsh_Update() { DefenceDashStep(); }

// --- end actions -------------------------------------------------------------------

void PlayerTask::DefenceEndStep(bool sitting) {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    if (sitting) {
        ChangeActionSit1();
    } else {
        ChangeActionStand0();
    }
}

void PlayerTask::dfend_Update() { DefenceEndStep(false); }
void PlayerTask::dfsitend_Update() { DefenceEndStep(true); }

void PlayerTask::dfskyend_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    ChangeActionJumpNV2();
}

void PlayerTask::dfskylnd_Update() {
    ignoreCommand.Assign(kAllOnes);
    enableCommand.Assign(0);
    actionFlag.Clear(FighterBit::Crouching);
    ChangeActionJumpNV2();
}
