// The clip player of an event task: keyframe motions of the task's bound
// group played over the task's transform (position, scale, rotation and
// colour). A task without a clip table keeps its own transform.
#pragma once

#include <cstdint>

#include "effects/SmfMotion.h"

namespace kdcs::event {

class AnimeTimer {
public:
    AnimeTimer() { Init(); }

    // Everything zero, speeds 1, no clip table.
    void Init();
    // Keeps the clip table and the pending settings; the clip stops.
    void Reset();
    void SetClipTable(const SmfMotion* const* clips, int32_t count);
    bool HasClips() const { return clips_ != nullptr && count_ > 0; }
    // Stores the settings the next Update takes (after a start request);
    // a negative `to` is the clip's frame count. End mode 0 loops back to
    // the start frame, 1 holds the last frame.
    void Start(int32_t index, int32_t endMode, float from, float to, float speedScale, float speed);
    void RequestStart() { startRequest_ = 1; }
    // Takes the pending settings when a start was requested.
    void Update();
    // Moves the frame on and evaluates the clip there.
    void Step();
    const SmfMotion* GetClip(int32_t index) const;

    // The evaluated clip: offsets, scales, rotation and colour.
    const SmfMotionResult& Result() const { return player_.result; }
    float Frame() const { return frame_; }
    bool IsFinished() const { return finished_ != 0; }

private:
    void Evaluate(float frame);

    SmfMotionPlayer player_;
    const SmfMotion* current_ = nullptr;
    const SmfMotion* const* clips_ = nullptr;
    int32_t count_ = 0;
    float frame_ = 0, speed_ = 1, speedScale_ = 1, loopFrame_ = 0, endFrame_ = 0;
    int32_t endMode_ = 0, index_ = 0, finished_ = 1, startRequest_ = 0;
    // The settings the next start takes.
    int32_t pendingIndex_ = 0, pendingEndMode_ = 0;
    float pendingFrom_ = 0, pendingTo_ = 0, pendingSpeed_ = 1, pendingSpeedScale_ = 1;
};

}  // namespace kdcs::event
