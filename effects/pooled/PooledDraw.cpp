#include "effects/pooled/PooledDraw.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/NextDebug.h"
#include "engine/NextEffect.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"

namespace pooled {

DrawStats& Stats() {
    static DrawStats stats;
    return stats;
}

float Rand() {
    IncrementRandomDrawCounter();
    return float(RandomReal());
}

uint32_t ColourByte(float c) {
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return uint32_t(c * 255.0f + 0.5f);
}

uint32_t PackArgb(float r, float g, float b, float a) {
    return (ColourByte(a) << 24) | (ColourByte(r) << 16) | (ColourByte(g) << 8) | ColourByte(b);
}

namespace {

// Quads: the centre goes to view space, the corner is added there.
const char* const kQuadVS = R"(
uniform mat4 g_WorldView;
uniform mat4 g_Proj;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
layout(location = 7) in vec2 aCorner;
out vec4 vColor;
out vec2 vUV;
void main() {
    vec4 v = vec4(aPos.xyz, 1.0) * g_WorldView;
    v.xy += aCorner;
    gl_Position = v * g_Proj;
    vColor = aColor;
    vUV = aUV;
}
)";

const char* const kRibbonVS = R"(
uniform mat4 g_WorldView;
uniform mat4 g_Proj;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = (vec4(aPos.xyz, 1.0) * g_WorldView) * g_Proj;
    vColor = aColor;
    vUV = aUV;
}
)";

const char* const kFS = R"(
uniform sampler2D DiffuseSampler;
uniform vec4 g_AddColor;
uniform vec4 g_MulColor;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 t = texture(DiffuseSampler, vUV) * vColor;
    oColor = KD_EPILOGUE(vec4(t.rgb * g_MulColor.rgb + g_AddColor.rgb, t.a * g_MulColor.a));
}
)";

NextEffectPassDesc Pass(const char* vs) {
    NextEffectPassDesc p;
    p.name = "P0";
    p.vertexShader = vs;
    p.fragmentShader = kFS;
    p.states = {{gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}, {gfx::RS::Lighting, 0}};
    p.samplers.push_back({"DiffuseSampler", "g_DiffuseTex", 0, gfx::Filter::Linear, gfx::Filter::Linear,
                          gfx::Filter::None, gfx::Address::Wrap, gfx::Address::Wrap});
    return p;
}

const NextEffectDesc& Desc() {
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        using T = NextParamType;
        d.params = {{"g_WorldView", "", T::Float4x4, 1, false, {}}, {"g_Proj", "", T::Float4x4, 1, false, {}},
                    {"g_AddColor", "", T::Float4, 1, false, {}},     {"g_MulColor", "", T::Float4, 1, false, {1, 1, 1, 1}},
                    {"g_DiffuseTex", "", T::Texture, 1, false, {}}};
        d.techniques = {{"TechPooledQuads", {Pass(kQuadVS)}}, {"TechPooledRibbon", {Pass(kRibbonVS)}}};
        return d;
    }();
    return desc;
}

struct Gpu {
    NextShader* shader = nullptr;
    gfx::Device* device = nullptr;
    gfx::VertexDecl* quadDecl = nullptr;
    gfx::VertexDecl* ribbonDecl = nullptr;
    NextTechniqueHandle quads = nullptr, ribbon = nullptr;
    NextParamHandle worldView = nullptr, proj = nullptr, add = nullptr, mul = nullptr, diffuse = nullptr;
    bool failed = false;
};

Gpu& TheGpu() {
    static Gpu gpu;
    return gpu;
}

bool Ready(gfx::Device* d) {
    Gpu& gpu = TheGpu();
    if (!d) return false;
    if (gpu.shader && gpu.device == d) return true;
    if (gpu.device && gpu.device != d) ReleasePrograms();
    if (gpu.failed || NextShader::Device() != d) return false;
    NextShader* shader = NextShader::MakeFromMemory(Desc(), "pooled particle");
    if (!shader) {
        gpu.failed = true;
        return false;
    }
    NextEffect* fx = shader->Effect();
    gpu.shader = shader;
    gpu.device = d;
    gpu.quads = fx->GetTechniqueByName("TechPooledQuads");
    gpu.ribbon = fx->GetTechniqueByName("TechPooledRibbon");
    gpu.worldView = fx->GetParameterByName("g_WorldView");
    gpu.proj = fx->GetParameterByName("g_Proj");
    gpu.add = fx->GetParameterByName("g_AddColor");
    gpu.mul = fx->GetParameterByName("g_MulColor");
    gpu.diffuse = fx->GetParameterByName("g_DiffuseTex");
    using gfx::DeclType;
    using gfx::DeclUsage;
    using gfx::StreamElement;
    const gfx::VertexElement quad[] = {StreamElement(0, DeclType::Float3, DeclUsage::Position),
                                       StreamElement(12, DeclType::Color, DeclUsage::Color),
                                       StreamElement(16, DeclType::Float2, DeclUsage::TexCoord),
                                       StreamElement(24, DeclType::Float2, DeclUsage::TexCoord, 1), gfx::kDeclEnd};
    const gfx::VertexElement ribbon[] = {StreamElement(0, DeclType::Float3, DeclUsage::Position),
                                         StreamElement(12, DeclType::Color, DeclUsage::Color),
                                         StreamElement(16, DeclType::Float2, DeclUsage::TexCoord), gfx::kDeclEnd};
    gpu.quadDecl = d->CreateVertexDecl(quad);
    gpu.ribbonDecl = d->CreateVertexDecl(ribbon);
    return gpu.quadDecl && gpu.ribbonDecl;
}

// The expanded triangle lists; they grow to the largest scene drawn and
// stay, so drawing allocates nothing after the first frames.
std::vector<BillboardVertex>& QuadScratch() {
    static std::vector<BillboardVertex> v;
    return v;
}
std::vector<RibbonVertex>& RibbonScratch() {
    static std::vector<RibbonVertex> v;
    return v;
}

bool Begin(CNextGraphic* graphic, EffectScene& scene, const m3d::Mat4& world, bool quads) {
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (!scene.texture || !scene.texture->GetTexture() || !Ready(d)) return false;
    Gpu& gpu = TheGpu();
    CNextView* view = graphic->CurrentView();
    const m3d::Mat4 worldView = view ? world * view->view : world;
    const m3d::Mat4 proj = view ? view->projection : m3d::Mat4::Identity();
    d->SetRenderState(gfx::RS::ZEnable, scene.zEnable ? 1 : 0);
    d->SetRenderState(gfx::RS::ZWriteEnable, scene.zWrite ? 1 : 0);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, 1);
    NextRender::SetBlendMode(d, std::clamp(scene.blend, 0, 6));
    NextEffect* fx = gpu.shader->Effect();
    fx->SetTechnique(quads ? gpu.quads : gpu.ribbon);
    fx->SetMatrix(gpu.worldView, worldView.Data());
    fx->SetMatrix(gpu.proj, proj.Data());
    fx->SetFloatArray(gpu.add, scene.add, 4);
    fx->SetFloatArray(gpu.mul, scene.mul, 4);
    fx->SetTexture(gpu.diffuse, scene.texture->GetTexture());
    fx->Begin();
    fx->BeginPass(0);
    d->SetVertexDecl(quads ? gpu.quadDecl : gpu.ribbonDecl);
    return true;
}

void End(CNextGraphic* graphic, uint32_t triangles) {
    gfx::Device* d = graphic->Device();
    NextEffect* fx = TheGpu().shader->Effect();
    fx->EndPass();
    fx->End();
    d->SetRenderState(gfx::RS::ZEnable, 1);
    d->SetRenderState(gfx::RS::ZWriteEnable, 1);
    NextRender::SetBlendMode(d, kBlendNormal);
    NextRender::ResetBlendMode(d);
    ++Stats().draws;
    Stats().triangles += triangles;
}

}  // namespace

void ReleasePrograms() {
    Gpu& gpu = TheGpu();
    delete gpu.shader;
    if (gpu.quadDecl) gpu.quadDecl->Release();
    if (gpu.ribbonDecl) gpu.ribbonDecl->Release();
    gpu = Gpu{};
}

void DrawQuads(CNextGraphic* graphic, EffectParticleScene& scene) {
    const int32_t n = std::min<int32_t>(scene.quadCount, int32_t(scene.QuadList().size()));
    if (n <= 0 || !scene.visible) return;
    if (!Begin(graphic, scene, scene.world, true)) return;
    std::vector<BillboardVertex>& v = QuadScratch();
    if (v.size() < size_t(n) * 6) v.resize(size_t(n) * 6);
    const BillboardQuad* q = scene.Quads();
    const uint16_t* idx = scene.Indices().data();
    for (size_t i = 0; i < size_t(n) * 6; ++i) {
        const uint16_t k = idx[i];
        v[i] = q[k / 4].v[k % 4];
    }
    graphic->Device()->DrawPrimitiveUP(gfx::Primitive::TriangleList, uint32_t(n) * 2, v.data(), sizeof(BillboardVertex));
    End(graphic, uint32_t(n) * 2);
}

void DrawRibbon(CNextGraphic* graphic, EffectScene& scene, const m3d::Mat4& world, const RibbonVertex* vertices,
                int32_t vertexCount, const uint16_t* indices, int32_t triangles) {
    if (triangles <= 0 || !vertices || !indices || !scene.visible) return;
    if (!Begin(graphic, scene, world, false)) return;
    std::vector<RibbonVertex>& v = RibbonScratch();
    const size_t count = size_t(triangles) * 3;
    if (v.size() < count) v.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t k = indices[i];
        v[i] = k < vertexCount ? vertices[k] : vertices[0];
    }
    graphic->Device()->DrawPrimitiveUP(gfx::Primitive::TriangleList, uint32_t(triangles), v.data(), sizeof(RibbonVertex));
    End(graphic, uint32_t(triangles));
}

}  // namespace pooled
