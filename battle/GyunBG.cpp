/*
 * Draws a scrolling background layer as a scene node owned by an effect task. LoadShared builds
 * one model and one shader for all nodes and has to run before an effect is applied, since
 * OnApplied copies the model into its node at that moment. From then on StepEffect sets the node's
 * fade, tilt, mirroring and texture offsets, and Draw reads them when the scene reaches the node.
 * The shared data is dropped when its graphics device is released.
 */
#include "battle/GyunBG.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "actor/EffectEvent.h"
#include "app/Application.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextMesh.h"
#include "engine/NextShader.h"
#include "engine/NextView.h"
#include "engine/ShaderLibrary.h"
#include "platform/gfx.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The layer is seen by a fixed eye this far in front of the origin; Draw borrows just the
// projection from the current view.
constexpr float kViewDepth = -10.0f;

const NextEffectDesc& GyunDesc() {
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        d.params = {
            {"view_proj_matrix", "SEMID_MAT_VIEWPROJECTION", NextParamType::Float4x4, 1, false, {}},
            {"g_Vertical", "SEMID_ARGV1", NextParamType::Float, 1, false, {}},
            {"g_UV1", "SEMID_ARGV2", NextParamType::Float2, 1, false, {}},
            {"g_UV2", "SEMID_ARGV3", NextParamType::Float2, 1, false, {}},
            {"g_UV3", "SEMID_ARGV4", NextParamType::Float2, 1, false, {}},
            {"g_Alpha", "SEMID_ALPHA", NextParamType::Float, 1, false, {1.0f}},
            {"BaseTex", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}},
            {"LineTex", "SEMID_TEX_SPECULAR", NextParamType::Texture, 1, false, {}},
            {"GradeTex", "SEMID_TEX_SHADE", NextParamType::Texture, 1, false, {}},
        };
        NextEffectPassDesc p;
        p.name = "Pass0";
        p.vertexShader = glsl::gyun::kGyunVS;
        p.fragmentShader = glsl::gyun::kGyunFS;
        // Culling must stay off: StepEffect mirrors the model with negative scales, which reverses
        // the winding of its triangles.
        p.states = {{gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)},
                    {gfx::RS::Lighting, 0},
                    {gfx::RS::ZEnable, 0},
                    {gfx::RS::ZWriteEnable, 0},
                    {gfx::RS::AlphaBlendEnable, 1},
                    {gfx::RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha)},
                    {gfx::RS::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha)}};
        const auto sampler = [](const char* name, const char* param, int unit, gfx::Address a) {
            return NextEffectSamplerDesc{name, param, unit, gfx::Filter::Linear, gfx::Filter::Linear,
                                         gfx::Filter::None, a, a};
        };
        p.samplers = {sampler("BaseSampler", "BaseTex", 0, gfx::Address::Clamp),
                      sampler("LineSampler", "LineTex", 1, gfx::Address::Wrap),
                      sampler("GradeSampler", "GradeTex", 2, gfx::Address::Clamp)};
        d.techniques = {{"GyunBG", {p}}};
        return d;
    }();
    return desc;
}

struct Shared {
    std::unique_ptr<CNextAffModelManager> model;
    std::unique_ptr<NextShader> shader;
    NextTechniqueHandle technique = nullptr;
    gfx::Device* device = nullptr;  // of the model and the effect
};
Shared& S() {
    static Shared s;
    return s;
}

void FreeSharedWithDevice(gfx::Device* device) {
    // The device check keeps the release of some other device from dropping data that is still in
    // use.
    if (device && S().device == device) GyunBG::FreeShared();
}

bool MakeShader() {
    Shared& s = S();
    if (s.shader && s.shader->Effect()) return true;
    auto shader = std::make_unique<NextShader>();
    if (shader->CreateFromMemory(GyunDesc()) != 0 || !shader->Effect()) {
        NextDebug::Printf("GyunBG: the effect could not be made\n");
        return false;
    }
    // The technique handle comes from this shader's effect, so the two are replaced and cleared
    // together.
    s.technique = shader->Effect()->GetTechniqueByName("GyunBG");
    s.shader = std::move(shader);
    return true;
}

// Brings an angle into -pi up to, but not including, pi; 1.5 pi becomes -0.5 pi. fmod keeps the
// sign of its input, so negative results need one more turn added.
float WrapPi(float a) {
    if (!std::isfinite(a)) return 0.0f;
    a = std::fmod(a + kPi, 2.0f * kPi);
    if (a < 0.0f) a += 2.0f * kPi;
    return a - kPi;
}

float Wrap01(float v) {
    v -= std::floor(v);
    // A tiny negative input can round up to exactly 1 after the subtraction; it becomes 0 to stay
    // below 1.
    return v >= 1.0f ? 0.0f : v;
}

}  // namespace

// --- the node ---------------------------------------------------------------------

int GyunBG::LoadShared() {
    NextFile::RequestSetDirectory("data/common/gyunbg");
    NextBuffer buffer;
    const NextRequestHandle read = NextFile::RequestRead("gyunbg.nxb", &buffer);
    NextFile::RequestResetDirectory();
    NextFile::WaitIdle();
    // A failed read passes null, and the shader is still made. The result reports on the shader
    // alone; HasModel tells whether the mesh was built.
    const bool ok = LoadShared(GetGraphic(), read && NextFile::GetRequestResult(read) == 0 ? buffer.data : nullptr,
                               buffer.data ? static_cast<size_t>(buffer.size) : 0);
    NextBuffer::Free(&buffer);
    return ok ? 0 : -1;
}

bool GyunBG::LoadShared(CNextGraphic* graphic, const uint8_t* nxb, size_t size) {
    FreeShared();
    Shared& s = S();
    s.device = graphic && graphic->Device() ? graphic->Device() : NextShader::Device();
    gfx::AddDeviceReleaseHook(FreeSharedWithDevice);
    if (nxb && size > 0) {
        auto model = std::make_unique<CNextAffModelManager>();
        if (model->CreateFromNxb(graphic, 0, nxb, size) == 0 && model->MeshCount() > 0) s.model = std::move(model);
        else NextDebug::Printf("GyunBG: gyunbg.nxb could not be built\n");
    }
    return MakeShader();
}

void GyunBG::FreeShared() {
    Shared& s = S();
    s.model.reset();
    s.shader.reset();
    s.technique = nullptr;
    s.device = nullptr;
}

bool GyunBG::HasModel() { return S().model != nullptr; }

GyunBG::~GyunBG() { Detach(); }

bool GyunBG::TakeModel() {
    // Cleared first, so that a failure on the way leaves a node that Draw skips.
    hasModel_ = false;
    Shared& s = S();
    if (!s.model) return false;
    model_.Release();
    hasModel_ = s.model->CopyFrom(&model_) == 1;
    return hasModel_;
}

m3d::Mat4 GyunBG::WorldMatrix() const {
    // The leftmost matrix applies first: scale, then tilt about x, then y, then move. Draw
    // continues the chain with view and projection.
    return m3d::Scaling(scale.x, scale.y, scale.z) * m3d::RotationX(rotation.x) * m3d::RotationY(rotation.y) *
           m3d::Translation(position.x, position.y, position.z);
}

void GyunBG::Draw(CNextGraphic* graphic) {
    drawn = 0;
    Shared& s = S();
    // The negated alpha test skips a fully faded node and a NaN alpha alike.
    if (!graphic || !graphic->Device() || !hasModel_ || !s.shader || !s.technique || !(alpha > 0.0f)) return;
    if (!graphic->CurrentView()) return;
    const CNextView& current = *graphic->CurrentView();
    const m3d::Mat4 view = m3d::LookAtLH({0, 0, kViewDepth}, {0, 0, 0}, {0, 1, 0});
    const m3d::Mat4 viewProj = WorldMatrix() * view * current.projection;
    NextShader* fx = s.shader.get();
    fx->SetTechnique(s.technique);
    fx->SetMatrix(SEMID_MAT_VIEWPROJECTION, viewProj);
    fx->SetFloat(SEMID_ARGV1, vertical ? 1.0f : 0.0f);
    fx->SetFloatArray(SEMID_ARGV2, uv[0], 2);
    fx->SetFloatArray(SEMID_ARGV3, uv[1], 2);
    fx->SetFloat(SEMID_ALPHA, alpha);
    uint32_t passes = 0;
    fx->Begin(&passes);
    for (int32_t i = 0; i < model_.MeshCount(); ++i) {
        const CNextAffMesh* mesh = model_.Mesh(i);
        if (!mesh || !mesh->data || !mesh->display) continue;
        drawn += mesh->data->DrawAll(graphic, mesh->materials, fx, false, 0);
    }
    fx->End();
    gfx::Device* d = graphic->Device();
    // The pass turns depth off and blending on, so both are put back for whatever is drawn next.
    // These are fixed values, not the ones found on entry.
    d->SetRenderState(gfx::RS::ZEnable, 1);
    d->SetRenderState(gfx::RS::ZWriteEnable, 1);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, 0);
    // The clamp matters because a negative count would turn into a huge unsigned number.
    CNextAffMesh::Counters().primitives += static_cast<uint64_t>(std::max(0, drawn));
}

// --- the effect -------------------------------------------------------------------

void RegisterSpeedLineBackground() { CommonKeyChain2D().Bind2D(ActionKey{"58"}, &GyunGyunEX::Create); }

EffectTask* GyunGyunEX::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) GyunGyunEX(m, s, p);
}

GyunGyunEX::~GyunGyunEX() {
    // The node is a member of this task, so it leaves the scene list before its memory goes away.
    node_.SetEnabled(false);
    node_.Detach();
}

void GyunGyunEX::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid()) return;
    node_.TakeModel();
    sideFlag_ = e.facing != 0 ? 1 : 0;
    grow_ = 1.0f;
    counter_ = 0;
    // Starts invisible, so nothing flashes up before the first StepEffect sets the fade.
    node_.alpha = 0.0f;
    // An effect applied again refreshes its model and fade but must not enter the list twice.
    // Without a scene the flag stays clear, and a later call can still insert the node.
    if (CNextScene* list = GetScene(); list && !inserted_) {
        list->InsertByPriority(&node_, TaskPriority(4));
        inserted_ = true;
    }
    node_.SetEnabled(true);
}

void GyunGyunEX::StepEffect() {
    if (IsFadingIn()) {
        const float r = GetFadeInRate();
        // Squaring makes the layer come in gently: halfway through the fade its alpha is 0.25.
        node_.alpha = r * r;
    } else if (IsFadingOut()) {
        const float r = GetFadeOutRate();
        node_.alpha = r * r;
    } else {
        node_.alpha = 1.0f;
    }
    if (grow_ < 3.0f) grow_ *= 1.06f;
    if (counter_ < 30) ++counter_;
    const CNextGraphic* g = GetEffectGraphic();
    const CNextView* view = g ? g->CurrentView() : nullptr;
    const float sign = sideFlag_ ? 1.0f : -1.0f;
    if (GetSubId() != 0) {
        node_.vertical = 1;
        // A small pitch is exaggerated tenfold and capped at 45 degrees: 0.05 gives 0.5 radians,
        // while 0.1 already hits the cap. Wrapping comes first, or an angle just under a full turn
        // would count as a large tilt.
        const float tilt = std::clamp(WrapPi(view ? view->pitch : 0.0f) * 10.0f, -kPi / 4, kPi / 4);
        node_.rotation = {tilt, 0, 0};
        node_.scale = {2.0f * sign, -1.0f, 1.0f};
    } else {
        node_.vertical = 0;
        const float tilt = std::clamp(WrapPi(view ? view->yaw : 0.0f) * -10.0f, -kPi / 4, kPi / 4);
        node_.rotation = {0, tilt, 0};
        // The side flag mirrors the layer left to right through the sign of x.
        node_.scale = {2.0f * sign, 1.0f, 1.0f};
    }
    node_.phase += node_.speed * 0.005f;
    if (node_.phase > 1.0f) node_.phase -= 1.0f;
    // Texture offset per step: the three layers repeat after about 500, 80 and 200 steps. Wrapping
    // keeps the values small, so a long effect loses no precision.
    static constexpr float kRates[3] = {0.002f, 0.0125f, 0.005f};
    for (int i = 0; i < 3; ++i) node_.uv[i][0] = Wrap01(node_.uv[i][0] + kRates[i]);
    node_.position = {0, 0, 0};
}
