// The post effect's description: parameters with their defaults, the
// samplers, and one pass per technique with its states and GLSL.
//
// Every vertex is pre-transformed, so all passes share a pass-through vertex
// program (the outline's carries five coordinate sets). Shaders read the
// parameters as uniforms of the same names and compute the derived values
// (the bright pass's 1 / (1 - w), the tone map's scale, the heat scrolls)
// themselves.
#include "engine/NextPostEffect.h"

#include "engine/ShaderLibrary.h"
namespace {

using gfx::Address;
using gfx::Blend;
using gfx::Cmp;
using gfx::Filter;
using gfx::RS;

constexpr uint32_t U(auto v) { return static_cast<uint32_t>(v); }

// One row of a pass's sampler list: the sampler's name in the shader, the parameter its texture
// comes from, and how it is read. One filter serves both minifying and magnifying, and one address
// mode serves both axes. The stage is not kept here, because Technique derives it from the row's
// place in the list.
struct Sampler {
    const char* name;
    const char* texture;
    Filter filter, mip;
    Address address;
};
// Point filtering here and in kEdgeMap makes the outline compare whole texels; linear filtering
// would mix neighbours and soften the edges it looks for.
constexpr Sampler kRenderTarget = {"RenderTargetSampler", "g_Texture1", Filter::Point, Filter::None, Address::Clamp};
constexpr Sampler kSrc = {"SrcSampler", "g_Texture2", Filter::Linear, Filter::Linear, Address::Clamp};
constexpr Sampler kDown = {"DownSampler", "g_Texture2", Filter::Linear, Filter::None, Address::Clamp};
constexpr Sampler kEdgeMap = {"EdgeMapSampler", "g_Texture2", Filter::Point, Filter::None, Address::Clamp};
constexpr Sampler kOpacity = {"OpacitySampler", "g_Texture1", Filter::Linear, Filter::Linear, Address::Clamp};
// The only sampler here that wraps: coordinates past 1 repeat the texture, where clamping would
// stretch its border texel.
constexpr Sampler kDistortion = {"DistortionSampler", "g_Texture2", Filter::Linear, Filter::Linear, Address::Wrap};
constexpr Sampler kGrade = {"GradeSampler", "g_Texture4", Filter::Linear, Filter::Linear, Address::Clamp};
constexpr Sampler kDepth = {"DepthSampler", "g_Texture3", Filter::Linear, Filter::Linear, Address::Clamp};

using States = std::vector<NextEffectStateDesc>;

// Blending on with these factors. The separate alpha factors that some
// passes also set have no effect without separate alpha blending, so they
// are not kept.
States Blending(Blend src, Blend dst) {
    return {{RS::AlphaBlendEnable, 1}, {RS::SrcBlend, U(src)}, {RS::DestBlend, U(dst)}};
}
States NoBlending() { return {{RS::AlphaBlendEnable, 0}}; }
// Appends b after a and removes no duplicates, so a state named on both sides would be listed
// twice. Keep each state in one of the joined groups only.
States operator+(States a, const States& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// These two lists are filled during static initialisation and copied by MakeDesc, so the first
// call of NextPostEffectDesc has to come after that.
const States kAlphaTestOff = {{RS::AlphaTestEnable, 0}};
const States kAlphaTestOffGreater = {{RS::AlphaTestEnable, 0}, {RS::AlphaRef, 0}, {RS::AlphaFunc, U(Cmp::Greater)}};

NextEffectTechniqueDesc Technique(const char* name, const char* vs, const char* fs, const States& states,
                                  std::initializer_list<Sampler> samplers) {
    NextEffectPassDesc pass;
    pass.name = "P0";
    pass.vertexShader = vs;
    pass.fragmentShader = fs;
    // Every pass draws pre-transformed vertices without depth or fog.
    pass.states = States{{RS::ZEnable, 0}, {RS::FogEnable, 0}} + states;
    // Stages count up from 0 in list order, whatever number the texture parameter carries:
    // Heatup's three samplers get stages 0, 1 and 2, while SrcSampler alone sits at stage 0
    // although it reads g_Texture2. Reordering a list moves its textures to other stages.
    int stage = 0;
    for (const Sampler& s : samplers)
        pass.samplers.push_back({s.name, s.texture, stage++, s.filter, s.filter, s.mip, s.address, s.address});
    return {name, {pass}};
}

NextEffectDesc MakeDesc() {
    using T = NextParamType;
    NextEffectDesc d;
    // Defaults that hold until a caller sets the parameter. CNextPostEffect keeps its own bloom
    // vector, starting at 1, 0, 0, 1, and sends that in place of the ones given here.
    d.params = {
        {"g_Texture1", "SEMID_TEX_STAGE1", T::Texture, 1, false, {}},
        {"g_Texture2", "SEMID_TEX_STAGE2", T::Texture, 1, false, {}},
        {"g_Texture3", "SEMID_TEX_STAGE3", T::Texture, 1, false, {}},
        {"g_Texture4", "SEMID_TEX_STAGE4", T::Texture, 1, false, {}},
        {"g_BloomParam", "", T::Float4, 1, false, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"Luminance", "", T::Float, 1, false, {0.08f}},
        {"PSEdgeColorScale", "", T::Float, 1, false, {1.2f}},
        {"PSEdgeColorMax", "", T::Float, 1, false, {0.9f}},
        {"layer_speedY", "", T::Float4, 1, false, {1.0f, 0.52f, 0.75f, 0.0f}},
        {"height_attenuation", "", T::Float4, 1, false, {0.6f, 0.2f, 0.0f, 0.0f}},
        {"distortion_amount0", "", T::Float, 1, false, {0.04f}},
        {"distortion_amount1", "", T::Float, 1, false, {0.04f}},
        {"distortion_amount2", "", T::Float, 1, false, {0.0f}},
        {"scroll", "SEMID_ARGV1", T::Float, 1, false, {0.0f}},
    };
    // The alpha test drops pixels whose alpha is 0, so the target changes only where the outline
    // has some opacity. With StencilEnable at 0, the other stencil values take no part in this
    // pass's drawing.
    const States zedge = Blending(Blend::SrcAlpha, Blend::InvSrcAlpha) +
                         States{{RS::AlphaTestEnable, 1},
                                {RS::AlphaRef, 0},
                                {RS::AlphaFunc, U(Cmp::Greater)},
                                {RS::StencilEnable, 0},
                                {RS::StencilFunc, U(Cmp::Greater)},
                                {RS::StencilRef, 0},
                                {RS::StencilMask, 255},
                                {RS::StencilWriteMask, 255},
                                {RS::StencilPass, U(gfx::StencilOp::Keep)}};
    // One and Zero give source * 1 + target * 0, the same colour as NoBlending. The two still
    // differ in the states they set, which matters to callers that rely on what a pass leaves on
    // the device.
    const States replace = Blending(Blend::One, Blend::Zero) + kAlphaTestOff;
    // Ordinary transparency: a source alpha of 0.25 gives a quarter of the source and three
    // quarters of the target.
    const States over = Blending(Blend::SrcAlpha, Blend::InvSrcAlpha);
    namespace sh = glsl::post;
    // Names and order follow CNextPostEffect::Technique. Some entries share a program and differ
    // only in states, such as BloomHorizon and GaussianBlurH. DownScale alone sets no alpha test
    // state, so it runs with whatever the device holds. Combine adds the source at full strength,
    // while AddSurface first scales it by its alpha.
    d.techniques = {
        Technique("ZEdge", sh::kEdgeVS, sh::kEdgeFS, zedge, {kRenderTarget, kEdgeMap}),
        Technique("BrightPass", sh::kPostVS, sh::kBrightPassFS, replace, {kSrc}),
        Technique("DownScale", sh::kPostVS, sh::kDownScaleFS, NoBlending(), {kDown}),
        Technique("UpScale", sh::kPostVS, sh::kCopyFS, NoBlending() + kAlphaTestOff, {kSrc}),
        Technique("Combine", sh::kPostVS, sh::kCombineFS, Blending(Blend::One, Blend::One) + kAlphaTestOff, {kSrc}),
        Technique("BloomHorizon", sh::kPostVS, sh::kBlurHFS, replace, {kSrc}),
        Technique("BloomVertical", sh::kPostVS, sh::kBlurVFS, replace, {kSrc}),
        Technique("GaussianBlurH", sh::kPostVS, sh::kBlurHFS, NoBlending() + kAlphaTestOff, {kSrc}),
        Technique("GaussianBlurV", sh::kPostVS, sh::kBlurVFS, NoBlending() + kAlphaTestOff, {kSrc}),
        Technique("GreenChannelCopy", sh::kPostVS, sh::kGreenChannelCopyFS, over + kAlphaTestOff, {kSrc}),
        Technique("BloomVertical2", sh::kPostVS, sh::kBlurV2FS, NoBlending() + kAlphaTestOffGreater, {kSrc}),
        Technique("ToneMap", sh::kPostVS, sh::kToneMapFS, NoBlending() + kAlphaTestOffGreater, {kSrc}),
        Technique("DofCombine", sh::kPostVS, sh::kDofCombineFS, over + kAlphaTestOffGreater, {kSrc, kDepth}),
        Technique("Heatup", sh::kPostVS, sh::kHeatupFS, NoBlending() + kAlphaTestOff, {kOpacity, kDistortion, kGrade}),
        Technique("BlendSurface", sh::kPostVS, sh::kTintedFS, over + kAlphaTestOff, {kSrc}),
        Technique("AddSurface", sh::kPostVS, sh::kAddFS, Blending(Blend::SrcAlpha, Blend::One) + kAlphaTestOff, {kSrc}),
    };
    return d;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers that store it.
const NextEffectDesc& NextPostEffectDesc() {
    static const NextEffectDesc desc = MakeDesc();
    return desc;
}
