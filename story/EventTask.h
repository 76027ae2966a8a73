// The base of the story's event tasks: what every task of a scene shares
// with the event manager. A task answers the commands posted to it with the
// work the script may wait on, owns a shake generator for its own offset and
// dies through Kill (its alive bit), deleted by its task manager.
#pragma once

#include <cstdint>

#include "engine/NextTask.h"
#include "story/EventWork.h"
#include "story/ScreenShake.h"

namespace kdcs::event {

class EventTask : public CNextTask {
public:
    EventTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t kind);

    int32_t Kind() const { return kind_; }
    // The work the script may wait on, or null.
    virtual EventWork* PostCommand(const EventCommand& command);
    void Kill() { SetAlive(false); }
    // One-shot tasks told to end when their action ends.
    virtual void Finish() { finishing_ = 1; }
    bool IsFinishing() const { return finishing_ != 0; }
    void OnDead() override { delete this; }
    void Step() override {}
    void LateUpdate() override;

    // The task's own shake; each answers the shake's work.
    EventWork* ShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut);
    EventWork* ShakeEnd(int32_t fadeOut);
    EventWork* ShakeChange(const ShakeDesc& desc, int32_t crossFade);
    const ScreenShake& Shake() const { return shake_; }

    // Where the task sits in the 1280 x 720 layout.
    void SetBasePosition(float x, float y) { baseX_ = x, baseY_ = y; }
    void GetBasePosition(float* x, float* y) const { *x = baseX_, *y = baseY_; }

protected:
    EventWork work_;

private:
    int32_t kind_;
    int32_t finishing_ = 0;
    float baseX_ = 0.0f;
    float baseY_ = 0.0f;
    ScreenShake shake_;
    EventWork shakeWork_;
};

// Steps the scene-wide shake and keeps its work's busy word in step.
void StepGlobalShake();
EventWork& GlobalShakeWork();
EventWork* GlobalShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut);
EventWork* GlobalShakeEnd(int32_t fadeOut);
EventWork* GlobalShakeChange(const ShakeDesc& desc, int32_t crossFade);

}  // namespace kdcs::event
