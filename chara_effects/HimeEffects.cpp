// Hime's heat-up dove: it flies to its place beside her, hovers there with a
// slow bob, and on her command flies to a point and comes back.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "chara_effects/CharaModelEffects.h"
#include "engine/Math3D.h"

namespace {

// Distance at or below which the dove counts as being on its commanded point; the value is the
// single-precision machine epsilon.
constexpr float kArrived = 1.1920929e-07f;
constexpr float kTwoPi = 6.28318530718f;

m3d::Vec3 Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

}  // namespace

HimeHeatupHatoEffect::HimeHeatupHatoEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : FlyEffect3DTask(manager, scene, taskPriority) {}

Effect3DTask* HimeHeatupHatoEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    // A failed allocation gives null instead of throwing, so the caller has to test the result.
    return new (std::nothrow) HimeHeatupHatoEffect(manager, scene, taskPriority);
}

// The words are positional: hover speed cap, hover acceleration, return acceleration, approach
// speed. A missing, zero or negative word keeps the value already set.
void HimeHeatupHatoEffect::SetParams(const float* words, int32_t count) {
    if (count > 0 && words[0] > 0.0f) hoverSpeedCap = words[0];
    if (count > 1 && words[1] > 0.0f) hoverAcceleration = words[1];
    if (count > 2 && words[2] > 0.0f) returnAcceleration = words[2];
    if (count > 3 && words[3] > 0.0f) approachSpeed = words[3];
}

// While the dove flies by itself, a new position only moves the point it steers for, and its
// velocity closes the gap over later steps. Only a leaving dove is moved directly.
void HimeHeatupHatoEffect::SetPosition(float x, float y, float z) {
    switch (GetState()) {
        case kApproach:
        case kHover:
        case kCommanded: hoverPoint[0] = x, hoverPoint[1] = y, hoverPoint[2] = z; break;
        case kLeaving: EffectTaskBase::SetPosition(x, y, z); break;
        default: break;
    }
}

// A repeated call is ignored so that the "Stand3" clip is not restarted. Setting busy makes
// SendMessage refuse commands, which would otherwise pull the dove out of kLeaving; OnFlyStep
// stops the task when the clip ends.
void HimeHeatupHatoEffect::RequestEnd() {
    if (GetState() == kLeaving) return;
    Enter(kLeaving, "Stand3");
    busy = 1;
    attachment_.type = 0;
}

// The first three arguments carry the bits of floats, the fourth a delay in steps. A delay of zero
// starts the flight at once; otherwise StepHover counts it down, so a delay received during the
// approach starts running only at the hover.
void HimeHeatupHatoEffect::SendMessage(const EffectMessage& m) {
    if (m.type != 0 || busy) return;
    for (int i = 0; i < 3; ++i) commandedPoint[i] = std::bit_cast<float>(m.args[i]);
    hoverCountdown = m.args[3];
    if (hoverCountdown == 0) Enter(kCommanded, "Stand2");
    busy = 1;
}

void HimeHeatupHatoEffect::QueryMessage(EffectQuery& q) {
    if (q.type != 0) return;
    q.answer = GetState() == kCommanded ? 1.0f : 0.0f;
    q.answered = 1;
}

void HimeHeatupHatoEffect::Enter(int32_t state, const char* action) {
    ChangeState(state);
    PlayActionClip(*this, ActionKey(action));
}

// The way back starts at half the outward speed, and busyCountdown limits how long the return can
// hold off new commands.
void HimeHeatupHatoEffect::Arrive() {
    if (GetState() != kCommanded) return;
    busyCountdown = kBusyAfterReturn;
    SetVelocity(0.0f, 0.0f, 0.0f);
    speed *= 0.5f;
    Enter(kHover, "Stand0");
}

void HimeHeatupHatoEffect::StepHover() {
    if (GetStateChanged()) bobCounter = 0;
    const m3d::Vec3 d = Vec(hoverPoint) - Vec(GetPosition());
    const float dist = m3d::Length(d);
    // Speed that already covers the distance is braked, by at most half of itself so it cannot
    // turn negative. With speed 4, distance 3 and acceleration 0.5, next is 3.5, and the line
    // below cuts it to 3, landing exactly on the point.
    const float next = speed >= dist ? speed - std::min(hoverAcceleration, speed * 0.5f) : speed + hoverAcceleration;
    speed = std::min({next, hoverSpeedCap, dist});
    const m3d::Vec3 v = m3d::Normalize(d) * speed;
    SetVelocity(v.x, v.y, v.z);
    SetUserTriple(0.0f, 0.25f * std::cos(kTwoPi * float(bobCounter) / float(kBobPeriod)), 0.0f);
    bobCounter = (bobCounter + 1) % kBobPeriod;
    // The velocity set above still holds for this step; steering for the commanded point begins
    // with the next OnFlyStep.
    if (hoverCountdown > 0 && --hoverCountdown == 0) Enter(kCommanded, "Stand2");
    if (busy) {
        if (next >= dist) {
            busy = 0;
            busyCountdown = 0;
        } else {
            if (busyCountdown > 0) --busyCountdown;
            if (busyCountdown == 0) busy = 0;
        }
    }
}

void HimeHeatupHatoEffect::OnFlyStep() {
    // A leaving dove keeps the facing it had, even if its owner turns.
    if (GetState() != kLeaving && owner) facing = owner->facing;
    switch (GetState()) {
        case kApproach: {
            const m3d::Vec3 d = Vec(hoverPoint) - Vec(GetPosition());
            const float dist = m3d::Length(d);
            // The state changes first, but the velocity below still covers the whole remaining
            // distance, so hovering begins at the hover point.
            if (dist < approachSpeed) Enter(kHover, "Stand0");
            const m3d::Vec3 v = m3d::Normalize(d) * std::min(dist, approachSpeed);
            SetVelocity(v.x, v.y, v.z);
            break;
        }
        case kHover: StepHover(); break;
        case kCommanded: {
            const m3d::Vec3 d = Vec(commandedPoint) - Vec(GetPosition());
            const float dist = m3d::Length(d);
            if (dist <= kArrived) {
                Arrive();
                break;
            }
            speed = std::min(dist, speed + returnAcceleration);
            if (speed >= dist) {
                // This step covers the rest: on the point, arrived (float
                // steps may never come within the tolerance).
                EffectTaskBase::SetPosition(commandedPoint[0], commandedPoint[1], commandedPoint[2]);
                Arrive();
                break;
            }
            const m3d::Vec3 v = m3d::Normalize(d) * speed;
            SetVelocity(v.x, v.y, v.z);
            break;
        }
        case kLeaving:
            if (IsMotionEnd()) Stop();
            break;
        default: break;
    }
}

// --- the standing bird -----------------------------------------------------------------------

Effect3DTask* HimeStandBirdEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) HimeStandBirdEffect(manager, scene, taskPriority);
}

void HimeStandBirdEffect::OnStart() {
    for (int i = 0; i < 3; ++i) start[i] = position[i];
    if (owner && instance_) instance_->Model().maskMode = owner->side == 0 ? 1 : 2;
}

void HimeStandBirdEffect::SetPosition(float x, float y, float z) {
    lockedX = x, lockedY = y, lockedZ = z;
}

void HimeStandBirdEffect::RequestEnd() {
    if (!IsFadingIn()) return;
    PlayActionClip(*this, ActionKey("Stand1"));
    attachment_.type = 0;
}

void HimeStandBirdEffect::OnStandAction() {
    if (IsMotionEnd()) {
        Stop();
        return;
    }
    // Past the fade-in the attachment type is cleared on every step, whether or not an end was
    // requested.
    if (!IsFadingIn()) attachment_.type = 0;
}
