// The particle effect's programs. Quads carry their centre, corner offset
// and angle; the vertex program turns the offset on screen and adds it
// before the perspective divide, so a particle shrinks with distance.
#include "effects/particle/ParticleScene.h"
#include "engine/NextShader.h"

namespace particle {

namespace {

const char* const kQuadVS = R"(
uniform mat4 mViewProj;
uniform float mAspect;
layout(location = 0) in vec4 aPos;
layout(location = 1) in float aAngle;
layout(location = 4) in vec4 aFrom;
layout(location = 5) in vec4 aTo;
layout(location = 6) in vec2 aBlend;
layout(location = 7) in vec2 aUV;
layout(location = 8) in vec2 aCorner;
out vec4 vColor;
out vec2 vUV;
void main() {
    const float kTwoPi = 6.28318530718;
    float a = fract(aAngle / kTwoPi + 0.5) * kTwoPi - 3.14159265359;
    float c = cos(a), s = sin(a);
    vec4 p = aPos * mViewProj;
    p.x += aCorner.x * c - aCorner.y * s;
    p.y += (aCorner.x * s + aCorner.y * c) * mAspect;
    gl_Position = p;
    vec4 col = aFrom + (aTo - aFrom) * aBlend.x;
    col.a *= aBlend.y;
    vColor = col;
    vUV = aUV;
}
)";

const char* const kScreenFS = R"(
uniform sampler2D TexSampler;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(TexSampler, vUV) * vColor); }
)";

const char* const kTexColorAddFS = R"(
uniform sampler2D TexSampler;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 t = texture(TexSampler, vUV);
    oColor = KD_EPILOGUE(vec4(t.rgb + vColor.rgb, t.a * vColor.a));
}
)";

const char* const kPointVS = R"(
uniform mat4 mViewProj;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aFrom;
layout(location = 5) in vec4 aTo;
layout(location = 6) in vec2 aBlend;
out vec4 vColor;
void main() {
    gl_Position = aPos * mViewProj;
    vec4 col = aFrom + (aTo - aFrom) * aBlend.x;
    col.a *= aBlend.y;
    vColor = col;
}
)";

const char* const kPointFS = R"(
in vec4 vColor;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(vColor); }
)";

const char* const kBlurVS = R"(
uniform float g_Alpha;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = aPos;
    vColor = vec4(aColor.rgb, aColor.a * g_Alpha);
    vUV = aUV;
}
)";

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
        d.techniques = {{"PointListTech", {Pass(kPointVS, kPointFS, false)}},
                        {"ScreenTech", {Pass(kQuadVS, kScreenFS, true)}},
                        {"TexColorAddTech", {Pass(kQuadVS, kTexColorAddFS, true)}},
                        {"ScreenBlurTech", {Pass(kBlurVS, kScreenFS, true)}}};
        return d;
    }();
    return desc;
}

}  // namespace particle
