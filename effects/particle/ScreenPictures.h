// Screen pictures of the common and character sets: the letterbox bars
// ("33") that slide in from outside the frame, and a fighter's cut-in
// picture that flies in at the bottom of the frame. Both lay themselves out
// in the render space (1280 x 768), whatever the window.
#pragma once

#include <cstdint>

#include "effects/EffectTask.h"

class CinescoLineEffect final : public EffectTask {
public:
    static constexpr float kFrameW = 1280.0f, kFrameH = 768.0f;

    using EffectTask::EffectTask;
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void StepAnimation() override {}
    void UpdatePosition() override;

    bool Vertical() const { return vertical_; }
    int32_t Side() const { return side_; }
    const EffectStep& Bar() const { return bar_; }

private:
    void ApplyBar();

    bool vertical_ = false;
    int32_t side_ = -1;
    int32_t height_ = 0, width_ = 0;  // from the parameters; 0 keeps the step's
    EffectStep bar_;                 // the step as this bar resizes it
};

class CutInEffect final : public EffectTask {
public:
    static constexpr float kFrameW = 1280.0f, kFrameH = 768.0f;

    CutInEffect(INextTaskManager* m, CNextScene* s, uint32_t p);
    static EffectTask* Create(INextTaskManager* m, CNextScene* s, uint32_t p);

    void SetScale(float x, float y, float z) override;
    void SetParams(const float* words, int32_t count) override;
    void OnApplied(const EffectEvent& e) override;
    void StepEffect() override;
    void StepAnimation() override {}

    int32_t Phase() const { return phase_; }
    int32_t StepShown() const { return step_; }

private:
    void ToPhase(int32_t p) {
        previousPhase_ = phase_;
        phase_ = p;
    }

    int32_t stepIndex_ = 0;
    int32_t kind_ = 0;
    float base_[3] = {1, 1, 1};
    int32_t phase_ = 0, previousPhase_ = 0;
};

// Binds the letterbox into the common chain (the character effects bind the
// cut-in into their chains' cut-in rows).
void RegisterScreenPictures();
