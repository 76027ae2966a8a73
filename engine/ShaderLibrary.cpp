#include "engine/ShaderLibrary.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace glsl {

namespace {

// The chunks joined at compile time into one terminated text.
template <const std::string_view&... Parts>
struct Join {
    static constexpr std::size_t kSize = (Parts.size() + ... + 0);
    static constexpr std::array<char, kSize + 1> kText = [] {
        std::array<char, kSize + 1> text{};
        std::size_t at = 0;
        const auto append = [&](std::string_view part) {
            std::copy(part.begin(), part.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
            at += part.size();
        };
        (append(Parts), ...);
        return text;
    }();
};

// The shadow-map test: 0.6 in the shadow, 1 elsewhere. A shadow map texel of
// 0 (as made, before any caster drew) casts nothing. Needs ShadowMap, bias and
// the light-space position vLight.
constexpr std::string_view kShadowChunk = R"(float Shadow() {
    if (vLight.w <= 0.0) return 1.0;
    vec3 l = vLight.xyz / vLight.w;
    vec2 uv = vec2(l.x * 0.5 + 0.5, 0.5 - l.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 1.0;
    float stored = texture(ShadowMap, uv).r;
    return stored > 0.0 && l.z > stored + bias ? 0.6 : 1.0;
}
)";

// The ambient light plus three directional lights on the vertex normal.
constexpr std::string_view kLightChunk = R"(vec3 Light() {
    vec3 n = dot(vNormal, vNormal) > 1e-12 ? normalize(vNormal) : vec3(0.0);
    vec3 light = g_LightAmbient.rgb;
    for (int i = 0; i < 3; ++i) light += g_LightDiffuse[i].rgb * max(dot(n, -g_LightDir[i]), 0.0);
    return light;
}
)";

}  // namespace

const char* const kPassThroughVS = R"(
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

const char* const kTextured3DVS = R"(
uniform mat4 mWorldViewProj;
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() { gl_Position = vec4(aPos, 1.0) * mWorldViewProj; vColor = aColor; vUV = aUV; }
)";

const char* const kVertexColourFS = R"(
in vec4 vColor;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(vColor); }
)";

const char* const kTexturedColourFS = R"(
uniform sampler2D TexSampler;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(TexSampler, vUV) * vColor); }
)";

namespace fighter {

constexpr std::string_view kFragmentIn = R"(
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
)";

constexpr std::string_view kBaseAndLuma = R"(vec4 Base() {
    vec4 base = vColor;
    if (g_Textured != 0) base *= texture(MeshTextureSampler, vUV);
    return base;
}
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
)";

constexpr std::string_view kSkinnedMain = R"(
void main() {
    vec4 base = Base();
    oColor = KD_EPILOGUE(vec4(base.rgb * Light() * Shadow(), base.a) * g_MulColor + g_AddColor);
}
)";

// The texel's brightness, moved along the row by the animation time, picks
// the palette colour of row g_PaletteArgv.y.
constexpr std::string_view kPaletteMain = R"(
void main() {
    vec4 base = Base();
    vec2 uv = vec2(fract(Luma(base.rgb) + g_PaletteArgv.x), g_PaletteArgv.y);
    vec4 pal = texture(PaletteMap, uv);
    oColor = KD_EPILOGUE(vec4(pal.rgb * Light() * Shadow(), base.a * pal.a) * g_MulColor + g_AddColor);
}
)";

// Red: the window depth, for the shadow test. Green: the heat mask, full
// inside fNear..fFar of the eye and scaled by g_MulGreen.
constexpr std::string_view kDepthMain = R"(
void main() {
    float d = distance(vWorld, g_EyePos);
    float band = d >= fNear && d <= fFar ? 1.0 : 0.0;
    float a = g_Textured != 0 ? texture(DepthWriteMeshSampler, vUV).a : 1.0;
    if (a < 0.5) discard;
    oColor = KD_EPILOGUE(vec4(gl_FragCoord.z, g_MulGreen * band, 0.0, 1.0));
}
)";

// A copy of row g_PaletteArgv.z of the after-image map, its alpha x.
constexpr std::string_view kAfterImageMain = R"(
void main() {
    vec4 base = Base();
    vec2 uv = vec2(clamp(Luma(base.rgb * Light()), 0.0, 1.0), g_PaletteArgv.z);
    vec4 pal = texture(AfterImagePaletteMap, uv);
    oColor = KD_EPILOGUE(vec4(pal.rgb, pal.a * g_PaletteArgv.x));
}
)";

constexpr std::string_view kZWriteMain = R"(
void main() { oColor = KD_EPILOGUE(vec4(0.0)); }
)";

// Every fighter program declares the whole set of inputs; one main each.
template <const std::string_view& Main>
using Fragment = Join<kFragmentIn, kShadowChunk, kLightChunk, kBaseAndLuma, Main>;

constinit const char* const kSkinnedFS = Fragment<kSkinnedMain>::kText.data();

constinit const char* const kPaletteFS = Fragment<kPaletteMain>::kText.data();

constinit const char* const kDepthFS = Fragment<kDepthMain>::kText.data();

constinit const char* const kAfterImageFS = Fragment<kAfterImageMain>::kText.data();

constinit const char* const kZWriteFS = Fragment<kZWriteMain>::kText.data();

}  // namespace fighter

namespace mesh {

constexpr std::string_view kFragmentIn = R"(
uniform sampler2D ShadowMap;
uniform int g_Textured;
uniform vec3 g_LightDir[3];
uniform vec4 g_LightDiffuse[3];
uniform vec4 g_LightAmbient;
uniform vec4 g_MulColor;
uniform vec4 g_AddColor;
uniform vec4 g_Brightness;
uniform int g_EnableBrightness;
uniform float bias;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
in vec4 vLight;
out vec4 oColor;
)";

constexpr std::string_view kMain = R"(void main() {
    vec4 base = vColor;
    if (g_Textured != 0) base *= texture(KD_SAMPLER, vUV);
    vec4 c = vec4(base.rgb * Light() * Shadow(), base.a) * g_MulColor + g_AddColor;
    if (g_EnableBrightness != 0) c.rgb *= g_Brightness.rgb;
    oColor = KD_EPILOGUE(c);
}
)";

constexpr std::string_view kLinearSampler =
    "#define KD_SAMPLER MeshTextureSampler\nuniform sampler2D MeshTextureSampler;\n";

constexpr std::string_view kPointSampler = "#define KD_SAMPLER MeshPointSampler\nuniform sampler2D MeshPointSampler;\n";

// The two programs differ in the sampler the mesh texture is read through.
template <const std::string_view& Sampler>
using Fragment = Join<Sampler, kFragmentIn, kShadowChunk, kLightChunk, kMain>;

constinit const char* const kLinearFS = Fragment<kLinearSampler>::kText.data();

constinit const char* const kPointFS = Fragment<kPointSampler>::kText.data();

const char* const kDepthFS = R"(
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(vec4(gl_FragCoord.z)); }
)";

}  // namespace mesh

namespace font {

const char* const kTextVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = KD_PRETRANSFORMED(aPos);
    vColor = aColor;
    vUV = aUV;
}
)";

const char* const kTextFS = R"(
uniform sampler2D FontTexture;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    oColor = KD_EPILOGUE(texture(FontTexture, vUV) * vColor);
}
)";

}  // namespace font

namespace picture {

const char* const kPictureVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 6) in vec2 aUV;
out vec2 vUV;
void main() { gl_Position = KD_PRETRANSFORMED(aPos); vUV = aUV; }
)";

const char* const kPictureFS = R"(
uniform sampler2D tex0;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(tex0, vUV)); }
)";

}  // namespace picture

namespace gyun {

// Lines run along u; the vertical kind turns them. Two layers of the line
// picture scroll at their own rates over the base, and the gradation colours
// the lines by their brightness.
const char* const kGyunVS = R"(
uniform mat4 view_proj_matrix;
uniform float g_Vertical;
uniform vec2 g_UV1;
uniform vec2 g_UV2;
layout(location = 0) in vec3 aPos;
layout(location = 6) in vec2 aUV;
out vec2 vBase;
out vec2 vLine1;
out vec2 vLine2;
void main() {
    gl_Position = vec4(aPos, 1.0) * view_proj_matrix;
    vec2 along = g_Vertical > 0.5 ? aUV.yx : aUV;
    vBase = aUV;
    vLine1 = along + g_UV1;
    vLine2 = along * vec2(0.5, 1.7) + g_UV2;
}
)";

const char* const kGyunFS = R"(
uniform sampler2D BaseSampler;
uniform sampler2D LineSampler;
uniform sampler2D GradeSampler;
uniform float g_Alpha;
in vec2 vBase;
in vec2 vLine1;
in vec2 vLine2;
out vec4 oColor;
void main() {
    vec4 base = texture(BaseSampler, vBase);
    float l = max(texture(LineSampler, vLine1).r, 0.7 * texture(LineSampler, vLine2).r);
    vec3 tint = texture(GradeSampler, vec2(clamp(l, 0.02, 0.98), 0.5)).rgb;
    vec4 c = vec4(mix(base.rgb, tint, l), max(base.a, l));
    c.a *= g_Alpha;
    oColor = KD_EPILOGUE(c);
}
)";

}  // namespace gyun

namespace effect {

// Screen layout: a pre-transformed position in pixels of the viewport.
const char* const kScreenVS = R"(
uniform vec4 UVAnime;
uniform vec2 UVScroll;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = KD_PRETRANSFORMED(aPos);
    vColor = aColor;
    vUV = UVAnime.xy + aUV * UVAnime.zw + UVScroll;
}
)";

const char* const kWorldVS = R"(
uniform mat4 mWorldViewProj;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = vec4(aPos.xyz, 1.0) * mWorldViewProj;
    vColor = aColor;
    vUV = aUV;
}
)";

const char* const kWorldUvVS = R"(
uniform mat4 mWorldViewProj;
uniform vec4 UVAnime;
uniform vec2 UVScroll;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
void main() {
    gl_Position = vec4(aPos.xyz, 1.0) * mWorldViewProj;
    vColor = aColor;
    vUV = UVAnime.xy + aUV * UVAnime.zw + UVScroll;
}
)";

// Billboards: the quad's centre goes to clip space; its corner offset, laid
// out in view space, is scaled by the projection held in mAspect[2..17]
// (row-major), which turns every quad to the camera. The blend weight is
// the quad's own word, passed on for the fragment programs.
const char* const kBillboardVS = R"(
uniform mat4 mWorldViewProj;
uniform float mAspect[18];
layout(location = 0) in vec4 aPos;
layout(location = 1) in float aWeight;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
layout(location = 7) in vec2 aCorner;
out vec4 vColor;
out vec2 vUV;
out float vWeight;
void main() {
    vec4 p = vec4(aPos.xyz, 1.0) * mWorldViewProj;
    p.x += aCorner.x * mAspect[2];
    p.y += aCorner.y * mAspect[7];
    gl_Position = p;
    vColor = aColor;
    vUV = aUV;
    vWeight = aWeight;
}
)";

const char* const kRefractVS = R"(
uniform mat4 mWorldViewProj;
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
out vec4 vClip;
void main() {
    vec4 p = vec4(aPos.xyz, 1.0) * mWorldViewProj;
    gl_Position = p;
    vClip = p;
    vColor = aColor;
    vUV = aUV;
}
)";

const char* const kBlurVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec2 vUV;
out vec2 vScreen;
out float vSpacing;
void main() {
    gl_Position = vec4(aPos.xy, 0.0, 1.0);
    vScreen = vec2((aPos.x + 1.0) * 0.5, (1.0 - aPos.y) * 0.5);
    vSpacing = aPos.z;
    vColor = aColor;
    vUV = aUV;
}
)";

const char* const kColourFS = R"(
uniform sampler2D DiffuseSampler;
uniform vec4 g_AddColor;
uniform vec4 g_MulColor;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 t = texture(DiffuseSampler, vUV) * vColor;
    oColor = KD_EPILOGUE(vec4(t.rgb * g_MulColor.rgb + g_AddColor.rgb, t.a * g_MulColor.a));
}
)";

// The texel's red picks a colour along the palette row; the row and the
// cycling offset come in g_PaletteAnime (offset, row coordinate).
const char* const kPaletteFS = R"(
uniform sampler2D DiffuseSampler;
uniform sampler2D PaletteSampler;
uniform vec4 g_AddColor;
uniform vec4 g_MulColor;
uniform vec4 g_PaletteAnime;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 t = texture(DiffuseSampler, vUV);
    vec4 p = texture(PaletteSampler, vec2(fract(t.r + g_PaletteAnime.x), g_PaletteAnime.y));
    vec4 c = vec4(p.rgb, p.a * t.a) * vColor;
    oColor = KD_EPILOGUE(vec4(c.rgb * g_MulColor.rgb + g_AddColor.rgb, c.a * g_MulColor.a));
}
)";

const char* const kSparkleAddFS1 = R"(
uniform sampler2D DiffuseSampler;
uniform vec4 g_AddColor;
uniform vec4 g_MulColor;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    float a = texture(DiffuseSampler, vUV).a * vColor.a;
    oColor = KD_EPILOGUE(vec4(vColor.rgb * g_MulColor.rgb + g_AddColor.rgb, a * g_MulColor.a));
}
)";

const char* const kSparkleMulFS0 = R"(
uniform sampler2D DiffuseSampler;
uniform vec4 g_AddColor;
uniform vec4 g_MulColor;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 t = texture(DiffuseSampler, vUV) * vColor;
    vec4 c = vec4(t.rgb * g_MulColor.rgb + g_AddColor.rgb, t.a * g_MulColor.a);
    oColor = KD_EPILOGUE(vec4(mix(vec3(1.0), c.rgb, c.a), c.a));
}
)";

const char* const kSparkleMulFS1 = R"(
uniform sampler2D DiffuseSampler;
uniform vec4 g_AddColor;
uniform vec4 g_MulColor;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    float a = texture(DiffuseSampler, vUV).a * vColor.a * g_MulColor.a;
    vec3 c = vColor.rgb * g_MulColor.rgb + g_AddColor.rgb;
    oColor = KD_EPILOGUE(vec4(mix(vec3(1.0), c, a), a));
}
)";

// The refraction: the frame behind the quad, displaced by the texel's red
// and green about the middle, tinted, with the texel's alpha times the
// square of the vertex alpha.
const char* const kRefractFS = R"(
uniform sampler2D DiffuseSampler;
uniform sampler2D ScreenSampler;
in vec4 vColor;
in vec2 vUV;
in vec4 vClip;
out vec4 oColor;
void main() {
    vec4 n = texture(DiffuseSampler, vUV);
    vec2 screen = vec2(vClip.x / vClip.w * 0.5 + 0.5, vClip.y / vClip.w * -0.5 + 0.5);
    vec4 s = texture(ScreenSampler, screen + vec2(n.g - 0.5, n.r - 0.5) * -0.4);
    oColor = KD_EPILOGUE(vec4(s.rgb * vColor.rgb, n.a * vColor.a * vColor.a));
}
)";

// The radial smear: eight samples of the frame stepping along the texel's
// direction, the spacing in the vertex z, masked by its blue.
const char* const kBlurFS = R"(
uniform sampler2D DiffuseSampler;
uniform sampler2D ScreenSampler;
in vec4 vColor;
in vec2 vUV;
in vec2 vScreen;
in float vSpacing;
out vec4 oColor;
void main() {
    vec4 n = texture(DiffuseSampler, vUV);
    vec2 d = n.rg * 2.0 - 1.0;
    vec4 sum = vec4(0.0);
    for (int k = 1; k <= 8; ++k) sum += texture(ScreenSampler, vScreen - float(k) * vSpacing * d);
    oColor = KD_EPILOGUE(vec4(sum.rgb * 0.125, n.b * vColor.a));
}
)";

}  // namespace effect

namespace particle {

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

}  // namespace particle

namespace primitive {

const char* const kScreenVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
out vec4 vColor;
void main() { gl_Position = KD_PRETRANSFORMED(aPos); vColor = aColor; }
)";

const char* const k3DVS = R"(
uniform mat4 mWorldViewProj;
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 aColor;
out vec4 vColor;
void main() { gl_Position = vec4(aPos, 1.0) * mWorldViewProj; vColor = aColor; }
)";

const char* const kTexturedFS = R"(
uniform sampler2D MeshTextureSamplerClamp;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() { oColor = KD_EPILOGUE(texture(MeshTextureSamplerClamp, vUV) * vColor); }
)";

// The ribbon bends the screen copy behind it by its texture's red channel
// and lays its own colour over that by the texture's alpha.
const char* const kDimensFS = R"(
uniform sampler2D MeshTextureSamplerClamp;
uniform sampler2D PreScreenTextureSampler;
in vec4 vColor;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 d = texture(MeshTextureSamplerClamp, vUV) * vColor;
    vec2 screen = gl_FragCoord.xy / (vec2(textureSize(PreScreenTextureSampler, 0)) * 4.0);
    vec3 behind = texture(PreScreenTextureSampler, screen + (d.r - 0.5) * 0.01).rgb;
    oColor = KD_EPILOGUE(vec4(mix(behind, d.rgb, d.a), d.a));
}
)";

}  // namespace primitive

namespace sprite {

const char* const kSpriteVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 4) in vec4 aColor;
layout(location = 5) in vec4 aAdd;
layout(location = 6) in vec2 aUV;
out vec4 vColor;
out vec4 vAdd;
out vec2 vUV;
void main() {
    gl_Position = KD_PRETRANSFORMED(aPos);
    vColor = aColor;
    vAdd = aAdd;
    vUV = aUV;
}
)";

// The additive colour is a tint the pixel turns towards by its alpha.
const char* const kSpriteFS = R"(
uniform sampler2D DiffuseSampler;
in vec4 vColor;
in vec4 vAdd;
in vec2 vUV;
out vec4 oColor;
void main() {
    vec4 s = texture(DiffuseSampler, vUV) * vColor;
    oColor = KD_EPILOGUE(vec4(s.rgb + vAdd.a * (vAdd.rgb - s.rgb), s.a));
}
)";

}  // namespace sprite

namespace post {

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

// The four neighbour sets differ from the pixel's own (set 4) by the same
// step over the whole quad, so they reach the pixels as flat offsets: one
// coordinate pair is interpolated instead of five.
const char* const kEdgeVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 6) in vec2 aUV0;
layout(location = 7) in vec2 aUV1;
layout(location = 8) in vec2 aUV2;
layout(location = 9) in vec2 aUV3;
layout(location = 10) in vec2 aUV4;
out vec2 vT4;
flat out vec2 vD0, vD1, vD2, vD3;
void main() {
    gl_Position = KD_PRETRANSFORMED(aPos);
    vT4 = aUV4;
    vD0 = aUV0 - aUV4; vD1 = aUV1 - aUV4; vD2 = aUV2 - aUV4; vD3 = aUV3 - aUV4;
}
)";

// The four diagonal neighbours (sets 0 to 3) give two gradients of the edge
// map's first and third channels; the pixel itself (set 4) cuts the outline
// where the third channel is at its far end. Such a pixel would get alpha 0,
// which the pass's alpha test drops: it is dropped before the other reads,
// so the empty background of a frame costs one read a pixel.
const char* const kEdgeFS = R"(
uniform sampler2D RenderTargetSampler;
uniform sampler2D EdgeMapSampler;
in vec2 vT4;
flat in vec2 vD0, vD1, vD2, vD3;
out vec4 oColor;
void main() {
    vec4 self = texture(EdgeMapSampler, vT4);
    if (self.z > 0.998) discard;
    vec2 e0 = texture(EdgeMapSampler, vT4 + vD0).xz;
    vec2 e1 = texture(EdgeMapSampler, vT4 + vD1).xz;
    vec2 e2 = texture(EdgeMapSampler, vT4 + vD2).xz;
    vec2 e3 = texture(EdgeMapSampler, vT4 + vD3).xz;
    vec2 a = 4.0 * (e2 - e3);
    vec2 b = 4.0 * (e0 - e1);
    vec2 e = 16.0 * (a * a + b * b);
    float edge = clamp(e.x + e.y, 0.0, 1.0);
    vec3 t = texture(RenderTargetSampler, vT4).rgb;
    vec3 c = t * sqrt(t);  // t to the power 1.5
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

// The tinted source added with its alpha: a texel of alpha 0 adds nothing,
// so it is dropped before the blend reads the target.
const char* const kAddFS = R"(
uniform sampler2D SrcSampler;
in vec2 vUV;
in vec4 vColor;
out vec4 oColor;
void main() {
    vec4 c = texture(SrcSampler, vUV) * vColor;
    if (c.a <= 0.0) discard;
    oColor = KD_EPILOGUE(c);
}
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

}  // namespace post

namespace fire {

// The billboard is expanded in the world's x-y plane, which faces the fight
// camera; the screen coordinate of each vertex is kept for the screen copy
// (top row first, as the render targets are).
const char* const kFireVS = R"(
uniform mat4 mViewProj;
uniform mat4 mWorld;
layout(location = 0) in vec3 aPos;
layout(location = 6) in vec2 aAtlas;
layout(location = 7) in vec2 aCorner;
layout(location = 8) in vec2 aVelocity;
layout(location = 9) in vec2 aRow;
out vec2 vAtlas;
out vec2 vVelocity;
out vec2 vRow;
out vec4 vClip;
void main() {
    vec4 world = vec4(aPos, 1.0) * mWorld;
    world.xy += aCorner;
    vec4 clip = world * mViewProj;
    gl_Position = clip;
    vAtlas = aAtlas;
    vVelocity = aVelocity;
    vRow = aRow;
    vClip = clip;
}
)";

// The cell's colour tinted by the gradation row, dimming as the flame ages.
constexpr std::string_view kFireCommon = R"(
uniform sampler2D FireSampler;
uniform sampler2D GradationSampler;
uniform sampler2D ScreenSampler;
in vec2 vAtlas;
in vec2 vVelocity;
in vec2 vRow;
in vec4 vClip;
out vec4 oColor;
vec4 Flame(vec3 cell, float alpha) {
    vec3 tint = texture(GradationSampler, vec2(0.5, vRow.y)).rgb;
    return vec4(cell * tint * (1.0 - 0.5 * vRow.x), alpha);
}
)";

constexpr std::string_view kSkipMaskMain = R"(
void main() {
    vec4 c = texture(FireSampler, vAtlas);
    oColor = KD_EPILOGUE(Flame(c.rgb, c.a));
}
)";

constexpr std::string_view kSpriteMain = R"(
void main() {
    vec4 c = texture(FireSampler, vAtlas);
    vec2 screen = vClip.xy / vClip.w * vec2(0.5, -0.5) + 0.5;
    vec3 behind = texture(ScreenSampler, screen + vVelocity * 0.02 * c.a).rgb;
    vec4 f = Flame(c.rgb, c.a);
    oColor = KD_EPILOGUE(vec4(f.rgb + 0.5 * behind, f.a));
}
)";

constexpr std::string_view kAntiMain = R"(
void main() {
    vec4 c = texture(FireSampler, vAtlas);
    oColor = KD_EPILOGUE(Flame(vec3(1.0) - c.rgb, c.a));
}
)";

constinit const char* const kSkipMaskFS = Join<kFireCommon, kSkipMaskMain>::kText.data();

// With the model's heat mask on, the flame also lifts the screen behind it,
// bent along its velocity.
constinit const char* const kSpriteFS = Join<kFireCommon, kSpriteMain>::kText.data();

constinit const char* const kAntiFS = Join<kFireCommon, kAntiMain>::kText.data();

}  // namespace fire

namespace cloud {

// Two sine waves read from the wave pictures bend the cloud picture's
// lookup; two layers of it drift at different speeds.
const char* const kCloudVS = R"(
layout(location = 0) in vec4 aPos;
layout(location = 6) in vec2 aUV;
out vec2 vUV;
void main() {
    gl_Position = aPos;
    vUV = aUV;
}
)";

const char* const kCloudFS = R"(
uniform sampler2D WaveVSampler;
uniform sampler2D WaveHSampler;
uniform sampler2D CloudSampler;
uniform float g_Time;
in vec2 vUV;
out vec4 oColor;
void main() {
    float wv = texture(WaveVSampler, vec2(vUV.x * 0.5 + g_Time * 0.11, vUV.y)).r - 0.5;
    float wh = texture(WaveHSampler, vec2(vUV.x, vUV.y * 0.5 + g_Time * 0.07)).r - 0.5;
    vec2 uv = vUV + vec2(wh, wv) * 0.08;
    vec4 near = texture(CloudSampler, uv + vec2(g_Time * 0.05, 0.0));
    vec4 far = texture(CloudSampler, uv * 0.6 + vec2(g_Time * 0.02, 0.3));
    vec3 sky = mix(vec3(0.05, 0.09, 0.22), vec3(0.20, 0.32, 0.58), vUV.y);
    vec3 c = sky + near.rgb * 0.45 + far.rgb * 0.25;
    oColor = KD_EPILOGUE(vec4(min(c, vec3(1.0)), 1.0));
}
)";

}  // namespace cloud

namespace spiral {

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

}  // namespace spiral

}  // namespace glsl
