// Hit and guard sparks: the spawners the fighters call on a hit (a spark
// look of the common set and a particle burst by kind, and the small
// spinning ring), and the three hand-made spark effects of the common set:
// the palette ring ("36"), the streaks ("34") and the tilted flashes ("35").
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "actor/EffectEvent.h"
#include "effects/EffectTask.h"
#include "effects/common/SparkScenes.h"

class IEffect;

namespace HitSpark {
// The common effect of a hit kind (0..4); -1 for any other kind.
int32_t EffectFor(int32_t kind);
// A colour component as a byte: 255 from 1 up, 0 from 0 down, else rounded.
uint32_t ColourByte(float c);
// Four components (r, g, b, a) as an ARGB word.
uint32_t PackColour(const float c[4]);

// The look of kind on a copy of the event (word B cleared), then its burst.
// Answers the look's effect (null for a bad kind or no common factory).
IEffect* Spawn(int32_t kind, const EffectEvent& event, INextTaskManager* manager, CNextScene* scene);
// Clears word B of the caller's event, then spawns a tilted ring of 2, 5
// and 5 frames growing from 10 to 18.
IEffect* SpawnSmall(EffectEvent& event, INextTaskManager* manager, CNextScene* scene);
// The ring (36), the streaks (34) and the flashes (35) with their
// parameters and colours (r, g, b, a); the second parameter is taken as an
// integer.
IEffect* SpawnCircle(const EffectEvent& event, const float params[4], const float colour0[4], const float colour1[4],
                     INextTaskManager* manager, CNextScene* scene);
IEffect* SpawnParticle(const EffectEvent& event, const float params[4], const float colour0[4],
                       INextTaskManager* manager, CNextScene* scene);
IEffect* SpawnSpread(const EffectEvent& event, const float params[4], const float colour0[4], const float colour1[4],
                     INextTaskManager* manager, CNextScene* scene);
}  // namespace HitSpark

namespace GuardSpark {
// The common effect of a guard kind (0..3); -1 for any other kind.
int32_t EffectFor(int32_t kind);
IEffect* Spawn(int32_t kind, const EffectEvent& event, INextTaskManager* manager, CNextScene* scene);
}  // namespace GuardSpark

// What the three spark effects share: no sprite of their own, one scene
// drawn at the effect's priority, hidden when the effect goes. Their
// objects come from a pool of blocks kept for the next spawns.
class SparkEffectBase : public EffectTask {
public:
    using EffectTask::EffectTask;
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    // Blocks made so far (in use or free).
    static int32_t PoolBlocks();
    // Blocks made ahead for the first hits' sparks.
    static void ReservePool(int32_t count);
    void CreateSprite() override { spriteCount_ = 0; }
    int32_t GetExtraDelay() override { return 0; }
    void OnStandAction() override {}
    void OnDying() override;

protected:
    // Links the scene into the effect's draw list at its priority.
    void InsertScene(spark::SparkScene& scene);
    void PlaceScene(spark::SparkScene& scene, float sizeFactor);
    // Texture n of the part, or null.
    INextTex* PartTexture(int32_t n);
    virtual spark::SparkScene& Scene() = 0;
};

class HitCircleEffect : public SparkEffectBase {
public:
    HitCircleEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void UpdateSprite(int32_t paused) override;

    spark::HitEffectCircleScene& GetCircleScene() { return scene_; }
    float GetCurrentSize() const { return size_; }
    int32_t GetTexturePair() const { return pair_; }

private:
    spark::SparkScene& Scene() override { return scene_; }

    int32_t pair_ = 0;
    float speed_ = 1.0f;
    float startSize_ = 1.0f, endSize_ = 1.0f;
    float size_ = 0.0f;
    spark::HitEffectCircleScene scene_;
};

class HitParticleEffect : public SparkEffectBase {
public:
    HitParticleEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override {}
    void UpdateSprite(int32_t paused) override;

    const spark::SparkStreakParams& GetStreakParams() const { return params_; }
    spark::HitEffectParticleScene& GetParticleScene() { return scene_; }

private:
    spark::SparkScene& Scene() override { return scene_; }

    spark::SparkStreakParams params_;
    spark::HitEffectParticleScene scene_;
};

class HitSpreadEffect : public SparkEffectBase {
public:
    HitSpreadEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void UpdateSprite(int32_t paused) override;

    spark::HitEffectSpreadScene& GetSpreadScene() { return scene_; }
    int32_t GetQuadCount() const { return quads_; }
    float GetCurrentSize() const { return size_; }

private:
    spark::SparkScene& Scene() override { return scene_; }

    // The parameter block: quad count, sizes and a word.
    int32_t quads_ = 3;
    float minSize_ = 7.5f, maxSize_ = 7.5f;
    int32_t word_ = 30;
    int32_t texture_ = 0;
    float startSize_ = 1.0f, endSize_ = 3.0f;
    float size_ = 0.0f;
    int32_t total_ = 0;
    spark::HitEffectSpreadScene scene_;
};
