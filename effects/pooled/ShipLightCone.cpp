#include "effects/pooled/ShipLightCone.h"

#include "engine/NextDebug.h"
#include "engine/NextTex.h"

BGShipLightConeScene::BGShipLightConeScene() { ResetStates(); }

void BGShipLightConeScene::ResetStates() {
    technique = 2;
    blend = 0;
    zEnable = 1;
    zWrite = 0;
    additive = 0;
}

void BGShipLightConeScene::Build(const BGShipLightConeParams& p, INextTex* tex, CNextGraphic*) {
    if (tex) tex->AddRef();
    ReleaseResources();
    texture = tex;
    params = p;
    const int32_t n = p.quadCount;
    if (n < 0 || n > pooled::kMaxQuads) {
        NextDebug::Printf("BGShipLightConeScene: %d quads refused\n", n);
        AllocQuads(0);
        quadCount = 0;
        return;
    }
    AllocQuads(n);
    BillboardQuad* q = Quads();
    for (int32_t i = 0; i < n; ++i) {
        const float e = float(i) / float(n);
        const float h = (p.startWidth + (p.endWidth - p.startWidth) * e) * 0.5f;
        BillboardQuad::Set(&q[i], p.curve * e * e + p.offset, 0.0f, 0.0f, 2.0f * h, 2.0f * h, 0.0f, 0xFFFFFFFFu);
    }
    quadCount = n;
}

void BGShipLightConeScene::UpdateMatrix(const m3d::Mat4* parent) {
    const m3d::Mat4 local = m3d::Scaling(scale[0], scale[1], scale[2]) *
                            m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2]) *
                            m3d::Translation(position[0], position[1], position[2]);
    world = parent ? local * *parent : local;
}
