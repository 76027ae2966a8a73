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

uint32_t PackArgb(const float* c) {
    // Adding 0.5 before the cut rounds to nearest, so 0.5 becomes 128. The colour comes in as red,
    // green, blue, alpha, and alpha moves to the top byte.
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

}  // namespace

void BindAssassinClasses(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        // A string_view can't be built from a null pointer, so a row without a class name becomes
        // an empty string and matches nothing below.
        const std::string_view cls = r.className ? r.className : "";
        if (cls == "AssassinAppearRoseEffect") chain.Bind3D(r.key, &AssassinAppearRoseEffect::Create);
        if (cls == "AssassinWinRoseEffect") chain.Bind3D(r.key, &AssassinWinRoseEffect::Create);
        if (cls == "AssassinHSPChargeWingEffect") chain.Bind3D(r.key, &AssassinHSPChargeWingEffect::Create);
        if (cls == "AssassinNailMarkBoneEffect") chain.Bind3D(r.key, &AssassinNailMarkBoneEffect::Create);
        if (cls == "AssassinThrowWhipEffect") chain.Bind3D(r.key, &AssassinThrowWhipEffect::Create);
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
    // A failed allocation gives null instead of throwing, as in every Create here.
    return new (std::nothrow) AssassinAppearRoseEffect(manager, scene, taskPriority);
}

// 20 gives 40; at 60 both terms agree, and from there on s itself is kept.
int32_t AssassinAppearRoseEffect::KeptFadeOut(int32_t s) { return s / 2 + 30 < s ? s : s / 2 + 30; }

void AssassinAppearRoseEffect::OnStart() {
    const int32_t s = GetFadeOut();
    // The unstretched length is kept because StepEffect times the clip and the burst's fade by it,
    // while part 0 fades out over the stretched one.
    initialFadeOut = s;
    SetFadeOut(KeptFadeOut(s));
    rest[0] = position[0], rest[1] = position[1];
    approach[0] = kApproach * std::cos(kQuarterPi);
    approach[1] = kApproach * std::sin(kQuarterPi);
    const bool right = facing != 0;
    rotation[2] = right ? kQuarterPi : -kQuarterPi;
    // The start lies 80 units from the rest point on a 45 degree line, about 56.57 on each axis:
    // towards plus y, and towards minus x when facing is nonzero, plus x otherwise.
    EffectTaskBase::SetPosition(right ? rest[0] - approach[0] : rest[0] + approach[0], rest[1] + approach[1],
                                position[2]);
}

void AssassinAppearRoseEffect::StepEffect() {
    if (IsFadingIn()) {
        // A constant pull that brings the rose to its rest point over the fade-in.
        const float d = float(GetFadeIn()) + 0.4f;
        // Under a constant pull a, the distance covered in n steps is about a * n * n / 2, so a is
        // twice the distance over d squared. A fade-in of 30 gives d = 30.4 and ax = 113.14 /
        // 924.16, about 0.122.
        const float ax = 2.0f * approach[0] / (d * d);
        velocity[0] += facing != 0 ? ax : -ax;
        AddVelocityY(-2.0f * approach[1] / (d * d));
        return;
    }
    // The summed steps only land near the rest point, so the rose is stopped and set exactly on
    // it.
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
    // k counts up from 0, so k < s also rules out a zero divisor.
    if (k < s) {
        partAlpha[1] = 1.0f - float(k) / float(s);
        // Through the link, which the burst's own end clears.
        if (linked_ && linked_ == burst) burst->SetAlpha0(partAlpha[1]);
    }
    const int32_t half = s / 2;
    // Part 0 starts to fade halfway through the unstretched length and reaches zero at the end of
    // the kept one. With s = 20, kept as 40, it fades from frame 10 to 40 and stands at 0.5 at k =
    // 25. The second test keeps the divisor above zero.
    if (k > half && GetFadeOut() > half) partAlpha[0] = 1.0f - float(k - half) / float(GetFadeOut() - half);
}

void AssassinAppearRoseEffect::Burst() {
    // One burst at a time: the pointer stays set until ReleaseLink clears it.
    if (burst) return;
    EffectEvent e{};
    e.Reset();
    // Places the burst 4 units away, a quarter turn on from the roll; a roll of 0 puts it straight
    // along plus y.
    const float a = GetRoll() + m3d::kPi / 2.0f;
    e.position[0] = position[0] + 4.0f * std::cos(a);
    e.position[1] = position[1] + 4.0f * std::sin(a);
    e.position[2] = position[2];
    const int32_t f = instance_ ? instance_->GetFacing() : 2;
    // Mirrors the burst only when the instance's facing is 0 or 1 and differs from the effect's
    // own. The 2 used without an instance fails that test and leaves the scale at 1.
    e.scale[0] = (f == 0 || f == 1) && f != facing ? -1.0f : 1.0f;
    e.priority = GetDrawPriority();
    burst = ParticleEffect::SpawnBurst(kBurst, e, GetManager(), GetScene());
    if (!burst) return;
    // Linked both ways, so that the burst's end comes back through ReleaseLink.
    SetLinkedEffect(burst);
    burst->SetLinkedFrom(this);
}

void AssassinAppearRoseEffect::ReleaseLink(IEffect* e) {
    // Has to be cleared along with the base's link, or the stale pointer would keep Burst from
    // spawning again.
    if (e && e == burst) burst = nullptr;
    Effect3DTask::ReleaseLink(e);
}

void AssassinAppearRoseEffect::ApplyColor() {
    // Runs first, so that the part alphas set below have the last word.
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
    // Taken once at the start; StepEffect puts the rose back here when the fade-in is over.
    for (int i = 0; i < 3; ++i) rest[i] = position[i];
}

void AssassinWinRoseEffect::StepEffect() {
    if (IsFadingIn()) {
        const float r = GetFadeInRate();
        // Squaring makes the rose appear slowly at first: halfway through, the alpha is 0.25.
        SetAlpha0(r * r);
        return;
    }
    // Repeated on every step after the fade-in, so a position or alpha set from elsewhere lasts
    // only until the next step.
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
    // A missing word keeps the earlier value. The clip number isn't checked here but in OnStart,
    // so these values must be set before the effect starts.
    if (count > 0) clip = NextMath::TruncToInt32(words[0]);
    if (count > 1 && words[1] > 0.0f) duration = NextMath::TruncToInt32(words[1]);
}

void AssassinHSPChargeWingEffect::OnStart() {
    const int32_t clips = instance_ ? instance_->GetMotionCount() : 0;
    // A clip number out of range falls back to 0; a model without clips leaves on the next line,
    // before a motion is set.
    if (clip < 0 || clip >= clips) clip = 0;
    if (clips == 0) return;
    SetMotion(clip, true);
    // A 120-frame clip with a duration of 60 gets a speed of 2; a duration of 0 leaves the speed
    // alone.
    if (duration > 0 && holder_.frames > 0.0f) holder_.speed = holder_.frames / float(duration);
}

// --- the nail's bones ----------------------------------------------------------------------------

Effect3DTask* AssassinNailMarkBoneEffect::Create(INextTaskManager* manager, CNextScene* scene,
                                                 uint32_t taskPriority) {
    return new (std::nothrow) AssassinNailMarkBoneEffect(manager, scene, taskPriority);
}

void AssassinNailMarkBoneEffect::OnStart() {
    // Kept so that StepEffect can tell how far the effect has moved since it started.
    for (int i = 0; i < 3; ++i) start[i] = position[i];
}

void AssassinNailMarkBoneEffect::StepEffect() {
    // After the clip's end this method no longer places the children.
    if (IsMotionEnd()) return;
    const float delta[3] = {position[0] - start[0], position[1] - start[1], position[2] - start[2]};
    EffectListForEach(effects, [&](IEffect& child) {
        const EffectAttach* a = child.GetAttachment();
        if (!a || a->type != 1) return;
        float p[3];
        GetBonePosition(a->bone, p);
        for (int i = 0; i < 3; ++i) p[i] += a->offset[i];
        // The effect's own movement reaches a child in one of three ways. With p = (1, 2, 3) and
        // delta = (5, 0, 0), index 1 is put at (1, 2, 3) and gets delta as its user triple, index
        // 3 is put at (6, 2, 3), and any other index is put at (1, 2, 3) without hearing of delta.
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

// --- the whip ------------------------------------------------------------------------------------

Effect3DTask* AssassinThrowWhipEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) AssassinThrowWhipEffect(manager, scene, taskPriority);
}

int32_t AssassinThrowWhipEffect::StepsPerTick(int32_t fadeIn, int32_t reference, int32_t elapsed) {
    if (elapsed >= fadeIn) return 1;
    int32_t k = reference > 0 ? fadeIn / reference : 1;
    // Cuts the last jump to what is left: a fade-in of 60 with reference 20 gives 3 steps, but at
    // elapsed 58 only 2.
    if (fadeIn < k + elapsed) k = fadeIn - elapsed;
    // A fade-in shorter than its reference divides to 0, which would stop the whip's lifetime; one
    // step is the least.
    return std::max(1, k);
}

void AssassinThrowWhipEffect::SetParams(const float* words, int32_t count) {
    if (count > 0) clip = NextMath::TruncToInt32(words[0]);
    // Zero takes the fade-in as it stands now, which means normal speed. A missing word leaves the
    // default of -1, which StepsPerTick also treats as normal speed.
    if (count > 1) referenceFadeIn = words[1] == 0.0f ? GetFadeIn() : NextMath::TruncToInt32(words[1]);
    if (count > 2 && words[2] != 0.0f) afterImageCount = NextMath::TruncToInt32(words[2]);
    if (count > 3 && words[3] != 0.0f) afterImageScale = words[3];
}

void AssassinThrowWhipEffect::OnStart() {
    const int32_t clips = instance_ ? instance_->GetMotionCount() : 0;
    if (clip < 0 || clip >= clips) clip = 0;
    float frames = 0.0f;
    if (clips > 0) {
        SetMotion(clip, false);
        frames = instance_->GetMotionFrames(clip);
    }
    // Without a fade-in of its own the whip fades in over the clip's length. The reference is set
    // to match, so the clip's full length runs at one step per tick.
    if (GetFadeIn() == 0) {
        SetFadeIn(NextMath::TruncToInt32(frames));
        referenceFadeIn = GetFadeIn();
    }
}

void AssassinThrowWhipEffect::StepEffect() {
    if (GetStateChanged()) ShedAfterImages();
    if (IsSteady())
        EffectListForEach(effects, [](IEffect& child) {
            // A delay that has run down is raised to 1 on each steady step; longer delays are left
            // alone.
            if (child.GetDelay() < 1) child.SetDelay(1);
        });
}

void AssassinThrowWhipEffect::ShedAfterImages() {
    // One after-image per bone at most; none without bones.
    const int32_t bones = instance_ ? instance_->GetBoneCount() : 0;
    // A request for 10 with 6 bones gives 6.
    const int32_t count = std::min(afterImageCount, bones);
    if (count <= 0) return;
    EffectEvent e{};
    e.Reset();
    // Filled in before the fields below, so that facing, priority and scale override whatever it
    // wrote.
    ResolvePlacement(placementA, e);
    // The event names the whip's own list, the one StepEffect and LateUpdate walk.
    e.ownerList = &effects;
    e.owner = owner;
    e.ownerTask = ownerWord_;
    e.facing = facing;
    e.priSub = 500;
    e.priority = GetDrawPriority();
    e.colour[0] = PackArgb(GetColor0B());
    e.colour[1] = PackArgb(GetColor1());
    e.timeSwitch = 1;
    e.fadeIn = GetFadeIn();
    e.fadeOut = GetFadeOut();
    e.length = 0;
    e.scale[0] = e.scale[1] = e.scale[2] = 1.0f;
    e.exParam[0] = 0.0f, e.exParam[1] = 1.0f, e.exParam[2] = afterImageScale, e.exParam[3] = afterImageScale;
    e.effectNo = kAfterImage;
    e.attachA = 1;
    for (int32_t i = 1; i <= count; ++i) {
        // Starts at 1 and stops at the last bone index: 3 bones and a count of 3 give 1, 2 and 2,
        // and a single bone gives 0.
        e.attachC = std::min(i, bones - 1);
        // Counts requests, so a spawn that fails is included.
        ++afterImagesAsked;
        CommonEffectFactory::Spawn(e, GetManager(), GetScene());
    }
}

void AssassinThrowWhipEffect::LateUpdate() {
    // Fixed before the loop, so the steps run below can't change how many this tick gets.
    const int32_t k = StepsPerTick(GetFadeIn(), referenceFadeIn, GetElapsed());
    for (int32_t i = 0; i < k; ++i) {
        UpdateLifetime();
        // Children are ticked here after every step but the last, so k = 3 ticks them twice and
        // the usual k = 1 not at all.
        if (i + 1 < k)
            EffectListForEach(effects, [](IEffect& child) {
                if (CharaTask* t = child.AsTask()) t->TickWait();
            });
    }
}

// --- the swan ------------------------------------------------------------------------------------

EffectTask* AssassinHSPSwanEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) AssassinHSPSwanEffect(manager, scene, taskPriority);
}
