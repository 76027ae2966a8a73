/*
 * Steps a model's animation by frame number and swaps clips on request. SetRequest parks the new
 * clip's values, Update raises switch_ when the hand-over condition holds, and the following
 * Update moves them in. The at-end hand-over reads ended_, which Advance sets.
 */
#include "app/ModelClipPlayer.h"

#include <algorithm>

#include "engine/NextModel.h"

float ModelClipPlayer::ClipLength(int32_t clip) const {
    if (!model_ || clip < 0) return -1.0f;
    const CNextKineticData* data = model_->Kinetic().GetData();
    const NextMotion* motion = data ? data->GetMotion(static_cast<size_t>(clip)) : nullptr;
    return motion ? static_cast<float>(motion->GetLength()) : -1.0f;
}

void ModelClipPlayer::Play(int32_t clip) {
    switch_ = 0;
    ended_ = 0;
    handOver_ = kHandOverNever;
    clip_ = clip;
    reserved_ = 0;
    frame_ = 0.0f;
    speed_ = 1.0f;
    speedScale_ = 1.0f;
    loopStart_ = 0.0f;
    loopMode_ = kLoopWrap;
    const float length = ClipLength(clip);
    // A missing model also gives -1, so returning here keeps model_ from being used while null.
    if (length < 0.0f) {
        endFrame_ = 0.0f;
        return;
    }
    model_->Kinetic().SelectMotion(clip);
    endFrame_ = length;
}

void ModelClipPlayer::SetRequest(int32_t clip, int32_t loopMode, int32_t handOver, float startFrame, float endFrame,
                                 float speedScale, float speed) {
    pendingClip_ = clip;
    pending_.loopMode = loopMode;
    pending_.frame = startFrame;
    pending_.loopStart = startFrame;
    pending_.endFrame = endFrame >= 0.0f ? endFrame : std::max(ClipLength(clip), 0.0f);
    pending_.speedScale = speedScale;
    pending_.speed = speed;
    handOver_ = handOver;
}

int32_t ModelClipPlayer::Update() {
    if (switch_) {
        loopStart_ = pending_.loopStart;
        endFrame_ = pending_.endFrame;
        speedScale_ = pending_.speedScale;
        frame_ = pending_.frame;
        speed_ = pending_.speed;
        loopMode_ = pending_.loopMode;
        handOver_ = kHandOverNever;
        ended_ = 0;
        if (model_) model_->Kinetic().SelectMotion(pendingClip_);
    }
    switch_ = 0;
    switch (handOver_) {
    case kHandOverNext:
        switch_ = 1;
        break;
    case kHandOverAtEnd:
        switch_ = ended_ ? 1 : 0;
        break;
    case kHandOverAtMark: {
        const float m = std::min(frame_, endFrame_);
        // The window is one speed_ wide: with mark 10 and speed 2, frames from 10 to just under 12
        // switch, so a step from 9 to 11 still counts.
        switch_ = m >= switchMark_ && m < switchMark_ + speed_ ? 1 : 0;
        break;
    }
    default:
        break;
    }
    return handOver_;
}

float ModelClipPlayer::CurrentClipLength() const {
    if (!model_) return 0.0f;
    const NextMotion* motion = model_->Kinetic().GetCurrentMotion();
    return motion ? static_cast<float>(motion->GetLength()) : 0.0f;
}

// With a 40-frame clip, frame_ at 10 and n of 15, speed_ becomes 2; Advance still multiplies it by
// speedScale_.
void ModelClipPlayer::FitStepToFrames(int32_t n) {
    if (n <= 0) return;
    speed_ = (CurrentClipLength() - frame_) / static_cast<float>(n);
}

// The wrap comes one call after the end is reached and keeps the overshoot: with end 30, loop
// start 10 and step 2, frame 29 goes to 31 with ended_ set, then to 11.
void ModelClipPlayer::Advance() {
    const float step = speedScale_ * speed_;
    if (frame_ < endFrame_)
        frame_ += step;
    else if (loopMode_ == kLoopWrap)
        frame_ = frame_ - endFrame_ + loopStart_;
    else if (loopMode_ == kLoopHold)
        frame_ = endFrame_;
    ended_ = frame_ >= endFrame_ ? 1 : 0;
}
