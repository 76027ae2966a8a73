// The draw scenes that effects with many sprites own: the scene base, the
// particle scene of billboard quads (drawn through the effect shader), and
// the feather and flower spread scene with its parameter blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/EffectTask.h"
#include "engine/Math3D.h"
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
    // A plain scene draws nothing; the scenes of particular effects draw
    // themselves through EffectShader::BeginPass and EndPass.
    void Draw(CNextGraphic*) override {}

    INextTex* texture = nullptr;  // one reference each, released by ReleaseResources
    INextTex* palette = nullptr;
    float scale[3] = {1, 1, 1};
    float add[4] = {0, 0, 0, 0};
    float mul[4] = {1, 1, 1, 1};
    int32_t technique = 2;
    int32_t blend = 1;  // additive
    int32_t zEnable = 0, zWrite = 0;
    int32_t visible = 1;
};

// One camera-facing quad: four vertices of the billboard layout (top-left,
// top-right, bottom-right, bottom-left), each with the quad's centre and
// its corner's offset in view space.
struct BillboardVertex {
    float position[3];
    uint32_t colour;
    float uv[2];
    float corner[2];
    float weight;
};
static_assert(sizeof(BillboardVertex) == 36);

struct BillboardQuad {
    BillboardVertex v[4];

    // Fills the quad; answers the colour.
    static uint32_t Set(BillboardQuad* q, float x, float y, float z, float w, float h, float weight, uint32_t colour);
};
static_assert(sizeof(BillboardQuad) == 144);

class EffectParticleScene : public EffectScene {
public:
    EffectParticleScene();
    ~EffectParticleScene() override;

    void Reset();
    void Release();
    // n quads and n x 6 indices (replacing the old arrays); the last index
    // written, or -1 (refused with a debug line) when n < 0 or the quads'
    // vertices pass what 16-bit indices reach.
    int32_t AllocQuads(int32_t n);
    void SetTransform(float size, const float centre[3], int32_t count, int32_t word, const m3d::Mat4* world);
    void FreeVertices();
    void FreeIndices();
    void ReleaseTexture();
    // The first quadCount quads as one indexed list through the sparkle
    // technique (additive or multiplying, pass 0 or 1 by the pass flag);
    // nothing without a texture, quads or the effect shader.
    void Draw(CNextGraphic* graphic) override;
    BillboardQuad* Quads() { return quads_.data(); }
    const std::vector<BillboardQuad>& QuadList() const { return quads_; }
    const std::vector<uint16_t>& Indices() const { return indices_; }

    int32_t quadCount = 0;
    int32_t word = 0;
    float centre[3] = {0, 0, 0};
    float size = 0.0f;
    int32_t additive = 1;
    int32_t passFlag = 1;
    m3d::Mat4 world = m3d::Mat4::Identity();

private:
    std::vector<BillboardQuad> quads_;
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
