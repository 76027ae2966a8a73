/*
 * Shows a damage value as separate digit sprites. The request's first word becomes an integer;
 * when the event is applied, the parent splits it into digits, builds one child effect for each in
 * a group and links itself to that group in both directions. The links tie their lifetimes
 * together: destroying the parent stops the group, and a group that releases its link stops the
 * parent. Each digit picks its picture once, moves from world to screen position once, then runs
 * through pop, rise and fade phases.
 */
#include "effects/DamageFont.h"

#include <cmath>
#include <cstring>
#include <new>

#include "actor/EffectEvent.h"
#include "effects/EffectFactory.h"
#include "effects/EffectTaskGroup.h"
#include "engine/NextGraphic.h"
#include "engine/NextView.h"

namespace {
// The number's timing, shared by every request.
int32_t g_fadeIn = 8, g_length = 20, g_fadeOut = 10;
// The pop scale is 0.65 + 0.5 * sin(pi * rate), so it goes from 0.65 up to 1.15 at half the
// fade-in and back to 0.65.
constexpr float kPopBase = 0.65f, kPopSwing = 0.5f, kRise = 10.0f, kSlow = 0.95f;
constexpr float kPi = 3.14159265358979f;

int32_t FloatBitsOf(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}
}  // namespace

void RegisterDamageNumbers() {
    CommonKeyChain2D().Bind2D(ActionKey{"16"}, &DamageFontGroup::Create);
    EffectPool::Reserve(sizeof(DamageFontGroup), 4);
}

DamageFontGroup::DamageFontGroup(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : EffectTask(manager, scene, taskPriority) {
    SetFadeIn(g_fadeIn);
    SetLength(g_length);
    SetFadeOut(g_fadeOut);
}

DamageFontGroup::~DamageFontGroup() {
    // Both links are cut before Stop, so a ReleaseLink call coming back for this group finds no
    // match and does nothing to an object being destroyed.
    if (IEffect* group = GetLinkedEffect()) {
        SetLinkedEffect(nullptr);
        if (group->GetLinkedFrom() == this) group->SetLinkedFrom(nullptr);
        group->Stop();
    }
}

EffectTask* DamageFontGroup::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) DamageFontGroup(m, s, p);
}

int32_t DamageFontGroup::Digits(int32_t value, int32_t out[kMaxDigits]) {
    // A negative value has no picture of its sign: it shows 0.
    uint32_t v = value > 0 ? uint32_t(value) : 0u;
    int32_t n = 0;
    // The body runs at least once, so 0 yields one digit. 407 gives 7, 0, 4, and 1234567 stops
    // after five digits with 7, 6, 5, 4, 3.
    do {
        out[n++] = int32_t(v % 10);
        v /= 10;
    } while (v != 0 && n < kMaxDigits);
    return n;
}

void DamageFontGroup::SetParams(const float* words, int32_t count) {
    if (!words || count < 1) return;
    // As a float, 2147483647 rounds to 2^31, so the >= test below catches the first value that the
    // integer cast could not hold.
    const float f = words[0];
    // Truncated and saturated; NaN shows 0.
    if (!(f == f)) value_ = 0;
    else if (f >= 2147483647.0f) value_ = INT32_MAX;
    else if (f <= -2147483648.0f) value_ = INT32_MIN;
    else value_ = int32_t(f);
}

void DamageFontGroup::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid()) return;
    int32_t digits[kMaxDigits];
    const int32_t n = Digits(value_, digits);
    EffectTaskGroup* group = new (std::nothrow) EffectTaskGroup(GetManager(), GetScene(), GetTaskPriority());
    if (!group) return;
    // The group is not linked to anything yet, so a failed allocation can simply delete it.
    if (!group->AllocParts(n)) {
        delete group;
        return;
    }
    DamageFontEffect* parts[kMaxDigits] = {};
    for (int32_t j = 0; j < n; ++j) {
        // Each digit needs its own sprite instance. A failed allocation skips that digit but
        // leaves its slot null, so the others keep their places in the row.
        auto* copy = new (std::nothrow) EffectSpriteInstance(*instance_);
        if (!copy) continue;
        auto* d = new (std::nothrow) DamageFontEffect(GetManager(), GetScene(), GetTaskPriority(), digits[j]);
        if (!d) {
            delete copy;
            continue;
        }
        d->InitFromInstance(copy);
        d->SetEffectIndex(16);
        d->SetCharaIndex(GetCharaIndex());
        group->AddPart(d);
        parts[j] = d;
    }
    group->SetEffectIndex(16);
    group->SetCharaIndex(GetCharaIndex());
    EffectEvent child;
    MakeChildEvent(child, e, 16, true, 0, 0);
    group->ApplyEvent(child);
    const EffectStep* s = instance_->GetStep(GetStepIndex());
    // Without a step the width is 0 and the digits share one spot. With three digits of width 20,
    // the offsets for j = 0, 1, 2 are 20, 0 and -20, which centres the row.
    const int32_t w = s ? int32_t(s->width) : 0;
    for (int32_t j = 0; j < n; ++j)
        if (parts[j]) parts[j]->SetUserPair(FloatBitsOf(float(DigitOffset(j, n, w))), FloatBitsOf(0.0f));
    SetLinkedEffect(group);
    group->SetLinkedFrom(this);
}

void DamageFontGroup::ReleaseLink(IEffect* e) {
    if (GetLinkedEffect() != e) return;
    SetLinkedEffect(nullptr);
    Stop();
}

void DamageFontEffect::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid()) return;
    // StepAnimation is empty in this class, so the frame chosen here stays the digit's picture.
    SetAnimeFrame(digit_);
    if (CNextGraphic* g = GetEffectGraphic(); g && g->Views()) {
        CNextView& v = g->Views()->Current();
        // The projection is done once, so later camera movement does not shift the number on the
        // screen.
        const m3d::Vec3 s = m3d::Project(m3d::Vec3{position[0], position[1], position[2]}, v.CurrentViewport(),
                                         v.projection, v.view, m3d::Mat4::Identity());
        SetPosition(s.x, s.y, 0.0f);
    }
}

void DamageFontEffect::StepEffect() {
    switch (phase_) {
        case 0: {
            // Alpha is twice the scale here: rates 0 and 1 give 1.3 and rate 0.5 gives 2.3, so it
            // is put back to 1 when the pop ends.
            const float s = kPopBase + kPopSwing * std::sin(kPi * GetFadeInRate());
            SetScale(s, s, 1.0f);
            SetAlpha0(2.0f * s);
            if (!IsFadingIn()) {
                SetVelocity(0.0f, -kRise, velocity[2]);
                SetAlpha0(1.0f);
                phase_ = 1;
            }
            break;
        }
        case 1:
            // The rise slows by 5 percent a step, from 10 to 9.5, then 9.025. The slowing ends
            // with this phase, and the remaining speed is kept during the fade.
            velocity[1] *= kSlow;
            if (!IsSteady()) phase_ = 2;
            break;
        default:
            SetAlpha0(GetFadeOutRate());
            if (!IsFadingOut()) Stop();
            break;
    }
}
