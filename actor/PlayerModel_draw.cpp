// Drawing of the fighter models: the shared fighter effect, the layer
// stencil, the passes of one model and the model manager's order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "actor/FighterShader.h"
#include "actor/HitDetect.h"
#include "actor/PlayerTask.h"
#include "actor/PlayerModel.h"
#include "actor/PlayerResource.h"
#include "app/Application.h"
#include "app/StartupList.h"
#include "app/BattleState.h"
#include "engine/NextAffTexture.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextMaterial.h"
#include "engine/NextMesh.h"
#include "engine/NextModel.h"
#include "engine/NextPostEffect.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"

namespace {

constexpr size_t kMatrixFloats = 16;
constexpr float kShadowBias = 0.0005f;
// Half the depth range of the heat mask in world units. With the camera 50 units from the model,
// the mask's fNear is 40 and its fFar is 60.
constexpr float kHeatBand = 10.0f;
// Bit layout of the layer stencil. The front layer writes both bits of 0xA0, while the back layer
// tests 0x80 and writes 0x20. A back pixel therefore never sets the bit that would block later
// back drawing, and overlapping meshes of the back model do not cut holes in each other.
constexpr uint32_t kLayerRef = 0xA0;
constexpr uint32_t kBackMask = 0x80;
constexpr uint32_t kBackWrite = 0x20;

// The device is remembered so that the release hook can tell whether these objects belong to the
// device going away. shader doubles as the "built" flag: ReleaseShared does nothing without it, so
// the textures must not be filled in while it is empty.
struct SharedDraw {
    std::unique_ptr<NextShader> shader;
    INextTex* palette = nullptr;
    INextTex* afterImage = nullptr;
    gfx::Device* device = nullptr;  // of the effect and the textures
};

// The function-local static is built on first use, so code running during static initialisation
// can already reach it.
SharedDraw& S() {
    static SharedDraw s;
    return s;
}

void ReleaseSharedWithDevice(gfx::Device* device) {
    if (device && S().device == device) PlayerModel::ReleaseShared();
}

// The file bytes are freed as soon as LoadFromMemory returns, so the texture must not depend on
// them afterwards. A failed load reaches the same Free and yields null, which the passes accept
// through TexOf.
INextTex* LoadCommonTexture(INextTexManager* textures, const char* file, const char* name) {
    if (!textures) return nullptr;
    uint8_t* data = nullptr;
    int32_t size = 0;
    NextFile::LoadSync(file, &data, &size);
    INextTex* t = data && size > 0 ? textures->LoadFromMemory(data, static_cast<size_t>(size), name, true) : nullptr;
    NextBuffer buffer{data, size};
    NextBuffer::Free(&buffer);
    if (!t) NextDebug::Printf("PlayerModel: %s is missing\n", file);
    return t;
}

// Turns a missing texture into a null binding. Callers pass the result on even when it is null, so
// a stage does not keep the texture of the previous mesh or model.
gfx::Texture* TexOf(INextTex* t) { return t ? t->GetTexture() : nullptr; }

// The three SetNamed helpers look the parameter up by name at each call and use Effect() without a
// check, so fx has to come from SharedShader, which returns null when the effect is gone.
void SetNamedFloat(NextShader* fx, const char* name, float v) {
    NextEffect* e = fx->Effect();
    e->SetFloat(e->GetParameterByName(name), v);
}

void SetNamedFloat4(NextShader* fx, const char* name, const float v[4]) {
    NextEffect* e = fx->Effect();
    e->SetFloatArray(e->GetParameterByName(name), v, 4);
}

void SetNamedInt(NextShader* fx, const char* name, int32_t v) {
    NextEffect* e = fx->Effect();
    e->SetInt(e->GetParameterByName(name), v);
}

}  // namespace

// --- shared effect --------------------------------------------------------------

bool PlayerModel::LoadShared(INextTexManager* textures) {
    // False has two meanings here, already built and failed; a caller that must tell them apart
    // asks SharedShader afterwards, as the start-up loader does. Missing palette textures do not
    // count as a failure: the effect stays and the result is true.
    SharedDraw& s = S();
    if (s.shader && s.shader->Effect()) return false;
    if (s.shader) ReleaseShared();  // emptied with the effects' pool
    auto shader = std::make_unique<NextShader>();
    if (shader->CreateFromMemory(FighterShader::Desc()) != 0) {
        NextDebug::Printf("PlayerModel: the fighter effect could not be made\n");
        return false;
    }
    // Stored once creation has succeeded, so a failed attempt leaves the shared state empty and a
    // later call can try again.
    s.shader = std::move(shader);
    s.device = NextShader::Device();
    gfx::AddDeviceReleaseHook(ReleaseSharedWithDevice);
    // The two file names are relative to this root. It is cleared again right after the loads so
    // that it does not redirect later file reads.
    NextFile::SetDataRoot("data/common");
    s.palette = LoadCommonTexture(textures, "paletteanime.dds", "paletteanime");
    s.afterImage = LoadCommonTexture(textures, "afterimage.dds", "afterimage");
    NextFile::ClearDataRoot();
    return true;
}

bool PlayerModel::ReleaseShared() {
    // Reached from the start-up release, from the device hook and from LoadShared when the effect
    // was emptied. Whichever comes first does the work; a repeated call finds no shader and
    // returns false.
    SharedDraw& s = S();
    if (!s.shader) return false;
    for (INextTex** t : {&s.palette, &s.afterImage}) {
        if (*t) (*t)->Release();
        *t = nullptr;
    }
    s.shader.reset();
    s.device = nullptr;
    return true;
}

NextShader* PlayerModel::SharedShader() { return S().shader && S().shader->Effect() ? S().shader.get() : nullptr; }
INextTex* PlayerModel::PaletteTexture() { return S().palette; }
INextTex* PlayerModel::AfterImageTexture() { return S().afterImage; }

// --- colour and state helpers ---------------------------------------------------

bool PlayerModel::Visible() const { return model && model->IsEnabled() && model->MeshCount() > 0; }

// A running flash hides the blink. With flashLength 10 and flashFrames 5 the flash colour is added
// at half strength, and at flashFrames 1 at a tenth. The flashLength test also keeps the division
// away from zero. The blink swaps its two colours on the lowest bit of blinkTime, so they
// alternate as that counter steps by one.
void PlayerModel::AddedColour(float out[4]) const {
    if (flashFrames >= 1 && flashLength > 0) {
        const float f = static_cast<float>(flashFrames) / static_cast<float>(flashLength);
        for (int i = 0; i < 4; ++i) out[i] = flashColour[i] * f;
    } else if (blinkFrames >= 1) {
        std::memcpy(out, blinkColours[blinkTime & 1], 4 * sizeof(float));
    } else {
        for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    }
}

void PlayerModel::AfterImageArgs(int32_t k, float out[4]) const {
    // Treats a count below 1 as 1 to avoid dividing by zero. With three copies, alpha is 0.6 for k
    // = 1, 0.8 for k = 2 and 1.0 for k = 3.
    const float n = static_cast<float>(std::max(afterCount, 1));
    const float alpha = 0.4f + 0.6f * static_cast<float>(k) / n;
    out[0] = alpha;
    out[1] = alpha;
    // Steps of 16 with an offset of 8, scaled by 255: colour 0 gives 8/255 and colour 2 gives
    // 40/255. The main pass scales its palette shift by 256 instead, so the two formulas are not
    // interchangeable.
    out[2] = static_cast<float>(afterColour) * 16.0f / 255.0f + 8.0f / 255.0f;
    out[3] = afterParam;
}

// rect holds the cell's offset in its first two floats and its size in the last two. In a grid of
// 4 columns and 2 rows, face 5 is column 1 of row 1, giving (0.25, 0.5, 0.25, 0.5).
void PlayerModel::FaceCell(const PlayerModelRecord& r, int32_t face, float rect[4]) {
    rect[0] = rect[1] = 0.0f;
    rect[2] = rect[3] = 1.0f;
    const int32_t cols = r.faceColumns, rows = r.faceRows;
    // The size limits are tested before the product, so cols * rows is at most 4096 here and
    // cannot overflow. On rejection rect still holds the whole texture set above.
    if (cols <= 0 || rows <= 0 || cols > 64 || rows > 64 || face < 0 || face >= cols * rows) return;
    rect[2] = 1.0f / static_cast<float>(cols);
    rect[3] = 1.0f / static_cast<float>(rows);
    rect[0] = static_cast<float>(face % cols) * rect[2];
    rect[1] = static_cast<float>(face / cols) * rect[3];
}

// Needs a bound record; DrawMeshes calls it for face materials after checking that record is set.
void PlayerModel::WriteFaceCell(NextShader* fx) const {
    float rect[4];
    FaceCell(*record, stateWord, rect);
    fx->SetFloatArray(SEMID_MATERIAL_UVANIME, rect, 4);
}

void PlayerModel::ApplyLayerStencil(gfx::Device* d, int32_t layerNo) {
    if (!d) return;
    using gfx::RS;
    d->SetRenderState(RS::StencilEnable, 1);
    d->SetRenderState(RS::StencilRef, kLayerRef);
    // Replace applies where both the stencil and the depth test pass. A pixel hidden by nearer
    // geometry keeps its old value and does not claim the layer.
    d->SetRenderState(RS::StencilPass, static_cast<uint32_t>(gfx::StencilOp::Replace));
    d->SetRenderState(RS::StencilFail, static_cast<uint32_t>(gfx::StencilOp::Keep));
    d->SetRenderState(RS::StencilZFail, static_cast<uint32_t>(gfx::StencilOp::Keep));
    if (layerNo == 1) {
        d->SetRenderState(RS::StencilFunc, static_cast<uint32_t>(gfx::Cmp::Always));
        d->SetRenderState(RS::StencilMask, kLayerRef);
        d->SetRenderState(RS::StencilWriteMask, kLayerRef);
    } else {
        // Passes where the front layer's bit is clear.
        d->SetRenderState(RS::StencilFunc, static_cast<uint32_t>(gfx::Cmp::Greater));
        d->SetRenderState(RS::StencilMask, kBackMask);
        d->SetRenderState(RS::StencilWriteMask, kBackWrite);
    }
}

gfx::Cull PlayerModel::CullOf(int32_t word) {
    switch (word) {
    case 1: return gfx::Cull::CounterClockwise;
    case 2: return gfx::Cull::Clockwise;
    default: return gfx::Cull::None;
    }
}

// --- one model ------------------------------------------------------------------

void PlayerModel::BeginModel(CNextGraphic* graphic, NextShader* fx, int technique) {
    if (gfx::Device* d = graphic->Device()) {
        d->SetRenderState(gfx::RS::ZEnable, static_cast<uint32_t>(model->zEnable));
        d->SetRenderState(gfx::RS::ZWriteEnable, static_cast<uint32_t>(model->zWrite));
        d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(CullOf(cullWord)));
    }
    CNextAffModelManager::WriteCameraAndLights(graphic, fx);
    // View 2 is the light's view, the same one DrawDepth renders the shadow map from, so the two
    // must stay in agreement for the shadow lookup to line up.
    if (NextViewSet* views = graphic->Views()) fx->SetMatrix(SEMID_MAT_LIGHTVIEWPROJECTION, views->views[2].viewProjection);
    fx->SetTexture(SEMID_TEX_STAGE5, TexOf(graphic->ShadowMap().texture));
    fx->SetTexture(SEMID_TEX_STAGE6, TexOf(S().palette));
    fx->SetTexture(SEMID_TEX_STAGE7, TexOf(S().afterImage));
    fx->SetTechnique(fx->Effect()->GetTechniqueByName(FighterShader::kTechniqueNames[technique]));
    // The palette cache may name an upload to another effect.
    model->Kinetic().lastPalette = nullptr;
}

// DrawMeshes switches the layer stencil on per mesh and leaves it on. Without the reset here,
// whatever is drawn next would be tested against the fighters' layers.
void PlayerModel::EndModel(CNextGraphic* graphic) {
    model->Kinetic().lastPalette = nullptr;
    if (gfx::Device* d = graphic->Device()) {
        d->SetRenderState(gfx::RS::StencilEnable, 0);
        d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None));
        d->SetRenderState(gfx::RS::AlphaTestEnable, 0);
        d->SetRenderState(gfx::RS::AlphaRef, 0);
        d->SetRenderState(gfx::RS::ZEnable, 1);
        d->SetRenderState(gfx::RS::ZWriteEnable, 1);
        d->SetRenderState(gfx::RS::ColorWriteEnable, 0xF);
    }
}

// Runs one technique over the model's meshes; the kind decides which meshes, which effect pass and
// whether the sampler filter is touched. BeginModel must have chosen the technique already.
uint32_t PlayerModel::DrawMeshes(CNextGraphic* graphic, NextShader* fx, MeshPass kind) {
    gfx::Device* d = graphic->Device();
    uint32_t total = 0;
    for (int32_t i = 0; i < model->MeshCount(); ++i) {
        CNextAffMesh* mesh = model->Mesh(i);
        if (!mesh || !mesh->display || !mesh->data || !mesh->materials) continue;
        const size_t mi = static_cast<size_t>(i);
        // A mesh without an entry in meshPass counts as switched off. The heat mask also draws
        // with this kind, so a mesh taken out of the shadow map disappears from the mask as well.
        if (kind == MeshPass::Depth && (mi >= meshPass.size() || meshPass[mi] == 0)) continue;
        ApplyLayerStencil(d, layer);
        if (mesh->IsSkinned()) {
            // The influence count is held to 1..4. The effect receives it in two forms: a mesh
            // with 4 influences sets the bone number to 3 and g_Variant to 4, while g_Variant 0 is
            // reserved for rigid meshes.
            const int32_t bones = std::clamp(static_cast<int32_t>(mesh->data->bounds.influences), 1, 4);
            fx->SetInt(SEMID_BONE_NUM, bones - 1);
            SetNamedInt(fx, "g_Variant", bones);
            CNextAffMesh::UploadPalette(mesh->kinetic, mesh->data->bounds.palette, fx);
        } else {
            m3d::Mat4 w, wvp;
            mesh->StaticMatrices(graphic, &w, &wvp);
            fx->SetMatrix(SEMID_MAT_WORLD, w);
            fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, wvp);
            SetNamedInt(fx, "g_Variant", 0);
        }
        fx->SetFloatArray(SEMID_MULCOLOR, subColour, 4);
        uint32_t passes = 0;
        fx->Begin(&passes);
        // Begin has already been called, so End must still run before the mesh is skipped. The
        // test also protects passes - 1 below from wrapping around to a huge unsigned value.
        if (passes == 0) {
            fx->End();
            continue;
        }
        uint32_t pass = 0;
        // Pass 1 is for main drawing of a mesh without its option while the palette animation is
        // off. The clamp then falls back to pass 0 for a technique that has a single pass.
        if (kind == MeshPass::Main && !mesh->option && !paletteOn) pass = 1;
        pass = std::min(pass, passes - 1);
        const bool point = mesh->pointSample != 0 || (mi < meshPointSample.size() && meshPointSample[mi] != 0);
        for (const CNextAffPrimitive* prim : mesh->data->primitives) {
            const CNextAffMaterial* m = mesh->materials->Get(prim->MaterialIndex());
            if (!m) continue;
            INextTex* diffuse = nullptr;
            INextTex* uv = nullptr;
            INextTex* spec = nullptr;
            INextTex* shade = nullptr;
            const bool face = m->face && record && record->faceTexture;
            if (prim->Textured()) {
                // A face material draws the fighter's face texture when it
                // has one, else its own.
                if (face) {
                    diffuse = record->faceTexture;
                    uv = record->faceUvTexture;
                } else if (m->textures) {
                    diffuse = m->textures->GetTexture(0);
                    uv = m->textures->GetTexture(3);
                    // The palette animation draws without the specular and shade maps; they stay
                    // null and are bound as such.
                    if (!paletteOn) {
                        spec = m->textures->GetTexture(1);
                        shade = m->textures->GetTexture(2);
                    }
                }
            }
            fx->SetTexture(SEMID_TEX_DIFFUSE, TexOf(diffuse));
            fx->SetTexture(SEMID_TEX_VMAP, TexOf(uv));
            fx->SetTexture(SEMID_TEX_SPECULAR, TexOf(spec));
            fx->SetTexture(SEMID_TEX_SHADE, TexOf(shade));
            SetNamedInt(fx, "g_Textured", TexOf(diffuse) ? 1 : 0);
            CNextAffMaterial::WriteUVParams(*m, fx, diffuse);
            // Comes after WriteUVParams so that the face cell is the last value written to the UV
            // parameter before the pass begins.
            if (face) WriteFaceCell(fx);
            if (fx->BeginPass(pass) != 0) continue;
            if (d && kind == MeshPass::Main) {
                const uint32_t f = static_cast<uint32_t>(point ? gfx::Filter::Point : gfx::Filter::Linear);
                d->SetSamplerState(0, gfx::SS::MinFilter, f);
                d->SetSamplerState(0, gfx::SS::MagFilter, f);
            }
            total += prim->Draw(graphic);
            fx->EndPass();
        }
        fx->End();
    }
    CNextAffMesh::Counters().primitives += total;
    return total;
}

// matrices must hold boneCount_ blocks of 16 floats; bone 3 starts at float 48. Bones without a
// world matrix are passed over, but their block still takes up its place.
void PlayerModel::LoadPose(const float* matrices) {
    if (!matrices || !model) return;
    CNextKinetic& k = model->Kinetic();
    for (int32_t b = 0; b < boneCount_; ++b)
        if (CNextBone* bone = k.GetBone(static_cast<uint32_t>(b)); bone && bone->world)
            std::memcpy(bone->world->Data(), matrices + static_cast<size_t>(b) * kMatrixFloats,
                        kMatrixFloats * sizeof(float));
    // The skin matrices follow from the world matrices just written. The cached palette has to be
    // forgotten too, otherwise the next mesh could keep drawing with the pose uploaded before.
    k.UpdateSkinMatrices();
    k.lastPalette = nullptr;
}

// The update pass marks the model's layer in the stencil ahead of every
// colour pass; its copy is fully transparent.
void PlayerModel::Update(CNextGraphic* graphic) {
    NextShader* fx = SharedShader();
    if (!graphic || !fx || !Visible()) return;
    BeginModel(graphic, fx, FighterShader::kAfterImage);
    // Both alphas are zero and the third value is the row AfterImageArgs gives for colour 0.
    const float args[4] = {0.0f, 0.0f, 8.0f / 255.0f, afterParam};
    SetNamedFloat4(fx, "g_PaletteArgv", args);
    DrawMeshes(graphic, fx, MeshPass::AfterImage);
    EndModel(graphic);
}

void PlayerModel::DrawDepth(CNextGraphic* graphic) {
    NextShader* fx = SharedShader();
    NextViewSet* views = graphic ? graphic->Views() : nullptr;
    if (!fx || !views || !Visible() || !graphic->ShadowMap().surface) return;
    CNextSurface& map = graphic->ShadowMap();
    const int saved = views->current;
    // Makes the light's view current for the pass, so helpers that ask for the current view get
    // the light's. The old index is put back even when the target could not be opened.
    views->current = 2;
    CNextView& light = views->views[2];
    const gfx::Viewport vp{0, 0, static_cast<int32_t>(map.width), static_cast<int32_t>(map.height), 0.0f, 1.0f};
    const bool pushed = light.PushViewport(vp);
    if (graphic->TargetStack().Begin(graphic, &map, nullptr, &light)) {
        BeginModel(graphic, fx, FighterShader::kDepthWrite);
        // The heat mask uses this same technique with heatUp as its green, and a value set on the
        // shared effect can carry over, so the shadow pass sets its own zero.
        SetNamedFloat(fx, "g_MulGreen", 0.0f);
        DrawMeshes(graphic, fx, MeshPass::Depth);
        EndModel(graphic);
        graphic->TargetStack().End(graphic);
    }
    if (pushed) light.PopViewport();
    // The viewport is popped from the light's view first; then the earlier view becomes current
    // and sends its own viewport to the device.
    views->current = NextViewSet::Clamp(saved);
    views->Current().SetViewport(graphic);
}

void PlayerModel::DrawHeatupMask(CNextGraphic* graphic, CNextSurface* target) {
    NextShader* fx = SharedShader();
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!fx || !view || !target || !target->surface || !Visible()) return;
    // The camera position is the translation row of the inverted view matrix. The depth range is
    // centred on the distance from there to the model's position, so it follows the model as it
    // moves.
    const m3d::Mat4 inv = m3d::Inverse(view->view);
    const float dx = model->position.x - inv.m[3][0], dy = model->position.y - inv.m[3][1],
                dz = model->position.z - inv.m[3][2];
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const gfx::Viewport vp{0, 0, static_cast<int32_t>(target->width), static_cast<int32_t>(target->height), 0.0f,
                           1.0f};
    const bool pushed = view->PushViewport(vp);
    if (graphic->TargetStack().Begin(graphic, target, nullptr, view)) {
        BeginModel(graphic, fx, FighterShader::kDepthWrite);
        SetNamedFloat(fx, "fNear", dist - kHeatBand);
        SetNamedFloat(fx, "fFar", dist + kHeatBand);
        SetNamedFloat(fx, "g_MulGreen", static_cast<float>(heatUp));
        DrawMeshes(graphic, fx, MeshPass::Depth);
        EndModel(graphic);
        graphic->TargetStack().End(graphic);
    }
    if (pushed) view->PopViewport();
    view->SetViewport(graphic);
}

void PlayerModel::Draw(CNextGraphic* graphic) {
    NextShader* fx = SharedShader();
    if (!graphic || !fx || !Visible()) return;
    // The technique and the parameters below depend on the same paletteOn word; changing it
    // between the two would leave the palette arguments stale.
    BeginModel(graphic, fx, paletteOn ? FighterShader::kPaletteAnime : FighterShader::kSkinnedMesh);
    SetNamedFloat(fx, "bias", kShadowBias);
    float added[4];
    AddedColour(added);
    fx->SetFloatArray(SEMID_ADDCOLOR, added, 4);
    if (paletteOn) {
        // The time advances once per Draw, not per Update, and stands still while the model is
        // hidden. Speed 51 adds 0.2 each time. Subtracting the floor keeps it in 0..1 for negative
        // speeds too: 0.1 - 0.2 = -0.1 becomes 0.9.
        paletteTime += static_cast<float>(paletteSpeed) / 255.0f;
        paletteTime -= std::floor(paletteTime);
        const float args[4] = {paletteTime, static_cast<float>(paletteShift * 16 + 8) / 256.0f,
                               static_cast<float>(paletteRowA), static_cast<float>(paletteRowB)};
        SetNamedFloat4(fx, "g_PaletteArgv", args);
    }
    DrawMeshes(graphic, fx, MeshPass::Main);
    const float zero[4] = {};
    // The effect is shared, so a flash left in the added colour could tint a model drawn later by
    // a pass that does not set it.
    fx->SetFloatArray(SEMID_ADDCOLOR, zero, 4);
    EndModel(graphic);
    // Drawn after EndModel, with the layer stencil already off, so the box is not cut where the
    // other layer drew.
    if (GetBattleState().pushBoxDisplay && owner && !owner->actionFlag.Test(ActionBit::NoPushApart))
        DrawPushBox(graphic);
}

void PlayerModel::DrawPushBox(CNextGraphic* graphic) {
    static constexpr uint32_t kColours[] = {0x4000FF00u, 0x40FF0000u, 0x400000FFu};
    const CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!view || !owner) return;
    const PushBoxExtent box = GetBasePushBox(*owner);
    const m3d::Mat4 world;
    const gfx::Viewport& vp = view->CurrentViewport();
    const m3d::Vec3 a = m3d::Project({box.left, box.bottom, box.z}, vp, view->projection, view->view, world);
    const m3d::Vec3 b = m3d::Project({box.right, box.top, box.z}, vp, view->projection, view->view, world);
    // A corner in the plane of the camera has no finite projection; the box is left out for that
    // frame.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    // Screen y runs downwards, so the projected bottom usually has the larger y. Taking the
    // minimum and maximum gives an ordered rectangle whichever way the camera looks.
    pushSquare_.SetRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    pushSquare_.SetColor(kColours[std::clamp<int32_t>(box.posture, 0, 2)]);
    pushSquare_.Draw(graphic);
}

// Borrows the live skeleton: the current pose is saved, each recorded pose is loaded over it and
// drawn, and the saved pose is written back at the end. poseScratch_ must already have room for
// boneCount_ matrices.
void PlayerModel::DrawAfterImages(CNextGraphic* graphic) {
    NextShader* fx = SharedShader();
    if (!graphic || !fx || !Visible() || afterCount <= 0 || ringSize <= 0 || boneCount_ <= 0) return;
    CopyPose(poseScratch_.data());
    BeginModel(graphic, fx, FighterShader::kAfterImage);
    // Goes from the highest copy down, so copy 1 is drawn last and lands over the others where
    // they overlap.
    for (int32_t k = afterCount; k >= 1; --k) {
        const RingEntry* e = AfterImageEntry(k);
        if (!e || !e->matrices) continue;
        LoadPose(e->matrices);
        float args[4];
        AfterImageArgs(k, args);
        SetNamedFloat4(fx, "g_PaletteArgv", args);
        DrawMeshes(graphic, fx, MeshPass::AfterImage);
    }
    // The live pose, exactly as it was, for whatever reads the bones next.
    LoadPose(poseScratch_.data());
    EndModel(graphic);
}

// --- model manager --------------------------------------------------------------

namespace {

// Visits the players in drawing order and, within a player, the fighter before the companion. The
// layer is stored on the model before f runs because DrawMeshes reads it for the stencil; a model
// drawn outside this loop would use the layer of its last visit.
template <typename F>
void ForEachModel(PlayerModelManager& mm, bool fighterOnly, F&& f) {
    int order[PlayerModelManager::kPlayers];
    int32_t layers[PlayerModelManager::kPlayers];
    mm.DrawOrder(order, layers);
    for (int p : order)
        for (int i = 0; i < (fighterOnly ? 1 : 2); ++i) {
            PlayerModel* m = mm.playerModels[p][i];
            if (!m || !m->Visible()) continue;
            m->layer = layers[p];
            f(m);
        }
}

CNextPostEffect* PostOf(CNextPostEffect* own) {
    if (own) return own;
    CApplication* app = GetApplication();
    return app ? app->GetPostEffect() : nullptr;
}

}  // namespace

// The first loop marks the layers of all models before any colour is drawn. Draw depends on those
// marks: they let the back player's pixels be rejected under the front player even if the back
// player is drawn first.
void PlayerModelManager::Update(CNextGraphic* graphic) {
    ForEachModel(*this, false, [&](PlayerModel* m) { m->Update(graphic); });
    ForEachModel(*this, false, [&](PlayerModel* m) { m->DrawDepth(graphic); });
}

// The order matters: the masks of all models must be complete before the haze reads them, the
// models then cover the haze, the after-images of the fighters blend over both players' models,
// and the edge effect sees the finished picture.
void PlayerModelManager::Draw(CNextGraphic* graphic) {
    ForEachModel(*this, false, [&](PlayerModel* m) { m->DrawHeatupMask(graphic, heatupSurface); });
    CNextPostEffect* post = PostOf(postEffect);
    if (post && heatupSurface) post->DrawHeatup(graphic, heatupSurface, palettePhase);
    ForEachModel(*this, false, [&](PlayerModel* m) { m->Draw(graphic); });
    ForEachModel(*this, true, [&](PlayerModel* m) { m->DrawAfterImages(graphic); });
    if (post && GetBattleState().edgeSwitch) post->DrawEdge(graphic);
}

// --- start-up -------------------------------------------------------------------

namespace {

// Returns 0 when a usable effect exists and -1 otherwise. Without a graphic object the textures
// are skipped, yet the result is still 0 if the effect itself was made.
int LoadFighterModelShared() {
    CApplication* app = GetApplication();
    CNextGraphic* graphic = app ? app->Graphic() : nullptr;
    // A second load keeps what the first built.
    if (!PlayerModel::LoadShared(graphic ? graphic->TexManager() : nullptr) && !PlayerModel::SharedShader()) return -1;
    return 0;
}

void ReleaseFighterModelShared() { PlayerModel::ReleaseShared(); }

}  // namespace

void RegisterFighterModelModules() {
    GetStartupList().Register({StartupPhase::ResidentData, 410, "fighter shader", LoadFighterModelShared,
                               ReleaseFighterModelShared, true});
}
