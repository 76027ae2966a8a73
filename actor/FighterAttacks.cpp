// Normal attacks: command masks, posture bits and the return to neutral of
// the standing, sitting and air attacks, the attack-start window, and the
// first frames of the light attacks in which a throw may still replace them.
// Hit boxes, damage and timing come from each attack's script; cancels come
// from the cancel permission words, which the command check reads even
// though every command bit is ignored here.
#include "actor/PlayerTask.h"

namespace {
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kThrowCommand = 0x80;
constexpr uint32_t kDefenceCommand = 0x800;
constexpr int32_t kAttackStartWindow = 3;

void LockCommands(PlayerTask& t) {
    t.ignoreCommand.Assign(kAllOnes);
    t.enableCommand.Clear(0x40 | 0x80);
}

// "AtS" and "AtB": during the first frames the throw command stays open, so
// the other light button can still turn the attack into a throw catch.
void LightAttackStep(PlayerTask& t) {
    LockCommands(t);
    t.actionFlag.Clear(FighterBit::Crouching);
    if (t.firstFrameCountdown != 0) {
        t.ignoreCommand.Clear(kThrowCommand);
    } else {
        t.throwBuffer = 0;
        t.neutralAction = 0;
    }
    t.actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    t.ChangeActionOnEnd("Stand0");
}

void StandingAttackStep(PlayerTask& t) {
    LockCommands(t);
    t.actionFlag.Clear(FighterBit::Crouching | FighterBit::Crouching200);
    t.ChangeActionOnEnd("Stand0");
}

void SittingAttackStep(PlayerTask& t) {
    LockCommands(t);
    t.actionFlag.Set(FighterBit::Crouching);
    t.actionFlag.Clear(FighterBit::Crouching200);
    t.ChangeActionSit1();
}

enum class Landing { FirstFrames, EveryFrame };

// An air attack ends in the falling phase; landing before its end is served
// through the landing action.
void AirAttackStep(PlayerTask& t, Landing landing) {
    LockCommands(t);
    if (landing == Landing::EveryFrame || t.firstFrameCountdown != 0) t.landingAction = "NJLand";
    t.ChangeActionJumpNV2();
}
}  // namespace

// --- shared enter and exit ------------------------------------------------------------

void PlayerTask::At_Enter() { attackStartWindow = kAttackStartWindow; }
void PlayerTask::AtL_Enter() { attackStartWindow = kAttackStartWindow; }

void PlayerTask::At_Exit() {
    throwBuffer = 0;
    attackStartWindow = 0;
}

// --- light attacks ----------------------------------------------------------------------

void PlayerTask::AtS_Enter() {
    At_Enter();
    ignoreCommand.Clear(kThrowCommand);
    throwBuffer = 1;
    neutralAction = 1;
}

void PlayerTask::AtB_Enter() {
    At_Enter();
    ignoreCommand.Clear(kThrowCommand);
    throwBuffer = 1;
    neutralAction = 1;
}

void PlayerTask::AtS_Update() { LightAttackStep(*this); }
void PlayerTask::AtB_Update() { LightAttackStep(*this); }

// --- standing attacks -------------------------------------------------------------------

void PlayerTask::AtHS_Update() { StandingAttackStep(*this); }
void PlayerTask::AtHB_Update() { StandingAttackStep(*this); }
void PlayerTask::AtLS_Update() { StandingAttackStep(*this); }
void PlayerTask::AtLHS_Update() { StandingAttackStep(*this); }
void PlayerTask::AtLB_Update() { StandingAttackStep(*this); }
void PlayerTask::AtLHB_Update() { StandingAttackStep(*this); }
void PlayerTask::AtNS_Update() { StandingAttackStep(*this); }
void PlayerTask::AtNHS_Update() { StandingAttackStep(*this); }
void PlayerTask::AtNB_Update() { StandingAttackStep(*this); }
void PlayerTask::AtNHB_Update() { StandingAttackStep(*this); }

// --- sitting attacks (the "L" rows share the near rows' handlers) ------------------------

void PlayerTask::AtSitS_Update() { SittingAttackStep(*this); }
void PlayerTask::AtSitHS_Update() { SittingAttackStep(*this); }
void PlayerTask::AtSitB_Update() { SittingAttackStep(*this); }
void PlayerTask::AtSitHB_Update() { SittingAttackStep(*this); }
void PlayerTask::AtSitNS_Update() { SittingAttackStep(*this); }
void PlayerTask::AtSitNHS_Update() { SittingAttackStep(*this); }
void PlayerTask::AtSitNB_Update() { SittingAttackStep(*this); }
void PlayerTask::AtSitNHB_Update() { SittingAttackStep(*this); }

// --- air attacks ------------------------------------------------------------------------

void PlayerTask::AtJS_Enter() { airStunMark = 0; }
void PlayerTask::AtJS_Exit() { airStunMark = 0; }

// Once stunned during "AtJS", the air defence stance may cut it whenever the
// fighter is not stopped.
void PlayerTask::AtJS_Update() {
    LockCommands(*this);
    if (actionFlag.Test(FighterBit::Stunned)) airStunMark = 1;
    if (airStunMark && !IsStopped()) ignoreCommand.Clear(kDefenceCommand);
    if (firstFrameCountdown != 0) landingAction = "NJLand";
    ChangeActionJumpNV2();
}

void PlayerTask::AtJHS_Update() { AirAttackStep(*this, Landing::FirstFrames); }
void PlayerTask::AtJHB_Update() { AirAttackStep(*this, Landing::FirstFrames); }
void PlayerTask::AtJB_Update() { AirAttackStep(*this, Landing::EveryFrame); }

void PlayerTask::AtJLS_Update() { AtJS_Update(); }
void PlayerTask::AtJLHS_Update() { AtJHS_Update(); }
void PlayerTask::AtJLB_Update() { AtJB_Update(); }
void PlayerTask::AtJLHB_Update() { AtJHB_Update(); }
