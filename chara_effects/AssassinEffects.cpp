// The assassin's rose, win rose, charge wing, nail bones and swan.
#include "chara_effects/AssassinEffects.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>

#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "effects/common/ParticleEffect.h"
#include "engine/Math3D.h"
#include "engine/NextMath.h"

namespace {

constexpr float kQuarterPi = m3d::kPi / 4.0f;

}  // namespace

void BindAssassinClasses(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        const std::string_view cls = r.className ? r.className : "";
        if (cls == "AssassinAppearRoseEffect") chain.Bind3D(r.key, &AssassinAppearRoseEffect::Create);
        if (cls == "AssassinWinRoseEffect") chain.Bind3D(r.key, &AssassinWinRoseEffect::Create);
        if (cls == "AssassinHSPChargeWingEffect") chain.Bind3D(r.key, &AssassinHSPChargeWingEffect::Create);
        if (cls == "AssassinNailMarkBoneEffect") chain.Bind3D(r.key, &AssassinNailMarkBoneEffect::Create);
        if (cls == "AssassinHSPSwanEffect") chain.Bind2D(r.key, &AssassinHSPSwanEffect::Create);
    }
}

// --- the entrance rose ---------------------------------------------------------------------------

AssassinAppearRoseEffect::AssassinAppearRoseEffect(INextTaskManager* manager, CNextScene* scene,
                                                   uint32_t taskPriority)
    : Effect3DTask(manager, scene, taskPriority) {
    SetFadeIn(30);
    SetLength(30);
    SetFadeOut(60);
}

Effect3DTask* AssassinAppearRoseEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) AssassinAppearRoseEffect(manager, scene, taskPriority);
}

int32_t AssassinAppearRoseEffect::KeptFadeOut(int32_t s) { return s / 2 + 30 < s ? s : s / 2 + 30; }

void AssassinAppearRoseEffect::OnStart() {
    const int32_t s = GetFadeOut();
    initialFadeOut = s;
    SetFadeOut(KeptFadeOut(s));
    rest[0] = position[0], rest[1] = position[1];
    approach[0] = kApproach * std::cos(kQuarterPi);
    approach[1] = kApproach * std::sin(kQuarterPi);
    const bool right = facing != 0;
    rotation[2] = right ? kQuarterPi : -kQuarterPi;
    EffectTaskBase::SetPosition(right ? rest[0] - approach[0] : rest[0] + approach[0], rest[1] + approach[1],
                                position[2]);
}

void AssassinAppearRoseEffect::StepEffect() {
    if (IsFadingIn()) {
        // A constant pull that brings the rose to its rest point over the fade-in.
        const float d = float(GetFadeIn()) + 0.4f;
        const float ax = 2.0f * approach[0] / (d * d);
        velocity[0] += facing != 0 ? ax : -ax;
        AddVelocityY(-2.0f * approach[1] / (d * d));
        return;
    }
    SetVelocity(0.0f, 0.0f, 0.0f);
    EffectTaskBase::SetPosition(rest[0], rest[1], position[2]);
    if (!IsFadingOut()) return;
    const int32_t k = GetFadeOutElapsed();
    const int32_t s = initialFadeOut;
    if (k == 0) {
        // Over the first s frames of the fade-out the clip plays once
        // (a fade-out of 0 leaves the rate as it is).
        if (s > 0 && holder_.frames > 0.0f) holder_.speed = holder_.frames / float(s);
        Burst();
    }
    if (k < s) {
        partAlpha[1] = 1.0f - float(k) / float(s);
        // Through the link, which the burst's own end clears.
        if (linked_ && linked_ == burst) burst->SetAlpha0(partAlpha[1]);
    }
    const int32_t half = s / 2;
    if (k > half && GetFadeOut() > half) partAlpha[0] = 1.0f - float(k - half) / float(GetFadeOut() - half);
}

void AssassinAppearRoseEffect::Burst() {
    if (burst) return;
    EffectEvent e;
    e.Reset();
    const float a = GetRoll() + m3d::kPi / 2.0f;
    e.position[0] = position[0] + 4.0f * std::cos(a);
    e.position[1] = position[1] + 4.0f * std::sin(a);
    e.position[2] = position[2];
    const int32_t f = instance_ ? instance_->GetFacing() : 2;
    e.scale[0] = (f == 0 || f == 1) && f != facing ? -1.0f : 1.0f;
    e.priority = GetDrawPriority();
    burst = ParticleEffect::SpawnBurst(kBurst, e, GetManager(), GetScene());
    if (!burst) return;
    SetLinkedEffect(burst);
    burst->SetLinkedFrom(this);
}

void AssassinAppearRoseEffect::ReleaseLink(IEffect* e) {
    if (e && e == burst) burst = nullptr;
    Effect3DTask::ReleaseLink(e);
}

void AssassinAppearRoseEffect::ApplyColor() {
    Effect3DTask::ApplyColor();
    EffectModel* m = GetModel();
    if (!m) return;
    for (int32_t i = 0; i < 2; ++i)
        if (EffectModelPart* p = m->Part(i)) p->alpha = std::clamp(partAlpha[i], 0.0f, 1.0f);
}

// --- the win rose --------------------------------------------------------------------------------

Effect3DTask* AssassinWinRoseEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) AssassinWinRoseEffect(manager, scene, taskPriority);
}

void AssassinWinRoseEffect::OnStart() {
    for (int i = 0; i < 3; ++i) rest[i] = position[i];
}

void AssassinWinRoseEffect::StepEffect() {
    if (IsFadingIn()) {
        const float r = GetFadeInRate();
        SetAlpha0(r * r);
        return;
    }
    EffectTaskBase::SetPosition(rest[0], rest[1], rest[2]);
    attachment_.type = 0;
    SetAlpha0(1.0f);
}

// --- the charge wing -----------------------------------------------------------------------------

Effect3DTask* AssassinHSPChargeWingEffect::Create(INextTaskManager* manager, CNextScene* scene,
                                                  uint32_t taskPriority) {
    return new (std::nothrow) AssassinHSPChargeWingEffect(manager, scene, taskPriority);
}

void AssassinHSPChargeWingEffect::SetParams(const float* words, int32_t count) {
    if (count > 0) clip = NextMath::TruncToInt32(words[0]);
    if (count > 1 && words[1] > 0.0f) duration = NextMath::TruncToInt32(words[1]);
}

void AssassinHSPChargeWingEffect::OnStart() {
    const int32_t clips = instance_ ? instance_->GetMotionCount() : 0;
    if (clip < 0 || clip >= clips) clip = 0;
    if (clips == 0) return;
    SetMotion(clip, true);
    if (duration > 0 && holder_.frames > 0.0f) holder_.speed = holder_.frames / float(duration);
}

// --- the nail's bones ----------------------------------------------------------------------------

Effect3DTask* AssassinNailMarkBoneEffect::Create(INextTaskManager* manager, CNextScene* scene,
                                                 uint32_t taskPriority) {
    return new (std::nothrow) AssassinNailMarkBoneEffect(manager, scene, taskPriority);
}

void AssassinNailMarkBoneEffect::OnStart() {
    for (int i = 0; i < 3; ++i) start[i] = position[i];
}

void AssassinNailMarkBoneEffect::StepEffect() {
    if (IsMotionEnd()) return;
    const float delta[3] = {position[0] - start[0], position[1] - start[1], position[2] - start[2]};
    EffectListForEach(effects, [&](IEffect& child) {
        const EffectAttach* a = child.GetAttachment();
        if (!a || a->type != 1) return;
        float p[3];
        GetBonePosition(a->bone, p);
        for (int i = 0; i < 3; ++i) p[i] += a->offset[i];
        switch (child.GetEffectIndex()) {
            case 1:
                child.SetPosition(p[0], p[1], p[2]);
                child.SetUserTriple(delta[0], delta[1], delta[2]);
                break;
            case 3: child.SetPosition(p[0] + delta[0], p[1] + delta[1], p[2] + delta[2]); break;
            default: child.SetPosition(p[0], p[1], p[2]); break;
        }
    });
}

// --- the swan ------------------------------------------------------------------------------------

EffectTask* AssassinHSPSwanEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) AssassinHSPSwanEffect(manager, scene, taskPriority);
}
