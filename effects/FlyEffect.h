// Projectile bases: the interface through which the projectile logic asks
// a projectile what to do at each of its events, the 3D projectile base,
// and the Captain's straight shadow. Until the projectile logic runs them,
// a projectile plays as a plain 3D effect.
#pragma once

#include <cstdint>

#include "effects/Effect3DTask.h"

class FlyEffectImpBase {
public:
    explicit FlyEffectImpBase(EffectTaskBase* owner) : owner_(owner) { Clear(); }
    virtual ~FlyEffectImpBase() { Clear(); }

    void Clear() {
        for (int32_t& w : state) w = 0;
    }
    EffectTaskBase* GetOwnerEffect() const { return owner_; }

    virtual int32_t OnHitReceived() { return 0; }
    virtual int32_t OnHitLanded() { return 0; }
    virtual int32_t ContinueAfterDefence() { return 1; }
    virtual int32_t ContinueAfterGuard() { return 1; }
    virtual int32_t OnHitAccepted() { return 1; }
    virtual void OnHitProcessed() {}
    virtual void OnLeftStage() { owner_->Stop(); }
    virtual void OnOutOfRange() {}
    virtual void OnReachFloor() { owner_->Stop(); }
    virtual void OnHitLimit() { owner_->Stop(); }
    virtual void OnCancelled() { owner_->Stop(); }

    // The landed-hit protocol: the defence and guard answers may skip the
    // acceptance; the hit is always processed last.
    void RunLandedHit(bool defended, bool guarded);

    int32_t state[7];

private:
    EffectTaskBase* owner_;
};

class FlyEffect3DTask : public Effect3DTask, public FlyEffectImpBase {
public:
    FlyEffect3DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~FlyEffect3DTask() override;

    bool IgnoresStun() override { return false; }
    bool IgnoresOwnerStun() override { return true; }
    void OnStandAction() override {}
    void OnHitOverAction() override {}
    bool IsProjectile() const override { return true; }

    // Hooks of the projectile logic, empty here.
    virtual void OnFlyStart() {}
    virtual void OnFlyStep() {}
    virtual void OnFlyPostUpdate() {}

protected:
    virtual void OnDestroy() {}
};

class CaptainStraightShadowEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    static CaptainStraightShadowEffect* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void OnStandAction() override;
    void OnFlyStart() override;
    int32_t ContinueAfterDefence() override { return 1; }
    int32_t ContinueAfterGuard() override { return 1; }
    int32_t OnHitAccepted() override { return 1; }
    void OnHitProcessed() override {}
    void OnReachFloor() override {}
    void OnCancelled() override {}

    float reach = 10.0f;
    int32_t checkLimit = -1;
    int32_t checkCount = 0;
};
