// The particle effect's programs. Quads carry their centre, corner offset
// and angle; the vertex program turns the offset on screen and adds it
// before the perspective divide, so a particle shrinks with distance.
#include "effects/particle/ParticleScene.h"
#include "engine/NextShader.h"
#include "engine/ShaderLibrary.h"

namespace particle {

namespace {

NextEffectPassDesc Pass(const char* vs, const char* fs, bool textured) {
    NextEffectPassDesc p;
    p.name = "P0";
    p.vertexShader = vs;
    p.fragmentShader = fs;
    p.states = {{gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}, {gfx::RS::Lighting, 0}};
    if (textured)
        p.samplers.push_back({"TexSampler", "g_ParticleTex", 0, gfx::Filter::Linear, gfx::Filter::Linear,
                              gfx::Filter::None, gfx::Address::Clamp, gfx::Address::Clamp});
    return p;
}

}  // namespace

const NextEffectDesc& ParticleEffectDesc() {
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        d.params = NextSharedEffectDesc().params;
        // mViewProj is the shared view-projection of the common parameters.
        d.params.push_back({"mAspect", "", NextParamType::Float, 1, false, {1.0f}});
        d.params.push_back({"g_Alpha", "", NextParamType::Float, 1, false, {1.0f}});
        d.params.push_back({"g_ParticleTex", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}});
        d.techniques = {{"PointListTech", {Pass(glsl::particle::kPointVS, glsl::kVertexColourFS, false)}},
                        {"ScreenTech", {Pass(glsl::particle::kQuadVS, glsl::kTexturedColourFS, true)}},
                        {"TexColorAddTech", {Pass(glsl::particle::kQuadVS, glsl::particle::kTexColorAddFS, true)}},
                        {"ScreenBlurTech", {Pass(glsl::particle::kBlurVS, glsl::kTexturedColourFS, true)}}};
        return d;
    }();
    return desc;
}

}  // namespace particle
