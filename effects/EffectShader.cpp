/*
 * Builds one effect and its vertex layouts from built-in shader programs, and draws effect scenes
 * and particles with it. The shader, its device, the layouts and the technique handles sit in one
 * State behind S(); Create fills it and Release empties it. Drawing code goes through Ensure,
 * which builds on demand, and SelectTechnique, which sets a technique with its layout. BeginPass
 * and EndPass bracket a scene, while the particle scene's Draw sets its own states and uses
 * EndPass to restore them.
 */
#include "effects/EffectShader.h"

#include <algorithm>
#include <string>

#include "app/Application.h"
#include "app/StartupList.h"
#include "effects/EffectScene.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextMeshVertex.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "engine/ShaderLibrary.h"
#include "platform/gfx.h"

namespace {

// The position of a name is its Technique value: Desc() defines the techniques from this table,
// and Create looks up their handles with the same index. Entry 7 has to stay the additive sparkle
// because kSparkleAdd is 7.
const char* const kTechniqueNames[EffectShader::kTechniqueCount] = {
    "TechEffect2DUV",      "TechEffect3D",         "TechHitEffect", "TechHitEffectUV",
    "TechHitEffectPalette", "TechEffectSkinnedMeshPalette", "TechEffectStandardMeshPalette",
    "TechSparkleEffectAdd", "TechSparkleEffectMul", "TechEffectScreen", "TechEffectBlur"};

// --- vertex programs ---------------------------------------------------------------------------

// --- fragment programs -------------------------------------------------------------------------

constexpr int kPaletteStage = 5;
constexpr int kScreenStage = 6;

// Vertex program text put together at run time. The pass descriptions take c_str() pointers into
// these strings, so the strings have to outlive the description and stay unchanged; the local
// static in Src() sees to that.
struct Sources {
    std::string skinned[4];
    std::string fixed;
    Sources() {
        for (int b = 0; b < 4; ++b) NextMeshAppendVertexProgram(skinned[b], b + 1);
        NextMeshAppendVertexProgram(fixed, 0);
    }
};

const Sources& Src() {
    static const Sources s;
    return s;
}

// The states and diffuse sampler that the passes share. A clamped U forces V to clamp too, so
// addressV counts just when U is not Clamp: Clamp alone gives Clamp/Clamp, Wrap with Clamp gives
// Wrap/Clamp.
NextEffectPassDesc Pass(const char* vs, const char* fs, gfx::Address address = gfx::Address::Wrap,
                        gfx::Address addressV = gfx::Address::Wrap) {
    using gfx::Filter;
    NextEffectPassDesc p;
    p.name = "P0";
    p.vertexShader = vs;
    p.fragmentShader = fs;
    p.states = {{gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}, {gfx::RS::Lighting, 0},
                {gfx::RS::AlphaBlendEnable, 1}};
    p.samplers.push_back({"DiffuseSampler", "g_DiffuseTex", 0, Filter::Linear, Filter::Linear, Filter::None, address,
                          address == gfx::Address::Clamp ? address : addressV});
    return p;
}

NextEffectPassDesc PalettePass(const char* vs) {
    NextEffectPassDesc p = Pass(vs, glsl::effect::kPaletteFS);
    // Point filters return single entries of the palette texture; linear ones would mix
    // neighbouring entries into colours that the palette does not hold.
    p.samplers.push_back({"PaletteSampler", "g_PalletTex", kPaletteStage, gfx::Filter::Point, gfx::Filter::Point,
                          gfx::Filter::None, gfx::Address::Wrap, gfx::Address::Clamp});
    return p;
}

// Keeps the states and both samplers of PalettePass but has no program pair of its own. Four
// variants replace it, in the order of skinned[], made for 1 to 4, and variantParam names a
// parameter that Desc() declares.
NextEffectPassDesc SkinnedPalettePass() {
    const Sources& s = Src();
    NextEffectPassDesc p = PalettePass(nullptr);
    p.vertexShader = nullptr;
    p.fragmentShader = nullptr;
    for (const std::string& vs : s.skinned) p.variants.emplace_back(vs.c_str(), glsl::effect::kPaletteFS);
    p.variantParam = "CurNumBones";
    return p;
}

NextEffectPassDesc ScreenPass(const char* vs, const char* fs) {
    NextEffectPassDesc p = Pass(vs, fs, gfx::Address::Clamp);
    p.samplers.push_back({"ScreenSampler", "g_ScreenTex", kScreenStage, gfx::Filter::Linear, gfx::Filter::Linear,
                          gfx::Filter::None, gfx::Address::Clamp, gfx::Address::Clamp});
    return p;
}

NextEffectPassDesc Named(NextEffectPassDesc p, const char* name) {
    p.name = name;
    return p;
}

const NextEffectDesc& Desc() {
    static const NextEffectDesc desc = [] {
        using T = NextParamType;
        NextEffectDesc d;
        d.params = NextSharedEffectDesc().params;
        d.params.push_back({"g_AddColor", "SEMID_ADDCOLOR", T::Float4, 1, false, {}});
        d.params.push_back({"g_MulColor", "SEMID_MULCOLOR", T::Float4, 1, false, {1, 1, 1, 1}});
        d.params.push_back({"g_DiffuseTex", "SEMID_TEX_DIFFUSE", T::Texture, 1, false, {}});
        d.params.push_back({"g_PalletTex", "SEMID_TEX_STAGE5", T::Texture, 1, false, {}});
        d.params.push_back({"g_ScreenTex", "SEMID_TEX_STAGE6", T::Texture, 1, false, {}});
        d.params.push_back({"g_PaletteAnime", "SEMID_ARGV4", T::Float4, 1, false, {}});
        // Filled by EffectParticleScene::Draw: element 0 is the view's aspect, 1 the pass number
        // and 2 to 17 the projection matrix, so 1 + 1 + 16 = 18 floats.
        d.params.push_back({"mAspect", "SEMID_ARGV1", T::Float, 18, false, {}});
        d.params.push_back({"g_LineNova", "SEMID_ARGV2", T::Float4, 1, false, {}});
        d.params.push_back({"CurNumBones", "SEMID_BONE_NUM", T::Int, 1, false, {}});
        d.params.push_back({"g_MaterialDiffuse", "SEMID_MATERIAL_DIFFUSE", T::Float4, 1, false, {1, 1, 1, 1}});
        d.params.push_back({"g_MaterialAmbient", "SEMID_MATERIAL_AMBIENT", T::Float4, 1, false, {}});
        const Sources& s = Src();
        namespace sh = glsl::effect;
        d.techniques = {
            {kTechniqueNames[0], {Pass(sh::kScreenVS, sh::kColourFS, gfx::Address::Clamp)}},
            {kTechniqueNames[1], {Pass(sh::kWorldVS, sh::kColourFS)}},
            // The sparks' streaks and quads: wrapped along U, clamped across.
            {kTechniqueNames[2], {Pass(sh::kWorldVS, sh::kColourFS, gfx::Address::Wrap, gfx::Address::Clamp)}},
            {kTechniqueNames[3], {Pass(sh::kWorldUvVS, sh::kColourFS)}},
            {kTechniqueNames[4], {PalettePass(sh::kWorldVS)}},
            {kTechniqueNames[5], {SkinnedPalettePass()}},
            {kTechniqueNames[6], {PalettePass(s.fixed.c_str())}},
            {kTechniqueNames[7],
             {Pass(sh::kBillboardVS, sh::kColourFS, gfx::Address::Clamp),
              Named(Pass(sh::kBillboardVS, sh::kSparkleAddFS1, gfx::Address::Clamp), "P1")}},
            {kTechniqueNames[8],
             {Pass(sh::kBillboardVS, sh::kSparkleMulFS0, gfx::Address::Clamp),
              Named(Pass(sh::kBillboardVS, sh::kSparkleMulFS1, gfx::Address::Clamp), "P1")}},
            {kTechniqueNames[9], {ScreenPass(sh::kRefractVS, sh::kRefractFS)}},
            {kTechniqueNames[10], {ScreenPass(sh::kBlurVS, sh::kBlurFS)}},
        };
        return d;
    }();
    return desc;
}

// Create sets device after its checks, so a non-null device means that the shader and the three
// layouts were all made on it.
struct State {
    NextShader* shader = nullptr;
    gfx::Device* device = nullptr;
    gfx::VertexDecl* decls[EffectShader::kDeclCount] = {};
    NextTechniqueHandle techniques[EffectShader::kTechniqueCount] = {};
};

State& S() {
    static State s;
    return s;
}

// A shader that failed to build on this device is not tried again each
// frame: only another device retries.
gfx::Device* g_failedOn = nullptr;

// Runs when a device goes away. The failure mark is cleared because a later device could get the
// same address and would then be refused untried. Null is turned away first, as it would equal the
// device of an empty State.
void ReleaseWithDevice(gfx::Device* device) {
    if (!device) return;
    if (g_failedOn == device) g_failedOn = nullptr;
    if (S().device == device) EffectShader::Release();
}

gfx::Device* DeviceOf(CNextGraphic* g) { return g ? g->Device() : nullptr; }

}  // namespace

// Starts from an empty State, and a false return leaves it empty. The device must be the one
// NextShader works with, since the effect is built through NextShader but the layouts directly on
// d.
bool EffectShader::Create(CNextGraphic* graphic) {
    Release();
    gfx::Device* d = DeviceOf(graphic);
    if (!d || NextShader::Device() != d) return false;
    State& s = S();
    using gfx::DeclType;
    using gfx::DeclUsage;
    using gfx::StreamElement;
    const gfx::VertexElement screen[] = {StreamElement(0, DeclType::Float4, DeclUsage::PositionT),
                                         StreamElement(16, DeclType::Color, DeclUsage::Color),
                                         StreamElement(20, DeclType::Float2, DeclUsage::TexCoord), gfx::kDeclEnd};
    const gfx::VertexElement world[] = {StreamElement(0, DeclType::Float3, DeclUsage::Position),
                                        StreamElement(12, DeclType::Color, DeclUsage::Color),
                                        StreamElement(16, DeclType::Float2, DeclUsage::TexCoord), gfx::kDeclEnd};
    // Draw passes sizeof(BillboardVertex) as the stride and copies such vertices unchanged, so
    // that struct has to keep these offsets: 12 + 4 + 8 + 8 + 4 = 36 bytes.
    const gfx::VertexElement billboard[] = {StreamElement(0, DeclType::Float3, DeclUsage::Position),
                                            StreamElement(12, DeclType::Color, DeclUsage::Color),
                                            StreamElement(16, DeclType::Float2, DeclUsage::TexCoord),
                                            StreamElement(24, DeclType::Float2, DeclUsage::TexCoord, 1),
                                            StreamElement(32, DeclType::Float1, DeclUsage::BlendWeight),
                                            gfx::kDeclEnd};
    s.decls[kScreenDecl] = d->CreateVertexDecl(screen);
    s.decls[kWorldDecl] = d->CreateVertexDecl(world);
    s.decls[kBillboardDecl] = d->CreateVertexDecl(billboard);
    s.shader = NextShader::MakeFromMemory(Desc(), "The shared effect shader's");
    // The layouts are already stored in the State here, so Release can free those that were made
    // when another one or the shader failed.
    if (!s.shader || !s.decls[0] || !s.decls[1] || !s.decls[2]) {
        Release();
        return false;
    }
    s.device = d;
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    for (int32_t i = 0; i < kTechniqueCount; ++i) {
        // A missing technique is logged and leaves a null handle but does not fail Create;
        // SelectTechnique then refuses that index alone.
        s.techniques[i] = s.shader->Effect()->GetTechniqueByName(kTechniqueNames[i]);
        if (!s.techniques[i]) NextDebug::Printf("EffectShader: no technique \"%s\"\n", kTechniqueNames[i]);
    }
    return true;
}

// Works on an empty or partly filled State, since deleting null does nothing and null layouts are
// skipped. The fresh State also drops the technique handles, which belonged to the deleted effect.
void EffectShader::Release() {
    State& s = S();
    delete s.shader;
    for (gfx::VertexDecl*& d : s.decls) {
        if (d) d->Release();
        d = nullptr;
    }
    s = State{};
}

bool EffectShader::IsReady() { return S().shader && S().shader->Effect(); }

// The first test is the usual path. A NextShader device that differs is not recorded as a failure,
// so the next call looks again; a failed Create is recorded, and the hook clears that mark with
// the device. The start-up entry calls Create directly, so after a failure there one more try is
// made here.
bool EffectShader::Ensure(CNextGraphic* graphic) {
    gfx::Device* d = DeviceOf(graphic);
    if (!d) return false;
    State& s = S();
    if (s.shader && s.shader->Effect() && s.device == d) return true;
    if (g_failedOn == d || NextShader::Device() != d) return false;
    if (Create(graphic)) return true;
    g_failedOn = d;
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    return false;
}
NextShader* EffectShader::Shader() { return S().shader; }

const char* EffectShader::TechniqueName(int32_t index) {
    return index >= 0 && index < kTechniqueCount ? kTechniqueNames[index] : "";
}

int32_t EffectShader::DeclarationOf(int32_t index) {
    if (index < 0 || index >= kTechniqueCount) return -1;
    if (index == k2DUV) return kScreenDecl;
    if (index == kSparkleAdd || index == kSparkleMul) return kBillboardDecl;
    return kWorldDecl;
}

gfx::VertexDecl* EffectShader::Decl(int32_t declaration) {
    return declaration >= 0 && declaration < kDeclCount ? S().decls[declaration] : nullptr;
}

NextTechniqueHandle EffectShader::TechniqueHandle(int32_t index) {
    return index >= 0 && index < kTechniqueCount ? S().techniques[index] : nullptr;
}

EffectShader::Counters& EffectShader::Stats() {
    static Counters c;
    return c;
}

bool EffectShader::SelectTechnique(int32_t index, CNextGraphic* graphic) {
    if (!Ensure(graphic)) return false;
    State& s = S();
    gfx::Device* d = DeviceOf(graphic);
    // These tests come before the first change, so a refused index leaves the current technique
    // and layout in place, and DeclarationOf cannot hand -1 to the array below.
    if (!s.shader || !d || index < 0 || index >= kTechniqueCount || !s.techniques[index]) return false;
    s.shader->SetTechnique(s.techniques[index]);
    d->SetVertexDecl(s.decls[DeclarationOf(index)]);
    return true;
}

m3d::Mat4 EffectShader::CurrentViewProjection(CNextGraphic* graphic) {
    NextViewSet* views = graphic ? graphic->Views() : nullptr;
    if (!views) return m3d::Mat4::Identity();
    return views->views[NextViewSet::Clamp(views->current)].viewProjection;
}

bool EffectShader::BeginPass(const EffectScene& scene, const m3d::Mat4* world, CNextGraphic* graphic) {
    if (!Ensure(graphic)) return false;
    State& s = S();
    gfx::Device* d = DeviceOf(graphic);
    if (!s.shader || !d) return false;
    NextRender::SetBlendMode(d, std::clamp(scene.blend, 0, 6));
    if (!SelectTechnique(scene.technique, graphic)) return false;
    const m3d::Mat4 vp = CurrentViewProjection(graphic);
    const m3d::Mat4 wvp = world ? *world * vp : vp;
    d->SetRenderState(gfx::RS::ZEnable, scene.zEnable ? 1 : 0);
    d->SetRenderState(gfx::RS::ZWriteEnable, scene.zWrite ? 1 : 0);
    d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None));
    s.shader->SetFloatArray(SEMID_ADDCOLOR, scene.add, 4);
    s.shader->SetFloatArray(SEMID_MULCOLOR, scene.mul, 4);
    s.shader->SetTexture(SEMID_TEX_DIFFUSE, scene.texture ? scene.texture->GetTexture() : nullptr);
    s.shader->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, wvp);
    return true;
}

void EffectShader::EndPass(CNextGraphic* graphic) {
    State& s = S();
    gfx::Device* d = DeviceOf(graphic);
    if (!d) return;
    d->SetRenderState(gfx::RS::ZEnable, 1);
    d->SetRenderState(gfx::RS::ZWriteEnable, 1);
    d->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None));
    if (s.shader) {
        // The effect is shared, so neutral colours are put back for a user that sets none: texture
        // x 1 + 0.
        const float add[4] = {0, 0, 0, 0}, mul[4] = {1, 1, 1, 1};
        s.shader->SetFloatArray(SEMID_ADDCOLOR, add, 4);
        s.shader->SetFloatArray(SEMID_MULCOLOR, mul, 4);
    }
    NextRender::ResetBlendMode(d);
}

// --- the particle scene's draw ---------------------------------------------------------------

namespace {

// The quads expanded to a triangle list; it grows to the largest scene
// drawn and stays, so drawing allocates nothing after the first frames.
std::vector<BillboardVertex>& Scratch() {
    static std::vector<BillboardVertex> v;
    return v;
}

}  // namespace

void EffectParticleScene::Draw(CNextGraphic* graphic) {
    const int32_t n = std::min<int32_t>(quadCount, int32_t(quads_.size()));
    gfx::Device* d = DeviceOf(graphic);
    if (!texture || !texture->GetTexture() || n <= 0 || !visible || !d || !EffectShader::Ensure(graphic)) return;
    NextShader* fx = EffectShader::Shader();
    NextRender::SetBlendMode(d, std::clamp(blend, 0, 6));
    d->SetRenderState(gfx::RS::ZEnable, zEnable ? 1 : 0);
    d->SetRenderState(gfx::RS::ZWriteEnable, zWrite ? 1 : 0);
    if (!EffectShader::SelectTechnique(additive ? EffectShader::kSparkleAdd : EffectShader::kSparkleMul, graphic))
        return;
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, world * EffectShader::CurrentViewProjection(graphic));
    float aspect[18] = {};
    NextViewSet* views = graphic->Views();
    const CNextView* view = views ? &views->views[NextViewSet::Clamp(views->current)] : nullptr;
    aspect[0] = view ? view->aspect : 1.0f;
    // A set passFlag picks P0 of the sparkle technique and a clear one P1. The programs get the
    // same number through aspect[1].
    const uint32_t pass = passFlag ? 0 : 1;
    aspect[1] = float(pass);
    const m3d::Mat4 proj = view ? view->projection : m3d::Mat4::Identity();
    std::copy(proj.Data(), proj.Data() + 16, aspect + 2);
    fx->SetFloatArray(SEMID_ARGV1, aspect, 18);
    fx->SetTexture(SEMID_TEX_DIFFUSE, texture->GetTexture());
    fx->SetFloatArray(SEMID_MULCOLOR, mul, 4);
    fx->SetFloatArray(SEMID_ADDCOLOR, add, 4);
    std::vector<BillboardVertex>& v = Scratch();
    // Grown but not shrunk, so v can be longer than this scene needs; the draw call below
    // therefore counts from n and not from v.size().
    if (v.size() < size_t(n) * 6) v.resize(size_t(n) * 6);
    for (size_t i = 0; i < size_t(n) * 6; ++i) {
        // The draw call below takes no index list, so the indices are resolved here. Each one
        // names a quad and a corner: 6 is quad 1, corner 2. indices_ has to hold n * 6 entries,
        // all below quads_.size() * 4.
        const uint16_t k = indices_[i];
        v[i] = quads_[k / 4].v[k % 4];
    }
    uint32_t passes = 0;
    fx->Begin(&passes);
    // Holds the pass to the last one reported: with a single pass, 1 becomes 0. The inner test
    // keeps 0 - 1 from wrapping to a huge unsigned number when no pass is reported.
    if (fx->BeginPass(std::min(pass, passes ? passes - 1 : 0)) == 0) {
        d->DrawPrimitiveUP(gfx::Primitive::TriangleList, uint32_t(n) * 2, v.data(), sizeof(BillboardVertex));
        fx->EndPass();
        ++EffectShader::Stats().draws;
        EffectShader::Stats().triangles += uint64_t(n) * 2;
    }
    fx->End();
    NextRender::ResetBlendMode(d);
    EffectShader::EndPass(graphic);
}

// --- start-up ---------------------------------------------------------------------------------

namespace {

int CreateEffectShader() {
    // Without a device (headless runs) there is nothing to draw with: the
    // scenes then draw nothing, and the game goes on.
    EffectShader::Create(GetGraphic());
    // Start-up gets 0 whether or not the shader was made; Ensure can still make it at the first
    // draw.
    return 0;
}

}  // namespace

void RegisterEffectShaderModule() {
    GetStartupList().Register(
        {StartupPhase::ResidentData, 1220, "effect shader", CreateEffectShader, EffectShader::Release});
}
