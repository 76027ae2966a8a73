/*
 * Records an effect's positions as a row of drifting points and lays a textured ribbon along a
 * spline through them. Setup sizes the points, the spline and the index list; then on unpaused
 * frames UpdateSprite calls UpdatePoints, which moves the points and refills the spline, and
 * Build, which samples it into vertices for Draw. The number of recorded points equals the fade-in
 * length, and an early end cuts it down. Point count and spline size must change together, as
 * UpdatePoints pushes one position more than recordFrames.
 */
#include "effects/pooled/WaterSpread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/NextMath.h"
#include "engine/NextTex.h"

using pooled::Param;

namespace {
m3d::Vec3 V(const float p[3]) { return {p[0], p[1], p[2]}; }
void Put(float out[3], const m3d::Vec3& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
}  // namespace

WaterSpectrumEffectScene::~WaterSpectrumEffectScene() { path_.Release(); }

void WaterSpectrumEffectScene::Setup(const WaterParams& p, const float pos[3], INextTex* tex) {
    params = p;
    // At most 4096 segments means 8194 vertices, which 16-bit indices can reach. Two points are
    // the least that give the path a direction.
    params.segments = std::clamp(params.segments, 2, kMaxSegments);
    params.recordFrames = std::clamp(params.recordFrames, 2, kMaxPoints);
    // The reference is taken before the old resources go, so setting up again with the texture
    // already held cannot drop its last reference.
    if (tex) tex->AddRef();
    ReleaseResources();
    texture = tex;
    uint32_t w = 0, h = 0;
    if (tex) tex->GetInfo(&w, &h, nullptr);
    // Build divides by these sizes, so a missing texture counts as 1 by 1.
    textureSize[0] = w ? float(w) : 1.0f;
    textureSize[1] = h ? float(h) : 1.0f;
    std::memcpy(position, pos, sizeof position);
    const int32_t S = params.segments;
    vertices_.assign(size_t(S + 1) * 2, pooled::RibbonVertex{});
    indices_.resize(size_t(S) * 6);
    for (int32_t i = 0; i < S; ++i) {
        // Vertices come in pairs across the ribbon, two triangles to a segment: segment 1 uses 2,
        // 3, 4 and 3, 5, 4.
        const uint16_t a0 = uint16_t(2 * i), b0 = uint16_t(a0 + 1), a1 = uint16_t(a0 + 2), b1 = uint16_t(a0 + 3);
        const uint16_t t[6] = {a0, b0, a1, b0, b1, a1};
        std::memcpy(&indices_[size_t(i) * 6], t, sizeof t);
    }
    points_.assign(size_t(params.recordFrames), Point{});
    path_.Build(params.recordFrames + 1);
    recorded_ = 0;
    drawnTriangles_ = 0;
}

// Can shorten the record but not lengthen it. The spline is rebuilt empty and stays so until the
// next UpdatePoints fills it.
void WaterSpectrumEffectScene::CutPoints(int32_t n) {
    n = std::clamp(n, 2, params.recordFrames);
    params.recordFrames = n;
    points_.resize(size_t(n));
    path_.Build(n + 1);
    recorded_ = std::min(recorded_, n);
}

// Takes the elapsed frame as a: below recordFrames it appends p as a new point, and after that p
// is ignored and the points just drift. The frame must rise one at a time while recording, since a
// skipped one leaves a zeroed point inside the path.
void WaterSpectrumEffectScene::UpdatePoints(int32_t a, const float p[3]) {
    const int32_t N = params.recordFrames;
    const float sp = params.spreadSpeed;
    if (a < 0) return;
    if (a == 0) {
        points_[0] = Point{{p[0], p[1], p[2]}, {0, 0, 0}, params.pointValue, 1.0f};
    } else if (a < N) {
        Point& last = points_[size_t(a - 1)];
        Put(last.velocity, m3d::Normalize(V(p) - V(last.position)) * sp);
        points_[size_t(a)] = Point{{p[0], p[1], p[2]}, {0, 0, 0}, params.pointValue, 1.0f};
    } else if (a == N) {
        // The last point has no follower to head for, so when recording ends it is sent on along
        // the final segment.
        Put(points_[size_t(N - 1)].velocity,
            m3d::Normalize(V(points_[size_t(N - 1)].position) - V(points_[size_t(N - 2)].position)) * sp);
    }
    recorded_ = std::min(a + 1, N);
    const float m = mirrored ? -1.0f : 1.0f;
    for (int32_t k = 0; k < recorded_; ++k) {
        Point& q = points_[size_t(k)];
        m3d::Vec3 v = V(q.velocity);
        if (k == recorded_ - 1) {
            // The kick is square to the velocity in the xy plane. Mirrored, a velocity of (0.1, 0,
            // 0) with kick 0.05 becomes (0.1, 0.05, 0), and damping makes it (0.098, 0.049, 0).
            // This point keeps its velocity between frames, so kick and damping build up.
            v = v + m3d::Normalize(m3d::Vec3(v.y * m, -v.x * m, v.z)) * params.sideKick;
        } else {
            // Worked out afresh each frame, so damping does not build up here: the speed stays 0.1
            // * 0.98 = 0.098. The follower has not moved yet in this pass, as the loop runs
            // upward.
            v = m3d::Normalize(V(points_[size_t(k + 1)].position) - V(q.position)) * sp;
        }
        v = v * (1.0f - params.damping);
        Put(q.velocity, v);
        Put(q.position, V(q.position) + v);
    }
    // The splines hold the recorded points, the last one repeated.
    for (int32_t k = 0; k <= N; ++k) path_.PushBack(V(points_[size_t(std::min(k, recorded_ - 1))].position));
}

void WaterSpectrumEffectScene::Build(int32_t a) {
    drawnTriangles_ = 0;
    if (a <= 0 || recorded_ < 2) return;
    const int32_t N = params.recordFrames, S = params.segments;
    // Stops at the newest recorded point and leaves out the repeated tail: 11 points of 20 give
    // 10/20 = 0.5.
    const float end = float(recorded_ - 1) / float(N);
    const float m = mirrored ? -1.0f : 1.0f;
    const float du = end / float(S);
    for (int32_t i = 0; i <= S; ++i) {
        const float u = float(i) * du;
        const m3d::Vec3 q = path_.Evaluate(u);
        // The direction comes from samples on both sides; at the two ends one of them is clamped
        // to the point itself.
        const m3d::Vec3 ahead = path_.Evaluate(std::min(u + du, end));
        const m3d::Vec3 behind = path_.Evaluate(std::max(u - du, 0.0f));
        const m3d::Vec3 dir = m3d::Normalize(ahead - behind);
        // pointValue is half the ribbon's width, so 3 makes it 6 wide. Mirroring swaps the two
        // edges and with them the texture's top and bottom.
        const m3d::Vec3 side = m3d::Normalize(m3d::Vec3(dir.y * m, -dir.x * m, 0.0f)) * params.pointValue;
        const m3d::Vec3 l = q - side, r = q + side;
        // The rect is stretched over the recorded length, however short: left 64 and width 128 in
        // a 256 texture run from 0.25 to 0.75.
        const float tu = (rect[0] + rect[2] * float(i) / float(S)) / textureSize[0];
        const float v0 = rect[1] / textureSize[1], v1 = (rect[1] + rect[3]) / textureSize[1];
        vertices_[size_t(2 * i)] = {{l.x, l.y, l.z}, 0xFFFFFFFFu, {tu, v0}};
        vertices_[size_t(2 * i + 1)] = {{r.x, r.y, r.z}, 0xFFFFFFFFu, {tu, v1}};
    }
    drawnTriangles_ = 2 * S;
}

void WaterSpectrumEffectScene::Draw(CNextGraphic* graphic) {
    if (drawnTriangles_ <= 0) return;
    // The points are already recorded at the effect's position, so adding a translation here would
    // move the ribbon twice.
    const m3d::Mat4 world = m3d::Scaling(scale[0], scale[1], scale[2]);
    pooled::DrawRibbon(graphic, *this, world, vertices_.data(), int32_t(vertices_.size()), indices_.data(),
                       drawnTriangles_);
}

// --- the effect ----------------------------------------------------------------------------

WaterSpreadEffect::WaterSpreadEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : PooledEffect(m, s, p) {
    // Also the number of points recorded, as OnApplied copies the fade-in length into
    // recordFrames.
    SetFadeIn(20);
    SetLength(0);
    SetFadeOut(20);
}

EffectTask* WaterSpreadEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) WaterSpreadEffect(m, s, p);
}

void WaterSpreadEffect::SetParams(const float* w, int32_t count) {
    textureIndex = NextMath::SaturatingTrunc(Param(w, count, 0));
    mirrored = Param(w, count, 1) == 0.0f ? 1 : 0;
    const float p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    if (std::isfinite(p2)) params.spreadSpeed = p2;
    if (std::isfinite(p3)) params.sideKick = p3;
}

void WaterSpreadEffect::OnApplied(const EffectEvent&) {
    params.recordFrames = fadeIn_;
    scene_.Setup(params, position, Texture(textureIndex));
    if (instance_) {
        const int32_t f = instance_->GetFacing();
        // An instance facing the other way flips the side of the kick; a facing of 2 leaves it
        // alone.
        if (f != 2 && f != GetFacing()) mirrored ^= 1;
    }
    scene_.blend = 1;
    InsertScene(scene_);
    // Draw scales about the origin, so another scale would pull the ribbon away from the path it
    // recorded.
    SetScale(1.0f, 1.0f, 1.0f);
    animeStep = animeFrame = 0;
    TakeStepRect();
}

void WaterSpreadEffect::RequestEnd() {
    // Before frame 2 there is too little path to fade out, so the effect stops at once. Later in
    // the fade-in the record is cut to the frames elapsed.
    if (GetElapsed() < 2) {
        Stop();
        return;
    }
    if (IsFadingIn()) scene_.CutPoints(GetElapsed());
    SetPauseOnStun(0);
    EffectTaskBase::RequestEnd();
}

// Once fading out, the splash is no longer held by hit stops.
int32_t WaterSpreadEffect::GetHitStop() { return IsFadingOut() ? 0 : EffectTaskBase::GetHitStop(); }

void WaterSpreadEffect::StepEffect() {
    if (!IsFadingOut()) SetAlpha0(1.0f);
    scene_.progress = GetProgress();
}

void WaterSpreadEffect::TakeStepRect() {
    const EffectStep* s = instance_ ? instance_->GetStep(animeStep) : nullptr;
    if (!s) {
        // Without an animation step the whole texture is used.
        float w = 1.0f, h = 1.0f;
        if (instance_) instance_->GetTextureSize(textureIndex, &w, &h);
        rect[0] = rect[1] = 0.0f, rect[2] = w, rect[3] = h;
        return;
    }
    rect[0] = s->u, rect[1] = s->v, rect[2] = s->width, rect[3] = s->height;
}

void WaterSpreadEffect::StepAnimation() {
    const int32_t count = instance_ ? instance_->GetStepCount() : 0;
    if (count <= 0) return;
    const EffectStep* s = instance_->GetStep(animeStep);
    ++animeFrame;
    // Moves on by one step at most per call and holds the last one without looping. A duration of
    // 3 changes step on the third call.
    if (s && animeFrame >= s->duration && animeStep + 1 < count) {
        ++animeStep;
        animeFrame = 0;
    }
    TakeStepRect();
}

void WaterSpreadEffect::UpdateSprite(int32_t paused) {
    const float* c1 = GetColor1();
    const float* c0 = GetColor0B();
    const float dim = GetPausedFade() * GetFadeOutRate();
    // Set before the pause test so that the paused fade still reaches the scene. The dimming
    // touches alpha alone.
    for (int i = 0; i < 4; ++i) scene_.add[i] = c1[i], scene_.mul[i] = c0[i] * (i == 3 ? dim : 1.0f);
    if (paused) return;
    scene_.SetEnabled(IsVisible());
    // Hiding halts the animation, but points go on being recorded below, so the path has no gap
    // when the ribbon shows again.
    if (IsVisible()) StepAnimation();
    std::memcpy(scene_.rect, rect, sizeof rect);
    scene_.mirrored = mirrored;
    std::memcpy(scene_.position, position, sizeof scene_.position);
    std::memcpy(scene_.rotation, rotation, sizeof scene_.rotation);
    for (int a = 0; a < 3; ++a) scene_.scale[a] = scale_[a];
    scene_.UpdatePoints(GetElapsed(), position);
    scene_.Build(GetElapsed());
}
