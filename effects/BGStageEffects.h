// The stages' common effects: a fog layer whose texture drifts against the
// camera's height changes (class key "92") and a ground model drawn only
// where the stencil buffer is clear, so never over a fighter's stencil
// marks (keys "130" and "131").
#pragma once

#include "effects/Effect3DTask.h"
#include "effects/EffectTask.h"
#include "engine/NextScene.h"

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

    void BindModelScene(const EffectEvent& e) override { OnModelStart(e); }
    // The base binding, then stencil mode 1: drawn where the stencil is 0.
    void OnModelStart(const EffectEvent& e);

private:
    // Stands in the draw list for the land's model: takes the model's own
    // draw over in the update pass and draws it under the stencil test of
    // the effect model's mode, so the test holds for exactly that model.
    class StencilDraw : public CNextScene {
    public:
        explicit StencilDraw(BGDarknessLandEffect* owner) : CNextScene(0), owner_(owner) {}
        void Update(CNextGraphic* graphic) override;
        void Draw(CNextGraphic* graphic) override;

    private:
        BGDarknessLandEffect* owner_;
        bool drawing_ = false;
    };
    StencilDraw stencilDraw_{this};
};

// Binds both classes into the common key chains; once.
void RegisterStageEffects();
