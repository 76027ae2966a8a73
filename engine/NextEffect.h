// The engine's effect container: parameters found by name or by semantic, a
// shared pool, techniques by index or by name, and passes that carry render
// states, sampler bindings and a GLSL program. Effects are described by
// tables (NextEffectDesc) held in the program.
//
// Programs see every parameter they use as a uniform of the parameter's
// name: float..float4 as float..vec4, float4x4 as mat4, 4x3 matrices as
// mat3x4, int and bool as int; arrays as arrays. Values are uploaded at
// BeginPass and CommitChanges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx.h"

enum class NextParamType : uint8_t { Float, Float2, Float3, Float4, Float4x4, Float4x3, Int, Bool, Texture };

// Floats (or ints) in one element of a type; 0 for textures.
uint32_t NextParamTypeSize(NextParamType type);

struct NextEffectParamDesc {
    std::string name = {};
    std::string semantic = {};  // empty for none
    NextParamType type = NextParamType::Float4;
    uint32_t elements = 1;
    bool shared = false;
    std::vector<float> defaults = {};  // the first values; the rest are zero
};

struct NextEffectStateDesc {
    gfx::RS state;
    uint32_t value;
};

// Binds the texture of a texture parameter to a stage with its sampler
// states, and the program's sampler uniform to that stage.
struct NextEffectSamplerDesc {
    std::string uniform = {};
    std::string texture = {};  // the texture parameter's name
    int stage = 0;
    gfx::Filter minFilter = gfx::Filter::Linear, magFilter = gfx::Filter::Linear, mipFilter = gfx::Filter::None;
    gfx::Address addressU = gfx::Address::Wrap, addressV = gfx::Address::Wrap;
};

struct NextEffectPassDesc {
    std::string name = {};
    // Both null: the pass sets states only and leaves the program alone.
    const char* vertexShader = nullptr;
    const char* fragmentShader = nullptr;
    std::vector<NextEffectStateDesc> states = {};
    std::vector<NextEffectSamplerDesc> samplers = {};
    // Program variants {vertex, fragment} in place of the two shaders above,
    // chosen at BeginPass by the value of an int parameter (clamped to the
    // list), as a skinned pass picks its shader by bone count.
    std::vector<std::pair<const char*, const char*>> variants = {};
    std::string variantParam = {};
};

struct NextEffectTechniqueDesc {
    std::string name = {};
    std::vector<NextEffectPassDesc> passes = {};
};

struct NextEffectDesc {
    std::vector<NextEffectParamDesc> params = {};
    std::vector<NextEffectTechniqueDesc> techniques = {};
};

struct NextEffectParam;
struct NextEffectPass;
struct NextEffectTechnique;
using NextParamHandle = NextEffectParam*;
using NextTechniqueHandle = NextEffectTechnique*;

// Values of the parameters declared shared, by name. The first effect that
// declares one seeds it with its defaults.
class NextEffectPool {
public:
    NextEffectPool() = default;
    ~NextEffectPool();
    NextEffectPool(const NextEffectPool&) = delete;
    NextEffectPool& operator=(const NextEffectPool&) = delete;

    struct Slot {
        NextParamType type;
        uint32_t elements;
        std::vector<float> values;
        gfx::Texture* texture = nullptr;  // held
    };
    // The slot of a name, made from desc when new; null when the name is
    // already shared with another type or size.
    Slot* Acquire(const NextEffectParamDesc& desc);
    size_t Size() const { return slots_.size(); }

private:
    std::map<std::string, std::unique_ptr<Slot>> slots_;
};

struct NextEffectDescription {
    uint32_t parameters = 0;
    uint32_t techniques = 0;
};

class NextEffect {
public:
    // Null when a program fails to build or a shared parameter clashes with
    // the pool (the reason goes to *errors). The pool must outlive the effect.
    static std::unique_ptr<NextEffect> Create(gfx::Device* device, const NextEffectDesc& desc, NextEffectPool* pool,
                                              std::string* errors = nullptr);
    ~NextEffect();
    NextEffect(const NextEffect&) = delete;
    NextEffect& operator=(const NextEffect&) = delete;

    NextEffectDescription GetDesc() const;
    // Semantics compare without regard to case. Null when none.
    NextParamHandle GetParameterByName(const char* name) const;
    NextParamHandle GetParameterBySemantic(const char* semantic) const;
    NextTechniqueHandle GetTechnique(uint32_t index) const;
    NextTechniqueHandle GetTechniqueByName(const char* name) const;

    // False for a technique of another effect.
    bool SetTechnique(NextTechniqueHandle technique);
    NextTechniqueHandle GetCurrentTechnique() const { return current_; }
    // The pass count of the current technique (0 with none).
    uint32_t Begin();
    bool BeginPass(uint32_t pass);
    // Uploads values changed inside a pass.
    void CommitChanges();
    void EndPass();
    void End();

    // Setters return false for a null handle or a type that does not fit.
    // Values shorter than the parameter fill it from the start; longer ones
    // are cut.
    bool SetValue(NextParamHandle p, const void* data, size_t bytes);
    bool SetFloat(NextParamHandle p, float v);
    bool SetFloatArray(NextParamHandle p, const float* v, uint32_t count);
    bool SetInt(NextParamHandle p, int32_t v);
    bool SetIntArray(NextParamHandle p, const int32_t* v, uint32_t count);
    bool SetBool(NextParamHandle p, bool v);
    bool SetBoolArray(NextParamHandle p, const int32_t* v, uint32_t count);
    // Row-major 4x4; a 4x3 parameter keeps the first three columns.
    bool SetMatrix(NextParamHandle p, const float* m16);
    bool SetMatrixArray(NextParamHandle p, const float* m16s, uint32_t count);
    bool SetTexture(NextParamHandle p, gfx::Texture* texture);
    // Copies up to count floats; false for a texture or null handle.
    bool GetFloatArray(NextParamHandle p, float* out, uint32_t count) const;
    gfx::Texture* GetTexture(NextParamHandle p) const;

private:
    NextEffect() = default;
    void Upload(NextEffectPass& pass);

    gfx::Device* device_ = nullptr;
    std::vector<std::unique_ptr<NextEffectParam>> params_;
    std::vector<std::unique_ptr<NextEffectTechnique>> techniques_;
    NextTechniqueHandle current_ = nullptr;
    NextEffectPass* activePass_ = nullptr;
    std::vector<int32_t> intScratch_;  // int and bool uniforms on their way to the device
    bool begun_ = false;
};
