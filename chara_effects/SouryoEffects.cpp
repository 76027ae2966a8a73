// The Souryo's shots (the plain shot and the super shot with its four
// emitters), his win and appearance effects, and the scorch smoke of the
// common set.
#include <algorithm>
#include <new>

#include "chara_effects/CharaModelEffects.h"
#include "engine/NextMath.h"

namespace {

const ActionKey kHitOver{"HitOver"};

template <class T>
Effect3DTask* New(INextTaskManager* m, CNextScene* s, uint32_t p) {
    // Gives null instead of throwing when allocation fails.
    return new (std::nothrow) T(m, s, p);
}

// A float message word as unsigned flags, saturating.
uint32_t FlagsOf(float f) {
    // Written as a negated test so that NaN ends up here too, along with zero and negatives.
    if (!(f > 0.0f)) return 0u;
    // 4294967040 is the largest float below 2^32. Converting 2^32 or more to a 32-bit integer
    // would be undefined, so such values are pinned to all bits set.
    if (f >= 4294967040.0f) return 0xFFFFFFFFu;
    return uint32_t(f);
}

void SquaredFadeOut(EffectTaskBase& e) {
    if (!e.IsFadingOut()) return;
    // Squaring makes the fade drop fast at first: a rate of 0.5 gives an alpha of 0.25. Outside a
    // fade-out the alpha stays as it was.
    const float r = e.GetFadeOutRate();
    e.SetAlpha0(r * r);
}

}  // namespace

// --- the plain shot --------------------------------------------------------------------------

Effect3DTask* SoFly1Effect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) { return New<SoFly1Effect>(m, s, p); }

void SoFly1Effect::OnFlyStart() {
    if (GetFadeOut() < 1) SetFadeOut(1);
}

void SoFly1Effect::OnFlyStep() {
    if (!IsFadingOut()) return;
    SquaredFadeOut(*this);
    // True on the last fade frame: with a fade of 4, when 3 have elapsed. The key test avoids
    // restarting the action.
    if (GetFadeOut() - GetFadeOutElapsed() == 1 && actionKey != kHitOver) ChangeAction(kHitOver);
}

void SoFly1Effect::OnHitOverAction() {
    if (firstFrameCountdown != 0) RequestEnd();
}

// --- the super shot --------------------------------------------------------------------------

SoSuperFlyEffect::SoSuperFlyEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : FlyEffect3DTask(manager, scene, taskPriority) {
    SetFadeOut(20);
    for (Emitter& e : emitters) e.event.Reset();
}

Effect3DTask* SoSuperFlyEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<SoSuperFlyEffect>(m, s, p);
}

void SoSuperFlyEffect::OnFlyStart() {
    acceleration = ParamF(CharaParam::Dash0 + 1);
    topSpeed = ParamF(CharaParam::Dash0 + 2);
}

void SoSuperFlyEffect::OnFlyStep() {
    SquaredFadeOut(*this);
    float& vx = velocity[0];
    // Speeds up along the facing, towards positive x when it is nonzero, and holds at the top
    // speed: at 8 with a gain of 3 and a limit of 10, the next value is 10, not 11.
    vx = facing != 0 ? std::min(topSpeed, vx + acceleration) : std::max(-topSpeed, vx - acceleration);
}

void SoSuperFlyEffect::OnHitOverAction() {
    if (firstFrameCountdown != 0) {
        RequestEnd();
        return;
    }
    const float r = GetFadeOutRate();
    // Shrinks from full size to half: rate 1 gives 1, rate 0.5 gives 0.625, rate 0 gives 0.5.
    const float s = 0.5f * r * r + 0.5f;
    SetScale(s, s, s);
}

int32_t SoSuperFlyEffect::OnScriptMessage(const ScriptParams& p) {
    if (NextMath::TruncToInt32(p.F(0)) == 0) SetUpEmitter(p.F(4), p.F(8), p.F(12), p.F(16));
    return 0;
}

void SoSuperFlyEffect::SetUpEmitter(float slot, float effect, float period, float flags) {
    const int32_t i = NextMath::TruncToInt32(slot);
    if (i < 0 || i > 3) return;
    EffectEvent e;
    e.Reset();
    ResolvePlacement(placementA, e);
    e.ownerList = &effects;
    e.side = side;
    e.facing = facing;
    e.owner = e.ownerTask = this;
    e.effectNo = NextMath::TruncToInt32(effect);
    Emitter& s = emitters[i];
    s.active = 1;
    s.event = e;
    // The offset is the placement's own position, not the resolved one in e, because LateUpdate
    // adds the shot's current position at each emission.
    for (int k = 0; k < 3; ++k) s.offset[k] = placementA.event.position[k], s.scale[k] = e.scale[k];
    s.flags = FlagsOf(flags);
    // The counter is taken modulo the period: at least 1.
    s.period = std::max(1, NextMath::TruncToInt32(period));
    s.counter = 0;
}

void SoSuperFlyEffect::LateUpdate() {
    FlyEffect3DTask::LateUpdate();
    // Frozen frames return before the counters move, so a period of 3 means an emission on
    // unfrozen frames 0, 3, 6 and so on.
    if (GetFreeze() > 0) return;
    const float* p = GetPosition();
    float own[3];
    GetScale(&own[0], &own[1], &own[2]);
    for (Emitter& s : emitters) {
        if (!s.active) continue;
        if (s.counter == 0) {
            for (int k = 0; k < 3; ++k) {
                s.event.position[k] = p[k] + s.offset[k];
                s.event.scale[k] = s.scale[k] * own[k];
            }
            if (s.flags & 1u) s.event.position[1] = 0.0f;
            CreateEffect(s.event);
        }
        s.counter = (s.counter + 1) % s.period;
    }
}

// --- the win, the appearance and the smoke -----------------------------------------------------

SouryoWinEffect::SouryoWinEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : Effect3DTask(manager, scene, taskPriority) {
    SetFadeIn(10);
}

Effect3DTask* SouryoWinEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<SouryoWinEffect>(m, s, p);
}

void SouryoWinEffect::StepEffect() { SetAlpha0(IsFadingIn() ? GetFadeInRate() : 1.0f); }

Effect3DTask* SouryoAppearYusyaEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<SouryoAppearYusyaEffect>(m, s, p);
}

void SouryoAppearYusyaEffect::StepEffect() {
    // The flag lets the switch happen once; without it motion 1 would be set again on each fading
    // step.
    if (switched || !IsFadingOut()) return;
    SetMotion(1, true);
    velocity[0] = 0.0f;
    switched = 1;
}

Effect3DTask* YusyaKurokogeSmoke::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<YusyaKurokogeSmoke>(m, s, p);
}

void YusyaKurokogeSmoke::StepEffect() {
    // Alpha goes from 1 to 0.7 as the fade-in rate goes from 0 to 1, and the fade-out starts from
    // the same 0.7, so the two join without a jump.
    if (IsFadingIn()) SetAlpha0(1.0f - 0.3f * GetFadeInRate());
    else if (IsFadingOut()) SetAlpha0(0.7f * GetFadeOutRate());
}
