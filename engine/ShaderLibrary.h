// The game's GLSL, in one place: every program's source by name, and the
// chunks several programs share (the shadow test and the three-light sum of
// the meshes and fighters, the pass-through and textured-colour programs).
// The GL device puts the version line and its prologue (KD_EPILOGUE,
// KD_PRETRANSFORMED) before each text; a pass names its sources from here.
#pragma once

namespace glsl {

// Position, colour and texture coordinate passed on untouched.
extern const char* const kPassThroughVS;
// Object space through mWorldViewProj; colour and texture coordinate passed on.
extern const char* const kTextured3DVS;
// The vertex colour.
extern const char* const kVertexColourFS;
// TexSampler times the vertex colour.
extern const char* const kTexturedColourFS;

// The fighters' model programs (skinned, palette-animated, depth, after-image, depth only).
namespace fighter {
extern const char* const kSkinnedFS;
extern const char* const kPaletteFS;
extern const char* const kDepthFS;
extern const char* const kAfterImageFS;
extern const char* const kZWriteFS;
}  // namespace fighter

// The models' mesh programs of the engine.
namespace mesh {
extern const char* const kLinearFS;  // sampled linearly
extern const char* const kPointFS;   // sampled by nearest texel
extern const char* const kDepthFS;
}  // namespace mesh

// The bitmap font's text.
namespace font {
extern const char* const kTextVS;
extern const char* const kTextFS;
}  // namespace font

// The application's full-screen picture.
namespace picture {
extern const char* const kPictureVS;
extern const char* const kPictureFS;
}  // namespace picture

// The speed-line background of close-up moments.
namespace gyun {
extern const char* const kGyunVS;
extern const char* const kGyunFS;
}  // namespace gyun

// The effect scripts' programs, by technique.
namespace effect {
extern const char* const kScreenVS;
extern const char* const kWorldVS;
extern const char* const kWorldUvVS;
extern const char* const kBillboardVS;
extern const char* const kRefractVS;
extern const char* const kBlurVS;
extern const char* const kColourFS;
extern const char* const kPaletteFS;
extern const char* const kSparkleAddFS1;
extern const char* const kSparkleMulFS0;
extern const char* const kSparkleMulFS1;
extern const char* const kRefractFS;
extern const char* const kBlurFS;
}  // namespace effect

// The particle groups.
namespace particle {
extern const char* const kQuadVS;
extern const char* const kTexColorAddFS;
extern const char* const kPointVS;
extern const char* const kBlurVS;
}  // namespace particle

// The engine's primitives (screen and world quads, the dimension ribbon).
namespace primitive {
extern const char* const kScreenVS;
extern const char* const k3DVS;
extern const char* const kTexturedFS;
extern const char* const kDimensFS;
}  // namespace primitive

// The engine's sprites.
namespace sprite {
extern const char* const kSpriteVS;
extern const char* const kSpriteFS;
}  // namespace sprite

// The post effects (edges, bloom, blur, tone map, depth of field, heat haze).
namespace post {
extern const char* const kPostVS;
extern const char* const kEdgeVS;
extern const char* const kEdgeFS;
extern const char* const kBrightPassFS;
extern const char* const kCombineFS;
extern const char* const kBlurHFS;
extern const char* const kBlurVFS;
extern const char* const kBlurV2FS;
extern const char* const kGreenChannelCopyFS;
extern const char* const kHeatupFS;
extern const char* const kTintedFS;
extern const char* const kAddFS;
extern const char* const kDownScaleFS;
extern const char* const kCopyFS;
extern const char* const kToneMapFS;
extern const char* const kDofCombineFS;
}  // namespace post

// The flame aura of DNight (fighters/DNFire).
namespace fire {
extern const char* const kFireVS;
extern const char* const kSkipMaskFS;
extern const char* const kSpriteFS;
extern const char* const kAntiFS;
}  // namespace fire

// The menus' cloud layer.
namespace cloud {
extern const char* const kCloudVS;
extern const char* const kCloudFS;
}  // namespace cloud

// The arcade menus' spiral.
namespace spiral {
extern const char* const kSpiralFS;
}  // namespace spiral

}  // namespace glsl
