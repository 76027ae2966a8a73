// The shared effect shader: one built-in effect with the eleven techniques
// that hand-made effect scenes and palette-drawn effect models draw with,
// and its three vertex layouts (screen 28 bytes, world 24, billboard 36).
// Colours: RGB = texture x vertex x g_MulColor + g_AddColor, alpha =
// texture x vertex x g_MulColor alpha. Made once the device is up (a
// start-up entry), released before it goes. Main thread only.
#pragma once

#include <cstdint>

#include "engine/Math3D.h"
#include "engine/NextEffect.h"

class CNextGraphic;
class EffectScene;
class NextShader;
namespace gfx {
class VertexDecl;
}

class EffectShader {
public:
    enum Technique : int32_t {
        k2DUV = 0,
        k3D,
        kHit,
        kHitUV,
        kHitPalette,
        kSkinnedMeshPalette,
        kStandardMeshPalette,
        kSparkleAdd,
        kSparkleMul,
        kScreen,
        kBlur,
        kTechniqueCount
    };
    enum Declaration : int32_t { kScreenDecl = 0, kWorldDecl, kBillboardDecl, kDeclCount };

    // Releases an earlier shader, then builds the effect and the three
    // layouts on the graphic's device. False (nothing usable) without a
    // device or when a program does not build.
    static bool Create(CNextGraphic* graphic);
    // Frees the effect and all three layouts.
    static void Release();
    static bool IsReady();
    // Ready on the graphic's device: made there on first use when the
    // start-up entry has not made it (or made it on another device). Every
    // effect that draws with the shader asks this first.
    static bool Ensure(CNextGraphic* graphic);
    static NextShader* Shader();

    static const char* TechniqueName(int32_t index);
    // The layout a technique draws with: screen for 0, billboard for 7 and
    // 8, world otherwise (-1 outside 0..10).
    static int32_t DeclarationOf(int32_t index);
    static gfx::VertexDecl* Decl(int32_t declaration);
    static NextTechniqueHandle TechniqueHandle(int32_t index);

    // Sets the technique and its layout; false when the shader is not
    // there or the index is outside 0..10.
    static bool SelectTechnique(int32_t index, CNextGraphic* graphic);
    // The scene's blend preset, technique, matrix (world x the current
    // view's view-projection, or that alone), depth states and colours;
    // the caller then runs the effect's passes and finishes with EndPass.
    static bool BeginPass(const EffectScene& scene, const m3d::Mat4* world, CNextGraphic* graphic);
    // Depth on, cull none, the colours back to (0, 0, 0, 0) and (1, 1, 1, 1),
    // the blend preset reset.
    static void EndPass(CNextGraphic* graphic);

    // The current view's view-projection (view index clamped to 0..2).
    static m3d::Mat4 CurrentViewProjection(CNextGraphic* graphic);

    // Draws and triangles sent through the shader (tests and benchmarks).
    struct Counters {
        uint64_t draws = 0;
        uint64_t triangles = 0;
    };
    static Counters& Stats();
};

// The start-up entry that makes the shader after the device.
void RegisterEffectShaderModule();
