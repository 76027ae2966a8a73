// After-image strips: while the effect moves during its fade-in its path is
// recorded into three splines, and a textured ribbon of one or more
// parallel strips is laid along it, then retracted from its tail while it
// fades. "83" the general after-image, the Assassin's claw mark ("1") and
// the whip mark ("52").
#pragma once

#include <cstdint>
#include <vector>

#include "effects/pooled/PooledEffect.h"
#include "engine/NextPrimitive.h"

struct StripParams {
    int32_t recordFrames = 5;
    int32_t segments = 64;
    int32_t strips = 1;
    float widthMin = 1.0f, widthMax = 1.0f;
    float gapMin = 0.2f, gapMax = 0.5f;
    float headWidth = 1.0f, tailWidth = 1.0f;
    int32_t blendMode = 0;
    int32_t textureIndex = 0;
};

class NailMarkParticleScene : public EffectScene {
public:
    static constexpr int32_t kMaxStrips = 64;
    static constexpr int32_t kMaxRecordFrames = 4096;

    ~NailMarkParticleScene() override;

    // Counts held to what the arrays may take: recording at least 2 frames,
    // at least 2 segments, 1 .. kMaxStrips strips and vertices within what
    // 16-bit indices reach.
    void Setup(const StripParams& params, const float position[3], INextTex* texture);
    void BuildStrip(int32_t elapsed);
    void Draw(CNextGraphic* graphic) override;

    StripParams params;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float widthScale = 1.0f;  // the effect's kept scale y
    float tailCut = 0.0f;
    float ribbonCentre[3] = {0, 0, 0};
    float totalWidth = 0.0f;

    int32_t Recorded() const { return recorded_; }
    int32_t DrawnTriangles() const { return drawnTriangles_; }
    int32_t DrawnVertices() const { return drawnVertices_; }
    const std::vector<pooled::RibbonVertex>& Vertices() const { return vertices_; }
    const std::vector<uint16_t>& Indices() const { return indices_; }
    const std::vector<float>& Widths() const { return widths_; }
    const std::vector<float>& Gaps() const { return gaps_; }
    m3d::Vec3 PathAt(float u) const { return path_.Evaluate(u); }
    // The world matrix of the last build.
    m3d::Mat4 World() const;

private:
    NextSplineVec3 path_;
    std::vector<float> widths_, gaps_;
    std::vector<pooled::RibbonVertex> vertices_;
    std::vector<uint16_t> indices_;
    int32_t recorded_ = 0;
    int32_t filled_ = 0;
    int32_t drawnTriangles_ = 0;
    int32_t drawnVertices_ = 0;
};

class SpectrumEffect : public pooled::PooledEffect {
public:
    SpectrumEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void UpdateSprite(int32_t paused) override;

    StripParams params;
    float keptScale[3] = {1, 1, 1};
    NailMarkParticleScene& GetStripScene() { return scene_; }

protected:
    NailMarkParticleScene scene_;
};

class NailMarkEffect : public SpectrumEffect {
public:
    NailMarkEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
};

class ThrowWhipSpectrumEffect : public NailMarkEffect {
public:
    ThrowWhipSpectrumEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
};
