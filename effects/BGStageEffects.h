// The stages' common effects: a fog layer whose texture drifts against the
// camera's height changes (class key "92") and a ground model drawn only
// where the stencil buffer is clear, so never over a fighter's stencil
// marks (keys "130" and "131").
#pragma once

#include "effects/Effect3DTask.h"
#include "effects/EffectTask.h"

class BGCommonFogEffect : public EffectTask {
public:
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    using EffectTask::EffectTask;

    // Remembers the eye and takes the follow flag from the first parameter
    // word; an invalid sprite does not stop the fog.
    void OnApplied(const EffectEvent& e) override;
    // Follow flag 0 stops; otherwise the vertical scroll speed is -2 x the
    // eye's height change since the last frame.
    void StepEffect() override;

    int32_t GetFollow() const { return follow_; }
    float GetScrollSpeedV() const { return scrollSpeed_[1]; }

private:
    float eye_[3] = {0, 0, 0};
    int32_t follow_ = 0;
};

class BGDarknessLandEffect : public Effect3DTask {
public:
    static Effect3DTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);
    using Effect3DTask::Effect3DTask;

    // The base binding, then stencil mode 1: drawn where the stencil is 0.
    void BindModelScene(const EffectEvent& e) override;
};

// Binds both classes into the common key chains; once.
void RegisterStageEffects();
