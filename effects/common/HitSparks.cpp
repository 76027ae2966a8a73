/*
 * Spawns hit and guard sparks and runs the three scene-drawn effects behind them. The spawners
 * turn a kind into an effect number, or pack parameters and colours into a copy of the event, and
 * hand that to the common factory. Each effect reads its parameters in SetParams, builds and links
 * its scene in OnApplied, and shows or hides it in UpdateSprite. SetParams has to come before
 * OnApplied, which builds from the values it stored. The effect objects share one block pool, and
 * each owns its scene as a member.
 */
#include "effects/common/HitSparks.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effects/EffectFactory.h"
#include "effects/common/ParticleEffect.h"
#include "engine/Math3D.h"
#include "engine/NextMath.h"

namespace {

// Indexed by hit kind. The last two do not follow numeric order: kind 3 gives 88 and kind 4 gives
// 87.
constexpr int32_t kHitEffects[5] = {84, 85, 86, 88, 87};
// Guard kinds 1 and 2 share look 90, and so also share burst 90 - 83 = 7.
constexpr int32_t kGuardEffects[4] = {89, 90, 90, 91};

// The look has to be spawned before the burst, because SpawnBurst overwrites effectNo and the
// first parameter word of the copy it is given. Only the look is returned; the burst's result is
// dropped, so a caller can't reach it from here.
IEffect* SpawnLook(int32_t n, const EffectEvent& event, INextTaskManager* m, CNextScene* s) {
    EffectEvent copy = event;
    copy.extraA = 0;
    copy.effectNo = n;
    IEffect* look = CommonEffectFactory::Spawn(copy, m, s);
    // The burst number is the look's number less 83.
    ParticleEffect::SpawnBurst(n - 83, copy, m, s);
    return look;
}

// Packs a procedural effect's arguments into a copy, so the caller's event stays as it was. A null
// c1 leaves the event's own second colour in place, which is how the streaks are spawned with one
// colour.
IEffect* SpawnProcedural(int32_t n, const EffectEvent& event, const float params[4], const float c0[4],
                         const float c1[4], INextTaskManager* m, CNextScene* s) {
    EffectEvent copy = event;
    copy.effectNo = n;
    copy.colour[0] = HitSpark::PackColour(c0);
    if (c1) copy.colour[1] = HitSpark::PackColour(c1);
    copy.exParam[0] = params[0];
    copy.exParam[1] = float(NextMath::SaturatingTrunc(params[1]));
    copy.exParam[2] = params[2];
    copy.exParam[3] = params[3];
    return CommonEffectFactory::Spawn(copy, m, s);
}

// Replaces only an exact zero; a negative value passes through unchanged.
float Positive(float v, float fallback) { return v != 0.0f ? v : fallback; }

// A missing word reads as 0, whether the array is null or just too short, and the SetParams
// methods mostly take 0 as a request for the default.
float Param(const float* w, int32_t count, int32_t i) { return w && i < count ? w[i] : 0.0f; }

}  // namespace

// --- spawners ----------------------------------------------------------------------------

int32_t HitSpark::EffectFor(int32_t kind) { return kind >= 0 && kind < 5 ? kHitEffects[kind] : -1; }
int32_t GuardSpark::EffectFor(int32_t kind) { return kind >= 0 && kind < 4 ? kGuardEffects[kind] : -1; }

// Adding a half before truncating rounds to nearest: 0.75 gives 191.75 and so 191.
uint32_t HitSpark::ColourByte(float c) {
    if (c >= 1.0f) return 255;
    // Written as a negated test so that a NaN also ends here as 0 and never reaches the integer
    // conversion.
    if (!(c > 0.0f)) return 0;
    return uint32_t(std::trunc(c * 255.0f + 0.5f));
}

// Alpha comes last in the array but goes into the top byte: (1, 0.75, 0, 0) packs to 0x00FFBF00.
uint32_t HitSpark::PackColour(const float c[4]) {
    return ColourByte(c[3]) << 24 | ColourByte(c[0]) << 16 | ColourByte(c[1]) << 8 | ColourByte(c[2]);
}

IEffect* HitSpark::Spawn(int32_t kind, const EffectEvent& event, INextTaskManager* m, CNextScene* s) {
    const int32_t n = EffectFor(kind);
    return n < 0 ? nullptr : SpawnLook(n, event, m, s);
}

IEffect* GuardSpark::Spawn(int32_t kind, const EffectEvent& event, INextTaskManager* m, CNextScene* s) {
    const int32_t n = EffectFor(kind);
    return n < 0 ? nullptr : SpawnLook(n, event, m, s);
}

IEffect* HitSpark::SpawnSmall(EffectEvent& event, INextTaskManager* m, CNextScene* s) {
    constexpr float kSize = 2.0f, kTime = 0.67f;
    // Done before the copy is taken, so both the caller's event and the copy have the word
    // cleared. Everything after this touches the copy alone.
    event.extraA = 0;
    EffectEvent copy = event;
    // The products are truncated: 2.68 becomes 2 frames, and 5.36 becomes 5 for the two lines
    // below.
    copy.fadeIn = int32_t(kTime * 4.0f);
    copy.fadeOut = int32_t(kTime * 8.0f);
    copy.length = int32_t(kTime * 8.0f);
    // For draws between 0 and 1, a1 lies within 10 degrees either side of zero and a2 within 30.
    // The two draws must keep their order, or the same random sequence would give another tilt.
    const float a1 = spark::CountedReal() * 0.34906584f - 0.17453292f;
    const float a2 = spark::CountedReal() * 1.0471976f - 0.5235988f;
    // The cosine of so small an angle stays near 1, so the axis leans only a little from Y and
    // can't have zero length when it is normalized.
    const m3d::Vec3 axis = m3d::Normalize(m3d::Vec3(std::sin(a2), std::cos(a1), 0.0f));
    // The turn about that axis is a fixed 75 degrees; only the axis varies from ring to ring.
    const m3d::Mat4 r = m3d::RotationQuaternion(m3d::QuatRotationAxis(axis, 1.3089969f));
    // Euler angles of the tilt; a zero divisor stands for a quarter turn.
    auto atanOf = [](float n, float d) { return d != 0.0f ? std::atan(n / d) : std::copysign(1.5707964f, n); };
    // Rounding can push a matrix element slightly past 1, where asin would give NaN, hence the
    // clamp. The three angles are added to the event's rotation and do not replace it.
    copy.rotation[0] += std::asin(std::clamp(-r.m[2][0], -1.0f, 1.0f));
    copy.rotation[1] += atanOf(r.m[2][1], r.m[2][2]);
    copy.rotation[2] += atanOf(r.m[1][0], r.m[0][0]);
    // In the order HitCircleEffect::SetParams reads them: palette speed, texture pair, start size
    // and end size.
    const float params[4] = {8.0f, 0.0f, kSize * 5.0f, kSize * 9.0f};
    const float c0[4] = {1.0f, 0.75f, 0.0f, 0.0f};
    const float c1[4] = {0.25f, 0.0f, 0.5f, 0.0f};
    return SpawnCircle(copy, params, c0, c1, m, s);
}

IEffect* HitSpark::SpawnCircle(const EffectEvent& e, const float p[4], const float c0[4], const float c1[4],
                               INextTaskManager* m, CNextScene* s) {
    return SpawnProcedural(36, e, p, c0, c1, m, s);
}

IEffect* HitSpark::SpawnParticle(const EffectEvent& e, const float p[4], const float c0[4], INextTaskManager* m,
                                 CNextScene* s) {
    return SpawnProcedural(34, e, p, c0, nullptr, m, s);
}

IEffect* HitSpark::SpawnSpread(const EffectEvent& e, const float p[4], const float c0[4], const float c1[4],
                               INextTaskManager* m, CNextScene* s) {
    return SpawnProcedural(35, e, p, c0, c1, m, s);
}

// --- the shared part ----------------------------------------------------------------------

// --- the pool of spark effect objects -------------------------------------------

namespace {
// One pool serves all three classes, so its blocks are as large as the largest of them. A new
// spark class has to be added to this list if it is bigger, because Take answers null for a size
// above the block size.
spark::BlockPool& SparkPool() {
    static spark::BlockPool pool(std::max({sizeof(HitCircleEffect), sizeof(HitParticleEffect), sizeof(HitSpreadEffect)}));
    return pool;
}
}  // namespace

// A null from the pool makes the nothrow new expression skip the constructor, so the Create
// functions return null and need no check of their own.
void* SparkEffectBase::operator new(std::size_t size, const std::nothrow_t&) noexcept { return SparkPool().Take(size); }
void SparkEffectBase::operator delete(void* p) noexcept { SparkPool().Give(p); }
// The counterpart of the nothrow new; the language calls it only when a constructor throws, and it
// returns the block to the pool.
void SparkEffectBase::operator delete(void* p, const std::nothrow_t&) noexcept { SparkPool().Give(p); }
int32_t SparkEffectBase::PoolBlocks() { return SparkPool().Blocks(); }
void SparkEffectBase::ReservePool(int32_t count) { SparkPool().Reserve(count); }

// The scene is a member of the dying effect, so it has to leave the draw list before the object's
// block goes back to the pool and is lent out again.
void SparkEffectBase::OnDying() {
    Scene().SetEnabled(false);
    Scene().Detach();
}

// The scene is linked while disabled and stays hidden until an unpaused UpdateSprite enables it. A
// negative priority is raised to 0, since the unsigned conversion would turn it into a huge one.
void SparkEffectBase::InsertScene(spark::SparkScene& scene) {
    scene.SetEnabled(false);
    if (CNextScene* head = GetScene()) head->InsertByPriority(&scene, uint32_t(std::max(0, priority_)));
}

void SparkEffectBase::PlaceScene(spark::SparkScene& scene, float sizeFactor) {
    // The definition's scale sizes the scene as it sizes a plain sprite.
    const EffectSpriteDef* d = instance_ ? instance_->Def() : nullptr;
    // Depth reuses scaleX. With scale_ 1, a size factor of 10 and a scaleX of 0.5, the scene is
    // scaled by 5 in x and z.
    const float defScale[3] = {d ? d->scaleX : 1.0f, d ? d->scaleY : 1.0f, d ? d->scaleX : 1.0f};
    for (int i = 0; i < 3; ++i) {
        scene.position[i] = position[i];
        scene.rotation[i] = rotation[i];
        scene.scale[i] = scale_[i] * sizeFactor * defScale[i];
    }
    // Scale first, then rotation, then translation, so the position is neither scaled nor turned.
    // The rotation is stored as x, y, z while the function takes yaw, pitch, roll, hence the index
    // order 1, 0, 2.
    scene.world = m3d::Scaling(scene.scale[0], scene.scale[1], scene.scale[2]) *
                  m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2]) *
                  m3d::Translation(position[0], position[1], position[2]);
}

INextTex* SparkEffectBase::PartTexture(int32_t n) { return instance_ ? instance_->GetTexture(n) : nullptr; }

// --- the ring -------------------------------------------------------------------------------

HitCircleEffect::HitCircleEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : SparkEffectBase(m, s, p) {
    fadeIn_ = 4;
    length_ = 8;
    fadeOut_ = 8;
}

EffectTask* HitCircleEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) HitCircleEffect(m, s, p);
}

// Zero or missing words fall back to 1, except the pair, for which 0 is a valid choice.
void HitCircleEffect::SetParams(const float* w, int32_t count) {
    speed_ = Positive(Param(w, count, 0), 1.0f);
    pair_ = NextMath::SaturatingTrunc(Param(w, count, 1));
    startSize_ = Positive(Param(w, count, 2), 1.0f);
    endSize_ = Positive(Param(w, count, 3), 1.0f);
}

void HitCircleEffect::OnApplied(const EffectEvent&) {
    // A pair beyond the part's textures leaves the ring undrawn; it still
    // lives its frames.
    INextTex* t = pair_ >= 0 && pair_ < (1 << 29) ? PartTexture(2 * pair_) : nullptr;
    // Pair n uses part textures 2n and 2n + 1, so pair 3 takes 6 and 7. The upper bound keeps the
    // doubling within int32_t.
    INextTex* p = pair_ >= 0 && pair_ < (1 << 29) ? PartTexture(2 * pair_ + 1) : nullptr;
    scene_.SetTextures(t, p);
    scene_.Build();
    for (int i = 0; i < 3; ++i) scene_.scale[i] = scale_[i];
    size_ = startSize_;
    InsertScene(scene_);
}

// Colour moves linearly, while size rushes out early and alpha holds until late. At t = 0.5 the
// size has covered 1 - 0.0625 of its way, so a ring from 10 to 18 is already at 17.5, and alpha is
// still 1 - 1/256.
void HitCircleEffect::StepEffect() {
    const float t = GetProgress();
    for (int i = 0; i < 4; ++i) scene_.add[i] = colour_[0][i] + (colour_[1][i] - colour_[0][i]) * t;
    const float t2 = t * t, t4 = t2 * t2;
    scene_.mul[0] = scene_.mul[1] = scene_.mul[2] = 1.0f;
    scene_.mul[3] = 1.0f - t4 * t4;
    // Counted in palette texels, since the scene's Draw divides the position by the palette's
    // width.
    scene_.palettePosition += speed_;
    const float u = t - 1.0f, u2 = u * u;
    size_ = startSize_ + (endSize_ - startSize_) * (1.0f - u2 * u2);
}

// Applies the size StepEffect worked out. While paused it returns before touching the scene, so
// the last placement and visibility remain.
void HitCircleEffect::UpdateSprite(int32_t paused) {
    if (paused) return;
    if (!IsVisible()) {
        scene_.SetEnabled(false);
        return;
    }
    scene_.SetEnabled(true);
    PlaceScene(scene_, size_);
}

// --- the streaks ----------------------------------------------------------------------------

HitParticleEffect::HitParticleEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : SparkEffectBase(m, s, p) {}

EffectTask* HitParticleEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) HitParticleEffect(m, s, p);
}

void HitParticleEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    // A count below 1 keeps the default; a large one is held to what the
    // scene's arrays take.
    if (p0 >= 1.0f) params_.count = std::min(NextMath::SaturatingTrunc(p0), spark::kMaxStreaks);
    // The two lengths are accepted only as a pair with the longer first; 8 and 8, or a single
    // positive one, leave both defaults in place.
    if (p1 > 0.0f && p2 > 0.0f && p1 > p2) {
        params_.maxLength = p1;
        params_.minLength = p2;
    }
    if (p3 > 0.0f) params_.speedDivisor = p3;
}

// The length is cleared because the streaks decide the end themselves, through UpdateSprite.
// Position is handed over once, in Build, and PlaceScene is not used here, so the burst stays
// where it started even if the effect moves.
void HitParticleEffect::OnApplied(const EffectEvent&) {
    ClearLength();
    const float* c = GetColor0();
    for (int i = 0; i < 4; ++i) params_.colour[i] = c[i];
    scene_.SetTextures(PartTexture(0), nullptr);
    scene_.Build(params_, position);
    InsertScene(scene_);
}

void HitParticleEffect::UpdateSprite(int32_t paused) {
    if (paused) return;
    // The streaks run and end whether or not they are seen: a hidden,
    // endless streak effect must still finish.
    const bool finished = scene_.Update(float(GetElapsed()));
    scene_.SetEnabled(IsVisible());
    if (finished) Stop();
}

// --- the flashes ----------------------------------------------------------------------------

HitSpreadEffect::HitSpreadEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : SparkEffectBase(m, s, p) {
    fadeIn_ = 6;
    length_ = 0;
    fadeOut_ = 14;
}

EffectTask* HitSpreadEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) HitSpreadEffect(m, s, p);
}

void HitSpreadEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    if (p0 >= 1.0f) quads_ = std::min(NextMath::SaturatingTrunc(p0), spark::kMaxQuads);
    // Equal sizes are accepted and give flashes that do not grow. A zero or a start above the end,
    // such as 5 and 2, resets both to 1 and 3.
    if (p1 == 0.0f || p2 == 0.0f || p1 > p2) {
        startSize_ = 1.0f;
        endSize_ = 3.0f;
    } else {
        startSize_ = p1;
        endSize_ = p2;
    }
    texture_ = NextMath::SaturatingTrunc(p3);
}

void HitSpreadEffect::OnApplied(const EffectEvent&) {
    scene_.SetTextures(PartTexture(texture_), nullptr);
    total_ = GetTotalFrames();
    // These limits are both 7.5 and SetParams leaves them alone; the growth from startSize_ to
    // endSize_ comes from the scene's scale.
    scene_.Build(quads_, minSize_, maxSize_);
    size_ = startSize_;
    InsertScene(scene_);
}

void HitSpreadEffect::StepEffect() {
    const float t = GetProgress();
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = colour_[0][i] + (colour_[1][i] - colour_[0][i]) * t;
    // Multiplies by the complement of the colour, so a strong component hides more of the texture:
    // red 0.75 gives a factor of 0.25 and, outside the fades, an added 0.75.
    scene_.mul[0] = 1.0f - c[0], scene_.mul[1] = 1.0f - c[1], scene_.mul[2] = 1.0f - c[2], scene_.mul[3] = c[3];
    // Stays 0 between the fades. At a fade rate of 0.25 it is 0.75, which brings an added 0.75
    // down to 0; weaker components go negative.
    float less = 0.0f;
    if (IsFadingIn()) less = 1.0f - GetFadeInRate();
    else if (IsFadingOut()) less = 1.0f - GetFadeOutRate();
    for (int i = 0; i < 4; ++i) scene_.add[i] = c[i] - less;
    // The square root makes the growth quick at first: at t = 0.25 half of it is done, so 1 to 3
    // stands at 2. The max keeps a negative progress from giving NaN.
    size_ = startSize_ + (endSize_ - startSize_) * std::sqrt(std::max(0.0f, t));
}

void HitSpreadEffect::UpdateSprite(int32_t paused) {
    if (paused) return;
    if (!IsVisible()) {
        scene_.SetEnabled(false);
        return;
    }
    scene_.SetEnabled(true);
    PlaceScene(scene_, size_);
    scene_.Update();
}
