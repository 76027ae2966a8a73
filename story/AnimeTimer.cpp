/*
 * Plays one motion clip at a time from a table it does not own. Start stores settings and
 * RequestStart arms them; the next Update copies them into the running state, and Step moves the
 * frame from there. Reset, which SetClipTable also calls, drops a request not yet taken.
 */
#include "story/AnimeTimer.h"

namespace kdcs::event {

void AnimeTimer::Init() {
    clips_ = nullptr;
    count_ = 0;
    pendingIndex_ = pendingEndMode_ = 0;
    pendingFrom_ = pendingTo_ = 0.0f;
    pendingSpeed_ = pendingSpeedScale_ = 1.0f;
    Reset();
}

void AnimeTimer::Reset() {
    player_.Reset();
    current_ = nullptr;
    frame_ = loopFrame_ = endFrame_ = 0.0f;
    speed_ = speedScale_ = 1.0f;
    endMode_ = index_ = startRequest_ = 0;
    finished_ = 1;
}

void AnimeTimer::SetClipTable(const SmfMotion* const* clips, int32_t count) {
    clips_ = count > 0 ? clips : nullptr;
    count_ = clips_ ? count : 0;
    Reset();
}

const SmfMotion* AnimeTimer::GetClip(int32_t index) const {
    return clips_ && index >= 0 && index < count_ ? clips_[index] : nullptr;
}

void AnimeTimer::Start(int32_t index, int32_t endMode, float from, float to, float speedScale, float speed) {
    pendingIndex_ = index;
    pendingEndMode_ = endMode;
    pendingFrom_ = from;
    const SmfMotion* clip = GetClip(index);
    pendingTo_ = to < 0.0f ? (clip ? static_cast<float>(clip->GetFrameCount()) : 0.0f) : to;
    pendingSpeedScale_ = speedScale;
    pendingSpeed_ = speed;
}

void AnimeTimer::Evaluate(float frame) {
    if (current_ == nullptr) return;
    player_.Apply(frame);
}

void AnimeTimer::Update() {
    if (!startRequest_) return;
    frame_ = loopFrame_ = pendingFrom_;
    endFrame_ = pendingTo_;
    endMode_ = pendingEndMode_;
    speed_ = pendingSpeed_;
    speedScale_ = pendingSpeedScale_;
    index_ = pendingIndex_;
    // An index outside the table gives null; Step then still counts frames, with no clip to apply.
    current_ = GetClip(index_);
    if (current_) player_.Bind(current_);
    else player_.Reset();
    finished_ = 0;
    Evaluate(loopFrame_);
    startRequest_ = 0;
}

void AnimeTimer::Step() {
    // The frame may pass the end: from 0 with end 10 and a step of 4 it goes 4, 8, 12, then to 10
    // when held or to the start when looping.
    if (frame_ < endFrame_) frame_ += speed_ * speedScale_;
    else frame_ = endMode_ == 0 ? loopFrame_ : endFrame_;
    Evaluate(frame_);
    finished_ = frame_ >= endFrame_ ? 1 : 0;
}

}  // namespace kdcs::event
