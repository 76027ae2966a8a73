// The dark knight's fire flakes along a tightening helix ("1", and the
// thrown spiral "10" with its parameters rescaled) and its sword rays
// ("2"), streaks shot along the local x axis in slowing waves.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/pooled/PooledEffect.h"

// The helix emitter (not the 29-word block of the gathering back fire).
struct SpiralParams {
    float radiusStart = 2.5f, radiusEnd = 0.625f;
    float startAngle = 0.0f;
    float sizeScaleStart = 1.0f, sizeScaleEnd = 1.0f;
    float cycleLength = 17.625f;
    float restartExtra = 25.0f;
    float turnStart = 15.0f, turnEnd = 15.0f;
    float riseSpeed = 0.375f;
    float interval = 1.0f;
    int32_t perBurst = 4;
    float startJitter = 0.0f;
    float lifeMin = 13.0f, lifeMax = 40.0f;
    float colourA[4] = {0.75f, 0.375f, 0.1875f, 1.0f};
    float colourB[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

struct SwordRayParams {
    float spreadX = 3.0f;
    float widthMax = 40.0f;
    float interval = 96.0f;
    int32_t perBurst = 16;
    float startJitter = 0.0f;
    float lifeMin = 22.0f, lifeMax = 96.0f;
    float speed = 0.7f;
    float speedDecay = 0.9f;
    float colourA[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    float colourB[4] = {1.0f, 0.5f, 0.25f, 0.0f};
};

struct SpiralParticle {
    float start;
    int32_t life;  // -1 finished
    float sizeStart, sizeEnd;
    float position[3], velocity[3];
    int32_t placed;
};

class SpiralEffectScene : public pooled::BurstPool<SpiralParticle> {
public:
    // Drawn at generation; three more when a flake is placed.
    static constexpr int32_t kDrawsPerParticle = 4;

    void Setup(const SpiralParams& params, const float position[3], INextTex* texture);
    // Answers the flakes living or waiting.
    int32_t Update(float x, const float matrix[16]);
    using CNextScene::Update;  // the scene graph's, which this one does not replace
    float CycleFrames() const;
    float RestartPeriod() const { return CycleFrames() + params.lifeMax + params.restartExtra; }

    SpiralParams params;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float cycleBase = 0.0f;

private:
    void Generate(int32_t slot, int32_t burst);
};

struct SwordRayParticle {
    float start;
    int32_t life;  // -1 finished
    float widthStart, widthEnd, heightStart, heightEnd;
    float position[3];
    float speed;
};

class SwordRayEffectScene : public pooled::BurstPool<SwordRayParticle> {
public:
    static constexpr int32_t kDrawsPerParticle = 4;

    void Setup(const SwordRayParams& params, const float position[3], INextTex* texture);
    int32_t Update(float x);
    using CNextScene::Update;  // the scene graph's, which this one does not replace

    SwordRayParams params;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};

private:
    void Generate(int32_t slot, int32_t burst);
};

class SpiralParticleEffect : public pooled::PooledEffect {
public:
    SpiralParticleEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void RequestEnd() override;
    void StepEffect() override;
    void UpdateSprite(int32_t paused) override;

    SpiralParams params;
    int32_t textureIndex = 0;
    SpiralEffectScene& GetSpiralScene() { return scene_; }

protected:
    virtual void Rescale() {}
    SpiralEffectScene scene_;
};

class DNTrowSpiralFireEffect : public SpiralParticleEffect {
public:
    using SpiralParticleEffect::SpiralParticleEffect;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float* words, int32_t count) override;

protected:
    void Rescale() override;
};

class SwordRayParticleEffect : public pooled::PooledEffect {
public:
    using PooledEffect::PooledEffect;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void UpdateSprite(int32_t paused) override;

    SwordRayParams params;
    int32_t textureIndex = 0;
    SwordRayEffectScene& GetRayScene() { return scene_; }

private:
    SwordRayEffectScene scene_;
};
