#include "arcade/MenuSpiral.h"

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

MenuScreenProgram g_spiral;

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

}  // namespace

int CreateSpiralShader(CNextGraphic* graphic) {
    return g_spiral.Create(graphic, SpiralDesc(), "SpiralTech", "menu spiral");
}

void ReleaseSpiralShader() { g_spiral.Release(); }

bool HasSpiralShader() { return g_spiral.Ready(); }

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
    g_spiral.Select();
    NextShader& fx = g_spiral.Shader();
    fx.SetTexture(SEMID_TEX_DIFFUSE, picture->GetTexture());
    fx.SetFloat(SEMID_ARGV1, amount_);
    fx.SetFloat(SEMID_ARGV2, 0.0f);
    g_spiral.DrawQuad(device);
}
