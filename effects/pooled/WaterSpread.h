// A splash that follows a path and spreads sideways like water: the
// effect's positions during its fade-in become points that drift outward
// along the path, the newest pushed to one side, all damped each frame; a
// ribbon textured with the current animation step is laid through them.
// The Dancer's "4" and the Souryo's "18".
#pragma once

#include <cstdint>
#include <vector>

#include "effects/pooled/PooledEffect.h"
#include "engine/NextPrimitive.h"

struct WaterParams {
    int32_t recordFrames = 20;
    int32_t segments = 64;
    float pointValue = 3.0f;
    float spreadSpeed = 0.1f;
    float sideKick = 0.05f;
    float damping = 0.02f;
};

class WaterSpectrumEffectScene : public EffectScene {
public:
    static constexpr int32_t kMaxPoints = 256;
    static constexpr int32_t kMaxSegments = 4096;
    struct Point {
        float position[3];
        float velocity[3];
        float value;
        float one;
    };

    ~WaterSpectrumEffectScene() override;
    void Setup(const WaterParams& params, const float position[3], INextTex* texture);
    // Keeps the first n points (at least 2) and resets the splines.
    void CutPoints(int32_t n);
    void UpdatePoints(int32_t a, const float position[3]);
    void Build(int32_t a);
    void Draw(CNextGraphic* graphic) override;

    WaterParams params;
    float rect[4] = {0, 0, 1, 1};  // left, top, width, height in texels
    float textureSize[2] = {1, 1};
    int32_t mirrored = 1;
    float progress = 0.0f;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};

    int32_t PointCount() const { return int32_t(points_.size()); }
    const Point& PointAt(int32_t i) const { return points_[size_t(i)]; }
    int32_t DrawnTriangles() const { return drawnTriangles_; }
    const std::vector<pooled::RibbonVertex>& Vertices() const { return vertices_; }

private:
    NextSplineVec3 path_;
    std::vector<Point> points_;
    std::vector<pooled::RibbonVertex> vertices_;
    std::vector<uint16_t> indices_;
    int32_t recorded_ = 0;
    int32_t drawnTriangles_ = 0;
};

class WaterSpreadEffect : public pooled::PooledEffect {
public:
    WaterSpreadEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void RequestEnd() override;
    int32_t GetHitStop() override;
    void StepEffect() override;
    void StepAnimation() override;
    void UpdateSprite(int32_t paused) override;

    WaterParams params;
    int32_t textureIndex = 0;
    int32_t mirrored = 1;
    int32_t animeStep = 0;
    int32_t animeFrame = 0;
    float rect[4] = {0, 0, 0, 0};
    WaterSpectrumEffectScene& GetWaterScene() { return scene_; }

private:
    void TakeStepRect();
    WaterSpectrumEffectScene scene_;
};
