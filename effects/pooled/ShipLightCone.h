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
