/*
 * Runs five small effects that take their settings from the request's float words and act once per
 * step. SetParams reads the words, OnApplied sets up the start, and StepEffect does the rest,
 * either by moving through a phase_ of its own or by turning the base class's fade rates into
 * alpha. FadeEffect also holds a count in the global BGOffCounter, which it has to give back
 * exactly once. FloorCrackEffect only chooses and creates another effect and then ends with it,
 * while PointLightEffect sends its colour out as a character event.
 */
#include "effects/common/CommonEffectClasses.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actor/CharaEvent.h"
#include "actor/PlayerManager.h"
#include "app/BattleState.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "engine/NextMath.h"

namespace {
constexpr float kRenderWidth = 1280.0f, kRenderHeight = 768.0f;
constexpr float kTwoPi = 6.2831855f;

// A missing word reads as 0, so a short list means the same as one filled up with zeros.
float Param(const float* w, int32_t count, int32_t i) { return w && i < count ? w[i] : 0.0f; }
}  // namespace

// --- fade ------------------------------------------------------------------------------------

FadeEffect::FadeEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {
    SetFadeIn(5);
    SetFadeOut(5);
}

FadeEffect::~FadeEffect() {
    // Only what this fade took goes back.
    if (pushed_) BGOffCounter::Pop();
    pushed_ = 0;
}

EffectTask* FadeEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) FadeEffect(m, s, p);
}

void FadeEffect::SetParams(const float* w, int32_t count) {
    static constexpr uint32_t kLevels[10] = {2, 3, 4, 5, 6, 7, 10, 17, 22, 0};
    // Words 1 to 10 pick a level, and others leave the priority alone. Word 9 lands one above its
    // level: entry 22, plus 1.
    const int32_t n = NextMath::SaturatingTrunc(Param(w, count, 0));
    if (n >= 1 && n <= 10) SetDrawPriority(int32_t(TaskPriority(kLevels[n - 1])) + (n == 9 ? 1 : 0));
    blendMode_ = NextMath::SaturatingTrunc(Param(w, count, 1));
    startAlpha_ = Param(w, count, 2);
    const float hold = Param(w, count, 3);
    // Because 0 is turned into 1, an invisible hold has to be asked for with a negative value; the
    // test for holdAlpha_ <= 0 in StepEffect relies on that.
    holdAlpha_ = hold == 0.0f ? 1.0f : hold;
}

void FadeEffect::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!IsRunning()) return;
    SetPosition(0.0f, 0.0f, 0.0f);
    SetUserPointer(reinterpret_cast<void*>(uintptr_t(1)));
    SetAlpha0(startAlpha_);
    // The step is stretched over the fixed render size, never the
    // window's, so the quad covers the same whatever the window.
    if (const EffectStep* s = instance_ ? instance_->GetStep(GetStepIndex()) : nullptr)
        sprite_.SetSrcRectF(s->u, s->v, kRenderWidth, kRenderHeight);
    sprite_.SetBlend(blendMode_);
}

// Always the middle of the render area, 640 by 384, whatever position the effect has.
void FadeEffect::UpdatePosition() {
    sprite_.SetPosition(kRenderWidth / 2.0f, kRenderHeight / 2.0f);
    sprite_.SetCenter(0.0f, 0.0f);
}

// Phase 0 fades from the start to the hold alpha, phase 1 holds, and phase 2 fades out and stops.
// The step that changes to phase 2 still shows the hold alpha.
void FadeEffect::StepEffect() {
    position[0] = position[1] = position[2] = 0.0f;
    switch (phase_) {
        case 0:
            if (IsFadingIn()) {
                // The squared rate makes the fade start slowly: halfway, from 0 to 1, the alpha is
                // 0.25.
                const float r = GetFadeInRate(), r2 = r * r;
                SetAlpha0((1.0f - r2) * startAlpha_ + r2 * holdAlpha_);
                break;
            }
            // An invisible hold hides the stage objects while it lasts.
            if (holdAlpha_ <= 0.0f && !pushed_) {
                // pushed_ remembers the count, so that it is taken once and returned once, here on
                // leaving the hold or in the destructor if the fade dies earlier.
                BGOffCounter::Push();
                pushed_ = 1;
            }
            SetAlpha0(holdAlpha_);
            phase_ = 1;
            break;
        case 1:
            // A negative length never leaves the hold by this path.
            if (length_ >= 0 && IsFadingOut()) {
                if (pushed_) BGOffCounter::Pop();
                pushed_ = 0;
                phase_ = 2;
            }
            break;
        default: {
            if (!IsFadingOut()) {
                Stop();
                break;
            }
            const float r = GetFadeOutRate();
            SetAlpha0(r * r * holdAlpha_);
            break;
        }
    }
}

// --- floor crack -------------------------------------------------------------------------

EffectTask* FloorCrackEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) FloorCrackEffect(m, s, p);
}

// One row per stage, one column per variant: stage 2 with variant 1 gives 71.
int32_t FloorCrackEffect::CrackFor(int32_t stage, int32_t variant) {
    static constexpr int32_t kCracks[12][2] = {{65, 76}, {67, 78}, {60, 71}, {64, 75}, {59, 80}, {63, 74},
                                               {66, 77}, {68, 79}, {62, 73}, {61, 72}, {69, 81}, {70, 82}};
    if (stage < 0 || stage >= 12 || variant < 0 || variant > 1) return -1;
    return kCracks[stage][variant];
}

// Characters 0, 3, 8 and 15 give 1; the others, and numbers outside the table, give 0.
int32_t FloorCrackEffect::VariantOfCharacter(int32_t c) {
    static constexpr int32_t kVariants[16] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    return c >= 0 && c < 16 ? kVariants[c] : 0;
}

void FloorCrackEffect::SetParams(const float* w, int32_t count) {
    crackKind_ = NextMath::SaturatingTrunc(Param(w, count, 0));
}

// Kind 1 forces variant 1, kind 0 asks the character on the effect's own side, and any other kind
// uses variant 0, as does kind 0 without a player manager.
void FloorCrackEffect::OnApplied(const EffectEvent& e) {
    const BattleState& battle = GetBattleState();
    int32_t variant = 0;
    if (crackKind_ == 1) {
        variant = 1;
    } else if (crackKind_ == 0 && battle.playerManager) {
        const int32_t s = side == 1 ? 1 : 0;
        variant = VariantOfCharacter(battle.playerManager->entries[s].character);
    }
    // A stage the table does not have gets no crack; the proxy lives its
    // own length.
    const int32_t number = CrackFor(battle.stage, variant);
    EffectFactory* factory = instance_ ? instance_->GetFactory() : nullptr;
    if (number < 0 || !factory) return;
    // The request is copied so that the caller's stays unchanged. The crack keeps its place but is
    // put at height 0, and this effect's own list becomes its owner list.
    EffectEvent copy = e;
    copy.effectNo = number;
    copy.position[1] = 0.0f;
    copy.ownerList = &effects;
    IEffect* crack = factory->CreateFromEvent(copy, GetManager(), GetScene());
    if (!crack) return;
    // Linked in both directions: the crack knows its proxy, and the proxy can recognise the crack
    // in ReleaseLink.
    crack->SetLinkedFrom(this);
    SetLinkedEffect(crack);
}

void FloorCrackEffect::ReleaseLink(IEffect* e) {
    if (e && e == linked_) {
        // Cleared before Stop, so that nothing Stop does can reach the crack through this pointer.
        linked_ = nullptr;
        Stop();
    }
}

// --- point light -------------------------------------------------------------------------

PointLightEffect::PointLightEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {
    SetColor0(1.0f, 1.0f, 1.0f, 1.0f);
    SetLength(-1);
    SetFadeOut(5);
}

EffectTask* PointLightEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) PointLightEffect(m, s, p);
}

// Reads side, which therefore has to be set before this call.
void PointLightEffect::SetParams(const float* w, int32_t count) {
    intensity_ = Param(w, count, 0);
    pulsePeriod_ = Param(w, count, 1);
    lightId_ = NextMath::SaturatingTrunc(Param(w, count, 2));
    // 0 means the own side and 1 the other; further values are kept as they are. The else matters:
    // for side 1 a 0 becomes 1, and a second separate test would turn it back to 0.
    if (lightId_ == 0) lightId_ = side;
    else if (lightId_ == 1) lightId_ = side == 0 ? 1 : 0;
    lightValue_ = NextMath::SaturatingTrunc(Param(w, count, 3));
}

void PointLightEffect::OnApplied(const EffectEvent& e) {
    // Endless unless the request gives a length; the set's own length does
    // not count (the light needs no sprite).
    if (!(e.timeSwitch != 0 && e.length >= 0)) ClearLength();
}

void PointLightEffect::Post() {
    PostCharaEvent2(lightId_, position, rotation, posted_, float(lightValue_));
}

void PointLightEffect::StepEffect() {
    const float* c0 = GetColor0();
    // Starts again from the effect's colour each step, so the pulse and the fade below do not add
    // up over time.
    std::copy(c0, c0 + 4, posted_);
    if (phase_ == 0) {
        // Taken once, on the first step; later colour changes do not alter how deep the pulse
        // goes.
        for (int i = 0; i < 4; ++i) pulseBase_[i] = posted_[i] * intensity_;
        phase_ = 1;
    }
    // True on the first step in a phase, which is when frameCount_ restarts.
    const bool first = phase_ != lastPhase_;
    lastPhase_ = phase_;
    if (phase_ == 1) {
        if (first) frameCount_ = 0;
        if (pulsePeriod_ != 0.0f) {
            if (pulseAngle_ < 0.0f) pulseAngle_ = kTwoPi;
            else if (pulseAngle_ > kTwoPi) pulseAngle_ = 0.0f;
            // The absolute sine dips twice per turn, so a period of 60 darkens the light about
            // every 30 steps. With colour 1 and intensity 0.5 the lowest point is 0.5.
            const float k = std::fabs(std::sin(pulseAngle_));
            for (int i = 0; i < 4; ++i) posted_[i] -= pulseBase_[i] * k;
            posted_[3] = 1.0f;
            pulseAngle_ += kTwoPi / pulsePeriod_;
        }
        if (length_ >= 0) {
            // With length 3 the change comes on the fourth step, which still posts the undimmed
            // colour; the fade begins on the next.
            if (frameCount_ >= length_) phase_ = 2;
            ++frameCount_;
        }
        if (endRequested_) phase_ = 2;
    } else {
        if (first) frameCount_ = 0;
        // For 5 frames the factors are 1, 0.64, 0.36, 0.16 and 0.04, then black. A fade of 0 goes
        // black at once and never reaches the division.
        const int32_t f = std::max(0, fadeOut_);
        if (frameCount_ >= f) {
            posted_[0] = posted_[1] = posted_[2] = 0.0f;
            posted_[3] = 1.0f;
            Post();
            // Left black; the effect ends without a second post.
            EffectTask::Stop();
            return;
        }
        const float k = 1.0f - float(frameCount_) / float(f), k2 = k * k;
        for (int i = 0; i < 3; ++i) posted_[i] *= k2;
        posted_[3] = 1.0f;
        ++frameCount_;
    }
    Post();
}

void PointLightEffect::Stop() {
    // Read before the base class stops the effect, so that a repeated Stop posts nothing. A
    // running light sends black as its last colour.
    const bool wasRunning = IsRunning();
    EffectTask::Stop();
    endRequested_ = 1;
    if (!wasRunning) return;
    posted_[0] = posted_[1] = posted_[2] = 0.0f;
    posted_[3] = 1.0f;
    Post();
}

// Unlike Stop this lets the light fade: the next step in phase 1 sees the flag and moves on to
// phase 2.
void PointLightEffect::RequestEnd() {
    EffectTask::RequestEnd();
    endRequested_ = 1;
}

// --- model fades --------------------------------------------------------------------------

Effect3DTask* Yu3DGyunGyun::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) Yu3DGyunGyun(m, s, p);
}

// Alpha is written on every step and is 1 outside the fades. A rate of 0.5 gives 0.25, and fading
// in wins if both apply.
void Yu3DGyunGyun::StepEffect() {
    float a = 1.0f;
    if (IsFadingIn()) a = GetFadeInRate();
    else if (IsFadingOut()) a = GetFadeOutRate();
    SetAlpha0(a * a);
}

Effect3DTask* VanishFadeOutEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) VanishFadeOutEffect(m, s, p);
}

// Leaves the alpha alone until the fade-out starts, then follows the rate directly: 0.5 gives 0.5.
void VanishFadeOutEffect::StepEffect() {
    if (IsFadingOut()) SetAlpha0(GetFadeOutRate());
}
