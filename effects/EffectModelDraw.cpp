// The draw of a 3D effect's model: the stencil test against the fighters'
// marks that the battle's mask selector and the model's mask mode choose,
// and the palette draw through the effect shader when an extra object (a
// palette texture) is bound; otherwise the engine's model draw.
#include <algorithm>

#include "app/BattleState.h"
#include "effects/EffectModelDraw.h"
#include "effects/EffectResource.h"
#include "effects/EffectShader.h"
#include "engine/NextGraphic.h"
#include "engine/NextMaterial.h"
#include "engine/NextMesh.h"
#include "engine/NextModel.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"

void EffectDrawnModel::Draw(CNextGraphic* graphic) {
    if (owner)
        owner->Draw(graphic, *this);
    else
        CNextAffModelManager::Draw(graphic);
}

EffectModel::EffectModel(const EffectModel& o)
    : palette(o.palette), paletteSpeed(o.paletteSpeed), paletteValue(o.paletteValue), paletteRow(o.paletteRow),
      stencilMode(o.stencilMode), maskMode(o.maskMode), shown(o.shown), mask(o.mask), maskSide(o.maskSide),
      stencil(o.stencil), depthCompare(o.depthCompare), depthWrite(o.depthWrite), cullSide(o.cullSide),
      uvScrollOn(o.uvScrollOn), frame(o.frame), world(o.world), extra(o.extra), screenView(o.screenView),
      parts_(o.parts_),
      extraObject_(o.extraObject_) {
    std::copy(o.uvScroll, o.uvScroll + 2, uvScroll);
    std::copy(o.position, o.position + 3, position);
    std::copy(o.rotation, o.rotation + 3, rotation);
    std::copy(o.scale, o.scale + 3, scale);
    if (extraObject_) extraObject_->AddRef();
}

EffectModel::~EffectModel() {
    if (extraObject_) extraObject_->Release();
}

void EffectModel::BindExtraObject(INextTex* object) {
    if (object) object->AddRef();
    if (extraObject_) extraObject_->Release();
    extraObject_ = object;
    palette = object ? 1 : 0;
}

void EffectModel::SetStencilMode(gfx::Device* d, int32_t mode) {
    if (!d) return;
    uint32_t reference = 0;
    int32_t comparison = 0;
    StencilTest(mode, &reference, &comparison);
    using gfx::RS;
    d->SetRenderState(RS::StencilEnable, 1);
    d->SetRenderState(RS::StencilMask, 255);
    d->SetRenderState(RS::StencilWriteMask, 0);
    d->SetRenderState(RS::StencilFail, uint32_t(gfx::StencilOp::Keep));
    d->SetRenderState(RS::StencilZFail, uint32_t(gfx::StencilOp::Keep));
    d->SetRenderState(RS::StencilPass, uint32_t(gfx::StencilOp::Keep));
    d->SetRenderState(RS::StencilRef, reference);
    d->SetRenderState(RS::StencilFunc, uint32_t(comparison));
}

void EffectModel::Draw(CNextGraphic* graphic, CNextAffModelManager& drawn) {
    if (maskMode != 0) stencilMode = ResolveStencilMode(maskMode, GetBattleState().maskSelector, stencilMode);
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (stencilMode != 0) SetStencilMode(d, stencilMode);
    // A screen-mode model draws through its fixed view in place of the
    // camera's, which comes back after the draw.
    NextViewSet* views = graphic && screenView ? graphic->Views() : nullptr;
    CNextView camera;
    if (views) {
        CNextView& current = views->Current();
        camera = current;
        current = *screenView;
    }
    if (palette && extraObject_ && EffectShader::Ensure(graphic))
        DrawPalette(graphic, drawn);
    else
        drawn.CNextAffModelManager::Draw(graphic);
    if (views) views->Current() = camera;
    if (stencilMode != 0 && d) {
        d->SetRenderState(gfx::RS::StencilEnable, 0);
        d->SetRenderState(gfx::RS::StencilWriteMask, 255);
    }
}

int32_t EffectModel::DrawPalette(CNextGraphic* graphic, CNextAffModelManager& drawn) {
    NextShader* fx = EffectShader::Shader();
    if (!fx || !graphic) return 0;
    // The engine's mesh effect may hold the palette last uploaded: upload
    // into this effect afresh.
    drawn.Kinetic().lastPalette = nullptr;
    drawn.SetRenderStates(graphic, fx);
    const float anime[4] = {paletteValue, PaletteRowCoord(), 0.0f, 0.0f};
    fx->SetFloatArray(SEMID_ARGV4, anime, 4);
    int32_t primitives = 0;
    for (int32_t i = 0; i < drawn.MeshCount(); ++i)
        if (CNextAffMesh* mesh = drawn.Mesh(i)) primitives += DrawPaletteMesh(graphic, drawn, *mesh);
    const float add[4] = {0, 0, 0, 0}, mul[4] = {1, 1, 1, 1};
    fx->SetFloatArray(SEMID_ADDCOLOR, add, 4);
    fx->SetFloatArray(SEMID_MULCOLOR, mul, 4);
    drawn.ResetRenderStates(graphic);
    CNextAffMesh::Counters().primitives += uint64_t(primitives);
    return primitives;
}

int32_t EffectModel::DrawPaletteMesh(CNextGraphic* graphic, CNextAffModelManager& drawn, CNextAffMesh& mesh) {
    NextShader* fx = EffectShader::Shader();
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (!fx || !d || !mesh.data || !mesh.materials || !mesh.display || mesh.data->primitives.empty()) return 0;
    if (mesh.mulColor.w <= 0.0f) return 0;
    const bool skinned = drawn.Kinetic().GetData() && drawn.Kinetic().GetBoneCount() > 0 && mesh.IsSkinned();
    if (skinned)
        mesh.WriteSkinnedParams(graphic, fx);
    else
        mesh.WriteStaticParams(graphic, fx);
    // The mesh code picks its own techniques by name; the palette ones
    // take their place.
    if (!EffectShader::SelectTechnique(skinned ? EffectShader::kSkinnedMeshPalette : EffectShader::kStandardMeshPalette,
                                       graphic))
        return 0;
    // SelectTechnique set the world layout; the mesh's own buffers bring theirs.
    fx->SetFloatArray(SEMID_ADDCOLOR, &mesh.addColor.x, 4);
    fx->SetFloatArray(SEMID_MULCOLOR, &mesh.mulColor.x, 4);
    fx->SetTexture(SEMID_TEX_STAGE5, extraObject_->GetTexture());
    int32_t drawnCount = 0;
    uint32_t passes = 0;
    fx->Begin(&passes);
    for (const CNextAffPrimitive* p : mesh.data->primitives) {
        const CNextAffMaterial* m = mesh.materials->Get(p->MaterialIndex());
        if (!m) continue;
        const gfx::Filter f = mesh.pointSample ? gfx::Filter::Point : gfx::Filter::Linear;
        NextRender::SetBlendMode(d, m->blendKind);
        CNextAffMaterial::WriteTextures(*m, fx);
        fx->SetTexture(SEMID_TEX_STAGE5, extraObject_->GetTexture());
        if (fx->BeginPass(0) == 0) {
            // The pass set its samplers: stage 0's filter follows the mesh's
            // anti-alias word.
            d->SetSamplerState(0, gfx::SS::MagFilter, uint32_t(f));
            d->SetSamplerState(0, gfx::SS::MinFilter, uint32_t(f));
            drawnCount += int32_t(p->Draw(graphic));
            fx->EndPass();
        }
        NextRender::ResetBlendMode(d);
    }
    fx->End();
    return drawnCount;
}
