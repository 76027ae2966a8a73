#include "actor/FighterShader.h"

#include <string>
#include <utility>

#include "engine/NextMeshVertex.h"
#include "engine/NextShader.h"

namespace FighterShader {

const char* const kTechniqueNames[kTechniqueCount] = {"SkinnedMesh", "PaletteAnime", "DepthWrite", "AfterImage",
                                                      "ZWriteOnly"};

namespace {

const char* const kFragmentHead = R"(
uniform sampler2D MeshTextureSampler;
uniform sampler2D ShadowMap;
uniform sampler2D PaletteMap;
uniform sampler2D AfterImagePaletteMap;
uniform sampler2D DepthWriteMeshSampler;
uniform int g_Textured;
uniform vec3 g_LightDir[3];
uniform vec4 g_LightDiffuse[3];
uniform vec4 g_LightAmbient;
uniform vec3 g_EyePos;
uniform vec4 g_MulColor;
uniform vec4 g_AddColor;
uniform vec4 g_PaletteArgv;
uniform float bias;
uniform float fNear;
uniform float fFar;
uniform float g_MulGreen;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
in vec4 vLight;
in vec3 vWorld;
out vec4 oColor;
float Shadow() {
    if (vLight.w <= 0.0) return 1.0;
    vec3 l = vLight.xyz / vLight.w;
    vec2 uv = vec2(l.x * 0.5 + 0.5, 0.5 - l.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 1.0;
    float stored = texture(ShadowMap, uv).r;
    return stored > 0.0 && l.z > stored + bias ? 0.6 : 1.0;
}
vec3 Light() {
    vec3 n = dot(vNormal, vNormal) > 1e-12 ? normalize(vNormal) : vec3(0.0);
    vec3 light = g_LightAmbient.rgb;
    for (int i = 0; i < 3; ++i) light += g_LightDiffuse[i].rgb * max(dot(n, -g_LightDir[i]), 0.0);
    return light;
}
vec4 Base() {
    vec4 base = vColor;
    if (g_Textured != 0) base *= texture(MeshTextureSampler, vUV);
    return base;
}
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
)";

const char* const kSkinnedFragment = R"(
void main() {
    vec4 base = Base();
    oColor = KD_EPILOGUE(vec4(base.rgb * Light() * Shadow(), base.a) * g_MulColor + g_AddColor);
}
)";

// The texel's brightness, moved along the row by the animation time, picks
// the palette colour of row g_PaletteArgv.y.
const char* const kPaletteFragment = R"(
void main() {
    vec4 base = Base();
    vec2 uv = vec2(fract(Luma(base.rgb) + g_PaletteArgv.x), g_PaletteArgv.y);
    vec4 pal = texture(PaletteMap, uv);
    oColor = KD_EPILOGUE(vec4(pal.rgb * Light() * Shadow(), base.a * pal.a) * g_MulColor + g_AddColor);
}
)";

// Red: the window depth, for the shadow test. Green: the heat mask, full
// inside fNear..fFar of the eye and scaled by g_MulGreen.
const char* const kDepthFragment = R"(
void main() {
    float d = distance(vWorld, g_EyePos);
    float band = d >= fNear && d <= fFar ? 1.0 : 0.0;
    float a = g_Textured != 0 ? texture(DepthWriteMeshSampler, vUV).a : 1.0;
    if (a < 0.5) discard;
    oColor = KD_EPILOGUE(vec4(gl_FragCoord.z, g_MulGreen * band, 0.0, 1.0));
}
)";

// A copy of row g_PaletteArgv.z of the after-image map, its alpha x.
const char* const kAfterImageFragment = R"(
void main() {
    vec4 base = Base();
    vec2 uv = vec2(clamp(Luma(base.rgb * Light()), 0.0, 1.0), g_PaletteArgv.z);
    vec4 pal = texture(AfterImagePaletteMap, uv);
    oColor = KD_EPILOGUE(vec4(pal.rgb, pal.a * g_PaletteArgv.x));
}
)";

const char* const kZWriteFragment = R"(
void main() { oColor = KD_EPILOGUE(vec4(0.0)); }
)";

struct Sources {
    std::string vertex[5];
    std::string skinned, palette, depth, after, zwrite;
    Sources() {
        // Variant 0 draws with the world matrix; 1..4 blend that many bones.
        for (int b = 0; b < 5; ++b) NextMeshAppendVertexProgram(vertex[b], b);
        // Built in place (see NextMeshAppendVertexProgram).
        skinned.assign(kFragmentHead).append(kSkinnedFragment);
        palette.assign(kFragmentHead).append(kPaletteFragment);
        depth.assign(kFragmentHead).append(kDepthFragment);
        after.assign(kFragmentHead).append(kAfterImageFragment);
        zwrite.assign(kFragmentHead).append(kZWriteFragment);
    }
};

const Sources& Src() {
    static const Sources s;
    return s;
}

std::vector<NextEffectSamplerDesc> Samplers() {
    using gfx::Address;
    using gfx::Filter;
    return {
        {"MeshTextureSampler", "g_DiffuseTex", 0, Filter::Linear, Filter::Linear, Filter::None, Address::Wrap,
         Address::Wrap},
        {"DepthWriteMeshSampler", "g_DiffuseTex", 0, Filter::Linear, Filter::Linear, Filter::None, Address::Wrap,
         Address::Wrap},
        {"ShadowMap", "g_Texture5", 5, Filter::Point, Filter::Point, Filter::None, Address::Clamp, Address::Clamp},
        {"PaletteMap", "g_PaletteTex", kPaletteStage, Filter::Point, Filter::Point, Filter::None, Address::Wrap,
         Address::Clamp},
        {"AfterImagePaletteMap", "g_AfterImageTex", kAfterImageStage, Filter::Linear, Filter::Point, Filter::None,
         Address::Clamp, Address::Clamp},
    };
}

NextEffectPassDesc Pass(const char* name, const std::string& fragment, std::vector<NextEffectStateDesc> states) {
    NextEffectPassDesc p;
    p.name = name;
    p.states = std::move(states);
    p.samplers = Samplers();
    for (const std::string& vs : Src().vertex) p.variants.emplace_back(vs.c_str(), fragment.c_str());
    p.variantParam = "g_Variant";
    return p;
}

}  // namespace

const NextEffectDesc& Desc() {
    static const NextEffectDesc desc = [] {
        using gfx::RS;
        using T = NextParamType;
        const uint32_t srcAlpha = static_cast<uint32_t>(gfx::Blend::SrcAlpha);
        const uint32_t invSrcAlpha = static_cast<uint32_t>(gfx::Blend::InvSrcAlpha);
        NextEffectDesc d;
        d.params = NextSharedEffectDesc().params;
        d.params.push_back({"g_AddColor", "SEMID_ADDCOLOR", T::Float4, 1, false, {}});
        d.params.push_back({"g_MulColor", "SEMID_MULCOLOR", T::Float4, 1, false, {1.0f, 1.0f, 1.0f, 1.0f}});
        d.params.push_back({"g_DiffuseTex", "SEMID_TEX_DIFFUSE", T::Texture, 1, false, {}});
        d.params.push_back({"g_SpecTex", "SEMID_TEX_SPECULAR", T::Texture, 1, false, {}});
        d.params.push_back({"g_ShadeTex", "SEMID_TEX_SHADE", T::Texture, 1, false, {}});
        d.params.push_back({"g_UvTex", "SEMID_TEX_VMAP", T::Texture, 1, false, {}});
        d.params.push_back({"g_Texture5", "SEMID_TEX_STAGE5", T::Texture, 1, false, {}});
        d.params.push_back({"g_PaletteTex", "SEMID_TEX_STAGE6", T::Texture, 1, false, {}});
        d.params.push_back({"g_AfterImageTex", "SEMID_TEX_STAGE7", T::Texture, 1, false, {}});
        d.params.push_back({"CurNumBones", "SEMID_BONE_NUM", T::Int, 1, false, {}});
        d.params.push_back({"bias", "", T::Float, 1, false, {0.0005f}});
        d.params.push_back({"g_PaletteArgv", "", T::Float4, 1, false, {}});
        d.params.push_back({"fNear", "", T::Float, 1, false, {}});
        d.params.push_back({"fFar", "", T::Float, 1, false, {}});
        d.params.push_back({"g_MulGreen", "", T::Float, 1, false, {}});
        d.params.push_back({"g_Textured", "", T::Int, 1, false, {}});
        d.params.push_back({"g_Variant", "", T::Int, 1, false, {}});
        const Sources& s = Src();
        // Pass 0 blends by alpha (meshes with an option word, palette
        // animation); pass 1 draws opaque.
        const std::vector<NextEffectStateDesc> blended = {{RS::AlphaBlendEnable, 1},
                                                          {RS::SrcBlend, srcAlpha},
                                                          {RS::DestBlend, invSrcAlpha},
                                                          {RS::ColorWriteEnable, 0xF}};
        const std::vector<NextEffectStateDesc> opaque = {{RS::AlphaBlendEnable, 0}, {RS::ColorWriteEnable, 0xF}};
        d.techniques = {
            {kTechniqueNames[kSkinnedMesh], {Pass("P0", s.skinned, blended), Pass("P1", s.skinned, opaque)}},
            {kTechniqueNames[kPaletteAnime], {Pass("P0", s.palette, blended), Pass("P1", s.palette, opaque)}},
            {kTechniqueNames[kDepthWrite], {Pass("P0", s.depth, {{RS::AlphaBlendEnable, 0}, {RS::ColorWriteEnable, 0xF}})}},
            // The copies never hide one another or the fighter.
            {kTechniqueNames[kAfterImage],
             {Pass("P0", s.after,
                   {{RS::AlphaBlendEnable, 1},
                    {RS::SrcBlend, srcAlpha},
                    {RS::DestBlend, invSrcAlpha},
                    {RS::ZWriteEnable, 0},
                    {RS::ColorWriteEnable, 0xF}})}},
            {kTechniqueNames[kZWriteOnly], {Pass("P0", s.zwrite, {{RS::AlphaBlendEnable, 0}, {RS::ColorWriteEnable, 0}})}},
        };
        return d;
    }();
    return desc;
}

}  // namespace FighterShader
