/*
 * Builds shader effects from descriptions and puts their passes on the device. The Set methods
 * only store values in memory, as floats even for integers and booleans; BeginPass and
 * CommitChanges send them to the program. A shared parameter keeps its value in a pool slot, so a
 * change through one effect reaches the others at their next upload. The order of use is Begin,
 * BeginPass, CommitChanges after changes made inside the pass, EndPass, End.
 */
#include "engine/NextEffect.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Counts the floats stored per element, not bytes. Texture gives 0, which leaves such a parameter
// with an empty value array.
uint32_t NextParamTypeSize(NextParamType type) {
    switch (type) {
    case NextParamType::Float:
    case NextParamType::Int:
    case NextParamType::Bool: return 1;
    case NextParamType::Float2: return 2;
    case NextParamType::Float3: return 3;
    case NextParamType::Float4: return 4;
    case NextParamType::Float4x4: return 16;
    case NextParamType::Float4x3: return 12;
    case NextParamType::Texture: return 0;
    }
    return 0;
}

struct NextEffectParam {
    NextEffectParamDesc desc;
    // Own storage, or the pool's for a shared parameter.
    std::vector<float> own;
    gfx::Texture* ownTexture = nullptr;
    // Owned by the pool, which must therefore outlive this parameter's effect.
    NextEffectPool::Slot* slot = nullptr;

    std::vector<float>& Values() { return slot ? slot->values : own; }
    const std::vector<float>& Values() const { return slot ? slot->values : own; }
    gfx::Texture*& Texture() { return slot ? slot->texture : ownTexture; }
    gfx::Texture* Texture() const { return slot ? slot->texture : ownTexture; }
};

struct NextEffectUniform {
    // Parameters are allocated one by one, so this address holds while the effect's list grows.
    NextEffectParam* param;
    int location;
};

struct NextEffectBoundSampler {
    NextEffectSamplerDesc desc;
    NextEffectParam* texture;  // null when the effect has no such parameter
};

// One linked program of a pass with the locations it uses.
struct NextEffectProgram {
    gfx::Program* program = nullptr;
    std::vector<NextEffectUniform> uniforms;
    // Negative locations are kept, so that index i here is still sampler i of the pass.
    std::vector<int> samplerLocations;  // by sampler of the pass
};

struct NextEffectPass {
    NextEffectPassDesc desc;
    std::vector<NextEffectProgram> programs;  // empty: states only
    // Its first value picks the program; when null, program 0 is used.
    NextEffectParam* variant = nullptr;
    std::vector<NextEffectBoundSampler> samplers;
    // Chosen by BeginPass. Later uploads in the pass use this program's locations even if the
    // variant parameter has changed since.
    size_t active = 0;
};

struct NextEffectTechnique {
    std::string name;
    std::vector<NextEffectPass> passes;
    // Lets SetTechnique refuse a handle that belongs to another effect.
    const NextEffect* owner = nullptr;
};

namespace {

// Missing defaults become 0 and surplus ones are dropped: a Float4 with 2 elements holds 8 floats,
// so 5 defaults fill the first five and leave three at 0.
std::vector<float> Initial(const NextEffectParamDesc& d) {
    std::vector<float> v(static_cast<size_t>(NextParamTypeSize(d.type)) * d.elements, 0.0f);
    std::copy_n(d.defaults.begin(), std::min(d.defaults.size(), v.size()), v.begin());
    return v;
}

// Takes the new reference before dropping the old one; if both are the same texture, releasing
// first could destroy it. A null t just lets go of the held texture.
void HoldTexture(gfx::Texture*& slot, gfx::Texture* t) {
    if (t) t->AddRef();
    if (slot) slot->Release();
    slot = t;
}

gfx::UniformType UniformTypeOf(NextParamType t) {
    switch (t) {
    case NextParamType::Float: return gfx::UniformType::Float;
    case NextParamType::Float2: return gfx::UniformType::Vec2;
    case NextParamType::Float3: return gfx::UniformType::Vec3;
    case NextParamType::Float4: return gfx::UniformType::Vec4;
    case NextParamType::Float4x4: return gfx::UniformType::Mat4;
    case NextParamType::Float4x3: return gfx::UniformType::Mat4x3;
    // Upload does not get here: it converts Int and Bool itself, and Create leaves textures out of
    // the uniform list.
    default: return gfx::UniformType::Int;
    }
}

}  // namespace

NextEffectPool::~NextEffectPool() {
    for (auto& [name, slot] : slots_) HoldTexture(slot->texture, nullptr);
}

// The first effect to name a parameter creates the slot and its starting values. Later ones join
// it if type and element count agree, and their own defaults are ignored; otherwise the result is
// null.
NextEffectPool::Slot* NextEffectPool::Acquire(const NextEffectParamDesc& d) {
    auto it = slots_.find(d.name);
    if (it != slots_.end()) {
        Slot* s = it->second.get();
        return s->type == d.type && s->elements == d.elements ? s : nullptr;
    }
    auto slot = std::make_unique<Slot>();
    slot->type = d.type;
    slot->elements = d.elements;
    slot->values = Initial(d);
    // The slot is a separate allocation, so this pointer stays valid after the map takes ownership
    // and as it grows.
    Slot* raw = slot.get();
    slots_.emplace(d.name, std::move(slot));
    return raw;
}

// Returns null when a shared parameter clashes with the pool or a program cannot be created,
// adding the reason to *errors if given. Without a device, only effects whose passes have no
// shaders can be built.
std::unique_ptr<NextEffect> NextEffect::Create(gfx::Device* device, const NextEffectDesc& desc, NextEffectPool* pool,
                                               std::string* errors) {
    std::unique_ptr<NextEffect> fx(new NextEffect);
    fx->device_ = device;
    for (const NextEffectParamDesc& pd : desc.params) {
        auto p = std::make_unique<NextEffectParam>();
        p->desc = pd;
        // A count of 0 means a single value. It is corrected before Acquire, which compares counts
        // and would otherwise see 0 and 1 as different.
        if (pd.elements == 0) p->desc.elements = 1;
        if (pd.shared && pool) {
            p->slot = pool->Acquire(p->desc);
            if (!p->slot) {
                if (errors) *errors += "shared parameter " + pd.name + " differs from the pool's\n";
                return nullptr;
            }
        } else {
            p->own = Initial(p->desc);
        }
        fx->params_.push_back(std::move(p));
    }
    // Techniques come after the parameters because their passes look parameters up by name.
    for (const NextEffectTechniqueDesc& td : desc.techniques) {
        auto t = std::make_unique<NextEffectTechnique>();
        t->name = td.name;
        t->owner = fx.get();
        for (const NextEffectPassDesc& passDesc : td.passes) {
            NextEffectPass pass;
            pass.desc = passDesc;
            for (const NextEffectSamplerDesc& sd : passDesc.samplers)
                pass.samplers.push_back({sd, fx->GetParameterByName(sd.texture.c_str())});
            std::vector<std::pair<const char*, const char*>> sources = passDesc.variants;
            // With no variants listed, the pass's own shader pair becomes its only program; with
            // no shaders either, the pass just sets states.
            if (sources.empty() && (passDesc.vertexShader || passDesc.fragmentShader))
                sources.emplace_back(passDesc.vertexShader, passDesc.fragmentShader);
            pass.variant = fx->GetParameterByName(passDesc.variantParam.c_str());
            bool failed = false;
            for (const auto& [vs, fs] : sources) {
                std::string log;
                NextEffectProgram prog;
                prog.program = device ? device->CreateProgram(vs, fs, &log) : nullptr;
                if (!prog.program) {
                    if (errors) *errors += "technique " + td.name + " pass " + passDesc.name + ": " + log + "\n";
                    failed = true;
                    break;
                }
                // Parameters this program does not use are left out here, so Upload can send its
                // list without testing locations.
                for (auto& p : fx->params_) {
                    if (p->desc.type == NextParamType::Texture) continue;
                    int loc = device->GetUniformLocation(prog.program, p->desc.name.c_str());
                    if (loc >= 0) prog.uniforms.push_back({p.get(), loc});
                }
                for (const NextEffectSamplerDesc& sd : passDesc.samplers)
                    prog.samplerLocations.push_back(device->GetUniformLocation(prog.program, sd.uniform.c_str()));
                pass.programs.push_back(std::move(prog));
            }
            if (failed) {
                // This technique is not in techniques_ yet, so the destructor would not reach its
                // programs and they are released here. Techniques finished earlier are released
                // when fx is destroyed.
                for (auto& done : t->passes)
                    for (auto& prog : done.programs) prog.program->Release();
                for (auto& prog : pass.programs) prog.program->Release();
                return nullptr;
            }
            t->passes.push_back(std::move(pass));
        }
        fx->techniques_.push_back(std::move(t));
    }
    if (!fx->techniques_.empty()) fx->current_ = fx->techniques_[0].get();
    return fx;
}

NextEffect::~NextEffect() {
    for (auto& t : techniques_)
        for (auto& pass : t->passes)
            for (auto& prog : pass.programs) prog.program->Release();
    // A shared parameter has no texture of its own; that reference belongs to the pool slot.
    for (auto& p : params_) HoldTexture(p->ownTexture, nullptr);
}

NextEffectDescription NextEffect::GetDesc() const {
    return {static_cast<uint32_t>(params_.size()), static_cast<uint32_t>(techniques_.size())};
}

// Searches in declaration order, so the first of two equal names wins.
NextParamHandle NextEffect::GetParameterByName(const char* name) const {
    if (!name) return nullptr;
    for (auto& p : params_)
        if (p->desc.name == name) return p.get();
    return nullptr;
}

// Unlike names, semantics are compared without regard to case.
NextParamHandle NextEffect::GetParameterBySemantic(const char* semantic) const {
    if (!semantic) return nullptr;
    for (auto& p : params_)
        if (!p->desc.semantic.empty() && strcasecmp(p->desc.semantic.c_str(), semantic) == 0) return p.get();
    return nullptr;
}

NextTechniqueHandle NextEffect::GetTechnique(uint32_t index) const {
    return index < techniques_.size() ? techniques_[index].get() : nullptr;
}

NextTechniqueHandle NextEffect::GetTechniqueByName(const char* name) const {
    if (!name) return nullptr;
    for (auto& t : techniques_)
        if (t->name == name) return t.get();
    return nullptr;
}

// A pass already begun stays active after the switch, but the pass count returned by an earlier
// Begin no longer applies.
bool NextEffect::SetTechnique(NextTechniqueHandle t) {
    if (!t || t->owner != this) return false;
    current_ = t;
    return true;
}

uint32_t NextEffect::Begin() {
    begun_ = current_ != nullptr;
    return current_ ? static_cast<uint32_t>(current_->passes.size()) : 0;
}

// Sends every value the active program uses, changed or not.
void NextEffect::Upload(NextEffectPass& pass) {
    if (pass.programs.empty()) return;
    const NextEffectProgram& prog = pass.programs[pass.active];
    for (const NextEffectUniform& u : prog.uniforms) {
        const NextEffectParam& p = *u.param;
        const std::vector<float>& v = p.Values();
        if (p.desc.type == NextParamType::Int || p.desc.type == NextParamType::Bool) {
            // The scratch grows to the largest array once and is reused.
            if (intScratch_.size() < v.size()) intScratch_.resize(v.size());
            for (size_t i = 0; i < v.size(); ++i) intScratch_[i] = static_cast<int32_t>(v[i]);
            // The element count bounds the read, since the scratch may be longer and hold an
            // earlier parameter's values past this point.
            device_->SetUniform(u.location, gfx::UniformType::Int, intScratch_.data(), p.desc.elements);
        } else {
            device_->SetUniform(u.location, UniformTypeOf(p.desc.type), v.data(), p.desc.elements);
        }
    }
    // A sampler uniform receives its stage number; the texture itself is bound to that stage by
    // BeginPass or CommitChanges.
    for (size_t i = 0; i < pass.samplers.size(); ++i) {
        if (prog.samplerLocations[i] >= 0) {
            int32_t stage = pass.samplers[i].desc.stage;
            device_->SetUniform(prog.samplerLocations[i], gfx::UniformType::Sampler, &stage, 1);
        }
    }
}

// Returns false, leaving the device untouched, outside Begin and End or for an index past the last
// pass. The program is picked before Upload, which reads pass.active.
bool NextEffect::BeginPass(uint32_t index) {
    if (!begun_ || !current_ || index >= current_->passes.size() || !device_) return false;
    NextEffectPass& pass = current_->passes[index];
    for (const NextEffectStateDesc& s : pass.desc.states) device_->SetRenderState(s.state, s.value);
    for (const NextEffectBoundSampler& s : pass.samplers) {
        int st = s.desc.stage;
        device_->SetTexture(st, s.texture ? s.texture->Texture() : nullptr);
        device_->SetSamplerState(st, gfx::SS::MinFilter, static_cast<uint32_t>(s.desc.minFilter));
        device_->SetSamplerState(st, gfx::SS::MagFilter, static_cast<uint32_t>(s.desc.magFilter));
        device_->SetSamplerState(st, gfx::SS::MipFilter, static_cast<uint32_t>(s.desc.mipFilter));
        device_->SetSamplerState(st, gfx::SS::AddressU, static_cast<uint32_t>(s.desc.addressU));
        device_->SetSamplerState(st, gfx::SS::AddressV, static_cast<uint32_t>(s.desc.addressV));
    }
    if (!pass.programs.empty()) {
        size_t pick = 0;
        // The empty test covers a variant parameter of type Texture, which has no values.
        if (pass.variant && !pass.variant->Values().empty()) {
            float v = pass.variant->Values()[0];
            // Truncates and clamps: with 3 programs, 1.9 picks 1 and 7 picks 2. Negative values
            // are caught before the cast, because -1 or less has no defined conversion to size_t.
            pick = v <= 0.0f ? 0 : std::min(static_cast<size_t>(v), pass.programs.size() - 1);
        }
        pass.active = pick;
        device_->SetProgram(pass.programs[pick].program);
    }
    Upload(pass);
    activePass_ = &pass;
    return true;
}

// Renews textures and uniforms only. Render states, sampler settings and the chosen variant stay
// as BeginPass set them, so a new variant value waits for the next BeginPass.
void NextEffect::CommitChanges() {
    if (!activePass_) return;
    for (const NextEffectBoundSampler& s : activePass_->samplers)
        device_->SetTexture(s.desc.stage, s.texture ? s.texture->Texture() : nullptr);
    Upload(*activePass_);
}

// Nothing is undone on the device: states, textures and program remain as the pass left them.
void NextEffect::EndPass() { activePass_ = nullptr; }

void NextEffect::End() {
    activePass_ = nullptr;
    begun_ = false;
}

// The parameter's type decides how data is read: a texture pointer, 32-bit integers or floats.
// Short data changes only the leading values, extra data is ignored, and both return true.
bool NextEffect::SetValue(NextParamHandle p, const void* data, size_t bytes) {
    if (!p || !data) return false;
    if (p->desc.type == NextParamType::Texture) {
        if (bytes < sizeof(gfx::Texture*)) return false;
        gfx::Texture* t;
        std::memcpy(&t, data, sizeof t);
        return SetTexture(p, t);
    }
    std::vector<float>& v = p->Values();
    if (p->desc.type == NextParamType::Int || p->desc.type == NextParamType::Bool) {
        size_t n = std::min(v.size(), bytes / 4);
        for (size_t i = 0; i < n; ++i) {
            int32_t x;
            std::memcpy(&x, static_cast<const uint8_t*>(data) + i * 4, 4);
            v[i] = static_cast<float>(x);
        }
        return true;
    }
    // Only whole floats are copied: 10 bytes given to a Float4 change its first two components.
    std::memcpy(v.data(), data, std::min(v.size() * 4, bytes & ~size_t{3}));
    return true;
}

bool NextEffect::SetFloat(NextParamHandle p, float v) { return SetFloatArray(p, &v, 1); }

// The count is in floats across the whole array, not in elements. A fraction given to an Int
// parameter is kept and cut only at upload: 2.7 is sent as 2.
bool NextEffect::SetFloatArray(NextParamHandle p, const float* v, uint32_t count) {
    if (!p || !v || p->desc.type == NextParamType::Texture) return false;
    std::vector<float>& dst = p->Values();
    std::copy_n(v, std::min<size_t>(count, dst.size()), dst.begin());
    return true;
}

bool NextEffect::SetInt(NextParamHandle p, int32_t v) { return SetIntArray(p, &v, 1); }

bool NextEffect::SetIntArray(NextParamHandle p, const int32_t* v, uint32_t count) {
    if (!p || !v || p->desc.type == NextParamType::Texture) return false;
    std::vector<float>& dst = p->Values();
    for (size_t i = 0; i < std::min<size_t>(count, dst.size()); ++i) dst[i] = static_cast<float>(v[i]);
    return true;
}

bool NextEffect::SetBool(NextParamHandle p, bool v) {
    int32_t i = v ? 1 : 0;
    return SetIntArray(p, &i, 1);
}

bool NextEffect::SetBoolArray(NextParamHandle p, const int32_t* v, uint32_t count) {
    if (!p || !v) return false;
    std::vector<int32_t> b(count);
    // Any nonzero input is stored as 1, matching SetBool.
    for (uint32_t i = 0; i < count; ++i) b[i] = v[i] ? 1 : 0;
    return SetIntArray(p, b.data(), count);
}

bool NextEffect::SetMatrix(NextParamHandle p, const float* m) { return SetMatrixArray(p, m, 1); }

// Here count is in matrices, and m holds 16 floats for each, even when the parameter is Float4x3.
bool NextEffect::SetMatrixArray(NextParamHandle p, const float* m, uint32_t count) {
    if (!p || !m) return false;
    std::vector<float>& dst = p->Values();
    if (p->desc.type == NextParamType::Float4x4) {
        std::copy_n(m, std::min<size_t>(static_cast<size_t>(count) * 16, dst.size()), dst.begin());
        return true;
    }
    if (p->desc.type != NextParamType::Float4x3) return false;
    uint32_t n = std::min<uint32_t>(count, p->desc.elements);
    // Drops the last float of every four: m[3] is skipped, m[4] goes to dst[3] and m[12] to
    // dst[9]. A second matrix starts at m[16] and dst[12].
    for (uint32_t i = 0; i < n; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) dst[i * 12 + r * 3 + c] = m[i * 16 + r * 4 + c];
    return true;
}

// The parameter holds its own reference until it is replaced. For a shared parameter this changes
// the texture for all effects on that slot.
bool NextEffect::SetTexture(NextParamHandle p, gfx::Texture* t) {
    if (!p || p->desc.type != NextParamType::Texture) return false;
    HoldTexture(p->Texture(), t);
    return true;
}

// Reads the stored values, not the device's. When count exceeds the array, the rest of out is left
// as it was and the result is still true.
bool NextEffect::GetFloatArray(NextParamHandle p, float* out, uint32_t count) const {
    if (!p || !out || p->desc.type == NextParamType::Texture) return false;
    const std::vector<float>& v = p->Values();
    std::copy_n(v.begin(), std::min<size_t>(count, v.size()), out);
    return true;
}

// Adds no reference, so a caller that keeps the pointer must take its own.
gfx::Texture* NextEffect::GetTexture(NextParamHandle p) const { return p ? p->Texture() : nullptr; }
