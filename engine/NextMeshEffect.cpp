/*
 * Puts together the description of the shared mesh effect: shader texts, samplers, render states,
 * parameters and techniques. The five vertex texts are made once behind Src(), and the pass
 * builders hand out raw pointers into them, so those strings must neither move nor change
 * afterwards. NextMeshEffectDesc adds the mesh parameters to the shared list and gives each
 * technique name its pass, on the first call only; later calls return the same object.
 */
#include "engine/NextMeshEffect.h"

#include <string>

#include "engine/NextMeshVertex.h"
#include "engine/NextShader.h"
#include "engine/ShaderLibrary.h"

// The order matches CNextAffMesh::Drawing, and NextMeshEffectDesc pairs these names with passes by
// index, so an entry can't be moved in one place alone.
const char* const kNextMeshDrawingTechniques[4] = {"SkinnedMesh", "SkinnedPointMesh", "StandardMesh",
                                                    "StandardPointSampleMesh"};
const char* const kNextMeshSpecialTechniques[2] = {"LandMesh", "ZWriteOnly"};

namespace {

// Vertex texts are made once and live with the program; each is built in
// place (see NextMeshAppendVertexProgram).
struct Sources {
    std::string skinned[4];
    std::string fixed;

    Sources() {
        for (int b = 0; b < 4; ++b) NextMeshAppendVertexProgram(skinned[b], b + 1);
        NextMeshAppendVertexProgram(fixed, 0);
    }
};

const Sources& Src() {
    // Being local to the function, this is built on first use and doesn't depend on the
    // initialisation order of other files.
    static const Sources s;
    return s;
}

std::vector<NextEffectSamplerDesc> Samplers(bool point) {
    using gfx::Address;
    using gfx::Filter;
    // Only the diffuse sampler follows the point flag; specular and shade stay linear and stage 5
    // stays point-filtered.
    const Filter f = point ? Filter::Point : Filter::Linear;
    return {
        {point ? "MeshPointSampler" : "MeshTextureSampler", "g_DiffuseTex", 0, f, f, Filter::None, Address::Wrap,
         Address::Wrap},
        {"SpecularTextureSampler", "g_SpecTex", 1, Filter::Linear, Filter::Linear, Filter::None, Address::Wrap,
         Address::Wrap},
        {"ShadeTextureSampler", "g_ShadeTex", 2, Filter::Linear, Filter::Linear, Filter::None, Address::Clamp,
         Address::Clamp},
        {"ShadowMap", "g_Texture5", 5, Filter::Point, Filter::Point, Filter::None, Address::Clamp, Address::Clamp},
    };
}

// Depth, depth writes and culling belong to the model; the pass sets the
// rest of what a mesh draw needs.
std::vector<NextEffectStateDesc> DrawStates() {
    using gfx::RS;
    return {{RS::AlphaBlendEnable, 1}, {RS::Lighting, 0}, {RS::ColorWriteEnable, 0xF}};
}

NextEffectPassDesc SkinnedPass(bool point) {
    const Sources& s = Src();
    NextEffectPassDesc p;
    p.name = "P0";
    p.states = DrawStates();
    p.samplers = Samplers(point);
    const char* fs = point ? glsl::mesh::kPointFS : glsl::mesh::kLinearFS;
    // Variant i has i + 1 influences: variant 0 blends one bone and variant 3 blends four.
    for (const std::string& vs : s.skinned) p.variants.emplace_back(vs.c_str(), fs);
    p.variantParam = "CurNumBones";
    return p;
}

NextEffectPassDesc StaticPass(bool point) {
    const Sources& s = Src();
    NextEffectPassDesc p;
    p.name = "P0";
    p.vertexShader = s.fixed.c_str();
    p.fragmentShader = point ? glsl::mesh::kPointFS : glsl::mesh::kLinearFS;
    p.states = DrawStates();
    p.samplers = Samplers(point);
    return p;
}

// Static (variant 0) or skinned with 1 to 4 influences; colour writes off.
NextEffectPassDesc DepthPass() {
    const Sources& s = Src();
    NextEffectPassDesc p;
    p.name = "P0";
    p.states = {{gfx::RS::AlphaBlendEnable, 0}, {gfx::RS::ColorWriteEnable, 0}};
    // The static text goes in first, so here the variant number equals the influence count: 3
    // means three influences, whereas in SkinnedPass variant 3 means four.
    p.variants.emplace_back(s.fixed.c_str(), glsl::mesh::kDepthFS);
    for (const std::string& vs : s.skinned) p.variants.emplace_back(vs.c_str(), glsl::mesh::kDepthFS);
    p.variantParam = "g_DepthVariant";
    return p;
}

}  // namespace

void NextMeshAppendVertexProgram(std::string& text, int bones) {
    // The define has to precede the body that uses it. With bones = 3 the body loops over two
    // stored weights and the last bone takes the rest: weights 0.5 and 0.3 leave 0.2. A static
    // program gets no define.
    if (bones > 0) text.append("#define KD_BONES ").append(std::to_string(bones)).append("\n");
    text.append(kNextMeshVertexHead).append(bones > 0 ? kNextMeshSkinnedBody : kNextMeshStaticBody);
}

const NextEffectDesc& NextMeshEffectDesc() {
    static const NextEffectDesc desc = [] {
        using T = NextParamType;
        NextEffectDesc d;
        // Starts from a copy of the shared parameters, so the mesh ones are added without touching
        // the shared description.
        d.params = NextSharedEffectDesc().params;
        d.params.push_back({"g_Brightness", "", T::Float4, 1, false, {1.0f, 1.0f, 1.0f, 1.0f}});
        d.params.push_back({"g_EnableBrightness", "", T::Bool, 1, false, {1.0f}});
        d.params.push_back({"g_AddColor", "SEMID_ADDCOLOR", T::Float4, 1, false, {}});
        d.params.push_back({"g_MulColor", "SEMID_MULCOLOR", T::Float4, 1, false, {1.0f, 1.0f, 1.0f, 1.0f}});
        d.params.push_back({"g_Alpha", "SEMID_ALPHA", T::Float, 1, false, {1.0f}});
        d.params.push_back({"g_SpecularPower", "SEMID_SPECULAR_POWER", T::Float, 1, false, {16.0f}});
        d.params.push_back({"g_PointLightRange", "SEMID_POINTLIGHT_RANGE", T::Float, 1, false, {}});
        d.params.push_back({"g_DiffuseTex", "SEMID_TEX_DIFFUSE", T::Texture, 1, false, {}});
        d.params.push_back({"g_SpecTex", "SEMID_TEX_SPECULAR", T::Texture, 1, false, {}});
        d.params.push_back({"g_ShadeTex", "SEMID_TEX_SHADE", T::Texture, 1, false, {}});
        d.params.push_back({"g_Texture5", "SEMID_TEX_STAGE5", T::Texture, 1, false, {}});
        d.params.push_back({"CurNumBones", "SEMID_BONE_NUM", T::Int, 1, false, {}});
        d.params.push_back({"bias", "", T::Float, 1, false, {0.002f}});
        // Not in the semantic table: written by name by the mesh code.
        d.params.push_back({"g_Textured", "", T::Int, 1, false, {}});
        d.params.push_back({"g_DepthVariant", "", T::Int, 1, false, {}});
        // LandMesh has the same pass settings as StandardMesh and differs by name alone.
        d.techniques = {
            {kNextMeshDrawingTechniques[0], {SkinnedPass(false)}},
            {kNextMeshDrawingTechniques[1], {SkinnedPass(true)}},
            {kNextMeshDrawingTechniques[2], {StaticPass(false)}},
            {kNextMeshDrawingTechniques[3], {StaticPass(true)}},
            {kNextMeshSpecialTechniques[0], {StaticPass(false)}},
            {kNextMeshSpecialTechniques[1], {DepthPass()}},
        };
        return d;
    }();
    return desc;
}
