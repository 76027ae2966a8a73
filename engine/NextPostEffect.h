// Full-screen image processing of a frame: bloom, the blur-and-add of the
// particle surface, the heat haze, the fighters' outline and the offset copy
// of the screen onto itself. Every operation is a short chain of full-screen
// passes of one built-in effect, run between surfaces of a quarter of the
// render size.
//
// An operation whose effect, technique, surfaces or textures are missing
// draws nothing; Init says once what is missing, and MissingParts() tells
// callers the same.
#pragma once

#include <cstdint>

#include "engine/NextEffect.h"
#include "engine/NextSurface.h"

class CNextGraphic;
class INextTex;
class NextShader;

// The post effect's description (parameters, samplers, the sixteen
// techniques with their states and programs).
const NextEffectDesc& NextPostEffectDesc();

class CNextPostEffect {
public:
    // Technique indices, in the order the handles are looked up.
    enum Technique : int {
        kZEdge = 0,
        kBrightPass,
        kDownScale,
        kUpScale,
        kCombine,
        kBloomHorizon,
        kBloomVertical,
        kGaussianBlurH,
        kGaussianBlurV,
        kGreenChannelCopy,
        kBloomVertical2,
        kToneMap,
        kDofCombine,
        kHeatup,
        kBlendSurface,
        kAddSurface,
        kTechniqueCount
    };
    static const char* const kTechniqueNames[kTechniqueCount];

    enum SurfaceIndex : int { kBloomA = 0, kBloomB, kHeatMaskD, kHeatE, kHeatF, kSurfaceCount };
    enum DistortionIndex : int { kFireDistortion = 0, kFireBase, kFlame, kTextureCount };
    static const char* const kTextureFiles[kTextureCount];

    // What Init could not make, as bits of MissingParts().
    enum Missing : uint32_t {
        kMissingEffect = 1,
        kMissingSurface = 2,
        kMissingTechnique = 4,
        kMissingTexture = 8,
        kMissingDeclaration = 16,
    };

    CNextPostEffect();
    CNextPostEffect(const CNextPostEffect&) = delete;
    CNextPostEffect& operator=(const CNextPostEffect&) = delete;
    virtual ~CNextPostEffect();

    // Makes the effect, the five quarter-size surfaces (cleared) of width / 4
    // by height / 4, the technique handles and the three distortion textures
    // read from "data/common". Returns 0 whatever happened; what failed is in
    // MissingParts() and in one debug line.
    int Init(CNextGraphic* graphic, uint32_t width, uint32_t height);
    // Everything back to its constructed state except the heat toggle.
    void Release();

    // One full-screen pass of a technique into target; null sources leave
    // their stage as it was. The viewport stays the target's.
    void DrawPass(CNextGraphic* graphic, CNextSurface* target, CNextSurface* source1, CNextSurface* source2,
                  CNextSurface* source3, int technique);

    // One pass of each technique, its source at stage 2.
    void DrawBrightPass(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawDownScale(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawUpScale(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawCombine(CNextGraphic* g, CNextSurface* target, CNextSurface* source1, CNextSurface* source2);
    void DrawBloomHorizon(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawBloomVertical(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawGaussianBlurH(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawGaussianBlurV(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawGreenChannelCopy(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawBloomVertical2(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawToneMap(CNextGraphic* g, CNextSurface* target, CNextSurface* source);
    void DrawDofCombine(CNextGraphic* g, CNextSurface* target, CNextSurface* source1, CNextSurface* source2,
                        CNextSurface* source3);
    void DrawBlendSurface(CNextGraphic* g, CNextSurface* target, CNextSurface* source);

    // The source over the whole target, moved by (offsetX, offsetY) pixels,
    // tinted by an ARGB colour, its texture coordinates inset by (insetU,
    // insetV) on every side, added with its alpha.
    void DrawAddSurface(CNextGraphic* graphic, CNextSurface* target, CNextSurface* source, float offsetX,
                        float offsetY, uint32_t color, float insetU, float insetV);
    // Bright pass of the quarter-size screen copy, blurred, added to target.
    // While the bloom vector adds nothing (BloomAddsNothing) no pass runs:
    // the device is left in the states the add would leave.
    void DrawBloom(CNextGraphic* graphic, CNextSurface* target);
    // Whether "Combine" adds black whatever the frame holds: no colour scale
    // and either no alpha scale or a threshold that lets nothing through.
    bool BloomAddsNothing() const;
    void DrawParticleSurface(CNextGraphic* graphic, CNextSurface* target, CNextSurface* source);
    // What DrawParticleSurface leaves when nothing was drawn into its source
    // since the source was cleared (its blur is black and adds nothing): the
    // add's states and the target's viewport, no pass.
    void SkipParticleSurface(CNextGraphic* graphic, CNextSurface* target);
    // The heat mask drawn into source turned into a haze over the current
    // colour target; alternates between the two heat surfaces. sourceDrawn
    // false says source holds only its black clear this frame: the last
    // haze still fades out over the next calls, and once it has faded to
    // nothing (kHazeFadeCalls calls) no pass runs until a mask is drawn
    // again; the device is left in the states the last add would leave.
    void DrawHeatup(CNextGraphic* graphic, CNextSurface* source, float phase, bool sourceDrawn = true);
    // Calls without a mask after which the haze is black: on each, the
    // faded add squares its alpha (times 0.77) and scales its colour by it.
    static constexpr int32_t kHazeFadeCalls = 16;
    // Outline over the current render target, from the full-size target's
    // texture as the edge map. Where the device knows the edge map still
    // holds a far clear, nothing can change: the pass draws, and the screen
    // copy takes the frame, only over the rest (EdgeArea).
    void DrawEdge(CNextGraphic* graphic);
    // The pixels of a width x height target the outline can change.
    static gfx::Rect EdgeArea(gfx::Device* device, CNextSurface* edgeMap, int32_t width, int32_t height);
    void DrawScreenCopy(CNextGraphic* graphic, float offsetX, float offsetY, float insetU, float insetV,
                        uint32_t color);
    void ClearHeatSurfaces(CNextGraphic* graphic);

    uint32_t MissingParts() const { return missing_; }
    bool IsComplete() const { return missing_ == 0; }
    NextShader* Shader() const { return effect_; }
    NextTechniqueHandle TechniqueHandle(int index) const;
    CNextSurface& Surface(int index) { return surfaces_[index]; }
    INextTex* DistortionTexture(int index) const;
    int32_t HeatToggle() const { return heatToggle_; }
    // The bloom vector sent as "g_BloomParam"; its first component is the
    // background brightness.
    const float* BloomParam() const { return bloomParam_; }
    void SetBloomParam(const float value[4]);
    float EdgeDistanceX() const { return edgeDistanceX_; }
    float EdgeDistanceY() const { return edgeDistanceY_; }

private:
    // The effect and the technique, and a target with a surface.
    bool CanDraw(CNextSurface* target, int technique) const;
    static bool HasTexture(const CNextSurface* s);
    void BindSource(int semantic, CNextSurface* source);
    void ClearSurface(CNextGraphic* graphic, CNextSurface* surface);
    // The states, program and samplers of a technique's pass set as its
    // draw would set them, nothing drawn.
    void LeaveStatesOf(int technique);
    void DrawHeat(CNextGraphic* graphic, CNextSurface* target, float phase);
    void ResetValues();

    INextTex* textures_[kTextureCount] = {};
    NextShader* effect_ = nullptr;
    float edgeDistanceX_ = 1.0f, edgeDistanceY_ = 1.0f;
    int32_t heatToggle_ = 0;
    int32_t quietHeatCalls_ = kHazeFadeCalls;  // calls since a mask was drawn
    float edgeColorScale_ = 1.0f, edgeColorMax_ = 1.0f;
    CNextSurface surfaces_[kSurfaceCount];
    NextTechniqueHandle techniques_[kTechniqueCount] = {};
    float bloomParam_[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Layouts of the pass vertices: two texture sets (32 bytes), one set at
    // the same stride, colour and one set (28 bytes), five sets (56 bytes).
    gfx::VertexDecl* declTex2_ = nullptr;
    gfx::VertexDecl* declTex1_ = nullptr;
    gfx::VertexDecl* declColorTex1_ = nullptr;
    gfx::VertexDecl* declTex5_ = nullptr;
    uint32_t missing_ = 0;
};
