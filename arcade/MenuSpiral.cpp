#include "arcade/MenuSpiral.h"

#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextSurface.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "engine/ShaderLibrary.h"
#include "platform/gfx.h"

namespace {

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
        pass.vertexShader = glsl::kPassThroughVS;
        pass.fragmentShader = glsl::spiral::kSpiralFS;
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
