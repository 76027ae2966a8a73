// The dark knight's own effects, which also serve the final boss: the fire
// gathering in spirals behind the fighter (eight particle scenes), the two
// boss special-move effects that ignore the end request, the boss sword
// that fades in and out on command and the special-move sword's squared
// fade-out.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/Effect3DTask.h"
#include "effects/pooled/PooledEffect.h"

class EffectKeyChain;

// One run of animation steps of a sprite definition: the steps up to and
// including the next one flagged as an end form one animation entry.
struct AnimeRun {
    const EffectStep* steps = nullptr;
    int32_t count = 0;
};
AnimeRun FindAnimeRun(const EffectSpriteInstance* instance, int32_t entry);

class CollectSpiralFireScene : public pooled::QuadScene {
public:
    static constexpr int32_t kDrawsPerParticle = 7;
    struct Particle {
        float birth;
        float startSize, endSize;
        int32_t life;  // -1 dead
        float rotation, shift, spin;
        int32_t frame, counter;
        float offset[3];
        int32_t spare[3];
    };

    void Start(const SpiralFireParams& params, const float position[3], INextTex* texture);
    void InitParticle(Particle& p, int32_t set);
    void Update(float x, const float matrix[16], const AnimeRun& anime, float textureW, float textureH);
    using CNextScene::Update;  // the scene graph's, which this one does not replace
    void StepParticle(Particle& p, int32_t age, BillboardQuad& q, const AnimeRun& anime, float tw, float th);
    bool IsFinished() const;
    // Sets in one cycle (at least 1).
    int32_t SetsPerCycle() const;

    SpiralFireParams params;
    float emitter[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    int32_t stop = 0;
    int32_t nextSet = 0;
    int32_t setsStarted = 0;
    const std::vector<Particle>& Particles() const { return particles_; }

private:
    std::vector<Particle> particles_;
};

struct DnightBackCollectFireRow {
    int32_t anime;
    float size, cycle, spin;
};
extern const DnightBackCollectFireRow kDnightBackCollectFireTable[2];

class DnightBackCollectFireEffect : public pooled::PooledEffect {
public:
    DnightBackCollectFireEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void RequestEnd() override;
    void StepEffect() override;
    void UpdateSprite(int32_t paused) override;

    int32_t variant = 0;
    SpiralFireParams params;
    CollectSpiralFireScene fire[4];
    CollectSpiralFireScene glow[4];
};

class DnightBossHSPBGEffect : public EffectTask {
public:
    using EffectTask::EffectTask;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void RequestEnd() override;
};

class DnightBossHSPFirePillarEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void RequestEnd() override;
};

class DnightBossSwordEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetEnable(int32_t on) override;
    bool IsVisible() override { return mode == 2; }
    void OnCommand(int32_t kind, float show, float frames);
    void SendMessage(const EffectMessage& m) override;
    void StepEffect() override;
    void OnStart() override;

    int32_t mode = 2;
    int32_t pendingMode = 0;
    int32_t counter = 0;
    int32_t duration = 0;
    int32_t pendingDuration = 0;
};

class DNightHSPSwordEffect : public Effect3DTask {
public:
    using Effect3DTask::Effect3DTask;
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void StepEffect() override;
};

// Binds the dark knight's classes to the rows of a key chain naming them.
void BindDnightClasses(EffectKeyChain& chain);
