// The beam of a ship's lamp: billboard quads laid once along the cone's
// axis, bunched near the lamp and widening toward the far end.
#pragma once

#include <cstdint>

#include "effects/pooled/PooledEffect.h"

struct BGShipLightConeParams {
    float startWidth = 60.0f;
    float endWidth = 200.0f;
    float curve = 200.0f;
    float offset = 35.0f;
    int32_t quadCount = 48;
};

class BGShipLightConeScene : public pooled::QuadScene {
public:
    BGShipLightConeScene();

    void ResetStates();
    // A quad count outside 0 .. the pool cap builds nothing.
    void Build(const BGShipLightConeParams& params, INextTex* texture, CNextGraphic* graphic);
    void UpdateMatrix(const m3d::Mat4* parent);

    BGShipLightConeParams params;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
};

// The stage effect that shows the cone: its scene is built once from the
// entry's first texture and placed at the effect's position, turned by its
// rotation and sized by its scale every drawn frame. Parameter words 0..3
// give the start width, end width, curve and offset (0 keeps the scene's
// own); the cone lasts as long as its entry, fading with the effect.
class BGShipLightConeEffect : public pooled::PooledEffect {
public:
    using PooledEffect::PooledEffect;
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void UpdateSprite(int32_t paused) override;

    BGShipLightConeParams params;
    BGShipLightConeScene& GetConeScene() { return scene_; }

private:
    BGShipLightConeScene scene_;
};
