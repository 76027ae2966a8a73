/*
 * Lays a row of square billboards along the local x axis as a light cone and moves the whole row
 * with its effect. The quads are computed once in Build, when the effect is applied, so SetParams
 * has to come before that. From then on UpdateSprite changes just the colours, the visibility and
 * the world matrix.
 */
#include "effects/pooled/ShipLightCone.h"

#include <cmath>
#include <new>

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
    // The new reference is taken before the old resources go, so rebuilding with the texture
    // already held cannot drop its last reference.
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
        // e stays below 1, and its square crowds the quads toward the start. With the defaults,
        // quad 24 of 48 has e = 0.5, so it sits at x = 200 * 0.25 + 35 = 85 and is 130 wide.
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
    // Scale, then turn, then move, and the parent last; another order would scale or swing the
    // position as well.
    world = parent ? local * *parent : local;
}

EffectTask* BGShipLightConeEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) BGShipLightConeEffect(m, s, p);
}

void BGShipLightConeEffect::SetParams(const float* w, int32_t count) {
    float* const fields[4] = {&params.startWidth, &params.endWidth, &params.curve, &params.offset};
    for (int32_t i = 0; i < 4; ++i) {
        const float v = pooled::Param(w, count, i);
        // A missing, zero or non-finite word keeps the default, so no field can be set to zero
        // this way.
        if (v != 0.0f && std::isfinite(v)) *fields[i] = v;
    }
}

void BGShipLightConeEffect::OnApplied(const EffectEvent&) {
    if (!instance_ || !instance_->IsValid()) {
        Stop();
        return;
    }
    scene_.Build(params, Texture(0), GetEffectGraphic());
    InsertScene(scene_);
}

void BGShipLightConeEffect::UpdateSprite(int32_t paused) {
    const float* c1 = GetColor1();
    const float* c0 = GetColor0B();
    const float dim = GetPausedFade() * GetFadeInRate() * (IsFadingOut() ? GetFadeOutRate() : 1.0f);
    // The fades dim the multiply alpha alone. This runs before the pause check, so the colours
    // stay current while placement and visibility are held.
    for (int i = 0; i < 4; ++i) scene_.add[i] = c1[i], scene_.mul[i] = c0[i] * (i == 3 ? dim : 1.0f);
    if (paused) return;
    scene_.SetEnabled(IsVisible());
    for (int a = 0; a < 3; ++a) {
        scene_.position[a] = position[a];
        scene_.rotation[a] = rotation[a];
        scene_.scale[a] = scale_[a];
    }
    scene_.UpdateMatrix(nullptr);
}
