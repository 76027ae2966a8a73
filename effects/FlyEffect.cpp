#include "effects/FlyEffect.h"

#include <new>

#include "actor/HitDetect.h"

void FlyEffectImpBase::RunLandedHit(bool defended, bool guarded) {
    bool accept = true;
    if (defended && !ContinueAfterDefence()) accept = false;
    if (accept && guarded && !ContinueAfterGuard()) accept = false;
    if (accept) OnHitAccepted();
    OnHitProcessed();
}

FlyEffect3DTask::FlyEffect3DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : Effect3DTask(manager, scene, taskPriority), FlyEffectImpBase(this) {}

FlyEffect3DTask::~FlyEffect3DTask() { OnDestroy(); }

CaptainStraightShadowEffect* CaptainStraightShadowEffect::Create(INextTaskManager* manager, CNextScene* scene,
                                                                 uint32_t taskPriority) {
    return new (std::nothrow) CaptainStraightShadowEffect(manager, scene, taskPriority);
}

void CaptainStraightShadowEffect::OnStandAction() {
    ApplyPushBack();
    if (scriptState.passEnded) Stop();
}

void CaptainStraightShadowEffect::OnFlyStart() {
    stageClampFlag.Set(0x10);
    ClampToStage(this);
}
