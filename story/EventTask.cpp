#include "story/EventTask.h"

namespace kdcs::event {

EventTask::EventTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, int32_t kind)
    : CNextTask(manager, scene, priority, nullptr), kind_(kind) {}

EventWork* EventTask::PostCommand(const EventCommand&) { return nullptr; }

void EventTask::LateUpdate() {
    shake_.Step();
    if (shakeWork_.skip && shake_.IsActive()) shake_.End(0);
    shakeWork_.busy = shake_.IsActive() ? 1 : 0;
    if (!shakeWork_.busy) shakeWork_.skip = 0;
}

EventWork* EventTask::ShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut) {
    shake_.SetCurrentWave(desc);
    shake_.Start(fadeIn, hold, fadeOut);
    shakeWork_.busy = 1;
    shakeWork_.skip = 0;
    return &shakeWork_;
}

EventWork* EventTask::ShakeEnd(int32_t fadeOut) {
    shake_.End(fadeOut);
    shakeWork_.busy = shake_.IsActive() ? 1 : 0;
    return &shakeWork_;
}

EventWork* EventTask::ShakeChange(const ShakeDesc& desc, int32_t crossFade) {
    shake_.ChangeWave(desc, crossFade);
    return &shakeWork_;
}

EventWork& GlobalShakeWork() {
    static EventWork work;
    return work;
}

void StepGlobalShake() {
    ScreenShake& s = GlobalShake();
    EventWork& w = GlobalShakeWork();
    if (w.skip && s.IsActive()) s.End(0);
    s.Step();
    w.busy = s.IsActive() ? 1 : 0;
    if (!w.busy) w.skip = 0;
}

EventWork* GlobalShakeStart(const ShakeDesc& desc, int32_t fadeIn, int32_t hold, int32_t fadeOut) {
    GlobalShake().SetCurrentWave(desc);
    GlobalShake().Start(fadeIn, hold, fadeOut);
    GlobalShakeWork().busy = 1;
    GlobalShakeWork().skip = 0;
    return &GlobalShakeWork();
}

EventWork* GlobalShakeEnd(int32_t fadeOut) {
    GlobalShake().End(fadeOut);
    GlobalShakeWork().busy = GlobalShake().IsActive() ? 1 : 0;
    return &GlobalShakeWork();
}

EventWork* GlobalShakeChange(const ShakeDesc& desc, int32_t crossFade) {
    GlobalShake().ChangeWave(desc, crossFade);
    return &GlobalShakeWork();
}

}  // namespace kdcs::event
