/*
 * Draws a bundle of ribbons that trails a moving effect. OnApplied hands the parameters to the
 * scene's Setup, which limits them and sizes the buffers, so it has to run before BuildStrip.
 * UpdateSprite then copies the pose into the scene and calls BuildStrip, which records the
 * position in a path shared by the strips and rebuilds the vertices around that path's centre;
 * Draw moves them back with World. StepEffect supplies the fading alpha and the cut that shortens
 * the ribbon.
 */
#include "effects/pooled/NailMark.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/NextDebug.h"
#include "engine/NextMath.h"
#include "engine/NextTex.h"

using pooled::Param;

namespace {
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

NailMarkParticleScene::~NailMarkParticleScene() { path_.Release(); }

void NailMarkParticleScene::Setup(const StripParams& p, const float pos[3], INextTex* tex) {
    params = p;
    // BuildStrip divides by recordFrames - 1 and by segments, so neither may reach 0.
    params.recordFrames = std::clamp(params.recordFrames, 2, kMaxRecordFrames);
    params.segments = std::max(params.segments, 2);
    if (params.strips < 1 || params.strips > kMaxStrips) {
        NextDebug::Printf("NailMarkParticleScene: %d strips held to 1..%d\n", params.strips, kMaxStrips);
        params.strips = std::clamp(params.strips, 1, kMaxStrips);
    }
    // A strip has segments + 1 rows of two vertices. With a limit of 1000 and 5 strips that allows
    // 1000 / 5 / 2 - 1 = 99 segments, or 5 x 200 vertices. The indices are 16-bit, so the limit
    // must not pass 65536.
    const int32_t rowsMax = pooled::kMaxRibbonVertices / params.strips / 2 - 1;
    if (params.segments > rowsMax) {
        NextDebug::Printf("NailMarkParticleScene: %d segments cut to %d\n", params.segments, rowsMax);
        params.segments = rowsMax;
    }
    // The new texture is held before the old one is let go, so setting up again with the same
    // texture cannot drop its last reference.
    if (tex) tex->AddRef();
    ReleaseResources();
    texture = tex;
    std::memcpy(position, pos, sizeof position);
    const int32_t C = params.strips, S = params.segments;
    widths_.resize(size_t(C));
    gaps_.resize(size_t(C));
    totalWidth = 0.0f;
    for (int32_t j = 0; j < C; ++j) {
        widths_[size_t(j)] = Lerp(params.widthMin, params.widthMax, pooled::Rand());
        gaps_[size_t(j)] = Lerp(params.gapMin, params.gapMax, pooled::Rand());
        totalWidth += widths_[size_t(j)] + gaps_[size_t(j)];
    }
    totalWidth -= gaps_[size_t(C - 1)];
    path_.Build(params.recordFrames + 1);
    recorded_ = filled_ = 0;
    tailCut = 0.0f;
    vertices_.assign(size_t(C) * size_t(2 * S + 2), pooled::RibbonVertex{});
    indices_.resize(size_t(C) * size_t(6 * S));
    uint16_t* ix = indices_.data();
    for (int32_t j = 0; j < C; ++j)
        for (int32_t i = 0; i < S; ++i) {
            // Strip 1 with S = 2 starts at vertex 6, so its segment i = 1 uses vertices 8 to 11 as
            // triangles 8, 9, 10 and 9, 11, 10.
            const uint16_t a0 = uint16_t(j * (2 * S + 2) + 2 * i), b0 = uint16_t(a0 + 1), a1 = uint16_t(a0 + 2),
                           b1 = uint16_t(a0 + 3);
            const uint16_t t[6] = {a0, b0, a1, b0, b1, a1};
            std::memcpy(ix, t, sizeof t);
            ix += 6;
        }
    blend = std::clamp(params.blendMode, 0, 6);
    drawnTriangles_ = drawnVertices_ = 0;
}

void NailMarkParticleScene::BuildStrip(int32_t e) {
    const m3d::Vec3 here(position[0], position[1], position[2]);
    if (e <= 0) {
        if (!filled_) {
            path_.Fill(here);
            filled_ = 1;
        }
        drawnTriangles_ = drawnVertices_ = 0;
        return;
    }
    if (!filled_) {
        path_.Fill(here);
        filled_ = 1;
    }
    const int32_t N = params.recordFrames, S = params.segments, C = params.strips;
    const int32_t a = std::min(e, N - 1);
    // Catches up when frames were skipped by repeating the present position, and stops at N - 1
    // points; from then on the ribbon no longer follows the effect.
    while (recorded_ < a) {
        path_.PushBack(here);
        ++recorded_;
    }
    const m3d::Vec3 d = m3d::Normalize(m3d::TransformNormal(
        m3d::Vec3(0.0f, -1.0f, 0.0f), m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2])));
    const m3d::Vec3 c = (path_.Evaluate(0.0f) + path_.Evaluate(1.0f)) * 0.5f;
    // The leading share of the path that keeps the head width and texture u 0: N = 5 and a = 2
    // give 0.6. Since a lies between 1 and N - 1, K stays under 1 and 1 - K can be divided by.
    const float K = float(N - a) / float(N);
    const float E = 1.0f;
    const float wh = widthScale * params.headWidth;
    const float wt = widthScale * ((params.tailWidth - params.headWidth) * float(recorded_) / float(N - 1) +
                                   params.headWidth);
    const float L = std::clamp(tailCut, 0.0f, 1.0f);
    for (int32_t i = 0; i <= S; ++i) {
        const float s = float(i) / float(S) * E;
        // Squeezes all rows into the path from L to 1, so the cut shortens the ribbon without
        // changing the vertex count: s = 0.5 and L = 0.2 sample 0.6.
        const float u = s * (1.0f - L) + L;
        const float ramp = s <= K ? 0.0f : (s - K) / (1.0f - K);
        const float W = u <= K ? wh : Lerp(wh, wt, (u - K) / (1.0f - K));
        m3d::Vec3 at = path_.Evaluate(u) - c - d * (totalWidth * 0.5f * W);
        for (int32_t j = 0; j < C; ++j) {
            pooled::RibbonVertex* v = &vertices_[size_t(j) * size_t(2 * S + 2) + size_t(2 * i)];
            const m3d::Vec3 b = at + d * (widths_[size_t(j)] * W);
            v[0] = {{at.x, at.y, at.z}, 0xFFFFFFFFu, {ramp, 0.0f}};
            v[1] = {{b.x, b.y, b.z}, 0xFFFFFFFFu, {ramp, 1.0f}};
            at = at + d * ((widths_[size_t(j)] + gaps_[size_t(j)]) * W);
        }
    }
    // Every strip is drawn, not only the first.
    drawnTriangles_ = C * 2 * S;
    drawnVertices_ = C * (2 * S + 2);
    ribbonCentre[0] = c.x, ribbonCentre[1] = c.y, ribbonCentre[2] = c.z;
}

m3d::Mat4 NailMarkParticleScene::World() const {
    // The path is recorded in world positions: the vertices go back by the
    // centre only.
    return m3d::Scaling(scale[0], scale[1], scale[2]) *
           m3d::Translation(ribbonCentre[0], ribbonCentre[1], ribbonCentre[2]);
}

void NailMarkParticleScene::Draw(CNextGraphic* graphic) {
    if (drawnTriangles_ <= 0) return;
    pooled::DrawRibbon(graphic, *this, World(), vertices_.data(), drawnVertices_, indices_.data(), drawnTriangles_);
}

// --- the effects --------------------------------------------------------------------------

SpectrumEffect::SpectrumEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : PooledEffect(m, s, p) {
    SetFadeIn(5);
    SetLength(0);
    SetFadeOut(10);
}

EffectTask* SpectrumEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) SpectrumEffect(m, s, p);
}

void SpectrumEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    params.textureIndex = NextMath::SaturatingTrunc(p0);
    if (p1 >= 0.0f && p1 <= 6.0f) params.blendMode = NextMath::SaturatingTrunc(p1);
    if (p2 != 0.0f || p3 != 0.0f) {
        params.headWidth = p2;
        params.tailWidth = p3;
    }
}

void SpectrumEffect::OnApplied(const EffectEvent&) {
    // The ribbon records for as long as the fade-in lasts, so the fade-in has to be set before
    // this.
    params.recordFrames = fadeIn_;
    scene_.Setup(params, position, Texture(params.textureIndex));
    InsertScene(scene_);
}

void SpectrumEffect::StepEffect() {
    if (IsFadingOut()) {
        const float r = GetFadeOutRate();
        scene_.tailCut = (1.0f - r) * (1.0f - r);
    } else {
        SetAlpha0(1.0f);
    }
    const int32_t e = GetElapsed();
    if (e > fadeIn_) {
        // An endless or fade-in-only effect has no span to fade over.
        const int32_t span = GetTotalFrames() - fadeIn_;
        // With a fade-in of 5 and a total of 15, frame 10 gives 1 - 5 / 10 = 0.5.
        SetAlpha0(span > 0 ? std::max(0.0f, 1.0f - float(e - fadeIn_) / float(span)) : 1.0f);
    }
}

void SpectrumEffect::UpdateSprite(int32_t paused) {
    const float* c1 = GetColor1();
    const float* c0 = GetColor0B();
    for (int i = 0; i < 4; ++i) scene_.add[i] = c1[i], scene_.mul[i] = c0[i];
    // Colours still follow during a pause, but the pose is held and no path point is recorded.
    if (paused) return;
    scene_.SetEnabled(IsVisible());
    std::memcpy(scene_.position, position, sizeof scene_.position);
    std::memcpy(scene_.rotation, rotation, sizeof scene_.rotation);
    for (int a = 0; a < 3; ++a) scene_.scale[a] = scale_[a];
    scene_.widthScale = keptScale[1];
    scene_.BuildStrip(GetElapsed());
}

NailMarkEffect::NailMarkEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : SpectrumEffect(m, s, p) {
    params.strips = 5;
    params.widthMin = 0.25f, params.widthMax = 0.4f;
    params.tailWidth = 0.1f;
    params.blendMode = 1;
}

EffectTask* NailMarkEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) NailMarkEffect(m, s, p);
}

void NailMarkEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    params.textureIndex = NextMath::SaturatingTrunc(p0);
    // A count below 1 keeps the default.
    if (p1 >= 1.0f) params.strips = std::min(NextMath::SaturatingTrunc(p1), NailMarkParticleScene::kMaxStrips);
    if (p2 != 0.0f || p3 != 0.0f) {
        params.headWidth = p2;
        params.tailWidth = p3;
    }
}

void NailMarkEffect::OnApplied(const EffectEvent& e) {
    SpectrumEffect::OnApplied(e);
    // Moves the effect's scale into keptScale, whose y widens the strips in BuildStrip, and resets
    // the scale so that World does not apply it a second time.
    GetScale(&keptScale[0], &keptScale[1], &keptScale[2]);
    SetScale(1.0f, 1.0f, 1.0f);
}

void NailMarkEffect::StepEffect() {
    SpectrumEffect::StepEffect();
    const float p = GetProgress();
    // A slow swell about the ribbon's centre: 1.025 at p = 0.5 and 1.1 at p = 1.
    const float s = 1.0f + 0.1f * p * p;
    SetScale(s, s, s);
}

ThrowWhipSpectrumEffect::ThrowWhipSpectrumEffect(INextTaskManager* m, CNextScene* s, uint32_t p)
    : NailMarkEffect(m, s, p) {
    // Finer rows along the path; Setup still cuts the number if the strips would pass the vertex
    // limit.
    params.segments = 128;
}

EffectTask* ThrowWhipSpectrumEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) ThrowWhipSpectrumEffect(m, s, p);
}
