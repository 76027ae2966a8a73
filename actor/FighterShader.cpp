/*
 * Builds the effect description through which fighters are drawn, once, on the first call of Desc.
 * Five vertex programs are generated and kept in static storage; Pass pairs each of them with one
 * fragment program, a list of render states and the common sampler table. Desc then extends a copy
 * of the shared parameters and groups the passes into techniques. The technique names, the
 * parameter names and the order of the vertex programs are links between these parts, so a change
 * to one needs its counterpart changed too.
 */
#include "actor/FighterShader.h"

#include <string>
#include <utility>

#include "engine/NextMeshVertex.h"
#include "engine/NextShader.h"
#include "engine/ShaderLibrary.h"

namespace FighterShader {

// The order must follow the Technique enum, because Desc looks the names up by enumerator.
const char* const kTechniqueNames[kTechniqueCount] = {"SkinnedMesh", "PaletteAnime", "DepthWrite", "AfterImage",
                                                      "ZWriteOnly"};

namespace {

// Variant 0 draws with the world matrix; 1..4 blend that many bones. Built
// in place (see NextMeshAppendVertexProgram).
struct Sources {
    std::string vertex[5];
    Sources() {
        // The index is the bone count given to the generator, so vertex[3] blends three bones.
        for (int b = 0; b < 5; ++b) NextMeshAppendVertexProgram(vertex[b], b);
    }
};

// The strings live until the program ends and are not altered after construction, so the c_str
// pointers taken by Pass stay valid.
const Sources& Src() {
    static const Sources s;
    return s;
}

std::vector<NextEffectSamplerDesc> Samplers() {
    using gfx::Address;
    using gfx::Filter;
    // Two samplers read g_DiffuseTex on stage 0 with equal settings, so a change to one belongs in
    // the other as well. Point filtering on PaletteMap returns single texels, so neighbouring
    // palette entries do not mix.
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

NextEffectPassDesc Pass(const char* name, const char* fragment, std::vector<NextEffectStateDesc> states) {
    NextEffectPassDesc p;
    p.name = name;
    p.states = std::move(states);
    p.samplers = Samplers();
    // Variants are appended in bone-count order, so a g_Variant of 2 selects the program that
    // blends two bones.
    for (const std::string& vs : Src().vertex) p.variants.emplace_back(vs.c_str(), fragment);
    p.variantParam = "g_Variant";
    return p;
}

}  // namespace

const NextEffectDesc& Desc() {
    // The lambda runs on the first call; later calls return the same object, so its address is
    // stable.
    static const NextEffectDesc desc = [] {
        using gfx::RS;
        using T = NextParamType;
        const uint32_t srcAlpha = static_cast<uint32_t>(gfx::Blend::SrcAlpha);
        // With these factors the result is source * alpha + target * (1 - alpha): an alpha of 0.25
        // keeps three quarters of what was already drawn.
        const uint32_t invSrcAlpha = static_cast<uint32_t>(gfx::Blend::InvSrcAlpha);
        NextEffectDesc d;
        // The fighter's own parameters are appended to a copy, which leaves the shared description
        // unchanged.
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
        // Must keep the name that Pass stores in variantParam.
        d.params.push_back({"g_Variant", "", T::Int, 1, false, {}});
        namespace fs = glsl::fighter;
        // Pass 0 blends by alpha (meshes with an option word, palette
        // animation); pass 1 draws opaque.
        const std::vector<NextEffectStateDesc> blended = {{RS::AlphaBlendEnable, 1},
                                                          {RS::SrcBlend, srcAlpha},
                                                          {RS::DestBlend, invSrcAlpha},
                                                          {RS::ColorWriteEnable, 0xF}};
        // The blend factors are left out because they have no effect while blending is off.
        const std::vector<NextEffectStateDesc> opaque = {{RS::AlphaBlendEnable, 0}, {RS::ColorWriteEnable, 0xF}};
        d.techniques = {
            {kTechniqueNames[kSkinnedMesh], {Pass("P0", fs::kSkinnedFS, blended), Pass("P1", fs::kSkinnedFS, opaque)}},
            {kTechniqueNames[kPaletteAnime], {Pass("P0", fs::kPaletteFS, blended), Pass("P1", fs::kPaletteFS, opaque)}},
            {kTechniqueNames[kDepthWrite],
             {Pass("P0", fs::kDepthFS, {{RS::AlphaBlendEnable, 0}, {RS::ColorWriteEnable, 0xF}})}},
            // The copies never hide one another or the fighter.
            {kTechniqueNames[kAfterImage],
             {Pass("P0", fs::kAfterImageFS,
                   {{RS::AlphaBlendEnable, 1},
                    {RS::SrcBlend, srcAlpha},
                    {RS::DestBlend, invSrcAlpha},
                    {RS::ZWriteEnable, 0},
                    {RS::ColorWriteEnable, 0xF}})}},
            {kTechniqueNames[kZWriteOnly],
             {Pass("P0", fs::kZWriteFS, {{RS::AlphaBlendEnable, 0}, {RS::ColorWriteEnable, 0}})}},
        };
        return d;
    }();
    return desc;
}

}  // namespace FighterShader
