// The particle burst of the common set ("1"): one work of the particle
// system kept in step with the effect, held by its handle so that a work
// the particle task has deleted is never touched. And the dizzy model
// ("26"), which fades out quadratically, drifts up and takes its attached
// effects down with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "actor/EffectEvent.h"
#include "effects/Effect3DTask.h"
#include "effects/EffectTask.h"
#include "effects/particle/ParticleTask.h"

class IEffect;

class ParticleEffect : public EffectTask {
public:
    ParticleEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // Objects from a pool of blocks kept for the next bursts.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static int32_t PoolBlocks();
    // Blocks made ahead for the first hits' bursts.
    static void ReservePool(int32_t count);

    // Sets the caller's event to common effect 1 with burst n in its first
    // parameter word and spawns it.
    static IEffect* SpawnBurst(int32_t n, EffectEvent& event, INextTaskManager* manager, CNextScene* scene);
    static IEffect* SpawnBurst(int32_t n, const EffectEvent& event, INextTaskManager* manager, CNextScene* scene) {
        EffectEvent copy = event;
        return SpawnBurst(n, copy, manager, scene);
    }

    void SetParams(const float* words, int32_t count) override;
    void CreateSprite() override { spriteCount_ = 0; }
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void Stop() override;
    void LateUpdate() override;

    int32_t GetKind() const { return kind_; }
    int32_t GetFacingMode() const { return facingMode_; }
    bool IsMirroredBurst() const { return mirrored_ != 0; }
    ParticleWorkHandle GetWork() const { return work_; }

private:
    m3d::Mat4 Transform();

    int32_t kind_ = 0;
    int32_t twoColour_ = 0;
    int32_t facingMode_ = 2;
    int32_t noMirror_ = 0;
    int32_t mirrored_ = 0;
    ParticleWorkHandle work_;
};

class PiyoriHiyokoEffect : public Effect3DTask {
public:
    PiyoriHiyokoEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void StepEffect() override;
    void Stop() override;
};
