// Effects bound by semantic: each wrapper looks up the handles of the 41
// semantics once when its effect is made, so callers set values by number.
// Every effect shares one pool; the shared built-in effect, made first,
// seeds the pool's shared parameters with its defaults. The fog settings go
// to the device's fixed-function fog and to the shared effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/Math3D.h"
#include "engine/NextEffect.h"
#include "platform/gfx.h"

enum NextSemantic : int {
    SEMID_MAT_WORLDVIEWPROJECTION = 0,
    SEMID_MAT_VIEWPROJECTION,
    SEMID_MAT_VIEW,
    SEMID_MAT_WORLD,
    SEMID_MAT_LIGHTVIEWPROJECTION,
    SEMID_MAT_LIGHTVIEWPROJECTIONBIAS,
    SEMID_CAMERA_EYEPOS,
    SEMID_MATERIAL_DIFFUSE,
    SEMID_MATERIAL_AMBIENT,
    SEMID_MATERIAL_UVANIME,
    SEMID_MATERIAL_UVSCROLL,
    SEMID_LIGHT_POS,
    SEMID_LIGHT_DIR,
    SEMID_LIGHT_DIFFUSE,
    SEMID_LIGHT_AMBIENT,
    SEMID_SPECULAR_POWER,
    SEMID_SPECULAR_LEVEL,
    SEMID_POINTLIGHT_RANGE,
    SEMID_ADDCOLOR,
    SEMID_MULCOLOR,
    SEMID_ALPHA,
    SEMID_FOGRANGE,
    SEMID_FOGCOLOR,
    SEMID_ARGV1,
    SEMID_ARGV2,
    SEMID_ARGV3,
    SEMID_ARGV4,
    SEMID_BONE_NUM,
    SEMID_MAT_WORLDMATRIXARRAY,
    SEMID_TEX_DIFFUSE,
    SEMID_TEX_SPECULAR,
    SEMID_TEX_SHADE,
    SEMID_TEX_VMAP,
    SEMID_TEX_STAGE1,
    SEMID_TEX_STAGE2,
    SEMID_TEX_STAGE3,
    SEMID_TEX_STAGE4,
    SEMID_TEX_STAGE5,
    SEMID_TEX_STAGE6,
    SEMID_TEX_STAGE7,
    SEMID_TEX_STAGE8,
    SEMID_COUNT
};

// The semantic strings, by number.
extern const char* const kNextSemanticNames[SEMID_COUNT];

// The shared built-in effect's description (parameters only, one technique
// with one pass and no program).
const NextEffectDesc& NextSharedEffectDesc();

class NextShader {
public:
    static constexpr int kTechniqueSlots = 8;

    NextShader();
    ~NextShader();
    NextShader(const NextShader&) = delete;
    NextShader& operator=(const NextShader&) = delete;

    // System (main thread). InitSystem makes the pool and the shared effect
    // on the device; false when the shared effect cannot be made. ReleasePool
    // (also run when the device is destroyed, and by InitSystem first)
    // releases the effect of every wrapper alive, the pool and the device:
    // kept wrappers stay empty until made again.
    static bool InitSystem(gfx::Device* device, bool debug);
    static void ReleasePool();
    static NextShader* Shared();
    static gfx::Device* Device();
    static NextEffectPool* Pool();
    // The wrappers alive, newest first.
    static NextShader* First();
    NextShader* Next() const { return next_; }

    void Init(gfx::Device*) {}
    // 0, or -1 with no effect made (a previous effect is released first).
    int CreateFromMemory(const NextEffectDesc& desc);
    // A new wrapper with its effect made from desc, or null; a failure prints
    // one debug line naming what the effect is for.
    static NextShader* MakeFromMemory(const NextEffectDesc& desc, const char* what);
    void Release();

    NextEffect* Effect() const { return effect_.get(); }
    NextParamHandle Handle(int semantic) const;
    NextTechniqueHandle TechniqueHandle(int index) const;

    void SetTechnique(NextTechniqueHandle technique);
    NextTechniqueHandle CurrentTechnique() const { return technique_; }
    // 0; the pass count goes to *passes (0 without an effect).
    int Begin(uint32_t* passes);
    int BeginPass(uint32_t pass);
    int EndPass();
    int End();
    // Uploads values set inside a pass.
    int CommitChanges();

    // By semantic number: 0, or -1 when the effect has no parameter of it.
    // SetParam takes a value for 0..27, matrices (bytes / 64 of them) for 28
    // and a gfx::Texture* (as the data pointer) above.
    int SetParam(int semantic, const void* data, uint32_t bytes);
    int SetMatrix(int semantic, const m3d::Mat4& m);
    int SetMatrixArray(int semantic, const m3d::Mat4* m, uint32_t count);
    int SetTexture(int semantic, gfx::Texture* texture);
    int SetFloat(int semantic, float v);
    int SetFloatArray(int semantic, const float* v, uint32_t count);
    int SetInt(int semantic, int32_t v);
    int SetIntArray(int semantic, const int32_t* v, uint32_t count);
    int SetBool(int semantic, bool v);
    int SetBoolArray(int semantic, const int32_t* v, uint32_t count);
    int GetFloatArray(int semantic, float* out, uint32_t count) const;

    // Fog on the shared effect (range {end / (end - start), -1 / (end - start),
    // 0, 0} and colour) and on the device (start, end, colour, linear table).
    static void SetFog(float start, float end, const float color[4]);
    static void SetFogRange(float start, float end);
    static void SetFogColor(const float color[4]);
    static void GetFog(float* start, float* end, float color[4]);
    // A colour of four floats (r, g, b, a) as a 32-bit ARGB word, each
    // channel 0 at or below 0, 255 at or above 1, else x 255 + 0.5 truncated.
    static uint32_t ColorWord(const float color[4]);

private:
    void Link();
    void Unlink();

    NextShader* next_ = nullptr;
    NextShader* prev_ = nullptr;
    std::unique_ptr<NextEffect> effect_;
    NextEffectDescription desc_;
    NextParamHandle handles_[SEMID_COUNT] = {};
    NextTechniqueHandle technique_ = nullptr;
    NextTechniqueHandle techniques_[kTechniqueSlots] = {};
    bool linked_ = false;
};
