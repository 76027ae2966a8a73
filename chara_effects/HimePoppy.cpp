/*
 * Draws a textured strip that rises from the ground and then fades, split between an effect that
 * keeps the timing and a scene node that holds the geometry. OnApplied hands the shape and texture
 * to the node and inserts it hidden into the scene. Each step then turns the fade-in rate into a
 * growth value, and UpdateSprite passes growth, colours and world matrix to the node, which
 * rebuilds its vertices for Draw. The node is a member of the effect, so OnDying takes it out of
 * the scene before the effect goes.
 */
#include "chara_effects/HimePoppy.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "effects/EffectFactory.h"
#include "effects/EffectShader.h"
#include "engine/NextGraphic.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "platform/gfx.h"

void BindHimePoppy(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        const std::string_view cls = r.className ? r.className : "";
        if (cls == "HimePoppyEffect") chain.Bind2D(r.key, &HimePoppyEffect::Create);
    }
}

// --- the strip -----------------------------------------------------------------------------------

HimePoppyScene::~HimePoppyScene() { Detach(); }

void HimePoppyScene::Start(float tip, float w, float h, INextTex* t) {
    // The new texture is referenced before the old one is released, so passing the same texture
    // again cannot drop its last reference.
    if (t) t->AddRef();
    if (texture) texture->Release();
    texture = t;
    tipLength = tip, width = w, height = h;
    Update(0.0f);
}

void HimePoppyScene::Update(float growth) {
    const float g = std::clamp(growth, 0.0f, 1.0f);
    const float H = height;
    const float c = H * g;
    // The tip is never taller than the grown part and never passes the full height. With height 15
    // and tip 2, growth 0.1 gives c = 1.5 and d = 3; at growth 1 both are 15 and the tip has no
    // height left.
    const float d = std::min(std::min(tipLength, c) + c, H);
    const float w = width / 2.0f;
    // Texture v follows the absolute height, so growth uncovers the picture instead of stretching
    // it: at height 15, d = 3 gives 0.8. A zero height would divide by zero, hence the fallback.
    const float vd = H != 0.0f ? 1.0f - d / H : 1.0f, vc = H != 0.0f ? 1.0f - c / H : 1.0f;
    vertices[0] = {-w, d, 0.0f, 0x00FFFFFFu, 0.0f, vd};
    vertices[1] = {w, d, 0.0f, 0x00FFFFFFu, 1.0f, vd};
    vertices[2] = {-w, c, 0.0f, 0xFFFFFFFFu, 0.0f, vc};
    vertices[3] = {w, c, 0.0f, 0xFFFFFFFFu, 1.0f, vc};
    vertices[4] = {-w, 0.0f, 0.0f, 0xFFFFFFFFu, 0.0f, 1.0f};
    vertices[5] = {w, 0.0f, 0.0f, 0xFFFFFFFFu, 1.0f, 1.0f};
}

void HimePoppyScene::Draw(CNextGraphic* graphic) {
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    NextShader* fx = EffectShader::Shader();
    if (!visible || !d || !fx || !texture || !texture->GetTexture()) return;
    if (!EffectShader::BeginPass(*this, &world, graphic)) return;
    Vertex list[12];
    // The draw call takes no indices, so the six shared corners are expanded into four separate
    // triangles.
    for (int i = 0; i < 12; ++i) list[i] = vertices[kIndices[i]];
    uint32_t passes = 0;
    fx->Begin(&passes);
    if (fx->BeginPass(0) == 0) {
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 4, list, sizeof(Vertex));
        fx->EndPass();
        trianglesDrawn += 4;
        ++EffectShader::Stats().draws;
        EffectShader::Stats().triangles += 4;
    }
    fx->End();
    EffectShader::EndPass(graphic);
}

// --- the effect ----------------------------------------------------------------------------------

HimePoppyEffect::HimePoppyEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : EffectTask(manager, scene, taskPriority) {
    SetFadeIn(30);
    SetLength(60);
    SetFadeOut(20);
    poppy.technique = EffectShader::k3D;
    poppy.blend = 0;
    poppy.zEnable = 1;
}

EffectTask* HimePoppyEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) HimePoppyEffect(manager, scene, taskPriority);
}

void HimePoppyEffect::SetParams(const float* words, int32_t count) {
    // Zero keeps the default. A negative width or height is accepted, a negative tip is not.
    if (count > 0 && words[0] > 0.0f) tipLength = words[0];
    if (count > 1 && words[1] != 0.0f) width = words[1];
    if (count > 2 && words[2] != 0.0f) height = words[2];
}

void HimePoppyEffect::OnApplied(const EffectEvent&) {
    poppy.Start(tipLength, width, height, instance_ ? instance_->GetTexture(0) : nullptr);
    poppy.SetEnabled(false);
    poppy.visible = 0;
    // A negative priority is raised to 0 first, as the unsigned cast would turn it into a huge
    // one.
    if (CNextScene* head = GetScene()) head->InsertByPriority(&poppy, uint32_t(std::max(0, priority_)));
}

void HimePoppyEffect::StepEffect() {
    float alpha = 1.0f;
    if (IsFadingIn()) {
        growth = GetFadeInRate();
    } else {
        // Fading out changes only the alpha; the strip stays at full height.
        growth = 1.0f;
        if (IsFadingOut()) alpha = GetFadeOutRate();
    }
    SetAlpha0(alpha);
}

void HimePoppyEffect::UpdateSprite(int32_t paused) {
    if (paused) return;
    if (!IsVisible()) {
        poppy.visible = 0;
        poppy.SetEnabled(false);
        return;
    }
    poppy.visible = 1;
    poppy.SetEnabled(true);
    float sx = scale_[0];
    if (MirrorsScale() && facing == 0) sx = -sx;
    poppy.world = m3d::Scaling(sx, scale_[1], scale_[2]) * m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2]) *
                  m3d::Translation(position[0], position[1], position[2]);
    const float* c1 = GetColor1();
    const float* c0 = GetColor0B();
    for (int i = 0; i < 4; ++i) poppy.add[i] = c1[i], poppy.mul[i] = c0[i];
    // Overwrites the alpha just copied from colour 1, so the additive part leaves alpha alone.
    poppy.add[3] = 0.0f;
    poppy.Update(growth);
}

void HimePoppyEffect::OnDying() {
    poppy.visible = 0;
    poppy.SetEnabled(false);
    poppy.Detach();
}
