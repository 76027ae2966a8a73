// Sparkle drops: emitters of small twinkling particles in a pool sized once
// at start, bursts regenerated in place when a whole burst has died. Soft
// glints ("38") rise and pulse; sparkles ("37", "57") blink, drift with the
// emitter and take two colours or a rainbow.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/pooled/PooledEffect.h"

struct SoftSparkleParams {
    float burstInterval = 5.0f;
    int32_t perBurst = 3;
    float startJitter = 3.0f;
    float boxSize[3] = {1, 1, 1};
    int32_t lifeMin = 4, lifeMax = 6;
    float sizeMin = 1.0f, sizeMax = 2.0f;
    float periodMin = 6.0f, periodMax = 12.0f;
};

struct SparkleParams {
    float burstInterval = 0.2f;
    int32_t perBurst = 3;
    float startJitter = 3.0f;
    float boxMinX = -0.5f, boxMaxX = 0.5f, boxMinY = -0.5f, boxMaxY = 0.5f, boxMinZ = -0.5f, boxMaxZ = 0.5f;
    int32_t durationMin = 13, durationMax = 26;
    int32_t blinksMin = 1, blinksMax = 3;
    float hueStart = 240.0f, hueEnd = -120.0f;
    float colourA[4] = {1, 1, 1, 1};
    float colourB[4] = {1, 1, 1, 1};
    int32_t rainbow = 1;
};

// What both pools take from their effect each frame.
struct EmitterState {
    float position[3] = {0, 0, 0};
    float previous[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float previousFrame = 0.0f;
};

struct SoftSparkleParticle {
    float start;
    int32_t life;  // periods; -1 finished
    float size, amplitude, period;
    float position[3], velocity[3];
    uint32_t colour;
    int32_t placed;
};

class SoftSparkleDropEffectScene : public pooled::BurstPool<SoftSparkleParticle> {
public:
    static constexpr int32_t kDrawsPerParticle = 7;

    void Setup(const SoftSparkleParams& params, const float position[3], INextTex* texture);
    // The pool at elapsed frame x; answers the particles living or waiting.
    int32_t Update(float x, const EmitterState& emitter);
    using CNextScene::Update;  // the scene graph's, which this one does not replace

    SoftSparkleParams params;

private:
    void Generate(int32_t slot, int32_t burst);
};

struct SparkleParticle {
    float start;
    int32_t duration;  // -1 finished
    float sizeMin, sizeMax;
    float offset[3], position[3], velocity[3];
    int32_t blinks;
    int32_t placed;
};

class SparkleDropEffectScene : public pooled::BurstPool<SparkleParticle> {
public:
    static constexpr int32_t kDrawsPerParticle = 7;

    void Setup(const SparkleParams& params, const float position[3], INextTex* texture);
    int32_t Update(float x, const EmitterState& emitter);
    using CNextScene::Update;  // the scene graph's, which this one does not replace

    SparkleParams params;

private:
    void Generate(int32_t slot, int32_t burst);
};

class SoftSparkleDropEffect : public pooled::PooledEffect {
public:
    using PooledEffect::PooledEffect;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void RequestEnd() override;
    void UpdateSprite(int32_t paused) override;

    SoftSparkleParams params;
    int32_t textureIndex = 0;
    SoftSparkleDropEffectScene& GetScene() { return scene_; }

private:
    SoftSparkleDropEffectScene scene_;
    EmitterState emitter_;
};

class SparkleDropEffect : public pooled::PooledEffect {
public:
    using PooledEffect::PooledEffect;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void RequestEnd() override;
    void StepEffect() override;
    void UpdateSprite(int32_t paused) override;
    // A notice of type 0: the scene writes depth when v is nonzero.
    void Notify(int32_t type, float v);
    // Messages carry the notice: its type, then v as the bits of a float.
    void SendMessage(const EffectMessage& m) override;

    SparkleParams params;
    int32_t textureIndex = 0;
    float scaleFactor[3] = {1, 1, 1};
    int32_t fadeInFrames = 0, holdFrames = 0, fadeOutFrames = 0;
    SparkleDropEffectScene& GetScene() { return scene_; }
    // The envelope's size factor of the last step.
    float Envelope() const { return envelope_; }

protected:
    SparkleDropEffectScene scene_;
    EmitterState emitter_;
    float envelope_ = 0.0f;
};

class SparkleDrop2Effect : public SparkleDropEffect {
public:
    using SparkleDropEffect::SparkleDropEffect;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float* words, int32_t count) override;
};
