#include "arcade/MenuSpiral.h"

#include <memory>

#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextSurface.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"

namespace {

const char* const kSpiralVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = aPos;
    vColor = aColor;
    vUV = aUV;
}
)";

// Each point of the screen reads the captured picture turned about the
// centre by RadScale at the centre, falling off smoothly to none at the
// corners (so the edges stay still while the middle whirls), plus
// RadOffset everywhere. With no turn at all the texel is read as it is.
const char* const kSpiralFS = R"(
uniform sampler2D TexSampler;
uniform float RadScale;
uniform float RadOffset;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec2 size = vec2(textureSize(TexSampler, 0));
    vec2 p = (vUV - 0.5) * size;
    float reach = length(size * 0.5);
    float f = clamp(1.0 - length(p) / reach, 0.0, 1.0);
    float a = RadScale * f * f + RadOffset;
    vec4 c;
    if (a == 0.0) {
        c = texelFetch(TexSampler, ivec2(clamp(floor(vUV * size), vec2(0.0), size - 1.0)), 0);
    } else {
        float s = sin(a), k = cos(a);
        vec2 q = vec2(k * p.x - s * p.y, s * p.x + k * p.y);
        c = texture(TexSampler, q / size + 0.5);
    }
    oColor = KD_EPILOGUE(vec4(c.rgb, 1.0) * vColor);
}
)";

struct SpiralProgram {
    std::unique_ptr<NextShader> shader;
    NextTechniqueHandle technique = nullptr;
    gfx::VertexDecl* decl = nullptr;
};
SpiralProgram g_spiral;

const NextEffectDesc& SpiralDesc() {
    using gfx::RS;
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        d.params = {
            {"TexSampler", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}},
            {"RadScale", "SEMID_ARGV1", NextParamType::Float, 1, false, {0.0f}},
            {"RadOffset", "SEMID_ARGV2", NextParamType::Float, 1, false, {0.0f}},
        };
        NextEffectPassDesc pass;
        pass.name = "P0";
        pass.vertexShader = kSpiralVS;
        pass.fragmentShader = kSpiralFS;
        pass.states = {{RS::ZEnable, 0}, {RS::ZWriteEnable, 0}, {RS::FogEnable, 0}, {RS::AlphaBlendEnable, 0},
                       {RS::AlphaTestEnable, 0}, {RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}};
        pass.samplers = {{"TexSampler", "TexSampler", 0, gfx::Filter::Linear, gfx::Filter::Linear, gfx::Filter::None,
                          gfx::Address::Clamp, gfx::Address::Clamp}};
        d.techniques = {{"SpiralTech", {pass}}};
        return d;
    }();
    return desc;
}

const gfx::VertexElement kSpiralDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float4), 0, static_cast<uint8_t>(gfx::DeclUsage::Position), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    {0, 20, static_cast<uint8_t>(gfx::DeclType::Float2), 0, static_cast<uint8_t>(gfx::DeclUsage::TexCoord), 0},
    gfx::kDeclEnd,
};

struct SpiralVertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SpiralVertex) == 28);

}  // namespace

int CreateSpiralShader(CNextGraphic* graphic) {
    ReleaseSpiralShader();
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device) return 1;
    auto shader = std::make_unique<NextShader>();
    if (shader->CreateFromMemory(SpiralDesc()) != 0) {
        NextDebug::Printf("menu spiral: the program could not be made\n");
        return 1;
    }
    g_spiral.technique = shader->Effect()->GetTechniqueByName("SpiralTech");
    g_spiral.decl = device->CreateVertexDecl(kSpiralDecl);
    g_spiral.shader = std::move(shader);
    return 1;
}

void ReleaseSpiralShader() {
    if (g_spiral.decl) g_spiral.decl->Release();
    g_spiral.decl = nullptr;
    g_spiral.technique = nullptr;
    g_spiral.shader.reset();
}

bool HasSpiralShader() { return g_spiral.shader && g_spiral.technique && g_spiral.decl; }

void CMenuSpriteTopSpiral::Draw(CNextGraphic* graphic) {
    // The screen's own top marker has opened the batch already; this one
    // only redirects what follows.
    capturing_ = false;
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device || !HasSpiralShader()) return;
    NextRenderTarget& target = graphic->FullTarget();
    if (!target.color.surface || !target.color.texture) return;
    CNextSurface* depth = target.depth.surface ? &target.depth : nullptr;
    if (!graphic->TargetStack().Begin(graphic, &target.color, depth, view_ ? view_ : graphic->CurrentView())) return;
    capturing_ = true;
    device->Clear(gfx::kClearTarget | (depth ? gfx::kClearZ | gfx::kClearStencil : 0u), 0xFF000000u, 1.0f, 0);
}

void CMenuSpriteEndSpiral::Draw(CNextGraphic* graphic) {
    if (!top_ || !top_->Capturing() || !graphic) return;
    top_->EndCapture();
    graphic->TargetStack().End(graphic);
    gfx::Device* device = graphic->Device();
    INextTex* picture = graphic->FullTarget().color.texture;
    if (!device || !HasSpiralShader() || !picture) return;
    NextShader& fx = *g_spiral.shader;
    fx.SetTechnique(g_spiral.technique);
    fx.SetTexture(SEMID_TEX_DIFFUSE, picture->GetTexture());
    fx.SetFloat(SEMID_ARGV1, amount_);
    fx.SetFloat(SEMID_ARGV2, 0.0f);
    const SpiralVertex v[4] = {{-1, 1, 0, 1, 0xFFFFFFFFu, 0, 0},
                               {1, 1, 0, 1, 0xFFFFFFFFu, 1, 0},
                               {-1, -1, 0, 1, 0xFFFFFFFFu, 0, 1},
                               {1, -1, 0, 1, 0xFFFFFFFFu, 1, 1}};
    device->SetVertexDecl(g_spiral.decl);
    uint32_t passes = 0;
    fx.Begin(&passes);
    if (passes > 0 && fx.BeginPass(0) == 0) {
        device->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, v, sizeof v[0]);
        fx.EndPass();
    }
    fx.End();
}
