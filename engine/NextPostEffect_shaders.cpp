// The post effect's description: parameters with their defaults, the
// samplers, and one pass per technique with its states and GLSL.
//
// Every vertex is pre-transformed, so all passes share a pass-through vertex
// program (the outline's carries five coordinate sets). Shaders read the
// parameters as uniforms of the same names and compute the derived values
// (the bright pass's 1 / (1 - w), the tone map's scale, the heat scrolls)
// themselves.
#include "engine/NextPostEffect.h"

namespace {

using gfx::Address;
using gfx::Blend;
using gfx::Cmp;
using gfx::Filter;
using gfx::RS;

const char* const kPostVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV0;
out vec2 vUV;
out vec4 vColor;
void main() {
    gl_Position = KD_PRETRANSFORMED(aPos);
    vUV = aUV0;
    vColor = aColor;
}
)";

const char* const kEdgeVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 6) in vec2 aUV0;
layout(location = 7) in vec2 aUV1;
layout(location = 8) in vec2 aUV2;
layout(location = 9) in vec2 aUV3;
layout(location = 10) in vec2 aUV4;
out vec2 vT0, vT1, vT2, vT3, vT4;
void main() {
    gl_Position = KD_PRETRANSFORMED(aPos);
    vT0 = aUV0; vT1 = aUV1; vT2 = aUV2; vT3 = aUV3; vT4 = aUV4;
}
)";

// The four diagonal neighbours (sets 0 to 3) give two gradients of the edge
// map's first and third channels; the pixel itself (set 4) cuts the outline
// where the third channel is at its far end.
const char* const kEdgeFS = R"(
uniform sampler2D RenderTargetSampler;
uniform sampler2D EdgeMapSampler;
in vec2 vT0, vT1, vT2, vT3, vT4;
out vec4 oColor;
void main() {
    vec2 e0 = texture(EdgeMapSampler, vT0).xz;
    vec2 e1 = texture(EdgeMapSampler, vT1).xz;
    vec2 e2 = texture(EdgeMapSampler, vT2).xz;
    vec2 e3 = texture(EdgeMapSampler, vT3).xz;
    vec4 self = texture(EdgeMapSampler, vT4);
    vec2 a = 4.0 * (e2 - e3);
    vec2 b = 4.0 * (e0 - e1);
    vec2 e = 16.0 * (a * a + b * b);
    float edge = clamp(e.x + e.y, 0.0, 1.0);
    if (self.z > 0.998) edge = 0.0;
    vec3 c = pow(texture(RenderTargetSampler, vT4).rgb, vec3(1.5));
    oColor = KD_EPILOGUE(vec4(c, edge));
}
)";

// A w of 1 or more lets nothing through: (L - w) / (1 - w) would divide by
// zero there.
const char* const kBrightPassFS = R"(
uniform sampler2D SrcSampler;
uniform vec4 g_BloomParam;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 c = texture(SrcSampler, vUV);
    float L = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    float w = g_BloomParam.w;
    float d = 1.0 - w;
    float t = d > 1e-6 ? clamp((L - w) * (1.0 / d), 0.0, 1.0) : 0.0;
    oColor = KD_EPILOGUE(vec4(c.rgb, t * t * (3.0 - 2.0 * t)));
}
)";

const char* const kCombineFS = R"(
uniform sampler2D SrcSampler;
uniform vec4 g_BloomParam;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 c = texture(SrcSampler, vUV);
    oColor = KD_EPILOGUE(vec4(c.rgb * g_BloomParam.y + c.a * g_BloomParam.z, 1.0));
}
)";

// Seven taps with a fixed step, whatever the texture's size.
const char* const kBlurHFS = R"(
uniform sampler2D SrcSampler;
in vec2 vUV;
out vec4 oColor;
const float kWeights[7] = float[7](0.05, 0.1, 0.2, 0.3, 0.2, 0.1, 0.05);
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 7; ++i)
        sum += kWeights[i] * texture(SrcSampler, vUV + vec2(float(i - 3) * 0.003125, 0.0));
    oColor = KD_EPILOGUE(sum);
}
)";

const char* const kBlurVFS = R"(
uniform sampler2D SrcSampler;
in vec2 vUV;
out vec4 oColor;
const float kWeights[7] = float[7](0.05, 0.1, 0.2, 0.3, 0.2, 0.1, 0.05);
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 7; ++i)
        sum += kWeights[i] * texture(SrcSampler, vUV + vec2(0.0, float(i - 3) * 0.0052083335));
    oColor = KD_EPILOGUE(sum);
}
)";

const char* const kBlurV2FS = R"(
uniform sampler2D SrcSampler;
in vec2 vUV;
out vec4 oColor;
const float kOffsets[8] = float[8](0.0520833, 0.0416667, 0.03125, 0.0208333, 0.0104167, 0.0, -0.0052083, -0.0104167);
const float kWeights[8] = float[8](0.026995, 0.064759, 0.120985, 0.14, 0.176033, 0.219471, 0.120985, 0.064759);
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i) sum += kWeights[i] * texture(SrcSampler, vUV + vec2(0.0, kOffsets[i]));
    oColor = KD_EPILOGUE(sum * 1.1);
}
)";

const char* const kGreenChannelCopyFS = R"(
uniform sampler2D SrcSampler;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(SrcSampler, vUV).gggg); }
)";

const char* const kHeatupFS = R"(
uniform sampler2D OpacitySampler;
uniform sampler2D DistortionSampler;
uniform sampler2D GradeSampler;
uniform vec4 layer_speedY;
uniform vec4 height_attenuation;
uniform float distortion_amount0;
uniform float distortion_amount1;
uniform float scroll;
in vec2 vUV;
out vec4 oColor;
void main() {
    float p = texture(DistortionSampler, vec2(vUV.x, vUV.y + layer_speedY.x * scroll)).r;
    float q = texture(DistortionSampler, vec2(vUV.x, vUV.y + layer_speedY.y * scroll)).r;
    float D = distortion_amount0 * p + distortion_amount1 * q;
    float A = height_attenuation.x * vUV.y + height_attenuation.y;
    float o1 = texture(OpacitySampler, vec2(vUV.x + 0.4 * D * A, vUV.y + D * A)).r;
    float o0 = texture(OpacitySampler, vUV).r;
    float g = clamp(0.5 * o1 + o0, 0.0, 1.0);
    oColor = KD_EPILOGUE(texture(GradeSampler, vec2(g, 0.0)));
}
)";

const char* const kTintedFS = R"(
uniform sampler2D SrcSampler;
in vec2 vUV;
in vec4 vColor;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(SrcSampler, vUV) * vColor); }
)";

const char* const kDownScaleFS = R"(
uniform sampler2D DownSampler;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(DownSampler, vUV)); }
)";

const char* const kCopyFS = R"(
uniform sampler2D SrcSampler;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(SrcSampler, vUV)); }
)";

const char* const kToneMapFS = R"(
uniform sampler2D SrcSampler;
uniform float Luminance;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 x = texture(SrcSampler, vUV) * (0.18 * (1.0 / (Luminance + 0.001)));
    vec4 y = x * (1.0 + 1.5625 * x);
    oColor = KD_EPILOGUE(y / (1.0 + y));
}
)";

const char* const kDofCombineFS = R"(
uniform sampler2D SrcSampler;
uniform sampler2D DepthSampler;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec3 c = texture(SrcSampler, vUV).rgb;
    oColor = KD_EPILOGUE(vec4(c, 0.5 - 0.5 * texture(DepthSampler, vUV).r));
}
)";

constexpr uint32_t U(auto v) { return static_cast<uint32_t>(v); }

struct Sampler {
    const char* name;
    const char* texture;
    Filter filter, mip;
    Address address;
};
constexpr Sampler kRenderTarget = {"RenderTargetSampler", "g_Texture1", Filter::Point, Filter::None, Address::Clamp};
constexpr Sampler kSrc = {"SrcSampler", "g_Texture2", Filter::Linear, Filter::Linear, Address::Clamp};
constexpr Sampler kDown = {"DownSampler", "g_Texture2", Filter::Linear, Filter::None, Address::Clamp};
constexpr Sampler kEdgeMap = {"EdgeMapSampler", "g_Texture2", Filter::Point, Filter::None, Address::Clamp};
constexpr Sampler kOpacity = {"OpacitySampler", "g_Texture1", Filter::Linear, Filter::Linear, Address::Clamp};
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
States operator+(States a, const States& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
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
    int stage = 0;
    for (const Sampler& s : samplers)
        pass.samplers.push_back({s.name, s.texture, stage++, s.filter, s.filter, s.mip, s.address, s.address});
    return {name, {pass}};
}

NextEffectDesc MakeDesc() {
    using T = NextParamType;
    NextEffectDesc d;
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
    const States replace = Blending(Blend::One, Blend::Zero) + kAlphaTestOff;
    const States over = Blending(Blend::SrcAlpha, Blend::InvSrcAlpha);
    d.techniques = {
        Technique("ZEdge", kEdgeVS, kEdgeFS, zedge, {kRenderTarget, kEdgeMap}),
        Technique("BrightPass", kPostVS, kBrightPassFS, replace, {kSrc}),
        Technique("DownScale", kPostVS, kDownScaleFS, NoBlending(), {kDown}),
        Technique("UpScale", kPostVS, kCopyFS, NoBlending() + kAlphaTestOff, {kSrc}),
        Technique("Combine", kPostVS, kCombineFS, Blending(Blend::One, Blend::One) + kAlphaTestOff, {kSrc}),
        Technique("BloomHorizon", kPostVS, kBlurHFS, replace, {kSrc}),
        Technique("BloomVertical", kPostVS, kBlurVFS, replace, {kSrc}),
        Technique("GaussianBlurH", kPostVS, kBlurHFS, NoBlending() + kAlphaTestOff, {kSrc}),
        Technique("GaussianBlurV", kPostVS, kBlurVFS, NoBlending() + kAlphaTestOff, {kSrc}),
        Technique("GreenChannelCopy", kPostVS, kGreenChannelCopyFS, over + kAlphaTestOff, {kSrc}),
        Technique("BloomVertical2", kPostVS, kBlurV2FS, NoBlending() + kAlphaTestOffGreater, {kSrc}),
        Technique("ToneMap", kPostVS, kToneMapFS, NoBlending() + kAlphaTestOffGreater, {kSrc}),
        Technique("DofCombine", kPostVS, kDofCombineFS, over + kAlphaTestOffGreater, {kSrc, kDepth}),
        Technique("Heatup", kPostVS, kHeatupFS, NoBlending() + kAlphaTestOff, {kOpacity, kDistortion, kGrade}),
        Technique("BlendSurface", kPostVS, kTintedFS, over + kAlphaTestOff, {kSrc}),
        Technique("AddSurface", kPostVS, kTintedFS, Blending(Blend::SrcAlpha, Blend::One) + kAlphaTestOff, {kSrc}),
    };
    return d;
}

}  // namespace

const NextEffectDesc& NextPostEffectDesc() {
    static const NextEffectDesc desc = MakeDesc();
    return desc;
}
