#include "effects/BGStageEffects.h"

#include <new>

#include "app/Application.h"
#include "effects/EffectFactory.h"
#include "engine/NextGraphic.h"
#include "engine/NextMath.h"
#include "engine/NextView.h"

namespace {

// The eye of the graphics context's current view; the origin without one.
void CurrentEye(float out[3]) {
    CNextGraphic* graphic = GetGraphic();
    const CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    out[0] = view ? view->eye.x : 0.0f;
    out[1] = view ? view->eye.y : 0.0f;
    out[2] = view ? view->eye.z : 0.0f;
}

}  // namespace

EffectTask* BGCommonFogEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) BGCommonFogEffect(manager, scene, taskPriority);
}

void BGCommonFogEffect::OnApplied(const EffectEvent& e) {
    CurrentEye(eye_);
    follow_ = NextMath::SaturatingTrunc(e.exParam[0]);
}

void BGCommonFogEffect::StepEffect() {
    if (follow_ == 0) {
        Stop();
        return;
    }
    float eye[3];
    CurrentEye(eye);
    scrollSpeed_[1] = -2.0f * (eye[1] - eye_[1]);
    eye_[0] = eye[0];
    eye_[1] = eye[1];
    eye_[2] = eye[2];
}

Effect3DTask* BGDarknessLandEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) BGDarknessLandEffect(manager, scene, taskPriority);
}

void BGDarknessLandEffect::BindModelScene(const EffectEvent& e) {
    Effect3DTask::BindModelScene(e);
    if (EffectModel* model = GetModel()) model->stencil = 1;
}

void RegisterStageEffects() {
    CommonKeyChain2D().Bind2D(ActionKey{"92"}, &BGCommonFogEffect::Create);
    CommonKeyChain3D().Bind3D(ActionKey{"130"}, &BGDarknessLandEffect::Create);
    CommonKeyChain3D().Bind3D(ActionKey{"131"}, &BGDarknessLandEffect::Create);
}
