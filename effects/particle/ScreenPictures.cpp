/*
 * Lays out and moves flat pictures in a fixed 1280 x 768 frame: black bars that slide in from one
 * edge, and a picture that enters, drifts and fades. SetParams has to run before OnApplied, which
 * turns the parameters into a starting layout; StepEffect then derives position, scale and alpha
 * from the fade rates. The bar works on its own resized copy of the animation step, while the
 * cut-in walks through phases 0, 1 and 2.
 */
#include "effects/particle/ScreenPictures.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actor/EffectEvent.h"
#include "effects/EffectFactory.h"

namespace {
// A parameter word as an integer: truncated, saturated, NaN 0.
int32_t WordToInt(float f) {
    // NaN is the one value unequal to itself. Casting it, or a value beyond int32_t, is undefined
    // in C++, so the tests have to stay ahead of the cast.
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}
}  // namespace

void RegisterScreenPictures() {
    CommonKeyChain2D().Bind2D(ActionKey{"33"}, &CinescoLineEffect::Create);
    // The classes' cut-ins come late in a fight; their blocks are made here.
    EffectPool::Reserve(sizeof(CutInEffect), 4);
}

// --- letterbox ----------------------------------------------------------------------------

EffectTask* CinescoLineEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) CinescoLineEffect(m, s, p);
}

void CinescoLineEffect::SetParams(const float* words, int32_t count) {
    if (!words || count < 3) return;
    vertical_ = words[1] != 0.0f;
    height_ = WordToInt(words[0]);
    width_ = WordToInt(words[2]);
}

void CinescoLineEffect::ApplyBar() {
    SetAnimeFrame(step_);
    if (!spriteCount_) return;
    sprite_.SetSrcRectF(bar_.u, bar_.v, bar_.width, bar_.height);
    SetUserTriple(bar_.pivotX, bar_.pivotY, 0.0f);
}

void CinescoLineEffect::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid() || instance_->GetStepCount() <= 0) return;
    bar_ = *instance_->GetStep(step_);
    if (height_ != 0) bar_.height = float(height_);
    if (width_ != 0) bar_.width = float(width_);
    side_ = instance_->Def()->side;
    SetColor0(0.0f, 0.0f, 0.0f, 1.0f);
    // h and w are taken after the parameters' sizes but before one side is stretched to the frame,
    // since the pivots need the unstretched size.
    const float W = kFrameW, H = kFrameH, h = bar_.height, w = bar_.width;
    if (!vertical_) {
        bar_.width = W;
        bar_.pivotX = std::floor(W / 2.0f);
        if (side_ == 0) {
            // With the pivot on the lower edge and y at 0 the bar starts just above the frame;
            // StepEffect slides it down by its height.
            bar_.pivotY = h;
            SetPosition(W * 0.5f, 0.0f, 0.0f);
        } else if (side_ == 1) {
            bar_.pivotY = 0.0f;
            SetPosition(W * 0.5f, H, 0.0f);
        }
    } else {
        bar_.height = H;
        // h is still the unstretched height. Pivot and position use the same floor(h / 2), so they
        // cancel and the bar spans y 0 to 768 whatever h is.
        bar_.pivotY = std::floor(h / 2.0f);
        if (side_ == 0) {
            bar_.pivotX = w;
            SetPosition(0.0f, std::floor(h / 2.0f), 0.0f);
        } else if (side_ == 1) {
            bar_.pivotX = 0.0f;
            SetPosition(W, std::floor(h / 2.0f), 0.0f);
        }
    }
    ApplyBar();
    SetTakesHitStop(0);
}

void CinescoLineEffect::StepEffect() {
    if (!instance_ || !instance_->IsValid()) return;
    const float h = bar_.height, w = bar_.width;
    if (IsFadingIn()) {
        const float r = GetFadeInRate();
        // For a height of 100 and r = 0.5, side 0 stands at y 50 and side 1 at 768 - 50 = 718.
        // Another side value matches no branch and stays put.
        if (!vertical_ && side_ == 0) position[1] = r * h;
        else if (!vertical_ && side_ == 1) position[1] = kFrameH - r * h;
        else if (vertical_ && side_ == 0) position[0] = r * w;
        else if (vertical_ && side_ == 1) position[0] = kFrameW - r * w;
    }
    if (IsFadingOut()) {
        const float f = GetFadeOutRate();
        SetAlpha0(f * f);
    }
}

void CinescoLineEffect::UpdatePosition() {
    EffectTask::UpdatePosition();
    // The bar's own size, not the definition's.
    if (spriteCount_) sprite_.SetCenter(bar_.width / 2.0f - bar_.pivotX, bar_.height / 2.0f - bar_.pivotY);
}

// --- cut-in -------------------------------------------------------------------------------

CutInEffect::CutInEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {
    SetFadeIn(15);
    SetFadeOut(10);
    SetLength(10);
}

EffectTask* CutInEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) CutInEffect(m, s, p);
}

// Callers pass a factor on the scale kept in base_: with a base of 2, a factor of 1.5 sets 3.
void CutInEffect::SetScale(float x, float y, float z) { EffectTask::SetScale(base_[0] * x, base_[1] * y, base_[2] * z); }

void CutInEffect::SetParams(const float* words, int32_t count) {
    if (!words || count < 2) return;
    stepIndex_ = WordToInt(words[0]);
    kind_ = WordToInt(words[1]);
}

void CutInEffect::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid()) return;
    SetUserPointer(reinterpret_cast<void*>(uintptr_t(1)));
    if (stepIndex_ < 0 || stepIndex_ >= instance_->GetStepCount()) stepIndex_ = 0;
    SetAnimeFrame(stepIndex_);
    float x, y, z;
    GetScale(&x, &y, &z);
    base_[0] = x, base_[1] = y, base_[2] = z;
    SetScale(1.0f, 1.0f, 1.0f);
}

void CutInEffect::StepEffect() {
    const EffectStep* s = instance_ ? instance_->GetStep(step_) : nullptr;
    if (!s) return;
    const float W = kFrameW, H = kFrameH, w = s->width, h = s->height, px = s->pivotX, py = s->pivotY;
    const float r = GetFadeInRate(), f = GetFadeOutRate();
    if (kind_ == 0) {
        // S is 640 + 200 = 840. The squared term runs out as r nears 1, so x eases from 1280 + px
        // at r = 0 through 950 + px at 0.5 to 840 + px at 1.
        const float S = std::floor(W / 2.0f) + 200.0f;
        switch (phase_) {
            case 0:
                if (!IsFadingIn()) ToPhase(1);
                SetPosition(S - (r - 1.0f) * (r - 1.0f) * (S - W) + px, py + H - h, 0.0f);
                break;
            case 1:
                if (IsFadingOut()) ToPhase(2);
                AddPosition(-0.5f, 0.0f, 0.0f);
                break;
            default: {
                if (!IsFadingOut()) Stop();
                const float k = 1.0f + (1.0f - f * f) * 0.5f;
                SetScale(k, k, 1.0f);
                // Adds up step by step, so the leftward speed keeps growing while the picture
                // swells towards 1.5 times its size and fades.
                velocity[0] -= 3.0f;
                SetAlpha0(f * f);
                break;
            }
        }
    } else if (kind_ == 1) {
        switch (phase_) {
            case 0: {
                if (!IsFadingIn()) ToPhase(1);
                const float k = 0.75f + 0.75f * r * r;
                SetScale(k, k, 1.0f);
                // At scale 1 the picture's right edge lies 64 beyond the frame's, and its bottom
                // edge on the frame's.
                SetPosition(px - w + W + 64.0f, py - h + H, 0.0f);
                break;
            }
            case 1:
                if (IsFadingOut()) ToPhase(2);
                position[0] += GetFacing() != 0 ? -0.5f : 0.5f;
                break;
            default:
                if (!IsFadingOut()) Stop();
                SetAlpha0(f * f);
                break;
        }
    }
}
