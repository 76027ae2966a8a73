/*
 * Gives stages two background effects. The fog effect remembers the camera eye when it is applied,
 * then turns the eye's height change between steps into a vertical texture scroll speed. The land
 * effect binds its model, selects a stencil mode and puts a helper node into the scene list. That
 * node takes over the model's drawing in two passes: Update notes whether the model is shown and
 * disables its own node, then Draw renders it with the stencil test on. RegisterStageEffects must
 * run before either effect can be created by key.
 */
#include "effects/BGStageEffects.h"

#include <algorithm>
#include <new>

#include "app/Application.h"
#include "effects/EffectFactory.h"
#include "engine/NextGraphic.h"
#include "engine/NextMath.h"
#include "engine/NextModel.h"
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
    // The first StepEffect measures against this eye, so a fog created high above the ground does
    // not start with a jump in scroll speed.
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
    // The speed is set anew each step, not accumulated: an eye rising from 100 to 103 gives -6,
    // and a still eye gives 0.
    scrollSpeed_[1] = -2.0f * (eye[1] - eye_[1]);
    eye_[0] = eye[0];
    eye_[1] = eye[1];
    eye_[2] = eye[2];
}

Effect3DTask* BGDarknessLandEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) BGDarknessLandEffect(manager, scene, taskPriority);
}

void BGDarknessLandEffect::OnModelStart(const EffectEvent& e) {
    Effect3DTask::BindModelScene(e);
    EffectModel* model = GetModel();
    if (!model) return;
    model->stencilMode = 1;
    // A node that already has a predecessor is in a list, so a repeated start does not insert it
    // twice. The priority is clamped because a negative one would become a huge unsigned value.
    if (CNextScene* head = GetScene(); head && !stencilDraw_.GetPrev()) {
        head->InsertByPriority(&stencilDraw_, uint32_t(std::max(0, GetDrawPriority())));
        stencilDraw_.SetEnabled(true);
    }
}

void BGDarknessLandEffect::StencilDraw::Update(CNextGraphic*) {
    // The effect shows or hides its model every step; its own node is kept
    // out of the draw and a shown model is drawn here instead.
    EffectModelInstance* instance = owner_->GetInstance();
    CNextAffModelManager* model = instance ? instance->DrawModel() : nullptr;
    // The shown state is kept for Draw, because the next line disables the model's node.
    drawing_ = model && instance->Model().shown;
    if (model) model->SetEnabled(false);
}

void BGDarknessLandEffect::StencilDraw::Draw(CNextGraphic* graphic) {
    EffectModelInstance* instance = owner_->GetInstance();
    CNextAffModelManager* model = instance ? instance->DrawModel() : nullptr;
    if (!drawing_ || !model || !graphic) return;
    gfx::Device* d = graphic->Device();
    if (d) {
        uint32_t reference = 0;
        int32_t comparison = 0;
        EffectModel::StencilTest(instance->Model().stencilMode, &reference, &comparison);
        using gfx::RS;
        const auto keep = static_cast<uint32_t>(gfx::StencilOp::Keep);
        d->SetRenderState(RS::StencilEnable, 1);
        d->SetRenderState(RS::StencilFunc, static_cast<uint32_t>(comparison));
        d->SetRenderState(RS::StencilRef, reference);
        d->SetRenderState(RS::StencilMask, 0xFF);
        // A write mask of 0 together with the Keep operations leaves the stencil contents as they
        // were, so this draw only reads the marks.
        d->SetRenderState(RS::StencilWriteMask, 0);
        d->SetRenderState(RS::StencilFail, keep);
        d->SetRenderState(RS::StencilZFail, keep);
        d->SetRenderState(RS::StencilPass, keep);
    }
    model->Draw(graphic);
    // Without this, whatever is drawn next would still be tested against the stencil.
    if (d) d->SetRenderState(gfx::RS::StencilEnable, 0);
}

void RegisterStageEffects() {
    CommonKeyChain2D().Bind2D(ActionKey{"92"}, &BGCommonFogEffect::Create);
    CommonKeyChain3D().Bind3D(ActionKey{"130"}, &BGDarknessLandEffect::Create);
    CommonKeyChain3D().Bind3D(ActionKey{"131"}, &BGDarknessLandEffect::Create);
}
