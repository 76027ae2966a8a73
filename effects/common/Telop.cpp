/*
 * Puts up a caption that slides in from one side, holds and fades out, with an optional window of
 * nine pieces sized to it. The caption's OnApplied works from the words SetParams stored, so those
 * must be in place first: it picks the step, spawns the frame, asks for its border and derives the
 * resting place and travel. StepEffect then takes it through phases 0, 1 and 2 by the fade rates.
 * Each frame piece finds its own index in the sprite list and sets its offset and stretch from
 * that.
 */
#include "effects/common/Telop.h"

#include <algorithm>
#include <new>

#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "effects/EffectTaskGroup.h"
#include "engine/NextMath.h"
#include "platform/gfx.h"

namespace {
constexpr int32_t kRenderWidth = 1280;

// A null list or one that is too short reads as 0, so a request may carry fewer words than the
// effect takes.
float Param(const float* w, int32_t count, int32_t i) { return w && i < count ? w[i] : 0.0f; }
int32_t FloatBits(float f) { return int32_t(gfx::FloatBits(f)); }

// The character a fighter of the battle plays; -1 for any other actor.
int32_t CharacterOf(const CharaTask* task) {
    const PlayerManagerTask* pm = GetBattleState().playerManager;
    // The result is only compared with kFinalBoss, which is 14, so -1 for a missing manager or
    // task counts as not the boss.
    if (!pm || !task) return -1;
    for (int i = 0; i < 2; ++i)
        if (static_cast<const CharaTask*>(pm->GetFighter(i)) == task) return pm->entries[i].character;
    return -1;
}
}  // namespace

// --- caption ---------------------------------------------------------------------------------

TelopEffect::TelopEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {
    SetFadeIn(10);
    SetFadeOut(10);
    SetLength(90);
    SetFlag(1);
    SetDrawPriority(int32_t(TaskPriority(21)) + 10);
}

EffectTask* TelopEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) TelopEffect(m, s, p);
}

void TelopEffect::SetParams(const float* w, int32_t count) {
    stepIndex_ = NextMath::SaturatingTrunc(Param(w, count, 0));
    windowFlag_ = NextMath::SaturatingTrunc(Param(w, count, 1));
    marginX_ = NextMath::SaturatingTrunc(Param(w, count, 2));
    marginY_ = NextMath::SaturatingTrunc(Param(w, count, 3));
}

void TelopEffect::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!IsRunning()) return;
    // A caption is never dimmed by hit stop; the request's word does not
    // take that away.
    SetFlag(1);
    // The step index is held to the steps there are.
    SetAnimeFrame(stepIndex_);
    SetUserPointer(reinterpret_cast<void*>(uintptr_t(1)));
    const EffectStep* step = instance_->GetStep(GetStepIndex());
    const int32_t w = step ? NextMath::SaturatingTrunc(step->width) : 0;
    const int32_t h = step ? NextMath::SaturatingTrunc(step->height) : 0;
    // Cleared first because BorderOf writes nothing when it fails; the caption is then laid out at
    // its bare size.
    borderX_ = borderY_ = 0;
    if (windowFlag_) {
        EffectEvent child;
        MakeChildEvent(child, e, 20, true, 0, 0);
        child.priority = priority_;
        child.priOffset = -1;
        child.screenView = 1;
        // The frame's SetParams takes words 0 and 1 as the inner size to enclose.
        child.exParam[0] = float(w);
        child.exParam[1] = float(h);
        IEffect* frame = CommonEffectFactory::Spawn(child, GetManager(), GetScene());
        if (frame) {
            frame->ClearLength();
            if (SetLinkedEffect(frame)) frame->SetLinkedFrom(this);
            float bx = 0.0f, by = 0.0f;
            if (TelopWindowWaku::BorderOf(frame, &bx, &by)) {
                borderX_ = NextMath::SaturatingTrunc(bx);
                borderY_ = NextMath::SaturatingTrunc(by);
            }
        }
    }
    // The border already counts both sides, as GetBorder doubles the layout step's value: 400 of
    // text and a border of 16 make 416.
    const int32_t width = borderX_ + w;
    // Half the framed height is added to the fixed 201: margin 0, border 10 and height 40 give 201
    // + 25 = 226.
    baseY_ = marginY_ + 201 + (borderY_ + h) / 2;
    if (facing == 1) {
        // For width 400 and margin 0, baseX_ is 68 + 200 = 268 and travel_ 468, so the start at
        // -200 is 268 - 468, the very place StepEffect computes for a fade rate of 0.
        baseX_ = marginX_ + 68 + width / 2;
        travel_ = baseX_ + width / 2;
        SetPosition(float(-(width / 2)), float(baseY_), 0.0f);
        side_ = 0;
    } else {
        // The right edge of the fixed render size, whatever the window.
        baseX_ = kRenderWidth - marginX_ - width / 2 - 68;
        travel_ = baseX_ + width / 2;
        SetPosition(float(kRenderWidth + width / 2), float(baseY_), 0.0f);
        side_ = 1;
    }
}

void TelopEffect::StepEffect() {
    switch (phase_) {
        case 0: {
            // The phase changes before the move, yet the position is still set in this call, so
            // the slide's last step is not skipped.
            if (!IsFadingIn()) phase_ = 1;
            // The squared rate makes the slide start slowly and end fast: at r = 0.5, t is 0.75,
            // and the caption with baseX_ 268 and travel_ 468 stands at 268 - 351 = -83.
            const float r = GetFadeInRate(), t = 1.0f - r * r;
            const float x = side_ == 0 ? float(baseX_) - float(travel_) * t : float(baseX_) + float(travel_) * t;
            SetPosition(x, float(baseY_), 0.0f);
            break;
        }
        case 1:
            // The hold sets no position; the rise begins on the call after the fade-out is first
            // seen.
            if (IsFadingOut()) phase_ = 2;
            break;
        default: {
            // The end is known by the fade no longer running, so this phase may only be entered
            // once the fade-out has begun; otherwise the caption would stop at once.
            if (!IsFadingOut()) {
                Stop();
                break;
            }
            // At a rate of 0.5 the alpha is 0.25 and t is 0.75, which lifts the caption by 15 and
            // scales it by 1.01875.
            const float r = GetFadeOutRate(), r2 = r * r, t = 1.0f - r2;
            SetAlpha0(r2);
            SetPosition(float(baseX_), float(baseY_) - 20.0f * t, 0.0f);
            const float s = 1.0f + 0.025f * t;
            SetScale(s, s, s);
            break;
        }
    }
}

int32_t TelopEffect::GetHitStop() {
    // The final boss's captions keep moving through hit stop.
    if (owner && owner->GetLink(0) &&
        (CharacterOf(owner) == kFinalBoss || CharacterOf(owner->GetLink(0)) == kFinalBoss))
        return 0;
    // Hit stop counts only during the hold; the slide in and the fade out report none.
    if (phase_ != 1) return 0;
    // An owner's hit stop takes precedence, and takesHitStop_ matters only for a caption without
    // an owner.
    if (owner) return owner->GetHitStop();
    return takesHitStop_ ? hitStop : 0;
}

// --- frame pieces ---------------------------------------------------------------------------

TelopWindowWaku::TelopWindowWaku(INextTaskManager* m, CNextScene* s, uint32_t p) : EffectTask(m, s, p) {
    SetFlag(1);
}

EffectTask* TelopWindowWaku::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) TelopWindowWaku(m, s, p);
}

bool TelopWindowWaku::BorderOf(IEffect* frame, float* x, float* y) {
    TelopWindowWaku* piece = dynamic_cast<TelopWindowWaku*>(frame);
    // For a group, the first piece found answers for the whole frame.
    if (auto* group = dynamic_cast<EffectTaskGroup*>(frame))
        for (int32_t i = 0; !piece && i < group->GetPartCount(); ++i)
            piece = dynamic_cast<TelopWindowWaku*>(group->GetPart(i));
    if (!piece || !piece->IsRunning()) return false;
    piece->GetBorder(0, x, y);
    return true;
}

int32_t TelopWindowWaku::GetMember() const {
    if (!instance_ || !instance_->Def() || !instance_->Entry()) return -1;
    const std::vector<EffectSpriteDef>& defs = instance_->Entry()->sprites;
    const EffectSpriteDef* d = instance_->Def();
    // The subtraction below is only meaningful for a pointer into this very array, so anything
    // else answers -1.
    if (defs.empty() || d < defs.data() || d >= defs.data() + defs.size()) return -1;
    return int32_t(d - defs.data());
}

void TelopWindowWaku::SetParams(const float* w, int32_t count) {
    innerWidth_ = NextMath::SaturatingTrunc(Param(w, count, 0));
    innerHeight_ = NextMath::SaturatingTrunc(Param(w, count, 1));
}

void TelopWindowWaku::GetBorder(int32_t selector, float* x, float* y) {
    if (selector != 0) return;
    const EffectStep* s = instance_ ? instance_->GetStep(kLayoutStep) : nullptr;
    *x = s ? 2.0f * s->u : 0.0f;
    *y = s ? 2.0f * s->v : 0.0f;
}

void TelopWindowWaku::SetScale(float x, float y, float z) {
    // The stretch is multiplied in again each time, so growing the window keeps its layout: a
    // piece stretched 4 times and scaled by 1.025 gets 4.1. The linked effect receives the plain
    // scale, without this piece's stretch.
    scale_[0] = x * stretchX_, scale_[1] = y * stretchY_, scale_[2] = z;
    if (linked_) linked_->SetScale(x, y, z);
}

void TelopWindowWaku::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!IsRunning()) return;
    SetFlag(1);
    // Without its layout step the frame has no shape: no frame at all.
    const EffectStep* layout = instance_->GetStep(kLayoutStep);
    if (!layout) {
        Stop();
        return;
    }
    auto wOf = [&](int32_t n) {
        const EffectStep* s = instance_->GetStep(n);
        return s ? s->width : 0.0f;
    };
    auto hOf = [&](int32_t n) {
        const EffectStep* s = instance_->GetStep(n);
        return s ? s->height : 0.0f;
    };
    // From here the field holds the outer width: a caption of 400 over a least width of 100 with a
    // left of 8 becomes 400 + 16 = 416.
    innerWidth_ = std::max(innerWidth_, NextMath::SaturatingTrunc(layout->width)) + 2 * NextMath::SaturatingTrunc(layout->u);
    innerHeight_ = std::max(innerHeight_, NextMath::SaturatingTrunc(layout->height)) + 2 * NextMath::SaturatingTrunc(layout->v);
    const int32_t member = GetMember();
    // The member index doubles as the step index, so the sizes read next are those of this piece's
    // own picture.
    SetAnimeFrame(member);
    const float pw = wOf(GetStepIndex()), ph = hOf(GetStepIndex());
    const float wi = float(innerWidth_), hi = float(innerHeight_);
    // A stretch over a piece of no size stays 1.
    auto stretch = [](float v, float size) { return size > 0.0f ? std::max(v, 0.0f) / size : 1.0f; };
    float ox = 0.0f, oy = 0.0f, pair = 0.0f;
    bool hasPair = false, sx = false, sy = false;
    switch (member) {
        // The middle piece fills what the corners and edges leave: with an outer width of 416,
        // neighbours of 16 on both sides and a picture 32 wide, the stretch is 384 / 32 = 12.
        case 0:
            ox = pw / 2, oy = ph / 2;
            stretchX_ = stretch(wi - wOf(8) - wOf(5), pw), sx = true;
            stretchY_ = stretch(hi - hOf(4) - hOf(1), ph), sy = true;
            break;
        // Pieces 1 to 4 are the edges. Each stretches along one axis, over the gap between the two
        // corners that share its side, here 6 and 7.
        case 1:
            ox = pw / 2, oy = hi / 2;
            stretchX_ = stretch(wi - wOf(6) - wOf(7), pw), sx = true;
            break;
        case 2:
            ox = wi / 2, oy = 0.0f;
            stretchY_ = stretch(hi - hOf(5) - hOf(7), ph), sy = true;
            pair = hOf(7) - hi / 2, hasPair = true;
            break;
        case 3:
            ox = -(wi / 2 - pw), oy = 0.0f;
            stretchY_ = stretch(hi - hOf(8) - hOf(6), ph), sy = true;
            pair = hOf(6) - hi / 2, hasPair = true;
            break;
        case 4:
            ox = pw / 2, oy = -(hi / 2 - ph);
            stretchX_ = stretch(wi - wOf(8) - wOf(5), pw), sx = true;
            break;
        // Pieces 5 to 8 are the corners, which are placed but keep their own size.
        case 5: ox = wi / 2, oy = -(hi / 2 - ph); break;
        case 6: ox = -(wi / 2 - pw), oy = hi / 2; break;
        case 7: ox = wi / 2, oy = hi / 2; break;
        case 8: ox = -(wi / 2 - pw), oy = -(hi / 2 - ph); break;
        // A piece with no known index keeps running, but without offset or stretch.
        default: return;
    }
    SetUserTriple(ox, oy, 0.0f);
    if (hasPair) SetUserPair(FloatBits(0.0f), FloatBits(pair));
    // Written directly, since SetScale would also pass a scale on to the linked effect; an axis
    // without stretch keeps the scale it had.
    if (sx) scale_[0] = stretchX_;
    if (sy) scale_[1] = stretchY_;
    SetUserPointer(reinterpret_cast<void*>(uintptr_t(1)));
}
