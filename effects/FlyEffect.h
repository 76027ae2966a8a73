// Projectile bases. A projectile is an effect that takes part in the hit
// pass: FlyEffectImpBase keeps its hit bookkeeping and asks the projectile
// class what to do at each of its events (thirteen hooks); FlyEffect2DTask
// is a sprite projectile with two spheres of its own that its action script
// sizes and places; FlyEffect3DTask is a model projectile whose spheres are
// its model definition's sets.
//
// Note for script authors: a projectile knocked out by an attack that hits
// projectiles stays marked so, and its OnKnockedOut hook runs every frame
// until it stops; a class whose hook does not stop (it switches to
// "HitOver", say) sees the hook again on each later frame.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/CollisionSet.h"
#include "effects/Effect3DTask.h"
#include "effects/EffectTask.h"

class CDummyCollision;

namespace ProjectileFlag {
// Attack record flags of the hit pass's projectile rules.
constexpr uint32_t kHitsProjectiles = 0x40000u;
constexpr uint32_t kIgnoresProjectiles = 0x80000u;
// Bit 0x40 of the stage clamp word: the actor is out of the stage.
constexpr uint32_t kOutOfStage = 0x40u;
// Fight camera numbers whose shots keep projectiles however far they fly.
constexpr int32_t kWideCameraA = 2;
constexpr int32_t kWideCameraB = 9;
constexpr float kCameraRange = 30.0f;
}  // namespace ProjectileFlag

class FlyEffectImpBase {
public:
    explicit FlyEffectImpBase(EffectTaskBase* owner) {
        Clear();
        owner_ = owner;
    }
    virtual ~FlyEffectImpBase() = default;
    FlyEffectImpBase(const FlyEffectImpBase&) = delete;
    FlyEffectImpBase& operator=(const FlyEffectImpBase&) = delete;

    void Clear() {
        owner_ = nullptr;
        knockedOut = hitPlayer = hitPlayerThisFrame = rearm = ignoredHit = activeFrames = 0;
        landedPending = pendingGuarded = pendingDefended = 0;
    }
    EffectTaskBase* GetOwnerEffect() const { return owner_; }

    // --- the hooks, in slot order ----------------------------------------------
    virtual EffectTaskBase* GetOwner() { return owner_; }
    virtual int32_t OnStruck(CharaTask* /*attacker*/) { return 0; }
    virtual int32_t OnStrike(CharaTask* /*target*/) { return 0; }
    virtual bool AcceptDefendedHit() { return true; }
    virtual bool AcceptGuardedHit() { return true; }
    virtual int32_t OnHitAccepted() { return 1; }
    virtual void AfterHit() {}
    virtual void OnForcedEnd() { owner_->Stop(); }
    virtual void OnLeftCamera() {}
    virtual void OnFloor() { owner_->Stop(); }
    virtual void OnHitOver() { owner_->Stop(); }
    virtual void OnKnockedOut() { owner_->Stop(); }

    // --- the logic -------------------------------------------------------------
    // Once a frame, from the owner's step.
    void Update();
    // The landed-hit protocol: the defence and guard answers may skip the
    // acceptance; AfterHit runs last whatever they say.
    void RunLandedHit(bool defended, bool guarded);
    void ProcessHit();
    // Last step of the owner's late update.
    void EndFrame();
    // First step of the owner's late update, held or not: the guard and
    // defence marks that the struck fighter gave a pending hit.
    void TakeLandedMarks();
    // The owner's receive and landed notices, after the record is stored.
    int32_t HandleStruck(const AttackRecord& record, CharaTask* attacker);
    int32_t HandleLanded(const AttackRecord& record, CharaTask* target);
    // Whether the owner steps this frame: no hit stop, no freeze, and either
    // the stun countdown is out or the effect steps while stunned.
    bool CanStep();

    int32_t knockedOut;
    int32_t hitPlayer;
    int32_t hitPlayerThisFrame;
    int32_t rearm;
    int32_t ignoredHit;
    int32_t activeFrames;
    // A landed hit waiting for the step, with the marks the fighter gave it:
    // kept across the hit passes while the projectile's own hit stun holds
    // it, which would clear the actor's per-pass marks first.
    int32_t landedPending;
    int32_t pendingGuarded;
    int32_t pendingDefended;

private:
    bool FarFromCamera();

    EffectTaskBase* owner_;
};

// The projectile part of an actor; null for other actors.
FlyEffectImpBase* AsProjectile(CharaTask* actor);

// A 3D projectile's sphere set: the keys of one of its model definition's
// sets, each list one sphere, placed at the effect's position (key offsets
// mirrored by the hit pass), keyed by the model's motion frame.
class EffectSphereSet final : public CCollision {
public:
    KD_EFFECT_POOLED
    // Shares the model's record of the lists when it has one, else copies them.
    EffectSphereSet(const std::vector<std::vector<CollisionKey>>* lists, Effect3DTask* effect,
                    CColData* shared = nullptr);
    ~EffectSphereSet() override;

    uint32_t GetBoneCount() const override;
    float GetFrame() const override;
    m3d::Vec3 GetBonePosition(uint32_t bone) const override;
    m3d::Vec3 GetPrevBonePosition(uint32_t bone) const override;
    // The previous position := the current one (once a frame).
    void SavePosition();
    bool HasSpheres() const { return lists_ && !lists_->empty(); }

private:
    const std::vector<std::vector<CollisionKey>>* lists_;
    Effect3DTask* effect_;
    m3d::Vec3 previous_;
};

class FlyEffect2DTask : public EffectTask, public FlyEffectImpBase {
public:
    FlyEffect2DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~FlyEffect2DTask() override;

    // The first call makes the sphere at the actor's position; every call
    // sets its radius and offset. A failed allocation leaves it null.
    void SetAttackSphere(float radius, float x, float y, float z);
    void SetBodySphere(float radius, float x, float y, float z);
    CDummyCollision* AttackSphere() const { return attackSphere_; }
    CDummyCollision* BodySphere() const { return bodySphere_; }

    virtual void OnFlyStart() {}
    virtual void OnFlyStep() {}
    virtual void OnFlyPostUpdate() {}

    bool IsProjectile() const override { return true; }
    bool IgnoresStun() override { return false; }
    bool IgnoresOwnerStun() override { return true; }
    bool IsCountAtLimit() override;
    void OnStandAction() override {}
    void OnHitOverAction() override {}
    void StepEffect() override;
    void LateUpdate() override;
    void OnApplied(const EffectEvent& e) override;
    int32_t OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) override;
    int32_t OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask* defender) override;
    const CCollision* GetAttackCollision() override;
    const CCollision* GetBodyCollision() override;
    void DummyCollisionSetSize(int32_t which, int32_t, float v) override;
    void DummyCollisionAddSize(int32_t which, int32_t, float v) override;
    void DummyCollisionSetOffset(int32_t which, int32_t, float x, float y, float z) override;
    void DummyCollisionAddOffset(int32_t which, int32_t, float x, float y, float z) override;

private:
    void DeleteCollisions();
    CDummyCollision*& Sphere(int32_t which) { return which != 0 ? attackSphere_ : bodySphere_; }
    void MakeSphere(CDummyCollision*& sphere, float radius, float x, float y, float z);

    CDummyCollision* attackSphere_ = nullptr;
    CDummyCollision* bodySphere_ = nullptr;
};

class FlyEffect3DTask : public Effect3DTask, public FlyEffectImpBase {
public:
    FlyEffect3DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~FlyEffect3DTask() override;

    virtual void OnFlyStart() {}
    virtual void OnFlyStep() {}
    virtual void OnFlyPostUpdate() {}

    bool IsProjectile() const override { return true; }
    bool IgnoresStun() override { return false; }
    bool IgnoresOwnerStun() override { return true; }
    bool IsCountAtLimit() override;
    void OnStandAction() override {}
    void OnHitOverAction() override {}
    void StepEffect() override;
    void LateUpdate() override;
    void OnStart() override { OnFlyStart(); }
    int32_t OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) override;
    int32_t OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask* defender) override;
    const CCollision* GetAttackCollision() override;
    const CCollision* GetBodyCollision() override;

protected:
    const CCollision* SphereSet(int32_t list);

private:
    EffectSphereSet* sets_[2] = {nullptr, nullptr};
    bool setsMade_ = false;
};

class CaptainStraightShadowEffect : public FlyEffect3DTask {
public:
    using FlyEffect3DTask::FlyEffect3DTask;
    static CaptainStraightShadowEffect* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    int32_t EvalScriptCondition(const ScriptParams& p) override;
    // The condition's answer for a record {type, value}.
    bool CheckReach(int32_t type, float value);
    void OnStandAction() override;
    void OnFlyStart() override;
    void OnFloor() override {}
    void OnKnockedOut() override {}

    float reach = 10.0f;
    int32_t checkLimit = -1;
    int32_t checkCount = 0;
};
