/*
 * Turns preset numbers into device blend states. SetBlendMode writes only the states its preset
 * needs, so a subtract operation outlives later presets until ResetBlendMode restores add. A null
 * graphic or device makes either call do nothing.
 */
#include "engine/NextRender.h"

#include "engine/NextGraphic.h"

namespace NextRender {
namespace {

void Factors(gfx::Device* d, gfx::Blend src, gfx::Blend dst) {
    d->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(src));
    d->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(dst));
}

}  // namespace

void SetBlendMode(gfx::Device* d, int32_t kind) {
    if (!d) return;
    using gfx::Blend;
    switch (kind) {
    case kBlendNormal:
    case kBlendNone: Factors(d, Blend::SrcAlpha, Blend::InvSrcAlpha); break;
    case kBlendAdd: Factors(d, Blend::SrcAlpha, Blend::One); break;
    case kBlendSub:
        Factors(d, Blend::SrcAlpha, Blend::One);
        // Gives target minus source times alpha; without a reset, a following add preset would
        // subtract too.
        d->SetRenderState(gfx::RS::BlendOp, static_cast<uint32_t>(gfx::BlendOp::RevSubtract));
        break;
    case kBlendMul: Factors(d, Blend::Zero, Blend::SrcColor); break;
    // The source drops out and the target is multiplied by itself: 0.5 becomes 0.25.
    case kBlendYakikomi: Factors(d, Blend::Zero, Blend::DestColor); break;
    case kBlendAddHarf:
        Factors(d, Blend::SrcAlpha, Blend::BlendFactor);
        // 0x80 is 128 of 255, so about half the target stays under the added source.
        d->SetRenderState(gfx::RS::BlendFactor, 0x80808080u);
        break;
    default: break;
    }
}

void SetBlendMode(CNextGraphic* graphic, int32_t kind) { SetBlendMode(graphic ? graphic->Device() : nullptr, kind); }

void ResetBlendMode(gfx::Device* d) {
    if (!d) return;
    d->SetRenderState(gfx::RS::BlendFactor, 0xFFFFFFFFu);
    d->SetRenderState(gfx::RS::BlendOp, static_cast<uint32_t>(gfx::BlendOp::Add));
}

void ResetBlendMode(CNextGraphic* graphic) { ResetBlendMode(graphic ? graphic->Device() : nullptr); }

gfx::Cull CullModeOf(int32_t word) {
    switch (word) {
    case 1: return gfx::Cull::Clockwise;
    case 2: return gfx::Cull::CounterClockwise;
    default: return gfx::Cull::None;
    }
}

}  // namespace NextRender
