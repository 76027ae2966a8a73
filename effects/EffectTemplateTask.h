// The plain 2D class of common effect "132": the generic effect's delay,
// script with its start action and sound, but no sprite; it ends at its
// first step.
#pragma once

#include "effects/EffectTask.h"

class EffectTemplateTask final : public EffectTask {
public:
    using EffectTask::EffectTask;
    // Null without memory.
    static EffectTask* Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority);

    void CreateSprite() override {}
    // An instance without a definition is not stopped.
    void OnApplied(const EffectEvent&) override {}
    void SetParams(const float*, int32_t) override {}
    void OnStandAction() override {}
    int32_t GetExtraDelay() override { return 0; }
    void StepEffect() override { Stop(); }
};
