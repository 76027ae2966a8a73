// The draw scenes that effects with many sprites own: the scene base, the
// particle scene of billboard quads, and the feather and flower spread
// scene with its parameter blocks. Their drawing comes with the effect
// shader; here are their construction, tear-down and defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/EffectTask.h"
#include "engine/NextScene.h"

class INextTex;

class EffectSceneBase {
public:
    virtual ~EffectSceneBase() = default;
};

class EffectScene : public EffectSceneBase, public CNextScene {
public:
    EffectScene();
    ~EffectScene() override;

    void Reset();
    void ReleaseResources();
    // Drawn by the effect shader's techniques; nothing to draw before they
    // are bound.
    void Draw(CNextGraphic*) override {}

    float scale = 1.0f;
    int32_t technique = 2;
    int32_t blend = 1;  // additive
    int32_t visible = 1;
    INextTex* texture = nullptr;  // one reference, released by ReleaseResources
};

struct EffectQuad {
    float position[3] = {0, 0, 0};
    float size = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float uv[4] = {0, 0, 1, 1};
};

class EffectParticleScene : public EffectScene {
public:
    EffectParticleScene();
    ~EffectParticleScene() override;

    void Reset();
    void Release();
    // n quads and n x 6 indices; false without memory (the arrays empty).
    bool AllocQuads(int32_t n);
    const std::vector<EffectQuad>& Quads() const { return quads_; }
    const std::vector<uint16_t>& Indices() const { return indices_; }

private:
    std::vector<EffectQuad> quads_;
    std::vector<uint16_t> indices_;
};

// The spread parameters of the feather and flower effects (22 words).
struct SpreadParams {
    float scaleA, scaleB;
    int32_t mode;
    int32_t reserved[4];
    int32_t counts[4];
    float rates[10];
    int32_t flag;

    void SetDefaults();
};
static_assert(sizeof(SpreadParams) == 22 * 4);

// The spiral fire parameters (29 words, floats and integers as the words
// fall).
struct SpiralFireParams {
    uint32_t words[29];

    void SetDefaults();
    float F(int i) const;
    int32_t I(int i) const { return i >= 0 && i < 29 ? int32_t(words[i]) : 0; }
};

class FlowerSpreadEffectScene : public EffectParticleScene {
public:
    FlowerSpreadEffectScene();
    ~FlowerSpreadEffectScene() override;

    SpreadParams params;
    int32_t particleCount = 0;
};

class FeatherSpreadEffect : public EffectTask {
public:
    FeatherSpreadEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~FeatherSpreadEffect() override;

    FlowerSpreadEffectScene* GetSpreadScene() { return scene_.get(); }
    SpreadParams params;
    float extra[3] = {0, 0, 0};

private:
    std::unique_ptr<FlowerSpreadEffectScene> scene_;
};

class ChargeFeatherSpreadEffect : public FeatherSpreadEffect {
public:
    using FeatherSpreadEffect::FeatherSpreadEffect;
};
