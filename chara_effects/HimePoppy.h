// Hime's poppy: a textured strip that grows out of the ground, an opaque
// quad up to its grown height with a tip above it that fades to clear.
#pragma once

#include <cstdint>

#include "effects/EffectScene.h"
#include "effects/EffectTask.h"

class EffectKeyChain;

void BindHimePoppy(EffectKeyChain& chain);

class HimePoppyScene : public EffectScene {
public:
    // One vertex of the world layout: position, ARGB colour, texture uv.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    static constexpr uint16_t kIndices[12] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 5, 4, 3};

    ~HimePoppyScene() override;
    // Holds the texture (one reference) and the shape.
    void Start(float tipLength, float width, float height, INextTex* texture);
    // The six vertices at growth g (clamped to 0..1).
    void Update(float growth);
    using CNextScene::Update;  // the scene graph's, which this one does not replace
    void Draw(CNextGraphic* graphic) override;
    // The grown height and the tip's top of the last update.
    float GrownHeight() const { return vertices[2].y; }
    float TipTop() const { return vertices[0].y; }

    Vertex vertices[6] = {};
    float tipLength = 2.0f, width = 10.0f, height = 15.0f;
    m3d::Mat4 world = m3d::Mat4::Identity();
    int32_t trianglesDrawn = 0;
};

class HimePoppyEffect : public EffectTask {
public:
    HimePoppyEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    void SetParams(const float* words, int32_t count) override;
    void CreateSprite() override { spriteCount_ = 0; }
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void UpdateSprite(int32_t paused) override;
    void OnDying() override;

    HimePoppyScene poppy;
    float tipLength = 2.0f, width = 10.0f, height = 15.0f;
    float growth = 0.0f;
};
