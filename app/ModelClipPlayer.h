// Plays the animation clips of a stage or effect model: the frame advances
// by speed x speed scale toward the clip's end and wraps, holds or stands
// there; a pending request takes over as the hand-over mode says.
#pragma once

#include <cstdint>

class CNextAffModelManager;

class ModelClipPlayer {
public:
    // What happens when the frame reaches the end frame.
    enum Loop : int32_t { kLoopWrap = 0, kLoopHold = 1 };
    // When the pending request replaces the current clip.
    enum HandOver : int32_t { kHandOverNever = 0, kHandOverAtEnd = 1, kHandOverNext = 2, kHandOverAtMark = 3 };

    ModelClipPlayer() = default;
    explicit ModelClipPlayer(CNextAffModelManager* model) : model_(model) {}

    void SetModel(CNextAffModelManager* model) { model_ = model; }
    CNextAffModelManager* GetModel() const { return model_; }

    // Starts the clip from frame 0 at speed 1, wrapping; no request pending.
    void Play(int32_t clip);
    // Queues a clip; it does not switch by itself. An end frame below 0
    // means the clip's frame count (0 for a clip the model does not have).
    void SetRequest(int32_t clip, int32_t loopMode, int32_t handOver, float startFrame, float endFrame,
                    float speedScale, float speed);
    // Applies a request whose hand-over held at the previous update, then
    // checks the hand-over again; answers the hand-over mode.
    int32_t Update();
    // One frame forward.
    void Advance();
    // The step that ends the current clip n frames from now; n of 0 or less
    // changes nothing.
    void FitStepToFrames(int32_t n);
    // The frame count of the model's current clip; 0 without one.
    float CurrentClipLength() const;

    // The frame past which hand-over mode 3 switches.
    void SetSwitchMark(float frame) { switchMark_ = frame; }

    float GetFrame() const { return frame_; }
    void SetFrame(float frame) { frame_ = frame; }
    float GetSpeed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }
    float GetSpeedScale() const { return speedScale_; }
    float GetLoopStart() const { return loopStart_; }
    float GetEndFrame() const { return endFrame_; }
    int32_t GetLoopMode() const { return loopMode_; }
    int32_t GetHandOver() const { return handOver_; }
    bool IsEnded() const { return ended_ != 0; }
    bool IsSwitchPending() const { return switch_ != 0; }
    // The clip last given to Play.
    int32_t GetClip() const { return clip_; }
    int32_t GetPendingClip() const { return pendingClip_; }

private:
    // The clip's frame count; -1 for no model or a clip it does not have.
    float ClipLength(int32_t clip) const;

    CNextAffModelManager* model_ = nullptr;
    float frame_ = 0.0f;
    float speed_ = 1.0f;
    float speedScale_ = 1.0f;
    float loopStart_ = 0.0f;
    float endFrame_ = 0.0f;
    int32_t loopMode_ = kLoopWrap;
    struct Request {
        float frame = 0.0f, speed = 1.0f, speedScale = 1.0f, loopStart = 0.0f, endFrame = 0.0f;
        int32_t loopMode = kLoopWrap;
    } pending_;
    float switchMark_ = 0.0f;
    int32_t ended_ = 0;
    int32_t handOver_ = kHandOverNever;
    int32_t pendingClip_ = 0;
    int32_t switch_ = 0;
    int32_t clip_ = 0;
    int32_t reserved_ = 0;
};
