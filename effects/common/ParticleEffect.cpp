/*
 * Ties an effect's life to one work of the particle system, and also runs a 3D effect that fades
 * and rises at its end. The burst spawns its work in OnApplied, scales its intensity in StepEffect
 * and, when attached, refreshes its matrix in LateUpdate. The work can vanish at any time, so each
 * use resolves the stored handle again and accepts null. Whichever side ends first ends the other:
 * a dead work stops the effect, and Stop marks a live work as finished.
 */
#include "effects/common/ParticleEffect.h"

#include <algorithm>
#include <new>

#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/common/SparkScenes.h"
#include "engine/NextMath.h"

namespace {
float Param(const float* w, int32_t count, int32_t i) { return w && i < count ? w[i] : 0.0f; }
}  // namespace

ParticleEffect::ParticleEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {}

namespace {
// Blocks have exactly the size of ParticleEffect, so a larger derived class would get null from
// Take.
spark::BlockPool& BurstPool() {
    static spark::BlockPool pool(sizeof(ParticleEffect));
    return pool;
}
}  // namespace

void* ParticleEffect::operator new(std::size_t size, const std::nothrow_t&) noexcept { return BurstPool().Take(size); }
void ParticleEffect::operator delete(void* p) noexcept { BurstPool().Give(p); }
void ParticleEffect::operator delete(void* p, const std::nothrow_t&) noexcept { BurstPool().Give(p); }
int32_t ParticleEffect::PoolBlocks() { return BurstPool().Blocks(); }
void ParticleEffect::ReservePool(int32_t count) { BurstPool().Reserve(count); }

EffectTask* ParticleEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) ParticleEffect(m, s, p);
}

// Writes into the caller's event, so one that is needed afterwards should go through the const
// overload, which copies it.
IEffect* ParticleEffect::SpawnBurst(int32_t n, EffectEvent& event, INextTaskManager* m, CNextScene* s) {
    event.effectNo = 1;
    event.exParam[0] = float(n);
    return CommonEffectFactory::Spawn(event, m, s);
}

void ParticleEffect::SetParams(const float* w, int32_t count) {
    kind_ = NextMath::SaturatingTrunc(Param(w, count, 0));
    twoColour_ = Param(w, count, 1) != 0.0f ? 1 : 0;
    // Word 0 becomes mode 2, which ignores facing; words 1 and 2 become the facing values 0 and 1
    // to compare with. Other words keep the mode already set.
    switch (NextMath::SaturatingTrunc(Param(w, count, 2))) {
        case 0: facingMode_ = 2; break;
        case 1: facingMode_ = 0; break;
        case 2: facingMode_ = 1; break;
        default: break;
    }
    noMirror_ = Param(w, count, 3) != 0.0f ? 1 : 0;
}

// Also refreshes mirrored_, which OnApplied reads later. A burst with mode 0 on an effect facing 1
// is mirrored by negating the x scale.
m3d::Mat4 ParticleEffect::Transform() {
    mirrored_ = facingMode_ != 2 && GetFacing() != facingMode_ ? 1 : 0;
    const float sx = mirrored_ ? -scale_[0] : scale_[0];
    m3d::Mat4 given;
    std::copy(matrix_, matrix_ + 16, given.Data());
    m3d::Mat4 t = m3d::Scaling(sx, scale_[1], scale_[2]) *
                  m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2]) * given;
    // The position replaces the translation of the product, so the translation in matrix_ has no
    // effect.
    t.m[3][0] = position[0], t.m[3][1] = position[1], t.m[3][2] = position[2];
    return t;
}

void ParticleEffect::OnApplied(const EffectEvent& e) {
    // The event's priority is a draw level; none means the fighters' layer.
    const uint32_t drawPriority = e.priority == -1 ? TaskPriority(10) : TaskPriority(uint32_t(std::clamp(e.priority, 0, 23)));
    const m3d::Mat4 transform = Transform();
    const int32_t wait = GetExtraDelay() + e.delay;
    CParticleTask* task = CParticleTask::Get();
    work_ = task ? task->SpawnWithMatrix(kind_, transform, drawPriority, uint32_t(std::max(0, wait))) : ParticleWorkHandle{};
    CParticleWork* w = CParticleTask::Resolve(work_);
    // Without a work the effect is not stopped here; LateUpdate finds the handle unresolved and
    // stops it.
    if (!w) return;
    const int32_t total = GetTotalFrames();
    w->frameLimit = total > 0 ? uint32_t(total) : 0u;
    for (int c = 0; c < 3; ++c) {
        // With one colour all three slots take colour 0; with two, slot 0 takes colour 0 and slot
        // 1 takes colour 1.
        const float* from = colour_[twoColour_ && c == 1 ? 1 : 0];
        // With two colours the third stays as the kind set it up.
        if (twoColour_ && c == 2) break;
        std::copy(from, from + 4, w->colour[c]);
    }
    // StepEffect multiplies this alpha into the intensity, so it has to start at full.
    SetAlpha0(1.0f);
    w->intensity = 1.0f;
    w->mirror = mirrored_ && !noMirror_ ? 1 : 0;
}

void ParticleEffect::StepEffect() {
    CParticleWork* w = CParticleTask::Resolve(work_);
    if (!w || !w->alive) return;
    float factor = 1.0f;
    if (IsFadingIn()) factor = GetFadeInRate();
    else if (IsFadingOut()) factor = GetFadeOutRate();
    w->intensity = GetAlpha0() * factor;
}

void ParticleEffect::Stop() {
    if (CParticleWork* w = CParticleTask::Resolve(work_)) {
        w->alive = 0;
        w->autoRelease = 1;
    }
    // Clearing the handle makes a second Stop leave the particle system alone.
    work_ = {};
    EffectTask::Stop();
}

void ParticleEffect::LateUpdate() {
    if (freeze > 0) return;
    Advance();
    // Advance may have ended the effect, so this is checked before the work is looked at.
    if (!IsRunning()) return;
    CParticleWork* w = CParticleTask::Resolve(work_);
    if (!w || !w->alive) {
        Stop();
        return;
    }
    // Only an attached effect follows its position; otherwise the work keeps the matrix it was
    // spawned with.
    if (GetAttachment()->type != 0) w->matrix = Transform();
}

// --- dizzy ----------------------------------------------------------------------------------

PiyoriHiyokoEffect::PiyoriHiyokoEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : Effect3DTask(m, s, p) {
    SetFadeOut(5);
}

Effect3DTask* PiyoriHiyokoEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) PiyoriHiyokoEffect(m, s, p);
}

// Alpha and rise both follow the square of the rate: at 0.5, alpha is 0.25 and the upward speed
// 0.0625.
void PiyoriHiyokoEffect::StepEffect() {
    if (!IsFadingOut()) return;
    const float r = GetFadeOutRate();
    SetAlpha0(r * r);
    velocity[1] = r * r * 0.25f;
}

void PiyoriHiyokoEffect::Stop() {
    EffectListOps::EndAll(effects);
    Effect3DTask::Stop();
}
