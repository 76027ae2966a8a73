// The movement steps of CharaTask.
#include <cmath>

#include "actor/BattleTuning.h"
#include "actor/CharaTask.h"
#include "records/LevelInfo.h"

namespace {
// Damping takes away a share of a speed and alone would never bring it to rest, so a speed smaller
// than this becomes exactly zero.
constexpr float kSnap = 0.05f;
constexpr float kLandHeight = 0.15f;
constexpr float kApexFactor = 4.0f;
}  // namespace

// The position takes the current speed first, then gravity lowers the speed, and the jump phase is
// judged from the lowered speed, which is the one the next step starts with.
void CharaTask::StepVertical() {
    float* pos = GetPosition();
    if (jumpFlag.Test(JumpBit::FreeVertical)) {
        pos[1] += velocity[1];
        return;
    }
    if (jumpFlag.Test(JumpBit::NoVertical)) return;
    pos[1] += velocity[1];
    if (pos[1] > 0.0f) actionFlag.Set(ActionBit::Airborne);
    velocity[1] -= gravity;
    if (velocity[1] > 0.0f) {
        // Near the apex means that four more steps of gravity would use up the rise: with gravity
        // 0.01 an upward speed of 0.03 counts, while 0.05 is still rising.
        if (velocity[1] - kApexFactor * gravity < 0.0f) jumpFlag.SetNearApex();
        else jumpFlag.SetRising();
    } else if (velocity[1] - gravity < 0.0f && pos[1] + velocity[1] <= kLandHeight) {
        // The next step would reach the landing height: from 0.5 at speed -0.4 it leads to 0.1,
        // under 0.15.
        jumpFlag.SetLanding();
    } else {
        jumpFlag.SetFalling();
    }
    const bool player = IsPlayer();
    if (!player) actionFlag.Set(ActionBit::Airborne);
    if (velocity[1] <= 0.0f && pos[1] <= kLandHeight) {
        pos[1] = 0.0f;
        velocity[1] = 0.0f;
        // Only non-players lose the bit here; for a player this step can set it but leaves it set
        // on landing.
        if (!player) actionFlag.Clear(ActionBit::Airborne);
        jumpFlag.Clear(JumpBit::Phases);
    }
}

void CharaTask::StepHorizontal() {
    if (actionFlag.Test(ActionBit::NoHorizontalStep)) return;
    float* pos = GetPosition();
    float v = velocity[0];
    const bool step = actionFlag.Test(ActionBit::ForwardStep);
    if (step && IsPlayer()) {
        if (const kdcs::lv::ILevelInfo* level = GetLevelRecord()) v *= level->GetSpeedFactor();
    }
    pos[0] += v;
    velocity[0] += facing == 1 ? accelX : -accelX;
    SlideStep();
    if (step && std::fabs(velocity[0]) <= ParamF(CharaParam::ForwardStepStop))
        velocity[0] = facing == 0 ? -0.0f : 0.0f;
    ApplyPushBack();
}

void CharaTask::SlideStep() {
    if (IsStopped()) return;
    float s = slideVelocity - BattleParam::GetGroundFriction() * slideVelocity;
    if (std::fabs(s) < kSnap) s = 0.0f;
    slideVelocity = s;
    GetPosition()[0] += s;
}

void CharaTask::ApplyPushBack() {
    const float old = pushBack;
    float p = pushBack - pushBackDecay * pushBack;
    // The sign before damping picks the test, so a value that damping carries past zero stops at
    // zero instead of turning round: 0.06 with decay 0.5 gives 0.03, which becomes 0.
    if (old >= 0.0f) {
        if (p < kSnap) p = 0.0f;
    } else if (p >= -kSnap) {
        p = 0.0f;
    }
    pushBack = p;
    // The push-back has already decayed above, so it fades even in frames where it does not move
    // the actor.
    if (actionFlag.Test(ActionBit::ForwardStep)) return;
    if (actionFlag.Test(ActionBit::Airborne) && velocity[0] != 0.0f) return;
    GetPosition()[0] += pushBack;
}

void CharaTask::ApplyFriction(float rate, bool knock, bool vel) {
    if (IsStopped()) return;
    auto damp = [rate](float v) {
        float k = v - v * rate;
        return std::fabs(k) < kSnap ? 0.0f : k;
    };
    if (knock) knockVelocityX = damp(knockVelocityX);
    if (vel) velocity[0] = damp(velocity[0]);
}

void CharaTask::ApplyPendingX() {
    if (xLocked) return;
    float* pos = GetPosition();
    pos[0] -= pendingX1;
    pendingX1 = 0.0f;
    pos[0] -= pendingX2;
    pendingX2 = 0.0f;
}

void CharaTask::SetKnockBack(float v, bool keepKnock) {
    const float back = facing == 1 ? -v : v;
    velocity[0] = back;
    if (!keepKnock) knockVelocityX = back;
}

void CharaTask::SetKnockBackFromAttack(const AttackRecord& record, bool second) {
    const float speed = record.knockSpeed[second ? 1 : 0];
    const float back = facing == 1 ? -speed : speed;
    if (!(record.flags & (AttackFlag::KeepKnockSpeed | AttackFlag::KeepKnockSpeed2))) knockVelocityX = back;
    velocity[0] = back;
}

// Relative values count along the facing, the opposite sign from SetKnockBack; absolute ones count
// along the x axis.
void CharaTask::SetPushBack(float v, bool absolute) { pushBack = (!absolute && facing == 0) ? -v : v; }

void CharaTask::AddPushBack(float v, bool absolute) {
    if (!absolute && facing == 0) pushBack -= v;
    else pushBack += v;
}

void CharaTask::MoveForward(float d) {
    float* pos = GetPosition();
    if (facing == 0) pos[0] -= d;
    else pos[0] += d;
}
