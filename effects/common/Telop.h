// Captions: a pre-drawn line of text that slides in from its fighter's side
// of the screen, holds, then rises, grows a little and fades; and the
// nine-piece window frame behind it (common "20"), each piece one member of
// the frame's group, stretched to the caption's size.
#pragma once

#include <cstdint>

#include "actor/EffectEvent.h"
#include "effects/EffectTask.h"

class TelopEffect : public EffectTask {
public:
    static constexpr int32_t kFinalBoss = 14;

    TelopEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    int32_t GetHitStop() override;

    int32_t GetPhase() const { return phase_; }
    int32_t GetBaseX() const { return baseX_; }
    int32_t GetBaseY() const { return baseY_; }
    int32_t GetBorderX() const { return borderX_; }
    int32_t GetBorderY() const { return borderY_; }
    int32_t GetSide() const { return side_; }

private:
    int32_t stepIndex_ = 0;
    int32_t baseX_ = 0, baseY_ = 0;
    int32_t travel_ = 0;
    int32_t windowFlag_ = 0;
    int32_t borderX_ = 0, borderY_ = 0;
    int32_t marginX_ = 0, marginY_ = 0;
    int32_t side_ = 0;
    int32_t phase_ = 0;
};

class TelopWindowWaku : public EffectTask {
public:
    // The layout step: its size is the least inner size, its left and top
    // doubled the border.
    static constexpr int32_t kLayoutStep = 9;

    TelopWindowWaku(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    // The border of a frame (a group of pieces or one piece); false, with
    // the outputs left alone, when it is none.
    static bool BorderOf(IEffect* frame, float* x, float* y);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void SetScale(float x, float y, float z) override;
    bool RotatesOffset() override { return true; }
    void StepAnimation() override {}
    // Selector 0: the border; other selectors leave the outputs alone.
    void GetBorder(int32_t selector, float* x, float* y);

    int32_t GetInnerWidth() const { return innerWidth_; }
    int32_t GetInnerHeight() const { return innerHeight_; }
    float GetStretchX() const { return stretchX_; }
    float GetStretchY() const { return stretchY_; }
    int32_t GetMember() const;

private:
    int32_t innerWidth_ = 0, innerHeight_ = 0;
    float stretchX_ = 1.0f, stretchY_ = 1.0f;
};
