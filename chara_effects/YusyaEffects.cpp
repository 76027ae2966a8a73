// The hero's falling slugger and the sword wave (a sprite and a model form
// of one slash).
#include "actor/DummyCollision.h"
#include "chara_effects/CharaProjectiles.h"

namespace {

constexpr uint32_t kActive = ActionBit::AttackActive;
constexpr uint32_t kNotHittable = ActionBit::Unhittable10;
const ActionKey kHitOver{"HitOver"};

// The wave slows to a halt over its length; none for an endless or empty one.
void SlowDown(EffectTaskBase& e, float& step) {
    if (e.firstFrameCountdown != 0) {
        const int32_t n = e.GetLength();
        step = n > 0 ? e.velocity[0] / float(n) : 0.0f;
    }
    if (e.IsFadingOut()) e.velocity[0] = 0.0f;
    else if (e.IsSteady()) e.velocity[0] -= step;
}

// Over the last fade-out + 5 frames the wave narrows, flattens and fades.
void Squash(EffectTaskBase& e) {
    if (e.IsFadingOut()) {
        e.actionFlag.Clear(kActive);
        e.actionFlag.Set(kNotHittable);
    }
    const int32_t o = e.GetFadeOut();
    const int32_t s = e.GetTotalFrames() - (o + 5);
    const int32_t t = e.GetElapsed();
    if (t < s) return;
    const float f = 1.0f - float(t - s) / float(o + 5);
    e.SetScale(1.0f - (1.0f - f) / 5.0f, f * f, 1.0f);
    e.SetAlpha0(f * f);
}

void EndOnHitOver(EffectTaskBase& e) {
    if (e.firstFrameCountdown == 0) return;
    e.Stop();
    e.velocity[0] = 0.0f;
}

void SetWaveTiming(EffectTaskBase& e) {
    e.SetFadeIn(10);
    e.SetLength(19);
    e.SetFadeOut(10);
}

}  // namespace

void YusyaAISlugger::OnStandAction() { velocity[1] -= gravity; }
void YusyaAISlugger::OnHitOverAction() { EndOnHitOver(*this); }
void YusyaAISlugger::OnKnockedOut() { ChangeAction(kHitOver); }

YusyaSp1FlyEffect2D::YusyaSp1FlyEffect2D(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : FlyEffect2DTask(manager, scene, taskPriority) {
    SetWaveTiming(*this);
}
void YusyaSp1FlyEffect2D::OnStandAction() { SlowDown(*this, decelerationStep); }
void YusyaSp1FlyEffect2D::OnHitOverAction() { EndOnHitOver(*this); }
void YusyaSp1FlyEffect2D::OnFlyStart() {
    if (CDummyCollision* s = AttackSphere()) s->Radius = 2.0f;
}
void YusyaSp1FlyEffect2D::OnFlyStep() { Squash(*this); }
void YusyaSp1FlyEffect2D::OnKnockedOut() { ChangeAction(kHitOver); }

YusyaSp1FlyEffect3D::YusyaSp1FlyEffect3D(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : FlyEffect3DTask(manager, scene, taskPriority) {
    SetWaveTiming(*this);
}
void YusyaSp1FlyEffect3D::OnStandAction() { SlowDown(*this, decelerationStep); }
void YusyaSp1FlyEffect3D::OnHitOverAction() { EndOnHitOver(*this); }
void YusyaSp1FlyEffect3D::OnFlyStep() { Squash(*this); }
void YusyaSp1FlyEffect3D::OnKnockedOut() { ChangeAction(kHitOver); }
