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
    // One petal or feather.
    struct Particle {
        float birth = 0.0f;
        int32_t life = -1;  // -1: dead
        float startOffset = 0.0f, fallAcceleration = 0.0f, drag = 0.0f, speed = 0.0f;
        float swayAmplitude = 0.0f, spinRate = 0.0f, phase = 0.0f, swayRate = 0.0f;
        float position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0}, acceleration[3] = {0, 0, 0};
        float size[2] = {0, 0};
        uint32_t colour = 0;
    };
    // Particles a scene holds at most: every one a quad of 16-bit indices.
    static constexpr int32_t kMaxParticles = 16384;

    FlowerSpreadEffectScene();
    ~FlowerSpreadEffectScene() override;

    // The words as floats and integers, in the block's order (0..21).
    float F(int32_t word) const;
    int32_t I(int32_t word) const;
    void SetF(int32_t word, float v);
    void SetI(int32_t word, int32_t v);

    // Sets the first particles up from the parameters at the emitter's
    // position, holding the texture (one reference).
    void Start(const SpreadParams& p, const float at[3], INextTex* texture);
    // The particles at frame x with the emitter at its current position.
    void Update(float x);
    using CNextScene::Update;  // the scene graph's, which this one does not replace
    bool IsFinished() const { return finished_ != 0; }
    int32_t SetCount() const { return setCount_; }
    int32_t LiveParticles() const;
    const std::vector<Particle>& Particles() const { return particles_; }

    SpreadParams params;
    int32_t particleCount = 0;
    int32_t stop = 0;
    int32_t singleSet = 0;
    float emitter[3] = {0, 0, 0};
    float baseVelocity[3] = {0, 0, 0};

private:
    void InitParticle(Particle& p, int32_t set);
    void StepParticle(Particle& p, int32_t a);
    void FillQuad(const Particle& p, float age, BillboardQuad& q);

    std::vector<Particle> particles_;
    int32_t setCount_ = 0;
    int32_t nextSet_ = 0;
    int32_t deadSinceRefill_ = 0;
    int32_t finished_ = 0;
    float previousEmitter_[3] = {0, 0, 0};
    float previousFrame_ = 0.0f;
};

class FeatherSpreadEffect : public EffectTask {
public:
    FeatherSpreadEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    ~FeatherSpreadEffect() override;

    FlowerSpreadEffectScene* GetSpreadScene() { return scene_.get(); }
    void RequestEnd() override;
    void SetParams(const float* words, int32_t count) override;
    int32_t GetExtraDelay() override { return 0; }
    void OnDying() override;
    void StepEffect() override;
    void OnStandAction() override {}
    void CreateSprite() override { spriteCount_ = 0; }
    void OnApplied(const EffectEvent& e) override;
    void UpdateSprite(int32_t paused) override;

    SpreadParams params;
    float extra[3] = {0, 0, 0};

private:
    std::unique_ptr<FlowerSpreadEffectScene> scene_;
};

class ChargeFeatherSpreadEffect : public FeatherSpreadEffect {
public:
    ChargeFeatherSpreadEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float* words, int32_t count) override;
};
